#pragma once
// Four vectors or rotations at once, one to a lane, for the mech code that turns many points:
// each lane does the scalar operations of transform.h in their order, so that its result is
// the scalar one bit for bit.
#include <array>

#include <emmintrin.h>
#include <xmmintrin.h>

#include "sim/common/transform.h"

namespace kor::lanes {

struct Lanes3 {
  __m128 x, y, z;
};

struct LanesQuat {
  __m128 x, y, z, w;
};

inline Lanes3 operator+(const Lanes3& a, const Lanes3& b) {
  return {_mm_add_ps(a.x, b.x), _mm_add_ps(a.y, b.y), _mm_add_ps(a.z, b.z)};
}
inline Lanes3 operator-(const Lanes3& a, const Lanes3& b) {
  return {_mm_sub_ps(a.x, b.x), _mm_sub_ps(a.y, b.y), _mm_sub_ps(a.z, b.z)};
}
inline Lanes3 operator*(const Lanes3& a, __m128 k) {
  return {_mm_mul_ps(a.x, k), _mm_mul_ps(a.y, k), _mm_mul_ps(a.z, k)};
}
inline Lanes3 operator/(const Lanes3& a, __m128 k) {
  return {_mm_div_ps(a.x, k), _mm_div_ps(a.y, k), _mm_div_ps(a.z, k)};
}
inline __m128 dot(const Lanes3& a, const Lanes3& b) {
  return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a.x, b.x), _mm_mul_ps(a.y, b.y)), _mm_mul_ps(a.z, b.z));
}
inline Lanes3 cross(const Lanes3& a, const Lanes3& b) {
  return {_mm_sub_ps(_mm_mul_ps(a.y, b.z), _mm_mul_ps(a.z, b.y)), _mm_sub_ps(_mm_mul_ps(a.z, b.x), _mm_mul_ps(a.x, b.z)),
          _mm_sub_ps(_mm_mul_ps(a.x, b.y), _mm_mul_ps(a.y, b.x))};
}

inline Lanes3 splat(Vec3 v) { return {_mm_set1_ps(v.x), _mm_set1_ps(v.y), _mm_set1_ps(v.z)}; }
inline LanesQuat splat(Quat q) { return {_mm_set1_ps(q.x), _mm_set1_ps(q.y), _mm_set1_ps(q.z), _mm_set1_ps(q.w)}; }
inline Lanes3 gather(const std::array<Vec3, 4>& v) {
  return {_mm_setr_ps(v[0].x, v[1].x, v[2].x, v[3].x), _mm_setr_ps(v[0].y, v[1].y, v[2].y, v[3].y),
          _mm_setr_ps(v[0].z, v[1].z, v[2].z, v[3].z)};
}
inline LanesQuat gather(const std::array<Quat, 4>& q) {
  return {_mm_setr_ps(q[0].x, q[1].x, q[2].x, q[3].x), _mm_setr_ps(q[0].y, q[1].y, q[2].y, q[3].y),
          _mm_setr_ps(q[0].z, q[1].z, q[2].z, q[3].z), _mm_setr_ps(q[0].w, q[1].w, q[2].w, q[3].w)};
}
inline std::array<Vec3, 4> scatter(const Lanes3& v) {
  alignas(16) std::array<float, 4> x, y, z;
  _mm_store_ps(x.data(), v.x);
  _mm_store_ps(y.data(), v.y);
  _mm_store_ps(z.data(), v.z);
  return {Vec3{x[0], y[0], z[0]}, Vec3{x[1], y[1], z[1]}, Vec3{x[2], y[2], z[2]}, Vec3{x[3], y[3], z[3]}};
}

// rotate(q, v) lane by lane: v + t w + u x t with t = 2 (u x v).
inline Lanes3 rotate(const LanesQuat& q, const Lanes3& v) {
  const Lanes3 u{q.x, q.y, q.z};
  const Lanes3 t = cross(u, v) * _mm_set1_ps(2.0f);
  return v + t * q.w + cross(u, t);
}

}  // namespace kor::lanes
