/*
 * Times the port's world creation, its tick under two loads, and the writing of its draw
 * instances. Apart from creation, each benchmark copies port_world() and brings the copy into the
 * wanted state before timing starts. The fight with bots runs on from tick to tick, so it has to
 * be reset along the way.
 */
#include <benchmark/benchmark.h>

#include "sim/combat/weapons.h"
#include "sim/common/math.h"
#include "sim/control/autopilot.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

#include "../world_cache.h"

namespace {

constexpr auto& port_world = kor::bench::map_world<kor::Map::Port>;

void BM_PortWorldCreate(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kor::World::create(kor::Map::Port, false));
}
BENCHMARK(BM_PortWorldCreate)->Unit(benchmark::kMillisecond);

// One tick while a blasted stack's containers tumble (the copy is outside the timing).
void BM_PortTickToppling(benchmark::State& state) {
  kor::World base = port_world();
  for (std::size_t i = 0; i < base.port->stacks.size(); ++i) {
    const kor::Stack& s = base.port->stacks[i];
    // The first stack with a block and at least four levels is blasted, and the loop ends there;
    // if none qualifies, the port stays untouched.
    if (!s.block || s.levels < 4) continue;
    kor::weapons::explode(base, {s.x + s.length / 2.0f, 4.0f, s.z - 0.6f}, 2.0f, {});
    break;
  }
  for (int t = 0; t < 5; ++t) base.step(kor::TickInput{}, 0.0f);
  kor::bench::time_one_tick(state, base);
}
BENCHMARK(BM_PortTickToppling)->Unit(benchmark::kMillisecond);

// One tick of the dark yard with the autopilot's player among 16 fighting bots:
// sight, alerts, search points and the bots' routes through the streets.
void BM_PortTickWithBots(benchmark::State& state) {
  kor::World start = port_world();
  start.clear_enemies();
  start.player_control = 1;
  start.run_phase = kor::RunPhase::Wave;
  const kor::Vec3 p = start.player().pos;
  for (int k = 0; k < 16; ++k) {
    // The step is a sixteenth of a full turn, so the bots ring the player at a radius of 60: k = 4
    // gives a quarter turn, at p.x + 60 and p.z.
    const float a = static_cast<float>(k) * 0.3926991f;
    start.wave_ids.push_back(start.spawn_enemy(static_cast<kor::BotKind>(k % 6), p.x + 60.0f * kor::math::sin(a),
                                               p.z + 60.0f * kor::math::cos(a)));
  }
  kor::World w = start;
  kor::autopilot::Autopilot a = kor::autopilot::start(w);
  for (int t = 0; t < 60; ++t) w.step(kor::autopilot::drive_player(a, w), 0.0f);
  std::int64_t ticks = 0;
  for (auto _ : state) {
    w.step(kor::autopilot::drive_player(a, w), 0.0f);
    // A restart after 1,200 ticks, or as soon as the wave is over, keeps a fight in the timed
    // ticks. The autopilot is started anew with the world, since its state belongs to the run just
    // dropped.
    if (++ticks % 1200 == 0 || w.run_phase != kor::RunPhase::Wave) {
      state.PauseTiming();
      w = start;
      a = kor::autopilot::start(w);
      state.ResumeTiming();
    }
  }
}
BENCHMARK(BM_PortTickWithBots)->Unit(benchmark::kMillisecond);

void BM_PortDrawInstances(benchmark::State& state) {
  kor::World w = port_world();
  const kor::Stack& s = w.port->stacks[0];
  kor::port::impact(w, {s.x + 1.0f, 3.5f, s.z - 0.4f}, 2.0f);
  std::vector<kor::DrawInstance> out;
  for (auto _ : state) {
    out.clear();
    kor::port::emit_instances(*w.port, out);
    benchmark::DoNotOptimize(out.data());
  }
  // The list is cleared at the top of a pass, not at its end, so it still holds the last pass's
  // instances here.
  state.counters["instances"] = static_cast<double>(out.size());
}
BENCHMARK(BM_PortDrawInstances)->Unit(benchmark::kMicrosecond);

}  // namespace
