#include <benchmark/benchmark.h>

#include "app/match/game.h"

namespace kor::game {
namespace {

// The frame cues of one frame during a wave, with n bots of mixed kinds on the valley.
void BM_FrameCues(benchmark::State& state) {
  auto made = make_game(Map::Valley);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return;
  }
  Game& g = **made;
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
