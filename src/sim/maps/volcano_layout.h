#pragma once
// The volcano map's fixed geography: the crater and its ragged rim, five vents
// each heading a lava path towards +z, the passes where the paths cross two
// ridges, and two spillways from the rim down to the first two vents; with the
// geometry of the lava paths. Pure and allocation-free, for any thread.
//
// Other names met for the same things:
//   LAVA_PATHS, VENTS, PASSES   = volcano::kPaths, kVents, kPasses
//   RIDGES, SPILLWAYS           = volcano::kRidges, kSpillways
#include <array>
#include <cstddef>
#include <span>

#include "sim/terrain/gen.h"

namespace kor::volcano {

struct Point {
  float x, z;
};
struct RidgePoint {
  double x, z;
};

inline constexpr Point kCrater = {-20.0f, -205.0f};
inline constexpr int kPathCount = 5;

inline constexpr Point kPath0[] = {{-80, -125}, {-88, -95}, {-95, -58}, {-98, -25}, {-94, 5}};
inline constexpr Point kPath1[] = {{95, -140}, {90, -100}, {85, -55}, {82, -22}, {76, 8}};
inline constexpr Point kPath2[] = {{-50, 40}, {-64, 78}, {-80, 119}, {-78, 150}, {-72, 182}};
inline constexpr Point kPath3[] = {{95, 45}, {121, 86}, {140, 124}, {142, 160}, {150, 192}};
inline constexpr Point kPath4[] = {{-20, 190}, {-14, 214}, {-6, 240}};
inline constexpr std::array<std::span<const Point>, kPathCount> kPaths = {kPath0, kPath1, kPath2, kPath3, kPath4};

// Vent i heads path i; pass i is the third point of path i (path 4 has none).
inline constexpr Point kVents[kPathCount] = {{-80, -125}, {95, -140}, {-50, 40}, {95, 45}, {-20, 190}};
inline constexpr Point kPasses[4] = {{-95, -58}, {85, -55}, {-80, 119}, {140, 124}};

// A runs through passes 0 and 1, B through passes 2 and 3, each a little beyond the map.
inline constexpr RidgePoint kRidges[2][8] = {
    {{-262, -50}, {-160, -68}, {-95, -58}, {-20, -66}, {40, -62}, {85, -55}, {160, -64}, {262, -50}},
    {{-262, 128}, {-150, 110}, {-80, 119}, {10, 126}, {70, 114}, {140, 124}, {200, 132}, {262, 120}},
};

inline constexpr Point kSpillwayA[] = {{-34, -184}, {-52, -150}, {-70, -128}};
inline constexpr Point kSpillwayB[] = {{2, -183}, {40, -160}, {88, -145}};
inline constexpr std::array<std::span<const Point>, 2> kSpillways = {kSpillwayA, kSpillwayB};

struct PathDistance {
  double distance = 0.0;
  double s = 0.0;  // arc position of the nearest point, metres from the first point
};

struct PathSample {
  float x = 0.0f, z = 0.0f;
  float dir_x = 0.0f, dir_z = 0.0f;  // unit, along the path
};

// Nearest point of a polyline; the earlier segment wins ties. With fewer than
// two points, (largest finite double, 0).
PathDistance distance_to_path(std::span<const Point> points, double x, double z);
// Segment lengths of a polyline of up to 8 points, as distance_to_path measures
// them; for callers that measure against one polyline many times.
using SegmentLengths = std::array<double, 7>;
SegmentLengths segment_lengths(std::span<const Point> points);
PathDistance distance_to_path(std::span<const Point> points, const SegmentLengths& lengths, double x, double z);
// The same rule for a ridge line, without the arc position.
double ridge_distance(std::span<const RidgePoint> points, double x, double z);

// Path operations take a path index 0 to 4; any other index stops the program.
float path_length(int path);
// Point and direction at arc position s, held at the ends; a NaN s counts as 0.
PathSample path_point_at(int path, float s);
// Lava width at arc position s: 3 m at the vent widening to 9 m by 120 m, +-15 %.
float path_width_at(int path, float s);
// The same with the caller's noise cache.
float path_width_at(int path, float s, gen::Noise& noise);
// Arc position of the path's pass; the path's length for path 4.
float pass_distance(int path);
// Distance of the crater rim from the crater centre at bearing theta (radians),
// 22 m +-4 %; it has a seam where atan2 wraps.
double crater_radius(double theta);

}  // namespace kor::volcano
