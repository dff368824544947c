#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/mech/obstacles.h"

namespace kor {
namespace {

float speed(obstacles::Velocity v) { return std::hypot(v.x, v.z); }

TEST(Steering, UnchangedCases) {
  const std::vector<ObstacleCircle> one{{0.0f, 10.0f, 1.0f, 0.0f}};
  auto v = obstacles::steer_around(one, 0.0f, 0.0f, 0.0009f, 0.0f);
  EXPECT_EQ(v.x, 0.0009f);
  v = obstacles::steer_around({}, 0.0f, 0.0f, 0.0f, 5.0f);
  EXPECT_EQ(v.z, 5.0f);
  // At or beyond g + 14 = 17.6 m ahead, or behind: no steering.
  for (const float ahead : {17.6f, 30.0f, -5.0f}) {
    const std::vector<ObstacleCircle> o{{1.0f, ahead, 1.0f, 0.0f}};
    v = obstacles::steer_around(o, 0.0f, 0.0f, 0.0f, 5.0f);
    EXPECT_EQ(v.x, 0.0f) << ahead;
    EXPECT_EQ(v.z, 5.0f) << ahead;
  }
}

TEST(Steering, InsidePushesStraightOut) {
  const std::vector<ObstacleCircle> o{{1.0f, 0.0f, 1.0f, 0.0f}};
  for (const auto& [vx, vz] : {std::pair{5.0f, 0.0f}, {0.0f, -5.0f}, {-3.0f, 4.0f}}) {
    const auto v = obstacles::steer_around(o, 0.0f, 0.0f, vx, vz);
    EXPECT_NEAR(v.x, -5.0f, 1e-5f);
    EXPECT_NEAR(v.z, 0.0f, 1e-5f);
  }
  // Standing on the centre keeps direction and speed.
  const auto v = obstacles::steer_around(o, 1.0f, 0.0f, 3.0f, 4.0f);
  EXPECT_EQ(v.x, 3.0f);
  EXPECT_EQ(v.z, 4.0f);
}

TEST(Steering, AheadBendsKeepingSpeed) {
  // 17 m ahead, 1 m to the side: k = 1 - 1 / 3.6.
  const std::vector<ObstacleCircle> o{{1.0f, 17.0f, 1.0f, 0.0f}};
  const auto v = obstacles::steer_around(o, 0.0f, 0.0f, 0.0f, 5.0f);
  const float k = 1.0f - 1.0f / 3.6f;
  const float l = std::hypot(1.0f, 17.0f);
  float sx = -17.0f / l, sz = 1.0f / l;  // (-h.z, h.x) / l, flipped toward the path
  if (sz < 0.0f) sx = -sx, sz = -sz;
  const float bx = (k + 0.4f) * sx, bz = (k + 0.4f) * sz + (1.0f - k);
  const float bl = std::hypot(bx, bz);
  EXPECT_NEAR(v.x, 5.0f * bx / bl, 1e-5f);
  EXPECT_NEAR(v.z, 5.0f * bz / bl, 1e-5f);
  EXPECT_NEAR(speed(v), 5.0f, 1e-5f);

  // Straight ahead: a full right angle toward (-h.z, h.x).
  const std::vector<ObstacleCircle> dead{{0.0f, 10.0f, 1.0f, 0.0f}};
  const auto r = obstacles::steer_around(dead, 0.0f, 0.0f, 0.0f, 2.0f);
  EXPECT_NEAR(r.x, -2.0f, 1e-5f);
  EXPECT_NEAR(r.z, 0.0f, 1e-5f);
}

TEST(Steering, FirstTriggeringObstacleDecides) {
  const std::vector<ObstacleCircle> far_first{{1.0f, 15.0f, 1.0f, 0.0f}, {0.5f, 0.0f, 1.0f, 0.0f}};
  const auto v = obstacles::steer_around(far_first, 0.0f, 0.0f, 0.0f, 5.0f);
  EXPECT_GT(v.z, 0.0f);  // bent by the far one, not pushed out by the near one
  EXPECT_LT(v.x, 0.0f);
}

}  // namespace
}  // namespace kor
