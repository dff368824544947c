// The wind and air beds under every other sound: recorded loops (or filtered noise without
// them) weighed by the motion and weather levels, with gusts, a slow wander and a flutter.
#include <algorithm>
#include <cmath>

#include "audio/engine.h"

namespace kor::audio {

// Gust shape and filter tuning are refreshed every 16 frames, while the smoothers step on each
// call. Random draws come from grain_rng, which the turn and pose sounds also use, so an added or
// dropped draw changes the later ones.
std::array<float, 2> Engine::wind_and_air() {
  if (bed_clock % 16 == 0) {
    const float dt = 16.0f / rate;
    // A gust is under way, or a pause is running out, or a new gust is drawn. Rise and fall start
    // at zero, so the first gust waits out the initial gust_wait.
    if (gust_clock < gust_rise + gust_fall) {
      gust_clock += dt;
      float shape;
      if (gust_clock < gust_rise) {
        const float x = gust_clock / gust_rise;
        shape = x * x * (3.0f - 2.0f * x);
      } else {
        // Without the limit at 1, a step past the end of the fall would square back to a level
        // above zero.
        const float x = std::min((gust_clock - gust_rise) / gust_fall, 1.0f);
        shape = (1.0f - x) * (1.0f - x);
      }
      gust_env = shape * gust_peak;
      if (gust_clock >= gust_rise + gust_fall) gust_wait = 4.0f + 15.0f * unit(grain_rng);
    } else if (gust_wait > 0.0f) {
      gust_wait -= dt;
    } else {
      const float u1 = unit(grain_rng);
      const float u2 = unit(grain_rng);
      const float u3 = unit(grain_rng);
      gust_clock = 0.0f;
      gust_rise = 1.0f + u1;
      gust_fall = 2.0f + 2.0f * u2;
      gust_peak = 0.5f + 0.5f * u3;
    }
    const float w = std::isnan(gust_env) ? wind.value : std::max(wind.value, gust_env);
    // The centre moves from 304 Hz at w = 0 to 532 Hz at w = 1.
    for (Svf& f : wind_filters) f.tune_k((0.6f * w + 0.8f) * 380.0f, 2.0f, rate);
    if (bed_a) {
      for (Svf& f : bed_a_filters) f.tune_k(3800.0f * w + 700.0f, 1.6666666f, rate);
    }
  }
  if (bed_clock % 4096 == 0) wander.target = 0.75f + 0.5f * unit(grain_rng);
  if (bed_clock % 768 == 0) bed_flutter.target = 1.0f + (0.6f * wind.value + 0.25f) * bipolar(grain_rng);
  bed_clock += 1;
  wind.step();
  wind_bed.step();
  wander.step();
  gust_bed.step();
  bed_flutter.step();

  const bool recorded = beds_on && bed_a.has_value();
  std::array<float, 2> wind_lr{};
  std::array<float, 2> air_lr{};
  auto noise_air = [&] {
    // High-passing and then low-passing the noise leaves a band between the two corners that the
    // OpenGround command moves.
    for (int side = 0; side < 2; ++side) {
      const float b = bipolar(grain_rng);
      const float high = bed_filters[static_cast<std::size_t>(side)].run(b).high;
      air_lr[static_cast<std::size_t>(side)] = bed_filters[static_cast<std::size_t>(side) + 2].run(high).low;
    }
  };
  if (!recorded) {
    for (std::size_t side = 0; side < 2; ++side) {
      const float b = bipolar(grain_rng);
      const float level = wind_noise[side].run(b);
      wind_lr[side] = wind_filters[side].run(level * 3.5f).band;
    }
    noise_air();
  } else {
    const float w = std::isnan(gust_env) ? wind.value : std::max(wind.value, gust_env);
    const float q = 0.92f + 0.22f * w;
    const float h = 1.0f + 0.8f * w;
    wind_lr[0] = bed_a_filters[0].run(bed_a->heads[0].next_looped(q)).low * h;
    // The right head runs 3% slower, so the two sides keep drifting apart.
    wind_lr[1] = bed_a_filters[1].run(bed_a->heads[1].next_looped(q * 0.97f)).low * h;
    if (open_ground || !bed_b || !bed_c) {
      noise_air();
    } else {
      for (std::size_t side = 0; side < 2; ++side) {
        const float c = bed_c->heads[side].next_looped(1.0f);
        const float b = bed_b->heads[side].next_looped(1.0f);
        // Crossfade by wind: at w = 0.25 a quarter comes from bed_c and three quarters from bed_b.
        air_lr[side] = (c * w + b * (1.0f - w)) * 2.8f;
      }
    }
  }
  const float wind_gain = (wind_bed.value + 0.15f * gust_env) * wander.value;
  const float air_gain = gust_bed.value * std::max(bed_flutter.value, 0.0f);
  // 0.8 and 0.6 square to a sum of 1, so mixing left into right keeps the power of unrelated
  // signals.
  return {wind_lr[0] * wind_gain + air_lr[0] * air_gain,
          (0.8f * wind_lr[1] + 0.6f * wind_lr[0]) * wind_gain + (0.8f * air_lr[1] + 0.6f * air_lr[0]) * air_gain};
}

}  // namespace kor::audio
