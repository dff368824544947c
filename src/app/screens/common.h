#pragma once
// What the front end's screens share: the lit rule of their controls, the cut hexagon of the
// primary buttons, the scan lines over a screen and the small shorthands of the painting kit.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"

namespace kor::screens {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// How the controls of a frame light up besides the pointer: the keyboard focus shows while the
// window has the input focus and the player does not play by touch, or always on a TV or while a
// pad drives the menus.
struct Lights {
  bool touch_mode = false;
  bool tv = false;
  bool pad_in_use = false;
};
bool lit(const ui::Context& ctx, const ui::Response& r, Lights lights);

// The rectangle moved by dx with its top-right and bottom-left corners cut at 45 degrees.
void cut_hexagon(ui::Painter& p, Rect r, float dx, float cut, Color fill);
// Lines of black at alpha 26 every 3 points from the top while above the bottom.
void scan_lines(ui::Painter& p, Rect r);

// "0:07": minutes (any number) and zero-padded seconds of whole seconds, clamped to 32 bits.
std::string minutes_seconds(double seconds);
// "00:03:07": hours, minutes and seconds, each at least two digits.
std::string hours_minutes_seconds(double seconds);

// The content rectangle: the screen less the safe margins.
struct Margins {
  float left = 0, top = 0, right = 0, bottom = 0;
};
inline Rect content_of(Rect screen, Margins m) {
  return {screen.min_x + m.left, screen.min_y + m.top, screen.max_x - m.right, screen.max_y - m.bottom};
}

// The HUD's REC line (its light, the word and the timecode of `clock`) as the HUD lays it out on
// this screen, outline included: the viewfinder keeps it up over a run's end, so the end screens
// keep off it.
Rect rec_line(ui::TextLayout& layout, Rect screen, Margins m, double clock);

}  // namespace kor::screens
