#include "app/shell/perf_run.h"

#include "app/match/game.h"
#include "app/perf/bench.h"
#include "base/log.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace kor::perfrun {

Result<Outcome> start(PerfRun& r, game::Game& g) {
  const auto now = Clock::now();
  if (!r.started) {
    // The recorded run's map and start, and its inputs fed tick by tick; its ticks time their stages.
    r.started = true;
    world::set_stage_timing(true);
    game::set_map(g, static_cast<std::uint8_t>(r.map));
    g.tutorial_chosen = false;
    auto made = World::create(r.map, false);
    if (!made) return std::unexpected(made.error());
    RunLog::apply_setup(r.setup, *made);
    World copy = made->clone();
    game::install_world(g, std::move(*made), std::move(copy), std::nullopt, true);
    g.run_active = true;
    g.rec_clock = 0.0;
    Playback p;
    p.inputs = r.inputs;
    p.checks = r.checks;
    g.playback = std::move(p);
    r.started_at = r.progress_at = now;
    return Outcome::Playing;
  }
  if (r.reel) {
    if (reel_goes_on(*r.reel, g.reel.has_value(), now)) return Outcome::Playing;
    bench::announce(kTarget, reel_line(*r.reel, now));
  } else {
    const std::uint64_t fed = g.playback ? g.playback->position : r.inputs.size();
    const Progress p = check(r, fed, now);
    if (!p.done) return Outcome::Playing;
    report(r);
    std::optional<std::uint64_t> diverged;
    if (g.playback && g.playback->diverged) diverged = g.playback->diverged_at;
    bench::announce(kTarget, end_line(r, diverged, now, p.stuck));
    if (p.stuck) {
      // Nothing after a stall is worth a reel.
      g.playback.reset();
      return Outcome::Stuck;
    }
    if (r.reel_asked) {
      // The highlights of what was fed, played at once.
      log::info(kTarget, "PERFRUN-REEL begins at step {}", r.fed);
      game::replay_now(g);
      r.reel = Reel{};
      r.reel->began = now;
      return Outcome::Playing;
    }
  }
  g.playback.reset();
  return Outcome::Finished;
}

}  // namespace kor::perfrun
