#pragma once
// The prevailing wind: 8 to 20 m/s in gusts that drift downwind, blowing along
// the weather axis (0.82110924, -0.57077104) turned by up to 0.09 rad. A pure
// function of place and time, so every reader sees the same wind.
#include <glm/vec2.hpp>

namespace kor::weather {

// Horizontal wind (x, z) in m/s at a ground point and world time t (seconds).
glm::vec2 wind_vector(float x, float z, double t);

}  // namespace kor::weather
