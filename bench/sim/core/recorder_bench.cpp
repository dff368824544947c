#include <benchmark/benchmark.h>

#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::Recorder;
using kor::TickInput;
using kor::World;

// The recorder's own cost per tick on the valley, its keyframe copy every 150 ticks
// and its run log included; the world is not stepped.
void BM_RecorderTick(benchmark::State& state) {
  World w = *World::create(Map::Valley, false);
  Recorder r;
  r.log = kor::RunLog::create(kor::RunSetup{});
  TickInput in;
  for (auto _ : state) {
    in.move_x = static_cast<float>(r.tick % 100) * 0.01f;
    const std::size_t first = w.events.size();
    r.record(w, in);
    r.record_tick_samples(w, first);
  }
}
BENCHMARK(BM_RecorderTick)->Unit(benchmark::kMicrosecond);

// A clip of a collapse re-simulated from its keyframe: 330 ticks of the valley.
void BM_ReplayClip(benchmark::State& state) {
  World w = *World::create(Map::Valley, false);
  Recorder r;
  TickInput in;
  while (r.finished.empty()) {
    const std::size_t first = w.events.size();
    r.record(w, in);
    kor::replay::apply_and_step(in, w);
    if (r.tick == 330)
      w.events.push_back(kor::WorldEvent::highlight(kor::highlight::kBuildingCollapse).put_f32(20, 1.0f));
    r.record_tick_samples(w, first);
  }
  const kor::HighlightClip& clip = r.finished.front();
  state.counters["ticks"] = static_cast<double>(clip.inputs.size());
  for (auto _ : state) {
    kor::ReplayWorld replay = kor::replay::snapshot(clip);
    while (replay.step()) {
    }
    benchmark::DoNotOptimize(replay.world.time);
  }
}
BENCHMARK(BM_ReplayClip)->Unit(benchmark::kMillisecond);

}  // namespace
