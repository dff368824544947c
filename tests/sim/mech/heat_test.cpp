/*
 * Follows heat through a mech: add_heat raises it and may start an overheat, and cool_heat, called
 * once a tick, brings it down and runs the timers. The two meet in heat_hold, the time since heat
 * was last added, which picks the slow or the fast cooling rate. Expected times follow from those
 * rates and the tick length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "sim/fixtures/mech_ground.h"
#include "sim/common/num.h"
#include "sim/fx/fx.h"
#include "sim/mech/mech_step.h"

namespace kor {
namespace {

struct HeatCase {
  const char* name;
  bool player;
  Legs legs;
  float start;
  float amount;
  float heat;
  float overheat;
  std::size_t events;
};

TEST(MechStepHeat, AddHeatCapsAndScales) {
  const HeatCase cases[] = {
      {"bot stops short of overheating", false, Legs::Walker, 0.94f, 0.5f, 0.95f, 0.0f, 0},
      {"strider player overheats", true, Legs::Strider, 0.0f, 0.84f, 1.0f, 2.4f, 2},
      {"mk2 strider player overheats", true, Legs::StriderMk2, 0.0f, 0.84f, 1.0f, 2.4f, 2},
      {"walker player keeps the gain", true, Legs::Walker, 0.0f, 0.84f, 0.84f, 0.0f, 0},
      {"stompers player keeps the gain", true, Legs::Stompers, 0.1f, 0.5f, 0.6f, 0.0f, 0},
  };
  for (const HeatCase& c : cases) {
    Mech m = test::standing();
    m.is_player = c.player;
    m.legs = c.legs;
    m.heat = c.start;
    // A stale hold, to show that adding heat sets it back to zero and so restarts the slow
    // cooling.
    m.heat_hold = 3.0f;
    std::vector<WorldEvent> events;
    m.add_heat(c.amount, events);
    EXPECT_FLOAT_EQ(m.heat, c.heat) << c.name;
    EXPECT_EQ(m.overheat_timer, c.overheat) << c.name;
    EXPECT_EQ(m.heat_hold, 0.0f) << c.name;
    // Stops the case on a wrong count, so the indexing below stays in range.
    ASSERT_EQ(events.size(), c.events) << c.name;
    if (c.events == 2) {
      EXPECT_EQ(events[0].kind(), 19);
      EXPECT_EQ(events[1].code(), notice::kOverheat);
    }
  }
}

TEST(MechStepHeat, HeatDuringOverheatIsLost) {
  Mech m = test::standing();
  std::vector<WorldEvent> events;
  m.add_heat(1.0f, events);
  ASSERT_EQ(m.overheat_timer, 2.4f);
  // Lowered by hand to leave room under the cap: the gain must be refused because of the overheat,
  // not because heat is full.
  m.heat = 0.5f;
  m.add_heat(0.3f, events);
  EXPECT_EQ(m.heat, 0.5f);
  EXPECT_EQ(events.size(), 2u);
}

// Cools the given mech itself until its heat is zero and returns the ticks used; the limit keeps a
// mech that never cools from hanging the test.
int ticks_to_cool(Mech& m, float wade, fx::Fx& fx) {
  int n = 0;
  while (m.heat > 0.0f && n < 10000) {
    mech::cool_heat(m, kDt, wade, fx);
    ++n;
  }
  return n;
}

TEST(MechStepHeat, CoolsSlowlyThenFast) {
  fx::Fx fx;
  Mech m = test::standing();
  m.heat = 0.3f;
  for (int i = 0; i < 30; ++i) mech::cool_heat(m, kDt, 0.0f, fx);
  EXPECT_NEAR(m.heat, 0.25f, 0.004f);  // the hold crosses 0.5 s on the last tick
  const int rest = ticks_to_cool(m, 0.0f, fx);
  // 0.5 s at 0.1 a second takes 0.3 down to 0.25, then 0.25 at 0.3 a second takes 0.833 s, 1.333 s
  // together.
  EXPECT_NEAR(static_cast<float>(30 + rest) * kDt, 1.333f, 0.02f);

  Mech wet = test::standing();
  wet.heat = 0.3f;
  // Past the 0.5 s hold from the start, so both mechs cool at the fast rate throughout and the
  // ratio shows the water alone: about 60 ticks on land against 24.
  wet.heat_hold = 1.0f;
  Mech dry = wet;
  const int in_water = ticks_to_cool(wet, 1.0f, fx);
  const int on_land = ticks_to_cool(dry, 0.0f, fx);
  EXPECT_NEAR(static_cast<float>(on_land) / static_cast<float>(in_water), 2.5f, 0.1f);
}

TEST(MechStepHeat, OverheatRunsItsCourse) {
  fx::Fx fx;
  Mech m = test::standing();
  std::vector<WorldEvent> events;
  m.add_heat(1.2f, events);
  int ticks = 0;
  while (m.overheat_timer > 0.0f && ticks < 1000) {
    mech::cool_heat(m, kDt, 0.0f, fx);
    ++ticks;
  }
  EXPECT_NEAR(ticks, 144, 1);  // 2.4 s, rounded up to whole ticks
  EXPECT_NEAR(m.heat, 0.45f, 0.005f);
  // The hold is left at the threshold, which is why the next tick already cools fast.
  EXPECT_EQ(m.heat_hold, 0.5f);
  EXPECT_GT(fx.billow.particles.size() + fx.glow.particles.size(), 0u);  // steam from the vents
  const float after = m.heat;
  mech::cool_heat(m, kDt, 0.0f, fx);
  EXPECT_NEAR(m.heat, after - 0.3f * kDt, 1e-6f);  // the fast fall at once
}

TEST(MechStepHeat, ShockCountsDown) {
  fx::Fx fx;
  Mech m = test::standing();
  m.shock_timer = 0.02f;
  mech::cool_heat(m, kDt, 0.0f, fx);
  EXPECT_NEAR(m.shock_timer, 0.02f - kDt, 1e-6f);
  // About 0.0033 s is left, less than a tick, so the timer must stop at zero and not go negative.
  mech::cool_heat(m, kDt, 0.0f, fx);
  EXPECT_EQ(m.shock_timer, 0.0f);
}

}  // namespace
}  // namespace kor
