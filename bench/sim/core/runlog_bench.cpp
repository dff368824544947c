/*
 * Measures the run log in both directions: adding one tick's input to it, and turning a long log's
 * stored columns back into inputs. Both feed it from live_input, whose generator starts from a
 * fixed seed, so every run logs the same sequence.
 */
#include <benchmark/benchmark.h>

#include <bit>

#include "sim/common/rng.h"
#include "sim/core/runlog.h"

namespace {

// A plausible live input: the stick and camera drift, buttons flicker now and then.
kor::TickInput live_input(kor::Pcg32& rng, int t) {
  kor::TickInput in;
  const float f = static_cast<float>(t);
  // Held for 90 ticks at a time: 0 for ticks 0 to 89, 1 for 90 to 179. Fire is on for 20 ticks in
  // every 60.
  in.move_x = (t / 90) % 2 ? 1.0f : 0.0f;
  in.move_z = rng.next_f32();
  in.fire = (t / 20) % 3 == 0 ? 1 : 0;
  // Every seventh tick leaves aim at its default, so the log also meets ticks where it was not
  // set.
  if (t % 7 != 0) in.aim = glm::vec3{f * 0.1f, 3.0f, 40.0f - f * 0.05f};
  in.yaw = 0.001f * f;
  in.cam_target = {24.0f + 0.02f * f, 0.0f, 58.0f};
  in.cam_pos = {24.0f + 0.02f * f, 53.0f, 100.0f};
  return in;
}

void BM_RunLogSample(benchmark::State& state) {
  kor::RunLog log = kor::RunLog::create(kor::RunSetup{});
  kor::Pcg32 rng = kor::Pcg32::from_seed(1);
  int t = 0;
  for (auto _ : state) {
    log.sample(live_input(rng, t++), [] { return kor::Checkpoint{}; });
    // A log that has stopped recording is replaced off the clock, while t and the generator run
    // on.
    if (!log.recording()) {
      state.PauseTiming();
      log = kor::RunLog::create(kor::RunSetup{});
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_RunLogSample);

void BM_RunLogDecode(benchmark::State& state) {
  kor::RunLog log = kor::RunLog::create(kor::RunSetup{});
  kor::Pcg32 rng = kor::Pcg32::from_seed(1);
  for (int t = 0; t < 36000; ++t) log.sample(live_input(rng, t), [] { return kor::Checkpoint{}; });
  auto stored = kor::runlog::from_columns(log.setup, log.steps, log.column_bytes(), log.events,
                                          log.checks, std::nullopt);
  for (auto _ : state) {
    auto inputs = stored->decode_inputs();
    benchmark::DoNotOptimize(inputs);
  }
  state.counters["bytes"] = static_cast<double>(log.budget_used());
}
BENCHMARK(BM_RunLogDecode)->Unit(benchmark::kMillisecond);

}  // namespace
