#pragma once
// The city's boxes along a segment, for the tests that ask whether any of them is in the way.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

namespace kor {
struct City;
}

namespace kor::city {

// Each box, once, whose footprint may come within g of the segment a..b on both axes: the cells
// the grown segment passes over, row by row from a's side. A superset, for tests whose answer
// does not depend on the order of the boxes.
void boxes_along(const City& c, glm::vec2 a, glm::vec2 b, float g, std::vector<std::uint16_t>& out);

}  // namespace kor::city
