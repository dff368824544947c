// Keys, touches and gestures: what a frame's actions come out as.
#include <gtest/gtest.h>

#include <cmath>

#include "app/input/input.h"

namespace kor::input {
namespace {

// One layout serves all the tests. Distances are taken from its button size and radii, so the
// cases still hold if the layout's proportions change.
const touch::TouchLayout kLayout = touch::layout(1440, 810);

void start(InputState& in, std::uint64_t id, float x, float y) { touch_event(in, id, Phase::Started, x, y, kLayout); }
void move(InputState& in, std::uint64_t id, float x, float y) { touch_event(in, id, Phase::Moved, x, y, kLayout); }
void end(InputState& in, std::uint64_t id, float x, float y) { touch_event(in, id, Phase::Ended, x, y, kLayout); }

// The press list records changes from up to down. A repeat adds nothing because the key is already
// held, but a release and a new press add a second entry: two quick taps between reads both count.
TEST(InputKeys, PressesAreListedOnceUntilReleased) {
  InputState in;
  key_state(in, key::kSpace, KeyState::Pressed);
  key_state(in, key::kSpace, KeyState::Pressed);  // a repeat
  key_state(in, key::letter('W'), KeyState::Released);  // never pressed
  EXPECT_EQ(in.pressed, std::vector<KeyCode>{key::kSpace});
  EXPECT_TRUE(in.is_held(key::kSpace));
  EXPECT_FALSE(in.is_held(key::letter('W')));
  key_state(in, key::kSpace, KeyState::Released);
  key_state(in, key::kSpace, KeyState::Pressed);
  EXPECT_EQ(in.pressed, (std::vector<KeyCode>{key::kSpace, key::kSpace}));
}

TEST(InputKeys, ResetDropsHeldStateButKeepsThePressList) {
  InputState in;
  key_state(in, key::kEscape, KeyState::Pressed);
  in.mouse_buttons = {true, false, true};
  // This touch gives the reset something to drop, and its event also brings the layout that must
  // survive.
  start(in, 1, 100, 400);
  in.pad_connected = true;
  in.cursor = Point{3, 4};
  reset(in);
  EXPECT_TRUE(in.held.empty());
  EXPECT_TRUE(in.touches.empty());
  EXPECT_EQ(in.mouse_buttons, (std::array<bool, 3>{}));
  EXPECT_EQ(in.pressed, std::vector<KeyCode>{key::kEscape});
  EXPECT_TRUE(in.pad_connected);
  EXPECT_TRUE(in.cursor);
  EXPECT_TRUE(in.layout);
}

// Plain numbers are compared on purpose: checking the constants against each other would still
// pass if they were all renumbered.
TEST(InputKeys, TheNamedCodesKeepTheShellsNumbers) {
  EXPECT_EQ(key::kEnter, 57);
  EXPECT_EQ(key::kNumpadEnter, 101);
  EXPECT_EQ(key::kEscape, 114);
  EXPECT_EQ(key::kArrowDown, 79);
  EXPECT_EQ(key::kArrowUp, 82);
  EXPECT_EQ(key::letter('Z'), 44);
}

// The dead zone is 0.14 of a button size, and full deflection comes at 1: 0.57 gives (0.57 - 0.14)
// / 0.86 = 0.5.
TEST(InputTouch, TheStickHasADeadZoneAndDragsItsOrigin) {
  struct Case {
    float drag;  // in button sizes, to the right
    float length;
  };
  const Case cases[] = {{0.1f, 0.0f}, {0.14f, 0.0f}, {0.57f, 0.5f}, {1.0f, 1.0f}, {2.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.drag);
    InputState in;
    start(in, 7, 200, 500);
    ASSERT_EQ(in.touches.at(0).mode, TouchMode::Stick);
    move(in, 7, 200 + c.drag * kLayout.size, 500);
    touch_gestures(in, 1.0f / 60);
    EXPECT_NEAR(std::hypot(in.actions.stick[0], in.actions.stick[1]), c.length, 1e-4);
    EXPECT_NEAR(in.actions.stick[1], 0.0f, 1e-6);
    if (c.drag > 1.0f) {
      // Beyond one button size the origin follows the finger at that distance. After a drag of 2
      // it has moved by 1, so turning back takes effect at once instead of first covering the
      // excess.
      EXPECT_NEAR(in.touches[0].origin[0], 200 + (c.drag - 1.0f) * kLayout.size, 1e-3);
    }
  }
}

TEST(InputTouch, TapsSelectTheNearestTargetOrTurnIntoStickAndAim) {
  InputState in;
  in.targets = {{1000, 300, 11}, {1040, 300, 12}, {1020, 340, 13}};
  // Both 11 and 12 are 20 points away and 13 is 40, so the order of the target list decides.
  start(in, 1, 1020, 300);  // as near to 11 as to 12: the earlier wins
  EXPECT_EQ(in.touches[0].mode, TouchMode::Target);
  EXPECT_EQ(in.touches[0].target_key, 11u);
  // The finger lifts before any update has run; the selection has to wait for the next
  // touch_gestures or a quick tap would be lost.
  end(in, 1, 1020, 300);
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions.select_flag, 1u);
  EXPECT_EQ(in.actions.select_key, 11u);
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions.select_flag, 0u) << "a tap reaches exactly one update";

