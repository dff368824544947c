// Idle mode: a paused game that shows its held picture draws nothing until something needs
// showing; the loop sleeps and polls the workers a few times a second.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/settings/switches.h"
#include "app/shell/logger.h"
#include "app/shell/pads.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/ui.h"
#include "base/log.h"
#include "base/panic.h"

namespace kor::app {
namespace {

constexpr auto kPoll = std::chrono::milliseconds(250);
constexpr auto kFastPoll = std::chrono::milliseconds(100);
constexpr auto kPerfEvery = std::chrono::seconds(2);

}  // namespace

App::Clock::time_point after_seconds(App::Clock::time_point at, float seconds) {
  const double s = std::isnan(seconds) || seconds < 0.0f ? 0.0 : static_cast<double>(seconds);
  const double room = std::chrono::duration<double>(App::Clock::time_point::max() - at).count();
  if (s >= room) kor::panic("an instant past the clock's end");
  return at + std::chrono::duration_cast<App::Clock::duration>(std::chrono::duration<double>(s));
}

void App::idle_stage(Clock::time_point frame_start) {
  if (!held_picture || !game || !game->paused || consent || dev_overlay || unsupported || !ui || pending_video) return;
  if (saver.bench_run() || env::is_set("KOR_CAPTURE")) return;
  // The bug form takes its field's focus a frame after it opens, and its caret blinks.
  if (bug_flow.phase != BugFlow::Phase::Idle) return;
  const std::optional<double> repaint = ui->context().repaint_after();
  if (repaint && *repaint <= 0.0) return;
  // A release or key left for the next frame, or a language picked after this frame's fonts were
  // made: sleeping now would hold them until the player's next input.
  if (ui->queued() > 0) return;
  // A click or key of this frame chose after the frame drew (a page of the options, say): the
  // picture on the screen is the one before it.
  if (ui->context().took_input()) return;
  if (fonts::installed_language(ui->context()) != static_cast<std::uint8_t>(lang::current())) return;
  idle = true;
  wake_at.reset();
  const auto earliest = [&](Clock::time_point at) { wake_at = wake_at ? std::min(*wake_at, at) : at; };
  if (toast) earliest(after_seconds(frame_start, static_cast<float>(toast->seconds)));
  if (repaint && *repaint < 3600.0) earliest(after_seconds(Clock::now(), static_cast<float>(*repaint)));
  last_poll = frame_start;
  next_poll = frame_start + (fast_poll ? kFastPoll : kPoll);
}

std::optional<App::Clock::time_point> App::poll_background(Clock::time_point now) {
  if (!idle || is_suspended) return std::nullopt;
  // A bug report's outcome may come between frames: it wakes the window for its toast.
  if (std::optional<std::string> said = bug::sent_toast()) {
    toast = Toast{std::move(*said), 6.0};
    idle = false;
    return std::nullopt;
  }
  if (now >= next_poll) {
    const double t = std::max(std::chrono::duration<double>(now - last_poll).count(), 0.0);
    last_poll = now;
    next_poll = now + (fast_poll ? kFastPoll : kPoll);
    telemetry::heartbeat(t);
    idle_seconds += t;
    // Pads between frames: a changed list ends idle mode and waits for the next frame.
    if (auto polled = gamepad::update(); gamepad::pads_changed(pads, polled)) {
      pending_pads = std::move(polled);
      idle = false;
    }
    if (env::text("KOR_PERF") && (!perf_logged_at || now - *perf_logged_at > kPerfEvery)) {
      perf_logged_at = now;
      log::info(kTarget, "frame {} · paused, idle: scene drawn {} times, picture copied {} times", frame_count,
                still.counts[0], still.counts[1]);
    }
    if (!idle) return std::nullopt;
  }
  if (!wake_at) return next_poll;
  if (now >= *wake_at) {
    idle = false;
    return std::nullopt;
  }
  return std::min(next_poll, *wake_at);
}

void App::perf_line(Clock::time_point now) {
  if (!env::text("KOR_PERF") || (perf_logged_at && now - *perf_logged_at <= kPerfEvery)) return;
  perf_logged_at = now;
  if (game && game->paused) {
    const float gpu_last = gpu_ms ? *gpu_ms : -1.0f;
    log::info(kTarget, "paused: scene drawn {} times, picture copied {} times, last frame's GPU {:.3f} ms",
              still.counts[0], still.counts[1], gpu_last);
    return;
  }
  const double held = 1.0 / (pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period);
  log::info(kTarget, "frame {} · {:.0f} fps (holding {:.0f}, {}) · drawable wait {:.1f} ms · cpu {:.1f} ms · started {} · scale {:.0f}% (missed {:.0f}%) · {}",
            frame_count, fps, held, pacer.display_link ? "displaylink" : "timer", drawable_wait_ms, cpu_ms,
            game && game->run_active, static_cast<double>(adaptive.scale) * 100.0, 100.0 * static_cast<double>(adaptive.late_count) /
                static_cast<double>(std::max<std::uint64_t>(adaptive.window_count, 1)),
            gpu_text.empty() ? std::string("no gpu timings") : gpu_text);
}

}  // namespace kor::app
