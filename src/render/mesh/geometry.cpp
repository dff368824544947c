/*
 * Generates meshes as plain triangle lists, three unshared vertices per triangle. build picks a
 * generator from the key's tag: parametric solids, noise-displaced icospheres for rocks and
 * shrubs, a fixed bird, fracture solids, or the separate tree and car builders. far_proxy and
 * crown_proxy measure a detailed plant and return a much simpler shape of the same extent. weld is
 * a separate last step that turns a finished list into vertices and indices. Shrubs and rocks draw
 * on fixed seeds, so the same key and detail give the same mesh.
 */
#include "render/mesh/geometry.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "render/mesh/car_mesh.h"
#include "render/mesh/tree_mesh.h"
#include "sim/common/noise.h"
#include "sim/common/rng.h"
#include "sim/shapes/convex.h"
#include "sim/shapes/fracture.h"

namespace kor::render::geom {
namespace {

constexpr float kTau = 6.28318530718f;

V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// A zero or non-finite length gives the zero vector, so a degenerate triangle gets a null normal
// instead of NaN.
V3 normalize(V3 a) {
  const float l = length(a);
  return l > 0.0f && std::isfinite(l) ? mul(a, 1.0f / l) : V3{0, 0, 0};
}
V3 mix3(V3 a, V3 b, float t) { return add(a, mul(sub(b, a), t)); }
float clamp01(float x) { return std::clamp(x, 0.0f, 1.0f); }
float value2d(float x, float z) { return static_cast<float>(noise::value2d(x, z)); }
// The mean of a list, summed in order; `none` for an empty one.
V3 mean(const std::vector<V3>& list, V3 none) {
  if (list.empty()) return none;
  V3 sum{};
  for (const V3& p : list) sum = add(sum, p);
  return mul(sum, 1.0f / static_cast<float>(list.size()));
}

MeshVertex vert(V3 p, V3 n) {
  MeshVertex v;
  v.pos = p;
  v.nrm = n;
  return v;
}

// Makes a mesh flat-shaded by writing one normal over all three corners of a triangle, its
// direction set by the winding. Corners must be unshared here, since a vertex can hold only one
// face's normal.
void face_normals(Triangles& t) {
  for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
    const V3 n = normalize(cross(sub(t[i + 1].pos, t[i].pos), sub(t[i + 2].pos, t[i].pos)));
    t[i].nrm = t[i + 1].nrm = t[i + 2].nrm = n;
  }
}

}  // namespace

void flat_triangle(Triangles& out, V3 p0, V3 p1, V3 p2, float aux) {
  const V3 n = normalize(cross(sub(p1, p0), sub(p2, p0)));
  for (V3 p : {p0, p1, p2}) {
    MeshVertex v = vert(p, n);
    v.aux = aux;
    out.push_back(v);
  }
}

// Grid lines along one axis of a rounded box: e + 1 stops across the first bevel, then their
// mirror image. With h 0.5, r 0.1 and e 1 they are -0.5, -0.4, 0.4 and 0.5, the wide gap being the
// flat part. As a divisor, e must be at least 1.
std::vector<float> bevel_stops(float h, float r, std::uint32_t e) {
  std::vector<float> s;
  for (std::uint32_t i = 0; i <= e; ++i) s.push_back(-h + static_cast<float>(i) * r / static_cast<float>(e));
  for (std::uint32_t i = 0; i <= e; ++i) s.push_back(-s[e - i]);
  return s;
}

