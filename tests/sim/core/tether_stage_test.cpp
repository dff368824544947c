/*
 * Pins down what the tether stage does to wires, bots and the player: the pull of a taut rope,
 * snapping, ageing, ice holes, stomps and reinforcements. The usual case builds a small world with
 * the player at index 0 and bots from index 1, attaches wires, alters one thing and runs a tick.
 * Cases that call world::tether_stage directly see that stage's effects alone, while those that go
 * through World::step also cover its place in the whole tick. The last two tests check the group
 * and wire helpers without running a tick.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/core/tether_stage.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/mech/tether_groups.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::count_kind;

// Takes z before y, so the height comes last. The body height is shifted by the change in y before
// pos is overwritten, since the shift needs the old pos.y: a mech at y 2 with body height 5 that
// moves to y 3 ends at body height 6. The pose is rebuilt last, from the moved values.
void place(Mech& m, float x, float z, float y) {
  m.body_height += y - m.pos.y;  // the pose stands on the body height
  m.pos = Vec3{x, y, z};
  m.vel = Vec3{0.0f};
  if (m.kind == BotKind::Tether)
    m.pose_tether();
  else
    m.pose_standard();
}

// Leg bones follow the feet, which stay where the mech was made, so wires here
// hold the body bone. The player alone at the origin of flat-enough valley ground, with `bots` tether
// bots spread on a line `dist` metres east of it.
World scene(Map map, int bots, float dist) {
  World w = built(map);
  // Keeps the player alone at index 0, so the bots spawned below land at indices 1 to `bots`,
  // which the tests rely on.
  w.mechs.resize(1);
  w.tether_wires.clear();
  Mech& p = w.player();
  const float y = w.terrain.height(0.0f, 0.0f);
  place(p, 0.0f, 0.0f, y);
  for (int i = 0; i < bots; ++i) {
    const float z = 1.5f * static_cast<float>(i);
    w.spawn_mech(BotKind::Tether, dist, z, 0.0f, false, 1.0f, 1.0f);
    // The new bot is the last element, and it is set on the ground at its own spot. The reference
    // p is not used past the first spawn, as growing mechs may move its elements.
    place(w.mechs.back(), dist, z, w.terrain.height(dist, z));
  }
  return w;
}

TEST(TetherStage, WiresHoldThePlayerAndDragTautBots) {
  struct Row {
    int wires;
    Map map;
    float hold;
  };
  // The hold factor falls with each wire up to three and then stays: 0.7, 0.5, 0.35, and still
  // 0.35 with four. On the lake three wires cost half as much: 1 - 0.65 / 2 = 0.675.
  const Row rows[] = {{1, Map::Valley, 0.7f}, {2, Map::Valley, 0.5f}, {3, Map::Valley, 0.35f}, {4, Map::Valley, 0.35f},
                      {3, Map::Lake, 0.675f}};
  for (const Row& r : rows) {
    World w = scene(r.map, r.wires, 4.0f);
    for (int i = 0; i < r.wires; ++i) tether::attach_wire(w, 1 + static_cast<std::size_t>(i), 0, Vec3{0.0f, -0.3f, 0.0f});
    for (std::size_t i = 1; i < w.mechs.size(); ++i) EXPECT_TRUE(w.mechs[i].role->wired);
    // The player walks away: every wire goes taut.
    const float far = 12.0f;
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      Mech& b = w.mechs[i];
      // Moving the bots from x 4 to x 16 stretches the ropes as the player's walk would, and
      // leaves the player at the origin.
      place(b, b.pos.x + far, b.pos.z, w.terrain.height(b.pos.x + far, b.pos.z));
    }
    const World before = w;
    w.step(TickInput{}, 0.0f);
    EXPECT_FLOAT_EQ(w.player().tether_hold, r.hold) << r.wires;
    ASSERT_EQ(w.tether_wires.size(), static_cast<std::size_t>(r.wires));
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& b = w.mechs[i];
      // Dragged west towards the player, at the capped speed.
      EXPECT_LT(b.pos.x, before.mechs[i].pos.x - 1.0f);
      // The velocity is capped but the move is not: 14 m/s over 1/60 s is just 0.23 m, yet the bot
      // must have come more than 1 m closer in this single tick.
      EXPECT_FLOAT_EQ(length(b.vel), 14.0f);
      EXPECT_LT(b.vel.x, 0.0f);
    }
  }
}

TEST(TetherStage, SlackWireFreezesItsBotAndDragReachesTheRope) {
  World w = scene(Map::Valley, 1, 4.0f);
  tether::attach_wire(w, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
  // place leaves a bot at rest, so it needs a velocity here for the zero below to prove that the
  // stage stopped it.
  w.mechs[1].vel = Vec3{3.0f, 0.0f, 1.0f};
  world::tether_stage(w, 0.0f);
  EXPECT_EQ(w.mechs[1].vel, Vec3{0.0f});
  EXPECT_GE(w.tether_wires.at(0).length, 3.0f);

  // Taut by a little: the bot ends exactly at the rope's reach.
  World t = scene(Map::Valley, 1, 4.0f);
  tether::attach_wire(t, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
  Mech& b = t.mechs[1];
  place(b, b.pos.x + 0.05f, b.pos.z, b.pos.y);
  // The wire, its player end and the nose are read before the stage runs, because the stage moves
  // the bot and the expected values must come from the starting geometry.
  const TetherWire wire = t.tether_wires[0];
  const Vec3 a = tether::player_end(t.player(), wire);
  const Vec3 nose = b.nose_point();
  const float dy = a.y - nose.y;
  // The rope spans the height difference too, so its horizontal reach is one side of a right
  // triangle: length 4 and dy 1 give sqrt(15), about 3.87 m. The floor of 1.0 keeps the root real
  // when dy exceeds the length.
  const float reach = std::sqrt(std::max(wire.length * wire.length - dy * dy, 1.0f));
  const float h = std::hypot(a.x - nose.x, a.z - nose.z);
  ASSERT_GT(h, reach);
  const float x0 = b.pos.x;
  world::tether_stage(t, 0.0f);
  // The pull runs along the horizontal line between nose and rope end, so x gets just its share of
  // the excess, (nose.x - a.x) / h.
  EXPECT_NEAR(x0 - t.mechs[1].pos.x, (h - reach) * (nose.x - a.x) / h, 1e-4f);
  // An excess of 0.05 m at 60 ticks a second gives 3 m/s, below the cap of 14, which is reached at
  // about 0.23 m.
  EXPECT_NEAR(length(t.mechs[1].vel), std::min((h - reach) * 60.0f, 14.0f), 1e-2f);
}

TEST(TetherStage, DashSnapsEveryWireWithShoveHeatAndEvents) {
  World w = scene(Map::Valley, 3, 4.0f);
  w.run_phase = RunPhase::Countdown;
  for (std::size_t i = 1; i <= 3; ++i) tether::attach_wire(w, i, 0, Vec3{0.0f, -0.3f, 0.0f});
  w.player().heat = 0.9f;
  // The dash counts as new because dodge_burn is above zero while the value passed to the stage is
  // 0.0. Further down, the same 0.3 with 0.1 passed in leaves the wire whole.
  w.player().dodge_burn = 0.3f;
  w.events.clear();
  world::tether_stage(w, 0.0f);
  EXPECT_TRUE(w.tether_wires.empty());
  EXPECT_EQ(w.wires_snapped, 3u);
  EXPECT_FLOAT_EQ(w.player().heat, 0.95f);  // 0.24 asked, 0.05 room left
  for (std::size_t i = 1; i <= 3; ++i) {
    EXPECT_FALSE(w.mechs[i].role->wired);
    EXPECT_GE(w.mechs[i].role->wire_cooldown, 9.0f);
  }
  EXPECT_EQ(count_kind(w, 41), 3u);
  // Asserted rather than expected, because the loop below would pass without checking anything if
  // either event were absent.
  ASSERT_EQ(count_kind(w, event_kind::kHighlight), 1u);
  ASSERT_EQ(count_kind(w, event_kind::kNotice), 1u);
  EXPECT_EQ(count_kind(w, event_kind::kImpact), 1u);
  for (const WorldEvent& e : w.events) {
    if (e.kind() == event_kind::kHighlight) {
      EXPECT_EQ(e.bytes[4], 11);
      EXPECT_EQ(e.u32_at(20), 3u);
    }
    if (e.kind() == event_kind::kNotice) {
      EXPECT_EQ(e.bytes[4], 30);
      EXPECT_EQ(e.u32_at(8), 3u);
    }
  }

  // A dash already running snaps nothing; the player's death snaps without events.
  World run = scene(Map::Valley, 1, 4.0f);
  tether::attach_wire(run, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
  run.player().dodge_burn = 0.3f;
  world::tether_stage(run, 0.1f);
  EXPECT_EQ(run.tether_wires.size(), 1u);

  World dead = scene(Map::Valley, 1, 4.0f);
  tether::attach_wire(dead, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
  dead.player().alive = false;
  dead.events.clear();
  world::tether_stage(dead, 0.0f);
  EXPECT_TRUE(dead.tether_wires.empty());
  EXPECT_EQ(count_kind(dead, event_kind::kHighlight), 0u);
  // Death still raises the kind 41 event for the wire; what is absent is the highlight that a dash
  // earns.
  EXPECT_EQ(count_kind(dead, 41), 1u);
  EXPECT_GE(dead.mechs[1].role->wire_cooldown, 9.0f);
}

TEST(TetherStage, WireBreaksOnceItsAgePassesTheLimit) {
  struct Row {
    float age;
    bool stays;
  };
  // The first two rows lie one tick apart: a wire that enters the stage at 6 - 1/60 s survives it,
  // while one that enters at 6 s is gone afterwards and its bot is no longer wired.
  const Row rows[] = {{6.0f - 1.0f / 60.0f, true}, {6.0f, false}, {3.0f, true}};
  for (const Row& r : rows) {
    World w = scene(Map::Valley, 1, 4.0f);
    tether::attach_wire(w, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
    w.tether_wires[0].age = r.age;
    world::tether_stage(w, 0.0f);
    EXPECT_EQ(w.tether_wires.size(), r.stays ? 1u : 0u) << r.age;
    EXPECT_EQ(w.mechs[1].role->wired, r.stays) << r.age;
  }
}

TEST(TetherStage, IceHoleTakesOnlyLivingTetherBots) {
  struct Row {
    BotKind kind;
    std::uint8_t cell;
    bool dies;
  };
  // A cell value of 128 is the lowest that kills, as 127 does not. The standard bot survives even
  // 255, so the kind decides as well as the depth.
  const Row rows[] = {{BotKind::Tether, 128, true}, {BotKind::Tether, 127, false}, {BotKind::Standard, 255, false}};
  for (const Row& r : rows) {
    World w = built(Map::Lake);
    ASSERT_TRUE(w.ice && w.terrain.pits);
    w.mechs.resize(1);
    const float x = 20.0f, z = -40.0f;
    w.spawn_mech(r.kind, x, z, 0.0f, false, 1.0f, 1.0f);
    // Turns metres into a grid cell, with the grid starting at -260 and cells 0.3125 m apart: x 20
    // gives column 896 and z -40 gives row 704. Both divide evenly, so the bot stands right on the
    // cell that is changed.
    const auto i = static_cast<std::size_t>(std::lround((x + 260.0f) / 0.3125f));
    const auto j = static_cast<std::size_t>(std::lround((z + 260.0f) / 0.3125f));
    w.terrain.pits->cells[j * pits::kGrid + i] = r.cell;
    w.tether_aim_option = 1;
    w.events.clear();
    world::tether_stage(w, 0.0f);
    EXPECT_EQ(!w.mechs[1].alive, r.dies) << int(r.cell);
    EXPECT_EQ(count_kind(w, 10), r.dies ? 1u : 0u);
  }
}

TEST(TetherStage, StageLeavesAWorldWithoutWiresUntouched) {
  World w = scene(Map::Valley, 2, 4.0f);
  w.tether_aim_option = 0;
  const std::uint64_t before = world::state_hash(w);
  // The effects generator is compared on its own, so that a stray random draw shows up whether or
  // not the hash covers it.
  const auto fx_state = w.fx.rng;
  world::tether_stage(w, 0.0f);
  EXPECT_EQ(world::state_hash(w), before);
  EXPECT_EQ(w.fx.rng, fx_state);
  EXPECT_FLOAT_EQ(w.player().tether_hold, 1.0f);
}

TEST(TetherStage, SameInputsGiveTheSameWorld) {
  World a = scene(Map::Valley, 3, 4.0f);
  for (std::size_t i = 1; i <= 3; ++i) tether::attach_wire(a, i, 0, Vec3{0.0f, -0.3f, 0.0f});
  for (std::size_t i = 1; i <= 3; ++i) place(a.mechs[i], 15.0f, 2.0f * static_cast<float>(i), a.terrain.height(15.0f, 2.0f * static_cast<float>(i)));
  // Copied after the setup, so both worlds start out equal and any later difference comes from the
  // 90 ticks.
  World b = a;
  for (int t = 0; t < 90; ++t) {
    a.step(TickInput{}, 0.0f);
    b.step(TickInput{}, 0.0f);
  }
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_EQ(a.tether_wires, b.tether_wires);
  EXPECT_EQ(a.fx.rng, b.fx.rng);
}

// The fourth wave brings a tether group and, after its delay, a second one of six
// from the far side; a stomping foot crushes a tether bot under it.
TEST(TetherStage, AFourthWaveIsReinforcedByASecondGroup) {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player_control = 1;
  w.tether_aim_option = 1;
  w.wave = 4;
  w.run_phase = RunPhase::Countdown;
  w.wave_countdown = 0.5f;
  auto tethers = [&w] {
    return std::count_if(w.mechs.begin(), w.mechs.end(),
                         [](const Mech& m) { return m.alive && m.kind == BotKind::Tether; });
  };
  bool was_due = false;
  std::ptrdiff_t before = 0, after = 0;
  std::size_t groups_before = 0;
  // Runs until reinforcement_due has been 1 and is 0 again, for at most 40 s of ticks. The loop
  // ends right after the tick that cleared it, so `before` and `after` hold the bot counts on
  // either side of the arrival.
  for (int t = 0; t < 60 * 40 && !(was_due && w.reinforcement_due == 0); ++t) {
    before = tethers();
    groups_before = tether::groups(w.mechs).size();
    w.step(TickInput{}, 0.0f);
    after = tethers();
    was_due = was_due || w.reinforcement_due == 1;
    w.player().hull = w.player().hull_max;  // the test is about arrivals, not survival
  }
  ASSERT_TRUE(was_due);
  EXPECT_EQ(w.reinforcement_due, 0);
  EXPECT_EQ(groups_before, 1u);
  EXPECT_EQ(tether::groups(w.mechs).size(), 2u);
  EXPECT_EQ(after - before, 6) << "a group of six on the valley";
}

TEST(TetherStage, AStompingFootCrushesTheTetherBotUnderIt) {
  struct Case {
    const char* what;
    float lift;  // the foot's height over the bot
    bool crushed;
  };
  const Case cases[] = {{"foot down on it", 0.0f, true}, {"foot high above it", 2.0f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    World w = scene(Map::Valley, 1, 3.0f);
    tether::attach_wire(w, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
    Mech& p = w.player();
    const Mech& bot = w.mechs[1];
    // The foot is set back from the bot by 0.35 of the mech's size along the facing of the legs,
    // so the point that far ahead of the foot falls on the bot. At yaw 0 this direction is +z.
    const Vec3 ahead = Vec3{std::sin(p.legs_yaw), 0.0f, std::cos(p.legs_yaw)} * (0.35f * p.size);
    p.feet[0].drawn = bot.pos - ahead + Vec3{0.0f, c.lift, 0.0f};
    p.landed_feet = 1;
    // Attaching the wire may already have raised events, so the crush sound is counted as a
    // difference.
    const std::size_t sounds = count_kind(w, 5);
    world::tether_stage(w, 0.0f);
    EXPECT_EQ(!w.mechs[1].alive, c.crushed);
    EXPECT_EQ(count_kind(w, 5) - sounds, c.crushed ? 1u : 0u);
  }
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(TetherGroups, BotsShareAGroupByKey) {
  World w = scene(Map::Valley, 4, 6.0f);
  w.mechs[1].role->group = 0x105;  // low byte 5
  w.mechs[2].role->group = 7;
  w.mechs[3].role->group = 5;
  w.mechs[4].role.reset();         // no role: key 0
  w.spawn_mech(BotKind::Standard, 30.0f, 0.0f, 0.0f, false, 1.0f, 1.0f);
  // Groups come in order of first appearance, not sorted by key: 5, 7, then 0. Only the low byte
  // of the group counts, so 0x105 and 5 share a key.
  const std::vector<TetherGroup> g = tether::groups(w.mechs);
  ASSERT_EQ(g.size(), 3u);
  EXPECT_EQ(g[0].key, 5);
  EXPECT_EQ(g[0].members, (std::vector<std::uint64_t>{1, 3}));
  EXPECT_EQ(g[1].key, 7);
  EXPECT_EQ(g[2].key, 0);
  // The members of group 5 stand at z 0 and z 3, which puts the centre at 1.5 and each of them 1.5
  // from it.
  EXPECT_FLOAT_EQ(g[0].centre.z, 1.5f);
  EXPECT_FLOAT_EQ(g[0].radius, 1.5f);
  // This bot was the sole member of group 7, so its death removes the whole group.
  w.mechs[2].alive = false;
  EXPECT_EQ(tether::groups(w.mechs).size(), 2u);

  tether::set_wire_cooldown(w, w.mechs[1].id, 6.0f);
  EXPECT_FLOAT_EQ(w.mechs[1].role->wire_cooldown, 6.0f);
  tether::set_wire_cooldown(w, 99999, 6.0f);  // no such bot: nothing
}

TEST(TetherWires, AttachTakesAnIdAndAtLeastThreeMetres) {
  World w = scene(Map::Valley, 1, 1.2f);
  const std::uint32_t id = w.next_id;
  tether::attach_wire(w, 1, 0, Vec3{0.0f, -0.3f, 0.0f});
  ASSERT_EQ(w.tether_wires.size(), 1u);
  const TetherWire& t = w.tether_wires[0];
  // The counter is raised first and the wire takes the new value, so the wire's id equals next_id
  // afterwards. The bot is passed by index but stored by id.
  EXPECT_EQ(t.id, static_cast<std::int32_t>(id + 1));
  EXPECT_EQ(w.next_id, id + 1);
  EXPECT_EQ(t.bot, w.mechs[1].id);
  // The bot stands just 1.2 m away, so the minimum length of 3 m applies.
  EXPECT_FLOAT_EQ(t.length, 3.0f);
  EXPECT_FLOAT_EQ(t.strain_timer, 0.6f);
  EXPECT_EQ(t.age, 0.0f);
}
}  // namespace
}  // namespace kor
