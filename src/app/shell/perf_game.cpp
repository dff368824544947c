/*
 * Classifies a frame by a fixed order of checks on the game's state, the first match winning, and
 * can stall the calling thread once on request.
 */
#include "app/shell/perf_game.h"

#include <thread>

#include "app/match/game.h"
#include "app/settings/switches.h"
#include "base/log.h"
#include "sim/core/world.h"

namespace kor::perfmon {

std::optional<Scene> frame_context(const game::Game& g) {
  if (g.paused) return std::nullopt;
  // A replay counts with the map of the world it shows.
  if (g.reel) return Scene{static_cast<std::uint8_t>(game::shown_world(g).map()), SceneState::Replay};
  const World& w = g.world;
  Scene s{static_cast<std::uint8_t>(w.map()), SceneState::Title};
  if (!g.run_active) return s;
  if (g.summary) {
    s.state = SceneState::Debrief;
  } else if (!w.chunks.collapse_chunks.empty()) {
    // Tested before the storm, so a run with both counts as a collapse.
    s.state = SceneState::Collapse;
  } else if (const StormFront* front = w.weather_front(); front && (front->flags & 1u)) {
    s.state = SceneState::Storm;
  } else {
    s.state = SceneState::Play;
  }
  return s;
}

void hitch_env(const game::Game& g) {
  static const std::optional<HitchPlan> plan = hitch_plan(env::text("KOR_HITCH"));
  static bool done = false;
  // Ticks count as 60 to the second: a plan at 12 s first passes at tick 720. The plan is read on
  // the first call only, so a later change of the variable has no effect.
  if (!plan || done || !g.run_active || g.summary || static_cast<double>(g.recording.tick) / 60.0 < plan->at) return;
  done = true;
  log::info(kTarget, "perfmon: a stall of {:.0f} ms on purpose (KOR_HITCH)", plan->ms);
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(plan->ms));
}

}  // namespace kor::perfmon
