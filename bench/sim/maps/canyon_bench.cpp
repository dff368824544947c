#include <benchmark/benchmark.h>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

#include "../world_cache.h"

namespace {

constexpr auto& canyon_world = kor::bench::map_world<kor::Map::Canyon>;

void BM_CanyonWorldCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::World::create(kor::Map::Canyon, false));
}
BENCHMARK(BM_CanyonWorldCreate)->Unit(benchmark::kMillisecond);

// A search towards the west terrace from scratch, as a bot's first request makes it.
void BM_CanyonRouteSearchCold(benchmark::State& state) {
  const kor::World& w = canyon_world();
  for (auto _ : state)
    benchmark::DoNotOptimize(kor::canyon::route_search(*w.canyon->graph, w.terrain, -60.0f, 40.0f, 26.0f, false));
}
BENCHMARK(BM_CanyonRouteSearchCold)->Unit(benchmark::kMicrosecond);

// A second bot asking for a goal a few metres away within the second: the cached route.
void BM_CanyonRouteBotCached(benchmark::State& state) {
  kor::World w = canyon_world();
  const kor::Vec3 goal{-60.0f, 26.0f, 40.0f};
  kor::canyon::route_bot(w, 1, goal);
  for (auto _ : state) {
    w.canyon->route_assignments.clear();
    benchmark::DoNotOptimize(kor::canyon::route_bot(w, 2, {goal.x + 3.0f, goal.y, goal.z}));
  }
}
BENCHMARK(BM_CanyonRouteBotCached)->Unit(benchmark::kMicrosecond);

// One canyon tick with sixteen bots about the player (the copy is outside the timing).
void BM_CanyonTick16Bots(benchmark::State& state) {
  kor::World base = canyon_world();
  while (base.mechs.size() < 17) base.spawn_backdrop_bot(false);
  for (int t = 0; t < 5; ++t) base.step(kor::TickInput{}, 0.0f);
  kor::bench::time_one_tick(state, base);
}
BENCHMARK(BM_CanyonTick16Bots)->Unit(benchmark::kMillisecond);

}  // namespace
