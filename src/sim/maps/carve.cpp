/*
 * Computes weights for single ground points without stored state: one cuts a value to zero off the
 * lake's open ice, the other fades digging out near rectangles.
 */
#include "sim/maps/carve.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/maps/lake.h"

namespace kor::carve {

float lake_ice(float value, float x, float z) {
  if (lake::basin_at(static_cast<double>(x), static_cast<double>(z)) >= 1.0) return 0.0f;
  if (lake::island_at(static_cast<double>(x), static_cast<double>(z)).weight >= 0.05) return 0.0f;
  if (lake::on_causeway(x, z, 0.3f)) return 0.0f;
  return value;
}

float clear_of_boxes(std::span<const GroundRect> rects, float x, float z) {
  float h = std::numeric_limits<float>::infinity();
  for (const GroundRect& r : rects) {
    const float dx = x - std::clamp(x, r.min_x, r.max_x);
    const float dz = z - std::clamp(z, r.min_z, r.max_z);
    h = std::min(h, std::sqrt(dx * dx + dz * dz));
  }
  // Smoothstep from 0.7 to 2.4 m: at 1.55 m both c and the result are 0.5. With no rectangles h is
  // still infinite and clamps to 1.
  const double c = std::clamp((static_cast<double>(h) - 0.7) / 1.7, 0.0, 1.0);
  return static_cast<float>(c * c * (3.0 - 2.0 * c));
}

}  // namespace kor::carve
