#include <benchmark/benchmark.h>

#include <string>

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

// The copy a run is played on, taken from the pristine world as the run starts, per map.
void BM_RunStartClone(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  set_map(g, static_cast<std::uint8_t>(state.range(0)));
  for (auto _ : state) {
    World run = g.start_copy.clone();
    benchmark::DoNotOptimize(run);
    state.PauseTiming();
    { World gone = std::move(run); }
    state.ResumeTiming();
  }
  state.SetLabel(std::string(map_key(g.world.map())));
}
BENCHMARK(BM_RunStartClone)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(10);

// Leaving a run for the title: the fresh world of the map built on the frame thread and put in.
void BM_ResetWorld(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  const auto map = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) reset_world(g, map, false);
  state.SetLabel(std::string(map_key(g.world.map())));
}
BENCHMARK(BM_ResetWorld)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3);

// From the title's choice to the world ready to adopt: the "map" thread builds the world, copies
// it and prepares its ground, while the frame waits as a run start would.
void BM_MapThreadLatency(benchmark::State& state) {
  const std::unique_ptr<Game> game = bench::valley_game(state);
  if (!game) return;
  Game& g = *game;
  const auto map = static_cast<std::uint8_t>(state.range(0));
  for (auto _ : state) {
    prebuild_world(g, map);
    take_prebuilt_world(g);
  }
  state.SetLabel(std::string(map_key(g.world.map())));
}
BENCHMARK(BM_MapThreadLatency)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
}  // namespace kor::game
