/*
 * Paints outlined text and the marker, words the wave timer and finds room for labels. Measuring
 * and painting text share place_text, so the rect a caller plans with is the one the text gets.
 * The remaining functions only compute: clip_around cuts holes out of a clip through
 * subtract_rect, while place_label and free_row try spots ever farther from a preferred one and
 * return nothing when none is free.
 */
#include "app/ui/hud_paint.h"

#include <cmath>
#include <limits>

#include "app/lang/lang.h"
#include "app/ui/text_layout.h"

namespace kor::hud {

namespace {

struct LaidText {
  ui::GalleyRef galley;
  Rect rect;
};

// Laid out once without a colour, so that each copy is painted in its own.
LaidText place_text(ui::TextLayout& layout, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font) {
  const ui::TextJob job = ui::text_job(text, font, 0, {});
  ui::GalleyRef g = layout.layout(job);
  // One letter spacing comes off the width, so that a gap after the last letter does not shift
  // centred or right-aligned text.
  const float w = g->rect.width() - job.sections.front().letter_spacing, h = g->rect.height();
  const Vec2 top_left = ui::anchored(at.x, at.y, anchor, {w, h});
  return {std::move(g), {top_left.x, top_left.y, top_left.x + w, top_left.y + h}};
}

}  // namespace

Rect text_rect(ui::TextLayout& layout, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font) {
  return place_text(layout, at, anchor, text, font).rect;
}

Rect outlined_text(ui::Painter& p, Vec2 at, ui::Anchor anchor, std::string_view text, ui::Font font, Color color,
                   std::uint8_t outline_alpha) {
  const auto [g, rect] = place_text(p.layout(), at, anchor, text, font);
  const Color outline{0, 0, 0, outline_alpha};
  const Vec2 offsets[4] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
  // Four copies, each a point away, go under the coloured one. The returned rect does not include
  // that extra point.
  for (const Vec2 o : offsets) p.text(rect.min() + o, g, outline, 1);
  p.text(rect.min(), g, color, 1);
  return rect;
}

void paint_marker(ui::Painter& p, float x, float y, bool highlighted) {
  const Color c = highlighted ? kTeal : kMarkerGrey;
  const Color shadow{0, 0, 0, 90};
  // Every dark stroke comes before its coloured one, which would otherwise be covered. The arms
  // run from 12 to 19, clear of the ring at 9.
  p.circle({x, y}, 9, {}, {3.5f, shadow});
  p.circle({x, y}, 9, {}, {1.25f, c});
  const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};  // right, left, down, up
  for (const Vec2 d : dirs) {
    const Vec2 a{x + d.x * 12, y + d.y * 12}, b{x + d.x * 19, y + d.y * 19};
    p.line(a, b, {3.5f, shadow});
    p.line(a, b, {1.5f, c});
  }
  p.circle({x, y}, 1.5f, c);
}

std::string wave_timer(std::uint32_t wave, std::uint32_t of, double seconds_left) {
  const double up = std::ceil(seconds_left);
  // Rounding up shows 1 for 0.2 seconds, and 0 only when the time is over. Negative, infinite and
  // NaN values also give 0, as converting them to an unsigned integer would be undefined.
  const std::uint64_t t = up <= 0 || !std::isfinite(up) ? 0 : static_cast<std::uint64_t>(up);
  return lang::fill(lang::t("Wave {n}/{of} in {t} s"), {{"n", wave}, {"of", of}, {"t", t}});
}

std::vector<Rect> subtract_rect(const Rect& r, const Rect& h) {
  if (!(h.min_y <= r.max_y && h.min_x <= r.max_x && h.max_x >= r.min_x && h.max_y >= r.min_y)) return {r};
  const float top = std::max(h.min_y, r.min_y), bottom = std::min(h.max_y, r.max_y);
  // Full-width bands above and below, and side bands only as high as the hole, so the pieces do
  // not overlap. A 10 by 10 rect with a 2 by 2 hole in its middle gives two of 10 by 4 and two of
  // 4 by 2, together 96.
  const Rect bands[4] = {{r.min_x, r.min_y, r.max_x, h.min_y},
                         {r.min_x, h.max_y, r.max_x, r.max_y},
                         {r.min_x, top, h.min_x, bottom},
                         {h.max_x, top, r.max_x, bottom}};
  std::vector<Rect> out;
  for (const Rect& b : bands)
    if (b.width() > 0 && b.height() > 0) out.push_back(b);
  return out;
}

std::vector<Rect> clip_around(const Rect& clip, const Rect& box, std::span<const Rect> holes) {
  std::vector<Rect> clips{clip};
  for (const Rect& hole : holes) {
    // Holes away from the box are not cut, so the clips suit only what is painted within the box.
    if (!hole.overlaps(box)) continue;
    std::vector<Rect> next;
    for (const Rect& c : clips)
      for (const Rect& part : subtract_rect(c, hole)) next.push_back(part);
    clips = std::move(next);
  }
  return clips;
}

std::optional<Placed> place_label(std::uint32_t i0, std::uint32_t i1, Vec2 a, Vec2 u, const Rect& bounds,
                                  std::span<const Rect> avoid) {
  return place_label(i0, i1, a, u, bounds, [&](Vec2 q) {
    for (const Rect& r : avoid)
      if (r.grown(16).contains(q)) return false;
    return true;
  });
}

std::optional<Placed> place_label(std::uint32_t i0, std::uint32_t i1, Vec2 a, Vec2 u, const Rect& bounds,
                                  const std::function<bool(Vec2)>& free) {
  const Rect inside = bounds.grown(1);
  auto ok = [&](Vec2 q) { return inside.contains(q) && free(q); };
  // Nearest first, and plus before minus: with a unit vector u, i from 2 to 3 tries 12, -12, 18
  // and -18 along it. The 1 or 2 in the result tells the side.
  for (std::uint32_t i = i0; i <= i1; ++i) {
    const float d = 6.0f * static_cast<float>(i);
    const Vec2 plus = a + u * d, minus = a - u * d;
    if (ok(plus)) return Placed{plus, 1};
    if (ok(minus)) return Placed{minus, 2};
    // Going past the largest value would wrap to 0 and the loop would not end.
    if (i == std::numeric_limits<std::uint32_t>::max()) break;
  }
  return std::nullopt;
}

std::optional<Placed> free_row(std::uint32_t i0, std::uint32_t i1, float x, float y_pref, Vec2 size, float top,
                               float bottom, std::span<const Rect> placed) {
  auto ok = [&](float y) {
    // top and bottom limit the centre of the row, not its edges. Touching a placed rect already
    // counts as overlap.
    if (y < top || y > bottom) return false;
    const Rect box{x - size.x * 0.5f, y - size.y * 0.5f, x + size.x * 0.5f, y + size.y * 0.5f};
    for (const Rect& r : placed)
      if (box.overlaps(r)) return false;
    return true;
  };
  for (std::uint32_t i = i0; i <= i1; ++i) {
    const float d = 3.0f * static_cast<float>(i);
    // The smaller y is tried first: from 100, step 1 tries 97 and then 103.
    if (ok(y_pref - d)) return Placed{{x, y_pref - d}, 1};
    if (ok(y_pref + d)) return Placed{{x, y_pref + d}, 2};
    if (i == std::numeric_limits<std::uint32_t>::max()) break;
  }
  return std::nullopt;
}

}  // namespace kor::hud
