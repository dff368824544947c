// Packing a bug report of the cap's size, and how much play a packed "run" report can carry.
#include <benchmark/benchmark.h>

#include <random>

#include "report/pack.h"
#include "report/run.h"
#include "sim/control/autopilot.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace kor::report {
namespace {

Bytes noise(std::size_t n, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

// A JPEG's worth of incompressible bytes, an embedded run and a log filling up to `total`.
BugReport bug_report(std::size_t screenshot, std::size_t total) {
  BugReport b;
  b.text = "the bridge fell while I stood on it";
  b.app = "korvale";
  b.platform = "windows";
  b.screenshot = noise(screenshot, 1);
  b.screenshot_type = "image/jpeg";
  b.repro = noise(400'000, 2);
  while (b.log.size() + screenshot + b.repro.size() < total)
    b.log += "kor_sim::runlog INFO run on map 3 with seed 77, wave 4 cleared\n";
  return b;
}
constexpr std::size_t kEightMib = std::size_t{8} << 20;

void BM_BugReportEncodeRaw(benchmark::State& state) {
  const BugReport b = bug_report(6 << 20, kEightMib);
  for (auto _ : state) benchmark::DoNotOptimize(b.encode_raw());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (8 << 20));
}
BENCHMARK(BM_BugReportEncodeRaw)->Unit(benchmark::kMillisecond);

// 8 MiB that fit at once (one pass), or 9 MB whose picture alone is over the cap (three passes).
void BM_BugReportToBytes(benchmark::State& state) {
  const BugReport b = state.range(0) == 0 ? bug_report(6 << 20, kEightMib) : bug_report(8'400'000, 9'000'000);
  std::size_t packed = 0;
  for (auto _ : state) packed = b.to_bytes().size();
  state.counters["packed_kB"] = static_cast<double>(packed) / 1000.0;
  state.counters["passes"] = state.range(0) == 0 ? 1 : 3;
}
BENCHMARK(BM_BugReportToBytes)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// An autopilot run on the valley, recorded as the match flow records it; reports the packed
// size of its "run" report per minute and how many minutes fit the cap.
void BM_RunReportMinutesUnderTheCap(benchmark::State& state) {
  const auto ticks = static_cast<std::uint64_t>(state.range(0)) * 3600;
  Result<World> made = World::create(Map::Valley, false);
  if (!made) {
    state.SkipWithError(made.error().message.c_str());
    return;
  }
  RunSetup setup;
  setup.seed = 77;
  setup.robots = 1;
  setup.run = 1;
  setup.fly = 1;
  World w = std::move(*made);
  RunLog::apply_setup(setup, w);
  RunLog log = RunLog::create(setup);
  autopilot::Autopilot pilot = autopilot::start(w);
  for (std::uint64_t t = 0; t < ticks && log.recording(); ++t) {
    TickInput in = autopilot::drive_player(pilot, w);
    log.sample(in, w);
    replay::apply_and_step(in, w);
  }
  Report r;
  r.schema = 1;
  r.kind = "run";
  r.origin = Origin::from_run(log.setup);
  r.inputs = InputLog::from_run_log(log);
  std::size_t packed = 0;
  for (auto _ : state) packed = zstd_compress(r.encode_to_vec()).size();
  const double minutes = static_cast<double>(log.steps) / 3600.0;
  state.counters["minutes"] = minutes;
  state.counters["packed_kB_per_min"] = static_cast<double>(packed) / 1000.0 / minutes;
  state.counters["minutes_that_fit"] = static_cast<double>(kReportCap) / (static_cast<double>(packed) / minutes);
  state.counters["fits"] = pack_report(r).has_value() ? 1 : 0;
}
BENCHMARK(BM_RunReportMinutesUnderTheCap)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kor::report
