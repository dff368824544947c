#pragma once
// Small pieces every replay shot camera shares: the floor under a point, safe normalising, the
// clip's key moment and where the player stood then, and the building a collapse is about.
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>

#include <glm/geometric.hpp>

#include "sim/common/transform.h"
#include "app/replay/shot_geometry.h"
#include "sim/core/highlight.h"

namespace kor {
struct World;
}

namespace kor::replay {

// The ground or the water surface under a point.
inline float floor_at(const World& world, Vec3 p) { return floor_at(world, p.x, p.z); }

inline float smooth01(float u) { return u * u * (3.0f - 2.0f * u); }

// Whether 1 / length is a positive normal number, so that dividing by the length is safe.
inline bool usable_reciprocal(float length) {
  const float r = 1.0f / length;
  return std::isnormal(r) && r > 0.0f;
}

// v scaled to unit length, or the fallback when its reciprocal length is not a positive normal number.
inline Vec3 unit_or(Vec3 v, Vec3 fallback) {
  const float inv = 1.0f / std::sqrt(glm::dot(v, v));
  return std::isnormal(inv) && inv > 0.0f ? v * inv : fallback;
}
inline glm::vec2 unit_or(glm::vec2 v, glm::vec2 fallback) {
  const float inv = 1.0f / std::sqrt(glm::dot(v, v));
  return std::isnormal(inv) && inv > 0.0f ? v * inv : fallback;
}

// Turns an (x, z) direction by a radians.
inline glm::vec2 turn(glm::vec2 v, float a) {
  const float c = std::cos(a), s = std::sin(a);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The signed angle from a to b in (x, z), positive toward +z from +x.
float signed_angle(glm::vec2 a, glm::vec2 b);

// The clip's key moment: the heaviest (later on a tie), in a multi-kill the last death.
const HighlightMoment& key_moment(const HighlightClip& clip);

// The player's recorded place nearest a tick (the earlier on a tie); the world's player
// without a trail.
Vec3 player_at(const HighlightClip& clip, const World& world, std::uint64_t tick);

// The building of the clip's first collapse moment that stands within 6 m of it.
IgnoredBuilding collapse_building(const HighlightClip& clip, const World& world);

// The smoke in force at a tick: the current list up to 5 ticks ahead, else the newest look-ahead
// list at or before it, else the current one.
const std::vector<SmokePuff>& smoke_in_force(const ShotContext& context, std::uint64_t tick);

}  // namespace kor::replay
