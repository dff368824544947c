// Leg solver: two-bone legs from the hips and the feet, then each standing foot fitted
// to the ground so that no part of the sole sinks into a slope or a step.
#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>

#include "sim/mech/lanes.h"
#include "sim/mech/mech.h"

namespace kor {

namespace {

using lanes::Lanes3;
using lanes::LanesQuat;

constexpr Vec3 kUp{0.0f, 1.0f, 0.0f};
constexpr Vec3 kDown{0.0f, -1.0f, 0.0f};

float smoothstep01(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return (3.0f - 2.0f * t) * t * t;
}

// A unit vector square to the unit n (branchless orthonormal completion).
Vec3 any_perpendicular(Vec3 n) {
  const float sign = std::copysign(1.0f, n.z);
  const float a = -1.0f / (sign + n.z);
  const float b = n.x * n.y * a;
  return Vec3{1.0f + sign * n.x * n.x * a, sign * b, -sign * n.x};
}

// The quaternion of the orthonormal basis with columns x, y, z.
Quat basis_quat(Vec3 x, Vec3 y, Vec3 z) {
  const float m00 = x.x, m11 = y.y, m22 = z.z;
  const float tr = m00 + m11 + m22;
  Quat q;
  if (tr > 0.0f) {
    const float s = std::sqrt(tr + 1.0f) * 2.0f;
    q = Quat{0.25f * s, (y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
    q = Quat{(y.z - z.y) / s, 0.25f * s, (y.x + x.y) / s, (z.x + x.z) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
    q = Quat{(z.x - x.z) / s, (y.x + x.y) / s, 0.25f * s, (z.y + y.z) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
    q = Quat{(x.y - y.x) / s, (z.x + x.z) / s, (z.y + y.z) / s, 0.25f * s};
  }
  return qnormalize(q);
}

// Equal float for float, -0 and 0 apart.
template <class V>
bool same_bits(const V& a, const V& b) {
  return std::memcmp(&a, &b, sizeof(V)) == 0;
}

Vec3 hip_joint(const Mech& m, float side) {
  return apply(m.bones[0], Vec3{side * 1.18f * m.size, 0.0f, 0.0f});
}

// The foot turned to the normal n, then by the legs' yaw, then by its tilt.
Quat foot_rotation(Vec3 n, Quat yaw, Quat tilt) { return qmul(qmul(mech::up_to_normal(n), yaw), tilt); }

struct GroundFit {
  Vec3 normal;
  float height;  // the walkable height at the point itself
};

GroundFit fit_ground(const Ground& world, float x, float z, float reference_height) {
  constexpr float kStep = 0.9f, kMaxDiff = 1.4399999f;
  constexpr float kCos = 0.87758255f, kSin = 0.47942555f;
  const float c = world.ground_height_at(x, z, reference_height);
  auto sample = [&](float sx, float sz) {
    const float h = world.ground_height_at(sx, sz, reference_height);
    return std::fabs(h - c) > kMaxDiff ? c : h;
  };
  const float e = sample(x - kStep, z);
  const float f = sample(x + kStep, z);
  const float g = sample(x, z - kStep);
  const float h = sample(x, z + kStep);
  Vec3 n{e - f, 1.8f, g - h};
  const float len = length(n);
  if (!(len > 0.0f) || !std::isfinite(len)) return {kUp, c};
  n /= len;
  if (n.y < kCos) {
    const float hl = std::sqrt(n.x * n.x + n.z * n.z);
    if (hl > 0.0f) return {Vec3{kSin * n.x / hl, kCos, kSin * n.z / hl}, c};
    return {Vec3{kSin, kCos, 0.0f}, c};
  }
  return {n, c};
}

// Upper, lower and foot bones of a full-length leg from the hip toward an ankle target.
std::array<Transform, 3> solve_leg(Vec3 hip, Vec3 ankle, float s, Vec3 fwd, Quat foot_rot) {
  const float len = 2.6f * s;
  const Vec3 knee = mech::solve_knee(hip, ankle, len, len, fwd);
  const Vec3 end = knee + normalize_or(ankle - knee, kDown) * len;
  return {mech::bone_frame(hip, knee, fwd), mech::bone_frame(knee, end, fwd),
          Transform{foot_rot, end}};
}

// The six sole probes in the foot's frame as four lanes: probes 0 to 3, then 4 and 5 with the
// last two lanes repeating them. All have one y; x is left, right, left, right in both.
struct SoleProbes {
  __m128 x, y;
  __m128 z[2];
};

SoleProbes sole_probes(float w, float s) {
  const float left = -0.55f * w * s, right = 0.55f * w * s;
  const float heel = -s, middle = 0.3f * s, toe = 1.5f * s;
  return SoleProbes{_mm_setr_ps(left, right, left, right), _mm_set1_ps(-0.62f * s),
                    {_mm_setr_ps(heel, heel, middle, middle), _mm_set1_ps(toe)}};
}

// ankle + rotate(q, p) for the six probes p, four at a time: each lane does rotate's operations
// in rotate's order.
std::array<Vec3, 6> sole_points(Vec3 ankle, Quat q, const SoleProbes& p) {
  const LanesQuat turn = lanes::splat(q);
  const Lanes3 at = lanes::splat(ankle);
  const std::array<Vec3, 4> first = lanes::scatter(at + lanes::rotate(turn, Lanes3{p.x, p.y, p.z[0]}));
  const std::array<Vec3, 4> last = lanes::scatter(at + lanes::rotate(turn, Lanes3{p.x, p.y, p.z[1]}));
  return {first[0], first[1], first[2], first[3], last[0], last[1]};
}

// Lanes whose value is finite and above `low`, as a mask.
__m128 above_and_finite(__m128 v, float low) {
  const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), v);
  return _mm_and_ps(_mm_cmpgt_ps(v, _mm_set1_ps(low)), _mm_cmple_ps(magnitude, _mm_set1_ps(FLT_MAX)));
}
// std::clamp(v, lo, hi) lane by lane: lo when v < lo, else hi when hi < v, else v.
__m128 clamp_lanes(__m128 v, __m128 lo, __m128 hi) {
  const __m128 upper = _mm_cmplt_ps(hi, v);
  const __m128 t = _mm_or_ps(_mm_and_ps(upper, hi), _mm_andnot_ps(upper, v));
  const __m128 lower = _mm_cmplt_ps(v, lo);
  return _mm_or_ps(_mm_and_ps(lower, lo), _mm_andnot_ps(lower, t));
}

// normalize_or's unit vector where the length is positive and finite; `ok` loses the other lanes.
Lanes3 unit_lanes(const Lanes3& v, __m128& ok) {
  const __m128 len = _mm_sqrt_ps(dot(v, v));
  ok = _mm_and_ps(ok, above_and_finite(len, 0.0f));
  return v / len;
}

// bone_frame's rotation where the reference is not along the bone and qnormalize finds a
// positive finite length.
LanesQuat bone_rotation_lanes(const Lanes3& joint, const Lanes3& end, const Lanes3& reference, __m128& ok) {
  const Lanes3 y = unit_lanes(joint - end, ok);
  Lanes3 z = reference - y * dot(reference, y);
  const __m128 zl = _mm_sqrt_ps(dot(z, z));
  ok = _mm_and_ps(ok, above_and_finite(zl, 1e-6f));
  z = z / zl;
  const Lanes3 x = cross(y, z);
  // basis_quat's four cases, each lane taking the one its tests pick.
  const __m128 m00 = x.x, m11 = y.y, m22 = z.z;
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 tr = _mm_add_ps(_mm_add_ps(m00, m11), m22);
  const __m128 case_a = _mm_cmpgt_ps(tr, _mm_setzero_ps());
  const __m128 case_b = _mm_andnot_ps(case_a, _mm_and_ps(_mm_cmpgt_ps(m00, m11), _mm_cmpgt_ps(m00, m22)));
  const __m128 case_c = _mm_andnot_ps(_mm_or_ps(case_a, case_b), _mm_cmpgt_ps(m11, m22));
  const __m128 case_d = _mm_andnot_ps(_mm_or_ps(_mm_or_ps(case_a, case_b), case_c), _mm_castsi128_ps(_mm_set1_epi32(-1)));
  const auto pick4 = [&](__m128 a, __m128 b, __m128 c, __m128 d) {
    return _mm_or_ps(_mm_or_ps(_mm_and_ps(case_a, a), _mm_and_ps(case_b, b)),
                     _mm_or_ps(_mm_and_ps(case_c, c), _mm_and_ps(case_d, d)));
  };
  const __m128 under = pick4(_mm_add_ps(tr, one), _mm_sub_ps(_mm_sub_ps(_mm_add_ps(one, m00), m11), m22),
                             _mm_sub_ps(_mm_sub_ps(_mm_add_ps(one, m11), m00), m22),
                             _mm_sub_ps(_mm_sub_ps(_mm_add_ps(one, m22), m00), m11));
  const __m128 s = _mm_mul_ps(_mm_sqrt_ps(under), _mm_set1_ps(2.0f));
  const __m128 quarter = _mm_mul_ps(_mm_set1_ps(0.25f), s);
  const __m128 a1 = _mm_sub_ps(y.z, z.y), a2 = _mm_sub_ps(z.x, x.z), a3 = _mm_sub_ps(x.y, y.x);
  const __m128 b1 = _mm_add_ps(y.x, x.y), b2 = _mm_add_ps(z.x, x.z), b3 = _mm_add_ps(z.y, y.z);
  // Each component is a quarter of s in its own case and a numerator over s in the others.
  const auto part = [&](__m128 own, __m128 a, __m128 b, __m128 c, __m128 d) {
    const __m128 ratio = _mm_div_ps(pick4(a, b, c, d), s);
    return _mm_or_ps(_mm_and_ps(own, quarter), _mm_andnot_ps(own, ratio));
  };
  const __m128 qw = part(case_a, a1, a1, a2, a3);
  const __m128 qx = part(case_b, a1, a1, b1, b2);
  const __m128 qy = part(case_c, a2, b1, b1, b3);
  const __m128 qz = part(case_d, a3, b2, b3, b3);
  const __m128 len = _mm_sqrt_ps(
      _mm_add_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qx, qx), _mm_mul_ps(qy, qy)), _mm_mul_ps(qz, qz)), _mm_mul_ps(qw, qw)));
  ok = _mm_and_ps(ok, above_and_finite(len, 0.0f));
  const __m128 inv = _mm_div_ps(_mm_set1_ps(1.0f), len);
  return {_mm_mul_ps(qx, inv), _mm_mul_ps(qy, inv), _mm_mul_ps(qz, inv), _mm_mul_ps(qw, inv)};
}

