#pragma once
// The unsupported-GPU screen: a "no signal" picture with the reason, the adapter and the error,
// CONTACT ME (the filled-in mail) and QUIT, drawn with the UI toolkit alone.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/shell/failure.h"
#include "app/ui/geometry.h"

namespace kor::ui {
class Context;
}

namespace kor::unsupported {

inline constexpr std::uint8_t kContact = 0, kQuit = 1, kNone = 2;

struct Target {
  ui::Rect rect;
  std::uint8_t action = kNone;
};

// What the screen keeps between frames.
struct ScreenState {
  std::optional<std::uint64_t> touch;  // the finger that began on the screen
  std::vector<Target> targets;         // the buttons of the last frame, in drawing order
  std::optional<ui::Vec2> pointer;     // points
  bool touch_mode = false;             // set by the first touch, never cleared
  bool armed = false;                  // touch mode: a left press waits for its release
};

struct Lights {
  bool tv = false;
  bool pad_in_use = false;
};

// One UI pass of the screen; margins are insets in points (left, top, right, bottom). The chosen
// action, kNone when nothing was activated.
std::uint8_t screen(ScreenState& state, const Report& report, ui::Context& ctx, std::array<float, 4> margins,
                    Lights lights);
// The first target whose rectangle grown by 8 points holds `at`.
std::uint8_t hit(const ScreenState& state, ui::Vec2 at);

}  // namespace kor::unsupported
