#include <benchmark/benchmark.h>

#include "app/match/game.h"

#include "valley_game.h"

namespace kor::game {
namespace {

// One frame of the match at 60 Hz during a run, with 16 bots on the valley.
void BM_MatchFrameSixteenBots(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  start(g);
  for (int i = 0; i < 16; ++i)
    g.world.spawn_enemy(BotKind::Standard, 24.0f + 12.0f * static_cast<float>(i % 4) - 18.0f,
                        -10.0f - 12.0f * static_cast<float>(i / 4));
  LiveControls walk;
  walk.move_z = -1.0f;
  walk.pointer = glm::vec2{640.0f, 300.0f};
  for (auto _ : state) {
    const CameraView v = update(g, 1.0 / 60.0, 1280, 720, walk);
    benchmark::DoNotOptimize(v);
    g.frame_events.clear();
    g.blasts.clear();
  }
  state.counters["ticks"] = static_cast<double>(g.ticks_run);
}
BENCHMARK(BM_MatchFrameSixteenBots)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor::game
