// A walker's way around the volcano's crater: planned from nothing, and served
// from its cache on the following ticks.
#include <benchmark/benchmark.h>

#include "sim/core/world.h"
#include "sim/maps/lake_ways.h"

namespace {

using kor::World;

World crater_walker() {
  World w = *World::create(kor::Map::Volcano, false);
  w.clear_enemies();
  w.wave_ids = {w.spawn_enemy(kor::BotKind::Standard, -80.0f, -205.0f)};
  return w;
}

constexpr kor::Vec3 kAcross{40.0f, 0.0f, -205.0f};

void BM_RouteBotCold(benchmark::State& state) {
  World w = crater_walker();
  for (auto _ : state) {
    w.volcano->ways.clear();
    benchmark::DoNotOptimize(kor::lake::route_bot(w, 1, kAcross));
  }
}
BENCHMARK(BM_RouteBotCold)->Unit(benchmark::kMicrosecond);

void BM_RouteBotCached(benchmark::State& state) {
  World w = crater_walker();
  kor::lake::route_bot(w, 1, kAcross);
  for (auto _ : state) benchmark::DoNotOptimize(kor::lake::route_bot(w, 1, kAcross));
}
BENCHMARK(BM_RouteBotCached)->Unit(benchmark::kMicrosecond);

}  // namespace
