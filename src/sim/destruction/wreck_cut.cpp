// Cutting a wreck piece into fragments, one cell of its plan per call: each shape is
// classified against the cell and, where a plane crosses it, clipped to a convex
// hull collider while its drawing keeps the crossing planes as cut planes.
#include <algorithm>
#include <cmath>

#include "sim/common/num.h"
#include "sim/destruction/wreck.h"

namespace kor::wreck {

namespace {

// Cuts a piece's shapes by the half spaces of a plan's cells and records what each fragment keeps.
// debris_from_parts is called until it returns true, adding one fragment per call; it samples a
// shape as points, compares them with the cell's planes and clips those that cross. The same
// points give piece_extent the box and centroid from which cuts are planned. Points and planes are
// in the piece's own frame, and a negative side value means inside.
constexpr float kCountedVolume = 0.012f;
constexpr float kHullShapeVolume = 0.04f;
constexpr float kHullMinVolume = 0.001f;
constexpr float kHullInset = 0.03f;
constexpr float kFaceBand = 0.002f;

void push_corners(std::vector<Vec3>& out, Vec3 h) {
  for (int i = 0; i < 8; ++i) out.push_back(box_corner(-h, h, i));
}

// The value is a true distance only for a unit normal, which the inset and the face band rely on.
float side_of(const HalfSpace& h, Vec3 p) { return dot(h.normal, p) - h.offset; }

// 2-D convex hull of points on the plane of n (monotone chain); the 3-D points of its
// corners in hull order.
std::vector<Vec3> plane_hull(const std::vector<Vec3>& pts, Vec3 n) {
  // The helper axis must not be nearly parallel to n, or the cross product would vanish.
  const Vec3 a = std::abs(n.x) < 0.9f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 1.0f, 0.0f};
  const Vec3 u = normalize_or(cross(n, a), Vec3{0.0f, 0.0f, 1.0f});
  const Vec3 v = cross(n, u);
  struct P2 {
    float x, y;
    std::size_t i;
  };
  std::vector<P2> p;
  p.reserve(pts.size());
  for (std::size_t i = 0; i < pts.size(); ++i) p.push_back(P2{dot(pts[i], u), dot(pts[i], v), i});
  std::stable_sort(p.begin(), p.end(), [](const P2& l, const P2& r) {
    if (l.x != r.x) return total_less(l.x, r.x);
    return total_less(l.y, r.y);
  });
  auto turn = [](const P2& o, const P2& a, const P2& b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<P2> hull;
  for (int pass = 0; pass < 2; ++pass) {
    // The first pass builds one chain and the second walks back for the other; base keeps the
    // second from removing points of the first. Turns up to 1e-9 are dropped, so a point midway
    // along an edge goes.
    const std::size_t base = hull.size();
    for (std::size_t k = 0; k < p.size(); ++k) {
      const P2& q = pass == 0 ? p[k] : p[p.size() - 1 - k];
      while (hull.size() >= base + 2 && turn(hull[hull.size() - 2], hull.back(), q) <= 1e-9f) hull.pop_back();
      hull.push_back(q);
    }
    hull.pop_back();  // each chain's last point starts the other
  }
  std::vector<Vec3> out;
  out.reserve(hull.size());
  for (const P2& q : hull) out.push_back(pts[q.i]);
  return out;
}

}  // namespace

std::vector<Vec3> shape_points(const WreckShape& shape) {
  const PartShape& k = shape.shape;
  const float a = static_cast<float>(k.d0) / 1000.0f;
  const float b = static_cast<float>(k.d1) / 1000.0f;
  const float c = static_cast<float>(k.d2) / 1000.0f;
  std::vector<Vec3> pts;
  switch (k.tag) {
    // Ten points on each rim stand in for the circle, with radius a at the top and b at the
    // bottom, so a taper is kept here although its collider is a straight cylinder.
    case 2:
      for (int i = 0; i < 10; ++i) {
        const float t = static_cast<float>(i) * 6.2831855f / 10.0f;
        const float cs = math::cos(t), sn = math::sin(t);
        pts.push_back(Vec3{a * cs, c / 2.0f, a * sn});
        pts.push_back(Vec3{b * cs, -c / 2.0f, b * sn});
      }
      break;
    case 3: {
      pts.push_back(Vec3{0.0f, a, 0.0f});
      pts.push_back(Vec3{0.0f, -a, 0.0f});
      // Each pair is a height and a ring radius on the unit sphere, as 0.6 squared plus 0.8
      // squared is 1. With the two poles this makes 26 points.
      constexpr std::array<std::array<float, 2>, 3> kRings = {{{-0.6f, 0.8f}, {0.0f, 1.0f}, {0.6f, 0.8f}}};
      for (const auto& [w, v] : kRings)
        for (int j = 0; j < 8; ++j) {
          const float t = w + static_cast<float>(j) * kPi / 4.0f;
          pts.push_back(Vec3{v * a * math::cos(t), w * a, v * a * math::sin(t)});
        }
      break;
    }
    default: push_corners(pts, half_extents(k)); break;
  }
  for (Vec3& p : pts) p = shape.pos + rotate(shape.rot, p * shape.scale);
  return pts;
}

// Expects the corner points of a convex shape and applies the half spaces one after another.
// Points on a plane are kept, and a shape wholly outside comes back empty.
std::vector<Vec3> clip_points(std::vector<Vec3> points, std::span<const HalfSpace> halves) {
  for (const HalfSpace& h : halves) {
    std::vector<float> s(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) s[i] = side_of(h, points[i]);
    std::vector<Vec3> kept;
    for (std::size_t i = 0; i < points.size(); ++i)
      if (s[i] <= 0.0f) kept.push_back(points[i]);
    std::vector<Vec3> crossing;
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!(s[i] < 0.0f)) continue;
      for (std::size_t j = 0; j < points.size(); ++j) {
        if (!(s[j] > 0.0f)) continue;
        // The fraction of the way to the outside point: sides of -1 and 3 cross at 0.25. The signs
        // differ strictly, so the divisor is never zero.
        const float t = s[i] / (s[i] - s[j]);
        crossing.push_back(points[i] + (points[j] - points[i]) * t);
      }
    }
    // Joining every inside point with every outside one also gives crossings in the middle of the
    // cut face; the hull leaves just its corners, or the point count would swell with each plane.
    if (crossing.size() > 3) crossing = plane_hull(crossing, h.normal);
    kept.insert(kept.end(), crossing.begin(), crossing.end());
    points = std::move(kept);
  }
  return points;
}