// Whole legs solved four at a time, each lane solve_leg's operations in its order along its
// usual path; a leg that leaves that path anywhere (a zero or non-finite length, a pole or a
// reference along the leg) is solved by solve_leg itself.
class LegBatch {
 public:
  LegBatch(float s, Vec3 fwd) : s_(s), fwd_(fwd) {}

  void add(Vec3 hip, Vec3 ankle, Quat foot_rot, Transform* out) {
    jobs_[count_++] = Job{hip, ankle, foot_rot, out};
  }

  void solve() {
    if (count_ == 0) return;
    std::array<Vec3, 4> hips, ankles;
    for (std::size_t i = 0; i < 4; ++i) {
      const Job& j = jobs_[i < count_ ? i : 0];
      hips[i] = j.hip;
      ankles[i] = j.ankle;
    }
    const Lanes3 hip = lanes::gather(hips), ankle = lanes::gather(ankles), pole = lanes::splat(fwd_);
    const float len = 2.6f * s_;
    const __m128 l = _mm_set1_ps(len);
    __m128 ok = _mm_castsi128_ps(_mm_set1_epi32(-1));
    // solve_knee(hip, ankle, len, len, fwd)
    const Lanes3 d = ankle - hip;
    const __m128 r = _mm_sqrt_ps(dot(d, d));
    const Lanes3 u = unit_lanes(d, ok);
    const __m128 reach = clamp_lanes(r, _mm_set1_ps(std::fabs(len - len) + 0.01f), _mm_set1_ps(0.999f * (len + len)));
    Lanes3 p = pole - u * dot(pole, u);
    const __m128 pl = _mm_sqrt_ps(dot(p, p));
    ok = _mm_and_ps(ok, above_and_finite(pl, 1e-6f));
    p = p / pl;
    const __m128 cos_k =
        clamp_lanes(_mm_div_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(reach, reach), _mm_set1_ps(len * len)), _mm_set1_ps(len * len)),
                               _mm_mul_ps(_mm_set1_ps(2.0f * len), reach)),
                    _mm_set1_ps(-1.0f), _mm_set1_ps(1.0f));
    const __m128 sin_k = _mm_sqrt_ps(_mm_sub_ps(_mm_set1_ps(1.0f), _mm_mul_ps(cos_k, cos_k)));
    const Lanes3 knee = hip + u * _mm_mul_ps(l, cos_k) + p * _mm_mul_ps(l, sin_k);
    // The leg's end at full length toward the ankle, and the two bones' frames.
    const Lanes3 end = knee + unit_lanes(ankle - knee, ok) * l;
    const LanesQuat upper = bone_rotation_lanes(hip, knee, pole, ok);
    const LanesQuat lower = bone_rotation_lanes(knee, end, pole, ok);

    alignas(16) std::array<float, 4> kx, ky, kz, ex, ey, ez, okay;
    alignas(16) std::array<std::array<float, 4>, 4> uq, lq;
    _mm_store_ps(kx.data(), knee.x);
    _mm_store_ps(ky.data(), knee.y);
    _mm_store_ps(kz.data(), knee.z);
    _mm_store_ps(ex.data(), end.x);
    _mm_store_ps(ey.data(), end.y);
    _mm_store_ps(ez.data(), end.z);
    _mm_store_ps(okay.data(), ok);
    for (const auto& [to, from] : {std::pair{&uq, &upper}, std::pair{&lq, &lower}}) {
      _mm_store_ps((*to)[0].data(), from->x);
      _mm_store_ps((*to)[1].data(), from->y);
      _mm_store_ps((*to)[2].data(), from->z);
      _mm_store_ps((*to)[3].data(), from->w);
    }
    for (std::size_t i = 0; i < count_; ++i) {
      const Job& j = jobs_[i];
      if (std::bit_cast<std::uint32_t>(okay[i]) == 0) {
        const auto b = solve_leg(j.hip, j.ankle, s_, fwd_, j.rot);
        std::copy(b.begin(), b.end(), j.out);
        continue;
      }
      const Vec3 knee_i{kx[i], ky[i], kz[i]};
      const Vec3 end_i{ex[i], ey[i], ez[i]};
      j.out[0] = Transform{Quat{uq[3][i], uq[0][i], uq[1][i], uq[2][i]}, j.hip};
      j.out[1] = Transform{Quat{lq[3][i], lq[0][i], lq[1][i], lq[2][i]}, knee_i};
      j.out[2] = Transform{j.rot, end_i};
    }
    count_ = 0;
  }

 private:
  struct Job {
    Vec3 hip, ankle;
    Quat rot;
    Transform* out;
  };
  float s_;
  Vec3 fwd_;
  std::array<Job, 4> jobs_{};
  std::size_t count_ = 0;
};

}  // namespace

