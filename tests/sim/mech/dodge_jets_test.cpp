/*
 * Drives mechs in a Yard tick by tick and checks the timing and strength of dodges and jet jumps.
 * Both follow the same path: a press starts a crouch, and the burst or the take-off follows some
 * ticks later, so the tests record the tick index at which the state changes. Most presses last
 * one tick, with empty controls after it, to tell a tap from a hold.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/mech_yard.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

using test::hspeed;

MechControl dodging(float x = 0.0f, float z = 0.0f) {
  MechControl c = moving(x, z);
  c.dodge = 1;
  return c;
}

MechControl jumping() {
  MechControl c;
  c.jet = 1;
  return c;
}

struct DodgeRun {
  int burst_tick = -1;  // the tick whose step started the burst
  int burn_ticks = 0;
  float burst_speed = 0.0f;
  Vec3 dir{0.0f};
  std::size_t starts = 0;  // dodge start events (13)
};

// Presses in the first tick only and then lets go, so calling it again on the same yard makes a
// fresh press.
DodgeRun dodge_once(Yard& y, MechControl press, int ticks = 60) {
  DodgeRun r;
  for (int k = 0; k < ticks; ++k) {
    // The yard's event list keeps growing, so only what this tick added is looked at.
    const std::size_t before = y.events.size();
    y.tick({k == 0 ? press : MechControl{}});
    const Mech& m = y.mechs[0];
    for (std::size_t e = before; e < y.events.size(); ++e)
      if (y.events[e].kind() == 13) ++r.starts;
    if (m.dodge_burn > 0.0f) {
      if (r.burst_tick < 0) {
        r.burst_tick = k;
        r.burst_speed = hspeed(m);
        r.dir = m.dodge_dir;
      }
      ++r.burn_ticks;
    }
  }
  return r;
}

TEST(MechDodge, CrouchThenBurstThenCooldown) {
  struct Case {
    const char* name;
    Legs legs;
    float speed;
    MechControl press;
    float burst;
    int burn_ticks;
    Vec3 dir;
  };
  // The burst runs at 1.6 times the mech's speed but at no less than 17: 6.4 would give 10.24 and
  // gets 17, while 12 gives 19.2. The move (0.15, 0.1) is about 0.18 long, too short to steer, and
  // so dodges back.
  const Case cases[] = {
      {"back without a move", Legs::Walker, 6.4f, dodging(), 17.0f, 18, {0.0f, 0.0f, -1.0f}},
      {"a short move dodges back", Legs::Walker, 6.4f, dodging(0.15f, 0.1f), 17.0f, 18, {0.0f, 0.0f, -1.0f}},
      {"sideways along the move", Legs::Walker, 6.4f, dodging(3.0f, 0.0f), 17.0f, 18, {1.0f, 0.0f, 0.0f}},
      {"fast mechs burst at 1.6 times", Legs::Walker, 12.0f, dodging(), 19.2f, 18, {0.0f, 0.0f, -1.0f}},
      {"strider burns longer", Legs::Strider, 6.4f, dodging(), 17.0f, 32, {0.0f, 0.0f, -1.0f}},
  };
  for (const Case& c : cases) {
    Yard y;
    Mech& m = y.add(0.0f, 0.0f);
    m.model = 0;
    m.legs = c.legs;
    m.speed = c.speed;
    const DodgeRun r = dodge_once(y, c.press);
    EXPECT_EQ(r.burst_tick, 6) << c.name;  // after the 0.1 s crouch, rounded up to whole ticks
    EXPECT_NEAR(r.burst_speed, c.burst, 0.01f) << c.name;
    EXPECT_NEAR(r.burn_ticks, c.burn_ticks, 1) << c.name;
    test::expect_vec_near(r.dir, c.dir);
    EXPECT_EQ(r.starts, 1u) << c.name;
    EXPECT_NEAR(y.mechs[0].dodge_cooldown, 2.2f - 59.0f * kDt, 1e-4f) << c.name;  // from the press
  }
}

TEST(MechDodge, HoldingDoesNotRepeatAndMk2HasTwoCharges) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  int starts = 0;
  // 200 ticks are 3.3 s, longer than the 2.2 s cooldown, so it is the held button and not the
  // cooldown that prevents a second dodge.
  for (int k = 0; k < 200; ++k) {
    y.tick({dodging()});
    if (k == 0) {
      EXPECT_NEAR(y.mechs[0].heat, 0.2f - 0.1f * kDt, 1e-5f);  // a dodge heats 0.2
    }
    // A crouch starts at 0.1 s and is down to about 0.083 a tick later, so a value above 0.09
    // after the first tick would mean a new dodge.
    if (y.mechs[0].dodge_time > 0.0f && k > 0 && y.mechs[0].dodge_time > 0.09f) ++starts;
  }
  EXPECT_EQ(starts, 0);  // only the first press, at tick 0, dodged

  Yard two;
  Mech& mk2 = two.add(0.0f, 0.0f);
  mk2.model = 0;
  mk2.legs = Legs::StriderMk2;
  // The presses come 40 ticks apart, so the third falls about 1.33 s after the first, while both
  // charges are still within their 2.2 s.
  const DodgeRun first = dodge_once(two, dodging(), 40);
  const DodgeRun second = dodge_once(two, dodging(), 40);
  const DodgeRun third = dodge_once(two, dodging(), 40);
  EXPECT_EQ(first.starts, 1u);
  EXPECT_EQ(second.starts, 1u);  // the second charge while the first cools
  EXPECT_EQ(third.starts, 0u);   // both charges cooling
}

TEST(MechDodge, BlockedStatesCannotDodge) {
  const auto setups = std::to_array<std::pair<const char*, void (*)(Mech&)>>({
      {"overheated", [](Mech& m) { m.overheat_timer = 5.0f; }},
      {"leg lost", [](Mech& m) { m.part_health[3] = 0.0f; }},
      {"kicking", [](Mech& m) {
         m.kick_phase = 1;
         m.kick_dir = Vec3{0.0f, 0.0f, 1.0f};
         m.kick_reach = 3.0f;
       }},
      {"airborne", [](Mech& m) {
         m.airborne = true;
         m.jets = true;
         m.pos.y = 10.0f;
       }},
  });
  for (const auto& [name, setup] : setups) {
    Yard y;
    Mech& m = y.add(0.0f, 0.0f);
    m.model = 0;
    setup(m);
    y.tick({dodging()});
    EXPECT_EQ(y.mechs[0].dodge_time, 0.0f) << name;
    // The cooldown has just run on from 0 by one tick; a dodge would have set it.
    EXPECT_EQ(y.mechs[0].dodge_cooldown, -kDt) << name;
  }
}

TEST(MechJets, TapJumpsAfterTheCrouchAndLands) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  m.jets = true;
  int take_off = -1, landed = -1;
  float apex = 0.0f;
  for (int k = 0; k < 120; ++k) {
    y.tick({k == 0 ? jumping() : MechControl{}});
    const Mech& s = y.mechs[0];
    if (take_off < 0 && s.airborne) take_off = k;
    apex = std::max(apex, s.pos.y);
    if (take_off >= 0 && landed < 0 && !s.airborne) {
      landed = k;
      ASSERT_TRUE(s.landing.has_value());
      EXPECT_NEAR(s.landing->impact_speed, 10.95f, 0.4f);
    }
  }
  // The 18th tick, counted from 0.
  EXPECT_EQ(take_off, 17);  // 0.3 s of crouch
  // v * v / (2 * g) = 120 / 40 gives 3 m; moving in whole ticks loses about 0.09 of that.
  EXPECT_NEAR(apex, 2.909f, 0.1f);
  EXPECT_NEAR(static_cast<float>(landed - take_off) * kDt, 2.0f * 10.954452f / 20.0f, 0.05f);
  EXPECT_EQ(y.mechs[0].jump_count, 1u);
  EXPECT_EQ(y.mechs[0].fuel, 1.0f);  // a jump needs no fuel
}

TEST(MechJets, HeldJumpBurnsFuelAndClimbs) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  m.jets = true;
  // Covers the crouch up to the take-off, so the next 60 ticks all burn: 1 s out of 3.2 leaves
  // about 0.69 of the fuel.
  y.run(18, {jumping()});
  ASSERT_TRUE(y.mechs[0].airborne);
  y.run(60, {jumping()});
  const Mech& s = y.mechs[0];
  EXPECT_TRUE(s.thrusting);
  EXPECT_EQ(s.burst_count, 1u);
  EXPECT_NEAR(s.fuel, 1.0f - 60.0f * kDt / 3.2f, 0.02f);
  EXPECT_GT(s.pos.y, 5.0f);  // well above a plain jump's apex

  Yard dry;
  Mech& e = dry.add(0.0f, 0.0f);
  e.model = 0;
  e.jets = true;
  e.fuel = 0.0f;
  e.ground_time = 0.0f;  // just landed: no refill yet
  // 18 ticks of crouch and 22 in the air. A plain jump lasts about 66 ticks, so the mech has not
  // landed and cannot have jumped twice.
  dry.run(40, {jumping()});
  EXPECT_EQ(dry.mechs[0].jump_count, 1u);  // it still jumps
  EXPECT_FALSE(dry.mechs[0].thrusting);
  EXPECT_EQ(dry.mechs[0].burst_count, 0u);
}

TEST(MechJets, BlockedCrouchIsCancelled) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  m.jets = true;
  y.tick({jumping()});
  ASSERT_TRUE(y.mechs[0].jump_charging);
  y.mechs[0].stun_timer = 1.0f;
  // Longer than the 18 ticks of crouch, so an uncancelled jump would have left the ground, but
  // shorter than the 1 s stun.
  y.run(30);
  EXPECT_FALSE(y.mechs[0].jump_charging);
  EXPECT_FALSE(y.mechs[0].airborne);
}

}  // namespace
}  // namespace kor