Extent piece_extent(const std::vector<WreckShape>& shapes) {
  Extent e;
  bool any = false;
  float weight = 0.0f;
  Vec3 sum{0.0f};
  for (const WreckShape& s : shapes) {
    if (!s.present) continue;
    const std::optional<EngineShape> engine = part_shape(s.shape, s.scale);
    // Small parts and those without an engine shape don't count, so thin trim can't stretch the
    // box. If nothing counts, the result is a default Extent.
    if (!engine || !(engine->volume > 0.05f)) continue;
    for (const Vec3 p : shape_points(s)) {
      e.min = any ? glm::min(e.min, p) : p;
      e.max = any ? glm::max(e.max, p) : p;
      any = true;
    }
    weight += engine->volume;
    sum += s.pos * engine->volume;
  }
  if (!any) return Extent{};
  e.centroid = sum / weight;
  return e;
}

// Returns true once no cell is left to do, including when the piece is gone. The number of
// fragments made so far is the index of the next cell, so the plan itself holds the progress.
bool debris_from_parts(CutPlan& plan, const std::vector<WreckPiece>& pieces) {
  const auto piece = std::find_if(pieces.begin(), pieces.end(),
                                  [&](const WreckPiece& p) { return p.id == plan.piece_id; });
  const std::size_t l = plan.fragments.size();
  if (piece == pieces.end() || l >= plan.cells.size()) return true;
  const Cell& cell = plan.cells[l];

  // Every shape gets an entry, even an absent one, so entry i still matches shape i of the piece.
  std::vector<FragmentShape> entries;
  entries.reserve(piece->shapes.size());
  for (const WreckShape& shape : piece->shapes) {
    FragmentShape entry{shape, FragmentState::Absent, std::nullopt};
    if (!shape.present) {
      entries.push_back(std::move(entry));
      continue;
    }
    const std::vector<Vec3> pts = shape_points(shape);
    bool outside = false;
    std::vector<HalfSpace> crossing;
    for (const HalfSpace& h : cell) {
      float lo = side_of(h, pts[0]), hi = lo;
      for (const Vec3 p : pts) {
        lo = std::min(lo, side_of(h, p));
        hi = std::max(hi, side_of(h, p));
      }
      // Touching the plane from outside counts as outside. A range of -0.2 to 0.5 crosses, and one
      // that ends at 0 lies fully within this half space.
      if (lo >= 0.0f) outside = true;
      else if (hi > 0.0f) crossing.push_back(h);
    }
    if (outside) {
      entry.state = FragmentState::Outside;
      entries.push_back(std::move(entry));
      continue;
    }
    std::optional<EngineShape> engine = part_shape(shape.shape, shape.scale);
    if (engine && !(engine->volume > kCountedVolume)) engine.reset();

    if (crossing.empty()) {
      entry.state = FragmentState::Whole;
      if (engine) entry.collider = FragmentCollider{engine->shape, engine->volume, Pose{shape.pos, shape.rot}};
      entries.push_back(std::move(entry));
      continue;
    }

    const std::vector<Vec3> clipped = clip_points(pts, crossing);
    // Three points or fewer enclose no volume, so such a remnant is dropped.
    if (clipped.size() <= 3) {
      entry.state = FragmentState::Outside;
      entries.push_back(std::move(entry));
      continue;
    }
    for (const HalfSpace& h : crossing) {
      Vec3 sum{0.0f};
      std::size_t n = 0;
      for (const Vec3 p : clipped)
        if (std::abs(side_of(h, p)) <= kFaceBand) {
          sum += p;
          ++n;
        }
      // The face's centre is the mean of the clipped points within 0.002 of the plane, and fewer
      // than three of them make no face.
      if (n > 2) plan.faces.push_back(CutFace{l, h.plane, sum / static_cast<float>(n), shape.scale, h.normal});
    }
    const Quat to_shape = conjugate(shape.rot);
    for (std::size_t k = 0; k < 2; ++k) {
      entry.shape.cuts[k] = CutPlane{};
      if (k < crossing.size())
        entry.shape.cuts[k] = CutPlane{rotate(to_shape, crossing[k].normal),
                                       crossing[k].offset - dot(crossing[k].normal, shape.pos)};
    }
    if (engine && engine->volume > kHullShapeVolume) {
      std::vector<HalfSpace> inset = crossing;
      for (HalfSpace& h : inset) h.offset -= kHullInset;
      // The clip starts again from the full points, as the planes now lie further in. A part too
      // thin to survive the inset gets no collider but is still drawn.
      const std::vector<Vec3> core = clip_points(pts, inset);
      if (std::optional<SharedShape> hull = physics::convex_hull(core)) {
        // At density 1 the mass equals the volume. The hull's points are already in the piece's
        // frame, which is why its pose is the identity while a whole shape keeps its own.
        const float volume = (*hull)->mass_properties(1.0f).mass;
        if (volume > kHullMinVolume) entry.collider = FragmentCollider{*hull, volume, Pose{}};
      }
    }
    entry.state = FragmentState::Clipped;
    entries.push_back(std::move(entry));
  }
  plan.fragments.push_back(std::move(entries));
  return plan.fragments.size() == plan.cells.size();
}

}  // namespace kor::wreck
