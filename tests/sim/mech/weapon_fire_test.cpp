// The weapons stage of the mech step: cadences, the lance's charge, the mortar's
// alignment and range, salvos and the kick start.
#include "sim/mech/weapon_fire.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// Runs the weapons stage alone on the player's mech, so nothing else moves its bones or position
// between ticks. ctx refers to w and actions, which is why they are declared before it, and why a
// copied Bench would still work on the first one's members.
struct Bench {
  World w = built(Map::Valley);
  std::vector<MechAction> actions;
  MechStepContext ctx{w.terrain, w.trees, w.physics, w.fx, w.events, w.rng, actions, {}, nullptr, Vec3{0.0f}, 0.0f,
                      &w.debris_pools[bodies::kRods]};
  Mech& m() { return w.player(); }

  // The ticks (from 0) in which an action was appended, over `ticks` ticks.
  std::vector<int> fire_ticks(int ticks, MechControl c) {
    std::vector<int> out;
    for (int t = 0; t < ticks; ++t) {
      // A shot shows as growth of the list. Nothing empties it, so later calls append to the same
      // list while their ticks count from 0 again, and a tick that adds two actions is listed
      // once.
      const std::size_t n = actions.size();
      mech::fire_weapons(m(), kDt, c, ctx);
      if (actions.size() != n) out.push_back(t);
    }
    return out;
  }
};

MechControl held(bool fire, bool salvo = false) {
  MechControl c;
  c.fire = fire ? 1 : 0;
  c.salvo = salvo ? 1 : 0;
  return c;
}

TEST(WeaponFire, HeldGunsFireAtTheirCadence) {
  struct Case {
    std::string name;
    Gun gun;
    bool player;
    BotKind kind;
    std::vector<int> ticks;
  };
  const Case cases[] = {
      {"player autocannon", Gun::Autocannon, true, BotKind::Standard, {0, 11, 22}},
      {"autocannon mk2", Gun::AutocannonMk2, true, BotKind::Standard, {0, 7, 14, 21, 28}},
      {"standard bot", Gun::Autocannon, false, BotKind::Standard, {0, 15, 30}},
      {"heavy bot", Gun::Autocannon, false, BotKind::Heavy, {0, 20}},
  };
  for (const Case& c : cases) {
    Bench b;
    b.m().gun = c.gun;
    // The player's own mech plays the bots as well: without is_player, its kind picks the cadence
    // and the entry of kRoundDamage.
    b.m().is_player = c.player;
    b.m().kind = c.kind;
    // 33 ticks are 0 to 32, so the player's fourth shot, due at 33, falls just outside.
    EXPECT_EQ(b.fire_ticks(33, held(true)), c.ticks) << c.name;
    const auto& r = std::get<action::Round>(b.actions.at(0));
    EXPECT_FLOAT_EQ(r.damage, c.player ? 7.5f : mech::kRoundDamage[static_cast<std::size_t>(c.kind)]) << c.name;
    EXPECT_GT(length(r.velocity), c.player ? 160.0f : 100.0f) << c.name;
  }
}

