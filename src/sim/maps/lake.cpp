/*
 * Answers where the lake's basin, islands and causeway lie, as stateless functions of position.
 * is_ice joins the three shapes: a point must be inside the basin, off the islands and off the
 * causeway strip. The basin and island outlines are circles or ellipses whose radius is wobbled by
 * noise, while the strip is tested in its own turned axes. polyline_distance stands apart and
 * works on whatever points it is given.
 */
#include "sim/maps/lake.h"

#include <cfloat>
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"

namespace kor::lake {

double basin_at(double x, double z) {
  const double u = x / 175.0, v = (z + 20.0) / 105.0;
  const double r = math::hypot(u, v);
  const double theta = math::atan2(v, u);
  // Sampling the noise around a circle makes the outline close without a jump where theta wraps
  // from pi to -pi.
  const double n = noise::fbm(1.3 * math::cos(theta) + 2.2, 1.3 * math::sin(theta) + 7.1, 3);
  // A bulge of up to 12 percent in the outline, centred on theta = -2.3.
  const double lobe = (theta + 2.3) / 0.35;
  const double q = ((0.2 * (n - 0.5) + 1.0) + 0.04 * math::sin(3.0 * theta + 0.7)) + 0.12 * math::exp(-(lobe * lobe));
  return r / q;
}

IslandWeight island_at(double x, double z) {
  struct Island {
    double x, z, radius, height;
  };
  static constexpr Island kIslands[3] = {{-82, -54, 15, 6.5}, {64, -28, 10, 4.2}, {6, -98, 9, 5.0}};
  IslandWeight best;
  for (int i = 0; i < 3; ++i) {
    const Island& is = kIslands[i];
    const double dx = x - is.x, dz = z - is.z;
    // The wobbled radius is at most 1.11 radius, so from 1.4 radii out the weight is exactly 0.
    // Well beyond that the square alone tells, without the hypotenuse.
    const double far = 1.4 * is.radius;
    if (dx * dx + dz * dz > 1.1 * (far * far)) continue;
    const double d = math::hypot(dx, dz);
    if (!(d < far)) continue;
    const double theta = math::atan2(dz, dx);
    const double n = noise::value2d(1.5 * math::cos(theta) + 5.0 * i, 1.5 * math::sin(theta));
    // With n at 0.5 the weight is 1 up to 0.35 radii from the centre and 0 from 1.25 radii.
    const double w = gen::ss((d / ((1.0 + 0.22 * (n - 0.5)) * is.radius) - 1.25) / -0.9);
    if (w > best.weight) best = {w, is.height};
  }
  return best;
}

float causeway_half_width(float along) {
  // The north-east end (along > 0) tapers faster than the south-west one.
  const float t = std::fmin(std::fmax(along, -11.0f), 11.0f);
  // At 5.5 m the cube gives c = 0.125 and a half width of 3.09 m; at -5.5 m the eighth power gives
  // 0.004 and 3.29 m.
  float c;
  if (t > 0.0f) {
    const float a = t / 11.0f;
    c = a * a * a;
  } else {
    const float a = t / -11.0f;
    const float a2 = a * a, a4 = a2 * a2;
    c = a4 * a4;
  }
  return std::sqrt(std::fmax(1.0f - c, 0.0f)) * 3.3f;
}

bool on_causeway(float x, float z, float margin) {
  const float ux = x + 30.0f, uz = z - 6.0f;
  // Turns the offset from (-30, 6) into the strip's own axes; the two factors are the sine and
  // cosine of its heading.
  const float along = uz * 0.8138785f + ux * 0.58103514f;
  const float across = ux * 0.8138785f + uz * -0.58103514f;
  if (!(std::fabs(along) < 11.0f + margin)) return false;
  return causeway_half_width(along) + margin > std::fabs(across);
}

bool is_ice(float x, float z) {
  const auto dx = static_cast<double>(x), dz = static_cast<double>(z);
  return basin_at(dx, dz) < 1.0 && island_at(dx, dz).weight < 0.05 && !on_causeway(x, z);
}

double polyline_distance(std::span<const Point> points, double x, double z) {
  double best = DBL_MAX;
  for (std::size_t k = 0; k + 1 < points.size(); ++k) {
    const Point a = points[k], b = points[k + 1];
    const double dx = b.x - a.x, dz = b.z - a.z;
    // The clamp keeps the nearest point on the segment: from (0, 0) to (10, 0), the query (13, 4)
    // gets g = 1 and distance 5.
    const double g = gen::clamp01(((z - a.z) * dz + (x - a.x) * dx) / (dz * dz + dx * dx));
    const double d = math::hypot(x - a.x - dx * g, z - a.z - dz * g);
    if (d < best) best = d;
  }
  return best;
}

}  // namespace kor::lake
