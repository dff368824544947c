#include <benchmark/benchmark.h>

#include "sim/shapes/fracture.h"
#include "sim/shapes/frame.h"

// The one-off cost a first break pays when the tables are not built yet.
static void BM_FractureBuildAllPatterns(benchmark::State& state) {
  for (auto _ : state) {
    for (std::uint8_t family = 0; family < 2; ++family) {
      for (std::uint8_t kind = 0; kind < 8; ++kind) benchmark::DoNotOptimize(kor::fracture::build_tables(family, kind));
    }
  }
}
BENCHMARK(BM_FractureBuildAllPatterns)->Unit(benchmark::kMillisecond);

static void BM_FracturePieceSolid(benchmark::State& state) {
  const kor::fracture::Piece p{{0, 0, 0}, {6.8f, 6.8f, 0.26f}, 1, 3, 5};
  for (auto _ : state) benchmark::DoNotOptimize(kor::fracture::piece_solid(p));
}
BENCHMARK(BM_FracturePieceSolid);

// A settle step of a large damaged building, as the collapse update runs every tick.
static void BM_FrameSettle(benchmark::State& state) {
  kor::frame::Frame base = kor::frame::from_shape({0, 1.5f, 0}, {40, 30, 40}, 8);
  base.column_health[base.node_index(2, 2, 0)] = 0.0f;
  base.dirty = true;
  for (auto _ : state) {
    kor::frame::Frame f = base;
    benchmark::DoNotOptimize(kor::frame::settle(f, 1.0f / 60.0f));
  }
}
BENCHMARK(BM_FrameSettle)->Unit(benchmark::kMicrosecond);
