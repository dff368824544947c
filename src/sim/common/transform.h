#pragma once
// Rigid transforms of bones and parts: a unit rotation quaternion and a position.
// The formulas are written out here rather than taken from GLM's helpers so that
// the arithmetic, and with it every replayed pose, stays the same whatever GLM does.
// glm::quat keeps (x, y, z, w) in memory but its constructor takes (w, x, y, z).
#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "sim/common/math.h"

namespace kor {

inline constexpr float kPi = 3.1415927f;

using Vec3 = glm::vec3;
using Quat = glm::quat;

inline constexpr Quat kIdentityQuat{1.0f, 0.0f, 0.0f, 0.0f};

// Half-angle rotations: yaw about y, pitch about x, roll about z.
inline Quat yaw_quat(float a) {
  return Quat{math::cos(a * 0.5f), 0.0f, math::sin(a * 0.5f), 0.0f};
}
inline Quat pitch_quat(float a) {
  return Quat{math::cos(a * 0.5f), math::sin(a * 0.5f), 0.0f, 0.0f};
}
inline Quat roll_quat(float a) {
  return Quat{math::cos(a * 0.5f), 0.0f, 0.0f, math::sin(a * 0.5f)};
}
// Rotation by angle a about a unit axis.
inline Quat axis_quat(Vec3 axis, float a) {
  const float s = math::sin(a * 0.5f);
  return Quat{math::cos(a * 0.5f), axis.x * s, axis.y * s, axis.z * s};
}

// Hamilton product: b is applied first, then a (a is the parent).
inline Quat qmul(Quat a, Quat b) {
  return Quat{a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
              a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
              a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
              a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

inline Quat conjugate(Quat q) { return Quat{q.w, -q.x, -q.y, -q.z}; }

inline float qdot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

// Unit quaternion; a zero or non-finite length gives the identity.
inline Quat qnormalize(Quat q) {
  const float len = std::sqrt(qdot(q, q));
  if (!(len > 0.0f) || !std::isfinite(len)) return kIdentityQuat;
  const float inv = 1.0f / len;
  return Quat{q.w * inv, q.x * inv, q.y * inv, q.z * inv};
}

inline Vec3 cross(Vec3 a, Vec3 b) {
  return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline float length(Vec3 v) { return std::sqrt(dot(v, v)); }

// v / |v|, or the fallback when the length is zero or not finite.
inline Vec3 normalize_or(Vec3 v, Vec3 fallback) {
  const float len = length(v);
  if (!(len > 0.0f) || !std::isfinite(len)) return fallback;
  return v / len;
}

// The shortest rotation taking unit u onto unit v. Opposite vectors turn by pi about
// z when u is +y and about y otherwise (u +z).
inline Quat arc(Vec3 u, Vec3 v) {
  const float d = dot(u, v);
  if (d > 0.99999976f) return kIdentityQuat;
  if (d < -0.99999976f) return axis_quat(std::fabs(u.y) > 0.5f ? Vec3{0.0f, 0.0f, 1.0f} : Vec3{0.0f, 1.0f, 0.0f}, kPi);
  const Vec3 c = cross(u, v);
  return qnormalize(Quat{1.0f + d, c.x, c.y, c.z});
}

// q v q*, expanded.
inline Vec3 rotate(Quat q, Vec3 v) {
  const Vec3 u{q.x, q.y, q.z};
  const Vec3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

// Corner i (0..7) of the box min..max: bit 0 of i takes max x, bit 1 max y, bit 2 max z.
inline Vec3 box_corner(Vec3 min, Vec3 max, int i) {
  return {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z};
}
// Corners a..end-1 of the box, in order.
inline std::vector<Vec3> box_corners(Vec3 min, Vec3 max, int a, int end) {
  std::vector<Vec3> out;
  for (int i = a; i < end; ++i) out.push_back(box_corner(min, max, i));
  return out;
}

struct Transform {  // 28 bytes: rotation (x, y, z, w), position (x, y, z)
  Quat rot = kIdentityQuat;
  Vec3 pos{0.0f};

  bool operator==(const Transform& o) const {
    return rot.x == o.rot.x && rot.y == o.rot.y && rot.z == o.rot.z && rot.w == o.rot.w &&
           pos == o.pos;
  }
};
static_assert(sizeof(Transform) == 28);

inline Vec3 apply(const Transform& t, Vec3 p) { return t.pos + rotate(t.rot, p); }

// The parent applied after the child.
inline Transform compose(const Transform& parent, const Transform& child) {
  return Transform{qmul(parent.rot, child.rot), apply(parent, child.pos)};
}

inline Transform inverse(const Transform& t) {
  const Quat c = conjugate(t.rot);
  return Transform{c, -rotate(c, t.pos)};
}

// v turned by minus the yaw a about y: world axes into a yawed frame.
inline Vec3 unyaw(Vec3 v, float a) {
  const float s = math::sin(a), c = math::cos(a);
  return Vec3{v.x * c - v.z * s, v.y, v.x * s + v.z * c};
}

// Angle difference wrapped by a remainder of 2 pi, then one step of 2 pi. The remainder of
// an angle smaller than 2 pi is the angle itself, bit for bit, so only larger ones take it.
inline float wrap_angle(float a) {
  constexpr float kTwoPi = 6.2831855f;
  float r = std::fabs(a) < kTwoPi ? a : std::fmod(a, kTwoPi);
  if (r > kPi) r -= kTwoPi;
  else if (r < -kPi) r += kTwoPi;
  return r;
}

}  // namespace kor
