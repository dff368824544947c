// The frame's controls from the input record: keys, mouse buttons and the touch or pad actions.
#include <gtest/gtest.h>

#include "app/shell/controls.h"

namespace kor::app {
namespace {

namespace key = input::key;

TEST(LiveControls, KeysAndButtonsMapToActions) {
  struct Case {
    std::vector<input::KeyCode> held;
    std::array<bool, 3> mouse;
    std::uint32_t bits;
    bool fire, salvo, dodge, space, q, slowmo;
  };
  const Case cases[] = {
      {{}, {true, false, false}, 0, true, false, false, false, false, false},
      {{}, {false, false, true}, 0, false, true, false, false, false, false},
      {{key::letter('E')}, {}, 0, false, true, false, false, false, false},
      {{key::kSpace}, {}, 0, false, false, false, true, false, false},
      {{key::letter('Q')}, {}, 0, false, false, false, false, true, false},
      {{}, {}, input::kBitAim | input::kBitDodge, true, false, true, false, false, false},
      {{}, {}, input::kBitFly, false, false, false, false, false, true},
      {{}, {}, input::kBitSalvo, false, true, false, false, false, false},
  };
  for (const auto& c : cases) {
    input::InputState in;
    for (auto k : c.held) input::key_state(in, k, input::KeyState::Pressed);
    in.mouse_buttons = c.mouse;
    in.actions.bits = c.bits;
    const game::LiveControls out = live_controls(in, {});
    EXPECT_EQ(out.fire, c.fire);
    EXPECT_EQ(out.salvo, c.salvo);
    EXPECT_EQ(out.dodge_pressed, c.dodge);
    EXPECT_EQ(out.space_held, c.space);
    EXPECT_EQ(out.q_held, c.q);
    EXPECT_EQ(out.slowmo_pressed, c.slowmo);
  }
}

// Keys and the right button that went down since the last frame press salvo, dodge and kick,
// though they are up again by now.
TEST(LiveControls, PressesOfTheFrameCountWhenNoLongerHeld) {
  struct Case {
    std::vector<input::KeyCode> pressed;
    bool right_pressed;
    bool salvo, dodge, kick;
  };
  const Case cases[] = {{{key::letter('E')}, false, true, false, false},
                        {{}, true, true, false, false},
                        {{key::kSpace}, false, false, true, false},
                        {{key::letter('Q')}, false, false, false, true},
                        {{key::letter('W')}, false, false, false, false}};
  for (const Case& c : cases) {
    input::InputState in;
    in.mouse_pressed[2] = c.right_pressed;
    const game::LiveControls out = live_controls(in, c.pressed);
    EXPECT_EQ(out.salvo_pressed, c.salvo);
    EXPECT_FALSE(out.salvo) << "nothing is held";
    EXPECT_EQ(out.dodge_pressed, c.dodge);
    EXPECT_EQ(out.kick_pressed, c.kick);
    EXPECT_FALSE(out.space_held || out.q_held || out.e_held);
  }
}

TEST(LiveControls, ShiftPressedThisFrameIsSlowMotion) {
  input::InputState in;
  const std::vector<input::KeyCode> pressed{key::kShiftRight};
  EXPECT_TRUE(live_controls(in, pressed).slowmo_pressed);
  input::key_state(in, key::kShiftLeft, input::KeyState::Pressed);
  EXPECT_FALSE(live_controls(in, {}).slowmo_pressed) << "held from an earlier frame";
}

TEST(LiveControls, TheStickBeatsTheKeys) {
  input::InputState in;
  input::key_state(in, key::letter('W'), input::KeyState::Pressed);
  input::key_state(in, key::letter('D'), input::KeyState::Pressed);
  game::LiveControls keys = live_controls(in, {});
  EXPECT_EQ(keys.move_x, 1.0f);
  EXPECT_EQ(keys.move_z, -1.0f);
  in.actions.stick = {-0.25f, 0.5f};
  game::LiveControls stick = live_controls(in, {});
  EXPECT_EQ(stick.move_x, -0.25f);
  EXPECT_EQ(stick.move_z, 0.5f);
  input::key_state(in, key::letter('C'), input::KeyState::Pressed);
  EXPECT_FLOAT_EQ(live_controls(in, {}).move_z, 0.5f * 0.512f);
}

}  // namespace
}  // namespace kor::app
