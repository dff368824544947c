/*
 * Pins the storm front's density and approach at chosen points along its axis of travel, then the
 * height of a desert prop's marker and the yaw and pitch of a look from one point to another. The
 * front's queries take the time as an argument, so one unchanged front can be asked about places
 * ahead of it, inside it and behind it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

#include "sim/desert.h"
#include "sim/storm.h"

namespace kor {
namespace {

// A point at a given position along the front's axis.
glm::vec2 on_axis(float a) { return {a * 0.82110924f, a * -0.57077104f}; }

TEST(StormFront, DensityAndApproach) {
  StormFront front{1, 10.0f, -50.0f, 40.0f};
  const float t = 20.0f;  // leading edge at (20 - 10) * 9 - 50 = 40
  const glm::vec2 edge = on_axis(40.0f);
  EXPECT_NEAR(front.density_at(edge.x, edge.y, t), 0.0f, 1e-5f);
  EXPECT_NEAR(front.approach_at(edge.x, edge.y, t), 1.0f, 1e-5f);
  // 28 behind the edge (40 - 12) the density has climbed from 0 to its full 1.
  const glm::vec2 inside = on_axis(12.0f);
  EXPECT_NEAR(front.density_at(inside.x, inside.y, t), 1.0f, 1e-5f);
  // 85 ahead of the edge the approach is down to half, and at 300, which is 260 ahead, it is gone.
  const glm::vec2 ahead = on_axis(125.0f);
  EXPECT_NEAR(front.approach_at(ahead.x, ahead.y, t), 0.5f, 1e-5f);
  EXPECT_EQ(front.density_at(ahead.x, ahead.y, t), 0.0f);
  const glm::vec2 far_ahead = on_axis(300.0f);
  EXPECT_EQ(front.approach_at(far_ahead.x, far_ahead.y, t), 0.0f);
  const glm::vec2 passed = on_axis(-40.0f);  // trailing soft edge ends at 40 - 40 - 28 = -28
  EXPECT_EQ(front.approach_at(passed.x, passed.y, t), 0.0f);
  EXPECT_EQ(front.density_at(passed.x, passed.y, t), 0.0f);

  StormFront idle = front;
  idle.flags = 0;
  EXPECT_EQ(idle.density_at(inside.x, inside.y, t), 0.0f);
  EXPECT_EQ(idle.approach_at(edge.x, edge.y, t), 0.0f);

  // A front only 20 deep begins its trailing fade before the 28 of its leading ramp is done, so
  // the density peaks short of 1.
  StormFront thin{1, 0.0f, 0.0f, 20.0f};
  float densest = 0.0f;
  for (float a = -100.0f; a < 100.0f; a += 0.5f) {
    const glm::vec2 p = on_axis(a);
    densest = std::max(densest, thin.density_at(p.x, p.y, 0.0f));
  }
  EXPECT_LT(densest, 0.99f);
  EXPECT_GT(densest, 0.7f);
}

TEST(DesertQueries, MarkerAndLookAngles) {
  DesertProp prop;
  prop.x = 3.0f;
  prop.y = 10.0f;
  prop.z = -4.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 11.05f);
  prop.progress = 1.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 12.15f);
  // Progress lifts the marker from 1.05 to 2.15 above the prop and is capped at 1, so 7 gives the
  // same height.
  prop.progress = 7.0f;
  EXPECT_FLOAT_EQ(prop.marker_point().y, 12.15f);
  EXPECT_EQ(prop.marker_point().x, 3.0f);
  EXPECT_EQ(prop.marker_point().z, -4.0f);

  const auto flat = desert::look_angles({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f});
  EXPECT_FLOAT_EQ(flat.yaw, 0.7853982f);
  EXPECT_EQ(flat.pitch, 0.0f);
  const auto up = desert::look_angles({5.0f, 0.0f, 5.0f}, {5.0f, 10.0f, 5.0f});
  EXPECT_FLOAT_EQ(up.pitch, std::atan2(10.0f, 0.001f));  // the 0.001 m floor
  const auto down = desert::look_angles({5.0f, 10.0f, 5.0f}, {5.0f, 0.0f, 5.0f});
  EXPECT_FLOAT_EQ(down.pitch, -std::atan2(10.0f, 0.001f));
  // A vertical look has no horizontal offset to take a yaw from, yet the result must still be a
  // number.
  EXPECT_FALSE(std::isnan(up.yaw));
}

}  // namespace
}  // namespace kor
