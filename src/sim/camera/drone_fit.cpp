// View fitting: the eye for a fixed view direction that frames the subject and the
// weighted points, and the costs of candidate views built on it.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/camera/drone.h"
#include "sim/camera/view.h"
#include "sim/common/math.h"
#include "sim/terrain/terrain.h"

namespace kor {

namespace {

using drone::kDeg;

constexpr float kQuarterPi = kPi / 4.0f;

using drone::Box;

// A vertical strip of the screen as centre and half height, in coordinates where -1 is the bottom
// edge and 1 the top.
struct Band {
  float mid, half;
};

// The insets are fractions of the screen height, so 2 * inset maps them onto the -1..1 scale. With
// inset_low 0.1 and inset_high 0.05 the strip runs from -0.8 to 0.9, giving mid 0.05 and half
// 0.85.
Band frame_band(const Drone& d) {
  const float lo = 2.0f * std::clamp(d.inset_low, 0.0f, 0.8f) - 1.0f;
  // The strip keeps a height of at least 0.4 however large the insets are, so half never drops
  // below 0.2 and the box heights derived from it stay positive.
  const float hi = std::max(1.0f - 2.0f * std::clamp(d.inset_high, 0.0f, 0.4f), lo + 0.4f);
  return {(lo + hi) / 2.0f, (hi - lo) / 2.0f};
}

// The limits -0.72 and 0.2 match the clamp on tune.mech_y in fit_view, so the height wanted for
// the subject always lies inside this box.
Box subject_box(Band b) { return {-0.55f, 0.55f, b.mid - 0.72f * b.half, b.mid + 0.2f * b.half}; }

Box point_box(const Drone& d, Band b, float w) {
  const float m = std::clamp(d.tune.margin, 0.0f, 0.6f);
  const float v = std::max(1.0f - 1.4f * m, 0.2f) * b.half;
  const float g = (1.0f - std::clamp(w, 0.0f, 1.0f)) * 4.0f;
  return {-(1.0f - m) - g, (1.0f - m) + g, b.mid - v - g, b.mid + v + g};
}

// A ray from a toward b is blocked by a building short of b by `shorten`.
bool city_ray_blocked(const City& c, Vec3 a, Vec3 b, float shorten, bool short_clear) {
  const Vec3 d = b - a;
  const float len = length(d);
  // With short_clear, a segment of 1.5 or less counts as clear, which also keeps the plain
  // division by len below away from zero. Without it, the divisor is held at 0.001 or more
  // instead.
  if (short_clear && len <= 1.5f) return false;
  const Vec3 u = short_clear ? d / len : d / std::max(len, 0.001f);
  const float reach = len - shorten;
  if (city::raycast(c, a, u, reach)) return true;
  return city::occluded(c, a, u, reach, true).hit;
}

float roof_floor(const Terrain& t, float x, float z) {
  float f = std::max(t.height(x, z), 0.0f);
  if (t.city) f = std::max(f, city::max_roof_near(*t.city, x, z, 8.0f));
  return f;
}

}  // namespace

// Solves in the camera's own axes: r, u and f are fixed by yaw and pitch, so only the eye's
// coordinates xc, yc and zc are unknown. Depth zc is settled first, then the sideways and vertical
// position at that depth. A point projects to (qr - xc) / ((qf - zc) * th), and its box turns that
// into linear bounds on the eye.
ViewFit Drone::fit_view(Vec3 s, const std::vector<FramePoint>& points, float yaw_, float pitch_, float scale) const {
  const float tv = math::tan(view::third_person_half_angle(aspect));
  const float th = aspect * tv;
  const float sy = math::sin(yaw_), cy = math::cos(yaw_), sp = math::sin(pitch_), cp = math::cos(pitch_);
  // Yaw 0 and pitch 0 look along -z, and a positive pitch looks down.
  const Vec3 f{-sy * cp, -sp, -cy * cp};
  const Vec3 r{cy, 0.0f, -sy};
  const Vec3 u{-sy * sp, cp, -cy * sp};
  const Band band = frame_band(*this);

  struct Elem {
    float qr, qu, qf, w;
    Box box;
  };
  // Kept per thread so that the solve allocates only when a list outgrows the last.
  thread_local std::vector<Elem> el;
  // Clearing keeps the capacity from the previous solve. The subject must go in first, because
  // el[0] is read as the subject below.
  el.clear();
  el.push_back(Elem{dot(s, r), dot(s, u), dot(s, f), 1.0f, subject_box(band)});
  for (const FramePoint& p : points)
    el.push_back(Elem{dot(p.pos, r), dot(p.pos, u), dot(p.pos, f), p.weight, point_box(*this, band, p.weight)});
  const std::size_t n = el.size();
  // S refers into the vector, so nothing may be appended to el from here on.
  const Elem& S = el[0];
  const float near_d = std::max(scale * tune.distance, 5.0f);
  const float far_d = std::max({tune.distance_max, scale * tune.distance, 5.0f});
  // A larger zc is a closer eye. It starts at the nearest allowed distance and the pairs below can
  // only pull it back.
  float zc = S.qf - near_d;
  for (std::size_t i = 0; i < n; ++i) {
    const float ax = el[i].qr - el[i].qf * th * el[i].box.x1;
    const float ay = el[i].qu - el[i].qf * tv * el[i].box.y1;
    // Each pair gives the largest zc at which i's right or top limit and j's left or bottom limit
    // can both hold. Two full-weight points 160 apart at depth 0, with margin 0.2 and th 1, give
    // -160 / 1.6 = -100, an eye 100 behind them. The divisors are positive because each box's
    // upper limits exceed every box's lower ones.
    for (std::size_t j = 0; j < n; ++j) {
      const float bx = el[j].qr - el[j].qf * th * el[j].box.x0;
      const float by = el[j].qu - el[j].qf * tv * el[j].box.y0;
      const float qx = (bx - ax) / ((el[i].box.x1 - el[j].box.x0) * th);
      const float qy = (by - ay) / ((el[i].box.y1 - el[j].box.y0) * tv);
      if (!std::isnan(qx)) zc = std::min(zc, qx);
      if (!std::isnan(qy)) zc = std::min(zc, qy);
    }
  }
  // The distance cap is applied last and wins over the framing, so the position ranges computed
  // next can come out empty.
  const float far_bound = S.qf - far_d;
  if (!std::isnan(far_bound)) zc = std::max(zc, far_bound);
  const float depth = S.qf - zc;
  float xl = -INFINITY, xh = INFINITY, yl = -INFINITY, yh = INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    const float dd = el[i].qf - zc;
    xl = std::max(xl, el[i].qr - dd * th * el[i].box.x1);
    xh = std::min(xh, el[i].qr - dd * th * el[i].box.x0);
    yl = std::max(yl, el[i].qu - dd * tv * el[i].box.y1);
    yh = std::min(yh, el[i].qu - dd * tv * el[i].box.y0);
  }
  // A non-empty range takes the value nearest to the subject's own coordinate, which centres the
  // subject. An empty one takes the middle, which splits the miss between the two sides.
  const float xc = xl <= xh ? std::min(xh, std::max(xl, S.qr)) : (xl + xh) / 2.0f;
  // The eye height that would put the subject at tune.mech_y within the band; yc then stays as
  // near to it as the points allow.
  const float yp = S.qu - depth * tv * (band.mid + std::clamp(tune.mech_y, -0.72f, 0.2f) * band.half);
  const float yc = yl <= yh ? std::min(yh, std::max(yl, yp)) : (yl + yh) / 2.0f;
  ViewFit out;
  out.eye = r * xc + u * yc + f * zc;
  out.look = out.eye + f * depth;
  out.depth = depth;
  // The result is the worst miss over all elements and is negative when each one has room to
  // spare, so the callers clamp it at zero.
  float over = std::numeric_limits<float>::lowest();
  for (std::size_t i = 0; i < n; ++i) {
    const float dd = el[i].qf - zc;
    float ex;
    // A point behind the eye or less than 1 in front has no usable projection, so it is charged
    // twice its weight instead.
    if (dd < 1.0f) {
      ex = 2.0f * el[i].w;
    } else {
      const float sx = (el[i].qr - xc) / (dd * th), syy = (el[i].qu - yc) / (dd * tv);
      ex = std::max(std::max(el[i].box.x0 - sx, sx - el[i].box.x1), std::max(el[i].box.y0 - syy, syy - el[i].box.y1));
    }
    if (!std::isnan(ex)) over = std::max(over, ex);
  }
  out.overflow = over;
  return out;
}