TEST(WeaponFire, RoundsAlternateBarrelsAndSalvosUseTheLastTubes) {
  Bench b;
  // Ticks 0 to 11 hold exactly two shots at the player's cadence of 11, one for each barrel.
  b.fire_ticks(12, held(true));
  ASSERT_EQ(b.actions.size(), 2u);
  const Vec3 first = std::get<action::Round>(b.actions[0]).muzzle;
  const Vec3 second = std::get<action::Round>(b.actions[1]).muzzle;
  EXPECT_GT(length(first - second), 0.3f) << "bone 4, then bone 5";
  EXPECT_EQ(b.m().recoil[0], 1.0f);
  EXPECT_EQ(b.m().recoil[1], 1.0f);

  struct Case {
    BotKind kind;
    bool player;
    std::vector<int> ticks;
  };
  for (const Case& c : {Case{BotKind::Standard, true, {0, 11, 22, 33}}, Case{BotKind::Standard, false, {0, 11}},
                        Case{BotKind::Heavy, false, {0, 11, 22}}, Case{BotKind::Artillery, false, {0}}}) {
    Bench s;
    s.m().is_player = c.player;
    s.m().kind = c.kind;
    MechControl press = held(false, true);
    std::vector<int> ticks;
    for (int t = 0; t < 60; ++t) {
      const std::size_t n = s.actions.size();
      // Salvo is pressed in the first tick only; the remaining rockets must follow by themselves,
      // 11 ticks apart. 60 ticks also show that the salvo ends: a fifth rocket of the player's
      // would come at 44.
      mech::fire_weapons(s.m(), kDt, t == 0 ? press : held(false), s.ctx);
      if (s.actions.size() != n) ticks.push_back(t);
    }
    EXPECT_EQ(ticks, c.ticks) << static_cast<int>(c.kind);
    // Set in the first tick, after that tick's countdown.
    EXPECT_NEAR(s.m().rocket_cooldown, (c.player ? 6.0f : 7.0f) - 59.0f * kDt, 1e-4f);
  }
}

TEST(WeaponFire, TheLanceChargesAndFiresOnRelease) {
  struct Case {
    std::string name;
    int charge_ticks;
    bool overheated;
    bool fires, full;
    float strength;
  };
  // The charge after one tick, with 1.1 s to a full one: about 0.015, which gives a strength of 71
  // * 0.015 * 0.015 + 9 = 9.02. A full charge of 1 gives 71 + 9 = 80 and takes 66 ticks, so the 70
  // below are enough.
  const float tap = (1.0f / 60.0f) / 1.1f;
  const Case cases[] = {
      {"a tap", 1, false, true, false, 71.0f * tap * tap + 9.0f},
      {"a full charge", 70, false, true, true, 80.0f},
      {"released while overheated", 30, true, false, false, 0.0f},
  };
  for (const Case& c : cases) {
    Bench b;
    b.m().gun = Gun::Lance;
    b.fire_ticks(c.charge_ticks, held(true));
    // Holding never fires, not even past the full charge; only the release does.
    EXPECT_TRUE(b.actions.empty()) << c.name;
    // Set after the charging, since an overheated lance gathers no charge. The release must then
    // drop a real charge without a shot.
    if (c.overheated) b.m().overheat_timer = 1.0f;
    b.fire_ticks(1, held(false));
    EXPECT_EQ(b.m().lance_charge, 0.0f) << c.name;
    ASSERT_EQ(b.actions.size(), c.fires ? 1u : 0u) << c.name;
    if (!c.fires) continue;
    const auto& l = std::get<action::Lance>(b.actions[0]);
    EXPECT_EQ(l.full, c.full ? 1 : 0) << c.name;
    EXPECT_NEAR(l.strength, c.strength, 1e-4f) << c.name;
  }
  Bench hot;
  hot.m().gun = Gun::Lance;
  hot.m().overheat_timer = 1.0f;
  hot.fire_ticks(20, held(true));
  EXPECT_EQ(hot.m().lance_charge, 0.0f) << "no charge while overheated";
}

