#pragma once
// Numeric helpers shared by the simulation: saturating float-to-integer conversion
// (NaN gives 0) and addition, and the tick length.
#include <bit>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>

namespace kor {

inline constexpr float kDt = 1.0f / 60.0f;     // one tick, f32 (0.016666668)
inline constexpr double kDt64 = 1.0 / 60.0;    // the world clock's step

// Truncates toward zero, saturating at the type's bounds; NaN gives 0.
template <std::integral I, std::floating_point F>
constexpr I sat_cast(F v) {
  if (!(v == v)) return 0;
  constexpr auto lo = static_cast<F>(std::numeric_limits<I>::min());
  // The upper bound as a float may round up past the max; compare with >= on it.
  constexpr auto hi = static_cast<F>(std::numeric_limits<I>::max());
  if (v <= lo) return std::numeric_limits<I>::min();
  if (v >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(v);
}

// Truncates toward zero within [lo, hi], bounds a float holds exactly; NaN gives lo.
template <std::integral I, std::floating_point F>
constexpr I clamped_cast(F v, I lo, I hi) {
  if (!(v > static_cast<F>(lo))) return lo;
  if (v >= static_cast<F>(hi)) return hi;
  return static_cast<I>(v);
}

// The sum, saturating at the type's bounds.
constexpr std::int32_t sat_add(std::int32_t a, std::int32_t b) {
  return sat_cast<std::int32_t>(static_cast<double>(a) + static_cast<double>(b));
}

// Floor, saturating; NaN gives 0.
template <std::integral I, std::floating_point F>
I sat_floor(F v) {
  return sat_cast<I>(std::floor(v));
}

// A total order on floats for sorting (-NaN < -inf < ... < -0 < +0 < ... < +inf < NaN).
inline bool total_less(float a, float b) {
  auto key = [](float f) {
    std::int32_t i = std::bit_cast<std::int32_t>(f);
    return i ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(i >> 31) >> 1);
  };
  return key(a) < key(b);
}
inline bool total_less(double a, double b) {
  auto key = [](double f) {
    std::int64_t i = std::bit_cast<std::int64_t>(f);
    return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
  };
  return key(a) < key(b);
}

}  // namespace kor
