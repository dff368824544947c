#include <benchmark/benchmark.h>

#include "sim/mech/mech.h"

namespace {

class Flat : public kor::Ground {
 public:
  float height_at(float, float) const override { return 0.0f; }
  float ground_height_at(float, float, float) const override { return 0.0f; }
};

kor::Mech make_mech() {
  return kor::Mech::create(1, 0, true, kor::paint::colors(0), 0.0f, 0.0f, 0.0f, 520.0f, 6.4f,
                           Flat{});
}

// Once per mech per tick: the pose and both legs.
void BM_MechPoseAndLegs(benchmark::State& state) {
  kor::Mech m = make_mech();
  const Flat ground;
  for (auto _ : state) {
    m.pose_standard();
    kor::mech::solve_legs(m, ground);
    benchmark::DoNotOptimize(m.bones);
  }
}
BENCHMARK(BM_MechPoseAndLegs);

// Once per mech for every traced shot segment.
void BM_MechHitSpheres(benchmark::State& state) {
  const kor::Mech m = make_mech();
  for (auto _ : state) benchmark::DoNotOptimize(m.hit_spheres());
}
BENCHMARK(BM_MechHitSpheres);

// Once per mech per drawn frame.
void BM_MechEmitParts(benchmark::State& state) {
  const kor::Mech m = make_mech();
  const auto parts = kor::mech::base_parts();
  std::vector<kor::DrawInstance> out;
  out.reserve(128);
  for (auto _ : state) {
    out.clear();
    m.emit_parts(parts, out, false);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MechEmitParts);

}  // namespace
