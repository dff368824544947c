/*
 * Two octaves of value noise, sampled at a point that shifts with time, set the speed, and a
 * slower noise in time alone turns the direction.
 */
#include "sim/weather/weather.h"

#include <algorithm>

#include "sim/common/math.h"
#include "sim/common/noise.h"

namespace kor::weather {

glm::vec2 wind_vector(float x, float z, double t) {
  const double f = 1.6 * t;
  const double gx = static_cast<double>(x) * 0.7 * 0.017 + (-0.82110924673071373 * f) * 0.15;
  const double gz = static_cast<double>(z) * 0.7 * 0.017 + (0.57077106175183756 * f) * 0.15;
  const double v = 0.65 * noise::value2d(gx, gz) + 0.35 * noise::value2d(2.3 * gx + 3.1, 2.3 * gz + 1.7);
  // Noise of 0.5 or less gives 8 m/s, 0.66 gives s = 0.5 and 14 m/s, and 0.82 or more gives 20.
  const auto s = static_cast<float>(std::clamp((v - 0.5) / 0.31999999999999995, 0.0, 1.0));
  const float speed = s * s * (3.0f - 2.0f * s) * 12.0f + 8.0f;
  const double h = noise::value2d(0.013 * t, 3.7);
  const float angle = static_cast<float>(h - 0.5) * 0.18f;
  const float sa = math::sin(angle);
  const float ca = math::cos(angle);
  return {(0.57077104f * sa + 0.82110924f * ca) * speed, speed * (0.82110924f * sa - 0.57077104f * ca)};
}

}  // namespace kor::weather
