// Leg solver: two-bone legs from the hips and the feet, then each standing foot fitted
// to the ground so that no part of the sole sinks into a slope or a step.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <xmmintrin.h>

#include "sim/mech/mech.h"

namespace kor {

namespace {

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
  const __m128 ux = _mm_set1_ps(q.x), uy = _mm_set1_ps(q.y), uz = _mm_set1_ps(q.z), qw = _mm_set1_ps(q.w);
  const __m128 two = _mm_set1_ps(2.0f);
  alignas(16) std::array<float, 8> px, py, pz;
  for (std::size_t b = 0; b < 2; ++b) {
    const __m128 vx = p.x, vy = p.y, vz = p.z[b];
    // t = cross(u, v) * 2
    const __m128 tx = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(uy, vz), _mm_mul_ps(uz, vy)), two);
    const __m128 ty = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(uz, vx), _mm_mul_ps(ux, vz)), two);
    const __m128 tz = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ux, vy), _mm_mul_ps(uy, vx)), two);
    // v + t * w + cross(u, t)
    const __m128 rx = _mm_add_ps(_mm_add_ps(vx, _mm_mul_ps(tx, qw)), _mm_sub_ps(_mm_mul_ps(uy, tz), _mm_mul_ps(uz, ty)));
    const __m128 ry = _mm_add_ps(_mm_add_ps(vy, _mm_mul_ps(ty, qw)), _mm_sub_ps(_mm_mul_ps(uz, tx), _mm_mul_ps(ux, tz)));
    const __m128 rz = _mm_add_ps(_mm_add_ps(vz, _mm_mul_ps(tz, qw)), _mm_sub_ps(_mm_mul_ps(ux, ty), _mm_mul_ps(uy, tx)));
    _mm_store_ps(px.data() + 4 * b, _mm_add_ps(_mm_set1_ps(ankle.x), rx));
    _mm_store_ps(py.data() + 4 * b, _mm_add_ps(_mm_set1_ps(ankle.y), ry));
    _mm_store_ps(pz.data() + 4 * b, _mm_add_ps(_mm_set1_ps(ankle.z), rz));
  }
  std::array<Vec3, 6> out;
  for (std::size_t i = 0; i < 6; ++i) out[i] = Vec3{px[i], py[i], pz[i]};
  return out;
}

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
      const auto b = solve_leg(hip, first[leg].ankle, s, fwd, first[leg].rot);
      std::copy(b.begin(), b.end(), m.bones.begin() + static_cast<std::ptrdiff_t>(top));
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
      m.kind == BotKind::Tether)
    return;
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

    const std::size_t top = leg == 0 ? 8 : 11;
    for (std::size_t i = 0; i < 3; ++i) m.leg_frames[leg * 3 + i] = m.bones[top + i];
    if (same_bits(ankle, first[leg].ankle) && same_bits(q_foot, first[leg].rot)) {
      // The fit moved neither the ankle nor the foot's turn: the first pass's leg stands.
      for (std::size_t i = 0; i < 3; ++i) m.leg_frames[6 + leg * 3 + i] = m.bones[top + i];
    } else {
      const auto b = solve_leg(first[leg].hip, ankle, s, fwd, q_foot);
      for (std::size_t i = 0; i < 3; ++i) m.leg_frames[6 + leg * 3 + i] = b[i];
    }
    m.leg_frames_on[leg] = 1;
  }
}

}  // namespace kor
