// The performance monitor's cost a frame: recording, the pair rule, the bucket and, every half
// second of frames, the detectors over the ring (a target of under 20 µs a frame).
#include <benchmark/benchmark.h>

#include "app/perf/perfmon.h"

namespace {

void BM_PerfmonDetect(benchmark::State& state) {
  kor::perfmon::Monitor m;
  kor::perfmon::FrameSample s;
  s.hold_hz = 60.0;
  s.display_interval = 1.0 / 60.0;
  s.cpu_ms = 4.0f;
  s.gpu_ms = 6.0f;
  s.scene = kor::perfmon::Scene{0, kor::perfmon::SceneState::Play};
  std::uint64_t i = 0;
  for (auto _ : state) {
    s.dt = (i % 7 == 0 ? 25.0 : 16.6) / 1000.0;
    s.step = i++;
    benchmark::DoNotOptimize(kor::perfmon::detect(m, s));
  }
}
BENCHMARK(BM_PerfmonDetect);

}  // namespace
