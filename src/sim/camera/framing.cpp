/*
 * Measures how far weighted points and single items fall outside a screen rectangle, and hands out
 * unused byte values from a range. Both penalties share one projection, in which a negative result
 * means inside with room to spare. The byte search advances its range in place, so a later call
 * continues where the last one stopped.
 */
#include "sim/camera/framing.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace kor::framing {
namespace {

// How far p lies outside lo..hi widened by `margin` on the larger screen axis; `behind` when
// it is less than 1 deep in the picture.
float outside(Vec3 p, const FramingCamera& camera, glm::vec2 lo, glm::vec2 hi, float margin, float behind) {
  const float depth = glm::dot(p, camera.forward) - camera.near;
  if (depth < 1.0f) return behind;
  const glm::vec2 s =
      (glm::vec2{glm::dot(p, camera.right), glm::dot(p, camera.up)} - camera.centre) / (depth * camera.scale);
  const glm::vec2 out = glm::max((lo - margin) - s, s - (hi + margin));
  return std::max(out.x, out.y);
}

}  // namespace

float penalty(std::span<const glm::vec4> points, const FramingCamera& camera, glm::vec2 lo, glm::vec2 hi, float start) {
  float most = start;
  for (const glm::vec4& q : points) {
    // Light points get a wider rectangle: weight 0.75 adds 1 on each side.
    const float margin = (1.0f - std::clamp(q.w, 0.0f, 1.0f)) * 4.0f;
    const float value = outside(Vec3{q.x, q.y, q.z}, camera, lo, hi, margin, 2.0f * q.w);
    if (value > most) most = value;
  }
  return most;
}

float item_penalty(const FramedItem& item, const FramingCamera& camera) {
  return outside(item.point, camera, item.lo, item.hi, 0.0f, 2.0f * item.size);
}

std::optional<std::uint8_t> next_free_byte(ByteRange& range, std::span<const std::uint8_t> taken) {
  while (!range.exhausted && range.start <= range.end) {
    const std::uint8_t v = range.start;
    // The last value is flagged instead of stepped past, since incrementing 255 would wrap to 0
    // and the search would never end.
    if (v == range.end)
      range.exhausted = true;
    else
      ++range.start;
    if (std::find(taken.begin(), taken.end(), v) == taken.end()) return v;
  }
  return std::nullopt;
}

}  // namespace kor::framing