// Lays a grid on each face of the box and pulls its points onto the surface at distance r from a
// smaller inner box. r must be above 0, where the normals would vanish, and at most half the
// shortest side, beyond which the clamp's bounds cross.
Triangles rounded_box(float x, float y, float z, float r, std::uint32_t e) {
  const V3 h{x / 2, y / 2, z / 2};
  const V3 inner{h[0] - r, h[1] - r, h[2] - r};
  const std::vector<float> stops[3] = {bevel_stops(h[0], r, e), bevel_stops(h[1], r, e), bevel_stops(h[2], r, e)};
  // Cyclic triples keep u cross v pointing along +f, so the face's sign alone decides the winding
  // below.
  static constexpr int kAxes[3][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}};
  Triangles out;
  for (const auto& ax : kAxes) {
    const int f = ax[0], u = ax[1], v = ax[2];
    for (const float sign : {-1.0f, 1.0f}) {
      auto point = [&](float su, float sv) {
        V3 p{};
        p[f] = sign * h[f];
        p[u] = su;
        p[v] = sv;
        V3 q;
        // q is the nearest point of the inner box. On the flat part only axis f differs, so the
        // normal is straight; at a unit cube's corner with r 0.1, q is 0.4 on each axis and the
        // vertex lands at 0.4 + 0.1 * 0.577 = 0.458.
        for (int k = 0; k < 3; ++k) q[k] = std::clamp(p[k], -inner[k], inner[k]);
        const V3 n = normalize(sub(p, q));
        MeshVertex m = vert(add(q, mul(n, r)), n);
        return m;
      };
      const std::vector<float>& a = stops[u];
      const std::vector<float>& b = stops[v];
      for (std::size_t i = 0; i + 1 < a.size(); ++i)
        for (std::size_t j = 0; j + 1 < b.size(); ++j) {
          const MeshVertex p00 = point(a[i], b[j]), p10 = point(a[i + 1], b[j]), p01 = point(a[i], b[j + 1]),
                           p11 = point(a[i + 1], b[j + 1]);
          if (sign > 0)
            out.insert(out.end(), {p00, p10, p11, p00, p11, p01});
          else
            out.insert(out.end(), {p00, p11, p10, p00, p01, p11});
        }
    }
  }
  return out;
}

// a is the top radius and b the bottom one; the axis is y, with the origin at half height. h must
// not be zero.
Triangles cylinder(float a, float b, float h, std::uint32_t n, bool caps) {
  Triangles out;
  // Tilts the side normals to suit the taper: equal radii leave them level, and b - a equal to h
  // leans them up by 45 degrees.
  const float slope = (b - a) / h;
  auto ring = [&](std::uint32_t i, float r, float y) {
    const float t = static_cast<float>(i) / static_cast<float>(n) * kTau;
    const float s = std::sin(t), c = std::cos(t);
    return vert({r * s, y, r * c}, normalize({s, slope, c}));
  };
  for (std::uint32_t i = 0; i < n; ++i) {
    const MeshVertex b0 = ring(i, b, -h / 2), b1 = ring(i + 1, b, -h / 2), t0 = ring(i, a, h / 2),
                     t1 = ring(i + 1, a, h / 2);
    out.insert(out.end(), {b0, b1, t1, b0, t1, t0});
  }
  if (!caps) return out;
  // Caps get their own corners with a vertical normal, which keeps the rim sharp. A zero radius is
  // a point and needs no cap; the bottom fan runs the other way round to face down.
  for (std::uint32_t i = 0; i < n; ++i) {
    if (a > 0) {
      MeshVertex c = vert({0, h / 2, 0}, {0, 1, 0}), p0 = ring(i, a, h / 2), p1 = ring(i + 1, a, h / 2);
      p0.nrm = p1.nrm = c.nrm;
      out.insert(out.end(), {c, p0, p1});
    }
    if (b > 0) {
      MeshVertex c = vert({0, -h / 2, 0}, {0, -1, 0}), p0 = ring(i, b, -h / 2), p1 = ring(i + 1, b, -h / 2);
      p0.nrm = p1.nrm = c.nrm;
      out.insert(out.end(), {c, p1, p0});
    }
  }
  return out;
}

// n segments round the y axis and m rows from pole to pole make 2n(m - 1) triangles, 64 for n 8
// and m 5.
Triangles sphere(float radius, std::uint32_t n, std::uint32_t m) {
  Triangles out;
  const float pi = kTau / 2;
  auto at = [&](std::uint32_t j, std::uint32_t i) {
    const float phi = static_cast<float>(j) / static_cast<float>(m) * pi;
    const float theta = static_cast<float>(i) / static_cast<float>(n) * kTau;
    const V3 d{-std::cos(theta) * std::sin(phi), std::cos(phi), std::sin(theta) * std::sin(phi)};
    return vert(mul(d, radius), d);
  };
  for (std::uint32_t j = 0; j < m; ++j)
    for (std::uint32_t i = 0; i < n; ++i) {
      // Two corners of this triangle meet at the top pole, and two of the next one at the bottom
      // pole, so those zero-area triangles are left out.
      if (j != 0) out.insert(out.end(), {at(j, i + 1), at(j, i), at(j + 1, i + 1)});
      if (j + 1 != m) out.insert(out.end(), {at(j, i), at(j + 1, i), at(j + 1, i + 1)});
    }
  return out;
}

