/*
 * Times one next_f32 draw per iteration, the generator's state carrying over throughout.
 */
#include <benchmark/benchmark.h>

#include "sim/common/rng.h"

static void BM_Pcg32Draw(benchmark::State& state) {
  kor::Pcg32 g = kor::rng_start::kWorld;
  for (auto _ : state) benchmark::DoNotOptimize(g.next_f32());
}
BENCHMARK(BM_Pcg32Draw);
