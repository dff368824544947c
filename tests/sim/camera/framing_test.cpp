// The framing penalty: how far points fall outside a camera's picture.
#include "sim/camera/framing.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace kor {
namespace {

TEST(Framing, PointsOutsideThePictureByTheirWeightedMargin) {
  // Looking down +z from the origin; the picture spans -1..1 of offset over depth on both axes.
  const framing::FramingCamera cam;
  const glm::vec2 lo{-1.0f}, hi{1.0f};
  constexpr float kNone = -std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    glm::vec4 point;
    float want;
  };
  const Case cases[] = {
      {"centred", {0.0f, 0.0f, 10.0f, 1.0f}, -1.0f},
      {"on the right edge", {10.0f, 0.0f, 10.0f, 1.0f}, 0.0f},
      {"half a width out above", {0.0f, 15.0f, 10.0f, 1.0f}, 0.5f},
      {"a light point's margin", {15.0f, 0.0f, 10.0f, 0.75f}, -0.5f},
      {"no weight, four more of margin", {30.0f, 0.0f, 10.0f, 0.0f}, -2.0f},
      {"behind the camera", {0.0f, 0.0f, -5.0f, 0.7f}, 1.4f},
      {"less than 1 deep", {0.0f, 0.0f, 0.5f, 1.0f}, 2.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(framing::penalty({&c.point, 1}, cam, lo, hi, kNone), c.want) << c.name;

  // The largest over the list, from the caller's value; a point that is not a number never counts.
  const std::vector<glm::vec4> list{{0.0f, 0.0f, 10.0f, 1.0f},
                                    {std::numeric_limits<float>::quiet_NaN(), 0.0f, 10.0f, 1.0f},
                                    {0.0f, 15.0f, 10.0f, 1.0f}};
  EXPECT_FLOAT_EQ(framing::penalty(list, cam, lo, hi, kNone), 0.5f);
  EXPECT_FLOAT_EQ(framing::penalty(list, cam, lo, hi, 3.0f), 3.0f);
  EXPECT_EQ(framing::penalty({&list[1], 1}, cam, lo, hi, kNone), kNone);

  // The near depth, the centre and the scale: a picture twice as wide, shifted right by 1.
  framing::FramingCamera wide;
  wide.near = 2.0f;
  wide.centre = {1.0f, 0.0f};
  wide.scale = {2.0f, 1.0f};
  const glm::vec4 p{17.0f, 0.0f, 10.0f, 1.0f};  // 8 deep: (17 - 1) / 16 = 1, on the edge
  EXPECT_FLOAT_EQ(framing::penalty({&p, 1}, wide, lo, hi, kNone), 0.0f);
}

}  // namespace
}  // namespace kor
