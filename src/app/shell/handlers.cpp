// The event loop's handlers, the background poll and the GPU bring-up thread.
#include <cmath>

#include <fmt/format.h>

#include "app/perf/perfmon.h"
#include "app/shell/app.h"
#include "app/shell/run.h"
#include "app/settings/switches.h"
#include "app/shell/process.h"
#include "app/shell/logger.h"
#include "app/shell/pads.h"
#include "app/match/script.h"
#include "app/match/telemetry_events.h"
#include "app/telemetry/telemetry.h"
#include "audio/audio.h"
#include "base/log.h"
#include "platform/gpu_thread.h"

namespace kor::app {
namespace {


// What the bring-up thread needs, held by value so that it never reaches into the App while the
// event loop runs. The shared pointer keeps the window alive until the thread is done with it.
struct StartRecord {
  std::optional<Premade> premade;
  bool force_vulkan = false;
  std::optional<GivenLook> look;
  std::shared_ptr<platform::Window> window;
  std::optional<GpuFailure> lost;
  bool try_recover = false;
  std::uint32_t generation = 0;
  std::uint8_t pass_through = 0;
  EventProxy result;
  EventProxy panic;
};

// Moves the premade instance and surface out of the record, so it serves one request per start.
// The size stays at its default, which is used only without a window.
GpuRequest request_of(StartRecord& start) {
  GpuRequest request;
  request.premade = std::move(start.premade);
  request.force_vulkan = start.force_vulkan;
  request.look = start.look;
  request.window = start.window;
  return request;
}

// Ends in one post at most: a device, an error screen, or the exception that stopped it. Without a
// loss it makes a device; with one it tries again only if try_recover is set, and otherwise
// carries the loss on as the result.
void init_thread(StartRecord start) {
  try {
    GpuResult result;
    if (!start.lost) {
      result = bringup::init(request_of(start));
    } else if (start.try_recover) {
      result = bringup::init(request_of(start));
      if (!result) {
        telemetry::error_event("device_unrecovered", result.error().reason, "");
        // Keeps the loss's own fields, its backend among them, and extends only the reason, as in
        // "A; again: B". The Vulkan test below therefore looks at the lost device's backend, not
        // the failed retry's.
        GpuFailure again = *start.lost;
        again.reason = fmt::format("{}; again: {}", start.lost->reason, result.error().reason);
        result = std::unexpected(std::move(again));
      }
    } else {
      result = std::unexpected(*start.lost);
    }
    // One further try, for Direct3D 12 failures only. A start already forced to Vulkan would
    // repeat itself, and a faked failure has to stay a failure.
    if (!result && result.error().backend == kBackendD3D12 && !start.force_vulkan &&
        !bringup::fake_switch()) {
      log::warn(kTarget, "{}: trying Vulkan", unsupported::error_text(result.error()));
      // Built by hand because request_of has already given the premade surface away. The look is
      // passed again so that both tries ask for the same one.
      GpuRequest retry;
      retry.force_vulkan = true;
      retry.look = start.look;
      retry.window = start.window;
      GpuResult second = bringup::init(std::move(retry));
      if (second) {
        result = std::move(second);
      } else {
        GpuFailure joined = result.error();
        joined.reason = fmt::format("{}; Vulkan: {}", joined.reason, second.error().reason);
        result = std::unexpected(std::move(joined));
      }
    }
    // Done on this thread before the post, since after it the state belongs to the thread that
    // takes the event.
    platform::release_gpu_context();
    if (result) {
      (*result)->generation = start.generation;
      start.result.post(std::move(*result));
      return;
    }
    const GpuFailure failure = result.error();
    log::error("kor_app::unsupported", "{}", unsupported::error_text(failure));
    std::uint32_t width = 1, height = 1;
    if (start.window) std::tie(width, height) = start.window->inner_size();
    // The screen needs a small device of its own, so this can fail too; then a dialog is all that
    // is left before the process ends with status 1.
    auto screen = bringup::unsupported(start.window, width, height, 1.0, failure, start.pass_through);
    if (!screen) {
      log::error("kor_app::unsupported", "no error screen either: {}", screen.error());
      unsupported::gpu_lost_dialog(failure);
      exit_process(1);
    }
    platform::release_gpu_context();
    start.result.post(std::move(*screen));
  } catch (...) {
    // An exception leaving a thread's function would terminate the process at once. Posted
    // instead, it is thrown again by user_event on the event loop's thread.
    start.panic.post(std::current_exception());
  }
}

}  // namespace

void App::start_gpu_init(bool force_vulkan, std::optional<GpuFailure> lost, bool try_recover) {
  if (!proxy) return;
  StartRecord start;
  start.result = *proxy;
  start.panic = *proxy;
  // Made here on the caller's thread, not on the worker. A loss that is not to be recovered needs
  // none.
  if (!lost || try_recover) start.premade = bringup::make_instance(window);
  // After a loss the new device keeps the sample count and lite setting in use; a first start
  // leaves them open.
  if (lost) start.look = GivenLook{tune.look.msaa, tune.look.lite};
  start.force_vulkan = force_vulkan;
  start.window = window;
  // Moved only now, as the two tests above still read it.
  start.lost = std::move(lost);
  start.try_recover = try_recover;
  // The suspend count at the start travels with the device, so a later difference shows that a
  // suspension came in between.
  start.generation = suspend_count;
  try {
    workers_.emplace_back([start = std::move(start)]() mutable {
      pthread_setname_np(pthread_self(), "gpu start");
      init_thread(std::move(start));
    });
  } catch (const std::system_error& e) {
    kor::panic(fmt::format("the GPU's start: no thread: {}", e.what()));
  }
}

void App::dispatch_event(platform::EventLoop& loop, const platform::LoopEvent& event) {
  using Kind = platform::LoopEventKind;
  switch (event.kind) {
    case Kind::Window: window_event(loop, event.window); break;
    case Kind::RawMotion: mouse_motion(event.dx, event.dy); break;
    case Kind::Woken: woken(loop); break;
    case Kind::Suspended: suspended(loop); break;
    case Kind::Resumed: resumed(loop); break;
    case Kind::AboutToWait: about_to_wait(loop); break;
    case Kind::Exiting: exiting(); break;
  }
}

// The first call makes the window and starts the device; later ones only end a suspension. The
// pause set by suspended is not lifted here.
void App::resumed(platform::EventLoop& loop) {
  if (!window) {
    // A run that cannot start (a performance run whose report does not read) ends before its
    // window and device are made.
    if (capture::stop_requested()) {
      loop.exit();
      return;
    }
    const auto [width, height] = within_largest_window(env_size());
    platform::WindowAttributes attributes{"Velmora", width, height, !env::is_set("KOR_SIZE")};
    auto made = loop.create_window(attributes);
    if (!made) kor::panic(fmt::format("window: {}", made.error().message));
    window = std::move(*made);
    if (const auto& room = window->shrunk_for()) {
      const auto [w, h] = window->inner_size();
      const double s = window->scale_factor();
      // The inner size is in pixels, so dividing by the scale gives points: 1600 pixels at scale 2
      // are logged as 800.
      log::info(kTarget, "window: {}x{} points do not fit the screen's {}x{}: {:.0f}x{:.0f} instead", width, height,
                (*room)[2], (*room)[3], w / s, h / s);
    }
    // The device is made on its thread while this one builds the battlefield.
    start_gpu_init(false, std::nullopt, false);
    const auto t0 = Clock::now();
    restore_state();
    log::info(kTarget, "battlefield made in {} ms",
              std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count());
    return;
  }
  // A resume with no suspension before it changes nothing.
  if (!is_suspended) return;
  is_suspended = false;
  // Restarted so that the time spent away is not taken for one very long frame.
  last_frame = Clock::now();
  telemetry::on_shown();
  // The first frames after coming back are slow for reasons of their own: warming, not hitches.
  if (perf_monitor) perf_monitor->countdown = 30;
  if (audio) audio->start();
  window->request_redraw();
}

void App::suspended(platform::EventLoop&) {
  if (!env::text("KOR_CAPTURE")) set_paused(true);  // a capture run keeps running
  is_suspended = true;
  telemetry::on_hidden();
  idle = false;
  ++suspend_count;
  if (gpu && gpu->renderer && gpu->cache_file)
    if (auto data = gpu->renderer->take_cache_data()) pipecache::save(*gpu->cache_file, std::move(*data));
  // Motion gathered before the suspension would otherwise turn the view on return.
  mouse_delta = {0, 0};
  input::reset(input);
  if (audio) audio->pause();
}

// Pops until the channel is empty, so results posted close together are all handled even if they
// share one wake.
void App::woken(platform::EventLoop&) {
  unsupported::show_worker_crash();
  while (auto event = proxy ? proxy->channel->pop() : std::nullopt) user_event(std::move(*event));
}

void App::user_event(UserEvent event) {
  idle = false;
  if (window) window->request_redraw();
  if (auto* ready = std::get_if<std::unique_ptr<GpuState>>(&event)) {
    device_recovered(std::move(*ready));
  } else if (auto* screen = std::get_if<std::unique_ptr<UnsupportedState>>(&event)) {
    unsupported = std::move(*screen);
  } else {
    std::rethrow_exception(std::get<std::exception_ptr>(event));
  }
}

void App::mouse_motion(double dx, double dy) {
  if (!cursor_grabbed) return;
  mouse_delta[0] += static_cast<float>(dx);
  mouse_delta[1] += static_cast<float>(dy);
}

// The first case that applies decides: the background poll's time, a suspension, then the pacer's
// deadline. Waiting for either time returns without asking for a redraw, which is what holds the
// frame back until it is due.
void App::about_to_wait(platform::EventLoop& loop) {
  const auto now = Clock::now();
  if (const auto until = poll_background(now)) {
    loop.wait_until(*until);
    return;
  }
  if (is_suspended) {
    loop.wait();
    if (window) window->request_redraw();
    return;
  }
  // Reads the clock again, as the background poll above may have taken time.
  if (const auto deadline = pacer::wait_deadline(pacer, Clock::now())) {
    loop.wait_until(*deadline);
    return;
  }
  loop.wait();
  if (window) window->request_redraw();
}

// Also called by the headless run as it ends, so nothing here may rely on a window.
void App::exiting() {
  unsupported::set_main_wake(nullptr);
  // A run still in play ends "quit" with its kills and wave, in the exit's last send.
  std::optional<std::pair<std::uint32_t, std::uint32_t>> open_run;
  if (game && game::exit_run_end_event(*game)) open_run = {game->world.run_kills, game->world.wave};
  telemetry::on_exit(open_run);
  // Waits for a bring-up still running. It comes before the flush so that the last lines those
  // threads log are written too.
  workers_.clear();
  log::flush();
}

}  // namespace kor::app
