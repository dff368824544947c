/*
 * Times point queries on the lake's ice, one blast, and the clear-ground test. The benchmarks that
 * need a world get it from lake(); the blast works on its own copy because it changes it. The
 * queries step x and z at different rates, so the sampled point keeps moving.
 */
#include <benchmark/benchmark.h>

#include "sim/core/clear_ground.h"
#include "sim/features/ice.h"
#include "sim/core/world.h"

#include "../world_cache.h"

namespace {

constexpr auto& lake = kor::bench::map_world<kor::Map::Lake>;

void BM_FloeAt(benchmark::State& state) {
  float x = -230.0f, z = -160.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::ice::floe_at(x, z));
    // At 0.37 a step x wraps after about 1,240 iterations, z at 0.11 only after about 2,550, so
    // successive sweeps in x cross different rows.
    x = x > 230.0f ? -230.0f : x + 0.37f;
    z = z > 120.0f ? -160.0f : z + 0.11f;
  }
}
BENCHMARK(BM_FloeAt);

void BM_WeaknessAt(benchmark::State& state) {
  const kor::World& w = lake();
  float x = -150.0f, z = -100.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::ice::weakness_at(*w.ice, &*w.terrain.pits, x, z, 1.0f, false));
    x = x > 150.0f ? -150.0f : x + 0.37f;
    z = z > 40.0f ? -100.0f : z + 0.11f;
  }
}
BENCHMARK(BM_WeaknessAt);

// A full-strength blast on open ice, with its hole and effects.
void BM_Crack(benchmark::State& state) {
  kor::World w = lake();
  for (auto _ : state) {
    kor::ice::crack(w, 20.0f, -10.0f, 1.0f);
    // Emptied on each pass so that entries from earlier blasts can't pile up in the later ones.
    w.events.clear();
    w.ice->refills.clear();
  }
}
BENCHMARK(BM_Crack)->Unit(benchmark::kMicrosecond);

void BM_IsClearGround(benchmark::State& state) {
  const kor::World& w = lake();
  float x = -200.0f, z = -200.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::world::is_clear_ground(w, x, z));
    x = x > 200.0f ? -200.0f : x + 0.37f;
    z = z > 200.0f ? -200.0f : z + 0.11f;
  }
}
BENCHMARK(BM_IsClearGround);

}  // namespace
