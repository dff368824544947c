#pragma once
// Geometry for the medal emblems, in emblem units (centre at the origin, y down, so angle 0 points
// right and growing angles turn clockwise on screen): points along an arc, and the five tips of a
// star cut into triangles. Each list is allocated once at its final size: emblems are rebuilt every
// frame a screen shows them.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace kor::medals {

// One shape of an emblem; kind 0 is a closed polygon filled with the pass's colour, no outline.
struct EmblemShape {
  std::int32_t kind = 0;
  std::vector<glm::vec2> points;
};

// One point per step index from `first` to `last` inclusive, at a0 + (a1 - a0) * i / n on the
// circle; empty when last < first.
std::vector<glm::vec2> arc_points(glm::vec2 centre, float r, float a0, float a1, std::size_t n, std::size_t first,
                                  std::size_t last);

// A star ring: ten points once round, tips at the even positions and notches between them.
using StarRing = std::array<glm::vec2, 10>;
// Appends one triangle (tip, the notch after it, the notch before it) per tip in [first, end).
void star_tips(const StarRing& ring, std::size_t first, std::size_t end, std::vector<EmblemShape>& out);

}  // namespace kor::medals
