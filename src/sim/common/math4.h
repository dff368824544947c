#pragma once
// The exponential and the logarithm of four floats at once, our own, for the effects' many
// particles: within a unit in the last place of the C library's exponential and three of its
// logarithm, each lane the same whatever the others hold. exp1 and log1 are the same functions
// of one float, for the scalar code that must agree with the four-lane code bit for bit; exp8 and
// log8 are exp4 and log4 of eight floats, lane for lane the same, for processors with AVX2 (the
// caller checks).
#include <cmath>

#include <emmintrin.h>
#include <immintrin.h>
#include <xmmintrin.h>

namespace kor::math {
namespace detail {

// ln 2 in two parts, the first of 9 bits, so that n times it is exact for |n| < 2^15.
inline constexpr float kLn2Hi = 0.693359375f;
inline constexpr float kLn2Lo = -2.12194440e-4f;

// The Taylor series of e^r to r^7 / 7! and the odd series of the logarithm, highest term first,
// shared by both widths.
inline constexpr float kExpSeries[] = {1.0f / 5040.0f, 1.0f / 720.0f, 1.0f / 120.0f, 1.0f / 24.0f,
                                       1.0f / 6.0f,    0.5f,          1.0f,          1.0f};
inline constexpr float kLogSeries[] = {2.0f / 7.0f, 2.0f / 5.0f, 2.0f / 3.0f, 2.0f};

inline __m128 pick(__m128 m, __m128 yes, __m128 no) { return _mm_or_ps(_mm_and_ps(m, yes), _mm_andnot_ps(m, no)); }
// 2^e of eight normal exponents.
[[gnu::target("avx2")]] inline __m256 pow2_8(__m256i e) {
  return _mm256_castsi256_ps(_mm256_slli_epi32(_mm256_add_epi32(e, _mm256_set1_epi32(127)), 23));
}

}  // namespace detail

inline __m128 exp4(__m128 x) {
  using namespace detail;
  const __m128 c = _mm_min_ps(_mm_max_ps(x, _mm_set1_ps(-104.0f)), _mm_set1_ps(89.0f));
  // x = n ln 2 + r, |r| <= ln 2 / 2 (the conversion rounds to nearest).
  const __m128i n = _mm_cvtps_epi32(_mm_mul_ps(c, _mm_set1_ps(1.44269504f)));
  const __m128 nf = _mm_cvtepi32_ps(n);
  const __m128 r = _mm_sub_ps(_mm_sub_ps(c, _mm_mul_ps(nf, _mm_set1_ps(kLn2Hi))), _mm_mul_ps(nf, _mm_set1_ps(kLn2Lo)));
  // e^r by its Taylor series to r^7 / 7!.
  __m128 p = _mm_set1_ps(kExpSeries[0]);
#pragma GCC unroll 8
  for (int i = 1; i < 8; ++i) p = _mm_add_ps(_mm_mul_ps(p, r), _mm_set1_ps(kExpSeries[i]));
  // Times 2^n in two steps, each a normal float, so that the result may be subnormal or infinite.
  const __m128i n1 = _mm_srai_epi32(n, 1);
  const __m128i n2 = _mm_sub_epi32(n, n1);
  const auto pow2 = [](__m128i e) { return _mm_castsi128_ps(_mm_slli_epi32(_mm_add_epi32(e, _mm_set1_epi32(127)), 23)); };
  const __m128 y = _mm_mul_ps(_mm_mul_ps(p, pow2(n1)), pow2(n2));
  return pick(_mm_cmpeq_ps(x, x), y, x);  // NaN stays NaN
}

[[gnu::target("avx2")]] inline __m256 exp8(__m256 x) {
  using namespace detail;
  const __m256 c = _mm256_min_ps(_mm256_max_ps(x, _mm256_set1_ps(-104.0f)), _mm256_set1_ps(89.0f));
  const __m256i n = _mm256_cvtps_epi32(_mm256_mul_ps(c, _mm256_set1_ps(1.44269504f)));
  const __m256 nf = _mm256_cvtepi32_ps(n);
  const __m256 r =
      _mm256_sub_ps(_mm256_sub_ps(c, _mm256_mul_ps(nf, _mm256_set1_ps(kLn2Hi))), _mm256_mul_ps(nf, _mm256_set1_ps(kLn2Lo)));
  __m256 p = _mm256_set1_ps(kExpSeries[0]);
#pragma GCC unroll 8
  for (int i = 1; i < 8; ++i) p = _mm256_add_ps(_mm256_mul_ps(p, r), _mm256_set1_ps(kExpSeries[i]));
  const __m256i n1 = _mm256_srai_epi32(n, 1);
  const __m256i n2 = _mm256_sub_epi32(n, n1);
  const __m256 y = _mm256_mul_ps(_mm256_mul_ps(p, pow2_8(n1)), pow2_8(n2));
  return _mm256_blendv_ps(x, y, _mm256_cmp_ps(x, x, _CMP_EQ_OQ));  // NaN stays NaN
}

inline __m128 log4(__m128 x) {
  using namespace detail;
  const __m128i bits = _mm_castps_si128(x);
  // Positive normal finite lanes are worked out here; the others (0, negative, subnormal,
  // infinite, NaN) by the library, one at a time.
  const __m128i ex = _mm_srli_epi32(bits, 23);
  const __m128i plain =
      _mm_andnot_si128(_mm_cmpeq_epi32(ex, _mm_setzero_si128()), _mm_cmplt_epi32(ex, _mm_set1_epi32(255)));
  // x = 2^e m, m within sqrt(1/2) and sqrt(2).
  __m128 m = _mm_castsi128_ps(_mm_or_si128(_mm_and_si128(bits, _mm_set1_epi32(0x007fffff)), _mm_set1_epi32(0x3f800000)));
  __m128 e = _mm_cvtepi32_ps(_mm_sub_epi32(ex, _mm_set1_epi32(127)));
  const __m128 big = _mm_cmpgt_ps(m, _mm_set1_ps(1.41421356f));
  m = pick(big, _mm_mul_ps(m, _mm_set1_ps(0.5f)), m);
  e = _mm_add_ps(e, _mm_and_ps(big, _mm_set1_ps(1.0f)));
  // ln m = 2 atanh s, s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series to s^9.
  const __m128 one = _mm_set1_ps(1.0f);
  const __m128 s = _mm_div_ps(_mm_sub_ps(m, one), _mm_add_ps(m, one));
  const __m128 s2 = _mm_mul_ps(s, s);
  __m128 p = _mm_set1_ps(2.0f / 9.0f);
#pragma GCC unroll 4
  for (const float c : kLogSeries) p = _mm_add_ps(_mm_mul_ps(p, s2), _mm_set1_ps(c));
  __m128 r = _mm_add_ps(_mm_mul_ps(e, _mm_set1_ps(kLn2Hi)), _mm_add_ps(_mm_mul_ps(s, p), _mm_mul_ps(e, _mm_set1_ps(kLn2Lo))));
  const int odd = ~_mm_movemask_ps(_mm_castsi128_ps(plain)) & 0xf;
  if (odd) {
    alignas(16) float in[4], out[4];
    _mm_store_ps(in, x);
    _mm_store_ps(out, r);
    for (int k = 0; k < 4; ++k)
      if (odd & (1 << k)) out[k] = std::log(in[k]);
    r = _mm_load_ps(out);
  }
  return r;
}

[[gnu::target("avx2")]] inline __m256 log8(__m256 x) {
  using namespace detail;
  const __m256i bits = _mm256_castps_si256(x);
  const __m256i ex = _mm256_srli_epi32(bits, 23);
  const __m256i plain = _mm256_andnot_si256(_mm256_cmpeq_epi32(ex, _mm256_setzero_si256()),
                                            _mm256_cmpgt_epi32(_mm256_set1_epi32(255), ex));
  __m256 m = _mm256_castsi256_ps(
      _mm256_or_si256(_mm256_and_si256(bits, _mm256_set1_epi32(0x007fffff)), _mm256_set1_epi32(0x3f800000)));
  __m256 e = _mm256_cvtepi32_ps(_mm256_sub_epi32(ex, _mm256_set1_epi32(127)));
  const __m256 big = _mm256_cmp_ps(m, _mm256_set1_ps(1.41421356f), _CMP_GT_OS);
  m = _mm256_blendv_ps(m, _mm256_mul_ps(m, _mm256_set1_ps(0.5f)), big);
  e = _mm256_add_ps(e, _mm256_and_ps(big, _mm256_set1_ps(1.0f)));
  const __m256 one = _mm256_set1_ps(1.0f);
  const __m256 s = _mm256_div_ps(_mm256_sub_ps(m, one), _mm256_add_ps(m, one));
  const __m256 s2 = _mm256_mul_ps(s, s);
  __m256 p = _mm256_set1_ps(2.0f / 9.0f);
#pragma GCC unroll 4
  for (const float c : kLogSeries) p = _mm256_add_ps(_mm256_mul_ps(p, s2), _mm256_set1_ps(c));
  __m256 r = _mm256_add_ps(_mm256_mul_ps(e, _mm256_set1_ps(kLn2Hi)),
                           _mm256_add_ps(_mm256_mul_ps(s, p), _mm256_mul_ps(e, _mm256_set1_ps(kLn2Lo))));
  const int odd = ~_mm256_movemask_ps(_mm256_castsi256_ps(plain)) & 0xff;
  if (odd) {
    alignas(32) float in[8], out[8];
    _mm256_store_ps(in, x);
    _mm256_store_ps(out, r);
    for (int j = 0; j < 8; ++j)
      if (odd & (1 << j)) out[j] = std::log(in[j]);
    r = _mm256_load_ps(out);
  }
  return r;
}

// Whether this processor runs AVX2 code: the eight-lane paths' check, made once.
inline bool has_avx2() {
  static const bool yes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return yes;
}

inline float exp1(float x) { return _mm_cvtss_f32(exp4(_mm_set1_ps(x))); }
inline float log1(float x) { return _mm_cvtss_f32(log4(_mm_set1_ps(x))); }

}  // namespace kor::math
