/*
 * Answers point queries about the lake's outline, islands and causeway from closed formulas and
 * value noise, with no stored state. The basin and islands are round shapes whose radius varies
 * with direction, while the causeway is a strip measured in its own rotated frame.
 */
#include "sim/lake_shape.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "sim/math.h"
#include "sim/noise.h"

namespace kor::lake {
namespace {

struct Island {
  double x, z, radius, height;
};
constexpr std::array<Island, 3> kIslands = {{{-82, -54, 15, 6.5}, {64, -28, 10, 4.2}, {6, -98, 9, 5.0}}};

}  // namespace

double basin_at(double x, double z) {
  const double u = x / 175.0, v = (z + 20.0) / 105.0;
  const double r = math::hypot(u, v);
  const double theta = math::atan2(v, u);
  // Sampling the noise around a circle instead of along theta avoids a seam where atan2 jumps from
  // pi to -pi.
  double px = 1.3 * math::cos(theta) + 2.2, py = 1.3 * math::sin(theta) + 7.1;
  const double n1 = noise::value2d(px, py);
  px = 2.03 * px + 1.7;
  py = 2.03 * py + 9.2;
  const double n2 = noise::value2d(px, py);
  px = 2.03 * px + 1.7;
  py = 2.03 * py + 9.2;
  const double n3 = noise::value2d(px, py);
  const double n = ((0.5 * n1 + 0.25 * n2) + 0.125 * n3) / 0.875;
  const double bay = (theta + 2.3) / 0.35;
  const double q = ((0.2 * (n - 0.5) + 1.0) + 0.04 * math::sin(3.0 * theta + 0.7)) + 0.12 * math::exp(-(bay * bay));
  return r / q;
}

IslandSample island_at(double x, double z) {
  IslandSample best;
  for (std::size_t i = 0; i < kIslands.size(); ++i) {
    const Island& is = kIslands[i];
    const double dx = x - is.x, dz = z - is.z;
    const double theta = math::atan2(dz, dx);
    const double n = noise::value2d(1.5 * math::cos(theta) + 5.0 * static_cast<double>(i), 1.5 * math::sin(theta));
    const double d = math::hypot(dx, dz);
    // Reaches 1 at 0.35 of the wobbled radius and 0 at 1.25; at 0.8 both t and the weight are 0.5.
    const double t = std::clamp((d / ((1.0 + 0.22 * (n - 0.5)) * is.radius) - 1.25) / -0.9, 0.0, 1.0);
    const double w = t * t * (3.0 - 2.0 * t);
    if (w > best.weight) best = {w, is.height};
  }
  return best;
}

float causeway_half_width(float along) {
  // The negated test also sends NaN to 0.
  if (!(std::fabs(along) < 11.0f)) return 0.0f;
  const float t = along / 11.0f;
  float s;
  // The positive end tapers sooner than the negative: about 3.09 m at 5.5, but 3.29 m at -5.5.
  if (t > 0.0f) {
    s = t * t * t;
  } else {
    const float t2 = t * t, t4 = t2 * t2;
    s = t4 * t4;
  }
  return 3.3f * std::sqrt(std::max(1.0f - s, 0.0f));
}

bool on_causeway(float x, float z, float margin) {
  const float a = x + 30.0f, b = z - 6.0f;
  const float along = 0.58103514f * a + 0.8138785f * b;
  const float across = std::fabs(0.8138785f * a - 0.58103514f * b);
  if (std::fabs(along) >= 11.0f + margin) return false;
  // Past either end the half width is 0, so only the margin counts there.
  const float t = std::clamp(along, -11.0f, 11.0f);
  return across < margin + causeway_half_width(t);
}

}  // namespace kor::lake
