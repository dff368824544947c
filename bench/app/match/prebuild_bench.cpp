#include <benchmark/benchmark.h>

#include "app/match/game.h"

#include "valley_game.h"

namespace kor::game {
namespace {

// The frame thread's share of swapping in a prebuilt world: the moves and the two "drop" threads
// that free the replaced world and start copy. Copying the new world stays outside the timing.
void BM_InstallPrebuiltWorld(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  const World built = g.world.clone();
  for (auto _ : state) {
    state.PauseTiming();
    World world = built.clone(), copy = built.clone();
    state.ResumeTiming();
    install_world(g, std::move(world), std::move(copy), std::nullopt, false);
  }
}
BENCHMARK(BM_InstallPrebuiltWorld)->Unit(benchmark::kMicrosecond)->Iterations(50);

}  // namespace
}  // namespace kor::game
