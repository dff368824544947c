#pragma once

#include <benchmark/benchmark.h>

#include <optional>

#include "sim/core/world.h"

namespace kor::bench {

// One built world per map for the whole program: building takes milliseconds, copying does not.
template <Map M>
const World& map_world() {
  static const World w = *World::create(M, false);
  return w;
}

// Times one tick of a copy of `base`; the copy and its release stay outside the timing.
inline void time_one_tick(benchmark::State& state, const World& base) {
  std::optional<World> w;
  for (auto _ : state) {
    state.PauseTiming();
    w.emplace(base);
    state.ResumeTiming();
    w->step(TickInput{}, 0.0f);
    benchmark::DoNotOptimize(w->mechs.data());
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}

}  // namespace kor::bench
