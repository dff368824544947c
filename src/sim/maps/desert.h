#pragma once
// The desert: its flattened sand basins and the salvage props on their mounds,
// built once with the world, and its loose ground, where dug holes slide back
// and fill in again toward the ground the world was built with. Also the point
// queries of the marker above a prop and of look angles.
#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec3.hpp>

#include "sim/weather/storm.h"
#include "sim/terrain/terrain.h"

namespace kor {

// A salvage prop standing on its mound, buried until play digs it free: a cache.
// 32 bytes; the run report reads the position at bytes 8 to 16, the progress at
// 24 and the two flags at 28 and 29.
struct DesertProp {
  float tilt = 0.0f;
  float scale = 1.0f;  // signed: negative mirrors the prop
  float x = 0.0f, y = 0.0f, z = 0.0f;  // y: the ground under the prop
  float yaw = 0.0f;
  float progress = 0.0f;  // dig progress, raised during play; 1 and up is dug free
  std::uint8_t collected = 0;
  std::uint8_t announced = 0;  // the player has been told it is near

  // The marker rises from 1.05 m above the base at progress 0 to 2.15 m at 1.
  glm::vec3 marker_point() const;
};
static_assert(sizeof(DesertProp) == 32);

struct DesertBasin {
  float x = 0.0f, z = 0.0f;
  float radius = 0.0f;
  float phase = 0.0f;  // turns the wobble of the edge, radians
};

// A rectangle of the 417 grid where sand still moves, with its time to live.
struct DesertWork {
  std::uint64_t min_i = 0, min_j = 0, max_i = 0, max_j = 0;  // inclusive columns and rows
  float timer = 0.0f;                                          // seconds
};

struct Desert {
  std::vector<DesertProp> props;    // up to 3
  std::vector<DesertBasin> basins;  // up to 4
  std::vector<DesertWork> settle;   // where steep sand slides down
  std::vector<DesertWork> refill;   // where dug holes fill back toward base_height
  StormFront storm;
  std::shared_ptr<const terrain::Layer> base_height;  // the height layer as built
  float refill_clock = 0.0f;                          // seconds toward the next refill step
  bool changed = false;                               // the ground moved since the last update
};

namespace terrain {
// Flattens the basins and raises the prop mounds in the height and cover layers;
// the desert record keeps the finished height layer as its base.
Desert build_desert(Terrain& t);
}  // namespace terrain

struct Trees;

namespace desert {
// Takes the trees out of the sand basins at world construction.
void clear_trees(Trees& trees, const Desert& desert);

// Digs a parabolic dish of depth d into the sand; rock does not move.
void crater(Desert& desert, Terrain& t, float x, float z, float r, float d);
void queue_settle(Desert& desert, float x, float z, float radius, float lifetime);
void queue_refill(Desert& desert, float x, float z, float radius);  // lives 40 s
// Settles every call and refills every half second; true when the ground moved.
bool update(Desert& desert, Terrain& t, float dt);

// Edge radius of a basin or soft spot in the bearing theta.
float wobbled_radius(float radius, float phase, float theta);
// Whether (x, z) lies in a clear circle of the desert: within 1.25 radii of a basin and inside
// its wobbled edge, where the basin's flattening weight is above 0. Trees and boulders keep off.
bool in_clear_circle(const Desert& desert, float x, float z);

struct LookAngles {
  float yaw, pitch;  // radians
};
LookAngles look_angles(glm::vec3 from, glm::vec3 to);

}  // namespace desert
}  // namespace kor
