#pragma once
// What hides the player from enemy eyes: the volcano's drifting ash clouds and the
// weather fronts, and which enemy spotter sees the player through them. Pure reads
// of the world.
#include <optional>

#include "sim/common/transform.h"
#include "sim/maps/volcano.h"

namespace kor {

struct World;

namespace roles {

// Density (0..1) and radius of an ash cloud at world time t.
struct CloudShape {
  float density = 0.0f;
  float radius = 0.0f;
  Vec3 centre{0.0f};
};
CloudShape cloud_at(const volcano::AshCloud& c, float t);

// Whether the segment a..b passes through a dense ash cloud of the volcano.
bool cloud_blocks_sight(const World& w, Vec3 a, Vec3 b);

// The body point of the first living enemy spotter that sees the player.
std::optional<Vec3> spotter_seeing_player(const World& w);

}  // namespace roles
}  // namespace kor
