#pragma once
// The wind farm map: three ridges each carrying a row of turbines along a gravel
// track, a spur to the farm's pad, open ground near the middle and a rim towards
// the edge; and the jagged shape of a lightning strike.
//
// Other names met for the same things:
//   farm::bolt_segments           = farm::lightning_bolt
//   farm::strike_point            = autopilot::Dangers (sim/control/autopilot.h)
//   Terrain circles / turbines    = Terrain::towers / Terrain::rotors
//   turbine "top height"          = Rotor::hub_height
#include <array>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor::farm {

struct Post {
  float x, z;
};

struct BoltSegment {
  glm::vec3 a, b;
};

inline constexpr std::size_t kBoltSegments = 84;  // 64 of the channel, then two branches of 10

// The turbine sites in route order, along each route: 7, 6 and 7 of them.
std::vector<Post> route_posts();

// Writes layers 0, 1, 2, 4 and 5 of a fresh wind-farm terrain and appends one
// circle and one rotor per turbine, then the pad's circle. Draws no random numbers.
void generate(Terrain& t);

// A strike from 150 m above the target, offset up to 40 m, down to the target;
// takes 273 draws from the caller's generator.
std::vector<BoltSegment> lightning_bolt(Pcg32& rng, glm::vec3 target);

}  // namespace kor::farm
