#pragma once
// The tick's stages for the built-up world before the run phases: the City's queued
// impacts turned into blasts, and the part bodies that let loose objects strike
// standing mechs.
#include <vector>

#include <glm/vec2.hpp>

namespace kor {

struct World;

namespace world {

// The City's impact list, taken whole: each record blasts the fabric, damages the
// building when the player is credited and throws debris.
void city_impacts(World& w);

// The (x, z) of everything loose that can strike a mech, in a fixed order.
std::vector<glm::vec2> loose_positions(const World& w);

// Part bodies of living mechs near loose objects: built within 30 m, kept within
// 45 m, moved with the pose.
void part_bodies(World& w);

}  // namespace world
}  // namespace kor
