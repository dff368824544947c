// The lake map's ground: a frozen basin with three islands, a causeway bank and
// three ridges of pressed-up ice, ringed by hills that rise into mountains.
#include <cmath>

#include "sim/terrain/gen.h"
#include "sim/maps/lake.h"
#include "sim/common/math.h"

namespace kor::lake {
namespace {

using gen::clamp01;
using gen::max_keep;
using gen::node;
using gen::ss;
using terrain::cell_index;
using terrain::kGrid;

// The causeway bank: 2.4 m high with 1.6 m soft shoulders. Not the strip test of
// `on_causeway`: the bank reaches a metre beyond the strip.
double causeway_bank(double x, double z) {
  // Turns the point into the causeway's own axes, centred on (-30, 6). The two constants form a
  // unit vector, so `along` and `across` stay in metres.
  const auto px = static_cast<float>(x + 30.0), pz = static_cast<float>(z - 6.0);
  const float along = px * 0.58103514f + pz * 0.8138785f;
  const float across = std::fabs(px * 0.8138785f - pz * 0.58103514f);
  // Written as a negated test so that a NaN coordinate also leaves with no bank.
  if (!(std::fabs(along) < 12.0f)) return 0.0;
  const float half = causeway_half_width(along);
  if (!(half + 1.0f > across)) return 0.0;
  // Both ramps reach 0 where the tests above cut off, so those early returns drop nothing. u1
  // falls from 1 at 0.6 m inside the strip's edge to 0 at 1 m outside it, u2 from 1 at 10.4 m
  // along to 0 at 12 m.
  const double u1 = clamp01((static_cast<double>(across - half) - 1.0) / -1.6);
  const double u2 = clamp01((static_cast<double>(std::fabs(along) - 11.0f) - 1.0) / -1.6);
  return ss(u2) * ss(u1) * 2.4000000953674316;
}

}  // namespace

void generate(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& basin = t.write_layer(terrain::kWaterDistance);
  terrain::Layer& rock_layer = t.write_layer(terrain::kRock);

  // One lattice cache per noise term; see gen::Noise.
  gen::Fbm<4> hill_n, woods_n;
  gen::Fbm<3> jitter_n, mountain_n, crag_n;
  gen::Noise ridge_n, island_n, island_rock_n, ripple_n, island_veg_n;
  gen::Noise ice_n[3], gap_n[3], ice_height_n[3];

  for (int r = 0; r < kGrid; ++r) {
    const double z = node(r);
    for (int c = 0; c < kGrid; ++c) {
      const double x = node(c);
      const double b = basin_at(x, z);

      const double f4 = hill_n(x * 0.0058 + 4.3, z * 0.0058 + 1.1);
      const double jitter = (jitter_n(x * 0.022 + 2.1, z * 0.022 + 6.4) - 0.5) * 2.0;
      const double e = math::hypot(x / 175.0, (z + 20.0) / 105.0);
      // The mountains' weight starts at e = 1.35 and is full at 2.5. Going up z at x = 0, that is
      // z = 121.75 to 242.5.
      const double m = clamp01((e - 1.35) / 1.15);
      const double a = mountain_n(x * 0.011 + 5.0, z * 0.011 + 3.0) + 0.45;
      const double q = crag_n(x * 0.013 + 11.0, z * 0.013 + 27.0);
      const double hill = ss(m) * 34.0 * a + ((f4 - 0.5) * 6.0 + 2.6 + jitter);
      const double g = math::hypot(x - 24.0, z - 58.0);
      // The second ramp holds crags back within 25 m of (24, 58) and lets them in fully from 45 m.
      const double crag = ss((q - 0.62) / (0.78 - 0.62)) * ss((g - 25.0) / 20.0);
      const double ridge = (1.0 - std::fabs(2.0 * ridge_n(x * 0.085 + 3.0, z * 0.085 + 1.0) - 1.0)) * 3.5 + 2.5;
      const double land = ridge * crag + hill;
      // b = 1 is the lake's edge. Land height and rock are both scaled by this ramp, which is full
      // at b = 1.22.
      const double shore = ss((b - 1.0) / (1.22 - 1.0));
      double h = max_keep(0.9, land) * shore;
      double rock = shore * crag;

      const IslandWeight island = island_at(x, z);
      const double w = island.weight;
      if (w > 0.0) {
        const double s = island_n(x * 0.25, z * 0.25) * 0.45 + 0.65;
        const double k = 1.0 - std::fabs(2.0 * island_rock_n(x * 0.16 + 9.0, z * 0.16 + 4.0) - 1.0);
        rock = max_keep(rock, (k * 0.5 + 0.45) * ss((w - 0.15) / (0.6 - 0.15)));
        h = max_keep(h, (s + k * 0.35) * (island.height * w));
      }

      bool lake_cell = false;
      // Only open ice gets ridges and the bank. A cell with more than a trace of island keeps the
      // island's shape, even under the causeway.
      if (b < 1.0 && w <= 0.05) {
        const double ripple = (ripple_n(x * 2.3, z * 2.3 - 5.0) - 0.5) * 0.25;
        double best = 0.0;
        for (int k = 0; k < 3; ++k) {
          const double kd = k;
          const double d = polyline_distance(kRidgeLines[k], x, z);
          // Noise shifts the distance so that a ridge's edge wanders. The `kd` offsets make the
          // three ridges sample different places.
          const double v = (ice_n[k](kd * 7.0 + x * 0.06, z * 0.06) - 0.5) * 3.0 + d;
          if (v > 4.0) continue;
          // Where this noise is 0.25 or less the ramp is 0, which opens gaps in the ridge; from
          // 0.45 up it stands whole.
          const double gw = clamp01((gap_n[k](kd * 3.1 + x * 0.035, z * 0.035 + 1.0) - 0.25) / 0.2);
          const double hgt = (ice_height_n[k](x * 0.9 + 3.0, z * 0.9 + kd) * 0.45 + 0.55 + ripple) * 1.25;
          // The ramp is 0 at v = 3.2 and 1 at 0.6, so v = 1.9 gives 0.5. Where ridges meet, the
          // higher one counts instead of their sum.
          best = max_keep(best, ss((v - 3.2) / -2.6) * (ss(gw) * hgt));
        }
        h = max_keep(h, best);
        lake_cell = true;
      }
      if (lake_cell) h = max_keep(h, causeway_bank(x, z));

      const std::size_t cell = cell_index(c, r);
      height[cell] = static_cast<float>(h);
      basin[cell] = static_cast<float>(b);
      rock_layer[cell] = static_cast<float>(rock);

      const double w4 = woods_n(x * 0.011 + 61.0, z * 0.011 + 23.0);
      double veg = ss((g - 22.0) / 20.0) * (ss((b - 1.28) / 0.27) * ss((w4 - 0.46) / (0.6 - 0.46)));
      if (w > 0.35) {
        veg = max_keep(veg, ss((island_veg_n(x * 0.3 + 4.0, z * 0.3) - 0.3) / 0.2) * 0.8);
        // The rock layer is already written, so this only softens the thinning below: full rock
        // leaves 0.52 of an island's vegetation, against 0.2 elsewhere.
        rock = rock * 0.6;
      }
      forest[cell] = static_cast<float>(veg * (rock * -0.8 + 1.0));
    }
  }

  // Thin the vegetation on steep ground; island slopes keep more of it.
  for (int r = 0; r < kGrid; ++r) {
    const double z = node(r);
    for (int c = 0; c < kGrid; ++c) {
      const double x = node(c);
      const std::size_t cell = cell_index(c, r);
      const double up = static_cast<double>(gen::normal_y(height, c, r));
      const double limit = island_at(x, z).weight > 0.35 ? 0.6 : 0.78;
      // `up` is 1 on level ground. Off the islands growth ends at 0.78 and is full from 0.90, so
      // 0.84 gives s = 0.5; on islands the range is 0.60 to 0.72.
      const double s = clamp01((up - limit) / ((limit + 0.12) - limit));
      forest[cell] = static_cast<float>(ss(s)) * forest[cell];
    }
  }
}

}  // namespace kor::lake
