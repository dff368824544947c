// The trample and burn mark maps: what the fight does to the ground's surface
// without changing its shape.
#include <algorithm>
#include <cmath>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using terrain::kMarkGrid;
using terrain::kMarkScale;

// Inclusive mark-cell range covering [g - r, g + r]; empty when lo > hi.
struct Span {
  int lo, hi;
};
// A span off the map comes out empty: g = -10 with r = 3 gives lo 0 and hi -7, so the caller's
// loops do not run.
Span mark_span(float g, float r) {
  return {std::max(sat_floor<int>(g - r), 0), std::min(sat_cast<int>(std::ceil(g + r)), kMarkGrid - 1)};
}

// Clamping comes before the cast, which drops the fraction: 254.9 becomes 254.
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(sat_cast<int>(std::clamp(v, 0.0f, 255.0f)));
}

}  // namespace

namespace terrain {

// Strength falls off as 1 - q², so 200 at the centre leaves 150 at half the radius.
void stamp_mark(Terrain& t, float x, float z, float radius, std::uint8_t strength) {
  const float gx = (x + 260.0f) * kMarkScale;
  const float gz = (z + 260.0f) * kMarkScale;
  const float rc = radius * kMarkScale;
  const Span cols = mark_span(gx, rc);
  const Span rows = mark_span(gz, rc);
  for (int j = rows.lo; j <= rows.hi; ++j) {
    for (int i = cols.lo; i <= cols.hi; ++i) {
      const float di = static_cast<float>(i) - gx;
      const float dj = static_cast<float>(j) - gz;
      const float q = std::sqrt(di * di + dj * dj) / rc;
      if (q > 1.0f) continue;
      const std::uint8_t v = to_byte((1.0f - q * q) * static_cast<float>(strength));
      // marks holds two bytes a cell, trample first and burn second.
      std::uint8_t& trample =
          t.marks[(static_cast<std::size_t>(j) * kMarkGrid + static_cast<std::size_t>(i)) * 2];
      // Taking the larger value means repeated stamps on one spot do not build up.
      trample = std::max(trample, v);
    }
  }
  t.marks_dirty = true;
}

void fade_marks(Terrain& t, float elapsed) {
  // Calls add up until a second has passed, then one fade step runs. The clock restarts from 0, so
  // a single call with 2.5 seconds still fades once.
  t.mark_clock += elapsed;
  if (t.mark_clock < 1.0f) return;
  t.mark_clock = 0.0f;
  bool changed = false;
  // Shared by both loops: the vector loop leaves c at kMarkCells, so the scalar loop does the work
  // only in builds without SSE2.
  std::size_t c = 0;
#if defined(__SSE2__)
  // Eight cells a vector, a cell's (trample, burn) pair one 16-bit lane: the same integer steps.
  static_assert(kMarkCells % 16 == 0);
  const __m128i zero = _mm_setzero_si128(), one = _mm_set1_epi16(1), low = _mm_set1_epi16(0xFF);
  __m128i any = zero;
  auto fade = [&](__m128i m, __m128i floor) {
    const __m128i trample = _mm_and_si128(m, low), burn = _mm_srli_epi16(m, 8);
    const __m128i burnt = _mm_cmpgt_epi16(burn, floor);
    // Gathered from the values before fading, matching the scalar tests that set changed.
    any = _mm_or_si128(any, _mm_or_si128(_mm_cmpgt_epi16(trample, zero), burnt));
    // (burn - floor) / 20 for 0 .. 255 as (d * 3277) >> 16.
    const __m128i step = _mm_max_epi16(_mm_mulhi_epu16(_mm_sub_epi16(burn, floor), _mm_set1_epi16(3277)), one);
    const __m128i faded = _mm_max_epi16(_mm_sub_epi16(burn, step), floor);
    // Lanes with burn at or below the floor must keep their value. There burn - floor is not
    // positive, the unsigned multiply makes no sensible step, and faded would lift burn up to the
    // floor.
    const __m128i b = _mm_or_si128(_mm_and_si128(burnt, faded), _mm_andnot_si128(burnt, burn));
    return _mm_or_si128(_mm_subs_epu16(trample, _mm_set1_epi16(3)), _mm_slli_epi16(b, 8));
  };
  // Sixteen cells a turn are 32 mark bytes, or two vectors, and 16 floor bytes, which unpacking
  // with zero widens to match the lanes.
  for (; c < kMarkCells; c += 16) {
    auto* m = reinterpret_cast<__m128i*>(t.marks.data() + c * 2);
    const __m128i floors = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t.burn_floor.data() + c));
    _mm_storeu_si128(m, fade(_mm_loadu_si128(m), _mm_unpacklo_epi8(floors, zero)));
    _mm_storeu_si128(m + 1, fade(_mm_loadu_si128(m + 1), _mm_unpackhi_epi8(floors, zero)));
  }
  changed = _mm_movemask_epi8(any) != 0;
