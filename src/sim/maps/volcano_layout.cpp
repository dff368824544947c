/*
 * Answers geometric questions about the map's fixed polylines. The point-to-line queries all run
 * through nearest_on, a template because lava paths store floats and ridges doubles; callers that
 * ask often hand in lengths measured once by segment_lengths. Functions that take a path index
 * check it in path_points before reading a table. No state is kept here: the noise cache, where
 * one is used, belongs to the caller or lasts for one call.
 */
#include "sim/maps/volcano_layout.h"

#include <cfloat>
#include <cmath>

#include "base/error.h"
#include "sim/terrain/gen.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"

namespace kor::volcano {
namespace {

std::span<const Point> path_points(int path) {
  if (path < 0 || path >= kPathCount) panic("volcano: lava path index out of range");
  return kPaths[static_cast<std::size_t>(path)];
}

// The nearest point of a polyline whose segment lengths are given (or, without
// them, measured as it goes). hypot is the costly part, so a segment whose plain
// sqrt distance is clearly beyond the best so far is passed over: hypot differs
// from that sqrt by an ulp or two, so it could not have won either.
template <class P>
PathDistance nearest_on(std::span<const P> points, const SegmentLengths* lengths, double x, double z) {
  PathDistance best{DBL_MAX, 0.0};
  double sum = 0.0;
  // Written as k + 1 < size because size - 1 would wrap round on an empty span.
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const auto ax = static_cast<double>(points[k].x), az = static_cast<double>(points[k].z);
    const double dx = static_cast<double>(points[k + 1].x) - ax, dz = static_cast<double>(points[k + 1].z) - az;
    const double len = lengths ? (*lengths)[k] : math::hypot(dx, dz);
    // Projection on the segment as a fraction, so its ends must differ. From (-80, -125) to (-88,
    // -95), the point (-84, -110) gives 482 / 964 = 0.5, distance 0 and s = 15.5.
    const double t = gen::clamp01(((z - az) * dz + (x - ax) * dx) / (dz * dz + dx * dx));
    const double ex = (x - ax) - dx * t, ez = (z - az) - dz * t;
    if (!(best.distance < DBL_MAX && std::sqrt(ex * ex + ez * ez) > best.distance * (1.0 + 1e-9))) {
      const double d = math::hypot(ex, ez);
      if (d < best.distance) best = {d, t * len + sum};
    }
    // Passed-over segments count too, or s would no longer run from the first point.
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
  return nearest_on(points, nullptr, x, z);
}

SegmentLengths segment_lengths(std::span<const Point> points) {
  if (points.size() > 8) panic("volcano: polyline too long for its segment lengths");
  SegmentLengths lengths{};
  for (std::size_t k = 0; k + 1 < points.size(); ++k)
    lengths[k] = math::hypot(static_cast<double>(points[k + 1].x) - static_cast<double>(points[k].x),
                             static_cast<double>(points[k + 1].z) - static_cast<double>(points[k].z));
  return lengths;
}

PathDistance distance_to_path(std::span<const Point> points, const SegmentLengths& lengths, double x, double z) {
  // Checks the count alone: lengths taken from another polyline would leave the distance right but
  // make s wrong.
  if (points.size() > lengths.size() + 1) panic("volcano: polyline too long for its segment lengths");
  return nearest_on(points, &lengths, x, z);
}

double ridge_distance(std::span<const RidgePoint> points, double x, double z) {
  // Only the distance is wanted, so any lengths will do.
  static constexpr SegmentLengths kUnused{};
  // The ridges have eight points, the most that seven lengths cover; a longer line would read past
  // kUnused.
  return nearest_on(points, &kUnused, x, z).distance;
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
    // On path 0, s = 40 passes the first 31.05 m and lands 8.95 m into the second segment. At a
    // corner the incoming segment's direction is returned.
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
  gen::Noise noise;
  return path_width_at(path, s, noise);
}

float path_width_at(int path, float s, gen::Noise& noise) {
  (void)path_points(path);
  // Before noise: 3 m at s = 0, 8 m at 40 and 9 m at 120.
  const float w = (4.5f * std::fmin(s / 40.0f, 1.0f) + 3.0f) + 1.5f * std::fmin(s / 120.0f, 1.0f);
  const double i = path;
  const auto n = static_cast<float>(noise(7.3 * i + 0.05 * static_cast<double>(s), i + 2.0));
  return (n * 0.3f + 0.85f) * w;
}

float pass_distance(int path) {
  if (path == 4) return path_length(4);
  const auto p = path_points(path);
  // kPasses has four entries, so path 4 must have returned and path_points must have checked the
  // index by now. For path 0 the result is 31.05 + 37.66, about 68.7 m.
  const Point pass = kPasses[path];
  return static_cast<float>(distance_to_path(p, static_cast<double>(pass.x), static_cast<double>(pass.z)).s);
}

double crater_radius(double theta) { return ((noise::value2d(2.0 * theta + 4.0, 1.0) - 0.5) * 0.08 + 1.0) * 22.0; }

}  // namespace kor::volcano
