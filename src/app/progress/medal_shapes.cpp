/*
 * Computes the points of arcs and the triangles of star tips from which medal emblems are drawn.
 */
#include "app/progress/medal_shapes.h"

#include <cmath>

namespace kor::medals {

std::vector<glm::vec2> arc_points(glm::vec2 centre, float r, float a0, float a1, std::size_t n, std::size_t first,
                                  std::size_t last) {
  std::vector<glm::vec2> out;
  // Without this return, last - first + 1 could wrap round and reserve a huge size.
  if (last < first) return out;
  out.reserve(last - first + 1);
  const float span = a1 - a0;
  const auto steps = static_cast<float>(n);
  for (std::size_t i = first; i <= last; ++i) {
    // n divides the whole arc, so with n = 4 step 1 lies a quarter of the way from a0 to a1.
    const float theta = span * static_cast<float>(i) / steps + a0;
    out.emplace_back(centre.x + r * std::cos(theta), centre.y + r * std::sin(theta));
  }
  return out;
}

void star_tips(const StarRing& ring, std::size_t first, std::size_t end, std::vector<EmblemShape>& out) {
  for (std::size_t k = first; k < end; ++k) {
    // The notches wrap round the ring of ten, whatever the tip.
    out.push_back(EmblemShape{0, {ring[(2 * k) % 10], ring[(2 * k + 1) % 10], ring[(2 * k + 9) % 10]}});
  }
}

}  // namespace kor::medals
