#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "app/match/game.h"

#include "valley_game.h"

namespace kor::game {
namespace {

// The match's own work in a frame (live input, aim, camera subjects, events, cues, the drone and
// the view), without the world's ticks: state.range(0) mechs with the player, the pointer aiming
// (range(1) 0) or the touch aim stepping through its targets (1).
void BM_MatchFrameWithoutTheStep(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  start(g);
  g.world.clear_enemies();
  const auto bots = static_cast<int>(state.range(0)) - 1;
  for (int i = 0; i < bots; ++i) {
    const float a = 0.4f * static_cast<float>(i), r = 25.0f + 4.0f * static_cast<float>(i);
    const Vec3 p = g.world.player().pos;
    g.world.spawn_enemy(i % 6 == 3 ? BotKind::Heavy : BotKind::Standard, p.x + r * std::sin(a), p.z - r * std::cos(a));
  }
  LiveControls c;
  c.move_z = -1.0f;
  if (state.range(1) == 0) {
    c.pointer = glm::vec2{640.0f, 300.0f};
  } else {
    c.touch_layout = c.touch_input = true;
  }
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

}  // namespace
}  // namespace kor::game
