#pragma once
// The small signal blocks every part of the engine is built from: a state-variable filter, a
// one-pole low-pass, a smoothed parameter, a delay line, the band-limited step, the xorshift
// generator and saturating float-to-integer conversions.
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <vector>

namespace kor::audio {

inline constexpr float kTwoPi = 2.0f * std::numbers::pi_v<float>;
inline constexpr float kPi = std::numbers::pi_v<float>;

inline bool finite(float x) { return std::isfinite(x); }

// Saturating conversions: negative and NaN give 0.
inline std::uint32_t sat_u32(float x) {
  if (!(x > 0.0f)) return 0;
  if (x >= 4294967296.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(x);
}
inline std::uint64_t sat_u64(double x) {
  if (!(x > 0.0)) return 0;
  if (x >= 18446744073709551616.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(x);
}

// 32-bit xorshift: unit values (x >> 8) * 2^-24 in [0, 1), bipolar 2u - 1.
inline std::uint32_t xorshift(std::uint32_t& s) {
  s ^= s << 13;
  s ^= s >> 17;
  s ^= s << 5;
  return s;
}
inline float unit_of(std::uint32_t s) { return static_cast<float>(s >> 8) * (1.0f / 16777216.0f); }
inline float unit(std::uint32_t& s) { return unit_of(xorshift(s)); }
inline float bipolar(std::uint32_t& s) { return 2.0f * unit(s) - 1.0f; }

// Coefficient of a time constant in seconds at a rate.
inline float tau_coef(float tau, float rate) { return 1.0f - std::exp(-1.0f / (tau * rate)); }
// Coefficient of a one-pole low-pass at fc.
inline float pole_coef(float fc, float rate) { return 1.0f - std::exp(-kTwoPi * fc / rate); }

float poly_blep(float t, float dt);

struct SvfOut {
  float low, band, high;
};

struct Svf {
  float ic1 = 0.0f, ic2 = 0.0f;
  float k = 1.0f, a1 = 0.0f, a2 = 0.0f, a3 = 0.0f;

  void tune(float cutoff, float q, float rate);  // k = 1 / max(q, 0.05)
  void tune_k(float cutoff, float k_value, float rate);
  SvfOut run(float x) {
    const float d = x - ic2;
    const float band = a1 * ic1 + a2 * d;
    const float low = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * band - ic1;
    ic2 = 2.0f * low - ic2;
    return {low, k * band, x - k * band - low};
  }
};

struct OnePole {
  float state = 0.0f, coef = 0.0f;
  float run(float x) {
    state += (x - state) * coef;
    return state;
  }
};

struct Smoothed {
  float value = 0.0f, target = 0.0f, coef = 0.0f;
  static Smoothed make(float start, float tau, float rate) { return {start, start, tau_coef(tau, rate)}; }
  float step() {
    value += (target - value) * coef;
    return value;
  }
};

// Brown noise {level, input, leak}: level = (level + b * input) * leak.
struct Brown {
  float level = 0.0f, input = 0.0f, leak = 1.0f;
  static Brown make(float input) { return {0.0f, input, 1.0f / (1.0f + input)}; }
  float run(float b) {
    level = (level + b * input) * leak;
    return level;
  }
};

class DelayLine {
 public:
  explicit DelayLine(std::size_t length = 1) : buf_(length < 1 ? 1 : length, 0.0f) {}
  std::size_t len() const { return buf_.size(); }
  std::size_t pos() const { return pos_; }
  float at(std::size_t i) const { return buf_[i]; }
  float& at(std::size_t i) { return buf_[i]; }
  float& current() { return buf_[pos_]; }
  void advance() {
    if (++pos_ == buf_.size()) pos_ = 0;
  }

 private:
  std::vector<float> buf_;
  std::size_t pos_ = 0;
};

// Cutoffs are limited to [10 Hz, 0.45 rate]; a rate below that range is a broken invariant.
float limit_cutoff(float cutoff, float rate);

}  // namespace kor::audio
