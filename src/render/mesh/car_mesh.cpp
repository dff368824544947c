/*
 * Builds a car as a flat-shaded triangle list: a body and a cabin extruded from side profiles,
 * boxes for pillars and underside, lamp quads and eight-sided wheels. The shapes all end in
 * polygon, which gives a face one normal and turns it away from a reference point, so corners may
 * run round a face in either direction. Profile order still matters, because the strip painters
 * choose a paint by edge number.
 */
#include "render/mesh/car_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kor::render::car_mesh {
namespace {

constexpr V3 kPaint{1, 1, 1}, kGlass{0.035f, 0.045f, 0.055f}, kUnder{0.05f, 0.05f, 0.05f},
    kHead{0.9f, 0.88f, 0.8f}, kTail{0.45f, 0.02f, 0.015f}, kTyre{0.035f, 0.035f, 0.035f},
    kWheel{0.32f, 0.32f, 0.32f};

V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }

// The lowest and highest y of a profile.
std::pair<float, float> height_range(std::span<const Zy> profile) {
  // The first point is read unconditionally, so a profile must not be empty.
  float lo = profile[0].y, hi = profile[0].y;
  for (const Zy& p : profile) {
    lo = std::min(lo, p.y);
    hi = std::max(hi, p.y);
  }
  return {lo, hi};
}

}  // namespace

std::vector<V3> side_points(std::span<const Zy> profile, float bottom, float top, float side) {
  const auto [lo, hi] = height_range(profile);
  // A level profile would divide by zero below; with this floor it gets the bottom width.
  const float range = std::max(hi - lo, 0.001f);
  std::vector<V3> out;
  out.reserve(profile.size());
  // Half the width goes to each side: with bottom 1.8 and top 1.74, x runs from 0.9 at the lowest
  // point to 0.87 at the highest.
  for (const Zy& p : profile) out.push_back({side * (0.5f * (bottom + (top - bottom) * (p.y - lo) / range)), p.y, p.z});
  return out;
}

void extrude(Triangles& out, std::span<const Zy> profile, float bottom, float top, Paint sides, StripPaint strip) {
  const auto [lo, hi] = height_range(profile);
  float zsum = 0;
  for (const Zy& p : profile) zsum += p.z;
  // A point inside the solid on its middle plane, from which polygon tells outside from inside;
  // the profile must be convex for this to hold.
  const V3 ref{0, (lo + hi) / 2, zsum / static_cast<float>(profile.size())};
  const std::vector<V3> left = side_points(profile, bottom, top, -1.0f), right = side_points(profile, bottom, top, 1.0f);
  polygon(out, left, ref, sides.colour, sides.aux);
  polygon(out, right, ref, sides.colour, sides.aux);
  const std::size_t n = profile.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const V3 quad[4] = {left[i], left[j], right[j], right[i]};
    const Paint paint = strip(i, n);
    polygon(out, quad, ref, paint.colour, paint.aux);
  }
}

Paint body_strip(std::size_t strip, std::size_t strips) {
  return strip + 1 == strips ? Paint{kUnder, 0.0f} : Paint{kPaint, 1.0f};
}

Paint cabin_strip(std::size_t strip, std::size_t) { return strip == 1 ? Paint{kPaint, 1.0f} : Paint{kGlass, 2.0f}; }

std::vector<V3> ring_points(std::uint32_t count, float radius, V3 centre) {
  std::vector<V3> out;
  out.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const float a = static_cast<float>(i) / static_cast<float>(count) * 6.28318530718f;
    out.push_back({centre[0], centre[1] + radius * std::cos(a), centre[2] + radius * std::sin(a)});
  }
  return out;
}

void polygon(Triangles& out, std::span<const V3> pts, V3 ref, V3 colour, float aux) {
  if (pts.size() < 3) return;
  // The first three points alone fix the normal, so they must not lie on one line; if they do, it
  // stays zero and nothing is flipped.
  V3 n = cross(sub(pts[1], pts[0]), sub(pts[2], pts[0]));
  const float l = std::sqrt(dot(n, n));
  n = l > 0 ? V3{n[0] / l, n[1] / l, n[2] / l} : V3{0, 0, 0};
  V3 mean{};
  for (const V3& p : pts)
    for (int k = 0; k < 3; ++k) mean[k] += p[k] / static_cast<float>(pts.size());
  // A normal pointing back towards ref is reversed, and the fan below then swaps two corners so
  // that winding and normal still agree.
  const bool flip = dot(n, sub(mean, ref)) < 0;
  if (flip) n = {-n[0], -n[1], -n[2]};
  auto v = [&](const V3& p) {
    MeshVertex m;
    m.pos = p;
    m.nrm = n;
    m.col = colour;
    m.aux = aux;
    return m;
  };
  for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
    if (flip)
      out.insert(out.end(), {v(pts[0]), v(pts[i + 1]), v(pts[i])});
    else
      out.insert(out.end(), {v(pts[0]), v(pts[i]), v(pts[i + 1])});
  }
}

void box(Triangles& out, V3 lo, V3 hi, V3 colour, float aux) {
  const V3 c{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2};
  auto p = [&](int x, int y, int z) { return V3{x ? hi[0] : lo[0], y ? hi[1] : lo[1], z ? hi[2] : lo[2]}; };
  const V3 faces[6][4] = {{p(0, 0, 0), p(0, 1, 0), p(0, 1, 1), p(0, 0, 1)}, {p(1, 0, 0), p(1, 0, 1), p(1, 1, 1), p(1, 1, 0)},
                          {p(0, 0, 0), p(0, 0, 1), p(1, 0, 1), p(1, 0, 0)}, {p(0, 1, 0), p(1, 1, 0), p(1, 1, 1), p(0, 1, 1)},
                          {p(0, 0, 0), p(1, 0, 0), p(1, 1, 0), p(0, 1, 0)}, {p(0, 0, 1), p(0, 1, 1), p(1, 1, 1), p(1, 0, 1)}};
  for (const auto& f : faces) polygon(out, f, c, colour, aux);
}

