/*
 * Times city generation, single steps of the navigation solve, ray casts and route queries. All
 * but generation read one shared city, and the ray and route loops shift their start each round so
 * that they do not repeat a single query.
 */
#include <benchmark/benchmark.h>

#include "sim/city/city.h"

namespace {

const kor::City& the_city() {
  static const kor::City c = kor::city::generate();
  return c;
}

void BM_CityGenerate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::city::generate());
}
BENCHMARK(BM_CityGenerate)->Unit(benchmark::kMillisecond);

// One tick's share of a re-solve (budget 24): the direct-edge phase, then the relaxation.
void BM_NavSolveStep(benchmark::State& state) {
  const kor::City& c = the_city();
  const float clearance = state.range(0) == 0 ? 3.6f : 1.1f;
  const bool relax = state.range(1) != 0;
  kor::NavBuild start = kor::city::build_nav_graph(c, clearance);
  // With an unlimited budget the direct-edge phase is run until its rows are used up, which leaves
  // start at the relaxation.
  if (relax)
    while (start.edge_row < start.graph.size()) kor::city::nav_solve_step(start, c, ~0ull);
  for (auto _ : state) {
    state.PauseTiming();
    // Each round steps a fresh copy; stepping one build on would finish the solve and then time
    // nothing.
    kor::NavBuild b = start;
    state.ResumeTiming();
    benchmark::DoNotOptimize(kor::city::nav_solve_step(b, c, 24));
  }
  state.counters["nodes"] = static_cast<double>(start.graph.size());
}
BENCHMARK(BM_NavSolveStep)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMicrosecond);

// Rays from the west edge to the east edge at street and roof heights.
void BM_RayAcrossTheCity(benchmark::State& state) {
  const kor::City& c = the_city();
  float z = -250.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::city::raycast(c, {-255.0f, 6.0f, z}, {1.0f, 0.0f, 0.0f}, 520.0f));
    // Starts move 3.7 m north to south or back across the city and wrap to -250 only once past
    // 250, so the last ray starts near 253.2.
    z = z > 250.0f ? -250.0f : z + 3.7f;
  }
}
BENCHMARK(BM_RayAcrossTheCity);

void BM_RouteTarget(benchmark::State& state) {
  const kor::City& c = the_city();
  float x = -200.0f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kor::city::route_target_coarse(c, {x, -150.0f}, {150.0f, 150.0f}, 3.6f));
    // Starts run from -200 in steps of 7.3 to about 201.5, then wrap.
    x = x > 200.0f ? -200.0f : x + 7.3f;
  }
}
BENCHMARK(BM_RouteTarget)->Unit(benchmark::kMicrosecond);

}  // namespace