Transform mech::bone_frame(Vec3 joint, Vec3 end, Vec3 reference) {
  const Vec3 y = normalize_or(joint - end, kUp);
  Vec3 z = reference - y * dot(reference, y);
  const float zl = length(z);
  z = zl > 1e-6f && std::isfinite(zl) ? z / zl : any_perpendicular(y);
  const Vec3 x = cross(y, z);
  return Transform{basis_quat(x, y, z), joint};
}

Vec3 mech::solve_knee(Vec3 hip, Vec3 target, float l1, float l2, Vec3 pole) {
  const Vec3 d = target - hip;
  const float r = length(d);
  const Vec3 u = normalize_or(d, kDown);
  const float reach = std::clamp(r, std::fabs(l1 - l2) + 0.01f, 0.999f * (l1 + l2));
  Vec3 p = pole - u * dot(pole, u);
  const float pl = length(p);
  p = pl > 1e-6f && std::isfinite(pl) ? p / pl : any_perpendicular(u);
  const float cos_k =
      std::clamp((reach * reach + l1 * l1 - l2 * l2) / (2.0f * l1 * reach), -1.0f, 1.0f);
  return hip + u * (l1 * cos_k) + p * (l1 * std::sqrt(1.0f - cos_k * cos_k));
}

Vec3 mech::ground_normal(const Ground& world, float x, float z, float reference_height) {
  return fit_ground(world, x, z, reference_height).normal;
}

