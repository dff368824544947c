// The meadow's blade texture, built once when the renderer is made: its whole mip chain.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/ground/clouds.h"
#include "render/ground/meadow.h"

namespace {

void BM_MeadowBlades(benchmark::State& state) {
  const std::vector<float> clouds = kor::render::clouds::build();
  for (auto _ : state) benchmark::DoNotOptimize(kor::render::meadow::build(clouds));
}
BENCHMARK(BM_MeadowBlades)->Unit(benchmark::kMillisecond);

}  // namespace
