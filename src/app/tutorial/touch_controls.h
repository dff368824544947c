#pragma once
// The on-screen controls of a run under the touch UI: the floating walk stick, the Fire button
// with its heat arc, Salvo, Dodge, Fly or Slow-mo and Kick, each showing ready, recharging or
// blocked and a finger on it; during the tutorial the control of the lesson pulses. Only paints:
// the touches and their effect on the input are the shell's.
#include <array>
#include <string_view>

#include "app/ui/geometry.h"

namespace kor::ui {
class Context;
class Painter;
}
namespace kor::input {
struct InputState;
}
namespace kor::game {
struct Game;
}

namespace kor::hud {

struct HudInput;

// The recharge arc of a button: 49 points on radius r from the top, clockwise through fill.
std::array<ui::Vec2, 49> touch_button_arc(ui::Vec2 c, float r, float fill);
// The heat arc of the Fire button: from below, clockwise through heat.
std::array<ui::Vec2, 49> heat_arc(ui::Vec2 c, float r, float heat);
void touch_button(ui::Painter& p, ui::Vec2 c, float r, float fill, bool ready, bool pressed, std::string_view label);

// The controls on any painter; `screen` in points, `time` the UI clock.
void paint_touch_controls(ui::Painter& p, ui::Rect screen, double time, const HudInput& in,
                          const input::InputState& touch, const game::Game& g);
// On the background layer "touch" of the context.
void touch_controls(ui::Context& ctx, const HudInput& in, const input::InputState& touch, const game::Game& g);

}  // namespace kor::hud
