#pragma once
// Tall things coming down in a highlight (a toppled stack, a dropped crane load, a felled tree, a
// collapsing building), each at the height where it stands, so that the cameras film from above.
#include <cstdint>
#include <span>
#include <vector>

#include "sim/core/highlight.h"

namespace kor {
struct World;
}

namespace kor::replay_director {

struct LiftPoint {
  std::uint64_t tick = 0;
  float x = 0.0f;
  float height = 0.0f;
  float z = 0.0f;
  bool operator==(const LiftPoint&) const = default;
};

// One point per structural moment, in moment order.
std::vector<LiftPoint> lift_points(std::span<const HighlightMoment> moments, const World& world);

}  // namespace kor::replay_director
