#pragma once
// The small fixed records a frame hands the renderer's uniform block from the live map
// features: the wind farm's storm sky, the volcano's plumes and vents; and the plumes'
// optical depth along a line of sight. Pure reads of a World; a record whose feature
// the map lacks comes back with its tag 0.
#include <array>
#include <cstdint>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "sim/common/transform.h"

namespace kor {

struct World;

struct SkyUniform {  // 20 bytes
  std::uint32_t present = 0;
  float flash = 0.0f;  // 0..1
  float shade = 0.0f;  // 0.45..0.85
  float wind_x = 0.0f, wind_z = 0.0f;
};

struct PlumeUniform {  // 84 bytes
  std::uint32_t present = 0;
  std::array<glm::vec4, 4> plumes{};  // centre xyz, radius
  glm::vec4 thickness{0.0f};          // 0..1, 0 none
};

struct VentUniform {  // 84 bytes
  std::uint32_t present = 0;
  std::array<glm::vec4, 5> vents{};  // x, z, reach of the cracks (0 none), glow 0..1
};

namespace fx {
// t the frame's render time, eye the camera's (x, z).
SkyUniform sky_uniform(const World& w, float t, glm::vec2 eye);
}  // namespace fx

namespace volcano {
PlumeUniform plume_uniform(const World& w, float t);
VentUniform vent_uniform(const World& w, float t);
// 0..1.7: how much the plumes hide the segment from a to b.
float plume_occlusion(const World& w, Vec3 a, Vec3 b);
}  // namespace volcano

}  // namespace kor
