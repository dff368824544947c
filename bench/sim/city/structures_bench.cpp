#include <benchmark/benchmark.h>

#include "sim/combat/weapons.h"
#include "sim/core/city_stage.h"
#include "sim/core/world.h"

#include "../world_cache.h"

namespace {

constexpr auto& city_world = kor::bench::map_world<kor::Map::City>;

// A point 0.8 m in front of the west facade of the city's first building.
glm::vec3 before_facade(const kor::City& c) {
  const kor::BuildingShape& s = c.shapes[0];
  return {s.min.x - 0.8f, 5.0f, 0.5f * (s.min.z + s.max.z)};
}

// A rocket on a city block: facade, frame, dust, debris, mechs, bodies and trees.
void BM_RocketOnCityBlock(benchmark::State& state) {
  const kor::World& base = city_world();
  const glm::vec3 p = before_facade(*base.terrain.city);
  for (auto _ : state) {
    state.PauseTiming();
    kor::World w = base;
    state.ResumeTiming();
    kor::weapons::explode(w, p, 1.0f, kor::weapons::ExplosionOpts{});
    benchmark::DoNotOptimize(w.debris_pools);
  }
}
BENCHMARK(BM_RocketOnCityBlock)->Unit(benchmark::kMicrosecond);

// city::update in the ticks after a building lost its boxes: the damage list and a
// share of the re-solves.
void BM_CityUpdateAfterCollapse(benchmark::State& state) {
  kor::City start = *city_world().terrain.city;
  kor::city::remove_building_boxes(start, 0);
  for (auto _ : state) {
    state.PauseTiming();
    kor::City c = start;
    state.ResumeTiming();
    kor::city::update(c);
  }
  state.counters["pending"] = start.nav_pending ? 1.0 : 0.0;
}
BENCHMARK(BM_CityUpdateAfterCollapse)->Unit(benchmark::kMicrosecond);

// The part-body stage with four mechs among moving cars: the sets follow the poses.
void BM_PartBodiesFourMechs(benchmark::State& state) {
  kor::World w = city_world();
  const glm::vec3 at = w.player().pos;
  for (int i = 0; i < 3; ++i)
    w.spawn_enemy(kor::BotKind::Standard, at.x + 6.0f * static_cast<float>(i + 1), at.z);
  for (std::size_t i = 0; i < w.cars.list.size() && i < 8; ++i) {
    w.cars.list[i].awake = true;
    w.cars.list[i].pos = at + glm::vec3{2.0f * static_cast<float>(i), 0.0f, 5.0f};
  }
  kor::world::part_bodies(w);
  for (auto _ : state) kor::world::part_bodies(w);
  state.counters["sets"] = static_cast<double>(w.mech_proxies.size());
}
BENCHMARK(BM_PartBodiesFourMechs)->Unit(benchmark::kMicrosecond);

}  // namespace
