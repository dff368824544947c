// The director's costs: one sample of a highlight (138 candidates placed and scored in both
// framings) on every map, and the edit of a highlight of 200 samples, both framings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "app/replay/director.h"
#include "sim/core/recorder.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "staged_clip.h"

namespace {

using namespace kor;
using replay::HighlightJob;
namespace rd = replay_director;

using bench::staged_collapse_clip;

// Each iteration is the call that takes one sample; the ticks between samples are not timed.
void BM_DirectorSample(benchmark::State& state) {
  const HighlightClip clip = staged_collapse_clip(static_cast<Map>(state.range(0)));
  std::optional<HighlightJob> job;
  double samples = 0;
  for (auto _ : state) {
    for (;;) {
      if (!job || job->world->tick >= std::min(clip.end, job->world->first_tick + job->world->inputs.size()))
        job.emplace(rd::prepare(clip, {}));
      const std::uint64_t next = job->world->tick + 1;
      if (next < clip.start || (next - clip.start) % 6 != 0) {
        rd::evaluate(*job, rd::Clock::now());  // one tick
        continue;
      }
      const auto t0 = std::chrono::steady_clock::now();
      rd::evaluate(*job, rd::Clock::now());
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
      ++samples;
      break;
    }
  }
  state.counters["samples"] = samples;
}
BENCHMARK(BM_DirectorSample)->DenseRange(0, 7)->UseManualTime()->Unit(benchmark::kMillisecond);

// Both passes of the edit over 200 samples of 138 candidates with varied scores and flags.
void BM_DirectorEdit200(benchmark::State& state) {
  HighlightJob base;
  const std::size_t n = 200;
  base.highlight.moments.push_back(HighlightMoment{0, 0, 900, Vec3{0.0f}, 1.0f, 0.0f, HighlightKind::Kill});
  base.highlight.start = 600;
  base.key = base.highlight.moments.front();
  base.cands = rd::candidate_table();
  base.cand_count = base.cands.size();
  base.tracks.assign(base.cands.size(), {});
  for (auto& s : base.samples) s.assign(base.cands.size(), {});
  for (std::size_t i = 0; i < n; ++i) base.sample_ticks.push_back(600 + 6 * i);
  for (std::size_t c = 0; c < base.cands.size(); ++c)
    for (std::size_t i = 0; i < n; ++i) {
      base.tracks[c].clear.push_back((c * 13 + i) % 97 == 0 ? 0 : 1);
      for (std::size_t side = 0; side < 2; ++side) {
        const float s = 0.5f + 0.4f * std::sin(0.37f * static_cast<float>(c) + 0.05f * static_cast<float>(i) +
                                                static_cast<float>(side));
        const auto bit = [&](std::size_t salt) { return static_cast<std::uint8_t>((c * 31 + i * 7 + salt) % 13 == 0); };
        base.samples[side][c].push_back(replay::ShotSample{s, bit(side), bit(3), bit(5 + side)});
      }
    }
  double cuts = 0;
  for (auto _ : state) {
    state.PauseTiming();
    HighlightJob job;
    job.highlight = base.highlight;
    job.key = base.key;
    job.cands = base.cands;
    job.cand_count = base.cand_count;
    job.tracks = base.tracks;
    job.samples = base.samples;
    job.sample_ticks = base.sample_ticks;
    state.ResumeTiming();
    rd::edit(job, std::nullopt);
    cuts = static_cast<double>(job.cut_lists[0].size());
  }
  state.counters["cuts"] = cuts;
}
BENCHMARK(BM_DirectorEdit200)->Unit(benchmark::kMillisecond);

}  // namespace
