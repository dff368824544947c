/*
 * Times the effects code on state built before the timed loop: particles written out as instances,
 * the two mark tables filled, and a whole Fx copied. full_pools() supplies the state for the first
 * and the last.
 */
#include <benchmark/benchmark.h>

#include <vector>

#include "sim/fx/fx.h"

namespace {

using glm::vec3;
using namespace kor;

fx::Fx full_pools() {
  fx::Fx f;
  while (!f.billow.full()) fx::emit_smoke(f, vec3(0.0f), 1.0f, 0.5f);
  while (!f.glow.full()) fx::emit_sparks(f, vec3(0.0f), 12, 1.0f);
  return f;
}

// Both pools full (7,800 particles), written out once a frame.
void BM_WriteInstances(benchmark::State& state) {
  const fx::Fx f = full_pools();
  std::vector<ParticleInstance> out;
  // Room for both limits up front; clear() keeps the capacity, so the timed loop doesn't pay for
  // growing the vector.
  out.reserve(f.billow.limit + f.glow.limit);
  for (auto _ : state) {
    out.clear();
    fx::write_instances(f.billow, out, 0.008f);
    fx::write_instances(f.glow, out, 0.008f);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_WriteInstances);

// The two lookup tables with their lists at the caps.
void BM_MarkTables(benchmark::State& state) {
  fx::Fx f;
  fx::apply_map_look(f, Map::Port);
  for (int i = 0; i < 96; ++i) {
    const float t = static_cast<float>(i);
    // The sources lie on one slanted line, from (-300, -150) at i = 0 to (365, 135) at i = 95.
    fx::add_smoke_source(f, vec3(7.0f * t - 300.0f, 0.0f, 3.0f * t - 150.0f), 2.0f, 0.5f, 10.0f, 0.0f);
  }
  for (int i = 0; i < 160; ++i) {
    const float t = static_cast<float>(i);
    // For i = 100 the piece runs from 20, 50 to 21, 50; the next starts 0.5 beside that end.
    fx::extend_trail(f, 0, t - 80.0f, 0.5f * t, t - 79.0f, 0.5f * t, 0.6f, 0.1f, t, 0);
  }
  fx::WarmTable warm;
  fx::GougeTable gouge;
  for (auto _ : state) {
    fx::warm_marks(warm, f.warm, vec3(0.0f));
    fx::gouge_marks(gouge, f.gouges, vec3(0.0f));
    benchmark::DoNotOptimize(warm.data());
    benchmark::DoNotOptimize(gouge.data());
  }
}
BENCHMARK(BM_MarkTables);

// A world copy carries the effects state: both pools full.
void BM_CopyFullFx(benchmark::State& state) {
  const fx::Fx f = full_pools();
  for (auto _ : state) {
    // The copy dies at the end of the pass, so freeing it is timed too.
    fx::Fx copy = f;
    benchmark::DoNotOptimize(copy.billow.particles.data());
  }
}
BENCHMARK(BM_CopyFullFx);

}  // namespace