#endif
  for (; c < kMarkCells; ++c) {
    std::uint8_t& trample = t.marks[c * 2];
    std::uint8_t& burn = t.marks[c * 2 + 1];
    const std::uint8_t floor = t.burn_floor[c];
    if (trample > 0) {
      trample = static_cast<std::uint8_t>(std::max(trample - 3, 0));
      changed = true;
    }
    if (burn > floor) {
      // A twentieth of the excess, but at least 1 so that burn does reach its floor: with floor
      // 20, burn 120 drops to 115 and burn 25 to 24.
      const int step = std::max((burn - floor) / 20, 1);
      burn = static_cast<std::uint8_t>(std::max(burn - step, static_cast<int>(floor)));
      changed = true;
    }
  }
  if (changed) t.marks_dirty = true;
}

}  // namespace terrain

// Writes two values per cell: the visible burn, and the floor below which fade_marks will not take
// it.
void Terrain::scorch(float x, float z, float strength) {
  // NaN strength burns like the weakest blast rather than poisoning the range.
  const float k = math::cbrt(strength > 0.05f ? strength : 0.05f);
  // Reach grows with the cube root of strength: 8 gives k = 2 and 80 m.
  const float reach = 40.0f * k;
  const float gx = (x + 260.0f) * kMarkScale;
  const float gz = (z + 260.0f) * kMarkScale;
  const float rc = reach * kMarkScale;
  // Past the far border lo is held at the last row, so that row is still visited; the distance
  // test below rejects its cells.
  const Span rows{std::min(std::max(sat_floor<int>(gz - rc), 0), kMarkGrid - 1),
                  std::min(sat_cast<int>(std::ceil(gz + rc)), kMarkGrid - 1)};
  const Span cols{std::min(std::max(sat_floor<int>(gx - rc), 0), kMarkGrid - 1),
                  std::min(sat_cast<int>(std::ceil(gx + rc)), kMarkGrid - 1)};
  for (int j = rows.lo; j <= rows.hi; ++j) {
    for (int i = cols.lo; i <= cols.hi; ++i) {
      const float d =
          math::hypot(static_cast<float>(i) + 0.5f - gx, static_cast<float>(j) + 0.5f - gz) / kMarkScale;
      // At least 1 m, so the power below stays finite at the centre.
      const float dist = std::max(d, 1.0f);
      if (dist > reach) continue;
      float intensity = 2.4f * k * math::pow(k * 10.0f / dist, 2.2f);
      // Squeezes the value into 0..1. For k = 1 at 10 m, 2.4 becomes about 0.83, a burn of 211.
      intensity = intensity / (intensity + 0.5f);
      const std::size_t c = static_cast<std::size_t>(j) * kMarkGrid + static_cast<std::size_t>(i);
      std::uint8_t& burn = marks[c * 2 + 1];
      burn = std::max(burn, to_byte(intensity * 255.0f));
      const float t = std::clamp((intensity - 0.2f) / 0.62f, 0.0f, 1.0f);
      // Only intensity above about 0.48 leaves a lasting burn. It starts near 51 and tops out at
      // 209, so the 211 of the case above fades by 2 at most.
      const float u = std::clamp((t - 0.45f) / 0.55f, 0.0f, 1.0f);
      const std::uint8_t lasting = u > 0.0f ? to_byte((u * 0.62f + 0.2f) * 255.0f) : 0;
      burn_floor[c] = std::max(burn_floor[c], lasting);
    }
  }
  marks_dirty = true;
}

}  // namespace kor
