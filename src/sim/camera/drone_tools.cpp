// Clearance, sight and pose routines shared by the styles and the shot costs.
#include <algorithm>
#include <cmath>

#include "sim/camera/drone.h"
#include "sim/camera/view.h"
#include "sim/common/map.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/core/world.h"
#include "sim/terrain/terrain.h"

namespace kor::drone {

namespace {

// Horizontal segment parameter of q on a..b, clamped to 0..1.
float seg_param(Vec3 a, Vec3 b, float qx, float qz) {
  const float bx = b.x - a.x, bz = b.z - a.z;
  const float t = ((qx - a.x) * bx + (qz - a.z) * bz) / std::max(bx * bx + bz * bz, 1e-6f);
  return std::clamp(t, 0.0f, 1.0f);
}
// Leaves out the ends of the segment. Clamping turns anything beyond an end into exactly 0 or 1,
// so those objects are rejected here too.
bool crosses(float t) { return t >= 0.02f && t < 0.98f; }

float horiz(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

struct Local {
  float u, v;
};
// Turns a world offset into u along the heading and v across it. push_clear undoes this by hand,
// so the signs in both places must agree.
Local local(float px, float pz, float cx, float cz, float c, float s) {
  const float dx = px - cx, dz = pz - cz;
  return {dx * c + dz * s, dx * s - dz * c};
}

}  // namespace

float ground0(const Terrain& t, float x, float z) { return std::max(t.height(x, z), 0.0f); }
float hdist(Vec3 a, Vec3 b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}
float noise1(double t, double channel) { return static_cast<float>(noise::value2d(t, channel)); }
Vec3 cut(Vec3 v, float max_len) {
  const float l = length(v);
  return l > max_len ? v * (max_len / l) : v;
}

bool segment_blocked(Drone& d, const Terrain& t, Vec3 a, Vec3 b, float lift) {
  ++d.rays_cast;
  const Vec3 dv = b - a;
  const float len = length(dv);
  // Segments shorter than 1.5 count as clear, which also keeps the division below away from zero.
  if (!(len >= 1.5f)) return false;
  const Vec3 u = dv / len;
  if (t.city) {
    if (city::raycast(*t.city, a, u, len - 1.0f)) return true;
    if (city::occluded(*t.city, a, u, len - 1.0f, true).hit) return true;
  }
  float reach = len - 1.0f;
  bool hit = false;
  for (const Platform& p : t.platforms) {
    if (!p.active) continue;
    if (const auto h = world::platform_ray_hit(p, a, u, reach)) {
      hit = true;
      reach = *h;
    }
  }
  if (hit) return true;
  if (static_cast<Map>(t.map) == Map::Wind) {
    for (const Circle& c : t.towers) {
      // Only towers with a radius under 4 are tested here.
      if (!(c.radius < 4.0f)) continue;
      const float s = seg_param(a, b, c.x, c.z);
      if (crosses(s) && horiz(c.x, c.z, a.x + dv.x * s, a.z + dv.z * s) < c.radius) return true;
    }
  }
  const float k = lift > 0.0f ? 1.0f : 0.7f;
  const float pad = lift > 0.0f ? 1.5f : 0.0f;
  for (const Spot& sp : d.spots) {
    const float s = seg_param(a, b, sp.x, sp.z);
    if (!crosses(s)) continue;
    const float y = a.y + dv.y * s;
    if (y > sp.bottom - pad && y < sp.top && horiz(sp.x, sp.z, a.x + dv.x * s, a.z + dv.z * s) < k * sp.radius)
      return true;
  }
  // Samples the ground at steps of at most 3 and skips both ends. A length of 10 gives four steps
  // and tests the points at 1/4, 1/2 and 3/4.
  const auto n = static_cast<std::uint32_t>(std::ceil(len / 3.0f));
  if (n >= 2) {
    for (std::uint32_t i = 1; i < n; ++i) {
      const Vec3 q = a + dv * (static_cast<float>(i) / static_cast<float>(n));
      if (t.height(q.x, q.z) + lift > q.y) return true;
    }
  }
  return false;
}

// Gives low, middle and top points plus two at the sides, set across the line from (fx, fz).
// Heights scale with the mark, so one 15 tall gives 1, 9 and 15, but the sides stay 2.8 out.
std::array<Vec3, 5> view_points(const Drone& d, float fx, float fz, Vec3 pos) {
  const float h = mark_height_at(d, pos);
  const float dx = pos.x - fx, dz = pos.z - fz;
  const float l = std::sqrt(dx * dx + dz * dz);
  const float inv = 1.0f / l;
  Vec3 s{2.8f, 0.0f, 0.0f};
  // Directly above or below the mark there is no horizontal direction and inv is infinite, so the
  // sides stay on the x axis.
  if (std::isfinite(inv) && inv > 0.0f) s = Vec3{dz, 0.0f, -dx} * (2.8f * inv);
  const float f = h / 7.5f;
  return {pos + Vec3{0.0f, 0.5f * f, 0.0f}, pos + Vec3{0.0f, 4.5f * f, 0.0f}, pos + Vec3{0.0f, 7.5f * f, 0.0f},
          pos + Vec3{s.x, 4.5f * f, s.z}, pos + Vec3{-s.x, 4.5f * f, -s.z}};
}

// Casts a grid of rays through the picture and returns the share that hits a building within half
// the distance to the subject. Landscape and portrait swap the rows and columns, so both cast 2 *
// n * n rays.
float building_clutter(Drone& d, const Terrain& t, Vec3 eye, Vec3 look, Vec3 subject, int n) {
  if (!t.city || n <= 0) return 0.0f;
  const float reach = length(eye - (subject + Vec3{0.0f, 4.5f, 0.0f})) / 2.0f;
  if (!(reach >= 2.0f)) return 0.0f;
  const float h = d.aspect < 1.0f ? view::kDeg26 : view::third_person_half_angle(d.aspect);
  const float tt = math::tan(h);
  const Quat q = look_rotation(eye, look);
  // The bottom edge moves up by the low inset, so the rows cover only the part of the picture
  // above it.
  const float b = std::clamp(d.inset_low, 0.0f, 0.8f) * 2.0f - 1.0f;
  const int cols = d.aspect >= 1.0f ? 2 * n : n;
  const int rows = d.aspect >= 1.0f ? n : 2 * n;
  int hits = 0;
  for (int c = 0; c < cols; ++c) {
    for (int k = 0; k < rows; ++k) {
      const float x = ((static_cast<float>(c) + 0.5f) / static_cast<float>(cols) * 2.0f - 1.0f) * d.aspect * tt;
      const float y = ((static_cast<float>(k) + 0.5f) / static_cast<float>(rows) * (1.0f - b) + b) * tt;
      const Vec3 dir = normalize_or(rotate(q, Vec3{x, y, -1.0f}), Vec3{0.0f, 0.0f, -1.0f});
      ++d.rays_cast;
      if (city::raycast(*t.city, eye, dir, reach)) ++hits;
    }
  }
  return static_cast<float>(hits) / static_cast<float>(2 * n * n);
}

// Returns the highest top among the things whose footprint, widened by r, covers the point.
// Nothing is tested against a current height, so a platform counts even for a point beneath it.
float floor_height(const std::vector<Spot>& spots, const Terrain& t, float x, float z, float r) {
  float h = t.top_height(x, z, r);
  for (const Spot& s : spots)
    if (s.radius + r > horiz(s.x, s.z, x, z)) h = std::max(h, s.top);
  for (const Platform& p : t.platforms) {
    if (!p.active) continue;
    const Local l = local(x, z, p.cx, p.cz, p.cos_heading, p.sin_heading);
    if (std::fabs(l.u) <= p.half_length + r && std::fabs(l.v) <= p.half_width + r) h = std::max(h, p.top);
  }
  // A placed object keeps only its top: it stands from the ground up to it.
  for (const Block& o : t.blocks) {
    const Local l = local(x, z, o.cx, o.cz, o.cos_heading, o.sin_heading);
    if (std::fabs(l.u) <= o.half_length + r && std::fabs(l.v) <= o.half_width + r) h = std::max(h, o.top);
  }
  return h;
}

// Moves p out of each kind of obstacle in turn, with each stage starting from where the previous
// one left p, so the order affects the result. The returned distance is the net move, and moves up
// to 0.001 do not count.
Push push_clear(const std::vector<Spot>& spots, const Terrain& t, Vec3& p, float r) {
  const Vec3 start = p;
  float g = 0.0f;
  // Ground is sampled at the centre and r away on four sides, so a slope beside the point lifts it
  // too.
  for (const auto& o :
       std::array<std::array<float, 2>, 5>{{{0.0f, 0.0f}, {r, 0.0f}, {-r, 0.0f}, {0.0f, r}, {0.0f, -r}}})
    g = std::max(g, std::max(t.height(p.x + o[0], p.z + o[1]), 0.0f));
  p.y = std::max(p.y, g + std::max(r, 1.0f));
  if (t.city) city::push_camera_out(*t.city, p, r);
  for (const Platform& pl : t.platforms) {
    if (!pl.active) continue;
    const Local l = local(p.x, p.z, pl.cx, pl.cz, pl.cos_heading, pl.sin_heading);
    if (!(std::fabs(l.u) <= pl.half_length + r && std::fabs(l.v) <= pl.half_width + r)) continue;
    const float e = pl.top + r, b = pl.top - pl.full_height - r;
    if (b < p.y && p.y < e) {
      // Leaves by the nearer face, but goes down only if that keeps r above the ground. With top
      // 20, full_height 4 and r 2, a point at 17 goes down to 14, unless the ground is above 12,
      // when it goes up to 22.
      if (p.y - b <= e - p.y && !(b < t.height(p.x, p.z) + r))
        p.y = b;
      else
        p.y = e;
    }
  }
  for (const Block& o : t.blocks) {
    if (!(p.y < o.top + r)) continue;
    const Local l = local(p.x, p.z, o.cx, o.cz, o.cos_heading, o.sin_heading);
    // du and dv are the depths inside the widened footprint; a negative one means outside. The
    // point leaves through the nearer side, so the push is as short as possible.
    const float du = o.half_length + r - std::fabs(l.u);
    const float dv = o.half_width + r - std::fabs(l.v);
    if (du < 0.0f || dv < 0.0f) continue;
    if (dv > du) {
      const float m = du * (l.u < 0.0f ? -1.0f : 1.0f);
      p.x += m * o.cos_heading;
      p.z += m * o.sin_heading;
    } else {
      const float m = dv * (l.v < 0.0f ? -1.0f : 1.0f);
      p.x += m * o.sin_heading;
      p.z -= m * o.cos_heading;
    }
  }
  auto push_out = [&](float cx, float cz, float reach, float eps) {
    const float dx = p.x - cx, dz = p.z - cz;
    const float dist = std::sqrt(dx * dx + dz * dz);
    // At the very centre there is no direction to push along, so +x is used and nothing is divided
    // by zero.
    if (dist <= eps) {
      p.x = cx + reach;
      p.z = cz;
    } else {
      p.x = cx + dx / dist * reach;
      p.z = cz + dz / dist * reach;
    }
  };
  if (static_cast<Map>(t.map) == Map::Wind) {
    // On this map a rotor caps the height at 47 + r below its hub, and the towers are then cleared
    // at that lower height. Elsewhere a rotor pushes the point sideways out of its disc.
    for (const Rotor& c : t.rotors)
      if (c.radius > horiz(p.x, p.z, c.x, c.z)) p.y = std::min(p.y, c.hub_height - 47.0f - r);
    for (const Circle& c : t.towers) {
      const float reach = c.radius + std::max(r, 0.5f);
      if (horiz(p.x, p.z, c.x, c.z) < reach) push_out(c.x, c.z, reach, 0.0f);
    }
  } else {
    for (const Rotor& c : t.rotors)
      if (horiz(p.x, p.z, c.x, c.z) < c.radius && p.y < c.hub_height) push_out(c.x, c.z, c.radius, 0.001f);
  }
  for (const Spot& s : spots) {
    if (s.top + r <= p.y) continue;
    // Below the crown only a trunk of radius 0.8 is in the way. With r 2.5 a point there is kept
    // 3.3 from the tree's axis.
    float reach = p.y > s.bottom ? s.radius : 0.8f;
    if (p.y < s.top + r) reach += std::max(r, 0.5f);
    if (horiz(p.x, p.z, s.x, s.z) < reach) push_out(s.x, s.z, reach, 0.0f);
  }
  const float moved = length(p - start);
  return Push{moved > 0.001f, moved};
}

// Limits the eye's motion relative to the subject to 150 per second, or 2.5 in a sixtieth of a
// second, and returns true when it had to. A subject jump of more than 5 is exempt, so the eye can
// follow it at once.
bool limit_eye_speed(Drone& d, const Terrain& t, Vec3 old_eye, Vec3 subject, double dt) {
  const Vec3 delta = d.last_subject ? subject - *d.last_subject : Vec3{0.0f};
  // Stored before the early returns, so the next call measures from this position even when
  // nothing was limited.
  d.last_subject = subject;
  if (!(dt > 0.0) || length(delta) > 5.0f) return false;
  const Vec3 v = d.eye - old_eye - delta;
  const float limit = 150.0f * static_cast<float>(dt);
  const float lv = length(v);
  if (lv <= limit) return false;
  const Vec3 c1 = old_eye + delta + v * (limit / lv);
  // The shortened step is preferred. If it is blocked, the eye rises straight up instead, but only
  // when both that point and the wanted eye are clear; otherwise the shortened step is used after
  // all.
  if (!point_blocked(t, c1).blocked) {
    d.eye = c1;
  } else {
    const Vec3 c2 = old_eye + delta + Vec3{0.0f, limit, 0.0f};
    if (point_blocked(t, c2).blocked)
      d.eye = c1;
    else
      d.eye = point_blocked(t, d.eye).blocked ? c1 : c2;
  }
  return true;
}

// A gust pattern drifts over the ground with time, and its strength g drives both the push along
// the wind and the size of the faster wobble, through m from 0.5 to 1.5. A tune.wind of 0 turns
// all of it off.
Vec3 wind_sway(const Drone& d, double t) {
  const double px = static_cast<double>(d.eye.x) * 0.017 - 0.8211092467307137 * 0.15 * t;
  const double pz = static_cast<double>(d.eye.z) * 0.017 + 0.5707710617518376 * 0.15 * t;
  const double raw = (noise::value2d(2.3 * px + 3.1, 2.3 * pz + 1.7) * 0.35 + noise::value2d(px, pz) * 0.65 - 0.5) /
                     0.31999999999999995;
  const float a = static_cast<float>(std::clamp(raw, 0.0, 1.0));
  const float g = a * a * (3.0f - 2.0f * a);
  auto n = [&](double f, double y) { return static_cast<float>(noise::value2d(f * t, y) - 0.5); };
  const float m = 0.5f + g;
  const float w = d.tune.wind;
  // Subtracting 0.3 from g lets the steady push reverse slightly in calm spells. The push has no
  // vertical part.
  return Vec3{(3.0f * m * n(0.9, 7.7) + 6.0f * n(0.13, 3.1) + 5.0f * 0.82110924f * (g - 0.3f)) * w,
              (1.5f * m * n(0.7, 5.3) + 3.0f * n(0.11, 13.1)) * w,
              (3.0f * m * n(0.8, 1.7) + 6.0f * n(0.1, 23.1) - 5.0f * 0.57077104f * (g - 0.3f)) * w};
}

// Builds the rotation from eye to target, then adds shake, drift and a lean from the eye's
// acceleration. Shake runs on real time and the slow roll drift on simulation time.
void finish_pose(Drone& d, double sim_time, double real_time, double real_dt, float kb, float kt, float m) {
  const float rdt = static_cast<float>(real_dt);
  d.shake = std::max(d.shake - 1.1f * rdt, 0.0f);
  // Squaring makes the shake die away softly: at 0.5 it has a quarter of its full strength. A
  // shake of 1 is gone after about 0.9 seconds.
  const float s2 = d.shake * d.shake;
  const Quat q = look_rotation(d.eye, d.target);
  const Vec3 f = rotate(q, Vec3{0.0f, 0.0f, -1.0f});
  const Vec3 r = rotate(q, Vec3{1.0f, 0.0f, 0.0f});
  const float af = dot(d.eye_accel, f), ar = dot(d.eye_accel, r);
  // An exponential step with a time constant of 0.2 seconds, so the smoothing does not depend on
  // the frame rate.
  const float k = 1.0f - math::exp(-rdt / 0.2f);
  d.bank[0] += (af - d.bank[0]) * k;
  d.bank[1] += (ar - d.bank[1]) * k;
  const auto np = static_cast<float>(noise::value2d(28.0 * real_time, 1.0));
  const auto ny = static_cast<float>(noise::value2d(28.0 * real_time, 2.0));
  const auto nr = static_cast<float>(noise::value2d(28.0 * real_time, 3.0));
  const auto nd = static_cast<float>(noise::value2d(0.2 * sim_time, 17.0));
  const float pitch = -0.0015f * kb * af + 0.05f * s2 * (np - 0.5f) - std::clamp(kt * d.bank[0], -m, m);
  const float yaw = 0.05f * s2 * (ny - 0.5f);
  const float roll =
      -0.003f * kb * ar + 0.035f * s2 * (nr - 0.5f) + 0.004f * (nd - 0.5f) - std::clamp(1.25f * kt * d.bank[1], -m, m);
  d.rotation = qmul(qmul(qmul(q, pitch_quat(pitch)), yaw_quat(yaw)), roll_quat(roll));
}

// Tries five fixed spots and returns the first that passes. They start on the side of x the eye is
// already on, and side mirrors z: the first spot is at -94 for side 1 and at -174 for side -1.
Vec3 hideout_vantage(Drone& d, const Terrain& t, Vec3 subject, float side) {
  const float s = d.eye.x < 0.0f ? -1.0f : 1.0f;
  const float z0 = side > 0.0f ? -116.0f : -152.0f;
  const std::array<std::array<float, 3>, 5> cand = {{{5.0f * s, 12.0f, 22.0f},
                                                     {-5.0f * s, 12.0f, 22.0f},
                                                     {5.0f * s, 20.0f, 24.0f},
                                                     {-5.0f * s, 20.0f, 24.0f},
                                                     {0.0f, 14.0f, 23.0f}}};
  std::array<Vec3, 5> pts;
  for (std::size_t i = 0; i < cand.size(); ++i) {
    const float x = cand[i][0], z = cand[i][1] * side + z0;
    pts[i] = Vec3{x, std::fmax(t.height(x, z) + 2.5f, cand[i][2]), z};
  }
  const bool canyon = static_cast<Map>(t.map) == Map::Canyon;
  for (const Vec3& c : pts) {
    Vec3 copy = c;
    // push_clear moves its argument, so it gets a copy, and a spot it would shift is rejected
    // instead of adjusted.
    if (push_clear(d.spots, t, copy, 2.5f).moved) continue;
    if (canyon && in_hideout(c)) continue;
    if (segment_blocked(d, t, c, subject + Vec3{0.0f, 4.5f, 0.0f}, -0.3f)) continue;
    return c;
  }
  // With no spot passing, the first is returned untested, so the caller always gets a position.
  return pts[0];
}

}  // namespace kor::drone
