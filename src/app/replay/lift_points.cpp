/*
 * Gives each Topple, CraneDrop, Felled and Collapse moment a point at the height to look at and
 * skips other kinds. Moment order is kept, and scene_of relies on it when it takes the first point
 * near in time.
 */
#include "app/replay/lift_points.h"

#include "app/replay/shot_geometry.h"
#include "sim/core/world.h"

namespace kor::replay_director {

std::vector<LiftPoint> lift_points(std::span<const HighlightMoment> moments, const World& world) {
  std::vector<LiftPoint> out;
  for (const HighlightMoment& m : moments) {
    const Vec3 p = m.position;
    float height = 0.0f;
    switch (m.kind) {
      case HighlightKind::Topple:
      case HighlightKind::CraneDrop: height = p.y + 9.0f; break;
      case HighlightKind::Felled: height = p.y + 30.0f; break;
      case HighlightKind::Collapse: {
        const replay::NearBuilding b = replay::nearest_building(world, p);
        const std::optional<float> top = b.near && b.index ? replay::building_top(world, *b.index) : std::nullopt;
        // Used when no near building with a known top is found.
        height = top.value_or(p.y + 14.0f);
        break;
      }
      default: continue;
    }
    out.push_back(LiftPoint{m.tick, p.x, height, p.z});
  }
  return out;
}

}  // namespace kor::replay_director
