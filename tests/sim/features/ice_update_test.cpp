#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/features/ice.h"
#include "sim/fixtures/events.h"
#include "sim/maps/lake.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::count_kind;

using ice::thickness_factor;

// A lake world with only the player, standing on the shore at the start point.
World quiet_lake() {
  World w = built(Map::Lake);
  w.clear_enemies();
  w.run_phase = RunPhase::Wave;
  w.player().pos = Vec3{world::kPlayerX, w.terrain.height(world::kPlayerX, world::kPlayerZ), world::kPlayerZ};
  return w;
}

// The first floe that is not an edge floe and whose eight neighbours all exist,
// thinner or thicker than a limit.
std::size_t inner_floe(const World& w, bool thin) {
  const Ice& ice = *w.ice;
  for (std::size_t k = 0; k < ice.slabs.size(); ++k) {
    const IceSlab& f = ice.slabs[k];
    if (f.edge || (thin ? !(f.thickness < 0.25f) : !(f.thickness > 0.6f))) continue;
    if (ice::neighbour_floes(ice, f.cell[0], f.cell[1]).count == 8) return k;
  }
  ADD_FAILURE() << "no inner floe";
  return 0;
}

std::uint8_t pit_at(const World& w, float x, float z) {
  return static_cast<std::uint8_t>(std::lround(pits::depth_at(*w.terrain.pits, x, z) * 255.0f));
}

// Ticks of the ice alone until `done`; the number of ticks taken.
template <class F>
int tick_until(World& w, F done, int limit) {
  for (int n = 1; n <= limit; ++n) {
    w.events.clear();
    ice::update(w);
    w.time += kDt64;
    if (done()) return n;
  }
  return -1;
}

TEST(IceUpdate, FloeCracksSinksAndRefreezes) {
  World w = quiet_lake();
  const std::size_t k = inner_floe(w, false);
  IceSlab& f = w.ice->slabs[k];
  const float x = f.seed[0], z = f.seed[1];
  const float thick = f.thickness;
  f.damage = 1.0f;
  w.player().pos = Vec3{x, 0.0f, z};  // stands on it, too heavy for nothing: thick ice

  ice::update(w);
  EXPECT_EQ(f.state, (SlabState{ice::kCracking, 0.0f}));
  EXPECT_EQ(f.crack_level, 3);
  EXPECT_EQ(count_kind(w, event_kind::kNotice, 20), 1u);  // the floe under the player goes
  EXPECT_EQ(count_kind(w, event_kind::kImpact), 1u);
  EXPECT_EQ(w.player().ice_sink, 0.0f);
  // Walkers sink by the crack's time so far, which the floe pass then moves on.
  ice::update(w);
  EXPECT_EQ(w.player().ice_sink, 0.12f);
  ice::update(w);
  EXPECT_NEAR(w.player().ice_sink, 0.12f + 0.75f * (kDt / 1.25f) * (kDt / 1.25f), 1e-6f);

  // 1.25 s of cracking, then it sinks.
  const int crack_ticks = tick_until(w, [&] { return f.state.tag == ice::kOpen; }, 200);
  EXPECT_NEAR(crack_ticks + 2, 75, 1);
  EXPECT_EQ(w.ice->floes_sunk, 1);
  EXPECT_GE(w.ice->pieces.size(), 5u);
  EXPECT_LE(w.ice->pieces.size(), 8u);
  for (const IcePiece& p : w.ice->pieces) {
    EXPECT_EQ(p.slab, k);
    EXPECT_LT(p.position.y, 0.0f);
    EXPECT_EQ(ice::floe_at(p.position.x, p.position.z).x, f.cell[0]);
  }
  EXPECT_EQ(w.ice->pieces.back().id, static_cast<std::int32_t>(w.ice->pieces.size()) - 1);
  EXPECT_EQ(pit_at(w, x, z), 255);
  EXPECT_EQ(w.events[std::size_t(std::find_if(w.events.begin(), w.events.end(),
                                               [](const WorldEvent& e) { return e.kind() == 30; }) -
                                  w.events.begin())],
            WorldEvent::sound_amount(30, x, 0.0f, z, std::min(2.0f * thick, 1.0f)));
  EXPECT_EQ(count_kind(w, event_kind::kNoise), 1u);
  for (const std::size_t n : ice::neighbour_floes(*w.ice, f.cell[0], f.cell[1])) {
    const IceSlab& g = w.ice->slabs[n];
    const IceSlab& was = built(Map::Lake).ice->slabs[n];
    EXPECT_NEAR(g.damage, 0.2f / thickness_factor(was), 1e-6f) << n;
    const float dx = x - g.seed[0], dz = z - g.seed[1], d = std::hypot(dx, dz);
    EXPECT_NEAR(g.push[0], dx / d, 1e-5f);
    EXPECT_NEAR(g.push[1], dz / d, 1e-5f);
  }

  // The player standing there goes through at the next tick.
  w.events.clear();
  ice::update(w);
  const Mech& p = w.player();
  EXPECT_EQ(p.sink_time, 0.001f);
  EXPECT_EQ(w.ice->player_plunges, 1);
  EXPECT_NEAR(p.hull, 0.68f * p.hull_max, 1e-3f);  // hit from ahead for 0.32 of its hull
  EXPECT_FALSE(w.damage_cause.has_value());
  EXPECT_EQ(p.heat, 0.0f);
  EXPECT_EQ(count_kind(w, event_kind::kNotice, 21), 1u);
  EXPECT_EQ(count_kind(w, event_kind::kImpact), 1u);
  EXPECT_EQ(p.vel, Vec3{0.0f});  // pulled toward the floe's site, where it already is

  // 50 s of open water, then thin new ice over the hole.
  const int open_ticks = tick_until(w, [&] { return f.state.tag == ice::kIntact; }, 4000);
  EXPECT_NEAR(open_ticks + 1, 3000, 1);
  EXPECT_EQ(f.thickness, 0.14f);
  EXPECT_EQ(f.damage, 0.0f);
  EXPECT_EQ(f.refrozen, 1);
  EXPECT_EQ(f.crack_level, 0);
  EXPECT_EQ(pit_at(w, x, z), 81);
  for (const IcePiece& piece : w.ice->pieces) EXPECT_EQ(piece.frozen, 1);
}

