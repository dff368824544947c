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
class TextLayout;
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

// Where the screen puts its texts and buttons, in points. Where the panel as drawn at full size
// does not fit, the buttons stand side by side at its foot and every measure shrinks by one factor
// until each text shows whole, the panel clear of the status line.
struct Layout {
  float k = 1;  // the measures' factor: 1 wherever the panel fits as drawn
  bool wide = false, tight = false;
  float pad = 0, band = 0, title_size = 0, title_spacing = 0;
  ui::Rect frame, area, panel, status;  // status: the band of the status line over the frame
  ui::Rect title, body, detail;         // detail: the part shown, at most 90 points (times k) tall
  float detail_whole = 0;               // the details' own height
  ui::Rect contact, contact_label, address, quit, quit_label;
};
Layout layout(const Report& report, ui::TextLayout& text, ui::Rect screen, std::array<float, 4> margins);

// One UI pass of the screen; margins are insets in points (left, top, right, bottom). The chosen
// action, kNone when nothing was activated.
std::uint8_t screen(ScreenState& state, const Report& report, ui::Context& ctx, std::array<float, 4> margins,
                    Lights lights);
// The first target whose rectangle grown by 8 points holds `at`.
std::uint8_t hit(const ScreenState& state, ui::Vec2 at);

}  // namespace kor::unsupported
