// A fight in the tick: the player firing among sixteen bots that fight back on every
// map, the whole tick with its stage times, and the mech pass alone.
#include <benchmark/benchmark.h>

#include <string>

#include <fmt/format.h>

#include "sim/control/control.h"
#include "sim/core/world.h"

namespace {

using kor::Map;
using kor::World;

// Sixteen bots of every walking kind in an arc 25 to 60 m ahead of the player,
// too tough to die, and the player's gun held on the nearest.
World fight(Map map) {
  World w = *World::create(map, false);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = kor::RunPhase::Wave;
  const kor::Mech p = w.player();  // a copy: each spawn may move the mech list
  constexpr kor::BotKind kinds[] = {kor::BotKind::Standard, kor::BotKind::Brawler, kor::BotKind::Artillery,
                                    kor::BotKind::Heavy};
  for (int i = 0; i < 16; ++i) {
    const float a = p.heading + (static_cast<float>(i) - 7.5f) * 0.12f;
    const float d = 25.0f + 2.3f * static_cast<float>(i);
    w.wave_ids.push_back(w.spawn_enemy(kinds[i % 4], p.pos.x + d * kor::math::sin(a), p.pos.z + d * kor::math::cos(a)));
    w.mechs.back().hull = w.mechs.back().hull_max = 1.0e7f;
  }
  w.player().gun = kor::Gun::AutocannonMk2;
  return w;
}

kor::TickInput firing(const World& w, int tick) {
  kor::TickInput in;
  in.aim = w.mechs[8].body_point();
  in.fire = 1;
  in.salvo = tick % 400 == 0 ? 1 : 0;
  in.cam_target = w.player().pos;
  in.cam_pos = w.player().pos + kor::Vec3{0.0f, 30.0f, 40.0f};
  return in;
}

// Shot spread, debris and pits draw from the effects' generator, beside every puff. Each tick
// starts it from a seed of its own, so that what the effects drew in earlier ticks (a puff more
// or less, a full pool) leaves the fight alone and two versions of the code play the same fight.
void fight_step(World& w, int tick) {
  w.fx.rng = kor::Pcg32::from_seed(0x5eed0000u + static_cast<std::uint64_t>(tick));
  w.step(firing(w, tick), 0.0f);
}

void BM_FightTick(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  World w = fight(map);
  int tick = 0;
  for (; tick < 60; ++tick) fight_step(w, tick);
  kor::world::set_stage_timing(true);
  kor::world::take_stage_times();
  for (auto _ : state) {
    fight_step(w, tick);
    ++tick;
  }
  const kor::world::StageTimes t = kor::world::take_stage_times();
  kor::world::set_stage_timing(false);
  // The state hash of the fight's end: equal between two builds when both played the same fight.
  state.SetLabel(fmt::format("{} {:016x}", kor::map_key(map), kor::world::state_hash(w)));
  const auto avg = [](float ms) { return benchmark::Counter(static_cast<double>(ms), benchmark::Counter::kAvgIterations); };
  state.counters["st.pre_ms"] = avg(t.pre);
  state.counters["st.physics_ms"] = avg(t.physics);
  state.counters["st.post_ms"] = avg(t.post);
  state.counters["st.fx_ms"] = avg(t.fx);
  state.counters["st.end_ms"] = avg(t.end);
}
// Ten seconds of the fight, the figure a frame sees early in a wave.
BENCHMARK(BM_FightTick)
    ->DenseRange(0, 7)
    ->Iterations(600)
    ->Unit(benchmark::kMicrosecond);

void BM_MechPass(benchmark::State& state) {
  const auto map = static_cast<Map>(state.range(0));
  state.SetLabel(std::string(kor::map_key(map)));
  World w = fight(map);
  for (int tick = 0; tick < 60; ++tick) fight_step(w, tick);
  int tick = 60;
  for (auto _ : state) {
    const kor::MechControl c = kor::world::player_stage(w, firing(w, tick), 0.0f);
    kor::world::mech_pass(w, c, w.foot_points());
    ++tick;
    if (w.events.size() > 100000) w.events.clear();
  }
}
BENCHMARK(BM_MechPass)->Arg(static_cast<int>(Map::Valley))->Arg(static_cast<int>(Map::City))->Unit(benchmark::kMicrosecond);

}  // namespace
