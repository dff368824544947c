// The framing penalty: how far points fall outside a camera's picture; the byte id step.
#include "sim/camera/framing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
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

TEST(Framing, OneItemAgainstItsOwnRectangle) {
  const framing::FramingCamera cam;
  struct Case {
    const char* name;
    framing::FramedItem item;
    float want;
  };
  const Case cases[] = {
      {"centred", {glm::vec2{-0.8f}, glm::vec2{0.8f}, {0.0f, 0.0f, 10.0f}, 1.0f}, -0.8f},
      {"on its edge", {glm::vec2{-0.5f}, glm::vec2{0.5f}, {5.0f, 0.0f, 10.0f}, 1.0f}, 0.0f},
      // A small item would have a margin in the list form: here none.
      {"no margin for a small item", {glm::vec2{-0.5f}, glm::vec2{0.5f}, {10.0f, 0.0f, 10.0f}, 0.1f}, 0.5f},
      {"a rectangle off the centre", {{0.0f, 0.5f}, {1.0f, 1.0f}, {0.0f, 0.0f, 10.0f}, 1.0f}, 0.5f},
      {"behind the camera", {glm::vec2{-1.0f}, glm::vec2{1.0f}, {0.0f, 0.0f, -5.0f}, 0.3f}, 0.6f},
      {"less than 1 deep", {glm::vec2{-1.0f}, glm::vec2{1.0f}, {0.0f, 0.0f, 0.5f}, 2.0f}, 4.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(framing::item_penalty(c.item, cam), c.want) << c.name;
}

TEST(Framing, ByteIdStepSkipsTakenValuesAndEnds) {
  std::vector<std::uint8_t> every(256);
  for (std::size_t v = 0; v < every.size(); ++v) every[v] = static_cast<std::uint8_t>(v);
  struct Case {
    const char* name;
    framing::ByteRange range;
    std::vector<std::uint8_t> taken;
    std::vector<std::uint8_t> want;  // every value the steps yield, in order
  };
  const Case cases[] = {
      {"nothing taken", {3, 6}, {}, {3, 4, 5, 6}},
      {"taken values skipped", {3, 8}, {4, 8, 5, 200}, {3, 6, 7}},
      {"a single value", {9, 9}, {}, {9}},
      {"the top of the byte range", {253, 255}, {254}, {253, 255}},
      {"the whole byte range", {0, 255}, {}, every},
      {"fully taken", {1, 3}, {3, 2, 1}, {}},
      {"start past the end", {7, 6}, {}, {}},
  };
  for (const Case& c : cases) {
    framing::ByteRange r = c.range;
    std::vector<std::uint8_t> got;
    for (int guard = 0; guard < 300; ++guard) {
      const std::optional<std::uint8_t> v = framing::next_free_byte(r, c.taken);
      if (!v) break;
      got.push_back(*v);
    }
    EXPECT_EQ(got, c.want) << c.name;
    EXPECT_FALSE(framing::next_free_byte(r, c.taken)) << c.name << ": an exhausted range stays so";
  }
  // Each step moves the range on past the value it gave.
  framing::ByteRange r{10, 20};
  const std::vector<std::uint8_t> taken{10, 11};
  EXPECT_EQ(framing::next_free_byte(r, taken), 12);
  EXPECT_EQ(r.start, 13);
  EXPECT_FALSE(r.exhausted);
}

}  // namespace
}  // namespace kor
