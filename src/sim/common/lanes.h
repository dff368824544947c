#pragma once
// Four floats at a time, as SSE lanes. Each helper is the operation of the scalar code it stands
// for, lane by lane (the comparisons and picks of std::min, std::max and std::clamp included),
// so that a lane holds what the scalar code gives, bit for bit. +, -, * and / of two V are the
// compiler's lane-wise float operations (those of _mm_add_ps and the others).
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include <emmintrin.h>
#include <xmmintrin.h>

namespace kor::lanes {

using V = __m128;

inline V vs(float x) { return _mm_set1_ps(x); }
inline V both(V a, V b) { return _mm_and_ps(a, b); }
inline V either(V a, V b) { return _mm_or_ps(a, b); }
inline V lt(V a, V b) { return _mm_cmplt_ps(a, b); }
inline V le(V a, V b) { return _mm_cmple_ps(a, b); }
inline V gt(V a, V b) { return _mm_cmpgt_ps(a, b); }
inline V ge(V a, V b) { return _mm_cmpge_ps(a, b); }
inline V vnot(V m) { return _mm_xor_ps(m, _mm_castsi128_ps(_mm_set1_epi32(-1))); }
inline V vneg(V a) { return _mm_xor_ps(a, _mm_set1_ps(-0.0f)); }     // unary minus
inline V vabs(V a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }  // std::fabs
inline V vsqrt(V a) { return _mm_sqrt_ps(a); }
inline V vsel(V m, V yes, V no) { return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no)); }
inline V vmin(V a, V b) { return _mm_min_ps(b, a); }  // std::min(a, b): b where b < a, else a
inline V vmax(V a, V b) { return _mm_max_ps(b, a); }  // std::max(a, b): b where a < b, else a
inline V vclamp01(V t) {                               // std::clamp(t, 0, 1): NaN stays
  t = vsel(lt(vs(1.0f), t), vs(1.0f), t);
  return vsel(lt(t, vs(0.0f)), vs(0.0f), t);
}
inline V vsmooth(V t) { return (vs(3.0f) - vs(2.0f) * t) * (t * t); }
inline V finite4(V a) { return lt(vabs(a), vs(INFINITY)); }  // std::isfinite
inline V vload(const float* p) { return _mm_loadu_ps(p); }
inline void vstore(float* p, V v) { _mm_storeu_ps(p, v); }
inline int bits(V m) { return _mm_movemask_ps(m); }

// All ones in the lanes whose bit is set.
inline constexpr auto kLaneMasks = [] {
  std::array<std::array<std::uint32_t, 4>, 16> m{};
  for (std::size_t b = 0; b < 16; ++b)
    for (std::size_t k = 0; k < 4; ++k) m[b][k] = b & (1u << k) ? 0xffffffffu : 0u;
  return m;
}();
inline V lanes_of(int lanes) {
  return _mm_loadu_ps(reinterpret_cast<const float*>(kLaneMasks[static_cast<std::size_t>(lanes)].data()));
}

// Four floats written one by one, as lanes: put together from four single loads, since one load
// over the four stores would wait for all of them to land.
inline V lanes_from(const float* a) {
  return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(a + 1)),
                       _mm_unpacklo_ps(_mm_load_ss(a + 2), _mm_load_ss(a + 3)));
}
// Four floats, one from each of four places.
inline V lanes_at(const float* a, const float* b, const float* c, const float* d) {
  return _mm_movelh_ps(_mm_unpacklo_ps(_mm_load_ss(a), _mm_load_ss(b)), _mm_unpacklo_ps(_mm_load_ss(c), _mm_load_ss(d)));
}

}  // namespace kor::lanes
