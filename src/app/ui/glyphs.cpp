/*
 * Draws symbols from strokes and simple shapes around a centre, with coordinates that are
 * fractions of the given size, so a shape keeps its proportions at any scale. kind_glyph sends
 * each outline through helpers that paint a dark stroke and then a thinner coloured one over it.
 * thumb_glyph builds a filled hand and turns it upside down through the sign of its vertical
 * offsets.
 */
#include "app/ui/glyphs.h"

#include <cmath>
#include <vector>

namespace kor::hud {

void kind_glyph(ui::Painter& p, float x, float y, std::uint8_t kind, float s, ui::Color color) {
  const ui::Stroke shadow{2.2f, {0, 0, 0, 110}};
  // The shadow is 0.6 wider, so 0.3 shows on either side. A fully transparent colour drops this
  // stroke but leaves the shadow.
  const ui::Stroke main = color.transparent() ? ui::Stroke{0, color} : ui::Stroke{1.6f, color};
  auto open = [&](std::vector<ui::Vec2> pts) {
    p.polyline(pts, shadow);
    p.polyline(pts, main);
  };
  auto closed = [&](std::vector<ui::Vec2> pts) {
    p.path(pts, true, {}, shadow);
    p.path(pts, true, {}, main);
  };
  auto ring = [&](ui::Vec2 c, float r) {
    p.circle(c, r, {}, shadow);
    p.circle(c, r, {}, main);
  };
  switch (kind) {
    case 1:
      open({{x - s, y + 0.05f * s}, {x, y - 0.85f * s}, {x + s, y + 0.05f * s}});
      open({{x - s, y + 0.95f * s}, {x, y + 0.05f * s}, {x + s, y + 0.95f * s}});
      break;
    case 2: {
      std::vector<ui::Vec2> lob;
      for (int i = 0; i <= 8; ++i) {
        const float t = static_cast<float>(i) / 8.0f;
        // A parabola: t(1 - t) peaks at 0.25, which lifts the middle by 0.95 s. With s = 10 it
        // starts 6 below y, tops out 3.5 above it and comes down to 6 below again.
        lob.push_back({x - s + 1.6f * s * t, y + 0.6f * s - 3.8f * s * t * (1 - t)});
      }
      open(lob);
      ring({x + 0.75f * s, y + 0.65f * s}, 0.32f * s);
      break;
    }
    case 3:
      closed({{x - s, y - s}, {x + s, y - s}, {x + s, y + 0.15f * s}, {x, y + 1.1f * s}, {x - s, y + 0.15f * s}});
      break;
    case 4: {
      const float g = 0.62f * s;
      open({{x - g, y - g}, {x + g, y + g}});
      open({{x - g, y + g}, {x + g, y - g}});
      const ui::Vec2 corners[4] = {{x - g, y - g}, {x + g, y - g}, {x + g, y + g}, {x - g, y + g}};
      // The rings are centred on the ends of the cross, so the symbol reaches 1.04 s from its
      // centre.
      for (const ui::Vec2 c : corners) ring(c, 0.42f * s);
      break;
    }
    case 5: {
      open({{x, y - s}, {x, y + 0.55f * s}});
      std::vector<ui::Vec2> hook;
      for (int i = 0; i <= 6; ++i) {
        const float t = static_cast<float>(i) * 3.14159265f / 6.0f;
        // Half a circle that starts where the shaft ends, at (x, y + 0.55 s), and, as y runs down,
        // passes below to end at x - 0.9 s, where the next short line crosses its tip.
        hook.push_back({x - 0.45f * s + 0.45f * s * std::cos(t), y + 0.55f * s + 0.45f * s * std::sin(t)});
      }
      open(hook);
      open({{x - 0.9f * s, y + 0.35f * s}, {x - 0.9f * s, y + 0.65f * s}});
      open({{x - 0.45f * s, y - 0.7f * s}, {x + 0.45f * s, y - 0.7f * s}});
      break;
    }
    default:
      break;
  }
}

}  // namespace kor::hud

namespace kor::ui {

void thumb_glyph(Painter& p, float cx, float cy, float r, bool up, Color color) {
  const float S = 0.95f * r, f = up ? 1.0f : -1.0f;
  // Downwards the two ends change places, and a rect needs the smaller y first: for S = 10, -0.02
  // S and 0.55 S give cy - 5.5 and cy + 0.2.
  auto span = [&](float a, float b) { return std::pair{std::min(cy + f * a, cy + f * b), std::max(cy + f * a, cy + f * b)}; };
  const auto [cuff0, cuff1] = span(-0.02f * S, 0.55f * S);
  p.fill_rect({cx - 0.62f * S, cuff0, cx - 0.38f * S, cuff1}, 2, color);
  const auto [fist0, fist1] = span(-0.08f * S, 0.55f * S);
  const float radius = std::min(std::round(0.18f * S), 255.0f);
  p.fill_rect({cx - 0.3f * S, fist0, cx + 0.42f * S, fist1}, radius, color);
  // The base lies 0.02 S inside the fist, so no gap shows between them.
  const Vec2 thumb[4] = {{cx - 0.3f * S, cy - f * 0.06f * S},
                         {cx - 0.12f * S, cy - f * 0.62f * S},
                         {cx + 0.08f * S, cy - f * 0.62f * S},
                         {cx + 0.06f * S, cy - f * 0.06f * S}};
  p.path(thumb, true, color, {});
  // The creases fade with the hand: an alpha of 200 gives them 120.
  const float a = static_cast<float>(color.a) * 0.6f;
  const Stroke crease{std::max(0.07f * S, 1.0f), black(a)};
  p.line({cx - 0.05f * S, cy + f * 0.13f * S}, {cx + 0.42f * S, cy + f * 0.13f * S}, crease);
  p.line({cx - 0.05f * S, cy + f * 0.33f * S}, {cx + 0.42f * S, cy + f * 0.33f * S}, crease);
}

}  // namespace kor::ui
