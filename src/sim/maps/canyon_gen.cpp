// The canyon's ground: walls stepping up from a floor at 16 m to terraces at 26 and
// 36 m and a plateau at 46 m, the river channel, the land bridge with the hideout's
// slot under it, the ramps, and the edge rise; then the lift niches, the lifts, the
// bridges and the hideout roof.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/maps/canyon.h"
#include "sim/terrain/gen.h"

namespace kor::canyon {
namespace {

using gen::clamp01;
using gen::node;
using gen::ss;

// The lowest wall's distance from the centre line, swinging between 32 and 42 m along z.
double wall_base(double z) { return 5.0 * math::sin(z / 53.0 + 1.0) + 37.0; }
double west_a(double z) { return 10.0 * (noise::fbm(0.011 * z + 3.0, 1.7, 3) - 0.5); }
double west_b(double z) { return 14.0 * (noise::fbm(0.009 * z + 7.0, 4.1, 3) - 0.5); }

// The wall-foot offsets of the three levels on one side at z.
std::array<double, 3> wall_offsets(double z, bool east) {
  // Offsets are distances from centre_x, not world x. In the west each shift carries into the
  // walls above it: with b = 37, west_a = 2 and west_b = -1 the walls stand at 37, 69 and 102.
  const double b = wall_base(z);
  if (east) return {b, b + 28.0, b + 56.0};
  const double na = west_a(z);
  return {b, (b + 30.0) + na, ((b + 64.0) + na) + west_b(z)};
}

// Turns metres into a grid index at 1.25 m spacing from -260, so 0 gives 208. It stays a float and
// unclamped so that carve_lift can still tell when a window ends before the grid.
float round_cell(float v) {
  const float c = std::round((v + 260.0f) / 1.25f);
  return c;
}
int clamp_cell(float c) { return static_cast<int>(std::clamp(c, 0.0f, static_cast<float>(terrain::kLast))); }

// Cuts the lift's niche into finished ground and paints its approaches, within a square window of
// the slab's half diagonal plus 8 m.
void carve_lift(Terrain& t, const WallSpot& spot, const Platform& l) {
  const float r = std::sqrt(l.half_length * l.half_length + l.half_width * l.half_width) + 8.0f;
  const float ci0 = round_cell(l.cx - r), ci1 = round_cell(l.cx + r);
  const float cj0 = round_cell(l.cz - r), cj1 = round_cell(l.cz + r);
  const int i0 = clamp_cell(ci0), i1 = clamp_cell(ci1), j0 = clamp_cell(cj0), j1 = clamp_cell(cj1);
  if (cj1 < static_cast<float>(j0) || ci1 < static_cast<float>(i0)) return;
  const float floor = 16.0f + 10.0f * static_cast<float>(spot.level);
  const auto [fx, fz] = lift_foot(spot);
  const auto [tx, tz] = lift_top(spot);
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& track = t.write_layer(terrain::kTrack);
  terrain::Layer& rock = t.write_layer(terrain::kRock);
  for (int j = j0; j <= std::max(j0, j1); ++j) {
    for (int i = i0; i <= std::max(i0, i1); ++i) {
      const float x = static_cast<float>(node(i)), z = static_cast<float>(node(j));
      // Distances along and across the slab in its own turned frame.
      const float al = std::fabs(l.cos_heading * (x - l.cx) + l.sin_heading * (z - l.cz));
      const float ac = std::fabs(l.sin_heading * (x - l.cx) - l.cos_heading * (z - l.cz));
      const std::size_t k = terrain::cell_index(i, j);
      // The cut stops 0.7 m inside the slab's edge; nodes nearer the edge keep the wall's height.
      if (al <= l.half_length - 0.7f && ac <= l.half_width - 0.7f) {
        height[k] = floor;
        rock[k] = 0.0f;
        forest[k] = 0.0f;
      }
      if (std::hypot(x - fx, z - fz) < 7.0f || std::hypot(x - tx, z - tz) < 7.0f ||
          (al <= l.half_length + 1.0f && ac <= l.half_width + 1.0f)) {
        // Raises the track to at least 0.7 round both stops and the niche, but leaves a stronger
        // value from a ramp alone.
        track[k] = track[k] > 0.7f ? track[k] : 0.7f;
        rock[k] = 0.0f;
      }
    }
  }
}

// The order of the platforms is a contract: lifts, then bridges, then the roof. build_features
// finds the bridges from kBridgeSlab and the roof at kRoofSlab, so a slab pushed in between would
// shift them.
void structures(Terrain& t) {
  for (const WallSpot& spot : kLifts) {
    const Platform l = lift_slab(spot);
    carve_lift(t, spot, l);
    Block lift;
    // Read before the push below, so the size is the index the lift's own platform is about to
    // get.
    lift.slab = t.platforms.size();
    // The deck starts at its low stop and travels one terrace up: 16 to 26 m for level 0.
    lift.low = l.top;
    lift.high = 16.0f + 10.0f * static_cast<float>(spot.level + 1);
    lift.top = l.top;
    lift.cx = l.cx;
    lift.cz = l.cz;
    lift.half_length = l.half_length;
    lift.half_width = l.half_width;
    lift.cos_heading = l.cos_heading;
    lift.sin_heading = l.sin_heading;
    lift.walkable = 1;
    t.platforms.push_back(l);
    t.blocks.push_back(lift);
  }
  for (const double z : kBridgeZ) t.platforms.push_back(bridge_slab(z));
  Platform roof;
  roof.cx = 0.0f;
  roof.cz = -134.0f;
  roof.half_length = 17.0f;
  roof.half_width = 7.5f;
  // Heading (0, 1) lays the roof's length along z, from -151 to -117. Its top at 36 m is level
  // with the land bridge, and its underside at 27 m leaves 11 m above the slot's floor.
  roof.cos_heading = 0.0f;
  roof.sin_heading = 1.0f;
  roof.top = 36.0f;
  roof.full_height = 9.0f;
  roof.active = 1;
  t.platforms.push_back(roof);
}

}  // namespace

// The canyon's centre line as x for a given z. Walls, lifts and ramps are offsets from it, so a
// change here moves them all.
double centre_x(double z) { return 16.0 * math::sin((z - 58.0) / 95.0) + 8.0 + 6.0 * math::sin(z / 41.0); }

// Repeats centre_x's sum, then shifts it by 12 m and adds a swing of 4 m, so the river runs 8 to
// 16 m west of the centre line. A change to centre_x must be made here too.
double river_x(double z) {
  return (((16.0 * math::sin((z - 58.0) / 95.0) + 8.0) + 6.0 * math::sin(z / 41.0)) - 12.0) +
         4.0 * math::sin(z / 29.0);
}

double rim_at(const WallSpot& spot) {
  if (spot.level > 2) panic("canyon: wall level out of bounds");
  return wall_offsets(spot.z, spot.side != 0)[spot.level];
}

// Places the slab by its edges: the inner one is 6.5 m before the wall foot, the outer one 2 m
// past the top of the slope. East, with a centre at e - 1.05 and a half width of 5.45, that is e -
// 6.5 to e + 4.4.
Platform lift_slab(const WallSpot& spot) {
  const bool east = spot.side != 0;
  const double e = rim_at(spot), c = centre_x(spot.z);
  const double s = east ? 1.0 : -1.0;
  Platform p;
  p.cx = static_cast<float>(east ? c + (e - (6.5 - 5.45)) : c - (e - (6.5 - 5.95)));
  p.cz = static_cast<float>(spot.z);
  p.half_length = 4.5f;
  p.half_width = east ? 5.45f : 5.95f;
  const auto wall = [&](double z) {
    return static_cast<float>(centre_x(z) + s * rim_at(WallSpot{spot.level, z, spot.side}));
  };
  // The wall's x is sampled 1 m either side of the spot, so the slab's length follows the wall. dz
  // is about 2, so the root cannot be zero.
  const float dx = wall(spot.z + 1.0) - wall(spot.z - 1.0);
  const float dz = static_cast<float>(spot.z + 1.0) - static_cast<float>(spot.z - 1.0);
  const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
  p.cos_heading = dx * inv;
  p.sin_heading = dz * inv;
  p.top = 16.0f + 10.0f * static_cast<float>(spot.level);
  p.full_height = 0.5f;
  p.active = 1;
  return p;
}

// The floor stop, 5 m before the slab's inner edge. build_features seeds the graph with this point
// and later looks for a node within 0.01 m of it; without a match the lift gets no ride link.
std::pair<float, float> lift_foot(const WallSpot& spot) {
  const double s = spot.side != 0 ? 1.0 : -1.0;
  return {static_cast<float>(centre_x(spot.z) + s * ((rim_at(spot) - 6.5) - 5.0)), static_cast<float>(spot.z)};
}

// The rim stop, 5 m past the slab's outer edge; w is the slope width used for the walls in
// generate.
std::pair<float, float> lift_top(const WallSpot& spot) {
  const bool east = spot.side != 0;
  const double s = east ? 1.0 : -1.0, w = east ? 2.4 : 3.4;
  return {static_cast<float>(centre_x(spot.z) + s * (((rim_at(spot) + w) + 2.0) + 5.0)),
          static_cast<float>(spot.z)};
}

// The middle of the ramp's 13 m width, which begins 1 m before the wall foot.
double ramp_offset(const Ramp& r, double z) { return (rim_at(WallSpot{r.level, z, r.side}) + -1.0) + 6.5; }

// A point 6 % of the way up from z0, the low end, and 7 m on the canyon side of the wall foot. It
// works for either direction: z0 = 100 and z1 = 50 give z = 97.
std::pair<float, float> ramp_entry(const Ramp& r) {
  const double ze = (r.z1 - r.z0) * 0.06 + r.z0;
  const double s = r.side != 0 ? 1.0 : -1.0;
  return {static_cast<float>(centre_x(ze) + s * (rim_at(WallSpot{r.level, ze, r.side}) + -7.0)),
          static_cast<float>(ze)};
}

std::vector<std::pair<float, float>> bank_points(std::span<const WallSpot> spots) {
  std::vector<std::pair<float, float>> out;
  out.reserve(2 * spots.size());
  for (const WallSpot& spot : spots) {
    out.push_back(lift_foot(spot));
    out.push_back(lift_top(spot));
  }
  return out;
}

Platform bridge_slab(double z) {
  Platform p;
  p.cx = static_cast<float>(river_x(z));
  p.cz = static_cast<float>(z);
  p.half_length = 11.0f;
  p.half_width = 3.6f;
  const float t = static_cast<float>(-0.5 * (river_x(z + 1.0) - river_x(z - 1.0)));
  const float u = 1.0f / std::sqrt(t * t + 1.0f);
  p.cos_heading = u;
  p.sin_heading = t * u;
  p.top = 16.35f;
  p.full_height = 2.4f;
  p.active = 1;
  return p;
}

// The sine is negated because a positive yaw about y turns +x towards -z. Colliders and drawn
// bridges both use this, so they stay aligned.
Quat slab_rotation(const Platform& s) { return yaw_quat(math::atan2(-s.sin_heading, s.cos_heading)); }

// Rounds to the nearest terrace, changing over halfway: 20.9 m is level 0 and 21 m level 1. River
// bed and edge rise are clamped to 0 and 3.
int level_of_height(float y) {
  const float l = std::round((y - 16.0f) / 10.0f);
  return static_cast<int>(std::clamp(l, 0.0f, 3.0f));
}

// Heights are built up in a fixed order of walls, edge rise, land bridge, slot, river and ramps,
// each working on the result of the last. Swapping steps changes the ground: the slot, for one,
// must cut through the land bridge.
void generate(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& cover = t.write_layer(terrain::kGrass);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& track = t.write_layer(terrain::kTrack);
  terrain::Layer& rock_layer = t.write_layer(terrain::kRock);

  gen::Fbm<3> rough_n, edge_n, rock_n, top_n;
  gen::Fbm<2> west_rough_n;
  gen::Fbm<4> forest_n;
  gen::Noise ragged_n[3], bridge_n;

  for (int row = 0; row < terrain::kGrid; ++row) {
    const double z = node(row);
    const double c = centre_x(z);
    const double r = river_x(z);
    const std::array<double, 3> east = wall_offsets(z, true), west = wall_offsets(z, false);
    // Weights for the land bridge: full from z = -151 to -117 and gone 5 m beyond. The slot's pair
    // below reaches further, so the passage is open at both ends.
    const double wp = (1.0 - ss((z + 117.0) / 5.0)) * ss((z + 156.0) / 5.0);
    const double wz3 = ss((z + 158.0) / 3.0), wz4 = 1.0 - ss((z + 113.0) / 3.0);
    // River depth, 13 m from z = -50 to 176 and fading to nothing over 34 m at each end, well
    // short of the land bridge.
    const double dr = (1.0 - ss((z - 176.0) / 34.0)) * ss((z + 84.0) / 34.0) * 13.0;

    for (int col = 0; col < terrain::kGrid; ++col) {
      const double x = node(col);
      const double dx = x - c, a = std::fabs(dx);
      const bool is_east = dx > 0.0;
      const std::array<double, 3>& e = is_east ? east : west;

      // Walls.
      double tk[3];
      for (int k = 0; k < 3; ++k) {
        if (is_east) {
          tk[k] = clamp01((a - e[k]) / 2.4);
        } else {
          // The noise pushes the west walls in and out node by node, giving a ragged foot where
          // the east one is smooth.
          const double n = ragged_n[k](0.21 * x + 5.0 * k, 0.21 * z);
          tk[k] = clamp01(((a - e[k]) + (n - 0.5) * -1.6) / 3.4);
        }
      }
      // Each wall passed adds 10 m: beyond the second but before the third, 16 + 10 + 10 + 0 = 36.
      const double hw = ((ss(tk[0]) * 10.0 + 16.0) + ss(tk[1]) * 10.0) + ss(tk[2]) * 10.0;

      double g = 0.35 * (rough_n(0.03 * x + 4.0, 0.03 * z + 1.0) - 0.5);
      if (!is_east) g += 0.7 * (west_rough_n(0.06 * x + 9.0, 0.06 * z + 3.0) - 0.5);
      double h = hw + g;

      // The rise at the east and west edges.
      const double m = ss((std::fabs(x) - 206.0) / 46.0) * 16.0;
      if (m != 0.0) h = h + (edge_n(0.013 * x + 3.0, 0.013 * z + 5.0) + 0.4) * m;

      // The land bridge.
      if (wp != 0.0) {
        const double n = bridge_n(0.08 * x, 0.08 * z);
        const double p = (((n - 0.5) * 0.4 + 36.0) - h) * wp + h;
        // Keeps the higher of the two, so the bridge fills the canyon without cutting down the
        // plateau at 46 m.
        h = gen::max_keep(h, p);
      }

      // The hideout's slot.
      const double u = clamp01((std::fabs(x) - 5.3) / (6.5 - 5.3));
      // Measured from x = 0, not from the centre line, to match the roof and gates. The floor is
      // flat to 5.3 m out and meets the old ground at 6.5 m.
      h = ((0.4 * g + 16.0) - h) * (((1.0 - ss(u)) * wz3) * wz4) + h;

      // The river.
      const double v = clamp01((std::fabs(x - r) - 5.8) / (7.5 - 5.8));
      h = h - (1.0 - ss(v)) * dr;

      // Ramps.
      double w_max = 0.0;
      const double gr = 0.3 * g;
      for (const Ramp& ramp : kRamps) {
        if ((ramp.side != 0) != is_east) continue;
        // q runs across the ramp from 1 m before the wall foot: 0 to 13 is full ramp, with 1.5 m
        // of blending on either side.
        const double q = a - (e[ramp.level] + -1.0);
        const double zmin = std::min(ramp.z0, ramp.z1), zmax = std::max(ramp.z0, ramp.z1);
        if (q < -1.5 || q > 14.5 || z < zmin - 1.5 || z > zmax + 1.5) continue;
        const double lo = (z - (zmin - 1.5)) / (zmin - (zmin - 1.5));
        const double hi = (z - zmax) / ((zmax + 1.5) - zmax);
        const double w = ((1.0 - ss(hi)) * ss(lo)) * ((1.0 - ss((q - 13.0) / 1.5)) * ss((q + 1.5) / 1.5));
        const double floor = static_cast<double>(static_cast<float>(ramp.level) * 10.0f + 16.0f);
        const double target =
            (std::min(std::max((z - ramp.z0) / (ramp.z1 - ramp.z0), 0.0), 1.0) * 10.0 + floor) + gr;
        // Blends towards the ramp's height rather than adding to it, so walls under it vanish. For
        // level 0, z0 = 100 and z1 = 50, the target at z = 75 is 0.5 * 10 + 16 = 21 m, plus a
        // little roughness.
        h = h + (target - h) * w;
        w_max = gen::max_keep(w_max, w);
      }

      const std::size_t k = terrain::cell_index(col, row);
      height[k] = static_cast<float>(h);

      // Rocks before the wall feet and on the plateau.
      double rock = 0.0;
      for (int l = 0; l < 3; ++l) {
        const double d = a - e[l];
        // Rocks lie only in the strip from 8 to 0.6 m before a wall foot, growing denser towards
        // the wall.
        if (!(d > -8.0 && d < -0.6)) continue;
        const double rk = ss((d + 8.0) / 5.0) * ss((rock_n(0.05 * x + 11.0, 0.05 * z + 2.0) - 0.58) / 0.14) * 0.8;
        rock = gen::max_keep(rock, rk);
      }
      if (a > e[2] + 8.0) {
        const double rt = ss((top_n(0.018 * x + 21.0, 0.018 * z + 7.0) - 0.66) / 0.12) * 0.7;
        rock = gen::max_keep(rock, rt);
      }
      // The ramp's weight thins the rocks, so none lie where the ramp is at full strength.
      rock_layer[k] = static_cast<float>((1.0 - w_max) * rock);
      track[k] = static_cast<float>(w_max);
      cover[k] = 0.0f;

      // Woods on the plateau only.
      const double reach = ss((a - (e[2] + 6.0)) / ((e[2] + 14.0) - (e[2] + 6.0))) *
                           (1.0 - ss((std::fabs(x) - 200.0) / 15.0));
      double veg = 0.0;
      // Where reach is 0 the product would be 0 anyway, so the noise is not sampled.
      if (reach != 0.0)
        veg = ss((forest_n(0.012 * x + 51.0, 0.012 * z + 33.0) - 0.6) / 0.12) * reach * 0.6;
      forest[k] = static_cast<float>(veg);
    }
  }
  // Must come last: the niches overwrite finished heights, and the track there is compared with
  // what the ramps left.
  structures(t);
}

}  // namespace kor::canyon
