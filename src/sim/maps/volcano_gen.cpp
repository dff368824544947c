// The volcano map's ground: broken ground rising towards the crater cone, two
// ridges cut by passes, vent cones feeding dormant lava channels, mountains on
// three edges, rock outcrops, and woods only near the +z edge.
#include <algorithm>
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/maps/volcano.h"

namespace kor::volcano {
namespace {

using gen::clamp01;
using gen::node;
using gen::ss;

// 1 within hw - 2.5 m of a channel's line, 0 beyond hw.
double channel(double d, double hw) { return ss((d - hw) / ((hw - 2.5) - hw)); }

// exp(-(q^2)) with the square taken by pow, as the volcano's shape has it.
double bell(double q) { return math::exp(-math::pow(q, 2.0)); }

}  // namespace

void generate(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& cover = t.write_layer(terrain::kGrass);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& lava = t.write_layer(terrain::kWaterDistance);
  terrain::Layer& rock_layer = t.write_layer(terrain::kRock);

  // One lattice cache per noise term; see gen::Noise.
  gen::Fbm<4> broad_n, forest_n;
  gen::Fbm<3> fine_n, mid_n, ridge_n, rock_n;
  gen::Noise rough_n, bump_n, spill_n[2], path_n[kPathCount], width_n[kPathCount];
  // Segment lengths of the fixed polylines, as distance_to_path measures them.
  SegmentLengths path_len[kPathCount], spill_len[2];
  for (int i = 0; i < kPathCount; ++i) path_len[i] = segment_lengths(kPaths[static_cast<std::size_t>(i)]);
  for (int i = 0; i < 2; ++i) spill_len[i] = segment_lengths(kSpillways[static_cast<std::size_t>(i)]);

  for (int row = 0; row < terrain::kGrid; ++row) {
    const double z = node(row);
    for (int col = 0; col < terrain::kGrid; ++col) {
      const double x = node(col);

      const double broad = broad_n(0.006 * x + 1.3, 0.006 * z + 7.7);
      const double fine = fine_n(0.024 * x + 5.1, 0.024 * z + 2.2);
      const double mid = mid_n(0.012 * x + 3.0, 0.012 * z + 5.0);
      const double edge = std::max(ss((std::fabs(x) - 175.0) / 77.0), ss((z - 185.0) / 70.0));
      const double rise = 20.0 * ss((z - 170.0) / -420.0) + 7.0;
      const double base = (edge * 16.0) * (mid + 0.55) + (2.0 * (fine - 0.5) + ((broad - 0.5) * 7.0 + rise));

      const double df = math::hypot(x - 24.0, z - 58.0);
      const double flat = (base - 9.0) * 0.3 + 9.0;
      const double h = (flat - base) * (1.0 - ss((df - 14.0) / 26.0)) + base;

      const double da = ridge_distance(kRidges[0], x, z), db = ridge_distance(kRidges[1], x, z);
      const double dmin = std::min(da, db);
      double p = (ridge_n(0.012 * x + 3.0, 0.012 * z + 8.0) * 0.5 + 0.75) * 11.0;
      for (const Point& pass : kPasses) {
        const double dp = math::hypot(x - static_cast<double>(pass.x), z - static_cast<double>(pass.z));
        const double q = dp / 16.12;
        // From q = 6.4 on the bell is below 2e-18 and 1 - 0.86 bell rounds to 1.
        if (q < 6.4) p = p * (1.0 - 0.86 * bell(q));
      }
      const double rough = rough_n(0.2 * x, 0.2 * z) * 0.16 + 0.92;
      double ridge = 0.0;
      for (const double d : {da, db}) {
        if (d < 16.0) ridge = std::max(ridge, ((1.0 - (d * 0.0625) * (d * 0.0625)) * p) * rough);
      }

      const double dc = math::hypot(x + 20.0, z + 205.0);
      const double rim = crater_radius(math::atan2(z + 205.0, x + 20.0));
      double cone;
      if (rim > dc) {
        cone = (1.0 - (dc / rim) * (dc / rim)) * -18.0 + 42.0;
      } else {
        cone = math::pow(1.0 - clamp01((dc - rim) / (110.0 - rim)), 2.2) * 42.0;
      }
      double hh = (h + ridge) + cone;

      for (const Point& v : kVents) {
        const double dv = math::hypot(x - static_cast<double>(v.x), z - static_cast<double>(v.z));
        // From 21 m out both bells are below 2e-18, too small to move a height above 1 m.
        if (dv < 21.0 || !(std::fabs(hh) > 1.0)) hh = hh + (1.5 * bell((dv - 5.5) / 2.4) + -1.2 * bell(dv / 2.6));
      }

      double lava_mask = 0.0;
      for (int i = 0; i < kPathCount; ++i) {
        const PathDistance near = distance_to_path(kPaths[static_cast<std::size_t>(i)], path_len[i], x, z);
        const double hw = (path_n[i](0.07 * x + i, 0.07 * z) - 0.5) * 2.0 +
                          static_cast<double>(path_width_at(i, static_cast<float>(near.s), width_n[i])) * 1.35;
        lava_mask = gen::max_keep(lava_mask, channel(near.distance, hw));
      }
      for (int i = 0; i < 2; ++i) {
        const PathDistance near = distance_to_path(kSpillways[static_cast<std::size_t>(i)], spill_len[i], x, z);
        const double hw = (near.s * 0.06 + 6.0) + (spill_n[i](0.06 * x + 9.0, 0.06 * z) - 0.5) * 2.5;
        lava_mask = gen::max_keep(lava_mask, channel(near.distance, hw));
      }

      const double fr = rock_n(0.017 * x + 21.0, 0.017 * z + 7.0);
      const double m = (ss((df - 26.0) / 18.0) * ss((fr - 0.6) / 0.14)) * (1.0 - lava_mask);
      const double bump = (1.0 - std::fabs(bump_n(0.09 * x + 5.0, 0.09 * z + 2.0) * 2.0 - 1.0)) * 2.6 + 1.2;

      const std::size_t k = terrain::cell_index(col, row);
      height[k] = static_cast<float>(bump * m + (hh + 0.45 * lava_mask));
      const double rock = std::max(std::max(m, 0.3 * ss((dmin - 16.0) / -10.4) * (1.0 - lava_mask)),
                                   0.6 * ss((dc - rim - 8.0) / -14.0));
      rock_layer[k] = static_cast<float>(rock);
      cover[k] = 0.0f;
      lava[k] = dc - rim < -9.9 ? kLavaLake : (lava_mask > 0.5 ? kLavaChannel : kLavaNone);
      const double v = clamp01((forest_n(0.013 * x + 51.0, 0.013 * z + 33.0) - 0.58) / 0.12);
      forest[k] = static_cast<float>(
          ((((ss(v) * ss((z - 150.0) / 25.0)) * (1.0 - lava_mask)) * (1.0 - rock)) * ss((df - 40.0) / 20.0)) * 0.7);
    }
  }
}

}  // namespace kor::volcano
