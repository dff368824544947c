/*
 * Drives mechs over a Yard with constant orders for a fixed number of ticks, 60 to the second, and
 * checks their speed, turn rate or leg direction at the end. Each test sets the mech up through
 * the reference from add before the run, and reads it back from the yard's list after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/mech_yard.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

using test::hspeed;

struct SpeedCase {
  const char* name;
  bool player;
  std::uint8_t kind;
  Legs legs;
  float want;
};

TEST(MechWalk, ConstantMoveReachesTopSpeed) {
  const SpeedCase cases[] = {
      {"walker", true, 0, Legs::Walker, 6.4f},      {"strider", true, 0, Legs::Strider, 8.0f},
      {"stompers", true, 0, Legs::Stompers, 4.8f},  {"strider mk2", true, 0, Legs::StriderMk2, 8.0f},
      {"standard bot", false, 0, Legs::Walker, 3.9f}, {"brawler", false, 1, Legs::Walker, 7.2f},
      {"artillery", false, 2, Legs::Walker, 3.4f},  {"heavy", false, 3, Legs::Walker, 2.7f},
  };
  for (const SpeedCase& c : cases) {
    Yard y;
    Mech& m = y.add(0.0f, -100.0f, 0.0f, c.player, c.kind);
    m.apply_legs(c.legs);
    m.model = 0;
    y.run(600, {moving(0.0f, 3.0f)});  // a move longer than 1 counts as 1
    const Mech& after = y.mechs[0];
    EXPECT_NEAR(hspeed(after), c.want, 0.01f * c.want) << c.name;
    EXPECT_NEAR(after.vel.x, 0.0f, 1e-3f) << c.name;
    // 600 ticks are 10 s, so top speed from the start would cover 10 times the speed; 8 times
    // leaves room for speeding up. The walker must get past -100 + 51.2 = -48.8.
    EXPECT_GT(after.pos.z, -100.0f + 8.0f * c.want) << c.name;
  }
}

TEST(MechWalk, SpeedsUpAtTheAccelerationRate) {
  // 63 % of the target after 1 / rate: the player 2.3, bots 1.5.
  for (const bool player : {true, false}) {
    Yard y;
    Mech& m = y.add(0.0f, 0.0f, 0.0f, player, 0);
    m.model = 0;
    const float top = m.speed;
    // 26 ticks for the player (60 / 2.3 = 26.1) and 40 for bots. The 0.632 below is 1 - 1/e, the
    // share an exponential approach has covered by then.
    const int ticks = static_cast<int>(std::lround(60.0f / (player ? 2.3f : 1.5f)));
    y.run(ticks, {moving(0.0f, 1.0f)});
    EXPECT_NEAR(hspeed(y.mechs[0]) / top, 0.632f, 0.02f) << player;
  }
}

struct TurnCase {
  const char* name;
  bool player;
  std::uint8_t kind;
  float limit;
};

TEST(MechWalk, TorsoTurnsAtItsRate) {
  const TurnCase cases[] = {
      {"player", true, 0, 1.75f}, {"standard", false, 0, 1.15f}, {"brawler", false, 1, 1.6f},
      {"artillery", false, 2, 1.0f}, {"heavy", false, 3, 0.5f},
  };
  for (const TurnCase& c : cases) {
    Yard y;
    Mech& m = y.add(0.0f, 0.0f, 0.0f, c.player, c.kind);
    // The small x settles the side, as straight behind is equally far both ways. 90 ticks at the
    // fastest rate turn 1.75 * 1.5 = 2.6 rad, short of the 3.13 needed, so the torso is still
    // turning when it is read.
    m.aim = Vec3{-0.5f, 0.0f, -40.0f};  // almost straight behind, to the left
    y.run(90);
    EXPECT_NEAR(y.mechs[0].turn_rate, -c.limit, 0.02f * c.limit) << c.name;
    // Overheated: half the limit.
    Yard hot;
    Mech& h = hot.add(0.0f, 0.0f, 0.0f, c.player, c.kind);
    h.aim = Vec3{-0.5f, 0.0f, -40.0f};
    h.overheat_timer = 100.0f;
    hot.run(90);
    EXPECT_NEAR(hot.mechs[0].turn_rate, -0.5f * c.limit, 0.02f * c.limit) << c.name;
  }
}

TEST(MechWalk, LegsFactorAndOverheatCutTheSpeed) {
  struct Case {
    const char* name;
    float left, right;
    float overheat;
    float factor;
  };
  const Case cases[] = {
      {"whole", 1.0f, 1.0f, 0.0f, 1.0f},       {"worn leg", 0.4f, 1.0f, 0.0f, 0.8f},
      {"one leg lost", 0.0f, 1.0f, 0.0f, 0.28f}, {"both lost", 0.0f, 0.0f, 0.0f, 0.0f},
      {"overheated", 1.0f, 1.0f, 100.0f, 0.4f},
  };
  for (const Case& c : cases) {
    Yard y;
    Mech& m = y.add(0.0f, 0.0f);
    m.model = 0;
    m.part_health[2] *= c.left;
    m.part_health[3] *= c.right;
    m.overheat_timer = c.overheat;
    y.run(600, {moving(0.0f, 1.0f)});
    // The tolerance is absolute because the wanted speed is 0 with both legs lost, where a
    // relative one would leave no room.
    EXPECT_NEAR(hspeed(y.mechs[0]), 6.4f * c.factor, 0.05f) << c.name;
  }
}

TEST(MechWalk, UphillBrakesDownhillDoesNot) {
  // 0.8 m per metre up toward +z, then down on the far side.
  const auto ridge = [](float, float z) { return z < 0.0f ? 0.8f * (z + 60.0f) : 0.8f * (60.0f - z); };
  const auto run = [&](float start_z) {
    Yard y(ridge);
    Mech& m = y.add(0.0f, start_z);
    m.model = 0;
    // 4 s at 6.4 cover at most 25.6 m, so the mech that starts at -55 is still climbing at the
    // end, well before the crest at z = 0.
    y.run(240, {moving(0.0f, 1.0f)});
    return hspeed(y.mechs[0]);
  };
  EXPECT_LT(run(-55.0f), 0.8f * 6.4f);            // climbing
  EXPECT_NEAR(run(5.0f), 6.4f, 0.05f);            // going down
}

TEST(MechWalk, LegsFaceTheWalkAndStayNearTheTorsoAtRest) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  m.aim = Vec3{0.0f, 0.0f, 1.0e5f};  // far ahead: the torso keeps facing +z
  y.run(300, {moving(1.0f, 0.0f)});  // sideways: the legs turn toward +x
  EXPECT_NEAR(wrap_angle(y.mechs[0].legs_yaw - kPi / 2.0f), 0.0f, 0.05f);
  y.run(300, {moving(0.0f, -1.0f)});  // straight back: the legs face the torso's way
  EXPECT_NEAR(wrap_angle(y.mechs[0].legs_yaw), 0.0f, 0.1f);
  Yard idle;
  Mech& i = idle.add(0.0f, 0.0f);
  i.aim = Vec3{-40.0f, 0.0f, 0.0f};  // the torso turns a quarter turn, the legs follow
  idle.run(300);
  // The quarter turn is 1.57 rad, more than the 1.45 allowed between torso and legs, so legs that
  // stood still would fail.
  EXPECT_LE(std::fabs(wrap_angle(idle.mechs[0].heading - idle.mechs[0].legs_yaw)), 1.45f + 1e-4f);
}

}  // namespace
}  // namespace kor
