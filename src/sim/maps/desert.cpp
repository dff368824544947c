/*
 * Answers two point queries: a marker's place from dig progress, and the yaw and pitch from one
 * point to another.
 */
#include "sim/maps/desert.h"

#include <algorithm>
#include <cmath>

#include "sim/common/math.h"

namespace kor {

glm::vec3 DesertProp::marker_point() const {
  const float b = std::clamp(progress, 0.0f, 1.0f);
  // The squared remainder slows the rise towards the end: half progress already gives 1.875 m of
  // the final 2.15.
  const float rest = 1.0f - b;
  return {x, y + (0.35f - 1.1f * (rest * rest)) + 1.8f, z};
}

namespace desert {

LookAngles look_angles(glm::vec3 from, glm::vec3 to) {
  const float dx = to.x - from.x;
  const float dz = to.z - from.z;
  const float flat = std::sqrt(dx * dx + dz * dz);
  return {math::atan2(dx, dz), math::atan2(to.y - from.y, std::max(flat, 0.001f))};
}

}  // namespace desert
}  // namespace kor