  // Held too long, it aims instead (it started on the right).
  start(in, 2, 1030, 330);
  // At 0.31 seconds the touch is no longer a tap. The change is final: lifting the finger
  // afterwards selects nothing.
  touch_gestures(in, 0.31f);
  EXPECT_EQ(in.touches[0].mode, TouchMode::Aim);
  end(in, 2, 1030, 330);
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions.select_flag, 0u);

  // Moved too far, on the left: a stick.
  in.targets = {{300, 300, 21}};
  start(in, 3, 300, 300);
  // A move of 20 points is enough to give up the tap, well before the time limit.
  move(in, 3, 320, 300);
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.touches[0].mode, TouchMode::Stick);
}

// The kick button can be hit only while kick_available is set, and its reach is slightly wider
// than its drawn circle. The touches are cleared by hand between tries so that the newest is
// always at index 0.
TEST(InputTouch, ButtonsAreHitInOrderAndKickOnlyWhenAvailable) {
  const float kx = kLayout.kick.x + kLayout.kick.radius * 1.22f, ky = kLayout.kick.y;
  InputState in;
  start(in, 1, kx, ky);
  EXPECT_EQ(in.touches[0].button, kNoButton);
  EXPECT_FALSE(in.kick_started);
  in.touches.clear();
  in.kick_available = true;
  start(in, 2, kx, ky);
  EXPECT_EQ(in.touches[0].button, kNoButton) << "kick reaches 1.2 radii, not 1.25";
  in.touches.clear();
  // 1.18 radii is inside the reach of 1.2, where 1.22 was outside.
  start(in, 3, kLayout.kick.x + kLayout.kick.radius * 1.18f, ky);
  EXPECT_EQ(in.touches[0].button, static_cast<std::uint8_t>(TouchButton::Kick));
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions.kick, 1);

  // Two fingers press two buttons in the same update, and both bits come through together.
  InputState b;
  start(b, 1, kLayout.dodge.x, kLayout.dodge.y);
  start(b, 2, kLayout.fly.x, kLayout.fly.y);
  touch_gestures(b, 0.01f);
  EXPECT_EQ(b.actions.bits & (kBitDodge | kBitFly), kBitDodge | kBitFly);
  EXPECT_EQ(b.actions.fly, 1);
  // With both fingers still down, the fly bit is gone while the fly field stays 1; dodge keeps its
  // bit for as long as it is held.
  touch_gestures(b, 0.01f);
  EXPECT_EQ(b.actions.bits & kBitFly, 0u) << "fly is pressed once, then held";
  EXPECT_EQ(b.actions.fly, 1);
  EXPECT_NE(b.actions.bits & kBitDodge, 0u);
}

