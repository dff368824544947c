#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/fixtures/events.h"
#include "sim/fixtures/mech_yard.h"

namespace kor {
namespace {

using test::count_kind;

using test::moving;
using test::Yard;

TEST(MechFootfall, DryGroundMarksWaterSplashes) {
  struct Case {
    const char* name;
    float height;
    bool water;
  };
  const Case cases[] = {{"dry", 0.5f, false}, {"water", -1.0f, true}};
  for (const Case& c : cases) {
    Yard y([&](float, float) { return c.height; });
    Mech& m = y.add(0.0f, 0.0f);
    const std::vector<std::uint8_t> marks = y.ground.marks;
    const float vy = m.body_height_vel;
    MechStepContext ctx = y.context();
    mech::foot_contact(m, 1, 1.0f, ctx);
    EXPECT_EQ(y.ground.marks != marks, !c.water) << c.name;  // a footprint only on dry ground
    EXPECT_EQ(y.fx.ripples.next, c.water ? 1u : 0u) << c.name;
    EXPECT_EQ(count_kind(y.events, 10), c.water ? 1u : 0u) << c.name;
    ASSERT_EQ(count_kind(y.events, 0), 1u) << c.name;
    const auto step = std::find_if(y.events.begin(), y.events.end(), [](const WorldEvent& e) { return e.kind() == 0; });
    EXPECT_EQ(step->variant(), c.water ? 1 : 0) << c.name;
    EXPECT_EQ(step->f32_at(16), 1.0f) << c.name;  // the player's full weight
    EXPECT_EQ(count_kind(y.events, event_kind::kNoise), 1u) << c.name;
    EXPECT_NEAR(m.body_height_vel, vy - 0.95f, 1e-5f) << c.name;
    EXPECT_NEAR(m.body_spin[1], 0.06f, 1e-6f) << c.name;  // the right foot rolls right
  }
}

// A footfall shakes the standing trees whose base lies within 5 m of the foot, the nearer the
// harder, in the grid's order (x columns, then z rows); the cells meet at x = 0 and z = 0.
TEST(MechFootfall, ShakesTheTreesWithinFiveMetres) {
  struct Tree {
    const char* name;
    float x, z;
    bool fallen;
    float rate;  // shake rate after the footfall
  };
  const Vec3 foot{-0.5f, 0.0f, 0.5f};
  const auto rate_at = [](float d) { return (1.0f - d / 5.0f) * 0.02f; };
  const Tree trees[] = {
      {"3.2 m off, the next column, the row before", 2.5f, -0.5f, false, rate_at(std::sqrt(10.0f))},
      {"2 m off", -2.5f, 0.5f, false, rate_at(2.0f)},
      {"4.5 m off, the row before", -0.5f, -4.0f, false, rate_at(4.5f)},
      {"5 m off", 4.5f, 0.5f, false, 0.0f},
      {"6.5 m off, in a cell the lookup takes", -0.5f, 7.0f, false, 0.0f},
      {"fallen, 1 m off", -1.5f, 0.5f, true, 0.0f},
  };
  Yard y;
  Mech& m = y.add(-0.5f, -1.0f);
  for (const Tree& t : trees) y.trees.trees[y.add_tree(t.x, t.z, 20.0f)].fallen = t.fallen ? 1 : 0;
  m.feet[1].planted = foot;
  MechStepContext ctx = y.context();
  mech::foot_contact(m, 1, 1.0f, ctx);
  for (std::size_t i = 0; i < std::size(trees); ++i)
    EXPECT_EQ(y.trees.trees[i].shake_rate, trees[i].rate) << trees[i].name;
  EXPECT_EQ(y.trees.shaking, (std::vector<std::uint32_t>{2, 1, 0}));
}

// Past the classic model a heavier footfall throws more dust: 7 puffs, and 12 for each unit of
// weight over 1, at most 12 more; a weight that is not a number throws the 7.
TEST(MechFootfall, DustGrowsWithTheWeightUpToACap) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float weight;
    std::size_t puffs;
  };
  const Case cases[] = {{0.55f, 7},  {1.0f, 7},     {1.55f, 13}, {2.0f, 19},
                        {1.0e5f, 19}, {kInf, 19}, {-kInf, 7},  {std::numeric_limits<float>::quiet_NaN(), 7}};
  for (const Case& c : cases) {
    Yard y([](float, float) { return 0.5f; });
    Mech& m = y.add(0.0f, 0.0f);
    m.model = 1;
    MechStepContext ctx = y.context();
    mech::foot_contact(m, 1, c.weight, ctx);
    const auto dust = std::count_if(y.fx.billow.particles.begin(), y.fx.billow.particles.end(), [](const fx::Particle& p) {
      return p.color == glm::vec3(0.36f, 0.29f, 0.2f);
    });
    EXPECT_EQ(static_cast<std::size_t>(dust), c.puffs) << c.weight;
  }
}

