// A tick of a valley wave with the autopilot driving the player, and the
// autopilot's own call alone.
#include <benchmark/benchmark.h>

#include "sim/control/autopilot.h"
#include "sim/core/world.h"

namespace {

kor::World wave() {
  kor::World w = *kor::World::create(kor::Map::Valley, false);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = kor::RunPhase::Countdown;
  w.wave = 3;
  // One tick's length is left on the countdown, so a run starts at the edge of the fighting and
  // not in a long wait.
  w.wave_countdown = kor::kDt;
  return w;
}

void BM_AutopilotWaveTick(benchmark::State& state) {
  const kor::World start = wave();
  kor::World w = start;
  kor::autopilot::Autopilot a = kor::autopilot::start(w);
  for (auto _ : state) {
    w.step(kor::autopilot::drive_player(a, w), 0.0f);
    // Once the run has left both phases, world and autopilot go back together, since the
    // autopilot's state belongs to the run it was started on.
    if (w.run_phase != kor::RunPhase::Wave && w.run_phase != kor::RunPhase::Countdown) {
      state.PauseTiming();
      w = start;
      a = kor::autopilot::start(w);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_AutopilotWaveTick)->Unit(benchmark::kMicrosecond);

void BM_AutopilotDrive(benchmark::State& state) {
  kor::World w = wave();
  kor::autopilot::Autopilot a = kor::autopilot::start(w);
  // Two seconds' worth of driving at 60 ticks a second would be 120 steps; here they put the world
  // mid-run, and it then stays still while the call is timed.
  for (int t = 0; t < 120; ++t) w.step(kor::autopilot::drive_player(a, w), 0.0f);
  for (auto _ : state) benchmark::DoNotOptimize(kor::autopilot::drive_player(a, w));
}
BENCHMARK(BM_AutopilotDrive)->Unit(benchmark::kMicrosecond);

}  // namespace