// A swipe is reported when the motion stops, not when it begins, and the view keeps turning by the
// finger's movement all the while.
TEST(InputTouch, ASidewaysFlickSwipesThenCoolsDown) {
  InputState in;
  start(in, 1, 900, 300);
  touch_gestures(in, 1.0f / 60);
  move(in, 1, 940, 310);  // 40 points across, 10 down: a swipe starts
  touch_gestures(in, 1.0f / 60);
  EXPECT_EQ(in.touches[0].swiping, 1u);
  EXPECT_NEAR(in.actions.look[0], 40.0f, 1e-4);
  touch_gestures(in, 1.0f / 60);  // no more motion: it completes
  EXPECT_EQ(in.actions.swipe, 1);
  EXPECT_EQ(in.touches[0].swiping, 0u);
  // From 940 to 860 is 80 points, more than the first flick, yet only look follows it. Without the
  // pause, bringing the finger back would undo the target step just made.
  move(in, 1, 860, 310);  // back across at once: still cooling down
  touch_gestures(in, 1.0f / 60);
  EXPECT_EQ(in.touches[0].swiping, 0u);
  EXPECT_EQ(in.actions.swipe, 0);
  EXPECT_NEAR(in.actions.look[0], -80.0f, 1e-4);

  // A swipe still running when the finger lifts counts on the next update.
  InputState lift;
  start(lift, 1, 900, 300);
  touch_gestures(lift, 1.0f / 60);
  move(lift, 1, 800, 300);
  touch_gestures(lift, 1.0f / 60);
  // No update without motion comes before the lift, so the end of the touch must complete the
  // swipe itself.
  end(lift, 1, 800, 300);
  touch_gestures(lift, 1.0f / 60);
  EXPECT_EQ(lift.actions.swipe, -1);
}

// With no touch the pad's record passes through, except that look2 is cut to -1..1.
TEST(InputTouch, BeforeTheFirstTouchTheActionsMirrorThePad) {
  InputState in;
  Actions pad;
  pad.stick = {0.3f, -0.4f};
  pad.look2 = {1.7f, -2.0f};
  pad.bits = kBitSalvo;
  pad.pad_marker = 1;
  in.pad = pad;
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions.stick, pad.stick);
  EXPECT_EQ(in.actions.look2, (std::array<float, 2>{1.0f, -1.0f}));
  EXPECT_EQ(in.actions.bits, kBitSalvo);
  // Once the pad is gone the actions return to their defaults; nothing of its last record lingers.
  in.pad.reset();
  touch_gestures(in, 0.01f);
  EXPECT_EQ(in.actions, Actions{});
}

// The longer stick wins whole; the two are not added. A drag of 0.5 gives a length of about 0.42,
// which loses to 0.9, while a drag of 1 gives 1 and beats 0.2. The pad points along y and the
// touch along x, so the result shows whose it is.
TEST(InputTouch, ThePadStickBeatsAShorterTouchStick) {
  struct Case {
    float pad_len, touch_drag;
    bool pad_wins;
  };
  for (const Case c : {Case{0.9f, 0.5f, true}, Case{0.2f, 1.0f, false}}) {
    InputState in;
    Actions pad;
    pad.stick = {0.0f, c.pad_len};
    pad.bits = kBitAim;
    in.pad = pad;
    start(in, 1, 200, 500);
    move(in, 1, 200 + c.touch_drag * kLayout.size, 500);
    touch_gestures(in, 0.01f);
    if (c.pad_wins) {
      EXPECT_EQ(in.actions.stick, pad.stick);
    } else {
      EXPECT_GT(in.actions.stick[0], 0.3f);
    }
    // Buttons are merged whichever stick wins.
    EXPECT_NE(in.actions.bits & kBitAim, 0u);
  }
}

}  // namespace
}  // namespace kor::input
