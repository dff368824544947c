/*
 * Times three parts of a mech's destruction: spawning the wreck from its piece bodies, cutting a
 * torso along two planes, and the wreck stage of a tick. Each works on a copy of a world that is
 * built once and kept, so map creation stays out of the figures.
 */
#include <benchmark/benchmark.h>

#include <optional>

#include "sim/core/world.h"
#include "sim/destruction/wreck.h"

namespace {

using kor::Map;
using kor::Vec3;
using kor::World;

// Built on the first call and const from then on; callers copy it before changing anything.
const World& valley() {
  static const World w = *World::create(Map::Valley, false);
  return w;
}

// A bot's death on a copy of the valley: its ten piece bodies, joints and exclusions.
void BM_SpawnWreck(benchmark::State& state) {
  std::optional<World> copy;
  for (auto _ : state) {
    state.PauseTiming();
    // Dropping the last copy here, with the clock paused, keeps its destruction out of the timing.
    copy.reset();
    copy.emplace(valley());
    World& w = *copy;
    state.ResumeTiming();
    const kor::Mech& m = w.mechs[1];
    const auto& parts = w.part_templates[static_cast<std::size_t>(m.kind)];
    w.wrecks.push_back(kor::wreck::spawn_from_mech(kor::wreck::piece_bodies_for_mech(m, parts, w.physics), m,
                                                   w.physics, w.mech_bodies, w.next_id, w.rng,
                                                   Vec3{0.0f, 0.0f, 1.0f}, true));
    benchmark::DoNotOptimize(w.wrecks);
  }
}
BENCHMARK(BM_SpawnWreck)->Unit(benchmark::kMicrosecond);

// Cutting one cell of a torso: every torso shape against two planes.
void BM_CutTorsoCell(benchmark::State& state) {
  World w = valley();
  const kor::Mech& m = w.mechs[1];
  const auto& parts = w.part_templates[static_cast<std::size_t>(m.kind)];
  kor::wreck::Wreck wreck = kor::wreck::spawn_from_mech(kor::wreck::piece_bodies_for_mech(m, parts, w.physics), m,
                                                        w.physics, w.mech_bodies, w.next_id, w.rng,
                                                        Vec3{0.0f, 0.0f, 1.0f}, false);
  // The piece at the front of mech_bodies is cut, a reference into that list, so nothing may be
  // added to it while torso is in use.
  const kor::wreck::WreckPiece& torso = w.mech_bodies.front();
  const kor::wreck::Extent e = kor::wreck::piece_extent(torso.shapes);
  kor::wreck::CutPlan plan;
  plan.piece_id = torso.id;
  const Vec3 n0 = kor::normalize_or(Vec3{1.0f, 0.3f, 0.2f}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 n1 = kor::normalize_or(Vec3{0.1f, 1.0f, -0.4f}, Vec3{0.0f, 1.0f, 0.0f});
  // Each offset is the centroid's distance along the normal, so both planes pass through the
  // middle of the torso and the cut meets material.
  const float d0 = kor::dot(n0, e.centroid), d1 = kor::dot(n1, e.centroid);
  // Negating both normal and offset keeps the plane and turns it round: with normal (1, 0, 0) and
  // offset 2, the result still lies at x = 2 but faces the other way.
  plan.cells = {{{0, -n0, -d0}, {1, n1, d1}}};
  for (auto _ : state) {
    // The plan is reused, so its output lists are emptied to give each cut the same start.
    plan.fragments.clear();
    plan.faces.clear();
    benchmark::DoNotOptimize(kor::wreck::debris_from_parts(plan, w.mech_bodies));
  }
}
BENCHMARK(BM_CutTorsoCell)->Unit(benchmark::kMicrosecond);

// The wreck stage of a tick with four wrecks of one death: joints, a cook-off, break-up
// steps and tearing shows under way. The physics step before it is not timed.
void BM_WreckStage(benchmark::State& state) {
  // The library may call this function several times while it settles on an iteration count; the
  // static keeps the 100 ticks of preparation to one run.
  static const World base = [] {
    World w = valley();
    for (std::size_t i = 1; i < 5 && i < w.mechs.size(); ++i) {
      kor::Mech& m = w.mechs[i];
      m.alive = false;
      const auto& parts = w.part_templates[static_cast<std::size_t>(m.kind)];
      // The last argument alternates: true for mechs 2 and 4, false for 1 and 3, so both kinds of
      // death are in the mix.
      w.wrecks.push_back(kor::wreck::spawn_from_mech(kor::wreck::piece_bodies_for_mech(m, parts, w.physics), m,
                                                     w.physics, w.mech_bodies, w.next_id, w.rng,
                                                     Vec3{0.0f, 0.0f, 1.0f}, i % 2 == 0));
    }
    for (int t = 0; t < 100; ++t) w.step(kor::TickInput{}, 0.0f);
    return w;
  }();
  std::optional<World> copy;
  for (auto _ : state) {
    state.PauseTiming();
    copy.reset();
    copy.emplace(base);
    copy->physics.step(kor::kDt, copy->terrain);
    state.ResumeTiming();
    kor::world::wreck_stage(*copy);
  }
  state.counters["pieces"] = static_cast<double>(base.mech_bodies.size());
}
BENCHMARK(BM_WreckStage)->Unit(benchmark::kMicrosecond);

}  // namespace
