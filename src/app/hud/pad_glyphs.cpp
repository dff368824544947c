/*
 * Maps pad bytes and button ids to looks, and paints the buttons as vector shapes and letters.
 * pad_glyph() picks the shape from the id, after lit state and alpha have been folded into one Ink
 * that its helpers use. Sizes derive from the height h, with minimum stroke widths for small
 * chips. glyph_width() is the shared measure: text layout reserves room with it and pad_glyph()
 * draws to it, so a change there affects both.
 */
#include "app/hud/pad_glyphs.h"

#include <algorithm>
#include <string_view>

#include "app/ui/kit.h"
#include "app/ui/painter.h"

namespace kor::onboard {
namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;

constexpr Color kWhite{238, 246, 247, 255}, kTeal{46, 230, 214, 255}, kDark{4, 19, 18, 255}, kRing{143, 148, 148, 153};
constexpr Color kGreen{126, 217, 87, 255}, kRed{255, 107, 94, 255}, kBlue{111, 168, 255, 255},
                kYellow{255, 210, 74, 255}, kPink{245, 154, 216, 255};

// The look a family is drawn in: 2 and 3 as themselves, everything else as 1.
std::uint8_t look(std::uint8_t family) { return family == 2 || family == 3 ? family : 1; }

// An empty letter is the signal for face_button() to draw a shape in this colour.
struct Face {
  std::string_view letter;  // empty: a shape (family 2)
  Color color;
};
// The id indexes tables of four without a check, so it must be 0 to 3; pad_glyph() ensures this.
// Family 3 swaps the letters within each pair, since they follow the button's position.
Face face(std::uint8_t id, std::uint8_t family) {
  switch (look(family)) {
    case 2: {
      constexpr Color colors[4] = {kBlue, kRed, kPink, kGreen};
      return {{}, colors[id]};
    }
    case 3: {
      constexpr std::string_view letters[4] = {"B", "A", "Y", "X"};
      return {letters[id], kWhite};
    }
    default: {
      constexpr std::string_view letters[4] = {"A", "B", "X", "Y"};
      constexpr Color colors[4] = {kGreen, kRed, kBlue, kYellow};
      return {letters[id], colors[id]};
    }
  }
}

std::string_view tab_label(std::uint8_t id, std::uint8_t family) {
  constexpr std::string_view labels[3][4] = {
      {"LB", "RB", "LT", "RT"}, {"L1", "R1", "L2", "R2"}, {"L", "R", "ZL", "ZR"}};
  // look() yields 1 to 3, hence the -1. The id must be 4 to 7: id 6 in family 2 gives row 1, entry
  // 2, "L2".
  return labels[look(family) - 1][id - 4];
}

struct Ink {
  Color background, ring, text;
  float u;  // the alpha that face letters take
  bool lit;
};

void disc(ui::Painter& p, Vec2 c, float h, float k, const Ink& ink) {
  const float r = 0.5f * h;
  p.circle(c, r, ink.background);
  // Pulled in by half the ring's width so that a stroke centred on it ends at the disc's edge: h =
  // 20 and k = 1.2 give a radius of 9.4.
  p.circle(c, r - 0.5f * k, {}, {k, ink.ring});
}

void label(ui::Painter& p, Vec2 at, std::string_view text, float size, Color c) {
  ui::paint_text(p, at.x, at.y, ui::kCenter, text, ui::bold(size), 0, c);
}

void face_button(ui::Painter& p, Vec2 c, float h, float k, std::uint8_t id, std::uint8_t family, const Ink& ink) {
  disc(p, c, h, k, ink);
  const Face f = face(id, family);
  // A lit button has a teal background, so its mark takes the dark text colour instead of the
  // button's own.
  const Color mark = ink.lit ? ink.text : ui::scale(f.color, ink.u);
  if (!f.letter.empty()) {
    label(p, {c.x, c.y + 0.02f * h}, f.letter, 0.56f * h, mark);
    return;
  }
  const float a = 0.22f * h;
  // The 1.3 minimum takes over below a height of about 14.4, where the scaled line would get too
  // thin.
  const ui::Stroke s{std::max(0.09f * h, 1.3f), mark};
  switch (id) {
    case 0:
      p.line({c.x - a, c.y - a}, {c.x + a, c.y + a}, s);
      p.line({c.x - a, c.y + a}, {c.x + a, c.y - a}, s);
      break;
    case 1: p.circle(c, 1.1f * a, {}, s); break;
    case 2: p.rect({c.x - 0.95f * a, c.y - 0.95f * a, c.x + 0.95f * a, c.y + 0.95f * a}, 0, {}, s, ui::StrokePlace::Middle); break;
    default: {
      const Vec2 tri[3] = {{c.x, c.y - 1.15f * a}, {c.x + 1.1f * a, c.y + 0.8f * a}, {c.x - 1.1f * a, c.y + 0.8f * a}};
      p.path(tri, true, {}, s);
      break;
    }
  }
}

}  // namespace

