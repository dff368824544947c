#include <benchmark/benchmark.h>

#include <cmath>

#include "sim/weather/air.h"
#include "sim/weather/flow.h"
#include "sim/fx/fx.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace {

using glm::vec3;
using namespace kor;

// Both pools full of long-lived particles around four walking mechs, the stirred
// air of the mechs tracked every tick as the world does.
struct Busy {
  Terrain ground = Terrain::make(Map::Valley);
  air::Air air = air::Air::create({0.0f, 0.0f});
  fx::Fx fx;
  int tick = 0;

  Busy() {
    for (int i = 0; !fx.billow.full(); ++i) {
      const float a = 0.37f * static_cast<float>(i);
      fx::emit_smoke(fx, vec3(12.0f * std::sin(a), 0.5f, 12.0f * std::cos(a)), 1.0f, 0.5f);
    }
    while (!fx.glow.full()) fx::emit_sparks(fx, vec3(0.0f, 1.0f, 0.0f), 12, 1.0f);
  }

  void step(int mechs) {
    for (flow::FlowBody& b : fx.flows) {
      b.tracked = 0;
      b.segments.clear();
    }
    const float t = static_cast<float>(tick++) * kDt;
    for (int k = 0; k < mechs; ++k) {
      const float x = 6.0f * static_cast<float>(k) - 9.0f + 4.0f * std::sin(t + static_cast<float>(k));
      const float step = 0.5f * std::sin(6.0f * t + static_cast<float>(k));
      flow::Track tr{.id = 100 + k, .x = x, .z = 0.0f, .bottom = 3.0f, .top = 7.0f, .radius = 1.35f,
                     .velocity = vec3{4.0f * std::cos(t), 0.0f, 3.0f}, .leg_radius = 0.6f, .dt = kDt};
      tr.legs = {flow::Leg{{x - 1.0f, 4.0f, 0.0f}, {x - 1.0f, 0.3f, step}},
                 flow::Leg{{x + 1.0f, 4.0f, 0.0f}, {x + 1.0f, 0.3f, -step}}};
      flow::track(fx.flows, tr);
    }
    fx::emit_ambient(fx, kDt, static_cast<double>(t), ground, air);
  }
};

// One effect tick with both pools full (7,800 particles), among the flow records
// of 0 or 4 mechs; every tick starts from the same state.
void BM_EmitAmbientFull(benchmark::State& state) {
  const int mechs = static_cast<int>(state.range(0));
  Busy start;
  for (int i = 0; i < 6; ++i) start.step(mechs);
  Busy b = start;
  for (auto _ : state) {
    state.PauseTiming();
    b = start;
    state.ResumeTiming();
    b.step(mechs);
    benchmark::DoNotOptimize(b.fx.billow.particles.data());
  }
  state.counters["particles"] = static_cast<double>(start.fx.billow.particles.size() + start.fx.glow.particles.size());
}
BENCHMARK(BM_EmitAmbientFull)->Arg(0)->Arg(4)->Unit(benchmark::kMicrosecond);

}  // namespace
