// The telemetry hot paths: one event kept under the consent filter (aim: under 1 µs), and the
// batch build of a long offline session's 10,000 events.
#include <benchmark/benchmark.h>

#include <vector>

#include "app/telemetry/record.h"

namespace kor::telemetry {
namespace {

// One static record serves every benchmark here. Each call sets consent and the ids again but
// leaves events and pending as they are, so a benchmark that fills those has to clear them itself.
Telemetry& full_record() {
  static Telemetry t;
  t.enabled = true;
  t.url = "http://127.0.0.1:9/api/telemetry";
  t.saved.share = Share::Full;
  t.saved.asked = true;
  t.saved.aid = std::string(32, 'a');
  t.saved.iid = std::string(32, 'c');
  t.sid = std::string(32, 'b');
  return t;
}

Json menu_data() { return Json{{"action", "play"}, {"from", "title"}}; }

void BM_TelemetryEvent(benchmark::State& state) {
  Telemetry& t = full_record();
  // Room for 65,536 events is taken before the loop, and the list is emptied with the clock
  // stopped once size reaches capacity. As clear() keeps the capacity, the timed part doesn't pay
  // for growing the vector.
  t.events.reserve(1 << 16);
  const Json data = menu_data();
  for (auto _ : state) {
    t.event("menu", data);
    if (t.events.size() == t.events.capacity()) {
      state.PauseTiming();
      t.events.clear();
      state.ResumeTiming();
    }
  }
  t.events.clear();
}
BENCHMARK(BM_TelemetryEvent);

// The filter's refusal, the common case at Audience.
void BM_TelemetryEventDropped(benchmark::State& state) {
  Telemetry& t = full_record();
  // The record outlives this benchmark, so the share goes back to Full after the loop.
  t.saved.share = Share::Audience;
  const Json data = menu_data();
  for (auto _ : state) t.event("menu", data);
  t.saved.share = Share::Full;
}
BENCHMARK(BM_TelemetryEventDropped);

void BM_BuildBatches10k(benchmark::State& state) {
  Telemetry& t = full_record();
  std::vector<TelemetryEvent> events;
  for (int i = 0; i < 10000; ++i)
    events.push_back({1765000000000ULL + static_cast<std::uint64_t>(i), "menu",
                      Json{{"action", "play"}, {"i", i}, {"s", 12.5}}});
  std::size_t bodies = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // Every pass starts from a fresh copy of the 10,000 events and an empty pending list, both
    // prepared off the clock, so bodies counts the batches of one pass and not a running total.
    t.events = events;
    t.pending.clear();
    state.ResumeTiming();
    t.build_batches();
    bodies = t.pending.size();
    benchmark::DoNotOptimize(bodies);
  }
  state.counters["batches"] = static_cast<double>(bodies);
  t.pending.clear();
}
BENCHMARK(BM_BuildBatches10k)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kor::telemetry