// Shifts the byte down by one: 1 becomes family 0 and 4 becomes 3. Zero must be caught first, as
// it means no pad, and values above 4 fall back to family 0.
std::uint8_t pad_family(std::uint8_t current) {
  if (current == 0) return kNoPad;
  if (current > 4) return 0;
  return static_cast<std::uint8_t>(current - 1);
}

// Ids above 10 are held at the last glyph, so the result stays in the range that the prompt layout
// recognises.
char32_t glyph_char(std::uint8_t id) { return id >= 10 ? kGlyphLast : static_cast<char32_t>(kGlyphBase + id); }

// At h = 20 a shoulder is 31 wide, or 25 in family 3; the menu button is 27, or a 20 wide disc in
// family 3.
float glyph_width(std::uint8_t id, std::uint8_t family, float h) {
  if (id >= 4 && id <= 7) return (family == 3 && id <= 5) ? 1.25f * h : 1.55f * h;
  if (id == 8) return family == 3 ? h : 1.35f * h;
  return h;
}

Rect pad_glyph(ui::Painter& p, float x, float y, float h, std::uint8_t id, std::uint8_t family, bool lit, float alpha) {
  const float u = std::clamp(alpha, 0.0f, 1.0f);
  const float w = glyph_width(id, family, h), k = std::max(0.06f * h, 1.0f);
  const Rect chip{x - 0.5f * w, y - 0.5f * h, x + 0.5f * w, y + 0.5f * h};
  // Alpha is multiplied into the colours here, once. Face letters have colours of their own, so
  // they need u passed along.
  const Ink ink = lit ? Ink{ui::scale(kTeal, 0.85f * u), ui::scale(kTeal, u), ui::scale(kDark, u), u, true}
                      : Ink{ui::scale({0, 0, 0, 170}, u), ui::scale(kRing, u), ui::scale(kWhite, u), u, false};
  const Vec2 c{x, y};
  if (id <= 3) {
    face_button(p, c, h, k, id, family, ink);
  } else if (id <= 7) {
    // Triggers get two much rounder corners than shoulders, which tells them apart by shape as
    // well as by label.
    const ui::Radii radii = id <= 5 ? ui::Radii(0.25f * h) : ui::Radii(0.45f * h, 0.45f * h, 0.15f * h, 0.15f * h);
    p.rect(chip, radii, ink.background, {k, ink.ring}, ui::StrokePlace::Inside);
    label(p, {x, y + 0.04f * h}, tab_label(id, family), 0.46f * h, ink.text);
  } else if (id == 8) {
    if (look(family) == 3) {
      disc(p, c, h, k, ink);
      const ui::Stroke s{std::max(0.1f * h, 1.3f), ink.text};
      p.line({x - 0.24f * h, y}, {x + 0.24f * h, y}, s);
      p.line({x, y - 0.24f * h}, {x, y + 0.24f * h}, s);
    } else {
      // The pill is slimmer than its chip, but the returned rect keeps the full height, like those
      // of the other buttons.
      const Rect pill{chip.min_x, chip.min_y + 0.12f * h, chip.max_x, chip.max_y - 0.12f * h};
      p.rect(pill, ui::Radii(0.5f * pill.height()), ink.background, {k, ink.ring}, ui::StrokePlace::Inside);
      const ui::Stroke s{std::max(0.07f * h, 1.0f), ink.text};
      for (const float dy : {-0.14f * h, 0.0f, 0.14f * h}) p.line({x - 0.2f * h, y + dy}, {x + 0.2f * h, y + dy}, s);
    }
  } else {
    // Every id from 9 up ends here, and anything but 9 is labelled "R".
    disc(p, c, h, k, ink);
    p.circle(c, 0.62f * 0.5f * h, ui::scale(ink.text, 0.55f));
    label(p, {x, y + 0.02f * h}, id == 9 ? "L" : "R", 0.46f * h, ink.text);
  }
  return chip;
}

Rect glyph_chip(ui::Painter& p, float x, float y, float h, std::uint8_t first, std::uint8_t second, std::uint8_t family,
                bool lit) {
  const float w1 = glyph_width(first, family, h), w2 = glyph_width(second, family, h), gap = 0.25f * h;
  // Centre of the first chip, found from the pair's left end. At h = 20 two 31 wide shoulders and
  // a gap of 5 take 67, so x = 100 puts the centres at 82 and 118.
  const float x1 = x - 0.5f * (w1 + gap + w2) + 0.5f * w1;
  const Rect a = pad_glyph(p, x1, y, h, first, family, lit, 1);
  const Rect b = pad_glyph(p, a.max_x + gap + 0.5f * w2, y, h, second, family, lit, 1);
  return {std::min(a.min_x, b.min_x), std::min(a.min_y, b.min_y), std::max(a.max_x, b.max_x), std::max(a.max_y, b.max_y)};
}

}  // namespace kor::onboard