TEST(MechFootfall, SandTakesThePrint) {
  Yard y;
  y.sand = Sand::make(0.0f, 0.0f, 0.62f);
  Mech& m = y.add(0.0f, 0.0f);
  const float before = m.feet[0].planted.y;
  MechStepContext ctx = y.context();
  mech::foot_contact(m, 0, 1.0f, ctx);
  const float depth = 0.14f + 0.16f;  // firm sand: the weight term only
  EXPECT_NEAR(m.feet[0].planted.y, before - 0.75f * depth, 1e-5f);
  EXPECT_EQ(m.feet[0].drawn, m.feet[0].planted);
  ASSERT_EQ(y.sand->footfalls.size(), 1u);
  EXPECT_EQ(y.sand->footfalls[0].weight, 1.0f);
  EXPECT_LT(y.sand->depth_at(m.feet[0].planted.x + 0.28f * math::sin(m.legs_yaw), m.feet[0].planted.z), 0.0f);
}

// On snowy ground a foot packs the snow by the strongest drift under it (the warmth of the
// effects' marks): that less 0.25, times 1.3 x 0.8, unless more is left of the last packing.
TEST(MechFootfall, SnowPacksByTheStrongestDriftUnderTheFoot) {
  struct Case {
    const char* name;
    float offset;  // of the strong drift from the foot, along x
    float warmth, snow;
  };
  const Case cases[] = {
      {"on the strong drift", 0.0f, 0.9f, (0.9f - 0.25f) * 1.04f},
      {"halfway out of it", 1.0f, 0.5625f * 0.9f, (0.5625f * 0.9f - 0.25f) * 1.04f},
      {"off it: the weak wide drift packs less than is left", 3.0f, 0.3f, 0.55f * 0.2f},
  };
  for (const Case& c : cases) {
    Yard y;
    y.fx.snowy = 1;
    Mech& m = y.add(0.0f, 0.0f);
    m.feet[0].snow = 0.2f;
    const Vec3 at = m.feet[0].planted;
    y.fx.warm.push_back(fx::WarmMark{at + Vec3{c.offset, 0.0f, 0.0f}, 2.0f, 0.9f, 1.0f, 0.0f});
    y.fx.warm.push_back(fx::WarmMark{at, 6.0f, 0.3f, 1.0f, 0.0f});
    EXPECT_FLOAT_EQ(fx::warmth_at(y.fx, at), c.warmth) << c.name;
    MechStepContext ctx = y.context();
    mech::foot_contact(m, 0, 1.0f, ctx);
    EXPECT_NEAR(m.feet[0].snow, c.snow, 1e-6f) << c.name;
  }
}

