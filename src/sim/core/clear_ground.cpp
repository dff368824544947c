/*
 * Answers whether a point is free ground, either as a plain yes or no for a spawn or as a usable
 * point near a wanted one. Both queries share ground_clear with different Limits and then add
 * tests for the map in play. clear_spot_near may move the point once, onto a street, before
 * testing it; it does not search further when that point fails. Nothing in the world is changed.
 */
#include "sim/core/clear_ground.h"

#include <algorithm>
#include <cmath>

#include "sim/features/ice.h"
#include "sim/common/math.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"

namespace kor::world {
namespace {

// The limits of the two tests: the spot test keeps a wider berth everywhere.
struct Limits {
  float low_ground;  // at or below: water or ice
  float forest;      // vegetation density from here on refuses
  float clearance;   // metres from buildings and crater rims
};
constexpr Limits kSpawn{0.3f, 0.6f, 2.0f};
constexpr Limits kSpot{0.8f, 0.35f, 5.0f};

constexpr float kCraterX = -20.0f, kCraterZ = -205.0f, kCraterRadius = 34.0f;

// A thick, sound floe over an unbroken surface.
bool solid_floe(const World& w, float x, float z) {
  if (!w.ice) return false;
  const std::optional<std::size_t> n = ice::floe_index_at(*w.ice, x, z);
  if (!n) return false;
  const IceSlab& f = w.ice->slabs[*n];
  // The comparisons are negated so that a NaN thickness or damage also refuses the floe.
  if (f.state.tag != ice::kIntact || !(f.thickness >= 0.45f) || !(f.damage < 0.2f)) return false;
  return !w.terrain.pits || pits::depth_at(*w.terrain.pits, x, z) <= 0.5f;
}

bool ground_clear(const World& w, float x, float z, const Limits& l) {
  const Terrain& t = w.terrain;
  // Ground at height 0.5 passes for a spawn (limit 0.3) but not for a spot (limit 0.8), unless a
  // solid floe lies there.
  if (t.height(x, z) <= l.low_ground && !solid_floe(w, x, z)) return false;
  if (!(terrain::height_at(t.layer(terrain::kForest), x, z) < l.forest)) return false;
  if (t.city && city::building_within(*t.city, x, z, l.clearance, -INFINITY)) return false;
  return std::none_of(t.towers.begin(), t.towers.end(), [&](const Circle& c) {
    const float dx = x - c.x, dz = z - c.z, r = c.radius + l.clearance;
    // Compares squares. A circle of radius 3 with the spot clearance of 5 refuses points nearer
    // than 8; exactly 8 passes.
    return r * r > dx * dx + dz * dz;
  });
}

bool in_crater(float x, float z) { return math::hypot(x - kCraterX, z - kCraterZ) < kCraterRadius; }

float lava(const World& w, float x, float z) {
  // Lava depends on the world's time, so the answer for one point can change between ticks.
  return volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time));
}

}  // namespace

bool is_clear_ground(const World& w, float x, float z) {
  // The edge itself and NaN coordinates are refused.
  if (!(std::fabs(x) < 215.0f && std::fabs(z) < 215.0f)) return false;
  if (!ground_clear(w, x, z, kSpawn)) return false;
  if (w.map() == Map::Canyon) return canyon::spot_clear(w.terrain, x, z);
  if (w.map() == Map::Volcano) return !in_crater(x, z) && lava(w, x, z) < 0.05f;
  return true;
}

std::optional<glm::vec2> clear_spot_near(const World& w, float x, float z) {
  x = std::clamp(x, -215.0f, 215.0f);
  z = std::clamp(z, -215.0f, 215.0f);
  if (const auto& c = w.terrain.city; c && city::building_within(*c, x, z, kSpot.clearance, -INFINITY)) {
    // The street point replaces the wanted one and goes through all the tests below like any
    // other, so it can still be refused.
    const glm::vec2 street = city::snap_to_street(*c, x, z);
    x = street.x;
    z = street.y;
  }
  // Lava up to 0.1 passes here, while is_clear_ground refuses from 0.05.
  const bool allowed = w.map() == Map::Volcano ? !in_crater(x, z) && !(lava(w, x, z) > 0.1f)
                       : w.canyon               ? canyon::spot_clear(w.terrain, x, z)
                                                : true;
  if (!ground_clear(w, x, z, kSpot) || !allowed) return std::nullopt;
  return glm::vec2{x, z};
}

}  // namespace kor::world
