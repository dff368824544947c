// The player's control record and aim, the death timer of the mech pass, and the
// landings of jet flights.
#include "sim/control/control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "sim/combat/lob.h"
#include "sim/core/waves.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/lake.h"
#include "sim/mech/weapon_fire.h"

namespace kor {
namespace {

using test::has_event;

// A world with no enemies and the player under control. The run phase stays as built, so a test
// that depends on it sets its own.
World arena(Map map = Map::Valley) {
  World w = built(map);
  w.clear_enemies();
  w.player_control = 1;
  return w;
}

// Spawns along the heading, where 0 points to +z and a quarter turn to +x. The returned index
// relies on the spawn appending to the list. Take references into w.mechs after this call, since
// growing the list may move the mechs.
std::size_t place(World& w, BotKind kind, float distance) {
  const Mech& p = w.player();
  w.spawn_enemy(kind, p.pos.x + distance * math::sin(p.heading), p.pos.z + distance * math::cos(p.heading));
  return w.mechs.size() - 1;
}

// The expected values follow x = mx cos yaw + mz sin yaw and z = mz cos yaw - mx sin yaw: at a
// quarter turn the stick (1, 0) becomes (0, -1).
TEST(PlayerStage, TheStickTurnsByTheCameraYaw) {
  struct Case {
    float yaw, mx, mz, x, z;
  };
  const float half = kPi / 2.0f;
  for (const Case c : {Case{0.0f, 0.3f, 0.7f, 0.3f, 0.7f}, Case{half, 1.0f, 0.0f, 0.0f, -1.0f},
                       Case{half, 0.0f, 1.0f, 1.0f, 0.0f}, Case{kPi, 0.0f, 1.0f, 0.0f, -1.0f}}) {
    World w = arena();
    TickInput in;
    in.move_x = c.mx;
    in.move_z = c.mz;
    in.fire = in.salvo = in.dodge = in.jet = 1;
    const MechControl r = world::player_stage(w, in, c.yaw);
    EXPECT_NEAR(r.move.x, c.x, 1e-6f) << c.yaw;
    EXPECT_NEAR(r.move.z, c.z, 1e-6f) << c.yaw;
    EXPECT_EQ(r.fire + r.salvo + r.dodge + r.jet, 4) << c.yaw;
  }
}

// The first point of a 4 m grid on the lake's open ice.
Vec3 open_ice() {
  for (float z = -60.0f; z < 20.0f; z += 4.0f)
    for (float x = -60.0f; x < 60.0f; x += 4.0f)
      if (lake::is_ice(x, z)) return Vec3{x, 0.1f, z};
  // Records a failure without stopping, so the caller goes on with the origin as its point.
  ADD_FAILURE() << "no open ice";
  return Vec3{0.0f};
}

TEST(PlayerStage, AnUnlockedAimIsRaisedOffTheGroundOrJustOffOpenWater) {
  struct Case {
    std::string name;
    Map map;
    Vec3 aim;
    float y;
  };
  const Vec3 ice = open_ice();
  const Case cases[] = {
      {"valley", Map::Valley, Vec3{-40.0f, 2.0f, -60.0f}, 3.5f},
      {"below the water line", Map::Valley, Vec3{-40.0f, -3.0f, -60.0f}, 1.5f},
      {"open lake water", Map::Lake, ice, 0.15f},
      {"the causeway", Map::Lake, Vec3{-30.0f, 0.1f, 6.0f}, 1.6f},
  };
  for (const Case& c : cases) {
    World w = arena(c.map);
    TickInput in;
    in.aim = c.aim;
    world::player_stage(w, in, 0.0f);
    EXPECT_NEAR(w.aim_point.y, c.y, 1e-5f) << c.name;
    EXPECT_EQ(w.player().aim, w.aim_point) << c.name;
  }
}

// The lead is the target's velocity times the flight time at 165 m/s, over the distance from the
// player's body point to the aimed part. At about 30 m that is 0.18 s, so a bot moving at 8 m/s is
// led by some 1.45 m.
TEST(PlayerStage, ALockHoldsOnlyOnAWholePartAndLeadsTheTarget) {
  World w = arena();
  const std::size_t i = place(w, BotKind::Standard, 30.0f);
  Mech& bot = w.mechs[i];
  bot.vel = Vec3{8.0f, 0.0f, 0.0f};
  TickInput in;
  in.target = bot.id;
  in.target_mode = part_tag::kCannon;
  in.aim = bot.pos + Vec3{40.0f, 0.0f, 0.0f};  // far from every mech: no assist

  world::player_stage(w, in, 0.0f);
  const Vec3 cannon = bot.part_point(part_tag::kCannon);
  const Vec3 from = w.player().body_point();
  EXPECT_LT(length(w.aim_point - (cannon + bot.vel * (length(cannon - from) / 165.0f))), 1e-4f);

  // Emptying this part's health ends the cannon lock, although the bot is alive and the input
  // still names it.
  bot.part_health[0] = 0.0f;
  world::player_stage(w, in, 0.0f);
  // Only x is compared, because the height of an unlocked aim is raised.
  EXPECT_NEAR(w.aim_point.x, in.aim->x, 1e-5f) << "the lock falls back to the input aim";

  // Two metres from the bot is near enough for the assist, which leads the body point instead of
  // the lost part.
  in.aim = bot.pos + Vec3{2.0f, 0.0f, 0.0f};
  world::player_stage(w, in, 0.0f);
  const Vec3 body = bot.body_point();
  EXPECT_LT(length(w.aim_point - (body + bot.vel * (length(body - from) / 165.0f))), 1e-4f) << "the assist";

  const Vec3 kept = w.aim_point;
  world::player_stage(w, TickInput{}, 0.0f);
  EXPECT_EQ(w.aim_point, kept) << "no aim and no lock";
}

TEST(PlayerStage, NoControlForABackdropWorldOrADeadPlayer) {
  World w = arena();
  TickInput in;
  in.aim = Vec3{0.0f, 0.0f, 0.0f};
  in.move_z = 1.0f;
  in.fire = in.jet = 1;
  w.player_control = 0;
  w.time = 5.0;
  MechControl r = world::player_stage(w, in, 0.0f);
  const Vec3 p = w.player().pos;
  // Without player control the aim ignores the input and sits 30 m off towards -z, swung sideways
  // by a sine of the time; at time 5 its angle is 1 rad.
  EXPECT_NEAR(w.aim_point.x, p.x + 30.0f * math::sin(1.0f), 1e-4f);
  EXPECT_EQ(w.aim_point.y, 3.0f);
  EXPECT_EQ(w.aim_point.z, p.z - 30.0f);
  EXPECT_EQ(r.move.z, 0.0f);
  EXPECT_EQ(r.fire + r.jet, 0);

  w.player_control = 1;
  w.player().alive = false;
  r = world::player_stage(w, in, 0.0f);
  EXPECT_EQ(r.move.z, 0.0f);
  EXPECT_EQ(r.fire + r.jet, 0);
  // Death clears the movement and the buttons but not the aim: the input's origin still comes out
  // raised to 1.5 m.
  EXPECT_EQ(w.player().aim, Vec3(0.0f, 1.5f, 0.0f)) << "the aim still follows";
}

TEST(PlayerStage, TheMortarsLaunchLineAndTheKickTarget) {
  World w = arena();
  w.player().gun = Gun::Mortar;
  const std::size_t i = place(w, BotKind::Standard, 3.0f);
  TickInput in;
  // An aim on the player itself gives the shell no horizontal direction, so the heading has to
  // supply one.
  in.aim = w.player().pos;
  in.kick = 1;
  const MechControl r = world::player_stage(w, in, 0.0f);
  EXPECT_EQ(r.kick, 1u);
  EXPECT_EQ(r.kick_target, w.mechs[i].id);
  ASSERT_TRUE(w.player().lob);
  const Vec3 lob = *w.player().lob;
  EXPECT_GT(lob.y, 0.3f) << "a lobbed shell climbs";
  const float h = w.player().heading;
  EXPECT_GT(lob.x * math::sin(h) + lob.z * math::cos(h), 0.0f) << "along the torso's facing";
  EXPECT_EQ(w.mortar_lock, 1u) << "the assist picks the bot at the aim";
  EXPECT_EQ(w.mortar_lock_id, w.mechs[i].id);
}

// The launch line aims where the shell will: at the mech's mortar point, to the last bit, for an
// aim on the mech (along the heading), within range and beyond it (two aims whose range a
// hypotenuse routine rounds otherwise).
TEST(PlayerStage, TheMortarsLaunchLineAimsAtTheMortarPoint) {
  // The empty entry stands for the player's own position, which is not known until the world is
  // built.
  for (const std::optional<Vec3> at : {std::optional<Vec3>{}, std::optional{Vec3{37.0f, 7.0f, 30.0f}},
                                       std::optional{Vec3{98.5100021f, 3.0f, -64.2899933f}},
                                       std::optional{Vec3{117.75f, 3.0f, -91.8499908f}},
                                       std::optional{Vec3{-250.0f, 3.0f, 240.0f}}}) {
    World w = arena();
    Mech& p = w.player();
    p.gun = Gun::Mortar;
    TickInput in;
    in.aim = at.value_or(p.pos);
    world::player_stage(w, in, 0.0f);
    ASSERT_TRUE(p.lob);
    const Vec3 muzzle = apply(p.bones[4], Vec3{0.0f, 0.0f, mech::kMortarBarrel * p.size});
    const Vec3 want = roles::lob_velocity(w, muzzle, p.mortar_point());
    // Compared with == rather than a tolerance, so the stage has to reach the velocity by the same
    // arithmetic as this test, down to the rounding.
    EXPECT_TRUE(p.lob->x == want.x && p.lob->y == want.y && p.lob->z == want.z)
        << in.aim->x << " " << in.aim->z << ": " << p.lob->x << " " << p.lob->y << " " << p.lob->z;
  }
}

TEST(MechPass, TheDeathTimerRemovesBotsLosesRunsAndRespawnsTheIdlePlayer) {
  TickInput idle;
  {
    World w = arena();
    w.run_phase = RunPhase::Won;
    const std::size_t i = place(w, BotKind::Standard, 30.0f);
    // Kept because removal shrinks the list, after which an index no longer identifies the bot.
    const std::int32_t id = w.mechs[i].id;
    w.mechs[i].mark_dead();
    // Starts two and a half ticks short of the limit: two steps leave half a tick to go and the
    // third passes it. The half keeps float rounding from deciding which tick removes the bot.
    w.mechs[i].dead_time = world::kBotRemoveDelay - 2.5f * kDt;
    const auto present = [&] {
      return std::any_of(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == id; });
    };
    w.step(idle, 0.0f);
    w.step(idle, 0.0f);
    EXPECT_TRUE(present());
    w.step(idle, 0.0f);
    EXPECT_FALSE(present()) << "gone once its timer passed the limit";
  }
  {
    World w = arena();
    w.run_phase = RunPhase::Wave;
    w.wave_ids = {w.mechs[place(w, BotKind::Standard, 60.0f)].id};
    w.damage_mech(0, part_tag::kHull, Vec3{0.0f, -1.0f, 0.0f}, 10000.0f, true, true);
    ASSERT_FALSE(w.player().alive);
    int t = 0;
    for (; t < 400 && w.run_phase != RunPhase::Lost; ++t) w.step(idle, 0.0f);
    EXPECT_EQ(w.run_phase, RunPhase::Lost);
    // The loop also counts the step that loses the run, so t is one more than the whole ticks in
    // the delay: a delay of 2 s would give 121.
    EXPECT_EQ(t, static_cast<int>(world::kDefeatDelay * 60.0f) + 1);
    EXPECT_TRUE(has_event(w, event_kind::kNotice, notice::kRunLost));
  }
  {
    World w = arena();
    w.player_control = 0;
    w.run_phase = RunPhase::Idle;
    w.player().mark_dead();
    w.player().dead_time = world::kIdleRespawnDelay - 0.5f * kDt;
    w.step(idle, 0.0f);
    w.step(idle, 0.0f);
    EXPECT_TRUE(w.player().alive);
    EXPECT_TRUE(has_event(w, event_kind::kNotice, notice::kPlayerRespawned));
  }
}

// Each case lands in a new world, so that a fall or marks from one landing cannot affect the next.
// The first two speeds bracket the point where effects begin.
TEST(Landing, WhatAJetLandingDoesByItsSpeed) {
  struct Case {
    std::string name;
    float speed;
    bool effects, down, hurt;
  };
  const Case cases[] = {
      {"4.8 m/s", 4.8f, false, false, false},
      {"4.9 m/s", 4.9f, true, false, false},
      {"19 m/s knocks down", 19.0f, true, true, false},
      {"26 m/s hurts", 26.0f, true, true, true},
  };
  for (const Case& c : cases) {
    World w = arena();
    const float hull = w.player().hull;
    const std::size_t events = w.events.size();
    const std::size_t gouges = w.fx.gouges.size();
    world::land(w, 0, c.speed, Vec3{3.0f, 0.0f, 0.0f});
    EXPECT_EQ(w.events.size() > events, c.effects) << c.name;
    EXPECT_EQ(w.fx.gouges.size() > gouges, c.effects) << c.name << ": trails and scratches";
    EXPECT_EQ(w.player().fall == MechFall::Falling, c.down) << c.name;
    EXPECT_EQ(w.player().hull < hull, c.hurt) << c.name;
  }
  // The scratches of one landing point do not depend on the world's generator.
  World a = arena(), b = arena();
  // One extra draw sets b's generator apart from a's, so equal scratches below show that they are
  // not drawn from it.
  b.rng.next_u32();
  world::land(a, 0, 10.0f, Vec3{0.0f});
  world::land(b, 0, 10.0f, Vec3{0.0f});
  ASSERT_EQ(a.fx.gouges.size(), b.fx.gouges.size());
  for (std::size_t i = 0; i < a.fx.gouges.size(); ++i) EXPECT_EQ(a.fx.gouges[i].bx, b.fx.gouges[i].bx);
}

}  // namespace
}  // namespace kor
