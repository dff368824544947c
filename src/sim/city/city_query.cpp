// Geometric questions asked of the City: clearance, rays, push-out, roofs, streets.
// Every query finds its candidate boxes through the grid.
#include <cmath>
#include <cstddef>
#include <limits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

#include "sim/city/boxes_along.h"
#include "sim/city/city.h"

namespace kor::city {
namespace {

// The upper bound is applied last, so when lo exceeds hi the result is hi whatever v is: clampf(v,
// 0.8, 0.7) gives 0.7.
float clampf(float v, float lo, float hi) { return std::min(std::max(v, lo), hi); }
// Yields 1 or -1 and never 0, so normals built from it keep unit length.
float sign_of(float v) { return std::copysign(1.0f, v); }

// The boxes near a point, in a list this thread reuses so that the camera's many queries a frame
// allocate nothing: each query is done with it before the next one starts.
const std::vector<std::uint16_t>& around(const City& c, float x, float z, float r) {
  // The returned reference names this one list, so a nested query on the same thread would
  // overwrite it in the middle of a caller's loop.
  thread_local std::vector<std::uint16_t> boxes;
  boxes_in_rect(c, x - r, z - r, x + r, z + r, boxes);
  return boxes;
}

const CityBox& box_at(const City& c, std::uint16_t i) { return c.boxes[i]; }

// (x, z) minus its clamp into the footprint.
glm::vec2 footprint_offset(const CityBox& b, float x, float z) {
  // Each component is zero while the point lies within the box on that axis, and signed outwards
  // otherwise: for x bounds 0 to 10, x = 13 gives 3 and x = -2 gives -2. Subtracting the offset
  // from the point therefore gives the nearest footprint point.
  return {x - clampf(x, b.min.x, b.max.x), z - clampf(z, b.min.z, b.max.z)};
}

float footprint_distance(const CityBox& b, float x, float z) {
  const glm::vec2 o = footprint_offset(b, x, z);
  return std::sqrt(o.y * o.y + o.x * o.x);
}

}  // namespace

// Measures from p to the nearest point of each box in three dimensions. Boxes whose building is -1
// count as obstacles here, unlike in the building queries below.
bool is_clear(const City& c, glm::vec3 p, float r) {
  for (std::uint16_t i : around(c, p.x, p.z, r)) {
    const CityBox& b = box_at(c, i);
    const float dx = p.x - clampf(p.x, b.min.x, b.max.x);
    const float dy = p.y - clampf(p.y, b.min.y, b.max.y);
    const float dz = p.z - clampf(p.z, b.min.z, b.max.z);
    // The comparison is strict, so a sphere that just touches a box is still clear. Squared
    // lengths avoid a root.
    if (dz * dz + (dy * dy + dx * dx) < r * r) return false;
  }
  return true;
}

// Walks every occluder, a rotated box given by centre, half extents and rotation, and tests it
// against the segment from o. Two sphere checks reject cheaply before the exact slab test. d must
// have unit length, because t is used as a distance along it. With any_hit the first hit found is
// returned, which need not be the nearest.
OcclusionHit occluded(const City& c, glm::vec3 o, glm::vec3 d, float length, bool any_hit) {
  OcclusionHit out;
  // A negative or NaN length is a caller's slip; it sees nothing rather than stopping the game.
  if (!(length >= 0.0f)) return out;
  const glm::vec3 e = o + d * length;
  const glm::vec3 lo = glm::min(o, e), hi = glm::max(o, e);
  for (const Occluder& oc : c.occluders) {
    const glm::vec3 h = oc.half;
    const float r2 = (h.x * h.x + h.y * h.y) + h.z * h.z;
    // First rejection: the box's bounding sphere, of radius |half|, against the segment's
    // axis-aligned bounds.
    const glm::vec3 q = oc.centre - glm::clamp(oc.centre, lo, hi);
    if ((q.x * q.x + q.y * q.y) + q.z * q.z > r2) continue;
    const glm::vec3 co = oc.centre - o;
    // Second rejection: the point of the segment closest to the centre, with t held between 0 and
    // length so that it cannot fall beyond either end.
    const float t = std::min(length, std::max(0.0f, (co.x * d.x + co.y * d.y) + co.z * d.z));
    const glm::vec3 w = oc.centre - (o + d * t);
    if ((w.x * w.x + w.y * w.y) + w.z * w.z > r2) continue;
    // v' = v (w^2 - |q|^2) + 2 q (q . v) + 2 w (q x v)
    const glm::quat& rq = oc.rotation;
    // The rotation takes world vectors into the box's own axes, where its faces lie at plus and
    // minus half. The formula leaves out any normalising, so the quaternion must be of unit
    // length.
    const glm::vec3 qv{rq.x, rq.y, rq.z};
    auto turn = [&](glm::vec3 v) {
      const float qq = (qv.x * qv.x + qv.y * qv.y) + qv.z * qv.z;
      const float qdv = (qv.x * v.x + qv.y * v.y) + qv.z * v.z;
      const glm::vec3 cr{qv.y * v.z - qv.z * v.y, qv.z * v.x - qv.x * v.z, qv.x * v.y - qv.y * v.x};
      return v * (rq.w * rq.w - qq) + qv * (2.0f * qdv) + cr * (2.0f * rq.w);
    };
    // The origin is moved and turned, the direction only turned. Rotation keeps lengths, so a t
    // found in the box's axes is also the distance along the world ray.
    const glm::vec3 lo_o = turn(o - oc.centre), ld = turn(d);
    float near = -std::numeric_limits<float>::infinity(), far = std::numeric_limits<float>::infinity();
    for (int a = 0; a < 3; ++a) {
      // A zero component makes inv infinite. With half 1 and origin 0.5 the slab spans minus to
      // plus infinity and limits nothing; with origin 3 both ends share a sign, so far drops below
      // near and the box is missed.
      const float inv = 1.0f / ld[a];
      const float t1 = (-h[a] - lo_o[a]) * inv, t2 = (h[a] - lo_o[a]) * inv;
      near = std::max(near, std::min(t1, t2));
      far = std::min(far, std::max(t1, t2));
    }
    far = std::min(far, length);
    // A segment that starts inside the box has a negative entry, raised here to 0, so it hits at
    // distance 0.
    near = std::max(near, 0.0f);
    if (!(near <= far)) continue;
    if (!out.hit || near < out.distance) {
      out = {true, near};
      if (any_hit) return out;
    }
  }
  return out;
}

// The test is a footprint distance plus a height band widened by r, which is slightly more
// generous than a true sphere at the roof edges: with r = 1, a point 0.9 beside and 0.9 above an
// edge counts. Returns the first match in grid order, not the nearest.
std::optional<std::uint32_t> sphere_hits_building(const City& c, glm::vec3 p, float r) {
  for (std::uint16_t i : around(c, p.x, p.z, r)) {
    const CityBox& b = box_at(c, i);
    if (b.building == -1) continue;
    if (footprint_distance(b, p.x, p.z) <= r && b.min.y - r <= p.y && p.y <= b.max.y + r)
      return static_cast<std::uint32_t>(b.building);
  }
  return std::nullopt;
}

// Gives one contact per box, so a building made of several boxes can appear several times. There
// is a height limit above the roof but none below the box.
std::vector<BuildingContact> buildings_near(const City& c, glm::vec3 p, float r) {
  std::vector<BuildingContact> out;
  for (std::uint16_t i : around(c, p.x, p.z, r)) {
    const CityBox& b = box_at(c, i);
    if (b.building == -1 || p.y > b.max.y + r) continue;
    const glm::vec2 o = footprint_offset(b, p.x, p.z);
    const float d = std::sqrt(o.y * o.y + o.x * o.x);
    // Over or inside the footprint the offset vanishes and gives no side to face, so no contact is
    // made.
    if (d > r || d < 0.001f) continue;
    // The normal follows the larger offset, so even at a corner it lies along one axis; a tie goes
    // to z.
    const glm::vec3 n = std::fabs(o.x) > std::fabs(o.y) ? glm::vec3{sign_of(o.x), 0, 0} : glm::vec3{0, 0, sign_of(o.y)};
    // A box shorter than 1.1 m pins the contact to its lower bound instead of failing.
    const float y = clampf(p.y, b.min.y + 0.8f, b.max.y - 0.3f);
    out.push_back({{p.x - o.x, y, p.z - o.y}, n, d});
  }
  return out;
}

// Keeps the single closest contact. m holds the horizontal distance to the face for bodies outside
// a footprint and the depth behind it for those inside, so both kinds compete on the same scale.
// In both cases the normal points from the face towards the body.
std::optional<BodyContact> body_contact(const City& c, glm::vec3 p, float r) {
  std::optional<BodyContact> best;
  float m = 0.0f;
  for (std::uint16_t i : around(c, p.x, p.z, r)) {
    const CityBox& b = box_at(c, i);
    if (p.y > b.max.y + 0.5f || p.y < b.min.y - 2.0f || b.building == -1) continue;
    const float cy = clampf(p.y, b.min.y + 0.8f, b.max.y - 0.3f);
    const glm::vec2 o = footprint_offset(b, p.x, p.z);
    const float a = std::sqrt(o.y * o.y + o.x * o.x);
    if (a >= 0.0001f) {
      if (a <= r && (!best || a < m)) {
        m = a;
        const glm::vec3 n =
            std::fabs(o.x) > std::fabs(o.y) ? glm::vec3{sign_of(o.x), 0, 0} : glm::vec3{0, 0, sign_of(o.y)};
        best = BodyContact{{p.x - o.x, cy, p.z - o.y}, n};
      }
      continue;
    }
    // Over the footprint and at or above the roof, the body has no wall beside it.
    if (!(p.y < b.max.y)) continue;
    const float depth[4] = {p.x - b.min.x, b.max.x - p.x, p.z - b.min.z, b.max.z - p.z};
    int side = 0;
    for (int k = 1; k < 4; ++k)
      if (depth[k] < depth[side]) side = k;
    // Inside, only a face nearer than r counts; a body deeper in than that gets no contact from
    // this box.
    if (!(r > depth[side]) || (best && !(depth[side] < m))) continue;
    m = depth[side];
    glm::vec3 at{p.x, cy, p.z};
    glm::vec3 n{0.0f};
    switch (side) {
      case 0: at.x = b.min.x; n.x = 1.0f; break;
      case 1: at.x = b.max.x; n.x = -1.0f; break;
      case 2: at.z = b.min.z; n.z = 1.0f; break;
      default: at.z = b.max.z; n.z = -1.0f; break;
    }
    best = BodyContact{at, n};
  }
  return best;
}

// Boxes whose top is no more than 1.6 above the feet are ignored, the same limit push_mech_out
// uses.
bool building_within(const City& c, float x, float z, float r, float feet_y) {
  for (std::uint16_t i : around(c, x, z, r)) {
    const CityBox& b = box_at(c, i);
    if (b.standing() && b.max.y > feet_y + 1.6f && r > footprint_distance(b, x, z)) return true;
  }
  return false;
}

// Moves p until it is at least r from the boxes around it. Leaving one box can enter another,
// hence the repeated passes, each with a fresh list around the new position. After three passes it
// stops even if p still overlaps something.
bool push_camera_out(const City& c, glm::vec3& p, float r) {
  bool any = false;
  for (int pass = 0; pass < 3; ++pass) {
    bool moved = false;
    for (std::uint16_t i : around(c, p.x, p.z, r)) {
      const CityBox& b = box_at(c, i);
      const glm::vec3 off = p - glm::clamp(p, b.min, b.max);
      const float d = std::sqrt((off.x * off.x + off.y * off.y) + off.z * off.z);
      if (d >= r) continue;
      if (d > 0.0001f) {
        // Moves along the offset to exactly r from the box: with r = 0.5 and d = 0.2 the step is
        // 0.3.
        p += off / d * (r - d);
      } else {
        struct Exit {
          float depth;
          glm::vec3 normal;
        };
        // The centre is inside, so there is no offset to follow; it leaves through the nearest
        // face instead. The downward exit must stay last, since count drops it by position.
        Exit exits[6] = {{p.x - b.min.x, {-1, 0, 0}}, {b.max.x - p.x, {1, 0, 0}}, {p.z - b.min.z, {0, 0, -1}},
                         {b.max.z - p.z, {0, 0, 1}},  {b.max.y - p.y, {0, 1, 0}}, {p.y - b.min.y, {0, -1, 0}}};
        // Leaving downwards puts the camera r below the box's underside, so that exit is offered
        // only when the result stays above y = 3.
        const int count = b.min.y > (2.0f + r) + 1.0f ? 6 : 5;
        int best = 0;
        for (int k = 1; k < count; ++k)
          if (exits[k].depth < exits[best].depth) best = k;
        p += exits[best].normal * (r + exits[best].depth);
      }
      moved = true;
    }
    if (!moved) break;
    any = true;
  }
  return any;
}

// Like push_camera_out but purely horizontal: pos.y is never changed, and only standing boxes that
// rise above e push. The y of each vec2 here holds z.
MechPush push_mech_out(const City& c, glm::vec3& pos, float r, float feet_y) {
  const float e = feet_y + 1.6f;
  glm::vec2 g{0.0f};
  for (int pass = 0; pass < 2; ++pass) {
    bool pushed = false;
    for (std::uint16_t i : around(c, pos.x, pos.z, r)) {
      const CityBox& b = box_at(c, i);
      if (!b.standing() || !(b.max.y > e)) continue;
      const glm::vec2 o = footprint_offset(b, pos.x, pos.z);
      const float d = std::sqrt(o.y * o.y + o.x * o.x);
      if (d >= r) continue;
      glm::vec2 dir;
      float by;
      if (d > 0.0001f) {
        dir = o / d;
        by = r - d;
      } else {
        const float depth[4] = {pos.x - b.min.x, b.max.x - pos.x, pos.z - b.min.z, b.max.z - pos.z};
        static constexpr glm::vec2 kNormals[4] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
        int side = 0;
        for (int k = 1; k < 4; ++k)
          if (depth[k] < depth[side]) side = k;
        dir = kNormals[side];
        by = depth[side] + r;
      }
      pos.x += dir.x * by;
      pos.z += dir.y * by;
      // Sums unit directions, not distances, so a shallow push weighs as much as a deep one in the
      // reported direction.
      g += dir;
      pushed = true;
    }
    if (!pushed) break;
  }
  MechPush out;
  // Testing the sum also prevents a division by zero when opposite pushes cancel.
  out.pushed = g.x != 0.0f || g.y != 0.0f;
  if (out.pushed) out.direction = g / std::sqrt(g.y * g.y + g.x * g.x);
  return out;
}

// Each pass finds the nearest box entered from the current start. A roof, an underside or a solid
// wall ends the search; a wall opening lets the ray into the storey, and if it leaves by another
// opening the next pass starts behind that box. Distances are returned from the original o. After
// six passes it reports no hit.
std::optional<RayHit> raycast(const City& c, glm::vec3 o, glm::vec3 d, float length) {
  const glm::vec3 inv = 1.0f / d;
  const glm::vec3 nx{std::copysign(1.0f, -d.x), 0, 0}, ny{0, std::copysign(1.0f, -d.y), 0},
      nz{0, 0, std::copysign(1.0f, -d.z)};
  float t0 = 0.0f;
  for (int pass = 0; pass < 6; ++pass) {
    const glm::vec3 p = o + d * t0;
    const float rem = length - t0;
    const glm::vec3 e = p + d * rem;
    const CityBox* kept = nullptr;
    float kept_near = 0.0f;
    glm::vec3 normal{0.0f};
#if defined(__SSE2__)
    // A box's three slabs a lane each: the same differences, products, and min and max picks
    // (minps(y, x) is glm::min's y < x ? y : x, maxss(b, a) std::max's a < b ? b : a).
    static_assert(sizeof(CityBox) == 28 && offsetof(CityBox, max) == 12);
    const __m128 from = _mm_setr_ps(p.x, p.y, p.z, 0.0f), step = _mm_setr_ps(inv.x, inv.y, inv.z, 0.0f);
#endif
    const auto consider = [&](std::uint16_t i) {
      const CityBox& b = box_at(c, i);
      if (b.building == -1) return;
#if defined(__SSE2__)
      // Each load takes four floats: the fourth lane holds max.x here and the building number
      // below, and is never used. The asserted layout keeps the second load, 12 + 16 bytes, within
      // the 28 of the box.
      const __m128 t1 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(&b.min.x), from), step);
      const __m128 t2 = _mm_mul_ps(_mm_sub_ps(_mm_loadu_ps(&b.max.x), from), step);
      const __m128 in = _mm_min_ps(t2, t1), out = _mm_max_ps(t2, t1);
      const __m128 in_y = _mm_shuffle_ps(in, in, _MM_SHUFFLE(1, 1, 1, 1));
      const __m128 in_z = _mm_shuffle_ps(in, in, _MM_SHUFFLE(2, 2, 2, 2));
      const __m128 out_y = _mm_shuffle_ps(out, out, _MM_SHUFFLE(1, 1, 1, 1));
      const __m128 out_z = _mm_shuffle_ps(out, out, _MM_SHUFFLE(2, 2, 2, 2));
      // The ray is inside the box from its latest entry to its earliest exit over the three axes.
      const float near = _mm_cvtss_f32(_mm_max_ss(in_z, _mm_max_ss(in_y, in)));
      const float far = _mm_cvtss_f32(_mm_min_ss(out_z, _mm_min_ss(out_y, out)));
      const glm::vec3 enter{_mm_cvtss_f32(in), _mm_cvtss_f32(in_y), _mm_cvtss_f32(in_z)};
#else
      const glm::vec3 t1 = (b.min - p) * inv, t2 = (b.max - p) * inv;
      const glm::vec3 enter = glm::min(t1, t2), leave = glm::max(t1, t2);
      const float near = std::max(std::max(enter.x, enter.y), enter.z);
      const float far = std::min(std::min(leave.x, leave.y), leave.z);
#endif
      // A negative near means the start is already inside or past the box, so a box is never hit
      // from within. Written as a negated conjunction, it also rejects NaN.
      if (!(0.0f <= near && near <= rem && near <= far && far >= 0.0f)) return;
      if (kept && !(near < kept_near)) return;
      kept = &b;
      kept_near = near;
      // The axis whose slab was entered last is the face that was hit; on an exact edge x wins
      // over y, and y over z.
      normal = near == enter.x ? nx : (near == enter.y ? ny : nz);
    };
    each_box_in_rect(c, std::min(p.x, e.x), std::min(p.z, e.z), std::max(p.x, e.x), std::max(p.z, e.z), consider);
    if (!kept) return std::nullopt;
    const float t = t0 + kept_near;
    const auto building = static_cast<std::uint32_t>(kept->building);
    const BuildingShape& s = shape_of(c, kept->building);
    if (c.is_static || std::fabs(normal.y) > 0.5f) return RayHit{building, t, normal};
    if (!walls::passes(c.walls, building, s, o + d * t)) return RayHit{building, t, normal};
    // In through an opening: the ray meets this storey's floor or ceiling, or leaves the box.
    const float hy = o.y + d.y * t;
    // The larger of the two crossings is where the ray leaves on that axis. These are measured
    // from o, not from p, so they compare directly with length.
    const float tx = std::max((kept->min.x - o.x) * inv.x, (kept->max.x - o.x) * inv.x);
    const float tz = std::max((kept->min.z - o.z) * inv.z, (kept->max.z - o.z) * inv.z);
    const float th = std::min(tx, tz);
    // Storeys are 3.2 high and start at y = 2. Entering at hy = 9 gives floor(7 / 3.2) = 2, a
    // storey from 8.4 to 11.6 whose surfaces are met at 8.55 and 11.45.
    const float k = std::min(static_cast<float>(s.floors), std::max(0.0f, std::floor((hy - 2.0f) / 3.2f)));
    float ty = std::numeric_limits<float>::infinity();
    // A nearly level ray leaves ty infinite, so it can only reach a side. For example, from o.y =
    // 10 with d.y = -0.5, the surface at 8.55 is met at 2.9.
    if (d.y > 0.000001f)
      ty = (std::min((k + 1.0f) * 3.2f + 2.0f - 0.15f, s.max.y) - o.y) / d.y;
    else if (d.y < -0.000001f)
      ty = ((k * 3.2f + 2.0f) + 0.15f - o.y) / d.y;
    // The ray ends inside the room before touching anything.
    if (std::min(th, ty) > length) return std::nullopt;
    if (ty < th) return RayHit{building, ty, ny};
    if (!walls::passes(c.walls, building, s, o + d * th)) return RayHit{building, th, tx < tz ? nx : nz};
    // Starting just beyond the exit puts this box behind the ray, so the next pass does not meet
    // it again.
    t0 = th + 0.001f;
  }
  return std::nullopt;
}

