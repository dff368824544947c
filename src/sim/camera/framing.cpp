#include "sim/camera/framing.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace kor::framing {

float penalty(std::span<const glm::vec4> points, const FramingCamera& camera, glm::vec2 lo, glm::vec2 hi, float start) {
  float most = start;
  for (const glm::vec4& q : points) {
    const Vec3 p{q.x, q.y, q.z};
    const float depth = glm::dot(p, camera.forward) - camera.near;
    float value = 2.0f * q.w;
    if (!(depth < 1.0f)) {
      const float margin = (1.0f - std::clamp(q.w, 0.0f, 1.0f)) * 4.0f;
      const glm::vec2 s = (glm::vec2{glm::dot(p, camera.right), glm::dot(p, camera.up)} - camera.centre) /
                          (depth * camera.scale);
      const glm::vec2 out = glm::max((lo - margin) - s, s - (hi + margin));
      value = std::max(out.x, out.y);
    }
    if (value > most) most = value;
  }
  return most;
}

}  // namespace kor::framing
