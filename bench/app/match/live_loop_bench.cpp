#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "app/match/game.h"

#include "valley_game.h"

namespace kor::game {
namespace {

// A run on the valley with `mechs` mechs in all, the bots spread in a spiral before the player.
std::unique_ptr<Game> crowd(benchmark::State& state, int mechs) {
  std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return nullptr;
  Game& g = *game;
  start(g);
  g.world.clear_enemies();
  for (int i = 0; i < mechs - 1; ++i) {
    const float a = 0.4f * static_cast<float>(i), r = 25.0f + 4.0f * static_cast<float>(i);
    const Vec3 p = g.world.player().pos;
    g.world.spawn_enemy(i % 6 == 3 ? BotKind::Heavy : BotKind::Standard, p.x + r * std::sin(a), p.z - r * std::cos(a));
  }
  return game;
}

// The pointer aiming (mode 0) or the touch aim stepping through its targets (mode 1).
LiveControls controls(std::int64_t mode) {
  LiveControls c;
  c.move_z = -1.0f;
  if (mode == 0) c.pointer = glm::vec2{640.0f, 300.0f};
  else c.touch_layout = c.touch_input = true;
  return c;
}

// The match's own work in a frame (live input and aim, camera subjects, events, cues, the
// recording, the drone and the view), without the world's ticks: range(0) mechs with the player,
// range(1) the way of aiming.
void BM_MatchFrameWithoutTheStep(benchmark::State& state) {
  const std::unique_ptr<Game> game = crowd(state, static_cast<int>(state.range(0)));
  if (!game) return;
  Game& g = *game;
  LiveControls c = controls(state.range(1));
  using Clock = std::chrono::steady_clock;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    c.target_step = state.range(1) != 0 && ++frame % 4 == 0 ? 1 : 0;
    const auto t0 = Clock::now();
    const CameraView v = update(g, 1.0 / 60.0, 1280, 720, c);
    const double total = std::chrono::duration<double>(Clock::now() - t0).count();
    benchmark::DoNotOptimize(v);
    state.SetIterationTime(std::max(total - 1e-3 * static_cast<double>(g.timings.step_ms), 0.0));
    g.frame_events.clear();
    g.blasts.clear();
  }
  state.counters["mechs"] = static_cast<double>(g.world.mechs.size());
}
BENCHMARK(BM_MatchFrameWithoutTheStep)
    ->ArgsProduct({{1, 12, 30}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The aim's share of it: the live input with its aim and the camera subjects, on a world that
// stands still.
void BM_LiveInputAimAndSubjects(benchmark::State& state) {
  const std::unique_ptr<Game> game = crowd(state, static_cast<int>(state.range(0)));
  if (!game) return;
  Game& g = *game;
  for (int i = 0; i < 20; ++i) update(g, 1.0 / 60.0, 1280, 720, {});
  LiveControls c = controls(state.range(1));
  std::uint64_t frame = 0;
  for (auto _ : state) {
    c.target_step = state.range(1) != 0 && ++frame % 4 == 0 ? 1 : 0;
    const TickInput in = live_input(g, c, 1.0 / 60.0, 1280, 720);
    camera_subjects(g, c);
    benchmark::DoNotOptimize(in);
    g.frame_events.clear();
  }
  state.counters["target"] = g.touch_target || g.pointer_target ? 1.0 : 0.0;
  state.counters["alive"] = g.world.player().alive ? 1.0 : 0.0;
}
BENCHMARK(BM_LiveInputAimAndSubjects)->ArgsProduct({{1, 12, 30}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor::game