// Finds the highest standing roof directly at (x, z) that is not above limit; taller boxes are
// skipped rather than cut down to it.
std::optional<float> roof_height_at(const City& c, float x, float z, float limit) {
  if (c.is_static) return std::nullopt;
  std::optional<float> best;
  for (std::uint16_t i : boxes_at(c, x, z)) {
    const CityBox& b = box_at(c, i);
    if (!b.standing() || !(b.max.y <= limit)) continue;
    if (!(b.min.x <= x && x <= b.max.x && b.min.z <= z && z <= b.max.z)) continue;
    if (!best || b.max.y > *best) best = b.max.y;
  }
  return best;
}

// Starts from kGround, so open ground gives that height and no result is lower.
float max_roof_near(const City& c, float x, float z, float r) {
  float m = kGround;
  for (std::uint16_t i : around(c, x, z, r)) {
    const CityBox& b = box_at(c, i);
    if (b.building != -1 && r > footprint_distance(b, x, z) && b.max.y > m) m = b.max.y;
  }
  return m;
}

// Samples the line in eighths, where 0 is p and 8 is q: first = 2 and last = 4 look at 2/8, 3/8
// and 4/8 of the way. If first exceeds last, start comes back unchanged.
float highest_roof_along(const City& c, glm::vec2 p, glm::vec2 q, int first, int last, float start) {
  float roof = start;
  for (int i = first; i <= last; ++i) {
    const float f = static_cast<float>(i) / 8.0f;
    roof = std::fmax(roof, max_roof_near(c, p.x + (q.x - p.x) * f, p.y + (q.y - p.y) * f, 3.0f));
  }
  return roof;
}

