// The benchmark's place in the frame: its settings read once, its preset, look, frame rate and
// camera held every frame, and the map runs it drives through the game.
#include <fmt/format.h>

#include "app/match/game.h"
#include "app/match/script.h"
#include "app/perf/bench.h"
#include "app/perf/perfrun.h"
#include "app/perf/quality.h"
#include "app/settings/look_text.h"
#include "app/settings/setting.h"
#include "app/shell/app.h"
#include "app/shell/perf_run.h"
#include "base/log.h"
#include "sim/control/autopilot.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace kor::app {

std::unique_ptr<bench::Bench> bench_from_settings() {
  const bench::Lookup get = [](std::string_view key) { return tune::setting(key); };
  if (const auto path = get("korPerfRun")) {
    auto run = perfrun::load(*path);
    if (!run) {
      // Nothing to play: the process ends before its first frame.
      log::error(perfrun::kTarget, "PERFRUN-END error={}", run.error().message);
      log::flush();
      capture::request_stop({1, run.error().message});
      return nullptr;
    }
    return std::make_unique<bench::Bench>(bench::make_perf(std::move(*run), get));
  }
  auto settings = bench::read_settings(get);
  if (!settings) return nullptr;
  return std::make_unique<bench::Bench>(bench::make(std::move(*settings)));
}

void App::bench_hold() {
  if (!bench) return;
  const bench::Settings& s = bench->settings;
  if (s.preset && render::Look::preset_index(tune.look) != s.preset)
    tune.look = render::Look::for_quality(tune.look, *s.preset);
  if (s.look_text && !bench->look) bench->look = tune::merge_look_override(tune.look, *s.look_text, "KOR_BENCH_LOOK");
  if (bench->look && !render::Look::eq(tune.look, *bench->look)) tune.look = *bench->look;
  if (screen == static_cast<std::uint8_t>(quality::Order::Fine)) tune.look.msaa = 1;
  if (s.fps) tune.fps = *s.fps;
  if (autoq.state) autoq.state->phase = autoq::Phase::Settled;
}

void App::bench_stage(double dt, double measured) {
  if (!bench || !game) return;
  bench::Bench& b = *bench;
  game::Game& g = *game;
  if (b.perf) {
    // A finished run ends the process; so do one that got stuck and one whose world cannot be
    // made, with 1.
    const Result<perfrun::Outcome> outcome = perfrun::start(*b.perf, g);
    if (outcome && *outcome == perfrun::Outcome::Playing) return;
    capture::Stop stop{0, {}};
    if (!outcome) {
      log::error(perfrun::kTarget, "PERFRUN-END error={}: {}", b.perf->file, outcome.error().message);
      stop = {1, outcome.error().message};
    } else if (*outcome == perfrun::Outcome::Stuck) {
      stop = {1, perfrun::stuck_text(*b.perf)};
    }
    bench.reset();
    log::flush();
    capture::request_stop(std::move(stop));
    return;
  }
  if (b.map_index >= b.settings.maps.size()) return;
  const auto map = static_cast<std::uint8_t>(b.settings.maps[b.map_index]);
  if (!b.started) {
    // A fresh world of the map and a free run the autopilot plays, on the same seed every time.
    b.started = true;
    if (static_cast<std::uint8_t>(g.world.map()) != map)
      game::set_map(g, map);
    else
      game::reset_world(g, map, false);
    g.tutorial_chosen = false;
    g.seed = bench::kSeed;
    g.autopilot = autopilot::start(g.world);  // the run is the autopilot's from its first tick
    game::start(g);
    g.autopilot = autopilot::start(g.world);
    b.elapsed = b.warmup = 0.0;
    b.samples.clear();
    b.min_scale = 1.0f;
    b.frames = 0;
    return;
  }
  if (g.summary) {
    // The run ended early (the mech lost, the waves won): again on the same map.
    game::retry(g);
    g.autopilot = autopilot::start(g.world);
    ++b.restarts;
    b.warmup = 1.5;
  }
  const double display = std::min(1.5 / scale_factor(), 1.0);
  const bench::Context ctx{gpu->adapter_name, tune.look, gpu->config.width, gpu->config.height,
                           static_cast<float>(display) * tune.look.render_scale * adaptive.scale, target_fps};
  if (!bench::record(b, dt, measured * 1000.0, ctx.scale)) return;

  const World& w = g.world;
  const std::string_view style = camera_style::key(b.settings.camera);
  bench::announce(bench::kTarget, bench::report_line(map_key(b.settings.maps[b.map_index]), b.samples, b.rss_peak, b.footprint_peak, ctx,
                              b.min_scale, b.restarts) +
           fmt::format(" sim_s={:.1f} wave={} kills={} drone={}", w.time, w.wave, w.run_kills, style));
  bench::warn_unmeasured(map_key(b.settings.maps[b.map_index]), b.samples.size(), b.frames);
  b.all_samples.insert(b.all_samples.end(), b.samples.begin(), b.samples.end());
  b.samples.clear();
  ++b.map_index;
  b.started = false;
  b.restarts = 0;
  if (b.map_index < b.settings.maps.size()) return;
  bench::announce(bench::kTarget, bench::report_line("all", b.all_samples, b.rss_peak, b.footprint_peak, ctx, b.min_scale, 0) +
           fmt::format(" drone={}", style));
  bench::warn_unmeasured("all", b.all_samples.size(), 0);
  log::flush();
  capture::request_stop({0, {}});
}

}  // namespace kor::app
