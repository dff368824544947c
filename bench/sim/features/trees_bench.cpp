#include <benchmark/benchmark.h>

#include "sim/weather/air.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"

namespace {

using namespace kor;

// A hundred trees felled in a 10 x 10 grove on flat ground, three seconds later:
// pieces lying on each other, on stumps and on the ground.
struct Felled {
  Terrain ground = Terrain::make(Map::Valley);
  Physics physics{ground};
  Trees trees;
  fx::Fx fx;
  air::Air air = air::Air::create({0.0f, 0.0f});
  std::vector<WorldEvent> events;

  Felled() {
    trees.grid.resize(Trees::kGridCells);
    for (int i = 0; i < 100; ++i) {
      TreeRecord r;
      r.kind = static_cast<std::uint8_t>(i % 4);
      r.x = 6.0f * static_cast<float>(i % 10);
      r.z = 6.0f * static_cast<float>(i / 10);
      r.y = -0.2f;
      r.height = 12.0f;
      r.girth = 10.0f;
      r.crown = 2.0f;
      trees.grid[trees::grid_cell(r.x, r.z)].push_back(static_cast<std::uint32_t>(i));
      trees.trees.push_back(r);
    }
    trees.shake_prev.assign(100, {});
    trees.sway.assign(100, {});
    trees.sway_prev = trees.sway_state = trees.sway;
    trees::add_trunk_colliders(trees, [&](const FixedCollider& c) { return insert_fixed(physics, c); });
    for (std::size_t i = 0; i < 100; ++i) {
      const float a = 0.7f * static_cast<float>(i);
      trees::smash(trees, i, 1.0f, std::sin(a), std::cos(a), Felling::hinge(0.3f), physics, fx, events);
    }
    for (int t = 0; t < 180; ++t) tick();
  }
  void tick() {
    physics.step(kDt, ground);
    benchmark::DoNotOptimize(trees::update(trees, kDt, physics, ground, fx, events, air, 0.0f));
    events.clear();
    air.ops.clear();
  }
};

// One tick of the felled pieces: the physics step and the trees' update.
void BM_TreesFelledTick(benchmark::State& state) {
  Felled f;
  for (auto _ : state) f.tick();
  state.counters["pieces"] = static_cast<double>(f.trees.falling.size());
}
BENCHMARK(BM_TreesFelledTick)->Unit(benchmark::kMicrosecond);

// The trees' update alone, on one step's contacts.
void BM_TreesUpdate(benchmark::State& state) {
  Felled f;
  f.physics.step(kDt, f.ground);
  for (auto _ : state) {
    benchmark::DoNotOptimize(trees::update(f.trees, kDt, f.physics, f.ground, f.fx, f.events, f.air, 0.0f));
    f.events.clear();
    f.air.ops.clear();
  }
  state.counters["contacts"] = static_cast<double>(f.physics.contacts.size());
}
BENCHMARK(BM_TreesUpdate)->Unit(benchmark::kMicrosecond);

// The wind spring of the valley's trees.
void BM_TreesSwayValley(benchmark::State& state) {
  const Terrain t = Terrain::make_default();
  Pcg32 rng = rng_start::kWorld;
  Trees trees = terrain::scatter_trees(t, rng, false);
  const air::Air air = air::Air::create({0.0f, 0.0f});
  for (auto _ : state) trees::sway(trees, kDt, air);
  state.counters["trees"] = static_cast<double>(trees.trees.size());
}
BENCHMARK(BM_TreesSwayValley)->Unit(benchmark::kMicrosecond);

}  // namespace
