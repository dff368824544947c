#pragma once
// The HUD's shared painters and placement searches (UI points, premultiplied colours): the
// outlined text every HUD text uses, the aim marker, the wave countdown text, the two font
// shorthands, the rectangle subtraction used for clipping around texts, and the searches that
// slide an edge label along its edge (`place_label`) or find a free row below the others
// (`free_row`).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/kit.h"

namespace kor::hud {

using ui::Color;
using ui::Rect;
using ui::Vec2;

// Four black copies one point up, down, left and right at the outline alpha, then the text.
Rect outlined_text(ui::Painter& p, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font, Color color,
                   std::uint8_t outline_alpha);
// The rect that `outlined_text` paints the text in, painting nothing.
Rect text_rect(ui::TextLayout& layout, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font);
inline Rect outlined_text_std(ui::Painter& p, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font,
                              Color color) {
  return outlined_text(p, at, anchor, text, font, color, 150);
}

inline constexpr Color kTeal{46, 230, 214, 255};
inline constexpr Color kMarkerGrey{214, 221, 222, 230};
void paint_marker(ui::Painter& p, float x, float y, bool highlighted);

// "Wave {n}/{of} in {t} s" with t the seconds rounded up.
std::string wave_timer(std::uint32_t wave, std::uint32_t of, double seconds_left);

inline ui::Font bold_font(float size) { return ui::bold(size); }
inline ui::Font display_font(float size) { return ui::display(size); }

// The parts of `rect` outside `hole`: up to four bands, top, bottom, left, right.
std::vector<Rect> subtract_rect(const Rect& rect, const Rect& hole);
// The parts of `clip` left outside every hole that meets `box`: a mark inside `box` painted once
// in each of them passes behind the holes.
std::vector<Rect> clip_around(const Rect& clip, const Rect& box, std::span<const Rect> holes);

struct Placed {
  Vec2 point;
  std::uint8_t side = 0;  // place_label: 1 along +axis, 2 along -axis; free_row: 1 up, 2 down
  bool operator==(const Placed&) const = default;
};
// Tries anchor + 6i * axis, then anchor - 6i * axis, for i in [i0, i1]: the first inside the
// bounds grown by 1 and outside every avoid rect grown by 16.
std::optional<Placed> place_label(std::uint32_t i0, std::uint32_t i1, Vec2 anchor, Vec2 axis, const Rect& bounds,
                                  std::span<const Rect> avoid);
// The same search with its own test of a candidate inside the bounds.
std::optional<Placed> place_label(std::uint32_t i0, std::uint32_t i1, Vec2 anchor, Vec2 axis, const Rect& bounds,
                                  const std::function<bool(Vec2)>& free);
inline std::optional<Placed> place_contract_label(std::uint32_t i0, std::uint32_t i1, Vec2 anchor, Vec2 axis,
                                                  const Rect& bounds, std::span<const Rect> avoid) {
  return place_label(i0, i1, anchor, axis, bounds, avoid);
}
// Rows y_pref - 3i, then y_pref + 3i, for i in [i0, i1]: the first within [top, bottom] whose
// box of `size` centred at (x, y) touches none of the placed rects. The point is (x, y).
std::optional<Placed> free_row(std::uint32_t i0, std::uint32_t i1, float x, float y_pref, Vec2 size, float top,
                               float bottom, std::span<const Rect> placed);

}  // namespace kor::hud
