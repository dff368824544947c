/*
 * Lays out texts and paints buttons, list rows, gauges and icons as plain shapes on a Painter. A
 * text becomes a one-section TextJob, the TextLayout turns it into a galley, and `anchored`
 * converts the requested point into the galley's top-left before painting. The laid-out width
 * includes the letter spacing after the last glyph, so the placing code subtracts it, or centred
 * and right-aligned texts would sit too far left. Calls paint over earlier ones, so fills come
 * before borders, and texts and icons last.
 */
#include "app/ui/kit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/net/text.h"
#include "app/ui/fonts.h"
#include "app/ui/text_layout.h"

namespace kor::ui {
namespace {

constexpr float kPi = 3.14159265358979f;

// An arc of `count` points from angle a0 to a1 (radians, y down).
std::vector<Vec2> arc(Vec2 c, float r, float a0, float a1, int count) {
  // Both end angles are included, so `count` must be at least 2: the step divides by count - 1.
  std::vector<Vec2> out;
  for (int i = 0; i < count; ++i) {
    const float a = a0 + (a1 - a0) * static_cast<float>(i) / static_cast<float>(count - 1);
    out.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
  }
  return out;
}

// Draws in an 11 by 11 box whose top-left is (x0, y0), with coordinates as fractions of it. An
// unknown kind paints nothing, yet the list row still keeps the box's room.
void pictogram(Painter& p, float x0, float y0, std::uint8_t kind, Color c) {
  const float w = 11, h = 11;
  const Stroke s{1.4f, c};
  auto seg = [&](float ax, float ay, float bx, float by, Stroke st) { p.line({ax, ay}, {bx, by}, st); };
  switch (kind) {
    case 0: {
      const Color dim = scale(c, 0.7f);
      const float ys[3] = {0.15f, 0.5f, 0.85f}, knobs[3] = {0.7f, 0.3f, 0.55f};
      for (int i = 0; i < 3; ++i) {
        seg(x0, y0 + ys[i] * h, x0 + w, y0 + ys[i] * h, {1.0f, dim});
        p.circle({x0 + knobs[i] * w, y0 + ys[i] * h}, 1.9f, c);
      }
      break;
    }
    case 1: {
      const Vec2 pts[] = {{x0 + 0.7f * w, y0}, {x0 + 0.25f * w, y0 + 0.5f * h}, {x0 + 0.7f * w, y0 + h}};
      p.polyline(pts, s);
      break;
    }
    case 2: {
      const Vec2 c0{x0 + 0.5f * w, y0 + 0.8f * h};
      const float r = 0.55f * w;
      // With y down, angles from pi to 2 pi run over the top, giving the upper half circle; the
      // needle below subtracts its sine for the same reason.
      p.polyline(arc(c0, r, kPi, 2 * kPi, 13), s);
      seg(c0.x, c0.y, c0.x + 0.85f * r * std::cos(0.6f), c0.y - 0.85f * r * std::sin(0.6f), s);
      p.circle(c0, 1.6f, c);
      break;
    }
    case 3: {
      const Vec2 frame[] = {{x0, y0 + 0.3f * h}, {x0, y0 + h}, {x0 + 0.7f * w, y0 + h}, {x0 + 0.7f * w, y0 + 0.7f * h}};
      p.polyline(frame, s);
      seg(x0 + 0.3f * w, y0 + 0.7f * h, x0 + w, y0, s);
      const Vec2 head[] = {{x0 + 0.5f * w, y0}, {x0 + w, y0}, {x0 + w, y0 + 0.5f * h}};
      p.polyline(head, s);
      break;
    }
    case 4: {
      p.stroke_rect({x0, y0 + 0.15f * h, x0 + w, y0 + 0.9f * h}, 0, s, StrokePlace::Middle);
      // The tip lies 55% down the box, which is 0.75h tall and starts at 0.15h: 0.15 + 0.4125 =
      // 0.5625h.
      const Vec2 flap[] = {{x0, y0 + 0.15f * h}, {x0 + 0.5f * w, y0 + 0.15f * h + 0.55f * 0.75f * h},
                           {x0 + w, y0 + 0.15f * h}};
      p.polyline(flap, s);
      break;
    }
    case 5: {
      const Vec2 c0{x0 + 0.5f * w, y0 + 0.5f * h};
      p.circle(c0, 0.5f * w, {}, s);
      std::vector<Vec2> ellipse;
      // Sixteen steps of 22.5 degrees go once round, so the last point falls back on the first.
      for (int i = 0; i < 17; ++i) {
        const float a = static_cast<float>(i) * 22.5f * kPi / 180.0f;
        ellipse.push_back({c0.x + 0.42f * 0.5f * w * std::cos(a), c0.y + 0.5f * w * std::sin(a)});
      }
      p.path(ellipse, true, {}, {1.0f, c});
      seg(c0.x - 0.5f * w, c0.y, c0.x + 0.5f * w, c0.y, {1.0f, c});
      break;
    }
    case 6: {
      // A polyline stays open, so the first point is repeated at the end to close the outline.
      const Vec2 body[] = {{x0, y0 + 0.35f * h},        {x0 + 0.22f * w, y0 + 0.35f * h}, {x0 + 0.5f * w, y0 + 0.08f * h},
                           {x0 + 0.5f * w, y0 + 0.92f * h}, {x0 + 0.22f * w, y0 + 0.65f * h}, {x0, y0 + 0.65f * h},
                           {x0, y0 + 0.35f * h}};
      p.polyline(body, s);
      const Vec2 c0{x0 + 0.5f * w, y0 + 0.5f * h};
      p.polyline(arc(c0, 0.22f * w, -0.8f, 0.8f, 9), {1.1f, c});
      p.polyline(arc(c0, 0.42f * w, -0.8f, 0.8f, 9), {1.1f, c});
      break;
    }
    case 7: {
      p.stroke_rect({x0, y0 + 0.42f * h, x0 + 0.66f * w, y0 + 0.92f * h}, 1, s, StrokePlace::Middle);
      const Vec2 lens[] = {{x0 + 0.66f * w, y0 + 0.56f * h}, {x0 + w, y0 + 0.44f * h}, {x0 + w, y0 + 0.9f * h},
                           {x0 + 0.66f * w, y0 + 0.78f * h}};
      p.path(lens, true, {}, s);
      p.circle({x0 + 0.33f * w, y0 + 0.2f * h}, 0.18f * w, {}, {1.1f, c});
      break;
    }
    case 8: {
      const Vec2 c0{x0 + 0.5f * w, y0 + 0.5f * h};
      const float r = 0.34f * w;
      p.circle(c0, r, {}, s);
      // The four ticks straddle the ring from 0.55r to 1.45r, leaving the middle free for the dot;
      // 1.45r is about 5.4, just inside the box's half width of 5.5.
      seg(c0.x + 0.55f * r, c0.y, c0.x + 1.45f * r, c0.y, s);
      seg(c0.x - 0.55f * r, c0.y, c0.x - 1.45f * r, c0.y, s);
      seg(c0.x, c0.y + 0.55f * r, c0.x, c0.y + 1.45f * r, s);
      seg(c0.x, c0.y - 0.55f * r, c0.x, c0.y - 1.45f * r, s);
      p.circle(c0, 1.0f, c);
      break;
    }
    default:
      break;
  }
}

}  // namespace

// A byte of 0 leaves its coordinate alone. For 0x0102 the low byte 2 takes off the full width and
// the high byte 1 half the height: a 40 by 10 box at (100, 50) goes to (60, 45).
Vec2 anchored(float x, float y, Anchor anchor, Vec2 size) {
  const int h = anchor & 0xff, v = anchor >> 8;
  if (h == 1) x -= 0.5f * size.x;
  else if (h == 2) x -= size.x;
  if (v == 1) y -= 0.5f * size.y;
  else if (v == 2) y -= size.y;
  return {x, y};
}

TextJob text_job(std::string_view text, Font font, float spacing, Color color) {
  return TextJob::single(std::string(text), font, color, fonts::letter_spacing(text, spacing));
}

GalleyRef layout_job(TextLayout& layout, const TextJob& job) { return layout.layout(job); }

GalleyRef layout_text(TextLayout& layout, std::string_view text, Font font, Color color) {
  return layout.layout(TextJob::single(std::string(text), font, color));
}

GalleyRef layout_text_wrapped(TextLayout& layout, std::string_view text, Font font, Color color, float wrap) {
  TextJob job = TextJob::single(std::string(text), font, color);
  job.wrap_width = wrap;
  return layout.layout(job);
}

Rect paint_text(Painter& p, float x, float y, Anchor anchor, std::string_view text, Font font, float spacing,
                Color color) {
  const TextJob job = text_job(text, font, spacing, color);
  const GalleyRef g = p.layout().layout(job);
  // A measured width of 102 with a spacing of 2 is placed as 100, so the centre falls on the
  // glyphs; the returned rect leaves the gap out too.
  const float w = g->rect.width() - job.sections.front().letter_spacing, h = g->rect.height();
  const Vec2 at = anchored(x, y, anchor, {w, h});
  p.text(at, g, color, 1.0f);
  return {at.x, at.y, at.x + w, at.y + h};
}

// Takes the gap from the first section, so a galley whose sections differ in spacing is measured
// by that one. A galley without sections has no gap to remove.
float text_width(const Galley& g) {
  const float gap = g.job.sections.empty() ? 0.0f : g.job.sections.front().letter_spacing;
  return g.rect.width() - gap;
}

GalleyRef wrap_fit_text(TextLayout& layout, std::string_view text, Font font, Color color, float room,
                        float smallest, std::uint32_t rows) {
  TextJob job = text_job(text, font, 0, color);
  job.wrap_width = std::max(room, 1.0f);
  // A reference into the job: writing `size` changes what the next layout call uses.
  float& size = job.sections.front().font.size;
  const auto holds = [&](const Galley& g) { return g.rows.size() <= rows && text_width(g) <= room; };
  GalleyRef g = layout.layout(job);
  while (!holds(*g) && size > smallest) {
    // Steps of 6%, such as 20, 18.8, 17.7, end exactly on `smallest`, which stops the loop even
    // when the rows still do not hold.
    size = std::max(size * 0.94f, smallest);
    g = layout.layout(job);
  }
  // The row count is not tested again: at the floor extra rows are accepted, and just a row that
  // is too wide goes on to be broken.
  if (text_width(*g) <= room) return g;
  job.break_anywhere = true;  // a word longer than the room
  return layout.layout(job);
}

GalleyRef fit_text(TextLayout& layout, std::string_view text, Font font, float spacing, Color color, float room,
                   float smallest, std::uint32_t rows, Align align) {
  TextJob job = text_job(text, font, spacing, color);
  job.align = align;
  GalleyRef g = layout.layout(job);
  const float w = text_width(*g);
  // An empty text, or a room of zero or less, returns as laid out, since the scaling below needs
  // both to be positive.
  if (w <= room || !(w > 0.0f) || !(room > 0.0f)) return g;
  float& size = job.sections.front().font.size;
  // Width grows roughly with size: a text 200 wide at 20 points gets 15 for a room of 150. The
  // letter spacing stays fixed in the job, so the result can still be slightly too wide and is
  // measured again.
  size = std::max(font.size * room / w, smallest);
  g = layout.layout(job);
  if (text_width(*g) <= room) return g;
  // Rows, or a single row smaller still; a long word or a tiny box ends in the overflow mark.
  const float least = 0.75f * smallest, gap = job.sections.front().letter_spacing;
  // `text_width` leaves out the trailing gap, so the wrap limit is widened by it; otherwise a row
  // that just fits would break early.
  if (rows > 1) job.wrap_width = room + gap;
  for (;;) {
    g = layout.layout(job);
    if (g->rows.size() <= rows && text_width(*g) <= room) return g;
    // Tested after the layout, so the size `least` itself gets a try before the text is cut.
    if (size <= least) break;
    // A single row jumps straight to the estimated size, but by at least 3%, so that a near miss
    // cannot stall the loop. Wrapped rows take small steps, because a new size also moves the
    // breaks.
    size = std::max(size * (rows > 1 ? 0.94f : std::min(room / text_width(*g), 0.97f)), least);
  }
  job.wrap_width = room + gap;
  // A `rows` of 0 still keeps one row to show the cut text in.
  job.max_rows = std::max(rows, 1u);
  job.break_anywhere = true;
  return layout.layout(job);
}

// `color` shows just in sections laid out with a transparent colour; the others keep their own.
Rect paint_galley(Painter& p, float x, float y, Anchor anchor, const GalleyRef& g, Color color) {
  const float w = text_width(*g), h = g->rect.height();
  const Vec2 at = anchored(x, y, anchor, {w, h});
  p.text(at, g, color, 1.0f);
  return {at.x, at.y, at.x + w, at.y + h};
}

Rect paint_button(Painter& p, Rect& r, std::string_view text, bool highlighted, float font_size) {
  const GalleyRef g = layout_text(p.layout(), text, bold(font_size), kText);
  // The text is measured without added spacing, then gets 1 point per character for the spacing
  // painted below, plus padding. At 14 points, a width of 100 with 10 characters needs 100 + 10 +
  // 12.6 = 122.6.
  const float need = g->rect.width() + static_cast<float>(net::char_count(text)) * 1.0f + 0.9f * font_size;
  if (r.width() < need) {
    // Half the shortfall goes to each side, so the centre stays put. `r` belongs to the caller,
    // who sees the widened button, while the return value is the rect of the text alone.
    const float grow = (need - r.width()) * 0.5f;
    r.min_x -= grow;
    r.max_x += grow;
  }
  const Color border = highlighted ? kAccent : kGreyBorder;
  p.fill_rect(r.translated({0, 3}), 5, scale(border, 0.35f));
  p.fill_rect(r, 5, highlighted ? kHighlightFill : kButtonFill);
  p.stroke_rect(r, 5, {1.2f, border}, StrokePlace::Inside);
  const Vec2 c = r.center();
  return paint_text(p, c.x + 0.5f, c.y, kCenter, text, bold(font_size), 1.0f, highlighted ? kAccent : kText);
}

Rect paint_list_row(Painter& p, Rect r, std::string_view text, std::uint8_t kind, bool selected, float fade) {
  // `fade` dims the text, border and pictogram of an unselected row; a selected row ignores it,
  // and the fill never fades.
  const Color tc = selected ? kAccent : scale(kText, fade);
  p.fill_rect(r, 2, selected ? kButtonFill : kRowFill);
  p.stroke_rect(r, 2, {1.2f, selected ? kAccent : scale(kText, 0.6f * fade)}, StrokePlace::Inside);
  const TextJob job = text_job(text, bold(12.5f), 2.0f, tc);
  const GalleyRef g = p.layout().layout(job);
  // Pictogram, gap and text are centred as one group, less the trailing spacing: a measured width
  // of 102 gives 11 + 8 + 100 = 119. The text then starts 19 right of the pictogram's left edge.
  const float group = 11 + 8 + (g->rect.width() - 2);
  const Vec2 c = r.center();
  const float x0 = c.x - group * 0.5f, y0 = c.y - 5.5f;
  pictogram(p, x0, y0, kind, selected ? kAccent : scale(kAccent, 0.85f * fade));
  return paint_text(p, x0 + 11 + 8, c.y, kLeftCenter, text, bold(12.5f), 2.0f, tc);
}

float list_row_width(Painter& p, std::string_view text) {
  // Font and spacing must match those in `paint_list_row`, or the measured row would not fit its
  // text; 11 and 8 are the same pictogram and gap, and 26 is left as margin.
  const GalleyRef g = p.layout().layout(text_job(text, bold(12.5f), 2.0f, kText));
  return g->rect.width() + 11 + 8 + 26;
}

// Two lines of length `l` run inwards from each corner; at half a side's length they meet and
// close that side.
void paint_corners(Painter& p, Rect r, float l, Stroke s) {
  p.line({r.min_x, r.min_y}, {r.min_x + l, r.min_y}, s);
  p.line({r.min_x, r.min_y}, {r.min_x, r.min_y + l}, s);
  p.line({r.max_x, r.min_y}, {r.max_x - l, r.min_y}, s);
  p.line({r.max_x, r.min_y}, {r.max_x, r.min_y + l}, s);
  p.line({r.min_x, r.max_y}, {r.min_x + l, r.max_y}, s);
  p.line({r.min_x, r.max_y}, {r.min_x, r.max_y - l}, s);
  p.line({r.max_x, r.max_y}, {r.max_x - l, r.max_y}, s);
  p.line({r.max_x, r.max_y}, {r.max_x, r.max_y - l}, s);
}

void paint_gauge_scale(Painter& p, float x0, float x1, float y, double time, float scale) {
  p.line({x0, y}, {x1, y}, {1.0f, kGaugeLine});
  for (int i = 0; i <= 24; ++i) {
    // The power crowds the ticks towards x1: the middle one, i = 12, has t of about 0.22 and so
    // stands 78% along. The ends still fall exactly on x0 and x1.
    const float t = std::pow(1.0f - static_cast<float>(i) / 24.0f, 2.2f);
    const float x = x0 + (1.0f - t) * (x1 - x0);
    // Here `scale` is the float parameter, which hides the colour function of that name.
    const float l = (i % 4 == 0 ? 6.0f : 3.0f) * scale;
    p.line({x, y - l}, {x, y}, {1.0f, kGaugeTick});
  }
  // The marker runs fast at first and then slows towards x1, starting over at x0 after 12 units of
  // `time`. At time 2 the exponent is -1, which puts it 63% along. `time` must not be negative, or
  // the marker lands left of x0.
  const double m = 1.0 - std::exp(-std::fmod(time * 0.5, 6.0));
  const float x = x0 + static_cast<float>(m) * (x1 - x0);
  p.line({x, y - 9 * scale}, {x, y + 3 * scale}, {std::max(2.0f * scale, 1.0f), kAccent});
}

void paint_backdrop(Painter& p, Rect r) {
  p.fill_rect(r, 0, kBackdrop);
  std::vector<MeshVertex> v;
  std::vector<std::uint32_t> idx;
  for (int i = 0; i <= 16; ++i) {
    const float k = static_cast<float>(i) / 16.0f;
    const float y = r.max_y - k * 0.75f * r.height();
    // The darkening rises from the bottom edge over three quarters of the height, its alpha
    // falling from 204 to 0. Black needs no premultiplying, so only the alpha changes.
    const auto a = static_cast<std::uint8_t>(255.0f * 0.8f * std::pow(1.0f - k, 1.3f));
    v.push_back({{r.min_x, y}, {}, {0, 0, 0, a}});
    v.push_back({{r.max_x, y}, {}, {0, 0, 0, a}});
    if (i > 0) {
      // Row i holds vertices 2i on the left and 2i + 1 on the right. Two triangles join it to the
      // row before, 0, 1, 3 and 0, 3, 2 for i = 1; the first row has nothing to join.
      const auto b = static_cast<std::uint32_t>(2 * (i - 1));
      idx.insert(idx.end(), {b, b + 1, b + 3, b, b + 3, b + 2});
    }
  }
  p.mesh(v, idx, 0);
}

void paint_icon_badge(Painter& p, float cx, float cy, float radius, std::uint8_t kind, Color color) {
  // `u` scales the icon with the badge, and the minimum stroke widths keep small badges legible:
  // below a radius of about 11 the icon's line stays at 1.2.
  const float u = 0.42f * radius, sw = std::max(0.11f * radius, 1.2f);
  const Stroke s{sw, color};
  p.circle({cx, cy}, radius, kButtonFill);
  p.circle({cx, cy}, radius, {}, {std::max(0.08f * radius, 1.0f), scale(color, 0.6f)});
  // `dir` must have unit length, since `back` and `side` are measured along it and its
  // perpendicular.
  auto head = [&](Vec2 tip, Vec2 dir, float back, float side) {
    const Vec2 n{-dir.y, dir.x};
    p.line(tip, tip - dir * back + n * side, s);
    p.line(tip, tip - dir * back - n * side, s);
  };
  switch (kind) {
    case 0:
      p.circle({cx, cy}, u, {}, s);
      p.circle({cx, cy}, 0.38f * u, color);
      break;
    case 1: {
      p.circle({cx, cy}, 0.3f * u, color);
      const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const Vec2 d : dirs) head({cx + d.x * 1.15f * u, cy + d.y * 1.15f * u}, d, 0.36f * u, 0.32f * u);
      break;
    }
    case 2:
      head({cx - 1.15f * u, cy}, {-1, 0}, 0.45f * u, 0.45f * u);
      head({cx + 1.15f * u, cy}, {1, 0}, 0.45f * u, 0.45f * u);
      p.line({cx - 0.5f * u, cy}, {cx + 0.5f * u, cy}, s);
      break;
    case 3: {
      p.circle({cx, cy}, 1.1f * u, {}, s);
      const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const Vec2 d : dirs) {
        const Vec2 n{-d.y, d.x};
        // The tips stop at 0.95u, within the ring's 1.1u, and point outwards, with their bases
        // nearer the centre.
        const Vec2 tip{cx + d.x * 0.95f * u, cy + d.y * 0.95f * u};
        const Vec2 base = tip - d * (0.34f * u);
        const Vec2 tri[3] = {tip, base + n * (0.26f * u), base - n * (0.26f * u)};
        p.path(tri, true, color, {});
      }
      break;
    }
    case 4: {
      const Vec2 tri[3] = {{cx - 0.95f * u, cy - 0.62f * u}, {cx - 0.1f * u, cy}, {cx - 0.95f * u, cy + 0.62f * u}};
      p.path(tri, true, color, {});
      p.fill_rect({cx + 0.3f * u, cy - 0.62f * u, cx + 0.54f * u, cy + 0.62f * u}, 0, color);
      p.fill_rect({cx + 0.72f * u, cy - 0.62f * u, cx + 0.96f * u, cy + 0.62f * u}, 0, color);
      break;
    }
    case 5: {
      const Vec2 pts[3] = {{cx + 0.3f * u, cy - 0.62f * u}, {cx - 0.32f * u, cy}, {cx + 0.3f * u, cy + 0.62f * u}};
      p.polyline(pts, s);
      break;
    }
    default:
      break;
  }
}

}  // namespace kor::ui
