/*
 * Walks the circles in list order and returns at the first that is too close or in the way, so an
 * earlier entry wins over a nearer later one; with no match the input velocity comes back
 * unchanged.
 */
#include "sim/mech/obstacles.h"

#include <algorithm>
#include <cmath>

namespace kor::obstacles {
namespace {

bool usable(float inv) { return inv > 0.0f && std::isfinite(inv); }

}  // namespace

Velocity steer_around(std::span<const ObstacleCircle> list, float px, float pz, float vx, float vz) {
  const float v = std::sqrt(vx * vx + vz * vz);
  if (v < 0.001f || list.empty()) return {vx, vz};
  const float fx = vx / v, fz = vz / v;
  const Velocity keep{v * fx, v * fz};

  for (const ObstacleCircle& c : list) {
    const float g = 1.2f * c.radius + 2.4f;
    const float hx = c.x - px, hz = c.z - pz;
    const float l = std::sqrt(hx * hx + hz * hz);
    // A radius of 2 gives g = 4.8, so the push straight out starts within 4.56 of the centre.
    if (0.95f * g > l) {
      const float inv = 1.0f / l;
      // At the exact centre l is 0 and inv infinite: there is no way out to pick, so the heading
      // stays.
      if (!usable(inv)) return keep;
      return {v * (-hx * inv), v * (-hz * inv)};
    }
    const float a = fx * hx + fz * hz;
    if (!(a > 0.0f && a < g + 14.0f)) continue;
    const float ox = hx - a * fx, oz = hz - a * fz;
    const float o = std::sqrt(ox * ox + oz * oz);
    if (!(o < g)) continue;
    // Dead ahead k is 1 and the path turns fully sideways; at the rim k is 0 and the mix is 0.4
    // sideways to 1 forward.
    const float k = std::clamp(1.0f - o / g, 0.0f, 1.0f);
    const float sl = std::max(l, 0.001f);
    float sx = -hz / sl, sz = hx / sl;
    if (fx * sx + fz * sz < 0.0f) {
      sx = -sx;
      sz = -sz;
    }
    const float bx = (k + 0.4f) * sx + (1.0f - k) * fx;
    const float bz = (k + 0.4f) * sz + (1.0f - k) * fz;
    const float inv = 1.0f / std::sqrt(bx * bx + bz * bz);
    if (!usable(inv)) return keep;
    return {v * bx * inv, v * bz * inv};
  }
  return {vx, vz};
}

}  // namespace kor::obstacles