// Adds up penalties, so a lower cost is a better view. The fit is judged at its unlifted eye,
// while the returned eye is raised to at least 7 above the roof or ground.
ViewScore Drone::score_view(const Terrain& t, Vec3 s, const std::vector<FramePoint>& points, float preferred,
                            float yaw_, float pitch_, float scale) const {
  const ViewFit fit = fit_view(s, points, yaw_, pitch_, scale);
  const float floor = roof_floor(t, fit.eye.x, fit.eye.z);
  const Vec3 lifted{fit.eye.x, std::max(fit.eye.y, floor + 7.0f), fit.eye.z};
  const float p0 = pitch_deg * kDeg;
  float c = std::fabs(drone::wrap(yaw_ - preferred)) / kQuarterPi;
  c += (1.0f - scale) * 2.2f;
  const float flat = std::max(p0 - pitch_, 0.0f) / p0;
  c += flat * flat * 1.2f;
  // The 0.1 floor keeps the divisor positive when the base pitch is near or above 70 degrees.
  // Halfway from the base pitch to 70 costs 0.25.
  const float steep = std::max(pitch_ - p0, 0.0f) / std::max(70.0f * kDeg - p0, 0.1f);
  c += steep * steep;
  const float far_ = std::max(fit.depth - tune.distance, 0.0f) / std::max(tune.distance_max - tune.distance, 1.0f);
  c += far_ * far_ * 1.5f;
  // Framing dominates: an overflow of 0.05 costs 1, as much as a yaw 45 degrees off the preferred
  // one.
  c += std::max(fit.overflow, 0.0f) * 20.0f;
  c += std::max(floor + 7.0f - fit.eye.y, 0.0f) * 0.125f;
  // The last two terms favour staying put: 20 units of travel cost 1, and a 45 degree turn from
  // the current yaw costs 0.3.
  c += length(lifted - eye) * 2.0f / 40.0f;
  c += std::fabs(drone::wrap(yaw_ - yaw)) * 0.3f / kQuarterPi;
  return ViewScore{c, lifted};
}

