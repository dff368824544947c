#include <benchmark/benchmark.h>

#include "sim/features/ice.h"
#include "sim/weather/weather_stage.h"
#include "sim/core/world.h"

namespace {

kor::World made(kor::Map m) {
  kor::World w = *kor::World::create(m, false);
  w.clear_enemies();
  w.player_control = 1;
  return w;
}

// The ice's tick with nothing breaking: walkers, the floe pass and the blizzard.
void BM_IceUpdateQuiet(benchmark::State& state) {
  kor::World w = made(kor::Map::Lake);
  for (auto _ : state) {
    kor::ice::update(w);
    w.events.clear();
    w.fx.billow.particles.clear();
  }
}
BENCHMARK(BM_IceUpdateQuiet)->Unit(benchmark::kMicrosecond);

// One floe sinking: its hole cut into the pit grid, its pieces and its effects.
void BM_IceFloeSinks(benchmark::State& state) {
  kor::World w = made(kor::Map::Lake);
  const auto k = kor::ice::floe_index_at(*w.ice, 20.0f, -10.0f).value_or(0);
  for (auto _ : state) {
    w.ice->slabs[k].state = {kor::ice::kCracking, 1.24f};
    kor::ice::update(w);
    w.events.clear();
    w.fx.billow.particles.clear();
    w.fx.glow.particles.clear();
  }
}
BENCHMARK(BM_IceFloeSinks)->Unit(benchmark::kMicrosecond);

// The desert's stage inside a dense sandstorm at full detail, in a strong wind.
void BM_WeatherStageDesertStorm(benchmark::State& state) {
  kor::World w = made(kor::Map::Desert);
  w.detail = 4;
  w.air.base_wind = {12.0f, 0.0f};
  w.desert->storm = kor::StormFront{1, 0.0f, 300.0f, 600.0f, 1, 1};
  for (auto _ : state) {
    kor::world::weather_stage(w);
    w.events.clear();
    w.fx.billow.particles.clear();
  }
}
BENCHMARK(BM_WeatherStageDesertStorm)->Unit(benchmark::kMicrosecond);

}  // namespace
