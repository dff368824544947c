#include <benchmark/benchmark.h>

#include "sim/features/farm_live.h"
#include "sim/core/world.h"

namespace {

using kor::World;

World live_farm() {
  World w = *World::create(kor::Map::Wind, false);
  w.player_control = 1;
  for (kor::Turbine& t : w.farm->turbines) t.smoke_timer = 1e6f;
  return w;
}

// The farm's tick with every turbine smoking and the storm hurried on: a new strike
// as soon as the last one's record is gone, so a bolt is lit most of the time.
void BM_FarmTick(benchmark::State& state) {
  World w = live_farm();
  for (auto _ : state) {
    if (!w.farm->pending && w.farm->strikes.empty()) w.farm->next_strike = 0.0f;
    if (w.farm->pending && w.farm->charge > 0.1f) w.farm->charge = 0.05f;
    state.PauseTiming();
    kor::fx::drop_frozen(w.fx);
    w.fx.billow.particles.clear();  // the effects tick would age the smoke out
    state.ResumeTiming();
    kor::farm::update(w);
    w.time += kor::kDt64;
  }
}
BENCHMARK(BM_FarmTick)->Unit(benchmark::kMicrosecond);

// The tick in which a tower lands: crushing, the gouge (with the copy of the shared
// height layer it makes), the capsule, dust and debris.
void BM_TurbineLanding(benchmark::State& state) {
  World w = live_farm();
  kor::farm::hit_turbine(w, 4, 1.0f, 0.0f, 500.0f);
  int ticks = 0;
  for (World probe = w; probe.farm->turbines[4].state.kind != kor::TurbineState::Kind::Fallen; ++ticks)
    kor::farm::update(probe);
  for (int i = 1; i < ticks; ++i) kor::farm::update(w);
  const World before = w;
  for (auto _ : state) {
    state.PauseTiming();
    w = before;
    state.ResumeTiming();
    kor::farm::update(w);
  }
}
BENCHMARK(BM_TurbineLanding)->Unit(benchmark::kMicrosecond);

}  // namespace