Quat mech::up_to_normal(Vec3 n) {
  if (n.y > 0.99999976f) return kIdentityQuat;
  if (n.y < -0.99999976f) return Quat{0.0f, 0.0f, 0.0f, 1.0f};
  // Shortest arc: axis up x n, half angle from w = 1 + up . n.
  return qnormalize(Quat{1.0f + n.y, n.z, 0.0f, -n.x});
}

void mech::solve_legs(Mech& m, const Ground& world) {
  solve_legs(m, world, Vec3{math::sin(m.legs_yaw), 0.0f, math::cos(m.legs_yaw)});
}

void mech::solve_legs(Mech& m, const Ground& world, Vec3 fwd) {
  const float s = m.size;
  const float a = m.legs_yaw;
  // Both passes turn each foot by the same yaw and tilt.
  const Quat yaw = yaw_quat(a);
  const std::array<Quat, 2> tilt = {pitch_quat(m.feet[0].tilt), pitch_quat(m.feet[1].tilt)};

  // What the first pass solved each whole leg from: a fitted leg with the same ankle and foot
  // turn is that same leg.
  struct Solved {
    Vec3 hip{0.0f}, ankle{0.0f};
    Quat rot = kIdentityQuat;
  };
  std::array<Solved, 2> first{};
  // The whole legs of both passes, solved together once both passes know them.
  LegBatch batch(s, fwd);

  // First pass: both legs from the drawn feet.
  for (std::size_t leg = 0; leg < 2; ++leg) {
    const Foot& foot = m.feet[leg];
    const std::size_t top = leg == 0 ? 8 : 11;
    const Vec3 hip = hip_joint(m, foot.side);
    if (m.part_health[2 + leg] > 0.0f) {
      Vec3 n = kUp;
      if (!foot.swinging) {
        const float x = foot.drawn.x, z = foot.drawn.z;
        n = normalize_or(Vec3{world.height_at(x - 0.8f, z) - world.height_at(x + 0.8f, z), 1.6f,
                              world.height_at(x, z - 0.8f) - world.height_at(x, z + 0.8f)},
                         kUp);
      }
      first[leg] = Solved{hip, foot.drawn + Vec3{0.0f, 0.62f * s, 0.0f}, foot_rotation(n, yaw, tilt[leg])};
      batch.add(hip, first[leg].ankle, first[leg].rot, &m.bones[top]);
    } else {
      // A lost leg hangs as one stump toward a point above its foot.
      const Vec3 target = foot.drawn + Vec3{0.0f, 0.45f * s, 0.0f};
      const Transform upper = bone_frame(hip, target, fwd);
      const Vec3 end = hip + normalize_or(target - hip, kDown) * (2.6f * s);
      m.bones[top] = upper;
      m.bones[top + 1] = m.bones[top + 2] = Transform{upper.rot, end};
    }
  }

  // Second pass: fit the standing feet to the ground.
  m.leg_frames_on = {0, 0};
  if (m.airborne || m.fall != MechFall::Standing || m.kind == BotKind::Spotter ||
      m.kind == BotKind::Tether) {
    batch.solve();
    return;
  }
  // Per leg: fitted, and fitted to the first pass's own leg.
  std::array<bool, 2> fitted{}, same{};
  const float w = m.legs == Legs::Stompers ? 1.1f : 1.0f;
  const SoleProbes probes = sole_probes(w, s);
  for (std::size_t leg = 0; leg < 2; ++leg) {
    const Foot& foot = m.feet[leg];
    if (!(m.part_health[2 + leg] > 0.0f)) continue;
    if (m.kick_phase != 2 && m.kick_leg == leg) continue;
    const float ref = foot.drawn.y + 0.5f * s;
    float sw = 0.0f;
    float rise = 0.0f;  // sin(pi sw), read three times; sin 0 is 0 for a planted foot
    Vec3 n;
    std::optional<float> base_here;  // the height under the drawn foot, when already read
    if (!foot.swinging) {
      const GroundFit fit = fit_ground(world, foot.drawn.x, foot.drawn.z, ref);
      n = fit.normal;
      base_here = fit.height;
    } else {
      sw = std::clamp(foot.phase, 0.0f, 1.0f);
      rise = math::sin(kPi * sw);
      const Vec3 n0 = ground_normal(world, foot.swing_from.x, foot.swing_from.z,
                                    foot.swing_from.y + 0.5f * s);
      const Vec3 n1 =
          ground_normal(world, foot.swing_to.x, foot.swing_to.z, foot.swing_to.y + 0.5f * s);
      const float t = smoothstep01(sw);
      n = normalize_or(n0 * (1.0f - t) + n1 * t, kUp);
      const float k = 0.4f * rise;
      n = normalize_or(n * (1.0f - k) + kUp * k, kUp);
    }
    const Quat q_foot = foot_rotation(n, yaw, tilt[leg]);
    Vec3 ankle = foot.drawn + n * (0.62f * s);

    const float base = base_here ? *base_here : world.ground_height_at(foot.drawn.x, foot.drawn.z, ref);
    float sink = std::min(std::max(base - foot.drawn.y, 0.0f), 0.4f * s);
    if (foot.swinging) sink *= 1.0f - smoothstep01(3.0f * sw);
    const float arc = foot.swinging ? 0.16f * s * rise : 0.0f;
    float c = 0.0f;
    for (const Vec3& pw : sole_points(ankle, q_foot, probes)) {
      const float g = world.ground_height_at(pw.x, pw.z, std::max(ref, pw.y + 0.5f * s));
      if (g - base >= 1.6f * s) continue;  // a wall or a tall step
      c = std::max(c, g + arc - sink - pw.y);
    }
    ankle.y += std::min(c, (0.6f + 1.2f * rise) * s);

    fitted[leg] = true;
    // A fit that moved neither the ankle nor the foot's turn keeps the first pass's leg.
    same[leg] = same_bits(ankle, first[leg].ankle) && same_bits(q_foot, first[leg].rot);
    if (!same[leg]) batch.add(first[leg].hip, ankle, q_foot, &m.leg_frames[6 + leg * 3]);
  }
  batch.solve();
  for (std::size_t leg = 0; leg < 2; ++leg) {
    if (!fitted[leg]) continue;
    const std::size_t top = leg == 0 ? 8 : 11;
    for (std::size_t i = 0; i < 3; ++i) m.leg_frames[leg * 3 + i] = m.bones[top + i];
    if (same[leg])
      for (std::size_t i = 0; i < 3; ++i) m.leg_frames[6 + leg * 3 + i] = m.bones[top + i];
    m.leg_frames_on[leg] = 1;
  }
}

}  // namespace kor