TEST(IceUpdate, WalkersLoadThinIce) {
  World w = quiet_lake();
  const std::size_t k = inner_floe(w, true);
  IceSlab& f = w.ice->slabs[k];
  const std::int32_t id = w.spawn_mech(BotKind::Standard, f.seed[0] + 1.0f, f.seed[1], 0.0f, false, 1.0f, 210.0f);
  Mech& bot = w.mechs.back();
  ASSERT_EQ(bot.id, id);
  bot.vel = Vec3{3.0f, 0.0f, 4.0f};
  const float load = (1.0f + 0.25f * 0.45f * 5.0f) * (bot.mass * bot.mass) / thickness_factor(f) - 0.8f;
  ASSERT_GT(load, 0.12f);

  ice::update(w);
  EXPECT_EQ(f.damage, load * 0.15f / 60.0f);
  EXPECT_NEAR(f.push[0], 1.0f, 1e-6f);  // (1, 0) blended with (1, 0)
  EXPECT_EQ(bot.ice_sink, 0.0f);
  // Cracks are stamped under it at once, then every 0.2 s of loading.
  EXPECT_GT(pit_at(w, bot.pos.x, bot.pos.z), 0);
  EXPECT_EQ(f.mark_timer, 0.0f);
  for (int n = 0; n < 12; ++n) ice::update(w);
  EXPECT_GT(f.mark_timer, 0.19f);
  ice::update(w);
  EXPECT_EQ(f.mark_timer, 0.0f);

  // A spotter never loads the ice; neither does a mech in the air.
  for (const bool spotter : {true, false}) {
    World v = quiet_lake();
    v.spawn_mech(spotter ? BotKind::Spotter : BotKind::Heavy, f.seed[0], f.seed[1], 0.0f, false, 1.0f, 32.0f);
    v.mechs.back().airborne = !spotter;
    ice::update(v);
    EXPECT_EQ(v.ice->slabs[k].damage, 0.0f);
  }
}

TEST(IceUpdate, CrackingWarningAtMostEveryEightSeconds) {
  World w = quiet_lake();
  const std::size_t k = inner_floe(w, false);
  IceSlab& f = w.ice->slabs[k];
  f.damage = 0.5f;
  w.player().pos = Vec3{f.seed[0], 0.0f, f.seed[1]};
  std::vector<int> warned;
  for (int n = 0; n < 17 * 60; ++n) {
    w.events.clear();
    ice::update(w);
    if (count_kind(w, event_kind::kNotice, 19) > 0) warned.push_back(n);
  }
  ASSERT_EQ(warned.size(), 3u);
  EXPECT_EQ(warned[0], 0);
  EXPECT_NEAR(warned[1], 8 * 60, 1);
  EXPECT_NEAR(warned[2], 16 * 60, 2);
  // A bot on stressed ice raises no warning.
  World v = quiet_lake();
  v.ice->slabs[k].damage = 0.5f;
  v.spawn_mech(BotKind::Standard, f.seed[0], f.seed[1], 0.0f, false, 1.0f, 210.0f);
  ice::update(v);
  EXPECT_EQ(count_kind(v, event_kind::kNotice, 19), 0u);
}

