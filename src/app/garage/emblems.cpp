/*
 * Draws medals as shaded meshes with line art on top, and works out the timing of their shine and
 * of their stamped entrance. Shapes are written in emblem space, where the medallion has radius 1
 * and y grows downwards, and Frame turns, scales and moves them to the screen. draw_emblem paints
 * from back to front, so the order of its steps decides what covers what. The detail and debrief
 * functions turn time into an EmblemStyle, add effects of their own and then call draw_emblem. No
 * state is kept between calls, so the same arguments give the same picture.
 */
#include "app/garage/emblems.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "app/garage/screen.h"
#include "app/progress/medal_shapes.h"
#include "app/ui/painter.h"
#include "sim/draw/emblem.h"

namespace kor::medals {
namespace {

using glm::vec2;
using ui::Color;

constexpr float kPi = 3.14159265f;

// One palette serves a whole emblem: light, mid and dark shade the rims, the two face colours run
// down the disc, and `inlay` colours the engraving. The gold set is for earned medals and the
// steel set for the rest.
struct Metal {
  Rgba light, mid, dark, face_top, face_bottom, inlay;
};
constexpr Metal kGoldMetal{{255, 231, 166, 255}, {224, 168, 72, 255}, {110, 67, 20, 255},
                           {242, 195, 102, 255}, {176, 122, 44, 255}, {59, 34, 10, 255}};
constexpr Metal kSteel{{95, 107, 112, 255}, {57, 66, 70, 255}, {23, 28, 30, 255},
                       {57, 66, 70, 255},   {23, 28, 30, 255}, {23, 28, 30, 255}};
Color color(Rgba c) { return {c[0], c[1], c[2], c[3]}; }
// Unpacks red, green and blue from the high byte down and makes the colour opaque: 0xA8322B
// becomes 168, 50, 43, 255.
Rgba rgba(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}
// Moves each channel four fifths of the way to steel's mid tone and leaves alpha alone, so a trace
// of the ribbon's own colour survives. A red of 168 becomes 168 - 88.8, rounded to 79.
Rgba toward_steel(Rgba c) {
  const std::array<float, 3> target = {57, 66, 70};
  for (std::size_t i = 0; i < 3; ++i)
    c[i] = static_cast<std::uint8_t>(std::lround(c[i] + 0.8f * (target[i] - static_cast<float>(c[i]))));
  return c;
}
Color bright(Color c, float b) { return b >= 1 ? c : ui::scale(c, b); }

// `kind` decides how engraving reads the rest: 0 is a filled polygon, 1 an open line, 2 a closed
// outline, 3 a disc of radius `w`, 4 a ring and 5 a line drawn only in the highlight colour. A
// ring holds its centre in pts[0] and its radius in the x of pts[1], so it needs both points.
struct Stroke {
  int kind = 0;
  float w = 0;
  std::vector<vec2> pts;  // kinds 3 and 4: the centre alone
};

float r2(float v) { return std::round(v * 100.0f) / 100.0f; }
// Rounding to hundredths puts the arc's points on the same grid as the coordinates typed in by
// hand.
std::vector<vec2> arc(vec2 c, float r, float a0, float a1, std::size_t n) {
  std::vector<vec2> v = arc_points(c, r, a0, a1, n, 0, n);
  for (vec2& p : v) p = {r2(p.x), r2(p.y)};
  return v;
}
Stroke poly(std::vector<vec2> p) { return {0, 0, std::move(p)}; }
Stroke line(float w, std::vector<vec2> p) { return {1, w, std::move(p)}; }

// Builds the line art for one medal in emblem space. The list is in painting order, so later
// strokes cover earlier ones. Numbers from 8 up, including the 255 that debrief_emblem passes, get
// the star.
std::vector<Stroke> motif(std::uint8_t m) {
  std::vector<Stroke> s;
  switch (m) {
    case 0:
      s.push_back(poly({{-0.24f, -0.14f}, {0.24f, -0.14f}, {0.24f, 0.36f}, {-0.24f, 0.36f}}));
      s.push_back(poly({{-0.32f, -0.06f}, {-0.24f, -0.06f}, {-0.24f, 0.28f}, {-0.32f, 0.28f}}));
      s.push_back(poly({{0.24f, -0.06f}, {0.32f, -0.06f}, {0.32f, 0.28f}, {0.24f, 0.28f}}));
      s.push_back(line(0.12f, arc({0, 0.1f}, 0.68f, 2.45f, 6.37f, 26)));
      s.push_back(poly({{0.63f, 0.47f}, {0.48f, 0.14f}, {0.87f, 0.21f}}));
      break;
    case 1: {
      s.push_back({4, 0.13f, {{0, 0.12f}}});
      s.back().pts.push_back({0.66f, 0});  // radius in x
      s.push_back(poly({{-0.09f, -0.7f}, {0.09f, -0.7f}, {0.09f, -0.52f}, {-0.09f, -0.52f}}));
      s.push_back(poly({{-0.24f, -0.86f}, {0.24f, -0.86f}, {0.24f, -0.7f}, {-0.24f, -0.7f}}));
      s.push_back(line(0.13f, {{0.53f, -0.4f}, {0.66f, -0.53f}}));
      s.push_back(line(0.1f, {{0, 0.12f}, {-0.12f, -0.37f}}));
      s.push_back({3, 0.09f, {{0, 0.12f}}});
      // The wedge begins at the ring's centre and follows an arc that ends at -pi/2, straight up,
      // so it fills a slice 0.24 radians wide just left of the top.
      std::vector<vec2> wedge = {{0, 0.12f}};
      for (const vec2 p : arc({0, 0.12f}, 0.46f, -(kPi / 2 + 0.24f), -kPi / 2, 4)) wedge.push_back(p);
      s.push_back(poly(wedge));
      // Four ticks reach from 0.42 to 0.53 away from the centre at (0, 0.12), which is why the
      // lower one runs from 0.54 to 0.65 and the upper one from -0.3 to -0.41.
      for (const auto& [a, b] : std::array<std::pair<vec2, vec2>, 4>{
               {{{0.42f, 0.12f}, {0.53f, 0.12f}}, {{0, 0.54f}, {0, 0.65f}}, {{-0.42f, 0.12f}, {-0.53f, 0.12f}},
                {{0, -0.3f}, {0, -0.41f}}}})
        s.push_back(line(0.09f, {a, b}));
      break;
    }
    case 2:
      s.push_back(poly({{-0.02f, -0.95f}, {0.48f, -0.8f}, {0.62f, -0.56f}, {0.51f, -0.12f}, {0.28f, 0.2f},
                        {-0.26f, 0.04f}, {-0.3f, -0.35f}, {-0.22f, -0.76f}}));
      s.push_back(poly({{-0.35f, 0.21f}, {0.23f, 0.37f}, {0.11f, 0.84f}, {-0.06f, 0.93f}, {-0.41f, 0.83f}, {-0.5f, 0.66f}}));
      // Kind 5 lines cross the two filled shapes, so they have to come after them. The emboss pass
      // leaves them out.
      s.push_back({5, 0.09f, {{-0.25f, -0.72f}, {0.15f, -0.44f}, {0.63f, -0.47f}}});
      s.push_back({5, 0.09f, {{-0.33f, -0.45f}, {0.07f, -0.17f}, {0.56f, -0.2f}}});
      s.push_back({5, 0.09f, {{-0.41f, -0.18f}, {-0.01f, 0.1f}, {0.48f, 0.07f}}});
      s.push_back({5, 0.09f, {{-0.47f, 0.48f}, {0.18f, 0.67f}}});
      break;
    case 3:
      for (const auto& q : std::array<std::array<vec2, 4>, 7>{{
               {{{-0.25f, -0.01f}, {-0.11f, 0.08f}, {-0.4f, 0.49f}, {-0.53f, 0.4f}}},
               {{{0.08f, 0.21f}, {0.22f, 0.3f}, {-0.07f, 0.71f}, {-0.2f, 0.62f}}},
               {{{-0.55f, 0.26f}, {-0.29f, 0.44f}, {-0.35f, 0.52f}, {-0.61f, 0.34f}}},
               {{{-0.19f, 0.51f}, {0.07f, 0.69f}, {0.02f, 0.77f}, {-0.25f, 0.59f}}},
               {{{-0.02f, -0.44f}, {0.54f, -0.06f}, {0.24f, 0.37f}, {-0.32f, -0.01f}}},
               {{{0.21f, -0.47f}, {0.51f, -0.27f}, {0.42f, -0.14f}, {0.12f, -0.34f}}},
               {{{0.47f, 0.04f}, {0.78f, 0.25f}, {0.7f, 0.37f}, {0.39f, 0.15f}}}}})
        s.push_back(poly({q.begin(), q.end()}));
      s.push_back(line(0.09f, arc({0, 0.76f}, 1.55f, -2.05f, -1.45f, 8)));
      s.push_back(line(0.08f, arc({0, 0.76f}, 1.3f, -2.2f, -1.85f, 5)));
      s.push_back(line(0.11f, {{-0.9f, 0.8f}, {0.92f, 0.8f}}));
      break;
    case 4: {
      std::vector<vec2> eye;
      for (int k = 0; k <= 14; ++k) {
        // The upper edge takes k from 0 to 14 and the lower one comes back from 13 to 1, so the
        // corners aren't entered twice and the outline has 28 points. The lower limit of 0 matters
        // at the corners, where rounding could make the base slightly negative and pow would
        // return NaN.
        const float x = -0.92f + 1.84f * static_cast<float>(k) / 14;
        eye.push_back({r2(x), r2(-0.5f * std::pow(std::max(0.0f, 1 - (x / 0.92f) * (x / 0.92f)), 0.85f))});
      }
      for (int k = 13; k >= 1; --k) {
        const float x = -0.92f + 1.84f * static_cast<float>(k) / 14;
        eye.push_back({r2(x), r2(0.5f * std::pow(std::max(0.0f, 1 - (x / 0.92f) * (x / 0.92f)), 0.85f))});
      }
      s.push_back({2, 0.11f, eye});
      s.push_back({4, 0.1f, {{0, 0}, {0.3f, 0}}});
      s.push_back({3, 0.15f, {{0, 0}}});
      s.push_back(line(0.1f, {{0, -0.94f}, {0, -0.66f}}));
      s.push_back(line(0.1f, {{0, 0.66f}, {0, 0.94f}}));
      break;
    }
    case 5:
      s.push_back(poly({{0.22f, 0.47f}, {0.38f, 0.41f}, {0.5f, 0.73f}, {0.34f, 0.79f}}));
      s.push_back(poly({{-0.21f, 0.68f}, {0.84f, 0.28f}, {0.14f, 0.01f}}));
      s.push_back(poly({{-0.21f, 0.33f}, {0.61f, 0.02f}, {0.04f, -0.25f}}));
      s.push_back(poly({{-0.18f, 0}, {0.38f, -0.21f}, {-0.05f, -0.49f}}));
      s.push_back(poly({{-0.92f, 0.5f}, {-0.5f, 0.5f}, {-0.5f, 0.8f}, {-0.92f, 0.8f}}));
      s.push_back(poly({{-0.86f, 0.38f}, {-0.58f, 0.38f}, {-0.58f, 0.5f}, {-0.86f, 0.5f}}));
      s.push_back(line(0.09f, arc({0.42f, 0.76f}, 1.58f, -1.8f, -1.58f, 6)));
      s.push_back(line(0.08f, arc({0.42f, 0.76f}, 1.3f, -1.62f, -1.48f, 4)));
      s.push_back(line(0.11f, {{-0.96f, 0.82f}, {0.96f, 0.82f}}));
      break;
    case 6: {
      // Down the left side, over the rounded top and back down the right. Kind 2 closes the
      // outline, so the bottom edge needs no point of its own.
      std::vector<vec2> tube = {{-0.15f, 0.3f}};
      for (const vec2 p : arc({0, -0.66f}, 0.15f, kPi, 2 * kPi, 8)) tube.push_back(p);
      tube.push_back({0.15f, 0.3f});
      s.push_back({2, 0.1f, tube});
      s.push_back({4, 0.1f, {{0, 0.53f}, {0.26f, 0}}});
      s.push_back({3, 0.15f, {{0, 0.53f}}});
      s.push_back(poly({{-0.06f, 0.12f}, {0.06f, 0.12f}, {0.06f, 0.45f}, {-0.06f, 0.45f}}));
      for (const float y : {-0.6f, -0.36f, -0.12f, 0.12f}) s.push_back(line(0.07f, {{0.27f, y}, {0.44f, y}}));
      s.push_back(line(0.08f, {{-0.78f, -0.4f}, {-0.26f, -0.4f}}));
      s.push_back(line(0.08f, {{-0.65f, -0.63f}, {-0.39f, -0.17f}}));
      s.push_back(line(0.08f, {{-0.39f, -0.63f}, {-0.65f, -0.17f}}));
      break;
    }
    case 7:
      s.push_back({2, 0.12f, {{-0.62f, -0.72f}, {0.62f, -0.72f}, {0.62f, 0}, {0.47f, 0.4f}, {0.24f, 0.68f},
                              {0, 0.86f}, {-0.24f, 0.68f}, {-0.47f, 0.4f}, {-0.62f, 0}}});
      s.push_back(poly({{-0.47f, -0.58f}, {0, -0.58f}, {0, 0.66f}, {-0.15f, 0.55f}, {-0.35f, 0.33f}, {-0.47f, 0}}));
      break;
    default: {
      const StarRing ring = {vec2{0, -0.89f}, {0.24f, -0.26f}, {0.9f, -0.23f}, {0.38f, 0.18f}, {0.56f, 0.83f},
                             {0, 0.46f},      {-0.56f, 0.83f}, {-0.38f, 0.18f}, {-0.9f, -0.23f}, {-0.24f, -0.26f}};
      // The star is split into the pentagon of its inner points and five tips, because the whole
      // outline is concave.
      s.push_back(poly({ring[1], ring[3], ring[5], ring[7], ring[9]}));
      std::vector<EmblemShape> tips;
      star_tips(ring, 0, 5, tips);
      for (EmblemShape& t : tips) s.push_back(poly(std::move(t.points)));
      break;
    }
  }
  return s;
}

struct Frame {
  ui::Painter& p;
  vec2 c;
  float size, cosa, sina;
  // Turns first, then scales, then moves, so the rotation is about the emblem's centre and `size`
  // is the medallion's radius on screen.
  vec2 at(vec2 q) const { return c + size * vec2{q.x * cosa - q.y * sina, q.x * sina + q.y * cosa}; }
  ui::Vec2 ui_at(vec2 q) const {
    const vec2 v = at(q);
    return {v.x, v.y};
  }
};

// A convex polygon as a fan round its centroid, one colour per emblem-space point.
template <class Shade>
std::size_t fan(const Frame& f, const std::vector<vec2>& pts, Shade shade) {
  // Needs at least one point, as the centroid divides by their number, and a shape whose every
  // corner can be seen from the centroid. Colours are worked out in emblem space before the turn,
  // so the shading rotates with the medal.
  vec2 mid{0};
  for (const vec2 q : pts) mid += q;
  mid /= static_cast<float>(pts.size());
  std::vector<ui::MeshVertex> v;
  v.push_back({f.ui_at(mid), {}, color(shade(mid))});
  for (const vec2 q : pts) v.push_back({f.ui_at(q), {}, color(shade(q))});
  std::vector<std::uint32_t> idx;
  const auto n = static_cast<std::uint32_t>(pts.size());
  // The remainder joins the last point back to the first: four points give the triangles 0-1-2,
  // 0-2-3, 0-3-4 and 0-4-1.
  for (std::uint32_t i = 0; i < n; ++i) idx.insert(idx.end(), {0, 1 + i, 1 + (i + 1) % n});
  f.p.mesh(v, idx);
  return v.size();
}

// Rings of K points at each radius joined band by band; with `centre` a middle vertex fills the
// inside. `radius` gives each ring's radius at an angle.
template <class Radius, class Shade>
void bands(std::vector<ui::MeshVertex>& v, std::vector<std::uint32_t>& idx, const Frame& f, vec2 offset,
           std::size_t K, std::size_t rings, bool centre, Radius radius, Shade shade) {
  // Indices count from what `v` already holds, so several calls can fill one mesh. A single ring
  // without `centre` adds points but no triangles.
  const auto base = static_cast<std::uint32_t>(v.size());
  if (centre) v.push_back({f.ui_at(offset), {}, shade(vec2{0}, 0.0f)});
  const std::uint32_t first = base + (centre ? 1 : 0);
  for (std::size_t r = 0; r < rings; ++r)
    for (std::size_t k = 0; k < K; ++k) {
      const float a = 2 * kPi * static_cast<float>(k) / static_cast<float>(K);
      const float rad = radius(r, a);
      const vec2 q{rad * std::cos(a), rad * std::sin(a)};
      // The offset moves only the position; `shade` still gets the point and radius measured from
      // the rings' own centre.
      v.push_back({f.ui_at(q + offset), {}, shade(q, rad)});
    }
  const auto KK = static_cast<std::uint32_t>(K);
  if (centre)
    for (std::uint32_t k = 0; k < KK; ++k) idx.insert(idx.end(), {base, first + k, first + (k + 1) % KK});
  for (std::uint32_t r = 0; r + 1 < rings; ++r)
    for (std::uint32_t k = 0; k < KK; ++k) {
      const std::uint32_t a = first + r * KK + k, b = first + r * KK + (k + 1) % KK;
      // Each cell between two rings is split into two triangles, and the remainder in `b` closes
      // the seam without a repeated vertex.
      idx.insert(idx.end(), {a, b, a + KK, b, b + KK, a + KK});
    }
}

// Used twice for each emblem: shifted and with no highlight for the emboss, then in place with one
// for the engraving itself.
void engraving(const Frame& f, const std::vector<Stroke>& strokes, vec2 offset, Color main,
               std::optional<Color> highlight) {
  for (const Stroke& s : strokes) {
    if (s.kind == 5 && !highlight) continue;
    const Color c = s.kind == 5 ? *highlight : main;
    std::vector<ui::Vec2> pts;
    if (s.kind <= 2 || s.kind == 5)
      for (const vec2 q : s.pts) pts.push_back(f.ui_at(q + offset));
    switch (s.kind) {
      case 0: f.p.polygon(pts, c); break;
      // The floor keeps thin lines visible on small medals: a width of 0.09 at size 8 would be
      // 0.72 and is drawn at 0.9.
      case 1: f.p.polyline(pts, {std::max(s.w * f.size, 0.9f), c}); break;
      case 2: f.p.path(pts, true, {}, {std::max(s.w * f.size, 0.9f), c}); break;
      case 3: f.p.circle(f.ui_at(s.pts[0] + offset), std::max(s.w * f.size, 0.6f), c); break;
      case 4:
        f.p.circle(f.ui_at(s.pts[0] + offset), std::max(s.pts[1].x * f.size, 0.6f), {},
                   {std::max(s.w * f.size, 0.9f), c});
        break;
      case 5: f.p.polyline(pts, {std::max(s.w * f.size, 0.7f), c}); break;
      default: break;
    }
  }
}

float smooth(float x) {
  x = std::clamp(x, 0.0f, 1.0f);
  return x * x * (3 - 2 * x);
}

}  // namespace

// One sweep of 0.9 in every 4.6, with the shine off in between. The position eases from -1.7 to
// 1.7, so it starts and ends outside the disc; a phase of 5.05 is 0.45 into the second round and
// gives 0. fmod keeps the sign of its input, hence the correction for negative phases.
Shine periodic_shine(double phase) {
  double s = std::fmod(phase, 4.6);
  if (s < 0) s += 4.6;
  if (s >= 0.9) return {};
  return {true, 3.4f * smooth(static_cast<float>(s / 0.9)) - 1.7f};
}

// For the first 0.2 the medal shrinks from 2.8 towards 0.85, gathering speed, while it turns from
// -0.5 radians to upright. Halfway, at 0.1, the scale is about 2.31 and the angle -0.125. After
// that it wobbles round full size with a swing that dies away.
Stamp stamp(float e) {
  if (e < 0.2f) {
    const float m = e / 0.2f;
    return {2.8f - 1.95f * m * m, -0.5f * (1 - m) * (1 - m)};
  }
  const float l = e - 0.2f;
  return {1 - 0.15f * std::exp(-9 * l) * std::sin(22 * l), 0};
}

// Returns the number of vertices in the meshes built here; the engraving's strokes and the glint
// aren't counted. Nothing is drawn and 0 comes back for a size of 0.5 or less, or with no
// brightness.
std::size_t draw_emblem(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, const EmblemStyle& st) {
  if (size <= 0.5f || st.brightness <= 0) return 0;
  const float b = std::min(st.brightness, 1.0f);
  const bool earned = st.earned;
  const Metal& metal = earned ? kGoldMetal : kSteel;
  const Frame f{p, {cx, cy}, size, std::cos(st.angle), std::sin(st.angle)};
  // Bigger medals get rounder: size 20 uses 32 points a ring, and from size 45 the count stays at
  // 72. The rim's notches are left off below size 11.
  const auto K = static_cast<std::size_t>(std::clamp(std::floor(1.6f * size), 18.0f, 72.0f));
  const float notch = size >= 11 ? 0.035f : 0.0f;
  std::size_t vertices = 0;

  // 1. Drop shadow.
  if (size >= 8) {
    std::vector<ui::MeshVertex> v;
    std::vector<std::uint32_t> idx;
    const float A = earned ? 120.0f : 80.0f;
    constexpr std::array<float, 3> radii = {0.9f, 1.07f, 1.24f};
    // The shadow is darkest at radius 0.9 and gone at 1.24; at the middle ring a quarter of the
    // strength is left, 30 of 120 for an earned medal. No centre is needed, since the medallion is
    // painted over nearly all of the gap.
    bands(v, idx, f, {0.05f, 0.1f}, K, 3, false, [&](std::size_t r, float) { return radii[r]; },
          [&](vec2, float rad) {
            const float t = std::clamp((rad - 0.9f) / 0.34f, 0.0f, 1.0f);
            return ui::black(A * b * (1 - t) * (1 - t));
          });
    p.mesh(v, idx);
    vertices += v.size();
  }
  // 2. Ribbon.
  const std::size_t paint = medal < 8 ? medal + 1u : 0u;
  const auto [swatch_a, swatch_b] = garage::swatch_colors(static_cast<std::uint8_t>(paint));
  Rgba ca = medal < 8 ? rgba(swatch_a) : Rgba{168, 50, 43, 255};
  Rgba cb = medal < 8 ? rgba(swatch_b) : Rgba{255, 231, 166, 255};
  if (!earned) {
    ca = toward_steel(ca);
    cb = toward_steel(cb);
  }
  // The inner lambda copies `c`, because it is used after the outer call, and with it that
  // parameter, has ended.
  const auto ribbon = [&](Rgba c) { return [c, b](vec2 q) { return shade_ribbon(q, c, b); }; };
  // The ribbon's lower tip at -0.7 lies inside radius 1 and its top at -1.86 lies under the clasp
  // bar, so both ends are hidden only if the ribbon is painted first.
  vertices += fan(f, {{-0.58f, -1.86f}, {0, -1.86f}, {0, -0.7f}, {-0.58f, -1.12f}}, ribbon(ca));
  vertices += fan(f, {{0, -1.86f}, {0.58f, -1.86f}, {0.58f, -1.12f}, {0, -0.7f}}, ribbon(ca));
  vertices += fan(f, {{-0.15f, -1.86f}, {0.15f, -1.86f}, {0.15f, -0.81f}, {0, -0.7f}, {-0.15f, -0.81f}}, ribbon(cb));
  if (size >= 8) {
    vertices += fan(f, {{-0.4f, -1.86f}, {-0.49f, -1.86f}, {-0.49f, -1.05f}, {-0.4f, -0.99f}}, ribbon(cb));
    vertices += fan(f, {{0.4f, -1.86f}, {0.49f, -1.86f}, {0.49f, -1.05f}, {0.4f, -0.99f}}, ribbon(cb));
  }
  // 3. Clasp bar.
  vertices += fan(f, {{-0.66f, -1.98f}, {0.66f, -1.98f}, {0.66f, -1.82f}, {-0.66f, -1.82f}},
                  [&](vec2 q) { return shade_bar(q, metal.light, metal.dark, b); });
  // 4. Medallion: rim, inner ring, face.
  {
    std::vector<ui::MeshVertex> v;
    std::vector<std::uint32_t> idx;
    const vec2 L{-0.55f, -0.83f};
    // Three sets of bands share one mesh: the rim from 0.84 to 1, the inner ring from 0.75 to 0.84
    // and the face inside that. They meet at equal radii, so no gap shows, but each has its own
    // vertices there, which keeps the colour change sharp.
    bands(v, idx, f, {0, 0}, K, 2, false,
          [&](std::size_t r, float a) { return r == 0 ? 0.84f : 1.0f - (0.5f * std::sin(24 * a) + 0.5f) * notch; },
          [&](vec2 q, float) { return color(shade_rim(q, metal.light, metal.mid, metal.dark, L, b)); });
    bands(v, idx, f, {0, 0}, K, 2, false, [&](std::size_t r, float) { return r == 0 ? 0.75f : 0.84f; },
          [&](vec2 q, float) { return color(shade_inner_rim(q, metal.light, metal.mid, metal.dark, L, b)); });
    const std::size_t face_bands = size < 8 ? 1 : 3;
    bands(v, idx, f, {0, 0}, K, face_bands, true,
          [&](std::size_t r, float) { return 0.75f * static_cast<float>(r + 1) / static_cast<float>(face_bands); },
          [&](vec2 q, float) { return color(shade_face(q, metal.face_top, metal.face_bottom, b)); });
    p.mesh(v, idx);
    vertices += v.size();
  }
  // 5. Motif: the emboss, then the engraving.
  const std::vector<Stroke> strokes = motif(medal);
  // The emboss is the same art moved slightly right and down. The engraving then covers most of it
  // and leaves a thin edge showing.
  engraving(f, strokes, {0.05f, 0.07f}, bright(earned ? Color{191, 173, 125, 191} : Color{67, 75, 78, 179}, b),
            std::nullopt);
  engraving(f, strokes, {0, 0}, bright(color(metal.inlay), b), bright(color(metal.face_top), b));
  // 6. Sheen.
  {
    const bool shining = earned && st.shine_on;
    // Colour is worked out only at the vertices, so a narrow moving streak needs seven rings to
    // show up well, while the plain gloss manages with two.
    const std::size_t n = size >= 8 && shining ? 7 : 2;
    const float k = earned ? 0.3f : 0.08f;
    std::optional<Streak> streak;
    if (shining) streak = Streak{st.shine_pos, {std::sqrt(0.5f), std::sqrt(0.5f)}};
    std::vector<ui::MeshVertex> v;
    std::vector<std::uint32_t> idx;
    // The outer ring stops at 1 - notch, the depth of the rim's notches, so the sheen doesn't
    // spill over the edge between its teeth.
    bands(v, idx, f, {0, 0}, K, n, true,
          [&](std::size_t r, float) { return (1 - notch) * static_cast<float>(r + 1) / static_cast<float>(n); },
          [&](vec2 q, float) { return color(shade_gloss(q, k, b, streak)); });
    p.mesh(v, idx);
    vertices += v.size();
  }
  // 7. Glint.
  if (size >= 14 && earned && st.shine_on) {
    // The glint peaks as the shine passes 0.55 and fades like a bell curve on both sides. At 0.99,
    // two widths away, about 0.018 is left, under the limit of 0.02, so nothing is drawn.
    const float d = (st.shine_pos - 0.55f) / 0.22f;
    const float g = std::exp(-d * d) * b;
    if (g > 0.02f) {
      const ui::Vec2 at = f.ui_at({0.56f, -0.62f});
      const Color c = ui::scale({255, 244, 214, 0}, std::min(g, 1.0f));
      const float h = 0.42f * size * g;
      p.line({at.x - h, at.y}, {at.x + h, at.y}, {1.4f, c});
      p.line({at.x, at.y - h}, {at.x, at.y + h}, {1.4f, c});
      p.circle(at, 1.8f * g, c);
    }
  }
  return vertices;
}

// Only an earned medal gets the halo and the shine. The halo is painted first so that it lies
// behind the medal.
void detail_emblem(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, bool earned, double time) {
  EmblemStyle st;
  st.earned = earned;
  if (earned) {
    std::vector<ui::MeshVertex> v;
    std::vector<std::uint32_t> idx;
    const Frame f{p, {cx, cy}, size, 1, 0};
    // Four rings 0.475 apart reach radius 1.9, where the glow has faded to nothing, so its edge
    // doesn't show.
    bands(v, idx, f, {0, 0}, 48, 4, true, [](std::size_t r, float) { return 0.475f * static_cast<float>(r + 1); },
          [](vec2, float rad) {
            const float u = 1 - rad / 1.9f;
            const float k = std::clamp(0.16f * u * u, 0.0f, 1.0f);
            return Color{ui::scale_byte(224, k), ui::scale_byte(168, k), ui::scale_byte(72, k), 0};
          });
    p.mesh(v, idx);
    const Shine s = periodic_shine(time + 2.1);
    st.shine_on = s.on;
    st.shine_pos = s.pos;
  }
  (void)draw_emblem(p, cx, cy, size, medal, st);
}

void debrief_emblem(ui::Painter& p, float cx, float cy, float size, bool earned, double time) {
  // The position shifts the phase, so emblems side by side don't shine together: 100 units apart
  // in x puts them 1.31 apart in time.
  const Shine s = periodic_shine(time + 0.0131 * cx + 0.0077 * cy);
  EmblemStyle st;
  st.earned = earned;
  st.shine_on = s.on;
  st.shine_pos = s.pos;
  (void)draw_emblem(p, cx, cy, size, 255, st);
}

// `e` is the time since this medal's entrance began. While it is negative nothing is drawn, but
// the result is still true, as the entrance is yet to come. `l` counts from the landing at 0.2,
// and the ring, the first shine and the rays all start from it.
bool debrief_medal_row(ui::Painter& p, float cx, float cy, float size, std::uint8_t medal, float e, double time) {
  if (e < 0) return true;
  const float l = e - 0.2f;
  const Stamp sc = stamp(e);
  if (l >= 0 && l < 0.45f) {
    // The ring bursts outwards fast and then slows, from 1.05 to 2.75 times the size, while it
    // thins from 3.2 to 0.6 and fades out.
    const float q = 1 - std::pow(1 - l / 0.45f, 3.0f);
    p.circle({cx, cy}, (1.05f + 1.7f * q) * size, {}, {0.6f + 2.6f * (1 - q), ui::scale({255, 231, 166, 255}, 1 - q)});
  }
  EmblemStyle st;
  st.earned = true;
  st.angle = sc.angle;
  // Brightness rises from 0 over the first 0.1, so at `e` = 0 draw_emblem draws nothing.
  st.brightness = std::min(e / 0.1f, 1.0f);
  if (l >= 0.06f && l < 0.9f) {
    st.shine_on = true;
    st.shine_pos = 3.4f * smooth((l - 0.06f) / 0.84f) - 1.7f;
  } else if (l >= 0.9f) {
    const Shine s = periodic_shine(time - e);
    st.shine_on = s.on;
    st.shine_pos = s.pos;
  }
  (void)draw_emblem(p, cx, cy, sc.scale * size, medal, st);
  if (l >= 0 && l < 0.55f) {
    // `t` runs from 0 to 1, quickly at first, and `bb` is what remains. Halfway through the burst
    // they are 0.75 and 0.25, so the rays are already far out and have little length left.
    const float t = 1 - (1 - l / 0.55f) * (1 - l / 0.55f), bb = 1 - t;
    const Color ray = ui::scale({255, 244, 214, 0}, std::clamp(std::pow(bb, 1.5f), 0.0f, 1.0f));
    for (int i = 0; i < 12; ++i) {
      // Odd rays are turned by 0.21 and travel less far, which breaks up the even spacing of 30
      // degrees.
      const float a = static_cast<float>(i) * 2 * kPi / 12 + (i % 2 ? 0.21f : 0.0f);
      const float N = i % 2 ? 0.7f : 1.0f;
      const float S = (1.1f + 1.3f * t * N) * size;
      // The fall grows with the square of the time, as under gravity, and isn't scaled by `size`.
      // At `l` = 0.5 a ray has dropped 4 and its spark 10.
      const float drop = 16 * l * l;
      const ui::Vec2 d{std::cos(a), std::sin(a)};
      p.line({cx + d.x * S, cy + d.y * S + drop}, {cx + d.x * (S + 0.55f * size * bb), cy + d.y * (S + 0.55f * size * bb) + drop},
             {1.6f, ray});
      const float dr = (1.25f + 2.3f * t * (0.4f * N + 0.6f)) * size;
      p.circle({cx + d.x * dr, cy + d.y * dr + 40 * l * l}, 1.8f * bb + 0.4f, ui::scale({255, 231, 166, 255}, bb));
    }
  }
  return e < 1.6f;
}

}  // namespace kor::medals
