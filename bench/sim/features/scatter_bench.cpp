#include <benchmark/benchmark.h>

#include "sim/features/birds.h"
#include "sim/maps/boulders.h"
#include "sim/maps/desert.h"
#include "sim/terrain/pits.h"
#include "sim/maps/sand.h"
#include "sim/features/trees.h"

namespace {

using namespace kor;

// The valley's scatter as the world build runs it: trees and bushes, boulders, birds.
void BM_ScatterValley(benchmark::State& state) {
  const Terrain t = Terrain::make_default();
  for (auto _ : state) {
    Pcg32 rng = rng_start::kWorld;
    Trees trees = terrain::scatter_trees(t, rng, false);
    auto rocks = terrain::scatter_boulders(t, rng);
    Birds birds = terrain::build_features(t, rng);
    benchmark::DoNotOptimize(trees);
    benchmark::DoNotOptimize(rocks);
    benchmark::DoNotOptimize(birds);
  }
}
BENCHMARK(BM_ScatterValley)->Unit(benchmark::kMillisecond);

void BM_BuildDesert(benchmark::State& state) {
  const auto base = Terrain::generate(Map::Desert);
  for (auto _ : state) {
    Terrain t = *base;
    benchmark::DoNotOptimize(terrain::build_desert(t));
  }
}
BENCHMARK(BM_BuildDesert)->Unit(benchmark::kMillisecond);

// A blast's pit: radius 4 m, about 1,700 cells.
void BM_PitCarve(benchmark::State& state) {
  pits::PitGrid g = pits::PitGrid::zeroed();
  float x = -100.0f;
  for (auto _ : state) {
    pits::carve(g, x, 20.0f, 4.0f, 13.0f, 1.0f, [](float, float, float) { return 1.0f; });
    x = x > 100.0f ? -100.0f : x + 3.1f;
  }
}
BENCHMARK(BM_PitCarve)->Unit(benchmark::kMicrosecond);

// One tick of the sand window with a fresh blast dent settling.
void BM_SandCraterAndUpdate(benchmark::State& state) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  for (auto _ : state) {
    s.crater(s.origin_x + 48.0f, s.origin_z + 48.0f, 2.0f, 0.4f);
    s.update(1.0f / 60.0f);
    s.settling.clear();
  }
}
BENCHMARK(BM_SandCraterAndUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