// Tries every yaw offset with every pitch and keeps the cheapest. The comparison is strict, so on
// a tie the earlier candidate stays, which means the yaw closer to preferred and then the steeper
// pitch.
ViewChoice Drone::best_view(const Terrain& t, Vec3 s, const std::vector<FramePoint>& points, float preferred,
                            float swing) {
  const float p_hi = std::clamp(std::max(tune.pitch_high, tune.pitch_low), 5.0f, 85.0f) * kDeg;
  const float p_lo = std::clamp(std::min(tune.pitch_high, tune.pitch_low), 5.0f, 85.0f) * kDeg;
  const float span = p_hi - p_lo;
  std::array<float, 9> offsets{0.0f, 0.25f, -0.25f, 0.5f, -0.5f, 0.75f, -0.75f, 1.0f, -1.0f};
  // With almost no swing all offsets give the same yaw, so only the centre one is tried.
  const std::size_t n_off = swing < 0.001f ? 1 : offsets.size();
  std::array<float, 13> pitches{};
  std::size_t n_p = 0;
  if (t.city) {
    // A city adds three pitches above p_hi to look over roofs. With p_hi at 54 degrees they are
    // 70, 64.7 and 59.3; p_hi itself comes from the next block. Together with its ten steps they
    // fill the 13 slots exactly.
    const float top = std::max(p_hi, 70.0f * kDeg);
    for (int i = 0; i < 3; ++i) pitches[n_p++] = top - static_cast<float>(i) * (top - p_hi) / 3.0f;
  }
  if (span < 0.001f) {
    pitches[n_p++] = p_hi;
  } else {
    for (int j = 0; j <= 9; ++j) pitches[n_p++] = p_hi - static_cast<float>(j) * span / 9.0f;
  }
  const bool sight = t.city && (hold_yaw || manual_yaw || !city_search);
  const float sp = std::max(span, 0.001f);
  ViewChoice best;
  bool have = false;
  for (std::size_t oi = 0; oi < n_off; ++oi) {
    const float o = offsets[oi];
    for (std::size_t pi = 0; pi < n_p; ++pi) {
      const float p = pitches[pi];
      const float y = drone::wrap(preferred + o * swing);
      const ViewFit fit = fit_view(s, points, y, p, dist_scale);
      const float floor =
          t.city ? roof_floor(t, fit.eye.x, fit.eye.z) + 7.0f : std::max(t.height(fit.eye.x, fit.eye.z), 0.0f) + 10.0f;
      const float lift = std::max(floor - fit.eye.y, 0.0f);
      float sight_cost = 0.0f;
      if (sight) {
        if (city_ray_blocked(*t.city, fit.eye, s + Vec3{0.0f, 1.0f, 0.0f}, 1.5f, false)) sight_cost += 2.5f;
        if (city_ray_blocked(*t.city, fit.eye, s + Vec3{0.0f, 4.5f, 0.0f}, 1.5f, false)) sight_cost += 2.5f;
      }
      // The term is squared, so pitches above p_hi are charged as well: 70 degrees with a 54 to 26
      // range gives a = -0.57 and costs about 0.39.
      const float a = (p_hi - p) / sp;
      // Unlike in score_view this is not clamped at zero, so an eye closer than tune.distance also
      // costs.
      const float b = (fit.depth - tune.distance) / std::max(tune.distance_max - tune.distance, 1.0f);
      const float cost = std::fabs(p - pitch) * 0.3f / sp + std::max(fit.overflow, 0.0f) * 20.0f + a * a * 1.2f +
                         b * b * 1.5f + std::fabs(o * swing) * 1.5f / kQuarterPi +
                         std::fabs(drone::wrap(y - heading)) * 0.4f / kQuarterPi + sight_cost + lift / 10.0f;
      if (!have || cost < best.cost) {
        best = ViewChoice{fit, y, p, cost};
        have = true;
      }
    }
  }
  return best;
}

