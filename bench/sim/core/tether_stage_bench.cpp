/*
 * Times tether bots holding the player, first the tether stage alone and then the whole tick. Both
 * start from held_world and go back to a copy of it, the stage before each call and the tick at
 * intervals, so that the wires are still attached when timed.
 */
#include <benchmark/benchmark.h>

#include "sim/core/tether_stage.h"
#include "sim/core/world.h"

namespace kor {
namespace {

// Two groups of three tether bots on either side of the player, every wire taut.
World held_world() {
  Result<World> made = World::create(Map::Valley, false);
  World w = std::move(*made);
  w.mechs.resize(1);
  w.tether_wires.clear();
  Mech& p = w.player();
  const float py = w.terrain.height(0.0f, 0.0f);
  // The body height moves by the same amount as the feet, so this must come before pos.y is
  // overwritten: from 5 to ground at 2, both drop by 3.
  p.body_height += py - p.pos.y;
  p.pos = Vec3{0.0f, py, 0.0f};
  p.pose_standard();
  for (int side = 0; side < 2; ++side) {
    for (int k = 0; k < 3; ++k) {
      const float x = side == 0 ? 9.0f : -9.0f;
      const float z = 2.0f * static_cast<float>(k) - 2.0f;
      w.spawn_mech(BotKind::Tether, x, z, 0.0f, false, 1.0f, 1.0f);
      // Taken after the spawn, which can move the mech list; p is not used past this point for the
      // same reason.
      Mech& b = w.mechs.back();
      b.role->group = static_cast<std::uint32_t>(side + 1);
      b.body_height += w.terrain.height(x, z) - b.pos.y;
      b.pos = Vec3{x, w.terrain.height(x, z), z};
      b.pose_tether();
      tether::attach_wire(w, w.mechs.size() - 1, 0, Vec3{0.0f, -0.3f, 0.0f});
    }
  }
  return w;
}

void BM_TetherStageHeld(benchmark::State& state) {
  const World start = held_world();
  World w = start;
  for (auto _ : state) {
    state.PauseTiming();
    w = start;
    state.ResumeTiming();
    world::tether_stage(w, 0.0f);
    benchmark::DoNotOptimize(w.tether_wires.data());
  }
}
BENCHMARK(BM_TetherStageHeld);

void BM_TickTwoTetherGroupsHolding(benchmark::State& state) {
  const World start = held_world();
  World w = start;
  int ticks = 0;
  for (auto _ : state) {
    // The first reset comes after 199 steps, later ones after 200, as the resetting iteration
    // steps too.
    if (++ticks == 200) {  // before the wires age out
      state.PauseTiming();
      w = start;
      ticks = 0;
      state.ResumeTiming();
    }
    w.step(TickInput{}, 0.0f);
    benchmark::DoNotOptimize(w.time);
  }
}
BENCHMARK(BM_TickTwoTetherGroupsHolding)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kor