// Moves only the coordinate with the shorter way to go. With lines at x = 40 and z = 100, the
// point (43, 90) becomes (40, 90). If either list is empty, that axis reports no distance and the
// point stays where it is.
glm::vec2 snap_to_street(const City& c, float x, float z) {
  auto nearest = [](const std::vector<float>& lines, float v) {
    float best = v;
    // The first line must replace v unconditionally, since v is at distance 0 from itself and
    // would otherwise always win.
    for (std::size_t k = 0; k < lines.size(); ++k)
      if (k == 0 || std::fabs(lines[k] - v) < std::fabs(best - v)) best = lines[k];
    return best;
  };
  const float ex = nearest(c.streets_x, x), ez = nearest(c.streets_z, z);
  if (std::fabs(ex - x) < std::fabs(ez - z)) return {ex, z};
  return {x, ez};
}

std::optional<std::uint32_t> wall_owner_at(const City& c, glm::vec3 p) {
  // The search radius exceeds the 0.06 tolerance below, so boxes just beside the point are among
  // the candidates.
  for (std::uint16_t i : around(c, p.x, p.z, 0.2f)) {
    const CityBox& b = box_at(c, i);
    if (b.building == -1) continue;
    if (!(footprint_distance(b, p.x, p.z) < 0.06f && b.min.y - 0.02f < p.y && p.y < b.max.y + 0.02f)) continue;
    if (walls::face_of(shape_of(c, b.building), p)) return static_cast<std::uint32_t>(b.building);
  }
  return std::nullopt;
}

