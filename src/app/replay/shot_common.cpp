/*
 * Answers questions about a recorded clip and its surroundings: where the player stood at a tick,
 * which building a collapse concerns and which smoke applies. The lookups scan their lists in
 * order, and all but key_moment have a fallback when nothing matches.
 */
#include "app/replay/shot_common.h"

#include <algorithm>

#include "base/error.h"
#include "sim/core/world.h"

namespace kor::replay {

float signed_angle(glm::vec2 a, glm::vec2 b) {
  const float d = glm::dot(a, b) / std::sqrt(glm::dot(a, a) * glm::dot(b, b));
  // Rounding can push the cosine just past 1, where acos gives NaN. Both vectors must be non-zero.
  // From (1, 0) to (0, 1) the result is +pi/2.
  const float angle = std::acos(std::clamp(d, -1.0f, 1.0f));
  return a.x * b.y - a.y * b.x < 0.0f ? -angle : angle;
}

const HighlightMoment& key_moment(const HighlightClip& clip) {
  const HighlightMoment* key = clip.key_moment();
  // Every recorded clip holds a moment; a clip without one is a broken caller.
  if (!key) panic("replay: a highlight without moments");
  return *key;
}

Vec3 player_at(const HighlightClip& clip, const World& world, std::uint64_t tick) {
  const TrailPoint* best = nullptr;
  std::uint64_t best_gap = 0;
  for (const TrailPoint& p : clip.trail) {
    // Ticks are unsigned, so the smaller is always taken from the larger.
    const std::uint64_t gap = p.tick > tick ? p.tick - tick : tick - p.tick;
    if (!best || gap < best_gap) {
      best = &p;
      best_gap = gap;
    }
  }
  return best ? best->position : world.player().pos;
}

IgnoredBuilding collapse_building(const HighlightClip& clip, const World& world) {
  for (const HighlightMoment& m : clip.moments)
    if (m.kind == HighlightKind::Collapse)
      if (const NearBuilding b = nearest_building(world, m.position); b.near) return b.index;
  return std::nullopt;
}

const std::vector<SmokePuff>& smoke_in_force(const ShotContext& c, std::uint64_t t) {
  if (t < c.tick + 5 || !c.ahead) return *c.smoke;
  // Reading from the back finds the newest list only if the look-ahead is sorted by rising tick.
  for (auto it = c.ahead->rbegin(); it != c.ahead->rend(); ++it)
    if (it->first <= t) return it->second;
  return *c.smoke;
}

}  // namespace kor::replay