// Returns 0 for a clear view and 1 when all nine rays are blocked. Three of the six present rays
// and one of the three shifted ones give 0.275 + 0.15 = 0.425. The rays are counted even when
// there is no city to test.
float Drone::view_obstruction(const Terrain& t, Vec3 e, Vec3 s, float y) {
  rays_cast += 9;
  if (!t.city) return 0.0f;
  const float sn = math::sin(y), cs = math::cos(y);
  const std::array<Vec3, 6> near = {Vec3{0.0f, 1.0f, 0.0f},
                                    Vec3{0.0f, 3.0f, 0.0f},
                                    Vec3{0.0f, 4.5f, 0.0f},
                                    Vec3{0.0f, 6.5f, 0.0f},
                                    Vec3{2.2f * cs, 4.5f, -2.2f * sn},
                                    Vec3{-2.2f * cs, 4.5f, 2.2f * sn}};
  int a = 0, b = 0;
  for (const Vec3& o : near)
    if (city_ray_blocked(*t.city, e, s + o, 1.0f, true)) ++a;
  // Eye and subject are both shifted by probe_vel, so this tests the same view a little further
  // along their shared motion.
  for (const Vec3& o : {Vec3{0.0f, 1.5f, 0.0f}, Vec3{0.0f, 4.5f, 0.0f}, Vec3{0.0f, 6.5f, 0.0f}})
    if (city_ray_blocked(*t.city, e + probe_vel, s + probe_vel + o, 1.0f, true)) ++b;
  return 0.55f * static_cast<float>(a) / 6.0f + 0.45f * static_cast<float>(b) / 3.0f;
}

