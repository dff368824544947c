#pragma once
// The telegraphed hazards the HUD rings on the ground and on the minimap: the bots' lobbed shells,
// the wind farm's pending lightning strike and its toppling turbines, then the volcano's vents at
// work and its lava bombs in flight. A lazy walk over the world, read in place.
#include <cstdint>
#include <optional>

#include "sim/common/transform.h"

namespace kor {
struct World;
}

namespace kor::hud {

struct DangerZone {
  Vec3 centre{0.0f};
  float radius = 0.0f;    // m
  float progress = 0.0f;  // 0..1, 1 when it strikes
  float duration = 0.0f;  // s
};

class DangerZones {
 public:
  explicit DangerZones(const World& w) : w_(&w) {}
  std::optional<DangerZone> next();

 private:
  // The shells, the strike and the turbines.
  std::optional<DangerZone> next_front();

  const World* w_;
  std::uint32_t source_ = 0;
  std::size_t index_ = 0;
};

// The walk over `w`'s hazards, from the first.
inline DangerZones danger_zones(const World& w) { return DangerZones(w); }

}  // namespace kor::hud