TEST(IceUpdate, PlayerHauledOutAndBotsDrown) {
  struct Case {
    bool player;
    float timer;
    bool out;
  };
  for (const Case c : {Case{true, 0.74f, false}, Case{true, 0.75f, true}, Case{false, 2.19f, false},
                       Case{false, 2.2f, true}}) {
    World w = quiet_lake();
    const std::size_t k = inner_floe(w, false);
    const IceSlab f = w.ice->slabs[k];
    if (!c.player) w.spawn_mech(BotKind::Brawler, f.seed[0], f.seed[1], 0.0f, false, 1.0f, 110.0f);
    Mech& m = w.mechs.back();
    m.pos = Vec3{f.seed[0], -1.0f, f.seed[1]};
    m.sink_time = c.timer;
    const std::uint32_t kills = w.run_kills;
    ice::update(w);
    if (c.player) {
      EXPECT_EQ(m.hop.has_value(), c.out);
      EXPECT_EQ(m.sink_time, c.out ? 0.0f : c.timer);
      if (!c.out) continue;
      const Vec3 to = m.hop->to;
      EXPECT_EQ(m.hop->from, (Vec3{f.seed[0], -1.0f, f.seed[1]}));
      EXPECT_EQ(m.hop->time, 0.0f);
      EXPECT_EQ(to.y, w.terrain.height(to.x, to.z));
      EXPECT_LE(std::hypot(to.x - f.seed[0], to.z - f.seed[1]), 28.0f + 1e-3f);
      EXPECT_EQ(count_kind(w, 13), 1u);
    } else {
      EXPECT_EQ(m.alive, !c.out);
      if (!c.out) continue;
      EXPECT_EQ(m.hull, 0.0f);
      EXPECT_EQ(w.ice->bots_drowned, 1);
      EXPECT_EQ(w.run_kills, kills + 1);
      EXPECT_EQ(w.kills_by_kind[1], 1u);
      EXPECT_EQ(count_kind(w, event_kind::kNotice, 22), 1u);
      const auto death = std::find_if(w.events.begin(), w.events.end(),
                                      [](const WorldEvent& e) { return e.kind() == event_kind::kHighlight; });
      ASSERT_NE(death, w.events.end());
      EXPECT_EQ(death->code(), highlight::kMechDestroyed);
      EXPECT_EQ(death->u8_at(5), 4);
      EXPECT_EQ(death->u8_at(6), 1);
      EXPECT_EQ(death->u8_at(7), 0);
      EXPECT_EQ(death->u8_at(8), 1);
      EXPECT_EQ(death->i32_at(12), m.id);
      EXPECT_EQ(death->f32_at(20), 0.5f);
    }
  }

  // Outside a wave a drowning counts toward the total only.
  World idle = quiet_lake();
  idle.run_phase = RunPhase::Idle;
  idle.spawn_mech(BotKind::Standard, 0.0f, 0.0f, 0.0f, false, 1.0f, 210.0f);
  idle.mechs.back().sink_time = 3.0f;
  const std::uint32_t total = idle.robots_destroyed;
  ice::update(idle);
  EXPECT_EQ(idle.run_kills, 0u);
  EXPECT_EQ(idle.robots_destroyed, total + 1);
}

TEST(IceUpdate, NoSolidGroundNearLiftsTowardTheStart) {
  World w = quiet_lake();
  // Far out on the lake, every floe too weak to stand on.
  for (IceSlab& f : w.ice->slabs) f.damage = 0.3f;
  Mech& p = w.player();
  p.pos = Vec3{20.0f, -1.0f, -10.0f};
  p.sink_time = 1.0f;
  ice::update(w);
  ASSERT_TRUE(p.hop.has_value());
  EXPECT_EQ(p.hop->to, (Vec3{24.0f, w.terrain.height(24.0f, 58.0f), 58.0f}));
}

TEST(IceUpdate, RefillsAfterThirtyFiveSecondsAndPieceCap) {
  World w = quiet_lake();
  pits::PitGrid& grid = *w.terrain.pits;
  const pits::Rect cells{1000, 1000, 1001, 1000};
  grid.cells[1000 * pits::kGrid + 1000] = 255;
  grid.cells[1000 * pits::kGrid + 1001] = 224;  // a shot's hole stays
  w.ice->refills.push_back(IceRefill{cells, 0.0f});
  w.ice->refills.push_back(IceRefill{cells, 1.0f});
  w.time = 34.99;
  ice::update(w);
  EXPECT_EQ(w.ice->refills.size(), 2u);
  w.time = 35.0;
  ice::update(w);
  ASSERT_EQ(w.ice->refills.size(), 1u);
  EXPECT_EQ(w.ice->refills[0].time, 1.0f);
  EXPECT_EQ(grid.cells[1000 * pits::kGrid + 1000], 81);
  EXPECT_EQ(grid.cells[1000 * pits::kGrid + 1001], 224);

  // With 180 pieces afloat each new one drops the oldest.
  w.ice->pieces.assign(Ice::kMaxPieces, IcePiece{});
  for (std::size_t n = 0; n < w.ice->pieces.size(); ++n) w.ice->pieces[n].id = -1 - static_cast<std::int32_t>(n);
  w.ice->next_piece_id = 500;
  w.ice->slabs[inner_floe(w, false)].state = {ice::kCracking, 1.24f};
  ice::update(w);
  const std::size_t added = static_cast<std::size_t>(w.ice->next_piece_id - 500);
  ASSERT_GE(added, 5u);
  EXPECT_EQ(w.ice->pieces.size(), Ice::kMaxPieces);
  EXPECT_EQ(w.ice->pieces.front().id, -1 - static_cast<std::int32_t>(added));
  EXPECT_EQ(w.ice->pieces.back().id, w.ice->next_piece_id - 1);
}

}  // namespace
}  // namespace kor