Triangles torus(float ring, float tube, std::uint32_t n) {
  Triangles out;
  auto at = [&](std::uint32_t i, std::uint32_t k) {
    const float theta = static_cast<float>(i) / static_cast<float>(n) * kTau;
    const float phi = static_cast<float>(k) / 8.0f * kTau;
    const float ct = std::cos(theta), st = std::sin(theta);
    const V3 p{(ring + tube * std::cos(phi)) * ct, (ring + tube * std::cos(phi)) * st, tube * std::sin(phi)};
    // The normal points away from the nearest point on the tube's centre line, a circle in the xy
    // plane.
    return vert(p, normalize(sub(p, {ring * ct, ring * st, 0})));
  };
  for (std::uint32_t i = 0; i < n; ++i)
    for (std::uint32_t k = 0; k < 8; ++k) {
      const MeshVertex a = at(i, k), b = at(i + 1, k), c = at(i + 1, k + 1), d = at(i, k + 1);
      out.insert(out.end(), {a, b, c, a, c, d});
    }
  return out;
}

// Splits each icosahedron face into s * s triangles, with s = k + 1, and pushes their corners out
// to the sphere: k 0 gives 20 triangles, k 1 gives 80.
Triangles icosphere(float radius, std::uint32_t k) {
  const float g = 1.618034f;
  const V3 v[12] = {{-1, g, 0}, {1, g, 0}, {-1, -g, 0}, {1, -g, 0}, {0, -1, g}, {0, 1, g},
                    {0, -1, -g}, {0, 1, -g}, {g, 0, -1}, {g, 0, 1}, {-g, 0, -1}, {-g, 0, 1}};
  static constexpr int kFaces[20][3] = {{0, 11, 5}, {0, 5, 1}, {0, 1, 7}, {0, 7, 10}, {0, 10, 11},
                                        {1, 5, 9}, {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                        {3, 9, 4}, {3, 4, 2}, {3, 2, 6}, {3, 6, 8}, {3, 8, 9},
                                        {4, 9, 5}, {2, 4, 11}, {6, 2, 10}, {8, 6, 7}, {9, 8, 1}};
  const std::uint32_t s = k + 1;
  Triangles out;
  for (const auto& f : kFaces) {
    const V3 a = v[f[0]], b = v[f[1]], c = v[f[2]];
    auto at = [&](std::uint32_t i, std::uint32_t j) {
      const float fi = static_cast<float>(i) / static_cast<float>(s), fj = static_cast<float>(j) / static_cast<float>(s);
      const V3 d = normalize(add(a, add(mul(sub(b, a), fi), mul(sub(c, a), fj))));
      return vert(mul(d, radius), d);
    };
    for (std::uint32_t i = 0; i < s; ++i)
      for (std::uint32_t j = 0; i + j < s; ++j) {
        out.insert(out.end(), {at(i, j), at(i + 1, j), at(i, j + 1)});
        if (i + j + 1 < s) out.insert(out.end(), {at(i + 1, j), at(i + 1, j + 1), at(i, j + 1)});
      }
  }
  return out;
}

// Moves each vertex by noise taken at its own old position, so corners at the same place move
// alike and triangles stay joined. The old normals no longer fit and are replaced by flat ones.
void displace(Triangles& t, float amplitude, float frequency, float seed) {
  for (MeshVertex& v : t) {
    const float x = v.pos[0], y = v.pos[1], z = v.pos[2];
    const float u = value2d(seed + frequency * x, frequency * y + 0.7f * frequency * z) - 0.5f;
    const float w = value2d(2.0f * seed + frequency * z, x + 1.3f * frequency * y) - 0.5f;
    v.pos = {x + amplitude * u, y + 0.6f * amplitude * w, z + amplitude * (w - u)};
  }
  face_normals(t);
}

Triangles rock() {
  Triangles t = icosphere(1.0f, 1);
  displace(t, 0.45f, 1.3f, 5.0f);
  for (MeshVertex& v : t) {
    // Blends from dark to light by displaced height: 0.05 at y -1, 0.55 at y 0, and full from y
    // 0.9 up.
    const float k = clamp01(v.pos[1] * 0.5f + 0.55f);
    const float shade = 0.85f + 0.3f * value2d(3.0f * v.pos[0], 3.0f * v.pos[2]);
    v.col = mul(mix3({0.07819f, 0.07227f, 0.05951f}, {0.1845f, 0.1714f, 0.1441f}, k), shade);
  }
  return t;
}

Triangles chunk() {
  Triangles t = icosphere(0.22f, 0);
  face_normals(t);
  return t;
}

Triangles shrub(std::uint8_t variant, bool low_poly) {
  V3 dark{0.01096f, 0.021219f, 0.005182f}, light{0.068478f, 0.114435f, 0.014444f};
  if (variant == 0) {
    dark = {0.006995f, 0.015996f, 0.005182f};
    light = {0.046665f, 0.102242f, 0.011612f};
  } else if (variant == 1) {
    dark = {0.011612f, 0.021219f, 0.009134f};
    light = {0.07036f, 0.107023f, 0.03434f};
  }
  const int lumps = variant == 1 ? 11 : 13;
  const float build = variant == 1 ? 0.6f : 1.0f;
  Pcg32 rng = Pcg32::from_seed(std::uint64_t{variant} + 31u);
  Triangles out;
  auto s = [](float x) { return x * x * (3.0f - 2.0f * x); };
  for (int i = 0; i < lumps; ++i) {
    // These four draws feed one lump in a fixed order; adding or swapping one reshapes the shrub.
    const float a = rng.next_f32() * kTau;
    const float o = rng.next_f32();
    const float j = rng.next_f32();
    const float q = rng.next_f32();
    // A low o puts a lump near the middle, high and large, and a high o puts it at the rim, low
    // and small: 0.276 for o 0 and q 1, but 0.1125 for o 1 and q 0.
    const float radius = (1.15f - 0.4f * o) * (0.15f + 0.09f * q);
    Triangles lump = icosphere(radius, low_poly ? 0 : 1);
    // The square root spreads lumps evenly over the disc instead of crowding them in the middle.
    const V3 centre{0.32f * std::sqrt(o) * std::cos(a), 0.28f + (1.0f - o) * 0.32f * build + 0.1f * j - 0.05f,
                    0.32f * std::sqrt(o) * std::sin(a)};
    for (MeshVertex& v : lump) v.pos = add(v.pos, centre);
    // The lump must already be in place, since the noise depends on position. The amplitude
    // follows the radius, and the seed differs by lump and variant.
    displace(lump, radius * 0.8f, 15.0f, static_cast<float>(i) * 2.3f + static_cast<float>(variant) * 11.0f);
    for (MeshVertex& v : lump) {
      const V3 d = normalize(sub(v.pos, {0, 0.275f, 0}));
      // Mostly the direction from the bush's middle with a little of the facet's own, so the lumps
      // are lit as one rounded crown.
      V3 n = normalize(add(mul(v.nrm, 0.15f), mul(d, 0.85f)));
      n[1] += 0.075f;
      v.nrm = n;
      const float e = clamp01(length(sub(v.pos, {0, 0.3f, 0})) / 0.45f);
      const float hy = clamp01(v.pos[1] / 0.85f);
      // The greater of outwardness and height sets the brightness, which darkens the inside; at
      // the outer limit it is 0.9 * 0.75 + 0.35 = 1.025.
      const float bright = std::max(0.9f * e, 0.8f * hy) * 0.75f + 0.35f;
      V3 col = mul(mix3(dark, light, 0.3f * e + 0.7f * hy), bright);
      if (variant == 2) {
        // Patches of a second colour begin where the noise passes 0.62 and are full from 0.80; the
        // factor hy * e below keeps them to the upper, outer parts.
        const float raw = (value2d(31.0f * v.pos[0] + 2.3f * static_cast<float>(i),
                                   31.0f * v.pos[2] + 17.0f * v.pos[1]) - 0.62f) / 0.18f;
        const float f = hy * e * s(clamp01(raw));
        col = mix3(col, mul(V3{0.686685f, 0.434154f, 0.023153f}, 0.5f + 0.4f * hy), f);
      }
      v.col = col;
      v.aux = 1.0f;
    }
    out.insert(out.end(), lump.begin(), lump.end());
  }
  // Comes last, so parts below the ground are flattened onto it after their normals and colours
  // are set.
  for (MeshVertex& v : out) v.pos[1] = std::max(v.pos[1], 0.0f);
  return out;
}

Triangles bird() {
  struct Tri {
    V3 p0, p1, p2;
    float aux;
  };
  // aux is 0 on the body; on the wings its sign follows the side in x, with size 1 for the inner
  // triangles and 2 for the outer.
  static constexpr Tri kTris[10] = {
      {{0, 0.04f, 0.26f}, {-0.06f, 0, -0.1f}, {0.06f, 0, -0.1f}, 0},
      {{0, 0.04f, 0.26f}, {0.06f, 0, -0.1f}, {0, -0.05f, 0}, 0},
      {{0, 0.04f, 0.26f}, {0, -0.05f, 0}, {-0.06f, 0, -0.1f}, 0},
      {{0, 0, -0.1f}, {-0.07f, 0, -0.3f}, {0.07f, 0, -0.3f}, 0},
      {{0, 0.01f, 0.08f}, {-0.22f, 0.01f, 0.02f}, {0, 0.01f, -0.08f}, -1},
      {{-0.22f, 0.01f, 0.02f}, {-0.46f, 0.01f, -0.06f}, {-0.2f, 0.01f, -0.07f}, -2},
      {{-0.22f, 0.01f, 0.02f}, {-0.2f, 0.01f, -0.07f}, {0, 0.01f, -0.08f}, -1},
      {{0, 0.01f, 0.08f}, {0.22f, 0.01f, 0.02f}, {0, 0.01f, -0.08f}, 1},
      {{0.22f, 0.01f, 0.02f}, {0.46f, 0.01f, -0.06f}, {0.2f, 0.01f, -0.07f}, 2},
      {{0.22f, 0.01f, 0.02f}, {0.2f, 0.01f, -0.07f}, {0, 0.01f, -0.08f}, 1},
  };
  Triangles out;
  for (const Tri& t : kTris) flat_triangle(out, t.p0, t.p1, t.p2, t.aux);
  return out;
}

Triangles fracture_piece(std::uint8_t axis, std::uint8_t pattern, std::uint8_t piece) {
  // Piece 255 asks for the whole unit box, unbroken.
  const fracture::Solid solid = piece == 255
                                    ? fracture::box_solid({-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}, axis)
                                    : fracture::pieces(axis, pattern, piece);
  Triangles out;
  const float slab = axis == 1 ? 2.0f : 0.0f;
  for (const fracture::Face& f : solid.faces) {
    if (f.idx.size() < 3) continue;
    // Packs the face kind and the axis into one number: a Rim face gives 0.6, or 2.6 when the axis
    // is 1.
    const float aux = (f.kind == fracture::FaceKind::Skin ? 0.25f : f.kind == fracture::FaceKind::Rim ? 0.6f : 1.0f) + slab;
    auto at = [&](std::size_t i) {
      const glm::vec3 p = solid.verts[f.idx[i]];
      MeshVertex v = vert({p.x, p.y, p.z}, {f.normal.x, f.normal.y, f.normal.z});
      v.aux = aux;
      return v;
    };
    for (std::size_t i = 1; i + 1 < f.idx.size(); ++i) out.insert(out.end(), {at(0), at(i), at(i + 1)});
  }
  return out;
}

// An aux above 0.5 marks a leaf vertex; the tree proxies rely on this test to tell crown from
// bark.
std::vector<V3> leaf_points(const Triangles& mesh, bool leaves_only) {
  std::vector<V3> out;
  for (const MeshVertex& v : mesh)
    if (!leaves_only || v.aux > 0.5f) out.push_back(v.pos);
  return out;
}

std::vector<V3> leaf_colours(const Triangles& mesh, bool leaves) {
  std::vector<V3> out;
  for (const MeshVertex& v : mesh)
    if ((v.aux > 0.5f) == leaves) out.push_back(v.col);
  return out;
}

// The distance from the centre along one axis that about nine tenths of the points keep within, so
// a few strays do not inflate it; of 20 points it takes sorted entry 18. The floor of 0.01 lets
// far_proxy divide by the result.
float spread(std::span<const V3> points, V3 centre, V3 axis) {
  if (points.empty()) return 0.01f;
  std::vector<float> d;
  d.reserve(points.size());
  for (const V3& p : points) d.push_back(std::abs(dot(sub(p, centre), axis)));
  std::sort(d.begin(), d.end());
  return std::max(d[9 * d.size() / 10], 0.01f);
}

// Fits an ellipsoid to a tree's leaves or a whole shrub, and adds a trunk for trees; other tags
// give an empty list. The crown's vertices must come before the trunk's, because crown_proxy
// separates them by position in the list.
Triangles far_proxy(const MeshKey& key) {
  const bool tree = key.tag == static_cast<std::uint8_t>(MeshTag::Tree);
  if (!tree && key.tag != static_cast<std::uint8_t>(MeshTag::Prop)) return {};
  const Triangles full = tree ? tree_mesh::build(key.a, key.b, 0) : shrub(key.a, false);
  const std::vector<V3> pts = leaf_points(full, tree);
  const V3 c = mean(pts, {0, 0, 0});
  const V3 e{spread(pts, c, {1, 0, 0}), spread(pts, c, {0, 1, 0}), spread(pts, c, {0, 0, 1})};
  Triangles out = tree ? sphere(1.0f, 8, 5) : sphere(1.0f, 6, 4);
  for (MeshVertex& v : out) {
    v.pos = {c[0] + v.pos[0] * e[0], c[1] + v.pos[1] * e[1], c[2] + v.pos[2] * e[2]};
    // Normals are divided by the scale that multiplied the positions, which keeps them
    // perpendicular to the stretched surface.
    v.nrm = normalize({v.nrm[0] / e[0], v.nrm[1] / e[1], v.nrm[2] / e[2]});
    v.root = std::max(c[1] - e[1], 0.0f);
  }
  if (!tree) return out;
  // The trunk's foot radius is that of the widest bark vertex below height 0.03, and at least
  // 0.004.
  float rb = 0.004f;
  for (const MeshVertex& v : full)
    if (v.aux < 0.5f && v.pos[1] < 0.03f) rb = std::max(rb, std::hypot(v.pos[0], v.pos[2]));
  const float th = std::max(c[1], 0.05f);
  // The trunk ends at the crown's centre, which hides its open top; the shift by th / 2 below puts
  // its foot at y 0.
  Triangles trunk = cylinder(0.6f * rb, rb, th, 5, false);
  for (MeshVertex& v : trunk) {
    v.pos[1] += th / 2;
    v.root = v.pos[1];
  }
  out.insert(out.end(), trunk.begin(), trunk.end());
  return out;
}

Triangles crown_proxy(const MeshKey& key) {
  if (key.tag != static_cast<std::uint8_t>(MeshTag::Tree)) return {};
  const Triangles full = tree_mesh::build(key.a, key.b, 0);
  const V3 leaf = mean(leaf_colours(full, true), {0.2f, 0.2f, 0.2f});
  const V3 bark = mean(leaf_colours(full, false), {0.2f, 0.2f, 0.2f});
  Triangles out = far_proxy(key);
  // The sphere arguments must match those in far_proxy: 8 and 5 give 192 vertices of crown, and
  // the rest is trunk.
  const std::size_t crown = std::min(sphere(1.0f, 8, 5).size(), out.size());
  V3 m{};
  for (std::size_t i = 0; i < crown; ++i) m = add(m, out[i].pos);
  if (crown) m = mul(m, 1.0f / static_cast<float>(crown));
  for (std::size_t i = 0; i < out.size(); ++i) {
    MeshVertex& v = out[i];
    if (i < crown) {
      const V3 p = v.pos;
      const float t = std::abs(std::sin(12.9898f * p[0] + 78.233f * p[1] + 37.719f * p[2]) * 43758.547f);
      // A fraction from 0 up to 1 hashed from the position alone, so corners at equal positions
      // get the same value and move together, to between 0.88 and 1.12 of their distance from the
      // middle.
      const float f = t - std::trunc(t);
      v.pos = add(m, mul(sub(p, m), 0.88f + 0.24f * f));
      v.col = mul(leaf, 0.85f + 0.3f * f);
      v.aux = 1.0f;
      v.wind = {0.5f, f, 0.0f};
    } else {
      v.col = bark;
      v.aux = 0.0f;
    }
  }
  return out;
}

// Two thirds of n in fixed point, at least 4: n 24 gives 16 and n 6 gives 4. The factor lies just
// above two thirds of 65536, so multiples of three do not round down, and 64 bits prevent
// overflow.
std::uint32_t sphere_rings(std::uint32_t n) {
  const std::uint32_t m = static_cast<std::uint32_t>((std::uint64_t{n} * 43692u) >> 16);
  return m >= 5 ? m : 4;
}

Triangles build(const MeshKey& key, std::uint8_t tree_detail, bool low_poly) {
  auto mm = [](std::uint32_t v) { return static_cast<float>(v) / 1000.0f; };
  // Low poly halves the segments but keeps at least 6: 13 becomes 6, 14 becomes 7 and 32 becomes
  // 16.
  auto segs = [&](std::uint32_t n) { return !low_poly ? n : n < 14 ? 6u : n / 2; };
  switch (static_cast<MeshTag>(key.tag)) {
    case MeshTag::RoundedBox: return rounded_box(mm(key.d0), mm(key.d1), mm(key.d2), mm(key.d3), low_poly ? 1 : 3);
    case MeshTag::Box: return rounded_box(mm(key.d0), mm(key.d1), mm(key.d2), 0.001f, 1);
    case MeshTag::Frustum: return cylinder(mm(key.d0), mm(key.d1), mm(key.d2), segs(key.a), true);
    case MeshTag::Sphere: {
      const std::uint32_t n = segs(key.a);
      return sphere(mm(key.d0), n, sphere_rings(n));
    }
    case MeshTag::Torus: return torus(mm(key.d0), mm(key.d1), low_poly ? 18 : 36);
    case MeshTag::Tree: return tree_mesh::build(key.a, key.b, tree_detail);
    case MeshTag::Prop: return shrub(key.a, low_poly);
    case MeshTag::Rock: return rock();
    case MeshTag::Lump: return chunk();
    case MeshTag::Bird: return bird();
    case MeshTag::UnitBox: return rounded_box(1, 1, 1, 0.001f, 1);
    case MeshTag::Car: return car_mesh::build(key.a);
    case MeshTag::Piece: return fracture_piece(key.a, key.b, key.c);
    // Gives an empty list, as an unknown tag does.
    case MeshTag::MechModel: break;
  }
  return {};
}

// Merges identical vertices in order of first appearance and keeps the triangle order. A flat
// quad's six corners become four vertices and the indices 0, 1, 2, 0, 2, 3.
Welded weld(const Triangles& t) {
  struct Bits {
    std::array<std::uint32_t, 16> w;
    bool operator==(const Bits&) const = default;
  };
  struct Hash {
    std::size_t operator()(const Bits& b) const {
      std::uint64_t h = 1469598103934665603ull;
      for (std::uint32_t x : b.w) h = (h ^ x) * 1099511628211ull;
      return static_cast<std::size_t>(h);
    }
  };
  Welded out;
  out.indices.reserve(t.size());
  std::unordered_map<Bits, std::uint32_t, Hash> seen;
  seen.reserve(t.size());
  for (const MeshVertex& v : t) {
    Bits b;
    // Compares raw bits, so 0.0 and -0.0 stay apart and equal NaN patterns merge. A vertex must
    // fill exactly the 16 words, as fewer would leave part of the key unset.
    std::memcpy(b.w.data(), &v, sizeof v);
    // The size before the push is the index a new vertex will get; a known one keeps its earlier
    // index.
    const auto [it, fresh] = seen.try_emplace(b, static_cast<std::uint32_t>(out.vertices.size()));
    if (fresh) out.vertices.push_back(v);
    out.indices.push_back(it->second);
  }
  return out;
}

}  // namespace kor::render::geom
