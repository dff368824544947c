// The frame's quality decisions without the GPU: one automatic-quality step, its look to build
// ahead and one adaptive render-scale step, with the frame-time windows full.
#include <benchmark/benchmark.h>

#include "app/perf/adaptive.h"
#include "app/perf/autoq.h"
#include "app/perf/quality.h"

namespace kor {
namespace {

void BM_QualityDecisions(benchmark::State& state) {
  autoq::Record record;
  record.state->phase = autoq::Phase::Settled;
  adaptive::State scale;
  render::Look look = render::Look::for_quality(render::Look{}, 3);
  std::optional<std::uint64_t> cap;
  autoq::Input in;
  in.dt = 1.0 / 60;
  in.target = 60;
  in.active = in.running = in.playing = true;
  in.refresh_known = true;
  in.refresh = 60;
  std::uint64_t frame = 0;
  for (auto _ : state) {
    // Alternating frames keep both windows filling without a decision.
    in.dt = (++frame & 1) ? 0.0150 : 0.0182;
    adaptive::set_floor(scale, look, false, false, 1.0f, 0.4f);
    adaptive::update(scale, true, static_cast<float>(in.dt), std::nullopt, 1000.0f / 60.0f);
    in.at_floor = scale.at_floor();
    in.scale_full = scale.scale >= 0.999f;
    benchmark::DoNotOptimize(autoq::step(record, in, look, cap));
    benchmark::DoNotOptimize(autoq::step_down(record, in, look));
  }
}
BENCHMARK(BM_QualityDecisions);

void BM_CalibratedPick(benchmark::State& state) {
  tune::Calib calib;
  calib.rev = 3;
  calib.costs = {4, 5, 7, 9, 10, 13, 14, 19};
  for (auto _ : state) benchmark::DoNotOptimize(quality::pick_for_fps(calib, 60, false, quality::Order::Fine));
}
BENCHMARK(BM_CalibratedPick);

}  // namespace
}  // namespace kor