Triangles build(std::uint8_t kind_byte) {
  const int k = kind_byte & 3;
  // Width, height and half the length: row 0 is 1.8 wide, 1.42 high and 4.55 long.
  static constexpr float kSize[4][3] = {{1.8f, 1.42f, 2.275f}, {1.72f, 1.5f, 1.975f}, {1.95f, 1.98f, 2.475f},
                                        {1.84f, 1.62f, 2.325f}};
  const float W = kSize[k][0], H = kSize[k][1], L = kSize[k][2];
  // u is the height where the body meets the cabin, 0.58 * 1.42 = 0.8236 for kind 0; s is the
  // body's lower edge.
  const float u = (k == 2 ? 0.5f : 0.58f) * H;
  const float s = k == 2 ? 0.32f : 0.3f;
  Triangles out;

  std::vector<Zy> body;
  // Points go up the rear, forward and down the front, which leaves the underside as the closing
  // edge that body_strip darkens.
  if (k == 0 || k == 3)
    body = {{-L, s}, {-L, u - 0.08f}, {0.2f - L, u}, {L - 0.9f, u}, {L, u - 0.2f}, {L, s}};
  else if (k == 1)
    body = {{-L, 0.3f}, {-L, u - 0.05f}, {L - 0.6f, u}, {L, u - 0.2f}, {L, 0.3f}};
  else
    body = {{-L, 0.32f}, {-L, u}, {L - 0.35f, u}, {L, u - 0.32f}, {L, 0.32f}};
  extrude(out, body, W, W - 0.06f, {kPaint, 1.0f}, body_strip);

  // The z of the cabin's rear base, rear roof edge, front roof edge and front base. Row 0 gives
  // all four as shares of L; elsewhere the first two are distances from the rear end, so kind 1
  // starts at 0.12 - 1.975 = -1.855.
  static constexpr float kCabin[4][4] = {{-0.66f, -0.4f, 0.1f, 0.42f}, {0.12f, 0.3f, 0.04f, 0.4f},
                                         {0.04f, 0.08f, 0.42f, 0.62f}, {0.1f, 0.16f, 0.06f, 0.4f}};
  const float zb = k == 0 ? kCabin[0][0] * L : kCabin[k][0] - L;
  const float zt = k == 0 ? kCabin[0][1] * L : kCabin[k][1] - L;
  const float ft = kCabin[k][2], fb = kCabin[k][3];
  const Zy cabin[4] = {{zb, u}, {zt, H}, {ft * L, H}, {fb * L, u}};
  extrude(out, cabin, W - 0.1f, W - 0.36f, {kGlass, 2.0f}, cabin_strip);

  // The pillars' outer faces come to q + 0.08 = W / 2 - 0.03, flush with the body's top edge and
  // outside the glass, which leans inwards.
  const float q = (W - 0.1f) / 2 - 0.06f, zc = (ft * L + zt) / 2;
  box(out, {-q - 0.08f, u, zc - 0.06f}, {-q, H - 0.02f, zc + 0.06f}, kPaint, 1.0f);
  box(out, {q, u, zc - 0.06f}, {q + 0.08f, H - 0.02f, zc + 0.06f}, kPaint, 1.0f);
  box(out, {0.12f - W / 2, 0.16f, 0.35f - L}, {W / 2 - 0.12f, s + 0.01f, L - 0.35f}, kUnder, 0.0f);

  const float xl = W / 2 - 0.3f, hl = k == 2 ? u - 0.42f : u - 0.21f, ht = u - 0.17f;
  auto light = [&](float cx, float hw, float cy, float hh, float z, V3 col) {
    const V3 quad[4] = {{cx - hw, cy - hh, z}, {cx + hw, cy - hh, z}, {cx + hw, cy + hh, z}, {cx - hw, cy + hh, z}};
    // A reference at z 0 makes the front lamps face forward and the rear ones backward.
    polygon(out, quad, {0, cy, 0}, col, 0.0f);
  };
  for (const float side : {-1.0f, 1.0f}) {
    // The 0.012 offset keeps the lamps off the body's end faces; at equal depth the two would
    // flicker.
    light(side * xl, 0.2f, hl, 0.07f, L + 0.012f, kHead);
    light(side * xl, 0.17f, ht, 0.08f, -L - 0.012f, kTail);
  }

  const float r = k == 2 ? 0.36f : 0.33f, inset = k == 2 ? 0.85f : 0.78f;
  for (const float side : {-1.0f, 1.0f}) {
    const float x = side * (W / 2 - 0.14f);
    for (const float zw : {-(L - inset), L - inset}) {
      // A centre at height r puts the wheel's lowest point at y 0.
      const V3 centre{x, r, zw};
      const std::vector<V3> rim_a = ring_points(8, r, {x - 0.11f, r, zw}), rim_b = ring_points(8, r, {x + 0.11f, r, zw});
      for (std::size_t j = 0; j < 8; ++j) {
        const std::size_t n = (j + 1) % 8;
        const V3 quad[4] = {rim_a[j], rim_a[n], rim_b[n], rim_b[j]};
        polygon(out, quad, centre, kTyre, 0.0f);
      }
      polygon(out, rim_a, centre, kWheel, 0.0f);
      polygon(out, rim_b, centre, kWheel, 0.0f);
    }
  }
  return out;
}

}  // namespace kor::render::car_mesh
