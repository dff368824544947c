// The touch controls for the screen sizes the game meets.
#include <gtest/gtest.h>

#include <cmath>

#include "app/input/touch_layout.h"

namespace kor::touch {
namespace {

// Expected values for one screen. r is the radius of the salvo button, and the other small buttons
// are checked as fractions of it.
struct SizeCase {
  float w, h;
  float size, fire_x, fire_y, r, stick_x;
};

TEST(TouchLayout, SizesAndPlacesTheControls) {
  const SizeCase cases[] = {
      {1440, 810, 72.0f, 1266.4f, 666.8f, 44.64f, 173.6f},   // landscape, size clamped from 129.6
      {390, 844, 58.5f, 282.25f, 722.4f, 36.27f, 125.3f},    // portrait
      {800, 800, 72.0f, 650.4f, 656.8f, 44.64f, 149.6f},     // square: neither
      {320, 240, 48.0f, 189.6f, 135.2f, 34.0f, 130.4f},      // small: size and radius clamp up
  };
  // The rows fix r at 0.62 of size: 72 gives 44.64 and 58.5 gives 36.27. At 48 that would be
  // 29.76, so the floor of 34 applies.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    const TouchLayout t = layout(c.w, c.h);
    EXPECT_FLOAT_EQ(t.width, c.w);
    EXPECT_NEAR(t.size, c.size, 1e-4);
    EXPECT_NEAR(t.fire_x, c.fire_x, 1e-3);
    EXPECT_NEAR(t.fire_y, c.fire_y, 1e-3);
    EXPECT_NEAR(t.fire_radius, 0.9f * c.size, 1e-4);
    EXPECT_NEAR(t.salvo.radius, c.r, 1e-4);
    // The floor binds salvo alone: at 320x240 dodge is 0.95 * 34 = 32.3, below 34.
    EXPECT_NEAR(t.dodge.radius, 0.95f * c.r, 1e-4);
    EXPECT_NEAR(t.fly.radius, 0.8f * c.r, 1e-4);
    EXPECT_NEAR(t.kick.radius, 0.92f * (0.95f * c.r), 1e-4);
    EXPECT_NEAR(t.stick_x, c.stick_x, 1e-3);
    EXPECT_FLOAT_EQ(t.stick_y, t.fire_y);
    EXPECT_EQ(t.kick_shown, 0);
  }
}

// Offsets are multiples of size, so they shrink with it: fly sits 194.4 left of fire at size 72,
// but only 29.25 left in portrait at 58.5.
TEST(TouchLayout, ButtonOffsetsFollowTheOrientation) {
  const TouchLayout land = layout(1440, 810);
  EXPECT_NEAR(land.fly.x, land.fire_x - 2.7f * 72, 1e-3);
  EXPECT_NEAR(land.fly.y, land.fire_y - 1.2f * 72, 1e-3);
  EXPECT_NEAR(land.kick.y, land.fire_y + 0.75f * 72, 1e-3);
  const TouchLayout port = layout(390, 844);
  EXPECT_NEAR(port.fly.x, port.fire_x - 0.5f * 58.5f, 1e-3);
  EXPECT_NEAR(port.fly.y, port.fire_y - 3.3f * 58.5f, 1e-3);
  EXPECT_NEAR(port.salvo.x, port.fire_x + 0.55f * 58.5f, 1e-3);
}

TEST(TouchLayout, InsetsPushTheControlsIn) {
  const TouchLayout plain = layout(1440, 810);
  const TouchLayout raised = layout(1440, 810, {0, 0, 0, 30});
  EXPECT_NEAR(plain.fire_y - raised.fire_y, 8.0f, 1e-3);  // margin 36 instead of 28
  const TouchLayout notch = layout(1440, 810, {60, 0, 80, 0});
  // An inset counts only past the margin already there: 80 on the right moves fire by 36, and 60
  // on the left moves the stick by 16.
  EXPECT_NEAR(notch.fire_x, plain.fire_x - 36.0f, 1e-3);
  EXPECT_NEAR(notch.stick_x, plain.stick_x + 16.0f, 1e-3);
  // NaN insets must act as zero insets; a NaN passed on into a position would break the equality.
  const TouchLayout nan = layout(1440, 810, {NAN, NAN, NAN, NAN});
  EXPECT_EQ(nan, plain);
}

}  // namespace
}  // namespace kor::touch
