#include <benchmark/benchmark.h>

#include <vector>

#include "app/match/game.h"
#include "app/match/haptics.h"

namespace kor::game {
namespace {

// One frame's rumble decision with 4 new blasts a frame, about 160 on their way at once.
void BM_HapticsFrame(benchmark::State& state) {
  HapticsState s;
  std::vector<Blast> blasts;
  for (int i = 0; i < 4; ++i) blasts.push_back(Blast{Vec3{100.0f + 80.0f * static_cast<float>(i), 0.0f, 50.0f}, 1.0f});
  HapticsInput in;
  in.blasts = blasts;
  in.live = in.alive = in.pad_in_use = true;
  double now = 0.0;
  float hull = 1.0f;
  for (auto _ : state) {
    now += 1.0 / 60.0;
    hull = hull > 0.2f ? hull - 0.001f : 1.0f;
    in.now = now;
    in.hull_ratio = hull;
    benchmark::DoNotOptimize(haptics_kick(s, in));
  }
  state.counters["pending"] = static_cast<double>(s.pending.size());
}
BENCHMARK(BM_HapticsFrame);

}  // namespace
}  // namespace kor::game
