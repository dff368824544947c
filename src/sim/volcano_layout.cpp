/*
 * Measures positions along the lava paths and ridges, treating each as a chain of straight
 * segments. One projection finds the nearest spot on a chain and its arc length s from the first
 * point. The path functions share that s, so a distance found by projection can be turned back
 * into a point, heading or width. Path indexes pass through one range check, which panics on a bad
 * value.
 */
#include "sim/volcano_layout.h"

#include <cfloat>
#include <cmath>

#include "base/error.h"
#include "sim/gen.h"
#include "sim/math.h"
#include "sim/noise.h"

namespace kor::volcano {
namespace {

std::span<const Point> path_points(int path) {
  if (path < 0 || path >= kPathCount) panic("volcano: lava path index out of range");
  return kPaths[static_cast<std::size_t>(path)];
}

template <class P>
PathDistance nearest_on(std::span<const P> points, double x, double z) {
  PathDistance best{DBL_MAX, 0.0};
  double sum = 0.0;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const double ax = points[k].x, az = points[k].z;
    const double dx = static_cast<double>(points[k + 1].x) - ax, dz = static_cast<double>(points[k + 1].z) - az;
    const double len = math::hypot(dx, dz);
    const double t = gen::clamp01(((z - az) * dz + (x - ax) * dx) / (dz * dz + dx * dx));
    const double d = math::hypot((x - ax) - dx * t, (z - az) - dz * t);
    // Ties keep the earlier segment. For the chain (0,0), (10,0), (10,10) and the point (12,4),
    // the second segment wins with t = 0.4, distance 2 and s = 10 + 4 = 14. A chain of fewer than
    // two points leaves DBL_MAX.
    if (d < best.distance) best = {d, t * len + sum};
    sum = sum + len;
  }
  return best;
}

float segment_length(Point a, Point b) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  return std::sqrt(dz * dz + dx * dx);
}

}  // namespace

PathDistance distance_to_path(std::span<const Point> points, double x, double z) {
  return nearest_on(points, x, z);
}

double ridge_distance(std::span<const RidgePoint> points, double x, double z) {
  return nearest_on(points, x, z).distance;
}

float path_length(int path) {
  const auto p = path_points(path);
  float sum = 0.0f;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) sum += segment_length(p[k], p[k + 1]);
  return sum;
}

PathSample path_point_at(int path, float s) {
  const auto p = path_points(path);
  float rem = s > 0.0f ? s : 0.0f;
  for (std::size_t k = 0; k + 1 < p.size(); ++k) {
    const Point a = p[k], b = p[k + 1];
    const float dx = a.x - b.x, dz = a.z - b.z;
    const float len = std::sqrt(dz * dz + dx * dx);
    // An s exactly on a joint ends the earlier segment and takes its heading. Beyond the last
    // point, the code after the loop returns that point with the final segment's heading.
    if (len >= rem) {
      const float f = rem / len;
      return {b.x * f + a.x * (1.0f - f), b.z * f + a.z * (1.0f - f), (b.x - a.x) / len, (b.z - a.z) / len};
    }
    rem = rem - len;
  }
  const Point a = p[p.size() - 2], b = p[p.size() - 1];
  const float inv = 1.0f / segment_length(a, b);
  return {b.x, b.z, (b.x - a.x) * inv, (b.z - a.z) * inv};
}

float path_width_at(int path, float s) {
  (void)path_points(path);
  // Before the noise the width is 3 at s = 0, 4.5 + 3 + 0.5 = 8 at s = 40 and 9 from s = 120 on.
  // Negative s is not clamped and would narrow it further.
  const float w = (4.5f * std::fmin(s / 40.0f, 1.0f) + 3.0f) + 1.5f * std::fmin(s / 120.0f, 1.0f);
  const double i = path;
  const auto n = static_cast<float>(noise::value2d(7.3 * i + 0.05 * static_cast<double>(s), i + 2.0));
  return (n * 0.3f + 0.85f) * w;
}

float pass_distance(int path) {
  if (path == 4) return path_length(4);
  // The range check here must come before kPasses is indexed.
  const auto p = path_points(path);
  const Point pass = kPasses[path];
  return static_cast<float>(distance_to_path(p, pass.x, pass.z).s);
}

// For noise in 0..1 the radius stays between 21.12 and 22.88. Theta is not wrapped, so callers
// should keep to one angle range.
double crater_radius(double theta) { return ((noise::value2d(2.0 * theta + 4.0, 1.0) - 0.5) * 0.08 + 1.0) * 22.0; }

}  // namespace kor::volcano
