#pragma once
// How far points fall outside a camera's picture.
#include <span>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "sim/common/transform.h"

namespace kor::framing {

// A camera as framing sees it: its axes, the depth its picture starts at, and the picture's
// centre and scale on each axis (screen units per unit of offset over depth).
struct FramingCamera {
  Vec3 forward{0.0f, 0.0f, 1.0f}, right{1.0f, 0.0f, 0.0f}, up{0.0f, 1.0f, 0.0f};
  float near = 0.0f;
  glm::vec2 centre{0.0f}, scale{1.0f};
};

// The largest penalty over points (x, y, z measured from the eye, and a weight) for the screen
// rectangle lo..hi, starting from `start`: how far a point lies outside the rectangle widened by
// (1 - weight) x 4, negative inside; 2 x weight for a point less than 1 deep in the picture. A
// value that is not a number never counts.
float penalty(std::span<const glm::vec4> points, const FramingCamera& camera, glm::vec2 lo, glm::vec2 hi, float start);

}  // namespace kor::framing