// Pairs copies of one box with each number from a up to but not including end: 2 and 5 give 2, 3,
// 4. The list is empty when a is not below end.
std::vector<std::pair<CityBox, std::uint8_t>> repeated_box(const CityBox& b, std::uint8_t a, std::uint8_t end) {
  std::vector<std::pair<CityBox, std::uint8_t>> out;
  for (unsigned k = a; k < end; ++k) out.push_back({b, static_cast<std::uint8_t>(k)});
  return out;
}

std::optional<std::pair<CityBox, std::uint32_t>> building_box_at(const City& c, glm::vec3 p) {
  for (std::uint16_t i : boxes_at(c, p.x, p.z)) {
    const CityBox& b = box_at(c, i);
    if (b.building == -1) continue;
    // Containment is strict, so a point exactly on a face is in no box, unlike in roof_height_at.
    if (glm::all(glm::lessThan(b.min, p)) && glm::all(glm::lessThan(p, b.max)))
      return std::pair{b, static_cast<std::uint32_t>(b.building)};
  }
  return std::nullopt;
}

namespace {

// The first rectangle of the list that holds (x, z), bounds included.
template <class Rect>
std::optional<Rect> first_holding(const std::vector<Rect>& list, float x, float z) {
  // Rectangles sharing an edge both hold its points, so list order decides which one is returned.
  for (const Rect& r : list)
    if (r.x0 <= x && x <= r.x1 && r.z0 <= z && z <= r.z1) return r;
  return std::nullopt;
}

}  // namespace

std::optional<CityBlock> block_at(const City& c, float x, float z) { return first_holding(c.blocks, x, z); }

std::optional<Plot> plot_at(const City& c, float x, float z) { return first_holding(c.plots, x, z); }

}  // namespace kor::city
