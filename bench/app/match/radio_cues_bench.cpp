#include <benchmark/benchmark.h>

#include "app/match/game.h"

#include "valley_game.h"

namespace kor::game {
namespace {

// The frame cues of one frame during a wave, with n bots of mixed kinds on the valley.
void BM_FrameCues(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  start(g);
  World& w = g.world;
  w.clear_enemies();
  w.run_phase = RunPhase::Wave;
  constexpr BotKind kKinds[] = {BotKind::Standard, BotKind::Artillery, BotKind::Heavy, BotKind::Spotter};
  for (int i = 0; i < state.range(0); ++i) {
    w.wave_ids.push_back(w.spawn_enemy(kKinds[i % 4], 24.0f + 12.0f * static_cast<float>(i % 6) - 30.0f,
                                       -10.0f - 12.0f * static_cast<float>(i / 6)));
  }
  for (auto _ : state) {
    frame_cues(g);
    benchmark::DoNotOptimize(g.cues);
  }
}
BENCHMARK(BM_FrameCues)->Arg(1)->Arg(12)->Arg(30)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor::game
