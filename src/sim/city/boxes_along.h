#pragma once
// The city's boxes along a segment, for the tests that ask whether any of them is in the way.
#include <cstdint>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/common/fn_ref.h"

namespace kor {
struct City;
}

namespace kor::city {

// Whether `hit` holds for any box whose footprint may come within g of the segment a..b on both
// axes. The boxes are those of the cells the grown segment passes over, each asked once, nearest
// to a first, until one answers yes: for tests whose answer does not depend on their order.
bool any_box_along(const City& c, glm::vec2 a, glm::vec2 b, float g, FnRef<bool(std::uint16_t)> hit);

}  // namespace kor::city
