// The frame's graphics quality decisions: the player's pick, the stored calibration's level for
// this display, the adaptive render scale's floor and step, automatic quality and the held steps
// that wait for their pipelines.
#include <cmath>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/perf/calibrate.h"
#include "app/perf/quality.h"
#include "app/settings/look_text.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/logger.h"
#include "base/log.h"

namespace kor::app {
namespace {

// Points of an ordinary display (and of a TV) per unit of the scale factor, for the fine-pixel test.
constexpr double kDensityFactor = 38.40114284207869;
constexpr double kTvDensityFactor = 58.16027634082099;

std::string optional_text(std::optional<std::uint32_t> v) {
  return v ? fmt::format("Some({})", *v) : std::string("None");
}

}  // namespace

std::uint8_t screen_class(bool has_window, double scale, bool look_set, bool tv) {
  const bool fine = scale * (tv ? kTvDensityFactor : kDensityFactor) >= 75.0;
  if (scale >= 1.95 || (fine && (!has_window || look_set))) return 1;
  if (has_window && fine && !look_set) return 2;
  return 0;
}

double App::scale_factor() const { return window ? window->scale_factor() : headless_scale.value_or(1.0); }

bool App::calibration_applies() const {
  const std::string_view adapter = gpu ? std::string_view(gpu->adapter_name) : std::string_view();
  return tune.calib && tune.calib->usable_for(adapter) && !tune.manual && !env::is_set("KOR_LOOK");
}

void App::quality_stage(double dt) {
  // The quality the player picked in the options.
  if (auto pick = std::exchange(quality_pick, std::nullopt)) {
    const std::string adapter = gpu ? gpu->adapter_name : std::string();
    const tune::GpuClass profile = gpu ? gpu->profile : tune::GpuClass{};
    tune::choose_start_look(tune, pick->level, adapter, profile);
    log::info(kTarget, "quality picked: {}", pick->level ? quality::name(*pick->level) : "automatic");
    autoq.state.reset();
    adaptive = adaptive::State{};
  }

  // The stored calibration's level, again whenever the target, the power or the display changes.
  const double scale = scale_factor();
  screen = screen_class(window != nullptr, scale, env::is_set("KOR_LOOK"), env::tv().on);
  const QualityKey key{target_fps, on_battery, screen};
  if (!calibration && key != quality_key) {
    if (calibration_applies()) {
      const auto order = static_cast<quality::Order>(screen);
      const quality::Pick p = quality::pick_for_fps(*tune.calib, target_fps, on_battery, order);
      tune.look = quality::look_for_level(tune.look, p.level, p.factor);
      log::info(kTarget, "calibrated: {} at {:.0f} fps", quality::level_label(p.level, p.factor, order), target_fps);
    }
    if (quality_key && quality_key->screen != screen) log::info(kTarget, "screen: {} at {} pixels a point", screen, scale);
    quality_key = key;
  }

  // The GPU sample: the pass timer's total when a newer result came (never on adapters without
  // timestamp queries).
  const bool apple = gpu->profile.apple;
  adaptive::GpuSample sample;
  if (gpu->renderer) {
    const render::GpuProfile& prof = gpu->renderer->profile();
    sample = adaptive::gpu_sample(prof.state() != render::GpuProfile::State::Off, prof.reads, prof.frame_total, apple,
                                  gpu_reads_seen);
  }
  gpu_ms = sample.ms;

  // The adaptive render scale: its floor from the look and the device, then its step. Without a
  // GPU pass timer the floor keeps the final scale at the device's budget factor.
  const float d = static_cast<float>(std::min(1.5 / scale, 1.0));
  const double pixels = static_cast<double>(gpu->config.width) * static_cast<double>(gpu->config.height);
  float g = gpu->profile.budget;
  if (!env::tv().on)
    g = std::max(std::min(g, 0.25f), std::min(g, static_cast<float>(std::sqrt(1.2e6 / std::max(pixels, 1.0)))));
  adaptive::set_floor(adaptive, tune.look, sample.timing && !apple, autoq.hold, d, g);
  adaptive.warm = false;
  const bool run_active = game && game->run_active;
  adaptive::at_play(adaptive, run_active);
  if (!(game && game->paused)) {
    // An export's frames take its budget by design: they are no measure of the device.
    const bool enabled = tune.look.adaptive && !calibration && !video_export && !(headless_scale && !run_active);
    if (enabled) adaptive::at_start(adaptive, tune.look, d, static_cast<float>(pixels));
    adaptive::update(adaptive, enabled, static_cast<float>(dt), gpu_ms, static_cast<float>(1000.0 / target_fps));
  }
  if (gpu_ms)
    gpu_text = adaptive::gpu_text(gpu->renderer->profile().last, *gpu_ms, adaptive.scale);
  else
    gpu_text.clear();
}

void App::auto_quality_stage(double dt) {
  const bool look_set = env::is_set("KOR_LOOK");
  const bool calibrated = calibration_applies();
  autoq::Input in;
  const std::optional<double> rate = pacer::display_rate(pacer);
  in.refresh_known = rate.has_value();
  in.refresh = rate.value_or(1.0 / pacer.display_period);
  in.gpu_known = gpu_ms.has_value();
  in.gpu_ms = gpu_ms.value_or(0.0f);
  in.dt = dt;
  in.target = target_fps;
  in.active = !bench && !calibration && !look_set && !tune.manual && !calibrated;
  in.watch = !bench && !calibration && !look_set && (calibrated || tune.manual);
  const bool paused = game && game->paused;
  in.running = !video_export && !paused;
  const bool playing = game && game->run_active && !paused && !game->summary;
  in.playing = playing;
  in.at_floor = adaptive.at_floor();
  in.scale_full = adaptive.scale >= 0.999f;
  in.fixed_rate = tune.fps != 0;
  in.no_msaa = screen == 2;
  const auto tier = gpu->profile.start_preset;
  in.cap = tier && *tier < 3 ? static_cast<std::uint32_t>(*tier) : 3u;
  if (tune.auto_cap) in.cap = std::min<std::uint32_t>(in.cap, *tune.auto_cap == 0 ? 0u : static_cast<std::uint32_t>(*tune.auto_cap - 1));

  const render::Look before = tune.look;
  if (autoq::step(autoq, in, tune.look, tune.auto_cap))
    toast = Toast{std::string(lang::t("Running slow: lower the GRAPHICS in the options")), 6.0};
  if (screen == 2 && tune.look.msaa >= 2) {
    log::info(kTarget, "pixels too small to see antialiasing: none");
    tune.look.msaa = 1;
  }

  // A step whose pipelines are not built yet waits for them, so that the frame never stalls.
  render::Renderer* renderer = gpu->renderer ? &*gpu->renderer : nullptr;
  if (renderer && !(tune.look == before)) {
    const std::uint32_t samples = tune.look.msaa >= 4 ? 4 : 1;
    if (!renderer->pipelines_ready(samples, tune.look.lite)) {
      if (!held_look) {
        renderer->build_ahead(samples, tune.look.lite);
        log::info(kTarget, "held: preset {} until its pipelines are built", optional_text(tune::exact_quality(tune.look)));
        held_look = HeldLook{before, tune.look};
      }
      tune.look = before;
    }
  } else if (renderer && held_look) {
    if (tune.look == held_look->before) {
      const render::Look& wanted = held_look->wanted;
      const char* reason = !playing ? "a break in play"
                           : renderer->pipelines_ready(wanted.msaa, wanted.lite) ? "its pipelines ready"
                                                                                  : nullptr;
      if (reason) {
        log::info(kTarget, "held step taken: preset {}, {}", optional_text(tune::exact_quality(wanted)), reason);
        tune.look = wanted;
        held_look.reset();
      }
    } else {
      held_look.reset();
    }
  }
  if (renderer && !held_look) {
    if (const auto next = autoq::step_down(autoq, in, tune.look))
      renderer->build_ahead(next->msaa >= 4 && screen != 2 ? 4 : 1, next->lite);
    else
      renderer->drop_built_ahead();
  }

  // A new multisample count or lite flag restarts the frame-time windows.
  const std::array<std::uint32_t, 2> flags{tune.look.msaa, tune.look.lite ? 1u : 0u};
  if (flags != look_flags) {
    const bool first = look_flags == std::array<std::uint32_t, 2>{0, 0};
    look_flags = flags;
    if (!first) {
      autoq.late.clear();
      autoq.out_of_play.clear();
      if (autoq.state) autoq.state->hold_timer = std::max(autoq.state->hold_timer, 1.0);
    }
  }
}

}  // namespace kor::app
