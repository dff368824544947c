#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/mech/mech_step.h"

namespace {

using kor::Map;
using kor::World;

// The world's mech loop as the tick runs it: proxies, then every living mech in
// list order, each walking a slow circle so that it keeps clear of the map's edge.
struct Loop {
  World w;
  std::vector<kor::MechAction> actions;
  std::vector<kor::MechProxy> proxies;
  std::uint64_t tick = 0;

  explicit Loop(Map map, int bots) : w(*World::create(map, false)) {
    for (int i = 0; i < bots; ++i) {
      const float a = static_cast<float>(i) * 0.41f;
      w.spawn_mech(static_cast<kor::BotKind>(i % 4), 24.0f + 30.0f * std::cos(a), 58.0f + 30.0f * std::sin(a), a,
                   false, 1.0f, 200.0f);
    }
    for (kor::Mech& m : w.mechs) m.model = w.handling_option;
    proxies.reserve(w.mechs.size());
    actions.reserve(64);
  }

  void step() {
    kor::mech::fill_proxies(w.mechs, proxies);
    kor::MechStepContext ctx{w.terrain, w.trees, w.physics, w.fx, w.events, w.rng, actions, proxies,
                             w.sand ? &*w.sand : nullptr, w.camera_target, static_cast<float>(w.time)};
    const float t = static_cast<float>(tick) * kor::kDt * 0.2f;
    kor::MechControl c;
    c.move = kor::XzPoint{std::cos(t), std::sin(t)};
    for (kor::Mech& m : w.mechs) {
      m.aim = m.pos + kor::Vec3{20.0f * std::cos(t), 0.0f, 20.0f * std::sin(t)};
      kor::mech::step(m, kor::kDt, c, ctx);
    }
    w.time += kor::kDt64;
    ++tick;
    w.events.clear();
    actions.clear();
  }
};

void BM_MechStepOne(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  state.SetLabel(std::string(kor::map_key(map)));
  Loop loop(map, 0);
  for (int i = 0; i < 120; ++i) loop.step();
  for (auto _ : state) loop.step();
}
BENCHMARK(BM_MechStepOne)
    ->Arg(static_cast<int>(Map::Valley))
    ->Arg(static_cast<int>(Map::City))
    ->Arg(static_cast<int>(Map::Desert))
    ->Unit(benchmark::kMicrosecond);

// Sixteen mechs in one tick: the player and fifteen bots of the walking kinds.
void BM_MechStepSixteen(benchmark::State& state) {
  Loop loop(Map::Valley, 15);
  for (int i = 0; i < 120; ++i) loop.step();
  for (auto _ : state) loop.step();
  state.counters["per_mech_us"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * 16.0,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MechStepSixteen)->Unit(benchmark::kMicrosecond);

}  // namespace
