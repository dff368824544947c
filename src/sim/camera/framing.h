#pragma once
// How far points fall outside a camera's picture, and the byte id step.
#include <cstdint>
#include <optional>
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

// One point with its own screen rectangle and its size.
struct FramedItem {
  glm::vec2 lo{0.0f}, hi{0.0f};
  Vec3 point{0.0f};
  float size = 0.0f;
};
// How far the item lies outside its own rectangle, with no margin, negative inside; 2 x size
// for a point less than 1 deep in the picture.
float item_penalty(const FramedItem& item, const FramingCamera& camera);

// The byte values start..end (both included) still to be walked.
struct ByteRange {
  std::uint8_t start = 0, end = 0;
  bool exhausted = false;  // set once `end` itself has been passed
};
// The next value of the range that `taken` does not hold, the range moved past it; none once
// the range is used up.
std::optional<std::uint8_t> next_free_byte(ByteRange& range, std::span<const std::uint8_t> taken);

}  // namespace kor::framing
