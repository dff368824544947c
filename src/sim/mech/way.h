#pragma once
// Way: one walker's cached way around weak ice or lava, kept by the lake and the
// volcano records (at most one per walker id).
#include <cstdint>
#include <vector>

#include "sim/mech/bot_role.h"

namespace kor {

struct Way {
  std::vector<XzPoint> path;  // from the first step to the end of the way
  float goal_x = 0.0f, goal_z = 0.0f;  // the target the way was planned for
  std::int32_t mech = 0;               // the walker's id
  float tested_at = 0.0f;              // world time of the last hazard test of the path
  float used_at = 0.0f;                // world time the way last gave a steering point
};

}  // namespace kor
