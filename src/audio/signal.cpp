/*
 * Computes the band-limited step correction and turns a cutoff and damping into the coefficients
 * that Svf::run applies to each sample.
 */
#include "audio/signal.h"

#include <algorithm>

#include "base/error.h"

namespace kor::audio {

float poly_blep(float t, float dt) {
  if (t < dt) {
    const float x = t / dt;
    return 2.0f * x - x * x - 1.0f;
  }
  if (t > 1.0f - dt) {
    const float x = (t - 1.0f) / dt;
    return x * x + 2.0f * x + 1.0f;
  }
  return 0.0f;
}

float limit_cutoff(float cutoff, float rate) {
  const float top = 0.45f * rate;
  // The negated test also catches a NaN rate; below about 22.2 Hz the top would fall under clamp's
  // lower bound.
  if (!(top >= 10.0f)) panic("audio: a sample rate below the filters' range");
  return std::clamp(cutoff, 10.0f, top);
}

void Svf::tune_k(float cutoff, float k_value, float rate) {
  const float c = limit_cutoff(cutoff, rate);
  const float g = std::tan(kPi * c / rate);
  k = k_value;
  a1 = 1.0f / (1.0f + g * (g + k));
  a2 = g * a1;
  a3 = g * a2;
}

void Svf::tune(float cutoff, float q, float rate) { tune_k(cutoff, 1.0f / std::max(q, 0.05f), rate); }

}  // namespace kor::audio
