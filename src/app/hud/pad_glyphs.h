#pragma once
// Gamepad buttons drawn as small chips in the look of the pad in use: a coloured letter or a
// shape in a disc for the face buttons, tabs for the shoulders and triggers, a pill for the menu
// button, a disc for the sticks. A text names a button with one private-use character
// (U+E100 + glyph id), which the prompt layout (prompt.h) turns into a chip in the line.
//
// Glyph ids: 0 bottom, 1 right, 2 left, 3 top face button; 4 left, 5 right shoulder; 6 left,
// 7 right trigger; 8 menu; 9 left, 10 right stick.
// Families: 0 generic, 1 Xbox-type, 2 PlayStation-type, 3 Nintendo-type, 255 no gamepad; every
// family other than 2 and 3 is drawn like 1.
#include <cstdint>

#include "app/ui/geometry.h"

namespace kor::ui {
class Painter;
}

namespace kor::onboard {

inline constexpr std::uint8_t kNoPad = 255;
inline constexpr char32_t kGlyphBase = U'\uE100', kGlyphLast = U'\uE10A';

// The family of the current pad family byte (0 none, 1..4 family + 1, larger the first family).
std::uint8_t pad_family(std::uint8_t current);
char32_t glyph_char(std::uint8_t id);
// A chip's width at height h.
float glyph_width(std::uint8_t id, std::uint8_t family, float h);
// Paints one chip centred at (x, y); returns its rect. `alpha` fades it (0..1).
ui::Rect pad_glyph(ui::Painter& p, float x, float y, float h, std::uint8_t id, std::uint8_t family, bool lit,
                   float alpha);
// Two chips side by side 0.25 h apart, the pair centred on x; returns the union of their rects.
ui::Rect glyph_chip(ui::Painter& p, float x, float y, float h, std::uint8_t first, std::uint8_t second,
                    std::uint8_t family, bool lit);

}  // namespace kor::onboard
