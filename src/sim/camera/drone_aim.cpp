// Shot aiming: turn a camera whose eye is fixed so that the subject, a second
// subject and the framed points sit in their boxes; and the cost of a cinema shot.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/camera/drone.h"
#include "sim/camera/view.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/terrain/terrain.h"

namespace kor {

namespace {

// Indexed by shot kind and scaled by (0.5 - progress) * 2, so kind 0 costs -0.4 at progress 0,
// nothing at 0.5 and +0.4 at 1. The preference reverses as the scene calms.
constexpr std::array<float, 6> kKindPreference = {-0.4f, 0.0f, 0.6f, -0.2f, 0.2f, 0.3f};

using drone::Box;

// The view from an eye toward a look point: the camera's axes as rows, so that a
// point's view coordinates are three dot products.
struct Frame {
  Vec3 right, up, back;
  Vec3 eye;
  float th, tv;

  // The look-at basis of the camera (the columns of its look rotation).
  Frame(Vec3 e, Vec3 look, float th_, float tv_) : eye(e), th(th_), tv(tv_) {
    // The fallbacks cover a look point on the eye and a look straight up or down, where the cross
    // product with the vertical vanishes.
    const Vec3 f = normalize_or(look - e, Vec3{0.0f, 0.0f, -1.0f});
    right = normalize_or(cross(f, Vec3{0.0f, 1.0f, 0.0f}), Vec3{1.0f, 0.0f, 0.0f});
    up = cross(right, f);
    back = -f;
  }
  // Screen position of a point at least 1 m in front.
  std::optional<std::array<float, 2>> screen(Vec3 p) const {
    const Vec3 d = p - eye;
    const float z = dot(back, d);
    // Written as a negated test so that a NaN depth is rejected along with points too near or
    // behind.
    if (!(z < -1.0f)) return std::nullopt;
    return std::array<float, 2>{dot(right, d) / (-z * th), dot(up, d) / (-z * tv)};
  }
  // The axes are perpendicular unit vectors, so the inverse of the three dot products is this
  // weighted sum.
  Vec3 to_world(Vec3 v) const { return right * v.x + up * v.y + back * v.z; }
};

// Tangent of the unzoomed half angle; the shot searches ask it hundreds of times a
// frame for one aspect.
float half_tan(float aspect) {
  thread_local float last_aspect = std::numeric_limits<float>::quiet_NaN();
  thread_local float last = 0.0f;
  // The NaN start equals nothing, so the first call on each thread computes the tangent.
  if (!(aspect == last_aspect)) {
    last_aspect = aspect;
    last = math::tan(aspect < 1.0f ? view::kDeg26 : view::third_person_half_angle(aspect));
  }
  return last;
}

using Screens = std::array<std::optional<std::array<float, 2>>, 5>;

// The five points on screen; false when any is not in front.
bool project(const Frame& f, const std::array<Vec3, 5>& pts, Screens& out) {
  bool all = true;
  // The loop runs on after a failure because aim_shot also counts the points of a partly failed
  // projection.
  for (std::size_t i = 0; i < 5; ++i) {
    out[i] = f.screen(pts[i]);
    all = all && out[i].has_value();
  }
  return all;
}

// The order is foot, centre, top and two sides; aim_shot's boxes and the uses of index 1 as centre
// depend on it. The sides lie 2.8 m out, level and perpendicular to the line from the eye.
std::array<Vec3, 5> subject_points(Vec3 e, Vec3 t) {
  const Vec3 tc = t + Vec3{0.0f, 4.5f, 0.0f};
  const float sx = t.z - e.z, sz = e.x - t.x;
  const float l = std::sqrt(sx * sx + sz * sz);
  Vec3 s{2.8f, 0.0f, 0.0f};
  // With the eye straight above or below the subject there is no sideways direction, so the x axis
  // set above stays in use.
  if (l > 0.0f && std::isfinite(1.0f / l)) s = Vec3{sx, 0.0f, sz} * (2.8f / l);
  return {t + Vec3{0.0f, 0.5f, 0.0f}, tc, t + Vec3{0.0f, 7.5f, 0.0f}, tc + s, tc - s};
}

// A positive spare shrinks the box and a negative one grows it.
bool inside(const std::array<float, 2>& s, const Box& b, float spare) {
  return s[0] >= b.x0 + spare && s[0] <= b.x1 - spare && s[1] >= b.y0 + spare && s[1] <= b.y1 - spare;
}

// The common shift range of a set of points, per axis.
struct Range {
  float lo_x = -INFINITY, hi_x = INFINITY, lo_y = -INFINITY, hi_y = INFINITY;
  // A turn by d moves a point to s - d, which must stay in the box. A point at x 0.7 in a box of
  // -0.55 to 0.55 allows shifts from 0.15 to 1.25.
  void add(const std::array<float, 2>& s, const Box& b) {
    lo_x = std::max(lo_x, s[0] - b.x1);
    hi_x = std::min(hi_x, s[0] - b.x0);
    lo_y = std::max(lo_y, s[1] - b.y1);
    hi_y = std::min(hi_y, s[1] - b.y0);
  }
};

// The subject comes first. If its own range is empty the midpoint shares the miss between both
// edges; if the two ranges overlap the smallest shift in the overlap wins; otherwise it goes as
// far toward the second range's middle as the subject allows.
float pick_shift(float lo, float hi, bool second, float lo2, float hi2) {
  if (lo > hi) return (lo + hi) / 2.0f;
  if (second) {
    const float a = std::max(lo, lo2), b = std::min(hi, hi2);
    if (a <= b) return std::clamp(0.0f, a, b);
    return std::clamp((lo2 + hi2) / 2.0f, lo, hi);
  }
  return std::clamp(0.0f, lo, hi);
}

}  // namespace

// Projects the points, finds the turn that brings them into their boxes and repeats up to three
// times, since a turn changes the perspective. The result is then measured in the final frame. z
// scales the view's half tangents, so above 1 it takes in more of the scene.
ShotAim Drone::aim_shot(Vec3 e, Vec3 t, Vec3 ahead, std::optional<Vec3> second, const std::vector<FramePoint>& points,
                        float z) const {
  const float tv = half_tan(aspect) * z, th = aspect * tv;
  const float b = std::clamp(inset_low, 0.0f, 0.8f), tp = std::clamp(inset_high, 0.0f, 0.4f);
  const float k = tutorial_active ? 0.72f : 0.9f;
  const bool land = aspect >= 1.0f;
  const float xo = land ? 0.55f : 0.8f, xi = land ? 0.8f : 0.6f;
  // The screen is 2 units high, so an inset fraction moves an edge by twice its value. With both
  // insets 0.1 the box runs from -0.6 to 0.6. The second term of the max keeps it at least 0.2
  // high when the insets are large.
  const float sy0 = 2.0f * b - 0.8f, sy1 = std::max(0.8f - 2.0f * tp, 2.0f * b - 0.6f);
  const std::array<Box, 5> sbox = {Box{-xo, xo, sy0, sy1}, Box{-xi, xi, sy0, sy1}, Box{-xi, xi, sy0, sy1},
                                   Box{-xo, xo, sy0, sy1}, Box{-xo, xo, sy0, sy1}};
  const Box pbox{-k, k, 2.0f * b - k, std::max(k - 2.0f * tp, 2.0f * b + 0.2f - k)};
  const std::array<Vec3, 5> sp = subject_points(e, t);
  const Vec3 tc = sp[1];
  std::array<Vec3, 5> qp{};
  if (second) qp = drone::view_points(*this, e.x, e.z, *second);

  Vec3 look =
      second ? tc * 0.55f + (*second + Vec3{0.0f, 4.5f, 0.0f}) * 0.45f : t + ahead * 22.0f + Vec3{0.0f, 3.0f, 0.0f};
  // Every corrected look point is placed at this distance from the eye, so the passes change only
  // the direction.
  const float dl = std::max(length(look - e), 5.0f);
  Screens ss, qs;
  std::optional<Frame> last;  // the frame of `look` when the passes end on it
  bool qs_of_last = false;    // qs holds the second subject's points in that frame
  for (int pass = 0; pass < 3; ++pass) {
    Frame f(e, look, th, tv);
    // If the first guess leaves part of the subject behind the eye, aim straight at its centre and
    // try again, which uses up a pass. If that fails too, no shift can be computed.
    if (!project(f, sp, ss)) {
      look = tc;
      f = Frame(e, look, th, tv);
      if (!project(f, sp, ss)) {
        last = f;
        break;
      }
      ++pass;
    }
    Range r;
    for (std::size_t i = 0; i < 5; ++i) r.add(*ss[i], sbox[i]);
    Range r2;
    // The second subject steers the shift only when all five of its points are in front; the loop
    // below reads them unchecked.
    const bool with2 = second && project(f, qp, qs);
    if (with2)
      for (const auto& q : qs) r2.add(*q, pbox);
    const float dx = pick_shift(r.lo_x, r.hi_x, with2, r2.lo_x, r2.hi_x);
    const float dy = pick_shift(r.lo_y, r.hi_y, with2, r2.lo_y, r2.hi_y);
    // The negated test also ends the passes on a NaN shift, before it can reach the look point.
    if (!(std::sqrt(dx * dx + dy * dy) >= 0.001f)) {
      last = f;
      qs_of_last = second.has_value();
      break;
    }
    // Multiplying by the half tangents undoes the screen scaling, giving the view direction that
    // now lies at (dx, dy) and becomes the new centre.
    const Vec3 dir = normalize_or(f.to_world(Vec3{dx * th, dy * tv, -1.0f}), Vec3{0.0f, 0.0f, -1.0f});
    look = e + dir * dl;
  }
  ShotAim out;
  out.look = look;
  // The passes leave the subject's points projected in the frame they ended on.
  const Frame f = last ? *last : Frame(e, look, th, tv);
  // When the passes run out, the look point has moved since the last projection, so both sets must
  // be projected again before counting.
  if (!last) project(f, sp, ss);
  if (second && !qs_of_last) project(f, qp, qs);
  int out_n = 0;
  for (std::size_t i = 0; i < 5; ++i)
    if (!ss[i] || !inside(*ss[i], sbox[i], -0.03f)) ++out_n;
  out.outside = static_cast<float>(out_n) / 5.0f;
  if (second) {
    int in_n = 0;
    for (const auto& q : qs)
      if (q && inside(*q, pbox, 0.05f)) ++in_n;
    out.second_inside = static_cast<float>(in_n) / 5.0f;
  }
  if (points.size() >= 2) {
    // Starts at 1 because the cinema caller puts the lead first, and that one is already judged as
    // the second subject.
    for (std::size_t i = 1; i < points.size(); ++i) {
      const Vec3 p = points[i].pos;
      const float hh = drone::mark_height_at(*this, p);
      const float hb = std::min(0.4f * hh, 0.8f);
      const auto a = f.screen(p + Vec3{0.0f, hb, 0.0f});
      const auto c = f.screen(p + Vec3{0.0f, hh, 0.0f});
      if (!(a && c && inside(*a, pbox, 0.05f) && inside(*c, pbox, 0.05f))) out.marks_lost += 0.35f * points[i].weight;
    }
  }
  out.centre_x = ss[1] ? (*ss[1])[0] : 1.0f;
  return out;
}

// Lower is better. The first part needs only aiming and a few height lookups; `full` adds the
// costly obstruction tests. Those add only non-negative terms, so the short cost is a lower bound
// of the full one. The search in update_cinema stops early on that basis, so keep discounts above
// the early return.
float Drone::cinema_shot_cost(const Terrain& ter, Vec3 t, Vec3 ahead, std::optional<Vec3> second,
                              const std::vector<FramePoint>& points, const CinemaShot& cur, const ShotCandidate& cand,
                              float progress, bool full) {
  const float a = cur.base_yaw + cand.offset;
  Vec3 e{t.x + math::sin(a) * cand.distance, 0.0f, t.z + math::cos(a) * cand.distance};
  const float rel =
      cand.clearance > 0.0f ? cand.clearance + drone::floor_height(spots, ter, e.x, e.z, 4.0f) - t.y : cand.height;
  e.y = std::max(t.y + rel, std::max(ter.height(e.x, e.z), 0.0f) + 2.0f);
  const ShotAim aim = aim_shot(e, t, ahead, second, points, 1.0f);
  const float fw = fallback_focus ? 0.1f : 1.0f;
  float c = 500.0f * aim.outside;
  if (second) {
    // Falling under half visible brings a step as well as a slope: 0.4 inside costs (0.2 + 1) * 40
    // = 48, while 0.6 costs nothing here.
    if (aim.second_inside < 0.5f) c += ((0.5f - aim.second_inside) * 2.0f + 1.0f) * 40.0f * fw;
    c += (1.0f - aim.second_inside) * fw * (tutorial_active ? 60.0f : 3.0f);
  }
  c += aim.marks_lost;
  const float cx = std::fabs(aim.centre_x);
  if (aspect < 1.0f) {
    const float q = std::max(cx - 0.3f, 0.0f) / 0.15f;
    c += q * q * 1.5f;
  } else {
    // In landscape the cheapest place is a third off centre on either side; in portrait the middle
    // 0.3 is free.
    const float q = (cx - 0.33f) / 0.2f;
    c += q * q * 0.8f;
  }
  c += (0.5f - progress) * kKindPreference[std::min<std::size_t>(cand.kind, 5)] * 2.0f;
  if (std::fabs(cand.offset) > 0.05f && (cand.offset < 0.0f ? -1.0f : 1.0f) != cur.side) c += 5.0f;
  const float b2 = cur.base_yaw + cur.bearing2;
  const Vec3 e0 = t + Vec3{math::sin(b2) * cur.distance2, cur.height2, math::cos(b2) * cur.distance2};
  // Measured from the sprung position rather than the goal, so a far jump costs more: one point
  // per 30 m.
  c += length(e - e0) / 30.0f;
  // A discount for the shot already held, so near ties do not cause switching.
  if (cand.kind == cur.kind && std::fabs(cand.offset - cur.goal_bearing) < 0.05f &&
      std::fabs(cand.distance - cur.goal_distance) < 1.0f)
    c -= 0.8f;
  const Vec3 tc = t + Vec3{0.0f, 4.5f, 0.0f};
  const float hd = std::max(std::sqrt((e.x - t.x) * (e.x - t.x) + (e.z - t.z) * (e.z - t.z)), 1.0f);
  const float elev = math::atan2(e.y - tc.y, hd) * (180.0f / kPi);
  // Elevations from -10 to 35 degrees are free; -18 or 47 degrees each cost 1.
  const float lowq = std::max(-10.0f - elev, 0.0f) * 0.125f, highq = std::max(elev - 35.0f, 0.0f) / 12.0f;
  c += lowq * lowq + highq * highq;
  {
    const float tv0 = math::tan(aspect < 1.0f ? view::kDeg26 : view::third_person_half_angle(aspect));
    const Quat inv = conjugate(drone::look_rotation(e, aim.look));
    for (const InterestPoint& ip : interest) {
      const Vec3 v = rotate(inv, ip.pos - e);
      bool off = !(v.z < -1.0f);
      if (!off) {
        const float sx = v.x / (-v.z * aspect * tv0), sy = v.y / (-v.z * tv0);
        off = std::fabs(sx) >= 0.9f || std::fabs(sy) >= 0.9f;
      }
      // A missed event costs less as it ages, reaching zero when age equals hold + 1.6.
      if (off) c += std::max(1.0f - ip.age / (ip.hold + 1.6f), 0.0f) * ip.weight * 1.2f;
    }
  }
  {
    const Vec3 top = t + Vec3{0.0f, 7.5f, 0.0f};
    const Vec3 d = normalize_or(top - e, Vec3{0.0f, 0.0f, -1.0f});
    bool sky = true;
    // Samples the sight line beyond the subject's top; if terrain covers none of the four samples,
    // the shot earns a small discount.
    for (const float n : {30.0f, 60.0f, 90.0f, 120.0f}) {
      const Vec3 p = top + d * n;
      if (p.y < ter.height(p.x, p.z)) sky = false;
    }
    if (sky) c -= 0.6f;
  }
  if (!full) return c;

  // push_clear moves its argument, and only the fact that it had to move matters here, so it gets
  // a copy.
  Vec3 copy = e;
  if (drone::push_clear(spots, ter, copy, 2.5f).moved)
    c += 100.0f;
  else if (static_cast<Map>(ter.map) == Map::Canyon && drone::in_hideout(e))
    c += 100.0f;
  const float c2 = drone::building_clutter(*this, ter, e, aim.look, t, 2);
  const float cq = std::max(c2 - 0.05f, 0.0f) / 0.2f;
  c += std::min(cq * cq * 14.0f, 21.0f);
  const std::array<Vec3, 5> sp = subject_points(e, t);
  for (const Vec3& p : {sp[1], sp[2], sp[3], sp[4]})
    if (drone::segment_blocked(*this, ter, e, p, -0.3f)) c += 100.0f;
  const Vec3 v = cur.subject_vel;
  if (length(v) > 1.0f) {
    // Checks the sight line again 0.7 s ahead, with eye and subject both carried along at the
    // subject's speed.
    const Vec3 ea = e + v * 0.7f, ta = t + v * 0.7f;
    if (drone::segment_blocked(*this, ter, ea, ta + Vec3{0.0f, 4.5f, 0.0f}, -0.3f)) c += 30.0f;
    if (drone::segment_blocked(*this, ter, ea, ta + Vec3{0.0f, 7.5f, 0.0f}, -0.3f)) c += 30.0f;
  }
  if (second) {
    const std::array<Vec3, 5> qp = drone::view_points(*this, e.x, e.z, *second);
    int seen = 0;
    for (const Vec3& q : qp) {
      const float bx = q.x - e.x, bz = q.z - e.z;
      // The fraction along the sight line, seen from above, that passes closest to the subject.
      // There the subject is treated as an upright cylinder of radius 2.3 that can hide the second
      // one.
      const float tt =
          std::clamp(((t.x - e.x) * bx + (t.z - e.z) * bz) / std::max(bx * bx + bz * bz, 1e-6f), 0.0f, 1.0f);
      const float y = e.y + (q.y - e.y) * tt;
      const float px = e.x + bx * tt - t.x, pz = e.z + bz * tt - t.z;
      const bool body =
          tt >= 0.02f && tt < 0.98f && y > t.y + 2.0f && y < t.y + 7.5f && std::sqrt(px * px + pz * pz) < 2.3f;
      if (!body && !drone::segment_blocked(*this, ter, e, q, -0.3f)) ++seen;
    }
    const float av = static_cast<float>(seen) / 5.0f;
    c += fw * ((1.0f - av) * 6.0f + (av < 0.5f ? ((0.5f - av) * 2.0f + 1.0f) * 40.0f : 0.0f));
  }
  const float m = drone::wrap(cand.offset - cur.bearing2);
  // A long swing may pass behind something even if both ends are clear, so the halfway position is
  // tested too.
  if (std::fabs(m) > 0.4f) {
    const float hb = cur.base_yaw + drone::wrap(cur.bearing2 + m / 2.0f);
    const float hdist = (cand.distance + cur.distance2) / 2.0f;
    const Vec3 half{t.x + math::sin(hb) * hdist, t.y + (rel + cur.height2) / 2.0f, t.z + math::cos(hb) * hdist};
    if (drone::segment_blocked(*this, ter, half, tc, -0.3f)) c += 3.0f;
  }
  return c;
}

}  // namespace kor