// Samples two poses on the way to the candidate and charges for the rays that buildings block
// there. A candidate close to the current pose, with the eye within 6 of its goal, is free.
float Drone::transition_cost(const Terrain& t, Vec3 s, const std::vector<FramePoint>& points, float cy, float cp,
                             float cs) {
  const float dyaw = drone::wrap(cy - yaw);
  if (std::fabs(dyaw) < 0.12f && std::fabs(cp - pitch) < 0.1f && std::fabs(cs - dist_scale) < 0.1f &&
      length(eye - goal) <= 6.0f)
    return 0.0f;
  const float p0 = pitch_deg * kDeg;
  const float rise = std::max(p0, 78.0f * kDeg) - p0;
  int blocked_rays = 0;
  for (const float st : {0.35f, 0.7f}) {
    // b grows with the yaw still to turn, from 0 at 0.35 radians to 1 at 1.3, and raises the pitch
    // smoothly toward 78 degrees. With dyaw 2, the sample at 0.35 has 1.3 left and so is taken at
    // 78 degrees or steeper.
    const double bd = std::clamp((std::fabs(static_cast<double>((1.0f - st) * dyaw)) - 0.35) / 0.95, 0.0, 1.0);
    const auto b = static_cast<float>(bd);
    const float ip = std::max(pitch + st * (cp - pitch), p0 + (3.0f - 2.0f * b) * b * b * rise);
    const float iy = drone::wrap(yaw + st * dyaw);
    const float is = dist_scale + st * (cs - dist_scale);
    const ViewFit fit = fit_view(s, points, iy, ip, is);
    // The sampled eye blends the fitted eye with the current one, with shares 0.425 and 0.6 for
    // the two steps.
    const float k = 0.5f * st + 0.25f;
    Vec3 p{k * fit.eye.x + (1.0f - k) * eye.x, 0.0f, k * fit.eye.z + (1.0f - k) * eye.z};
    const float floor = roof_floor(t, p.x, p.z);
    p.y = std::max(k * fit.eye.y + (1.0f - k) * eye.y, floor + 7.0f);
    rays_cast += 2;
    if (t.city) {
      if (city_ray_blocked(*t.city, p, s + Vec3{0.0f, 4.5f, 0.0f}, 1.0f, true)) ++blocked_rays;
      if (city_ray_blocked(*t.city, p, s + Vec3{0.0f, 2.0f, 0.0f}, 1.0f, true)) ++blocked_rays;
    }
  }
  // Larger turns weigh each blocked ray more, between 0.5 and 2.2 times. Two blocked rays on a 0.6
  // radian turn cost 0.5.
  return std::min(std::max(std::fabs(dyaw) / 0.6f, 0.5f), 2.2f) * static_cast<float>(blocked_rays) * 0.25f;
}

// Each of the two rays to the lead that is blocked adds twice its weight, so a lead of weight 1
// costs 0, 2 or 4.
float Drone::lead_blocked_cost(const Terrain& t, Vec3 e) {
  if (!lead) return 0.0f;
  rays_cast += 2;
  if (!t.city) return 0.0f;
  int b = 0;
  if (city_ray_blocked(*t.city, e, lead->pos + Vec3{0.0f, 4.5f, 0.0f}, 1.0f, true)) ++b;
  if (city_ray_blocked(*t.city, e, lead->pos + Vec3{0.0f, 6.5f, 0.0f}, 1.0f, true)) ++b;
  return lead->weight * 4.0f * static_cast<float>(b) / 2.0f;
}

}  // namespace kor
