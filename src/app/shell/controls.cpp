/*
 * Merges keyboard, mouse, touch and pad state into one set of match controls for a single frame.
 * Held keys are looked up in the input record, while fresh key presses come from the separate
 * list. Nothing is remembered between calls and the record is left unchanged.
 */
#include "app/shell/controls.h"

#include <algorithm>
#include <cmath>

namespace kor::app {
namespace {

namespace key = input::key;
constexpr float kWalk = 0.512f;

}  // namespace

game::LiveControls live_controls(const input::InputState& in, std::span<const input::KeyCode> pressed) {
  game::LiveControls c;
  const input::Actions& a = in.actions;
  auto held = [&](input::KeyCode k) { return in.is_held(k); };
  auto went_down = [&](input::KeyCode k) { return std::find(pressed.begin(), pressed.end(), k) != pressed.end(); };
  auto axis = [&](input::KeyCode minus1, input::KeyCode minus2, input::KeyCode plus1, input::KeyCode plus2) {
    // Two keys for the same direction count once, and opposite ones cancel: D with the right arrow
    // gives 1, A with the right arrow gives 0.
    return ((held(plus1) || held(plus2)) ? 1.0f : 0.0f) - ((held(minus1) || held(minus2)) ? 1.0f : 0.0f);
  };
  // A stick in use beats the keys.
  if (a.stick[0] != 0.0f || a.stick[1] != 0.0f) {
    c.move_x = a.stick[0];
    c.move_z = a.stick[1];
  } else {
    c.move_x = axis(key::letter('A'), key::kArrowLeft, key::letter('D'), key::kArrowRight);
    // W is the negative end of z. Diagonals are not normalised here, so W with D gives (1, -1).
    c.move_z = axis(key::letter('W'), key::kArrowUp, key::letter('S'), key::kArrowDown);
  }
  // Applied after the source is chosen, so walking slows stick and keys alike: a full key press
  // becomes 0.512, a half-pushed stick 0.256.
  if (held(key::letter('C'))) {
    c.move_x *= kWalk;
    c.move_z *= kWalk;
  }
  c.fire = (a.bits & input::kBitAim) != 0 || in.mouse_buttons[0];
  c.salvo = (a.bits & input::kBitSalvo) != 0 || in.mouse_buttons[2] || held(key::letter('E'));
  c.salvo_pressed = in.mouse_pressed[2] || went_down(key::letter('E'));
  c.dodge_byte = (a.bits & input::kBitDodge) != 0;
  c.kick_byte = a.kick != 0;
  // The action bit counts as a press in each frame it is set, whereas Space counts only in the
  // frame it went down; space_held below carries the held state.
  c.dodge_pressed = c.dodge_byte || went_down(key::kSpace);
  c.kick_pressed = c.kick_byte || went_down(key::letter('Q'));
  const bool shift = std::any_of(pressed.begin(), pressed.end(),
                                 [](input::KeyCode k) { return k == key::kShiftLeft || k == key::kShiftRight; });
  c.slowmo_pressed = (a.bits & input::kBitFly) != 0 || shift;
  c.jet = a.fly != 0;
  c.shift_held = held(key::kShiftLeft) || held(key::kShiftRight);
  c.space_held = held(key::kSpace);
  c.q_held = held(key::letter('Q'));
  c.e_held = held(key::letter('E'));

  c.touch_layout = c.touch_input = in.touch_used;
  c.look_drag = {a.look[0], a.look[1]};
  // The drag comes in points: the frame's width over the layout's makes it pixels.
  if (in.layout) c.drag_reference = in.layout->width;
  // Without the flag, tapped keeps its default, so a select_key value on its own is not taken for
  // a tap.
  if (a.select_flag != 0) c.tapped = static_cast<std::int32_t>(a.select_key);
  c.target_step = a.swipe;
  c.pad_present = in.pad.has_value();
  c.pad_full = in.pad_connected;
  c.pad_used = in.pad_active;
  c.right_stick = {a.look2[0], a.look2[1]};
  c.turn_around = a.pad_flag != 0;
  return c;
}

}  // namespace kor::app
