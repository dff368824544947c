#include <benchmark/benchmark.h>

#include "sim/city/city.h"
#include "sim/core/collect_instances.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::World;

// The map as built with 16 bots standing round the player; the list keeps its
// capacity from frame to frame, as the frame's draw step keeps it.
void BM_CollectInstances(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  state.SetLabel(std::string(kor::map_key(map)));
  World w = *World::create(map, false);
  for (int i = 0; i < 16; ++i) {
    const float a = static_cast<float>(i) * 0.3926991f;
    w.spawn_mech(kor::BotKind::Standard, 30.0f * std::cos(a), 30.0f * std::sin(a), 0.0f, false, 1.0f, 210.0f);
  }
  w.camera_pos = {0.0f, 40.0f, 0.0f};
  std::vector<kor::DrawInstance> list;
  for (auto _ : state) {
    list.clear();
    kor::world::collect_instances(w, list);
    benchmark::DoNotOptimize(list.data());
  }
  state.counters["records"] = static_cast<double>(list.size());
}
BENCHMARK(BM_CollectInstances)
    ->Arg(static_cast<int>(Map::Valley))
    ->Arg(static_cast<int>(Map::City))
    ->Unit(benchmark::kMicrosecond);

// The city's rooms and bare columns after a street's facades were blasted open.
void BM_CityDamageList(benchmark::State& state) {
  World w = *World::create(Map::City, false);
  kor::City& c = *w.terrain.city;
  for (std::size_t b = 0; b < c.shapes.size() && b < 40; ++b) {
    const kor::BuildingShape s = c.shapes[b];
    for (int row = 0; row < 3; ++row)
      kor::city::blast(c, {s.min.x, 3.6f + 3.2f * static_cast<float>(row), (s.min.z + s.max.z) * 0.5f}, 3.0f, 2.6f,
                       static_cast<std::uint32_t>(b * 7 + static_cast<std::size_t>(row)), true);
  }
  for (auto _ : state) {
    kor::city::rebuild_damage_instances(c);
    benchmark::DoNotOptimize(c.wall_instances.data());
  }
  state.counters["records"] = static_cast<double>(c.wall_instances.size());
  state.counters["panels"] = static_cast<double>(c.walls.opened_panels.size());
}
BENCHMARK(BM_CityDamageList)->Unit(benchmark::kMicrosecond);

}  // namespace
