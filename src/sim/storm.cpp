/*
 * Projects world positions onto the wind axis, in metres, and compares them with the front's
 * moving leading and trailing edges; an inactive front yields 0.
 */
#include "sim/storm.h"

#include <algorithm>

namespace kor {
namespace {

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
float axis_position(float x, float z) { return x * 0.82110924f + z * -0.57077104f; }

}  // namespace

float StormFront::density_at(float x, float z, float t) const {
  if (!active()) return 0.0f;
  const float lead = (t - start_time) * 9.0f + offset;
  const float a = axis_position(x, z);
  // The ramp behind the leading edge minus the ramp behind the trailing one. With lead 100 and
  // band_width 60, a = 86 gives 0.5 - 0, a = 72 gives 1 - 0 and a = 12 gives 1 - 1 = 0.
  return clamp01((lead - a) / 28.0f) - clamp01((lead - band_width - a) / 28.0f);
}

float StormFront::approach_at(float x, float z, float t) const {
  if (!active()) return 0.0f;
  const float lead = (t - start_time) * 9.0f + offset;
  const float a = axis_position(x, z);
  if (lead - band_width - 28.0f > a) return 0.0f;
  return clamp01(1.0f - (a - lead) / 170.0f);
}

float storm::front_density_on_line(glm::vec3 a, glm::vec3 b, const StormFront& front, float t) {
  float best = 0.0f;
  for (int k = 0; k <= 4; ++k) {
    const float s = static_cast<float>(k) * 0.25f;
    const glm::vec3 p = a + (b - a) * s;
    best = std::max(best, front.density_at(p.x, p.z, t));
  }
  return best;
}

}  // namespace kor
