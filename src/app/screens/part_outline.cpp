/*
 * Projects the box around a drawn part to the screen and returns the convex hull of its corners as
 * an outline in points. part_outline takes half extents from the mesh key, scales them, sends the
 * eight corners through part_corner and passes the results to convex_hull. Nothing is kept between
 * calls.
 */
#include "app/screens/part_outline.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "app/match/game.h"

namespace kor::hud {
namespace {

// IEEE 754 total order of 32-bit floats, so that -0 sorts before +0.
std::int32_t total_order_key(float f) {
  const auto bits = std::bit_cast<std::int32_t>(f);
  // Flipping the lower 31 bits of a negative float makes larger magnitudes sort lower: -0 becomes
  // -1, just under +0 at 0. NaNs get a place too, so the sort's ordering stays valid.
  return bits < 0 ? bits ^ 0x7fffffff : bits;
}

float turn(ui::Vec2 a, ui::Vec2 b, ui::Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

void chain(std::vector<ui::Vec2>& out, ui::Vec2 p) {
  // A turn of 0 drops the middle point; a NaN turn keeps it.
  while (out.size() >= 2 && turn(out[out.size() - 2], out.back(), p) <= 0.0f) out.pop_back();
  out.push_back(p);
}

float mm(std::uint32_t size) { return static_cast<float>(size) / 1000.0f; }

}  // namespace

std::array<float, 3> part_half_extents(const DrawInstance& d) {
  const MeshKey& k = d.mesh;
  switch (k.tag) {
    case 0:
    case 1: return {mm(k.d0) * 0.5f, mm(k.d1) * 0.5f, mm(k.d2) * 0.5f};
    case 2: {
      // The mesh may taper, so the wider of the two radii bounds it; radii are not halved, the
      // length along y is.
      const float r = std::max(mm(k.d0), mm(k.d1));
      return {r, mm(k.d2) * 0.5f, r};
    }
    case 3: return {mm(k.d0), mm(k.d0), mm(k.d0)};
    case 4: return {mm(k.d0) + mm(k.d1), mm(k.d0) + mm(k.d1), mm(k.d1)};
    case 5: return {0.35f, 1.0f, 0.35f};
    case 7: return {1.2f, 1.2f, 1.2f};
    case 8: return {0.22f, 0.22f, 0.22f};
    case 9: return {0.46f, 0.05f, 0.3f};
    case 11: {
      static constexpr std::array<std::array<float, 3>, 4> kCars = {
          {{0.9f, 0.71f, 2.275f}, {0.86f, 0.75f, 1.975f}, {0.975f, 0.99f, 2.475f}, {0.92f, 0.81f, 2.325f}}};
      // The mask keeps the index inside the four rows: a = 6 picks row 2.
      return kCars[k.a & 3u];
    }
    case 13: return {1.5f, 1.5f, 1.5f};
    default: return {0.5f, 0.5f, 0.5f};  // 6, 10 and 12
  }
}

std::optional<ui::Vec2> part_corner(std::uint32_t corner, float hx, float hy, float hz, const DrawInstance& d,
                                    const Projection& proj) {
  // Bits 0, 1 and 2 choose the sign on x, y and z: corner 5 is (+hx, -hy, +hz).
  const float cx = (corner & 1u) ? hx : -hx, cy = (corner & 2u) ? hy : -hy, cz = (corner & 4u) ? hz : -hz;
  const float x = d.rot[0], y = d.rot[1], z = d.rot[2], w = d.rot[3];
  // Rotates by the quaternion without building a matrix; it must be unit length, or the box is
  // scaled by its squared length.
  const float s1 = w * w - (x * x + y * y + z * z), s2 = 2.0f * (x * cx + y * cy + z * cz), s3 = 2.0f * w;
  const Vec3 p{s1 * cx + s2 * x + s3 * (y * cz - z * cy) + d.pos[0], s1 * cy + s2 * y + s3 * (z * cx - x * cz) + d.pos[1],
               s1 * cz + s2 * z + s3 * (x * cy - y * cx) + d.pos[2]};
  const auto at = game::world_to_screen(*proj.game, p, proj.width, proj.height);
  if (!at) return std::nullopt;
  return ui::Vec2{at->x / proj.pixels_per_point, at->y / proj.pixels_per_point};
}

std::vector<ui::Vec2> convex_hull(std::vector<ui::Vec2> points) {
  std::stable_sort(points.begin(), points.end(), [](ui::Vec2 a, ui::Vec2 b) {
    const std::int32_t ax = total_order_key(a.x), bx = total_order_key(b.x);
    return ax != bx ? ax < bx : total_order_key(a.y) < total_order_key(b.y);
  });
  std::vector<ui::Vec2> lower, upper;
  for (const ui::Vec2 p : points) chain(lower, p);
  for (auto it = points.rbegin(); it != points.rend(); ++it) chain(upper, *it);
  // Each chain ends on the point where the other starts, so both drop their last.
  if (!lower.empty()) lower.pop_back();
  if (!upper.empty()) upper.pop_back();
  lower.insert(lower.end(), upper.begin(), upper.end());
  return lower;
}

std::optional<std::vector<ui::Vec2>> part_outline(const Projection& proj, const DrawInstance& d) {
  const std::array<float, 3> h = part_half_extents(d);
  // Scale acts along the part's own axes, before rotation.
  const float hx = h[0] * d.scale[0], hy = h[1] * d.scale[1], hz = h[2] * d.scale[2];
  std::vector<ui::Vec2> points;
  for (std::uint32_t c = 0; c < 8; ++c) {
    const auto p = part_corner(c, hx, hy, hz, d, proj);
    // One corner without a screen position discards the whole outline, not just that corner.
    if (!p) return std::nullopt;
    points.push_back(*p);
  }
  return convex_hull(std::move(points));
}

}  // namespace kor::hud
