/*
 * Times terrain generation for two maps, height and noise lookups, a crater on shared layers and
 * the fading of marks, using Google Benchmark. What stands before a loop is set up untimed. Unused
 * results go through DoNotOptimize, so the compiler cannot drop the work.
 */
#include <benchmark/benchmark.h>

#include "sim/common/noise.h"
#include "sim/terrain/terrain.h"

namespace {

void BM_GenerateValley(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::Terrain::generate(kor::Map::Valley));
}
BENCHMARK(BM_GenerateValley)->Unit(benchmark::kMillisecond);

void BM_GenerateDesert(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::Terrain::generate(kor::Map::Desert));
}
BENCHMARK(BM_GenerateDesert)->Unit(benchmark::kMillisecond);

void BM_HeightAt(benchmark::State& state) {
  const kor::Terrain t = kor::Terrain::make_default();
  float x = -250.0f, z = -240.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::terrain::height_at(t.layer(kor::terrain::kHeight), x, z));
    // The point moves with every lookup, so the loop does not time one cached spot. Both
    // coordinates jump back to -250 once past 250.
    x = x > 250.0f ? -250.0f : x + 0.37f;
    z = z > 250.0f ? -250.0f : z + 0.11f;
  }
}
BENCHMARK(BM_HeightAt);

void BM_Value2d(benchmark::State& state) {
  double x = -30.0, z = 12.0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::noise::value2d(x, z));
    x += 0.013;
    z -= 0.007;
  }
}
BENCHMARK(BM_Value2d);

// A blast on a terrain that shares its layers with a keyframe: the first crater
// pays for copying the written layers.
void BM_BlastCraterOnSharedLayers(benchmark::State& state) {
  const kor::Terrain keyframe = kor::Terrain::make_default();
  for (auto _ : state) {
    // A fresh copy per pass makes the layers shared again; a reused t would already own the ones
    // it wrote.
    kor::Terrain t = keyframe;
    t.blast_crater(10.0f, 20.0f, 4.0f, 1.2f);
    benchmark::DoNotOptimize(t.layers[0].get());
  }
}
BENCHMARK(BM_BlastCraterOnSharedLayers)->Unit(benchmark::kMicrosecond);

void BM_FadeMarks(benchmark::State& state) {
  kor::Terrain t = kor::Terrain::make(kor::Map::Valley);
  t.scorch(0.0f, 0.0f, 1.0f);
  for (auto _ : state) kor::terrain::fade_marks(t, 1.0f);
}
BENCHMARK(BM_FadeMarks)->Unit(benchmark::kMicrosecond);

}  // namespace
