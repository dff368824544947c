#include <benchmark/benchmark.h>

#include <map>

#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace {

const kor::World& world_of(kor::Map m) {
  static std::map<kor::Map, kor::World> cache;
  auto it = cache.find(m);
  if (it == cache.end()) it = cache.emplace(m, *kor::World::create(m, false)).first;
  return it->second;
}

// A rocket bursting 0.5 m over open ground (on the city map, in a street by a
// corner): look, crater or pits and rubble, marks, the desert's sand work, nearby
// trees, buildings and mechs. An untimed blast far off first gives the world its own
// copies of the shared ground layers, as any run has after its first blast.
void BM_RocketBlast(benchmark::State& state) {
  const auto map = static_cast<kor::Map>(state.range(0));
  const kor::World& base = world_of(map);
  float x = 60.0f, z = -40.0f;
  if (base.terrain.city) {
    x = base.terrain.city->streets_x.at(base.terrain.city->streets_x.size() / 2);
    z = base.terrain.city->streets_z.at(base.terrain.city->streets_z.size() / 2);
  }
  const glm::vec3 p{x, base.terrain.height(x, z) + 0.5f, z};
  for (auto _ : state) {
    state.PauseTiming();
    kor::World w = base;
    kor::weapons::explode(w, {-p.x, w.terrain.height(-p.x, -p.z) + 0.5f, -p.z}, 1.0f, {});
    state.ResumeTiming();
    kor::weapons::explode(w, p, 1.0f, {});
    benchmark::DoNotOptimize(w.fx.billow.particles.size());
  }
  state.SetLabel(std::string(kor::map_key(map)));
}
BENCHMARK(BM_RocketBlast)
    ->Arg(static_cast<int>(kor::Map::Valley))
    ->Arg(static_cast<int>(kor::Map::Desert))
    ->Arg(static_cast<int>(kor::Map::City))
    ->Arg(static_cast<int>(kor::Map::Lake))
    ->Unit(benchmark::kMicrosecond);

}  // namespace
