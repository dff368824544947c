#include <benchmark/benchmark.h>

#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::World;

void BM_WorldCreate(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  state.SetLabel(std::string(kor::map_key(map)));
  for (auto _ : state) benchmark::DoNotOptimize(World::create(map, false));
}
BENCHMARK(BM_WorldCreate)
    ->Arg(static_cast<int>(Map::Valley))
    ->Arg(static_cast<int>(Map::Desert))
    ->Arg(static_cast<int>(Map::City))
    ->Arg(static_cast<int>(Map::Lake))
    ->Arg(static_cast<int>(Map::Wind))
    ->Arg(static_cast<int>(Map::Volcano))
    ->Unit(benchmark::kMillisecond);

// The valley as built: the player and four backdrop bots. The first tick builds
// the physics engine, so it runs before the timing.
void BM_WorldStep(benchmark::State& state) {
  World w = *World::create(Map::Valley, false);
  kor::TickInput in;
  kor::replay::apply_and_step(in, w);
  for (auto _ : state) kor::replay::apply_and_step(in, w);
}
BENCHMARK(BM_WorldStep)->Unit(benchmark::kMicrosecond);

// A keyframe's copy: shared layers, the physics' plain state, no engine.
void BM_WorldCopy(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  state.SetLabel(std::string(kor::map_key(map)));
  World w = *World::create(map, false);
  kor::replay::apply_and_step(kor::TickInput{}, w);
  for (auto _ : state) {
    World copy = w.clone();
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_WorldCopy)
    ->Arg(static_cast<int>(Map::Valley))
    ->Arg(static_cast<int>(Map::Desert))
    ->Arg(static_cast<int>(Map::City))
    ->Unit(benchmark::kMicrosecond);

void BM_StateHash(benchmark::State& state) {
  const World w = *World::create(Map::Valley, false);
  for (auto _ : state) benchmark::DoNotOptimize(kor::world::state_hash(w));
}
BENCHMARK(BM_StateHash);

}  // namespace
