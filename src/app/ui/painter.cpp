/*
 * Cuts an outline into triangles so that a mesh can fill shapes that a convex path cannot.
 * `Painter::polygon` sends one vertex per point in the given order, which is what makes the
 * indices from `triangulate` valid for its mesh. The sign of `cross` decides both which corners
 * are convex and whether a point blocks a triangle.
 */
#include "app/ui/painter.h"

#include <cmath>

namespace kor::ui {
namespace {

float cross(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Works for either winding, and a point on an edge counts as inside.
bool inside_triangle(Vec2 p, Vec2 a, Vec2 b, Vec2 c) {
  const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
  return !(neg && pos);
}

}  // namespace

std::vector<std::uint32_t> triangulate(std::span<const Vec2> points) {
  std::vector<std::uint32_t> out;
  const std::size_t n = points.size();
  if (n < 3) return out;
  float area = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = points[i], b = points[(i + 1) % n];
    area += a.x * b.y - b.x * a.y;
  }
  // The winding's sign lets the convex test below accept both directions.
  const float sign = area >= 0 ? 1.0f : -1.0f;
  std::vector<std::uint32_t> left(n);
  for (std::size_t i = 0; i < n; ++i) left[i] = static_cast<std::uint32_t>(i);
  std::size_t guard = 0;
  while (left.size() > 3 && guard++ < n * n) {
    bool cut = false;
    for (std::size_t i = 0; i < left.size(); ++i) {
      const std::uint32_t ia = left[(i + left.size() - 1) % left.size()], ib = left[i], ic = left[(i + 1) % left.size()];
      const Vec2 a = points[ia], b = points[ib], c = points[ic];
      if (cross(a, b, c) * sign <= 0) continue;  // reflex corner
      bool empty = true;
      for (const std::uint32_t k : left)
        if (k != ia && k != ib && k != ic && inside_triangle(points[k], a, b, c)) {
          empty = false;
          break;
        }
      if (!empty) continue;
      // For a square the first ear is 3, 0, 1, leaving 1, 2, 3 as the last triangle.
      out.insert(out.end(), {ia, ib, ic});
      left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
      break;
    }
    if (!cut) break;  // not simple: what is left is dropped
  }
  if (left.size() == 3) out.insert(out.end(), {left[0], left[1], left[2]});
  return out;
}

void Painter::polygon(std::span<const Vec2> points, Color fill) {
  const std::vector<std::uint32_t> idx = triangulate(points);
  std::vector<MeshVertex> v;
  v.reserve(points.size());
  for (const Vec2 p : points) v.push_back({p, {}, fill});
  mesh(v, idx, 0);
}

}  // namespace kor::ui
