#include <benchmark/benchmark.h>

#include <vector>

#include "sim/destruction/debris.h"
#include "sim/common/num.h"

namespace {

using namespace kor;
using bodies::DebrisPools;

// All four pools full (800 pieces), thrown up from a blast so that every piece is
// in flight, bouncing or settling.
DebrisPools full_pools() {
  DebrisPools pools = bodies::make_pools();
  Pcg32 g = rng_start::kWorld;
  for (bodies::DebrisPool& pool : pools) {
    for (std::uint64_t i = 0; i < pool.limit; ++i) {
      const float u = g.next_f32();
      const float v = g.next_f32();
      bodies::spawn_debris(pool, g, Vec3{8.0f * u, 2.0f + 6.0f * v, -8.0f * v},
                           Vec3{12.0f * u - 6.0f, 4.0f + 8.0f * v, 6.0f - 12.0f * v}, 0.4f + u, 30.0f,
                           static_cast<std::uint8_t>(i % 3));
    }
  }
  return pools;
}

// One tick of the four full pools, pieces in the air (the pools are copied back
// between ticks, outside the timing).
void BM_StepFullPoolsInFlight(benchmark::State& state) {
  const Terrain terrain = Terrain::make(Map::Valley);
  const DebrisPools start = full_pools();
  DebrisPools pools = start;
  fx::Fx fx;
  std::vector<WorldEvent> events;
  events.reserve(4096);
  for (auto _ : state) {
    state.PauseTiming();
    pools = start;
    events.clear();
    state.ResumeTiming();
    for (bodies::DebrisPool& pool : pools) bodies::step_debris(pool, kDt, terrain, nullptr, fx, events, 0.0);
    benchmark::DoNotOptimize(pools[0].items.data());
  }
  state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_StepFullPoolsInFlight);

// One tick of the four full pools once everything has come to rest.
void BM_StepFullPoolsAtRest(benchmark::State& state) {
  const Terrain terrain = Terrain::make(Map::Valley);
  DebrisPools pools = full_pools();
  fx::Fx fx;
  std::vector<WorldEvent> events;
  for (int t = 0; t < 600; ++t)
    for (bodies::DebrisPool& pool : pools) bodies::step_debris(pool, kDt, terrain, nullptr, fx, events, 0.0);
  for (bodies::DebrisPool& pool : pools)
    for (bodies::Debris& d : pool.items) d.life = 1e9f;  // lives on through the run
  for (auto _ : state) {
    for (bodies::DebrisPool& pool : pools) bodies::step_debris(pool, kDt, terrain, nullptr, fx, events, 0.0);
    benchmark::DoNotOptimize(pools[0].items.data());
  }
  state.SetItemsProcessed(state.iterations() * 800);
}
BENCHMARK(BM_StepFullPoolsAtRest);

// Spawning into a full pool shifts the rest down by one.
void BM_SpawnIntoFullPool(benchmark::State& state) {
  DebrisPools pools = full_pools();
  Pcg32 g = rng_start::kFx;
  for (auto _ : state) {
    bodies::spawn_debris(pools[bodies::kRods], g, Vec3{0.0f, 3.0f, 0.0f}, Vec3{1.0f, 4.0f, 0.0f}, 0.5f, 20.0f, 1);
    benchmark::DoNotOptimize(pools[bodies::kRods].items.data());
  }
}
BENCHMARK(BM_SpawnIntoFullPool);

// The draw records of the four full pools.
void BM_DebrisInstances(benchmark::State& state) {
  const DebrisPools pools = full_pools();
  std::vector<DrawInstance> out;
  out.reserve(800);
  for (auto _ : state) {
    out.clear();
    for (const bodies::DebrisPool& pool : pools) bodies::debris_instances(pool, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_DebrisInstances);

}  // namespace
