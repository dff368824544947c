#pragma once
// The running contract's objectives as places in the world: the zone to hold, the mechs to
// destroy (the spotter first where the contract asks for it), the buried caches to dig out. Built
// anew on every call from the live world; the co-pilot's objective cues and the HUD read it.
#include <cstdint>
#include <string_view>
#include <vector>

#include "sim/common/transform.h"

namespace kor::game {
struct Game;
}

namespace kor::contracts {

struct ObjectiveMarker {
  std::int32_t kind = 0;      // 1 a cache still under sand, else 0
  float progress = 0.0f;      // a cache's uncovering, 1 and above once free
  std::string_view label;     // translated
  Vec3 pos{0.0f};             // m; a zone sits on the ground at its centre
  float radius = 0.0f;        // a zone's, 0 for a point
  bool inside = false;        // the player stands in the zone (its edge counts)
  bool active = false;        // the one the objective line and the edge arrow point at
};

// Empty unless a contract runs in its countdown or wave phase.
std::vector<ObjectiveMarker> objective_markers(const game::Game& g);

}  // namespace kor::contracts
