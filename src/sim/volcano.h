#pragma once
// The volcano map: its generator and the lava layer. On this map terrain layer 3
// holds, per cell, a code or the world time at which lava last flowed there, so
// lava cools by itself where nothing feeds it, without a pass over the layer.
//
// Other names met for the same things:
//   LAVA_NONE, LAVA_CHANNEL, LAVA_LAKE = volcano::kLavaNone, kLavaChannel, kLavaLake
#include <glm/vec3.hpp>

#include "sim/terrain.h"
#include "sim/volcano_layout.h"

namespace kor::volcano {

inline constexpr float kLavaNone = -1000.0f;   // below -900: never lava
inline constexpr float kLavaChannel = -500.0f;  // a dormant channel: lava, long cold
inline constexpr float kLavaLake = 60000.0f;    // from 59999: the crater's lake, never overwritten

// Writes layers 0 to 3 and 5 of a fresh volcano terrain. Draws no random numbers.
void generate(Terrain& t);

// Stamps lava of radius r (with a ragged edge) around (x, z) at time now; cells
// stamped within the last 0.2 s and the lake are left alone.
void add_lava(Terrain& t, float x, float z, float r, float now);
// Lava heat at a point, 0..1: 1 while flowing, fading with a 40 s time constant
// after the last stamp. 0 on every other map.
float lava_at(const Terrain& t, float x, float z, float now);
// Whether the cell nearest the point carries lava at all; false on other maps.
bool lava_cell_at(const Terrain& t, float x, float z);
// Whether an object may be placed at a point: away from the crater, the lava and
// the paths. Always false on other maps, whose layer 3 fails the lava test.
bool spawn_ok(const Terrain& t, float x, float z);
// Crater and vent mask of the ground renderer, 0..1.
double ground_shape_at(double x, double z);
// How deeply the segment a..b passes through the plume ellipsoid of radius r
// (0.55 r high) at centre: positive inside, 1 through its centre.
float plume_segment_overlap(glm::vec3 a, glm::vec3 b, glm::vec3 centre, float r);

}  // namespace kor::volcano
