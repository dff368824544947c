#pragma once
// Putting a mech into the air as if it had just taken off on its jets: the staging
// of a scripted capture. The flight and its landing are the mech step's.
#include <cstddef>

#include "sim/common/transform.h"

namespace kor {

struct World;

namespace jet {

// Lifts mech `index` (within the world's list) with its feet and heights by dy and
// starts a free flight at `velocity`. Also settles the world's city flight state:
// roofs count as ground while jets are on and the city is not static.
void shift_mech(World& w, std::size_t index, float dy, Vec3 velocity);

}  // namespace jet
}  // namespace kor
