#include <benchmark/benchmark.h>

#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::World;

void knock_down(World& w, std::size_t i) {
  kor::Mech& m = w.mechs[i];
  m.fall = kor::MechFall::Falling;
  kor::wreck::MechPieceSet parts =
      kor::wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics);
  w.falls.push_back(kor::fall::fall_body(std::move(parts), m, w.physics, kor::Vec3{0.0f, 0.0f, 1.0f}, 9.0f));
}

// Building a ragdoll from a standing mech, and taking it down again.
void BM_FallBody(benchmark::State& state) {
  World w = *World::create(Map::Valley, false);
  kor::replay::apply_and_step(kor::TickInput{}, w);
  for (auto _ : state) {
    knock_down(w, 1);
    kor::fall::end(std::move(w.falls.back()), w.physics);
    w.falls.pop_back();
    w.mechs[1].fall = kor::MechFall::Standing;
  }
}
BENCHMARK(BM_FallBody)->Unit(benchmark::kMicrosecond);

// A whole tick of the valley while its four bots lie in knock-down falls (40 part
// bodies); a bot that has got up is knocked down again outside the timing.
void BM_TickWithFalls(benchmark::State& state) {
  World w = *World::create(Map::Valley, false);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) knock_down(w, i);
  kor::replay::apply_and_step(kor::TickInput{}, w);
  for (auto _ : state) {
    kor::replay::apply_and_step(kor::TickInput{}, w);
    if (w.falls.size() == w.mechs.size() - 1) continue;
    state.PauseTiming();
    for (std::size_t i = 1; i < w.mechs.size(); ++i)
      if (w.mechs[i].fall != kor::MechFall::Falling) knock_down(w, i);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_TickWithFalls)->Unit(benchmark::kMicrosecond);

}  // namespace