TEST(WeaponFire, TheMortarWaitsForItsBarrelAndKeepsItsRange) {
  struct Case {
    std::string name;
    bool aligned;
    Vec3 aim_offset;
    float range;
  };
  const Case cases[] = {
      {"off the launch line", false, Vec3{0.0f, 0.0f, -60.0f}, 0.0f},
      {"aimed at its own feet", true, Vec3{0.0f, 2.0f, 0.0f}, 26.0f},
      {"aimed 60 m away", true, Vec3{0.0f, 3.0f, -60.0f}, 60.0f},
      {"aimed 400 m away", true, Vec3{0.0f, 1.0f, -400.0f}, 150.0f},
  };
  for (const Case& c : cases) {
    Bench b;
    b.m().gun = Gun::Mortar;
    b.m().aim = b.m().pos + c.aim_offset;
    // Bone 4's forward axis. Nothing here turns the bones, so a lob set equal to it stays aligned
    // for the whole run.
    const Vec3 barrel = rotate(b.m().bones[4].rot, Vec3{0.0f, 0.0f, 1.0f});
    // Adding straight up tilts the lob off the barrel, by 45 degrees if the barrel is level. The
    // fallback only matters for a barrel pointing straight down, where the sum is zero.
    b.m().lob = c.aligned ? barrel : normalize_or(barrel + Vec3{0.0f, 1.0f, 0.0f}, barrel);
    b.fire_ticks(30, held(true));
    // 30 ticks with the trigger held give one shell at most, so the reload lasts longer than the
    // run.
    ASSERT_EQ(b.actions.size(), c.aligned ? 1u : 0u) << c.name;
    if (!c.aligned) continue;
    const auto& s = std::get<action::Shell>(b.actions[0]);
    // The range is measured level, without the height of the aim, and is kept between 26 and 150:
    // 0 becomes 26, 60 stays, 400 becomes 150. The target keeps the height of the aim.
    EXPECT_NEAR(std::hypot(s.target.x - b.m().pos.x, s.target.z - b.m().pos.z), c.range, 1e-3f) << c.name;
    EXPECT_FLOAT_EQ(s.target.y, b.m().aim.y) << c.name;
    EXPECT_EQ(b.m().barrel, 1u) << c.name;
  }
}

TEST(KickStart, ReachLiftAndLegByTheTarget) {
  struct Case {
    std::string name;
    Vec3 offset;  // in the player's frame: x right, z ahead
    float rise;   // of the target above its ground
    std::uint8_t phase;
    float reach, lift;
    std::uint64_t leg;
  };
  // Reach is the level distance within limits that depend on height: 2 to 5.2 for a low target,
  // 2.4 to 4.5 for a high one. The last case lies between them: sqrt(0.5 * 0.5 + 3 * 3) = 3.041.
  // Lift follows the rise from 0.1 up to 3. A target dead ahead takes leg 1; only one to the left
  // takes leg 0.
  const Case cases[] = {
      {"near and low", {0.0f, 0.0f, 1.0f}, 0.0f, 1, 2.0f, 0.1f, 1},
      {"far and low", {0.0f, 0.0f, 10.0f}, 0.0f, 1, 5.2f, 0.1f, 1},
      {"near and high", {0.0f, 0.0f, 1.0f}, 2.0f, 0, 2.4f, 2.0f, 1},
      {"far and very high", {0.0f, 0.0f, 10.0f}, 5.0f, 0, 4.5f, 3.0f, 1},
      {"to the left", {-0.5f, 0.0f, 3.0f}, 0.0f, 1, 3.0413813f, 0.1f, 0},
  };
  for (const Case& c : cases) {
    Bench b;
    Mech& m = b.m();
    // Lines the legs up with the torso, so that left and right mean the same for both and the
    // offsets hold whatever the heading.
    m.legs_yaw = m.heading;
    const float s = math::sin(m.heading), co = math::cos(m.heading);
    // Right of a yaw a is (cos a, -sin a); ahead is (sin a, cos a).
    const Vec3 at = m.pos + Vec3{c.offset.x * co + c.offset.z * s, c.rise, -c.offset.x * s + c.offset.z * co};
    const float heat = m.heat;
    mech::start_kick(m, 77, at, m.pos.y, b.w.events);
    EXPECT_EQ(m.kick_phase, c.phase) << c.name;
    EXPECT_NEAR(m.kick_reach, c.reach, 1e-4f) << c.name;
    EXPECT_NEAR(m.kick_lift, c.lift, 1e-4f) << c.name;
    EXPECT_EQ(m.kick_leg, c.leg) << c.name;
    EXPECT_TRUE(m.feet[c.leg].swinging) << c.name;
    EXPECT_FLOAT_EQ(m.kick_cooldown, 1.1f) << c.name;
    EXPECT_GT(m.heat, heat) << c.name;
    EXPECT_EQ(b.w.events.back().kind(), 16) << c.name;
  }
}

}  // namespace
}  // namespace kor