TEST(MechShove, PushStunAndKickCancel) {
  Mech m = test::standing();
  m.stun_timer = 2.0f;
  m.stun_length = 2.0f;
  m.kick_phase = 0;
  m.kick_leg = 1;
  m.kick_from = Vec3{1.0f, 0.2f, 0.0f};
  m.feet[1].swinging = true;
  m.feet[1].drawn = Vec3{1.0f, 1.5f, 2.0f};
  m.dodge_burn = 0.2f;
  m.shove(Vec3{0.0f, 0.0f, 1.0f}, 3.0f, 0.5f, 0.1f);
  EXPECT_EQ(m.vel, Vec3(0.0f, 0.0f, 3.0f));
  EXPECT_EQ(m.stun_timer, 2.0f);  // a shorter stun leaves the running one
  EXPECT_EQ(m.kick_phase, 2);
  EXPECT_FALSE(m.feet[1].swinging);
  EXPECT_EQ(m.feet[1].planted, Vec3(1.0f, 0.2f, 2.0f));  // no higher than where the kick began
  EXPECT_EQ(m.dodge_burn, 0.0f);
  EXPECT_NEAR(m.shove_lean[0], 0.1f, 1e-6f);
  EXPECT_NEAR(m.body_height_vel, -0.45f - 1.4f, 1e-5f);
  m.shove(Vec3{1.0f, 0.0f, 0.0f}, 0.0f, 3.0f, 0.0f);
  EXPECT_EQ(m.stun_timer, 3.0f);
  EXPECT_EQ(m.stun_length, 3.0f);
  EXPECT_EQ(m.legs_lost(), 0);
  m.part_health[2] = 0.0f;
  EXPECT_EQ(m.legs_lost(), 1);
}

TEST(MechPushOut, DeepWaterBrakesToAFifth) {
  Yard y([](float, float z) { return z > 4.0f ? -3.0f : 0.5f; });
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  m.vel = Vec3{0.0f, 0.0f, 6.0f};
  float slowest = 10.0f;
  for (int k = 0; k < 120; ++k) {
    y.tick({moving(0.0f, 1.0f)});
    slowest = std::min(slowest, y.mechs[0].vel.z);
  }
  EXPECT_LT(slowest, 0.5f);
  EXPECT_LT(y.mechs[0].pos.z, 6.0f);  // it only creeps down the bank, 12 m short of where it would be
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// A lake yard whose pit grid is open over the rectangle x0..x1, z0..z1.
test::Yard lake_with_hole(float x0, float x1, float z0, float z1) {
  test::Yard y([](float, float) { return 0.5f; }, Map::Lake);
  y.ground.pits = pits::PitGrid::zeroed();
  for (int j = 0; j < pits::kGrid; ++j) {
    const float z = static_cast<float>(j) * 0.3125f - 260.0f;
    if (z < z0 || z > z1) continue;
    for (int i = 0; i < pits::kGrid; ++i) {
      const float x = static_cast<float>(i) * 0.3125f - 260.0f;
      if (x >= x0 && x <= x1)
        y.ground.pits->cells[static_cast<std::size_t>(j) * pits::kGrid + static_cast<std::size_t>(i)] = 255;
    }
  }
  return y;
}

TEST(MechPushOut, LakePitsTurnOrStopTheWalk) {
  // A narrow hole where the look-ahead (1.5 m at 6.4 m/s) lands: the walk is turned off it and slowed.
  test::Yard narrow = lake_with_hole(-0.6f, 0.6f, 1.0f, 2.0f);
  Mech& a = narrow.add(0.0f, 0.0f);
  a.model = 0;
  a.vel = Vec3{0.0f, 0.0f, 6.4f};
  narrow.tick({moving(0.0f, 1.0f)});
  const Mech& s = narrow.mechs[0];
  EXPECT_NEAR(std::hypot(s.vel.x, s.vel.z), 0.6f * 6.4f, 0.05f);
  EXPECT_NEAR(std::atan2(-s.vel.x, s.vel.z), 0.7994f, 0.01f);  // 45.8 degrees to the left

  // A wide one: both turns fail and the mech stops.
  test::Yard wide = lake_with_hole(-30.0f, 30.0f, 0.8f, 30.0f);
  Mech& b = wide.add(0.0f, 0.0f);
  b.model = 0;
  b.vel = Vec3{0.0f, 0.0f, 6.4f};
  wide.tick({moving(0.0f, 1.0f)});
  EXPECT_EQ(wide.mechs[0].vel.x, 0.0f);
  EXPECT_EQ(wide.mechs[0].vel.z, 0.0f);
}

}  // namespace
}  // namespace kor
