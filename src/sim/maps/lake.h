#pragma once
// The frozen lake: the shape of its basin, islands and causeway, the three ridge
// lines of pressed-up ice, and the generator of the lake map's ground. The shape
// queries are pure; the renderer and every simulation reader must agree on them.
//
// Other names met for the same things:
//   lake::on_causeway (no margin)   = lake::on_causeway with its default margin 0.3
//   lake ice / open lake ice        = lake::is_ice
#include <span>

#include "sim/terrain/terrain.h"

namespace kor {
struct Trees;
}

namespace kor::lake {

struct Point {
  double x, z;
};

struct IslandWeight {
  double weight = 0.0;  // 1 on an island's core, 0 off every island
  double height = 0.0;  // metres, of the island that gave the weight
};

// Distance from the lake centre (0, -20) over its wobbled 175 x 105 m ellipse; below 1 inside.
double basin_at(double x, double z);
// The strongest of the three islands at a point; the earlier island wins ties.
IslandWeight island_at(double x, double z);
// Half width of the causeway strip at a position along its axis (metres from
// (-30, 6) towards the north-east), 3.3 m in the middle and 0 at +-11 m.
float causeway_half_width(float along);
// On the causeway strip through (-30, 6), widened by the margin.
bool on_causeway(float x, float z, float margin = 0.3f);
// Takes the trees off the open ice and the causeway at world construction.
void clear_trees(Trees& trees);
// Ice that a shot or a slab stands on: in the basin, off the islands and off the causeway.
bool is_ice(float x, float z);
// Distance to a polyline; the largest finite double with fewer than two points.
// Zero-length segments never win.
double polyline_distance(std::span<const Point> points, double x, double z);

// The three lines along which the ice is pressed up into ridges.
inline constexpr Point kRidgeLines[3][3] = {
    {{-158, -12}, {-104, 2}, {-50, 24}},
    {{24, -122}, {84, -74}, {142, -48}},
    {{-44, -72}, {-14, -52}, {28, -44}},
};

// Writes layers 0 (height), 2 (vegetation), 3 (basin distance) and 5 (rock) of a
// fresh lake terrain. Draws no random numbers.
void generate(Terrain& t);

}  // namespace kor::lake
