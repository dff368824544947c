/*
 * Drives a mech over a yard with a held move command and judges its steps from the outside: which
 * foot lands, where, when, and whether an event reports it. The walk helper gathers the
 * touchdowns, and the tests then check their order and cadence along with the gait state left on
 * the mech. Mechs start at z = -150 and head along +z, so even 10 s at 12.5 m/s, 125 m, ends short
 * of the origin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/fixtures/mech_yard.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

struct Touchdown {
  int tick;
  std::uint8_t foot;
  Vec3 at;
  bool heard;  // a footfall event (kind 0) at the foot in the same tick
};

// Ticks the yard's first mech and records a touchdown for each foot whose bit is set in
// landed_feet after the tick. Both feet are looked at, so one tick can add two records.
std::vector<Touchdown> walk(Yard& y, int ticks, const MechControl& in) {
  std::vector<Touchdown> out;
  for (int k = 0; k < ticks; ++k) {
    const std::size_t before = y.events.size();
    y.tick({in});
    const Mech& m = y.mechs[0];
    for (std::uint8_t i = 0; i < 2; ++i) {
      if (!(m.landed_feet & (1u << i))) continue;
      const Vec3 at = m.feet[i].planted;
      bool heard = false;
      for (std::size_t e = before; e < y.events.size(); ++e) {
        const WorldEvent& ev = y.events[e];
        // The event carries the foot's position; x and z are compared and the height is left out.
        heard = heard || (ev.kind() == 0 && std::fabs(ev.f32_at(4) - at.x) < 1e-4f && std::fabs(ev.f32_at(12) - at.z) < 1e-4f);
      }
      out.push_back({k, i, at, heard});
      // A landing restarts the step clock within the same tick.
      EXPECT_EQ(m.step_timer, 0.0f);
    }
  }
  return out;
}

TEST(MechGait, FeetAlternateAndEachFootfallIsHeard) {
  for (const std::uint8_t model : {std::uint8_t{0}, std::uint8_t{1}, std::uint8_t{3}}) {
    Yard y;
    Mech& m = y.add(0.0f, -150.0f);
    m.model = model;
    const std::vector<Touchdown> downs = walk(y, 600, moving(0.0f, 1.0f));
    // Also guards the look five entries back from the end further down, which would wrap around on
    // a shorter list.
    ASSERT_GT(downs.size(), 10u) << int(model);
    for (std::size_t k = 1; k < downs.size(); ++k) {
      EXPECT_NE(downs[k].foot, downs[k - 1].foot) << int(model) << " at " << downs[k].tick;
      EXPECT_TRUE(downs[k].heard) << int(model);
    }
    const Mech& s = y.mechs[0];
    // Steady walking: each foot lands beside the body on its own side.
    const Vec3 right{math::cos(s.legs_yaw), 0.0f, -math::sin(s.legs_yaw)};
    for (std::size_t i = 0; i < 2; ++i) {
      const Vec3 off = s.feet[i].drawn - s.pos;
      EXPECT_LT(std::hypot(off.x, off.z), 6.0f) << int(model);
      // The side factor flips the sign for one of the feet, so a single test covers both: a
      // crossed foot gives a negative product.
      EXPECT_GT(dot(off, right) * s.feet[i].side, 0.5f) << int(model);
    }
    // Steps come at a walking cadence, well under a second apart.
    const Touchdown& a = downs[downs.size() - 5];
    const Touchdown& b = downs.back();
    // Five touchdowns span four steps: 96 ticks between a and b would give 1.6 s / 4 = 0.4 s a
    // step.
    const float per_step = static_cast<float>(b.tick - a.tick) * kDt / 4.0f;
    EXPECT_GT(per_step, 0.2f) << int(model);
    EXPECT_LT(per_step, 0.8f) << int(model);
    // Model 0 walks without the gait cycle, so its blend and hip lift must stay exactly 0.
    if (model != 0) {
      EXPECT_TRUE(s.gait.cycling);
      EXPECT_GT(s.gait.blend, 0.9f);
    } else {
      EXPECT_FALSE(s.gait.cycling);
      EXPECT_EQ(s.gait.blend, 0.0f);
      EXPECT_EQ(s.gait.hip_lift, 0.0f);
    }
  }
}

TEST(MechGait, StoppingEndsTheCycleAndTheFeetSettle) {
  Yard y;
  Mech& m = y.add(0.0f, -150.0f);
  m.model = 1;
  y.run(300, {moving(0.0f, 1.0f)});
  ASSERT_TRUE(y.mechs[0].gait.cycling);
  y.run(300);
  const Mech& s = y.mechs[0];
  EXPECT_FALSE(s.gait.cycling);
  EXPECT_LT(s.gait.run, 1e-3f);
  EXPECT_FALSE(s.feet[0].swinging);
  EXPECT_FALSE(s.feet[1].swinging);
  EXPECT_LT(std::hypot(s.vel.x, s.vel.z), 0.05f);
}

TEST(MechGait, HardTurnAtARunSkidsAndRecovers) {
  Yard y;
  Mech& m = y.add(0.0f, -150.0f);
  m.model = 1;
  // The aim point is so far off that its direction hardly changes while the mech runs and turns.
  m.aim = Vec3{0.0f, 0.0f, 1.0e5f};
  y.run(300, {moving(0.0f, 1.0f)});  // running forward, 12.5 m/s
  ASSERT_GT(std::hypot(y.mechs[0].vel.x, y.mechs[0].vel.z), 11.0f);
  const std::size_t before = y.events.size();
  bool skidded = false;
  for (int k = 0; k < 120; ++k) {
    y.tick({moving(1.0f, 0.0f)});
    // The skid is over before the loop ends, so it is noted as it happens.
    skidded = skidded || y.mechs[0].gait.mode == 1;
  }
  EXPECT_TRUE(skidded);
  std::size_t slides = 0;
  for (std::size_t e = before; e < y.events.size(); ++e) slides += y.events[e].kind() == 15 ? 1 : 0;
  // One skid reports one slide, not one for each tick it lasts.
  EXPECT_EQ(slides, 1u);
  EXPECT_EQ(y.mechs[0].gait.mode, 0);
  EXPECT_GT(y.mechs[0].vel.x, 3.0f);  // it came out heading the new way
}

TEST(MechGait, LostLegStepsShortAndLimps) {
  Yard y;
  Mech& m = y.add(0.0f, -150.0f);
  m.model = 1;
  m.part_health[2] = 0.0f;
  const std::vector<Touchdown> downs = walk(y, 600, moving(0.0f, 1.0f));
  EXPECT_FALSE(y.mechs[0].gait.cycling);  // the cycle does not run on one leg
  // The 6.4 cancels out: 0.28 x 12.5 = 3.5 m/s, a little over a quarter of the full run.
  EXPECT_NEAR(std::hypot(y.mechs[0].vel.x, y.mechs[0].vel.z), 0.28f * 6.4f * 12.5f / 6.4f, 0.1f);
  EXPECT_GT(downs.size(), 4u);
}

}  // namespace
}  // namespace kor
