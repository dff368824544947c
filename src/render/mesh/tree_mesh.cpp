/*
 * Grows a tree from a seeded generator and turns it into triangles. Each of the four forms in
 * build appends limbs with grow_limb, samples them with limb_frame to place child limbs and leaf
 * cards, and leaves both in Tree. The far level then thins limbs and cards, card_roots ties the
 * cards to the limbs left, and the last two loops emit tubes and leaf quads. Limb 0 is the trunk
 * throughout, and several steps test for that index. The draws share one stream, so adding,
 * dropping or moving one changes everything grown after it.
 */
#include "render/mesh/tree_mesh.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/common/rng.h"

namespace kor::render::tree_mesh {
namespace {

constexpr float kPi = 3.14159265359f;
// The golden angle in radians, about 137.5 degrees. Turning each branch by it from the one before
// keeps successive branches from lining up.
constexpr float kGolden = 2.399963f;

V3 add(V3 a, V3 b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 mul(V3 a, float s) { return {a[0] * s, a[1] * s, a[2] * s}; }
float dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float length(V3 a) { return std::sqrt(dot(a, a)); }
// Unit, or `fallback` when the length is 0 or not finite.
V3 unit(V3 a, V3 fallback) {
  const float l = length(a);
  return l > 0.0f && std::isfinite(l) ? mul(a, 1.0f / l) : fallback;
}
// A helper axis for cross products: world up, or x when the unit vector d is within about 26
// degrees of vertical. It is never near parallel to d, so cross(d, ref_axis(d)) does not vanish.
V3 ref_axis(V3 d) { return std::abs(d[1]) < 0.9f ? V3{0, 1, 0} : V3{1, 0, 0}; }
// Eases 0 to 1 with zero slope at both ends. Callers clamp x to that range first, as the cubic
// leaves it outside.
float smooth(float x) { return x * x * (3.0f - 2.0f * x); }

// A sample on a limb: the position, radius and arc are interpolated, while dir is the unit
// direction of the whole segment it falls on.
struct Frame {
  V3 pos, dir;
  float radius, arc;
};

// A leaf card before it becomes a quad. normal and along need not be perpendicular, since build
// straightens them when it emits the card. size squared is the card's area whatever the aspect
// (length over width), reach is the limb's arc where the card sits, and root stays 0 until
// card_roots runs.
struct Card {
  V3 pos;
  float root = 0;
  V3 normal, along;
  float size = 0, aspect = 1, reach = 0, tag = 0;
};

// Samples a limb at t from 0 to 1, counted in segments and not in arc. The limb needs at least one
// point. With 10 points, t = 0.5 gives e = 4.5, halfway between points 4 and 5.
Frame limb_frame(const Limb& l, float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  const std::size_t n = l.points.size();
  if (n < 2) return {l.points[0], {0, 1, 0}, l.radii[0], l.arcs[0]};
  // Stopping 0.0001 short of the end keeps k + 1 a valid index at t = 1: with 10 points e is
  // 8.9999, so k is 8 and the last segment is used.
  const float e = std::min(t * static_cast<float>(n - 1), static_cast<float>(n - 1) - 0.0001f);
  const std::size_t k = static_cast<std::size_t>(std::floor(e));
  const float f = e - static_cast<float>(k);
  const V3 d = sub(l.points[k + 1], l.points[k]);
  return {add(l.points[k], mul(d, f)), unit(d, {0, 1, 0}), l.radii[k] + (l.radii[k + 1] - l.radii[k]) * f,
          l.arcs[k] + (l.arcs[k + 1] - l.arcs[k]) * f};
}

// Tilts the unit vector d by theta, towards the side that phi picks round it. p and cross(d, p)
// span the plane across d, so theta = 0 gives d back and a quarter turn gives a vector in that
// plane.
V3 lean(V3 d, float phi, float theta) {
  const V3 p = unit(cross(d, ref_axis(d)), {1, 0, 0});
  const V3 turned = add(mul(p, std::cos(phi)), mul(cross(d, p), std::sin(phi)));
  return unit(add(mul(d, std::cos(theta)), mul(turned, std::sin(theta))), d);
}

// What one build carries along: the generator and the limbs and cards grown so far. limbs[0] is
// the trunk.
struct Tree {
  Pcg32 rng;
  std::vector<Limb> limbs;
  std::vector<Card> cards;

  float r() { return rng.next_f32(); }
  // A uniform point on the unit sphere, from an even height and an even angle. It takes two draws,
  // height first, and the max stops rounding from putting a negative number under the root.
  V3 U() {
    const float u = 2.0f * r() - 1.0f;
    const float a = 2.0f * kPi * r();
    const float s = std::sqrt(std::max(1.0f - u * u, 0.0f));
    return {s * std::cos(a), u, s * std::sin(a)};
  }
};

// The root of the point of all limbs nearest to `p` (the first found wins a tie): on the trunk
// the point's own height, else its limb's root.
float root_of(const std::vector<Limb>& limbs, V3 p) {
  // Starting at limb 0 means that an empty list gives the point's own height.
  std::size_t li = 0, lk = 0;
  float bd = INFINITY;
  for (std::size_t i = 0; i < limbs.size(); ++i)
    for (std::size_t k = 0; k < limbs[i].points.size(); ++k) {
      const V3 d = sub(limbs[i].points[k], p);
      const float dd = dot(d, d);
      if (dd < bd) {
        bd = dd;
        li = i;
        lk = k;
      }
    }
  return li == 0 ? p[1] : limbs[li].roots[lk];
}

void card_roots(std::vector<Card>& cards, const std::vector<Limb>& limbs) {
  for (Card& c : cards) c.root = root_of(limbs, c.pos);
}

// Appends a limb of n segments and returns its index. The trunk's roots are its own heights;
// every later limb takes the root of where it starts.
std::size_t grow_limb(Tree& t, V3 start, V3 dir, float L, float r0, float r1, std::uint32_t n, float bend,
                      float wobble, float a0, float tag, std::uint32_t sides) {
  Limb l;
  l.points.push_back(start);
  l.radii.push_back(r0);
  l.arcs.push_back(a0);
  l.sides = sides;
  l.tag = tag;
  const float fn = static_cast<float>(n);
  for (std::uint32_t i = 1; i <= n; ++i) {
    // Each step adds a random nudge and a vertical pull to the direction. The pull is divided by
    // n, so the total stays 2 * bend whatever the segment count: bend -0.18 over 3 segments adds
    // -0.12 to y each time. Positive values curve the limb up, negative ones make it droop. A
    // wobble of 0 still uses up two draws.
    dir = unit(add(add(dir, mul(t.U(), wobble)), {0, 2.0f * bend / fn, 0}), dir);
    l.points.push_back(add(l.points.back(), mul(dir, L / fn)));
    // The radius tapers evenly: from 0.032 to 0.002 over 9 segments, point 3 gets 0.022. The arc
    // carries on from a0, the parent's arc at the joint, so it measures distance from the trunk's
    // foot and not from the limb's start.
    l.radii.push_back(r0 + (r1 - r0) * static_cast<float>(i) / fn);
    l.arcs.push_back(a0 + static_cast<float>(i) * L / fn);
  }
  // This comes before the push, both because an empty list is what marks the trunk and because
  // root_of must search only the limbs grown earlier. One root serves the whole limb, so a twig
  // whose nearest point lies on a branch takes on that branch's root.
  if (t.limbs.empty()) {
    for (const V3& p : l.points) l.roots.push_back(p[1]);
  } else {
    l.roots.assign(l.points.size(), root_of(t.limbs, start));
  }
  // The push can move the stored limbs, so no reference into them may be held across a call.
  // Callers keep the returned index and frames copied by value.
  t.limbs.push_back(std::move(l));
  return t.limbs.size() - 1;
}

// Each listed limb's last arc minus its first.
std::vector<float> limb_lengths(const std::vector<Limb>& limbs, const std::vector<std::size_t>& list) {
  std::vector<float> out;
  out.reserve(list.size());
  for (std::size_t i : list) out.push_back(limbs[i].arcs.back() - limbs[i].arcs.front());
  return out;
}

// `total` cards spread over the listed limbs by their lengths, from t0 out, facing away from the
// crown's centre.
void leaf_clusters(Tree& t, const std::vector<std::size_t>& list, float total, float ws, float t0) {
  const std::vector<float> lengths = limb_lengths(t.limbs, list);
  float sum = 0;
  V3 centre{};
  for (std::size_t n = 0; n < list.size(); ++n) {
    sum += lengths[n];
    // The crown's centre is the mean of the points 0.8 of the way along the listed limbs.
    centre = add(centre, limb_frame(t.limbs[list[n]], 0.8f).pos);
  }
  if (!list.empty()) centre = mul(centre, 1.0f / static_cast<float>(list.size()));
  for (std::size_t n = 0; n < list.size(); ++n) {
    const Limb& limb = t.limbs[list[n]];
    // A share by length, rounded, with at least one card per limb, so the number made can differ
    // from total. With total 160, a limb of 0.1 in a sum of 4.0 gets 4 cards. The sum test avoids
    // dividing by 0.
    const float want = sum > 0 ? total * lengths[n] / sum : 0.0f;
    const int count = std::max(1, static_cast<int>(std::round(want)));
    for (int k = 0; k < count; ++k) {
      // One random place in each of count equal strips between t0 and the tip, which spreads the
      // cards without a visible rhythm. With t0 = 0.25, count = 4, k = 2 and a draw of 0.5, t is
      // 2.5 * 0.75 / 4 + 0.25, about 0.72.
      const Frame g = limb_frame(limb, (t.r() + static_cast<float>(k)) * (1.0f - t0) / static_cast<float>(count) + t0);
      Card c;
      c.pos = add(g.pos, mul(t.U(), 0.35f * ws));
      const V3 o = sub(g.pos, centre);
      const V3 rel = add(o, {0, 0.05f, 0});
      const float rl = length(rel);
      // Outward from the centre with a lift. A point exactly on the centre has no outward
      // direction, so it takes straight up at 1 + 0.4.
      const V3 out = rl > 0 && std::isfinite(rl) ? add(mul(rel, 1.0f / rl), {0, 0.4f, 0}) : V3{0, 1.4f, 0};
      c.normal = unit(add(mul(t.U(), 0.5f), out), {0, 1, 0});
      c.along = g.dir;
      c.size = (0.8f + 0.4f * t.r()) * ws;
      c.reach = g.arc;
      c.tag = limb.tag;
      t.cards.push_back(c);
    }
  }
}

// Bark colours by form, kBarkHi above the height in kBarkLine and kBarkLo at or below it. Form 0
// has the same colour in both, so its line makes no difference.
constexpr V3 kBarkHi[4] = {{0.048171822f, 0.03071344f, 0.020288562f}, {0.3515327f, 0.11697067f, 0.04231141f},
                           {0.09305898f, 0.06847818f, 0.048171822f}, {0.5775805f, 0.5394796f, 0.45641106f}};
constexpr V3 kBarkLo[4] = {{0.048171822f, 0.03071344f, 0.020288562f}, {0.06847818f, 0.046665084f, 0.033104762f},
                           {0.07421358f, 0.05448028f, 0.039546236f}, {0.68668544f, 0.65837485f, 0.5775805f}};
constexpr float kBarkLine[4] = {2.0f, 0.5f, 0.4f, 0.6f};
// The two ends of each form's leaf colour. build blends from A towards B by 0.1 to 0.9, so neither
// end is reached.
constexpr V3 kLeafA[4] = {{0.0047769533f, 0.013702081f, 0.00699541f}, {0.009134057f, 0.02121901f, 0.010329823f},
                          {0.012286487f, 0.03189603f, 0.0060488326f}, {0.025186857f, 0.057805434f, 0.008023192f}};
constexpr V3 kLeafB[4] = {{0.025186857f, 0.06847818f, 0.023153365f}, {0.05951124f, 0.11697067f, 0.04231141f},
                          {0.10702311f, 0.2050787f, 0.025186857f}, {0.25415218f, 0.37123778f, 0.045186203f}};

// Smooth noise between 0 and 1: h hashes the corners of a grid cell and the result is blended
// between the four. Cells are 1/90 of a unit tall but 1/40 long in x + z, so the marks come out
// wider than they are high.
double bark_marks(double x, double y, double z) {
  const double px = 90.0 * y, py = 40.0 * (x + z);
  auto fract = [](double v) { return v - std::floor(v); };
  auto h = [&](double cx, double cy) {
    double qx = fract(cx * 0.1031), qy = fract(cy * 0.1031), qz = qx;
    const double d = qx * (qy + 33.33) + qy * (qz + 33.33) + qz * (qx + 33.33);
    qx += d;
    qy += d;
    qz += d;
    return fract((qx + qy) * qz);
  };
  const double fx = std::floor(px), fy = std::floor(py);
  auto s = [](double t) { return t * t * (3.0 - 2.0 * t); };
  // The eased weights have zero slope at cell borders, so no crease shows where two cells meet.
  const double wx = s(px - fx), wy = s(py - fy);
  const double a = h(fx, fy), b = h(fx + 1, fy), c = h(fx, fy + 1), d = h(fx + 1, fy + 1);
  return (a + (b - a) * wx) + ((c + (d - c) * wx) - (a + (b - a) * wx)) * wy;
}

}  // namespace

std::vector<Limb> keep_thick_limbs(std::vector<Limb> limbs) {
  if (limbs.empty()) return limbs;
  // Read before the loop, which moves limb 0 out of the list. A trunk starting at 0.06 sets the
  // limit at 0.021. The kept limbs stay in order, with the trunk still at index 0.
  const float thick = 0.35f * limbs[0].radii[0];
  std::vector<Limb> kept;
  for (std::size_t i = 0; i < limbs.size(); ++i)
    if (i == 0 || limbs[i].radii[0] >= thick) kept.push_back(std::move(limbs[i]));
  return kept;
}

// Ten points become 0, 2, 4, 6, 8 and 9. Keeping the last one holds the limb's tip where it was.
// All four arrays are thinned by the same test because they are read with one index.
Limb halve_points(const Limb& l) {
  Limb h;
  for (std::size_t k = 0; k < l.points.size(); ++k)
    if (k % 2 == 0 || k + 1 == l.points.size()) {
      h.points.push_back(l.points[k]);
      h.roots.push_back(l.roots[k]);
      h.radii.push_back(l.radii[k]);
      h.arcs.push_back(l.arcs[k]);
    }
  h.sides = l.sides;
  h.tag = l.tag;
  return h;
}

// normal and binormal must be perpendicular unit vectors, or the offsets used as vertex normals
// are not unit length. sides must not be 0, since the angle is divided by it. The repeated last
// vertex lets tube sides use j and j + 1 without wrapping.
std::vector<MeshVertex> ring(V3 centre, float radius, V3 normal, V3 binormal, std::uint32_t sides) {
  std::vector<MeshVertex> out;
  out.reserve(sides + 1);
  for (std::uint32_t j = 0; j <= sides; ++j) {
    const float a = 2.0f * kPi * static_cast<float>(j) / static_cast<float>(sides);
    const V3 o = add(mul(normal, std::cos(a)), mul(binormal, std::sin(a)));
    MeshVertex v;
    v.pos = add(centre, mul(o, radius));
    v.nrm = o;
    out.push_back(v);
  }
  return out;
}

Triangles build(std::uint8_t kind, std::uint8_t variant, std::uint8_t detail) {
  const bool far = detail >= 3;
  // The far level is grown as level 0 and thinned afterwards, so it is a reduced copy of the same
  // tree.
  const std::size_t lvl = far ? 0 : detail;
  // Only the low three bits of variant count here, so fallen variant 9 grows the same tree as
  // standing variant 1. kind goes in unclamped: kinds 3 and 5 share a form but not a seed.
  const std::uint64_t seed = std::uint64_t{kind} * 977u + std::uint64_t{variant & 7u} * 131u + 1953654117u;
  Tree t{Pcg32::from_seed(seed), {}, {}};
  const int form = std::min<int>(kind, 3);
  auto pick = [&](std::array<float, 3> v) { return v[lvl]; };
  auto picku = [&](std::array<std::uint32_t, 3> v) { return v[lvl]; };

  if (form == 0) {
    // Form 0: a nearly straight trunk with W rings of M drooping branches, each carrying a row of
    // cards.
    grow_limb(t, {0, 0, 0}, {0, 1, 0}, 1.0f, 0.032f, 0.002f, 9, 0, 0.015f, 0, 0, picku({5, 6, 7}));
    const std::uint32_t W = picku({9, 13, 17}), M = picku({4, 5, 6});
    // Fewer branches get larger cards, so that the crown stays about as full. The finest level has
    // 17 * 6 = 102 branches and a factor of 1, while level 0 has 36 and about 1.68.
    const float c0 = 0.075f * std::sqrt(102.0f / static_cast<float>(W * M));
    for (std::uint32_t i = 0; i < W; ++i) {
      // Each ring gets its own slot between 0.1 and 0.97 of the trunk, shifted by up to 0.4 of a
      // slot, so rings never swap order.
      const float tt = (static_cast<float>(i) + 0.4f * t.r()) * 0.87f / static_cast<float>(W) + 0.1f;
      const Frame F = limb_frame(t.limbs[0], tt);
      // Branch length falls with height, from about 0.27 at tt = 0.1 towards 0.025 at the top.
      const float lw = 0.27f * std::pow(1.0f - tt, 0.85f) + 0.025f;
      const float beta = 2.0f * kPi * t.r();
      for (std::uint32_t j = 0; j < M; ++j) {
        const float phi = beta + 2.0f * kPi * static_cast<float>(j) / static_cast<float>(M) + 0.6f * t.r() - 0.3f;
        const V3 dir = lean(F.dir, phi, 1.35f + 0.25f * t.r());
        const float L = (0.85f + 0.25f * t.r()) * lw;
        const float tag = t.r();
        const std::size_t b = grow_limb(t, F.pos, dir, L, 0.5f * F.radius, 0.001f, 3, -0.18f, 0.08f, F.arc, tag, 3);
        // Two cards at least, more on longer branches: lw = 0.27 gives 5 at the finest level and 4
        // at level 0.
        const int count = static_cast<int>(pick({0.6f, 0.8f, 1.0f}) * 14.0f * lw) + 2;
        for (int k = 0; k < count; ++k) {
          const Frame G = limb_frame(t.limbs[b], (static_cast<float>(k) + 0.6f) / static_cast<float>(count));
          Card c;
          c.pos = add(G.pos, {0, 0.005f, 0});
          const float q = 0.6f * t.r() - 0.3f;
          c.normal = unit(add(mul(unit(cross(G.dir, ref_axis(G.dir)), {1, 0, 0}), q), {0, 0.9f, 0}), {0, 1, 0});
          c.along = G.dir;
          c.size = (0.85f + 0.3f * t.r()) * (2.5f * lw + 0.8f) * c0;
          c.aspect = 1.7f;
          c.reach = G.arc;
          c.tag = tag;
          t.cards.push_back(c);
        }
      }
    }
    const Frame top = limb_frame(t.limbs[0], 0.97f);
    // Three cards in random directions cover the bare tip of the trunk.
    for (int k = 0; k < 3; ++k) {
      Card c;
      c.pos = top.pos;
      c.normal = t.U();
      c.along = {0, 1, 0};
      c.size = 0.7f * c0;
      c.aspect = 2.0f;
      c.reach = top.arc;
      c.tag = 0.5f;
      t.cards.push_back(c);
    }
  } else if (form == 1) {
    // Form 1: a leaning trunk with branches on its upper part and a clump of cards at each branch
    // end.
    grow_limb(t, {0, 0, 0}, unit(add({0, 1, 0}, mul(t.U(), 0.09f)), {0, 1, 0}), 0.84f, 0.035f, 0.01f, 7, 0.08f, 0.06f, 0, 0,
           picku({5, 6, 7}));
    // Small bare twigs, grown at the finest level only. They are not put in entries, so no leaves
    // grow on them.
    if (lvl == 2)
      for (int l = 0; l < 5; ++l) {
        const Frame F = limb_frame(t.limbs[0], 0.3f + 0.05f * static_cast<float>(l));
        const V3 dir = lean(F.dir, kGolden * static_cast<float>(l), 1.2f + 0.4f * t.r());
        grow_limb(t, F.pos, dir, 0.03f + 0.03f * t.r(), 0.3f * F.radius, 0.001f, 1, -0.1f, 0, F.arc, 0, 3);
      }
    // A place for a clump of cards: a limb by index, how far along it, and the tag its cards
    // carry.
    struct Entry {
      std::size_t limb;
      float t, tag;
    };
    std::vector<Entry> entries;
    const std::uint32_t B = picku({5, 7, 9});
    const float beta = 2.0f * kPi * t.r();
    for (std::uint32_t k = 0; k < B; ++k) {
      const float tt = (static_cast<float>(k) + t.r()) * 0.42f / static_cast<float>(B) + 0.55f;
      const Frame F = limb_frame(t.limbs[0], tt);
      const V3 dir = lean(F.dir, beta + kGolden * static_cast<float>(k), 0.75f + 0.6f * t.r());
      const float L = (1.25f - 0.5f * tt) * (0.13f + 0.09f * t.r());
      const float tag = t.r();
      const std::size_t b = grow_limb(t, F.pos, dir, L, 0.55f * F.radius, 0.004f, 4, 0.3f, 0.25f, F.arc, tag, picku({3, 4, 4}));
      entries.push_back({b, 1.0f, tag});
      if (lvl >= 1)
        for (int c = 0; c < 2; ++c) {
          const Frame G = limb_frame(t.limbs[b], 0.45f + 0.25f * static_cast<float>(c));
          const V3 d2 = lean(G.dir, t.r() + kPi * static_cast<float>(c), 0.6f + 0.4f * t.r());
          const std::size_t tw = grow_limb(t, G.pos, d2, 0.45f * L, 0.6f * G.radius, 0.002f, 2, 0.35f, 0.3f, G.arc, tag, 3);
          entries.push_back({tw, 1.0f, tag});
        }
    }
    // The trunk's top gets a clump too. Level 0 has 5 + 1 = 6 clumps, and level 2, with two twigs
    // on each of 9 branches, has 28.
    entries.push_back({0, 1.0f, 0.3f});
    const std::uint32_t nc = picku({6, 9, 12});
    const float c0 = 0.075f * std::sqrt(12.0f / static_cast<float>(nc));
    for (const Entry& e : entries) {
      const Frame E = limb_frame(t.limbs[e.limb], e.t);
      for (std::uint32_t k = 0; k < nc; ++k) {
        const float u = 2.0f * t.r() - 1.0f, a = 2.0f * kPi * t.r();
        const float s = std::sqrt(std::max(1.0f - u * u, 0.0f));
        Card c;
        // A random point on a flattened ball, 0.45 as high as it is wide, round the limb's end.
        c.pos = add(E.pos, mul(V3{s * std::cos(a), 0.45f * u, s * std::sin(a)}, 0.9f * c0));
        c.normal = unit(add(mul(t.U(), 0.6f), {0, 0.8f, 0}), {0, 1, 0});
        c.along = unit(cross(c.normal, ref_axis(c.normal)), {1, 0, 0});
        c.size = (0.9f + 0.4f * t.r()) * c0;
        c.reach = E.arc;
        c.tag = e.tag;
        t.cards.push_back(c);
      }
    }
  } else if (form == 2) {
    // Form 2: a short thick trunk that divides near its top into a few main limbs, each with S
    // twigs.
    const V3 d0 = unit(add({0, 1, 0}, mul(t.U(), 0.05f)), {0, 1, 0});
    grow_limb(t, {0, 0, 0}, d0, 0.3f + 0.1f * t.r(), 0.06f, 0.045f, 4, 0, 0.07f, 0, 0, picku({6, 7, 9}));
    // The top bit of one draw decides between 4 and 5 main limbs.
    const std::uint32_t N = 4 + (t.rng.next_u32() >> 31);
    const float beta = 2.0f * kPi * t.r();
    const float T = pick({160, 300, 520});
    // Card area grows as the count falls, so total * ws * ws stays the same: 160 cards get ws of
    // about 0.153, where 520 get 0.085.
    const float ws = 0.085f * std::sqrt(520.0f / T);
    const std::uint32_t S = picku({3, 4, 6});
    std::vector<std::size_t> list;
    for (std::uint32_t k = 0; k < N; ++k) {
      const Frame F = limb_frame(t.limbs[0], 0.72f + 0.28f * t.r());
      const float phi = beta + 2.0f * kPi * static_cast<float>(k) / static_cast<float>(N) + 0.8f * t.r() - 0.4f;
      const V3 dir = lean(F.dir, phi, 0.6f + 0.45f * t.r());
      const float tag = t.r();
      const std::size_t limb =
          grow_limb(t, F.pos, dir, 0.3f + 0.12f * t.r(), 0.75f * F.radius, 0.2f * F.radius, 5, 0.22f, 0.2f, F.arc, tag, picku({4, 5, 6}));
      for (std::uint32_t l = 0; l < S; ++l) {
        const float tt = (static_cast<float>(l) + t.r()) * 0.7f / static_cast<float>(S) + 0.3f;
        const Frame G = limb_frame(t.limbs[limb], tt);
        const V3 d2 = lean(G.dir, t.r() + kGolden * static_cast<float>(l), 0.6f + 0.5f * t.r());
        const float L = (1.15f - 0.4f * tt) * (0.12f + 0.08f * t.r());
        const float sub_tag = tag + 0.3f * t.r() - 0.15f;
        list.push_back(grow_limb(t, G.pos, d2, L, 0.6f * G.radius, 0.002f, 3, 0.15f, 0.3f, G.arc, sub_tag, 3));
      }
      // The main limb is listed after its own twigs. leaf_clusters draws in list order, so
      // changing this order changes the foliage.
      list.push_back(limb);
    }
    leaf_clusters(t, list, T, ws, 0.25f);
  } else {
    // Form 3: one tall trunk with many thin, strongly drooping branches from 0.3 of its height up.
    const V3 d0 = unit(add({0, 1, 0}, mul(t.U(), 0.06f)), {0, 1, 0});
    grow_limb(t, {0, 0, 0}, d0, 0.95f, 0.03f, 0.004f, 8, 0.05f, 0.035f, 0, 0, picku({5, 6, 7}));
    const std::uint32_t B = picku({12, 18, 26});
    const float beta = 2.0f * kPi * t.r();
    std::vector<std::size_t> list;
    for (std::uint32_t l = 0; l < B; ++l) {
      const float tt = (static_cast<float>(l) + t.r()) * 0.66f / static_cast<float>(B) + 0.3f;
      const Frame F = limb_frame(t.limbs[0], tt);
      const V3 dir = lean(F.dir, beta + kGolden * static_cast<float>(l), 0.55f + 0.35f * t.r());
      // A sine profile, longest at tt = 0.65 and shorter to both sides. The floor of 0.25 applies
      // near the lowest branches, where the sine at tt = 0.3 is only about 0.2.
      const float L = (0.8f + 0.4f * t.r()) * 0.22f * std::max(std::sin(kPi * (tt - 0.25f) / 0.8f), 0.25f);
      list.push_back(grow_limb(t, F.pos, dir, L, 0.45f * F.radius, 0.0015f, 4, -0.45f, 0.12f, F.arc, t.r(), 3));
    }
    const float T = pick({140, 260, 440});
    leaf_clusters(t, list, T, 0.06f * std::sqrt(440.0f / T), 0.2f);
  }

  // Fallen pieces of forms 0 and 1 have their cards turned on edge, with near-level normals. The
  // separate generator leaves t.rng where it was, so the colours drawn below match the standing
  // variant's. For the other forms, variants 8 to 15 give the same mesh as 0 to 7.
  if (form <= 1 && variant >= 8) {
    Pcg32 fall = Pcg32::from_seed(std::uint64_t{variant & 7u} + 27769u);
    for (Card& c : t.cards) {
      const float a = 2.0f * kPi * fall.next_f32();
      const float b = fall.next_f32();
      c.normal = unit({std::cos(a), 0.6f * b - 0.3f, std::sin(a)}, {0, 1, 0});
      c.along = {0, 1, 0};
    }
  }

  if (far) {
    t.limbs = keep_thick_limbs(std::move(t.limbs));
    for (std::size_t i = 0; i < t.limbs.size(); ++i) {
      t.limbs[i] = halve_points(t.limbs[i]);
      t.limbs[i].sides = i == 0 ? 4 : 3;
    }
    std::vector<Card> cards;
    for (std::size_t i = 0; i < t.cards.size(); ++i)
      if (i == 0 || (i >= 3 && i % 3 == 0)) {
        Card c = t.cards[i];
        c.size *= 1.84f;
        cards.push_back(c);
      }
    t.cards = std::move(cards);
  }
  // Must follow the thinning above, so that each card is rooted on a limb that is still drawn.
  card_roots(t.cards, t.limbs);

  Triangles out;
  for (std::size_t li = 0; li < t.limbs.size(); ++li) {
    const Limb& l = t.limbs[li];
    const std::uint32_t sides = std::max(l.sides, 3u);
    const std::size_t n = l.points.size();
    if (n < 2) continue;
    const V3 t0 = unit(sub(l.points[1], l.points[0]), {0, 1, 0});
    V3 N = unit(cross(t0, ref_axis(t0)), {1, 0, 0});
    std::vector<std::vector<MeshVertex>> rings;
    for (std::size_t i = 0; i < n; ++i) {
      const V3 T = unit(sub(l.points[std::min(i + 1, n - 1)], l.points[i == 0 ? 0 : i - 1]), {0, 1, 0});
      // The ring's normal is carried from point to point by flattening the last one against the
      // new direction. A fresh normal at each point could jump round the limb and twist the tube.
      // If the old normal runs along T nothing is left of it, and a new one is chosen.
      const V3 proj = sub(N, mul(T, dot(N, T)));
      const float pl = length(proj);
      N = pl > 1e-8f && std::isfinite(pl) ? mul(proj, 1.0f / pl) : unit(cross(T, ref_axis(T)), {1, 0, 0});
      std::vector<MeshVertex> around = ring(l.points[i], l.radii[i], N, cross(T, N), sides);
      for (MeshVertex& v : around) {
        const float y = v.pos[1];
        const V3 bark = y > kBarkLine[form] ? kBarkHi[form] : kBarkLo[form];
        float shade;
        if (form == 3) {
          // Two darkenings multiply. The foot goes from full colour at y = 0.12 down to 0.2 of it
          // at 0.02, passing 0.6 at 0.07. Marks begin where the noise passes 0.62 and reach a
          // quarter of the colour at 0.78.
          const float nm = static_cast<float>(bark_marks(v.pos[0], v.pos[1], v.pos[2]));
          shade = (1.0f - 0.8f * smooth(std::clamp((y - 0.12f) / -0.1f, 0.0f, 1.0f))) *
                  (1.0f - 0.75f * smooth(std::clamp((nm - 0.62f) / 0.16f, 0.0f, 1.0f)));
        } else {
          shade = std::min(y, 1.0f) * 0.5f + 0.75f;
        }
        v.col = mul(bark, shade);
        // The third wind value is 0 on bark and 1 on leaves. A trunk vertex uses its own height as
        // its root, including any tilt of its ring.
        v.wind = {l.arcs[i], l.tag, 0};
        v.root = li == 0 ? y : l.roots[i];
      }
      rings.push_back(std::move(around));
    }
    for (std::size_t i = 0; i + 1 < n; ++i)
      for (std::uint32_t j = 0; j < sides; ++j) {
        const auto& A = rings[i];
        const auto& Bn = rings[i + 1];
        out.insert(out.end(), {A[j], Bn[j], A[j + 1], A[j + 1], Bn[j], Bn[j + 1]});
      }
  }

  V3 c{};
  for (const Card& k : t.cards) c = add(c, k.pos);
  if (!t.cards.empty()) c = mul(c, 1.0f / static_cast<float>(t.cards.size()));
  // The floor keeps dist / R finite when there is a single card or all of them share one place.
  float R = 0.001f;
  for (const Card& k : t.cards) R = std::max(R, length(sub(k.pos, c)));
  for (const Card& k : t.cards) {
    // Removes the part of along that lies on the normal, so that A, S and the normal are
    // perpendicular. When along is parallel to the normal, an arbitrary direction across it is
    // used.
    const V3 A = unit(sub(k.along, mul(k.normal, dot(k.along, k.normal))), unit(cross(k.normal, ref_axis(k.normal)), {1, 0, 0}));
    const V3 S = cross(k.normal, A);
    // Half the length and half the width. Size 0.1 with aspect 1.7 gives about 0.065 and 0.038,
    // and the area is still 0.1 squared.
    const float ha = k.size / 2 * std::sqrt(k.aspect), hw = k.size / 2 / std::sqrt(k.aspect);
    const V3 rel = sub(k.pos, c);
    const float dist = length(rel);
    const V3 out_dir = dist > 0 && std::isfinite(dist) ? mul(rel, 1.0f / dist) : V3{0, 1, 0};
    // The lighting normal points mostly away from the crown's centre and upwards, with only a
    // quarter from the card itself, so the foliage shades as one rounded mass.
    const V3 ns = unit(add(add(mul(k.normal, 0.25f), mul(out_dir, 0.65f)), {0, 0.35f, 0}), {0, 1, 0});
    const float d = std::clamp(dist / R, 0.0f, 1.0f);
    const float r1 = t.r(), r2 = t.r();
    // Picks 0, 2, 4 or 6. The card's u then runs from pb to pb + 1, so the four ranges never
    // touch.
    const float pb = static_cast<float>((t.rng.next_u32() >> 29) & 6u);
    const V3 base = add(kLeafA[form], mul(sub(kLeafB[form], kLeafA[form]), 0.1f + 0.5f * r1 + 0.3f * d));
    // Cards near the crown's centre are down to half as bright as those at its edge, and r2 varies
    // each card between 0.85 and 1.12.
    const V3 col = mul(base, (0.5f + 0.5f * std::pow(d, 1.3f) * (0.75f + 0.25f * ns[1])) * (0.85f + 0.27f * r2));
    auto corner = [&](float sa, float ss, float u, float v) {
      MeshVertex m;
      m.pos = add(k.pos, add(mul(A, sa * ha), mul(S, ss * hw)));
      m.nrm = ns;
      m.col = col;
      m.aux = 2.0f;
      m.uv = {u, v};
      // All four corners carry the same wind and root values.
      m.wind = {k.reach + 0.3f * k.size, k.tag, 1.0f};
      m.root = k.root;
      return m;
    };
    out.insert(out.end(), {corner(-1, -1, pb, 0), corner(1, -1, pb + 1, 0), corner(-1, 1, pb, 1), corner(-1, 1, pb, 1),
                           corner(1, -1, pb + 1, 0), corner(1, 1, pb + 1, 1)});
  }
  return out;
}

}  // namespace kor::render::tree_mesh
