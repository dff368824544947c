#pragma once
// Point queries of the desert: where the marker above a prop sits, and the
// bearing and elevation from one point to another.
#include <cstdint>

#include <glm/vec3.hpp>

namespace kor {

// A salvage prop standing on its mound.
struct DesertProp {
  float tilt = 0.0f;
  float scale = 1.0f;  // signed: negative mirrors the prop
  float x = 0.0f, y = 0.0f, z = 0.0f;  // y: the ground under the prop
  float yaw = 0.0f;
  float progress = 0.0f;  // 0..1, raised during play
  std::uint8_t flags[2] = {0, 0};  // one of them is the collected flag

  // The marker rises from 1.05 m above the base at progress 0 to 2.15 m at 1.
  glm::vec3 marker_point() const;
};

namespace desert {

struct LookAngles {
  float yaw, pitch;  // radians
};
LookAngles look_angles(glm::vec3 from, glm::vec3 to);

}  // namespace desert
}  // namespace kor
