#pragma once
// Plain value types of the UI: points, rectangles in UI points (y down), premultiplied colours and
// strokes. A colour is four bytes with R, G and B already multiplied by A; one with A = 0 and
// non-zero R, G, B adds light.
#include <algorithm>
#include <cstdint>
#include <initializer_list>

namespace kor::ui {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
  bool operator==(const Vec2&) const = default;
};

struct Rect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  static Rect from_size(Vec2 at, Vec2 size) { return {at.x, at.y, at.x + size.x, at.y + size.y}; }
  float width() const { return max_x - min_x; }
  float height() const { return max_y - min_y; }
  Vec2 min() const { return {min_x, min_y}; }
  Vec2 max() const { return {max_x, max_y}; }
  Vec2 center() const { return {(min_x + max_x) * 0.5f, (min_y + max_y) * 0.5f}; }
  bool contains(Vec2 p) const { return p.x >= min_x && p.x <= max_x && p.y >= min_y && p.y <= max_y; }
  bool empty() const { return !(max_x > min_x && max_y > min_y); }
  Rect grown(float dx, float dy) const { return {min_x - dx, min_y - dy, max_x + dx, max_y + dy}; }
  Rect grown(float d) const { return grown(d, d); }
  Rect translated(Vec2 d) const { return {min_x + d.x, min_y + d.y, max_x + d.x, max_y + d.y}; }
  Rect intersect(const Rect& o) const {
    return {std::max(min_x, o.min_x), std::max(min_y, o.min_y), std::min(max_x, o.max_x), std::min(max_y, o.max_y)};
  }
  // The smallest rect holding both.
  Rect united(const Rect& o) const {
    return {std::min(min_x, o.min_x), std::min(min_y, o.min_y), std::max(max_x, o.max_x), std::max(max_y, o.max_y)};
  }
  // The smallest rect holding the points (none: an empty rect at the origin).
  static Rect around(std::initializer_list<Vec2> points) {
    if (points.size() == 0) return {};
    Rect r{points.begin()->x, points.begin()->y, points.begin()->x, points.begin()->y};
    for (const Vec2 p : points) r = r.united({p.x, p.y, p.x, p.y});
    return r;
  }
  // Edges that touch count as overlapping.
  bool overlaps(const Rect& o) const {
    return o.min_x <= max_x && o.max_x >= min_x && o.min_y <= max_y && o.max_y >= min_y;
  }
  bool operator==(const Rect&) const = default;
};

struct Color {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;
  bool operator==(const Color&) const = default;
  bool transparent() const { return r == 0 && g == 0 && b == 0 && a == 0; }
  std::uint32_t packed() const {  // R in the low byte, as the draw lists take it
    return std::uint32_t{r} | std::uint32_t{g} << 8 | std::uint32_t{b} << 16 | std::uint32_t{a} << 24;
  }
};

// Each byte b becomes trunc(clamp(b * k + 0.5, 0, 255)): how fades and pulses work.
constexpr std::uint8_t scale_byte(std::uint8_t b, float k) {
  const float v = static_cast<float>(b) * k + 0.5f;
  return static_cast<std::uint8_t>(v <= 0.0f ? 0.0f : v >= 255.0f ? 255.0f : v);
}
constexpr Color scale(Color c, float k) {
  return {scale_byte(c.r, k), scale_byte(c.g, k), scale_byte(c.b, k), scale_byte(c.a, k)};
}
// Black at an alpha byte: trunc(clamp(a, 0, 255)) with no rounding.
constexpr Color black(float alpha) {
  return {0, 0, 0, static_cast<std::uint8_t>(alpha <= 0.0f ? 0.0f : alpha >= 255.0f ? 255.0f : alpha)};
}

// Where a stroke lies on an outline.
enum class StrokePlace : std::uint8_t { Inside, Middle, Outside };

struct Stroke {
  float width = 0;
  Color color;
  bool visible() const { return width > 0 && !color.transparent(); }
  bool operator==(const Stroke&) const = default;
};

// Corner radii: top-left, top-right, bottom-left, bottom-right.
struct Radii {
  float tl = 0, tr = 0, bl = 0, br = 0;
  constexpr Radii() = default;
  constexpr Radii(float all) : tl(all), tr(all), bl(all), br(all) {}  // NOLINT: a number is all four
  constexpr Radii(float a, float b, float c, float d) : tl(a), tr(b), bl(c), br(d) {}
  bool operator==(const Radii&) const = default;
};

}  // namespace kor::ui
