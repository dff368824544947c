#include <benchmark/benchmark.h>

#include "sim/features/cars.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::Vec3;
using kor::World;

const World& city() {
  static const World w = *World::create(Map::City, false);
  return w;
}

// Parking every car of the city into a fresh physics world.
void BM_ParkCars(benchmark::State& state) {
  const World& w = city();
  for (auto _ : state) {
    kor::Physics physics(w.terrain);
    benchmark::DoNotOptimize(kor::city::park_cars(*w.terrain.city, physics));
  }
}
BENCHMARK(BM_ParkCars)->Unit(benchmark::kMicrosecond);

// A 60 m shot at car height along a kerb line of parked cars.
void BM_TraceAlongParkedCars(benchmark::State& state) {
  const World& w = city();
  const kor::Car& first = w.cars.list.front();
  const Vec3 a = kor::cars::centre(first) - Vec3{0.0f, 0.0f, 30.0f};
  const Vec3 b = a + Vec3{0.0f, 0.0f, 60.0f};
  for (auto _ : state) benchmark::DoNotOptimize(w.trace_segment(a, b, 0));
}
BENCHMARK(BM_TraceAlongParkedCars);

// One mech's walking direction bent around the cars near it.
void BM_SteerAround(benchmark::State& state) {
  const World& w = city();
  const kor::Car& first = w.cars.list.front();
  const Vec3 p = first.pos + Vec3{2.0f, 0.0f, -3.0f};
  for (auto _ : state) benchmark::DoNotOptimize(kor::cars::steer_around(w.cars.list, p, {0.0f, 6.4f}));
}
BENCHMARK(BM_SteerAround);

}  // namespace
