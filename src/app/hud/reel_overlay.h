#pragma once
// The reel's overlay while a replay plays: the shot strip, "REPLAY" and the slow-motion factor,
// the headline and caption, a chevron over the player's mech, the close button and the vote.
// It changes nothing itself; taps, swipes, holds and clicks come back as one reel action.
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "app/ui/geometry.h"
#include "app/ui/id.h"

namespace kor::ui {
class Context;
}
namespace kor::game {
struct Game;
}

namespace kor::hud {

using ReelAction = std::pair<std::uint8_t, std::uint8_t>;  // (kind, payload); kind 255 none
inline constexpr ReelAction kNoReelAction{255, 0};

struct ReelInput {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;  // safe-area insets, points
  bool pause_options_open = false;
  bool large_targets = false;
  std::uint8_t display_kind = 0;  // 2: no fullscreen button
};

// A press across frames: 0 on empty space, 1 on a control, 2 none.
struct ReelPress {
  ui::Vec2 start, last;
  double start_time = 0.0;
  std::uint8_t state = 2;
};

// One frame of the pointer as the press machine reads it.
struct ReelPointer {
  std::optional<ui::Vec2> pos;
  bool pressed = false, released = false, down = false;
  double time = 0.0;
};

// One reading of the toolkit's pointer for the reel overlay: a primary press or release among
// this frame's events, a button held, the position and the input time.
ReelPointer reel_hover(const ui::Context& ctx);
// The press record kept between frames under `id`, none while no press is under way; storing none
// removes it.
std::optional<ReelPress> reel_state(ui::Context& ctx, ui::Id id);
void reel_press(ui::Context& ctx, ui::Id id, const std::optional<ReelPress>& press);

struct PressOutcome {
  std::optional<ReelAction> action;  // close, next or previous
  bool hold = false;                 // a long press on empty space is under way
};

// Advances the press record: a downward swipe closes, a short tap in the left 30 % goes back and
// elsewhere forward, a quarter-second hold on empty space holds. `on_control` says whether a
// point starts on a control; `taken` that this frame's action is already set.
PressOutcome press_step(ReelPress& press, const ReelPointer& in, ui::Rect screen, bool taken, auto&& on_control) {
  PressOutcome out;
  if (in.pressed && in.pos) {
    press = ReelPress{*in.pos, *in.pos, in.time, static_cast<std::uint8_t>(on_control(*in.pos) ? 1 : 0)};
  } else if (press.state != 2 && in.pos) {
    press.last = *in.pos;
  }
  if (press.state == 2) return out;
  const float dx = press.last.x - press.start.x, dy = press.last.y - press.start.y;
  const float d = std::hypot(dx, dy);
  const double t = in.time - press.start_time;
  if (in.released) {
    if (!taken && press.state == 0) {
      if (dy > 80.0f && dy > 1.5f * std::abs(dx)) out.action = ReelAction{0, 0};
      else if (t < 0.25 && d < 24.0f)
        out.action = ReelAction{press.start.x - screen.min_x < 0.3f * screen.width() ? 2 : 1, 0};
    }
    press.state = 2;
  } else if (in.down) {
    out.hold = t >= 0.25 && press.state == 0 && d < 24.0f;
  } else {
    press.state = 2;
  }
  return out;
}

// The letterbox share of the screen height: 0.075 in portrait, up to 0.13 in landscape.
float letterbox_fraction(float width, float height);
// "m:ss" of whole seconds.
std::string run_clock(float seconds);
// The headline's size in points: 28, or on a narrow screen 20 below 19 characters, else 16.
float headline_size(bool narrow, std::size_t length);

ReelAction reel_overlay(ui::Context& ctx, const game::Game& g, const ReelInput& in);

}  // namespace kor::hud
