// The reel's costs on every map: one re-simulated tick of a highlight, the frames its loading
// takes to catch the world up to the highlight's start, and the memory its worlds hold.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include "app/replay/player.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "staged_clip.h"

namespace {

using namespace kor;

using bench::staged_collapse_clip;

void BM_ReplayWorldStep(benchmark::State& state) {
  const HighlightClip clip = staged_collapse_clip(static_cast<Map>(state.range(0)));
  std::optional<ReplayWorld> world;
  for (auto _ : state) {
    if (!world || world->tick - world->first_tick >= world->inputs.size()) {
      state.PauseTiming();
      world.emplace(replay::snapshot(clip));
      state.ResumeTiming();
    }
    benchmark::DoNotOptimize(world->step());
  }
}
BENCHMARK(BM_ReplayWorldStep)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// A player loading the clip at 60 frames a second until its shot begins: the frames it took,
// and the bytes its world and look-ahead copy hold beyond the shared keyframe.
void BM_ReelLoading(benchmark::State& state) {
  const HighlightClip clip = staged_collapse_clip(static_cast<Map>(state.range(0)));
  double frames = 0, bytes = 0;
  for (auto _ : state) {
    const std::size_t before = mallinfo2().uordblks;
    replay::Replay player(replay::reel_style_by_name("drone"), {clip}, 0);
    int n = 0;
    while (player.phase == replay::Phase::Loading && n < 600) {
      player.step(1.0f / 60.0f);
      ++n;
    }
    frames = n;
    bytes = static_cast<double>(mallinfo2().uordblks - before);
  }
  state.counters["frames"] = frames;
  state.counters["MB"] = bytes / (1024.0 * 1024.0);
}
BENCHMARK(BM_ReelLoading)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
