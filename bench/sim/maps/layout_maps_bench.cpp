/*
 * Times the generation of three maps and the ice sheet, then the queries and edits made on
 * finished ground. The builds start from nothing in each iteration, while the lava and spawn
 * benchmarks generate the volcano once before the loop. The queries wrap their coordinates at the
 * edge, so they can run for any number of iterations.
 */
#include <benchmark/benchmark.h>

#include "sim/maps/farm.h"
#include "sim/features/ice.h"
#include "sim/terrain/terrain.h"
#include "sim/maps/volcano.h"

namespace {

void BM_GenerateLake(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::Terrain::generate(kor::Map::Lake));
}
BENCHMARK(BM_GenerateLake)->Unit(benchmark::kMillisecond);

void BM_GenerateWind(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::Terrain::generate(kor::Map::Wind));
}
BENCHMARK(BM_GenerateWind)->Unit(benchmark::kMillisecond);

void BM_GenerateVolcano(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::Terrain::generate(kor::Map::Volcano));
}
BENCHMARK(BM_GenerateVolcano)->Unit(benchmark::kMillisecond);

void BM_BuildIceSheet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::ice::build_sheet());
}
BENCHMARK(BM_BuildIceSheet)->Unit(benchmark::kMillisecond);

void BM_LavaAt(benchmark::State& state) {
  const kor::Terrain t = *kor::Terrain::generate(kor::Map::Volcano);
  float x = -250.0f, z = -240.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::volcano::lava_at(t, x, z, 30.0f));
    x = x > 250.0f ? -250.0f : x + 0.37f;
    // z starts at -240 but wraps to -250, so later sweeps cover a slightly wider strip than the
    // first.
    z = z > 250.0f ? -250.0f : z + 0.11f;
  }
}
BENCHMARK(BM_LavaAt);

// A 4 m stamp on a layer shared with a keyframe: the first stamp pays for the copy.
void BM_AddLavaOnSharedLayer(benchmark::State& state) {
  const kor::Terrain keyframe = *kor::Terrain::generate(kor::Map::Volcano);
  for (auto _ : state) {
    // A fresh copy on each pass restores the sharing; with one terrain kept across the loop, only
    // the first stamp would copy the layer.
    kor::Terrain t = keyframe;
    kor::volcano::add_lava(t, 120.0f, -180.0f, 4.0f, 12.0f);
    benchmark::DoNotOptimize(t.layers[3].get());
  }
}
BENCHMARK(BM_AddLavaOnSharedLayer)->Unit(benchmark::kMicrosecond);

void BM_AddLava(benchmark::State& state) {
  kor::Terrain t = *kor::Terrain::generate(kor::Map::Volcano);
  float now = 0.0f;
  for (auto _ : state) {
    now += 0.5f;
    // The same terrain takes each stamp, so a copy of a shared layer can be paid at most once
    // here.
    kor::volcano::add_lava(t, 120.0f, -180.0f, 4.0f, now);
  }
}
BENCHMARK(BM_AddLava)->Unit(benchmark::kMicrosecond);

void BM_SpawnOk(benchmark::State& state) {
  const kor::Terrain t = *kor::Terrain::generate(kor::Map::Volcano);
  float x = -250.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::volcano::spawn_ok(t, x, 60.0f));
    x = x > 250.0f ? -250.0f : x + 0.37f;
  }
}
BENCHMARK(BM_SpawnOk);

void BM_LightningBolt(benchmark::State& state) {
  // The generator lives across iterations: each bolt draws new numbers, yet the fixed seed gives
  // the same sequence of bolts in each run.
  kor::Pcg32 rng = kor::Pcg32::from_seed(5);
  for (auto _ : state) benchmark::DoNotOptimize(kor::farm::lightning_bolt(rng, {10.0f, 4.0f, -20.0f}));
}
BENCHMARK(BM_LightningBolt)->Unit(benchmark::kMicrosecond);

void BM_IceThicknessAt(benchmark::State& state) {
  float x = -200.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::ice::thickness_at(x, -20.0f));
    x = x > 200.0f ? -200.0f : x + 0.37f;
  }
}
BENCHMARK(BM_IceThicknessAt);

}  // namespace
