// Building the ground of a map from its id alone: the same id gives the same
// layers bit for bit. Runs on worker threads, so everything lives on the stack
// of the call, and the cell loops allocate nothing.
#include <algorithm>
#include <array>
#include <cmath>

#include "sim/maps/canyon.h"
#include "sim/maps/farm.h"
#include "sim/terrain/gen.h"
#include "sim/maps/lake.h"
#include "sim/maps/port.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/terrain/terrain.h"
#include "sim/maps/volcano.h"

namespace kor {
namespace {

using terrain::cell_index;
using terrain::kGrid;

using gen::clamp01;
using gen::max_keep;
using gen::min_keep;
using gen::node;
using gen::normal_y;
using gen::ss;

double fbm3(double x, double z) { return noise::fbm(x, z, 3); }
double fbm4(double x, double z) { return noise::fbm(x, z, 4); }
double fbm2(double x, double z) { return noise::fbm(x, z, 2); }
// Where the valley's and the desert's fights centre; the ground is flattened there.
constexpr double kRiseX = 24.0, kRiseZ = 58.0;

struct Point2 {
  double x, z;
};
// The valley's dirt track.
constexpr std::array<Point2, 9> kTrack = {{{-250, 150},
                                           {-160, 120},
                                           {-90, 70},
                                           {-30, 30},
                                           {30, 20},
                                           {80, -10},
                                           {120, -70},
                                           {150, -150},
                                           {200, -240}}};

// The shortest distance to the track, taken segment by segment. Neighbouring points must differ,
// or the division by the squared length fails. For (0, 25) on the segment from (-30, 30) to (30,
// 20), t is 1850 / 3700 = 0.5 and the distance 0.
double track_distance(double x, double z) {
  double best = static_cast<double>(INFINITY);
  for (std::size_t s = 0; s + 1 < kTrack.size(); ++s) {
    const Point2 a = kTrack[s], b = kTrack[s + 1];
    const double dx = b.x - a.x, dz = b.z - a.z;
    const double t = clamp01(((x - a.x) * dx + (z - a.z) * dz) / (dx * dx + dz * dz));
    const double d = math::hypot(x - (a.x + t * dx), z - (a.z + t * dz));
    if (d < best) best = d;
  }
  return best;
}

// Shapes the valley in two passes. The first writes height, water, track and rock; the second
// derives forest and grass from them and needs the finished heights, because the slope at a node
// depends on its surroundings.
void valley_ground(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& grass = t.write_layer(terrain::kGrass);
  terrain::Layer& forest = t.write_layer(terrain::kForest);
  terrain::Layer& water = t.write_layer(terrain::kWaterDistance);
  terrain::Layer& track_layer = t.write_layer(terrain::kTrack);
  terrain::Layer& rock = t.write_layer(terrain::kRock);

  // One noise cache a field: along a row most samples fall in the lattice cells of the one before.
  gen::Fbm<4> ha_noise, hb_noise;
  gen::Fbm<3> mountain_noise, q_noise;
  gen::Noise ridge_noise, track_noise;
  for (int j = 0; j < kGrid; ++j) {
    const double z = node(j);
    for (int i = 0; i < kGrid; ++i) {
      const double x = node(i);
      const double ha = (ha_noise(x * 0.0052 + 11.3, z * 0.0052 + 3.1) - 0.5) * 7.0 + 3.2;
      const double hb = (hb_noise(x * 0.021 + 5.1, z * 0.021 + 8.4) - 0.5) * 2.2;
      // The mountains begin 115 from the middle and have their full share at 235. z counts 1.1
      // times, so they stand nearer along that axis.
      const double m = 26.0 * ss((math::hypot(x, 1.1 * z) - 115.0) / 120.0);
      const double mountain = mountain_noise(x * 0.012 + 5.0, z * 0.012 + 7.0) + 0.45;
      const double h1 = m * mountain + (ha + hb);

      // Rock patches start where the noise passes 0.63 and are full at 0.78.
      const double q = ss((q_noise(x * 0.013 + 31.0, z * 0.013 + 17.0) - 0.63) / 0.15000000000000002);
      // Folds the noise at its midpoint: 0.5 gives a crest of 1, while 0 and 1 both give 0. This
      // makes sharp ridges out of smooth noise.
      const double ridge = 1.0 - std::fabs(2.0 * ridge_noise(x * 0.085 + 3.0, z * 0.085 + 1.0) - 1.0);
      const double dh = math::hypot(x - kRiseX, z - kRiseZ);
      // Keeps the patches away from the rise: none within 25, full from 45.
      const double qr = q * ss((dh - 25.0) / 20.0);

      const double dist = track_distance(x, z);
      // The noise shifts the edge of the track so that it does not run parallel to the line. At a
      // noise of 0.5 the track is whole up to 1.8 from the line and gone at 3.6.
      const double u = clamp01(((track_noise(x * 0.05, z * 0.05) - 0.5) * 4.0 + dist - 1.8) / 1.8);
      const double on_track = 1.0 - ss(u);

      // The track is sunk by 0.25; rocks add 3 to 6.5 at full strength.
      const double h2 = on_track * -0.25 + (h1 + (3.5 * ridge + 3.0) * qr);
      const double p = clamp01((dh - 10.0) / 20.0);
      // Near the rise only 30% of the height above or below 3 remains, so ground at 8 drops to
      // 4.5. This holds within 10 of the centre and fades out by 30.
      const double h3 = (((h2 - 3.0) * 0.3 + 3.0) - h2) * (1.0 - ss(p)) + h2;

      const double a = math::atan2(z + 64.0, x + 12.0);
      // The shore's distance from the lake centre (-12, -64) depends on the angle. Its noise is
      // sampled along a circle and the sine has whole periods, so the outline closes without a
      // seam.
      const double shore = 5.0 * math::sin(3.0 * a + 1.0) +
                           ((fbm3(1.2 * math::cos(a) + 4.1, 1.2 * math::sin(a) + 2.7) - 0.5) * 30.0 + 52.0);
      // b is a ratio, not a length: 1 lies on the shore. The bed runs from -5.6 at the centre to
      // -0.4 at the shore, and the bank climbs from there to the old ground at b = 1.38.
      const double b = math::hypot(x + 12.0, z + 64.0) / shore;
      double h4 = h3;
      if (b < 1.0)
        h4 = min_keep(h3, (1.0 - b * b) * -5.2 - 0.4);
      else if (b < 1.38)
        h4 = min_keep(h3, (h3 + 0.4) * ss((b - 1.0) / 0.3799999999999999) - 0.4);

      const std::size_t c = cell_index(i, j);
      height[c] = static_cast<float>(h4);
      // The layer stores the ratio b, and the limits on w in the second pass are in the same
      // measure.
      water[c] = static_cast<float>(b);
      track_layer[c] = static_cast<float>(on_track);
      rock[c] = static_cast<float>((ridge * 0.5 + 0.5) * qr);
    }
  }

  gen::Fbm<4> forest_noise;
  gen::Fbm<3> grass_noise;
  for (int j = 0; j < kGrid; ++j) {
    const double z = node(j);
    for (int i = 0; i < kGrid; ++i) {
      const double x = node(i);
      const std::size_t c = cell_index(i, j);
      const double ny = static_cast<double>(normal_y(height, i, j));
      const double dh = math::hypot(x - kRiseX, z - kRiseZ);
      const double w = static_cast<double>(water[c]), tr = static_cast<double>(track_layer[c]), k = static_cast<double>(rock[c]), h = static_cast<double>(height[c]);
      // The conditions are multiplied, so one at zero is enough to clear the forest: a steep
      // slope, the track, the surroundings of the rise or the lake. Rock thins it by at most 80%.
      const double f = ((k * -0.8 + 1.0) *
                        (ss((ny - 0.8) / 0.09999999999999998) *
                         (ss((dh - 22.0) / 18.0) * (ss((w - 1.45) / 0.44999999999999996) * (1.0 - tr))))) *
                       ss((forest_noise(x * 0.0105 + 71.0, z * 0.0105 + 13.0) - 0.5) / 0.12);
      // Grass needs f, so the forest comes first; full forest leaves 40% of it. It starts at a
      // height of 0.35 and stops on the track.
      const double g =
          clamp01((f * -0.6 + 1.0) *
                  ((ss((grass_noise(x * 0.03 + 3.0, z * 0.03 + 9.0) - 0.3) / 0.32) * 0.65 + 0.35) *
                   ((1.0 - ss((k - 0.1) / 0.35)) *
                    ((1.0 - tr) * (ss((ny - 0.72) / 0.18000000000000005) * ss((h - 0.35) / 0.55))))));
      forest[c] = static_cast<float>(f);
      grass[c] = static_cast<float>(g);
    }
  }
}

// Builds the dunes first, then adds the outer rise, mesas and rocks, and last flattens the middle,
// so that none of the earlier steps can disturb the flat ground.
void desert_ground(Terrain& t) {
  terrain::Layer& height = t.write_layer(terrain::kHeight);
  terrain::Layer& grass = t.write_layer(terrain::kGrass);
  terrain::Layer& rock = t.write_layer(terrain::kRock);

  for (int j = 0; j < kGrid; ++j) {
    const double z = node(j);
    for (int i = 0; i < kGrid; ++i) {
      const double x = node(i);
      // Along and across the prevailing wind.
      const double u = x * 0.8211092467307137 - z * 0.5707710617518376;
      // u and v are x and z turned by a fixed angle; the factors form a unit vector, so lengths
      // stay the same.
      const double v = x * 0.5707710617518376 + z * 0.8211092467307137;

      // p counts dunes along u, one every 58 units, and the sine and noise bend their crests. Its
      // whole part numbers the dune and its fraction is the place within it.
      const double p = math::sin(v / 41.0) * 0.12 +
                       ((fbm3(v * 0.007 + 3.0, u * 0.003 + 1.0) - 0.5) * 0.55 * 2.0 + u / 58.0);
      const double dune = std::floor(p);
      const double f = p - dune;
      double profile;
      // The first 80% of a dune climbs slowly and the rest drops steeply. At f = 0.4, s is 0.5 and
      // the profile 1.3 * 0.25 = 0.325. Both branches meet at 1, and the profile is 0 where one
      // dune ends and the next begins.
      if (f < 0.8) {
        const double s = f / 0.8;
        profile = (1.6 - 0.6 * s) * (s * s);
      } else {
        profile = 1.0 - ss((f - 0.8) / 0.19999999999999996);
      }

      const double swell = (fbm3(x * 0.004 + 1.0, z * 0.004 + 8.0) - 0.5) * 5.0 + 4.0;
      const double a = ss((fbm3(x * 0.0055 + 17.0, z * 0.0055 + 2.0) - 0.32) / 0.37999999999999995);
      const double amplitude = a * 9.0 + 2.0;
      // Each dune samples the noise elsewhere through its number, so crests differ. The value
      // jumps from dune to dune, but it is multiplied by the profile, which is 0 at that border,
      // so no step shows.
      const double share = ss((fbm2(v * 0.018 + 9.0, u * 0.002 + dune * 3.7) - 0.25) / 0.35) * 0.65 + 0.35;

      const double dh = math::hypot(x - kRiseX, z - kRiseZ);
      // Within 30 of the rise there are no dunes, only the swell; they reach full height at 75.
      const double r1 = clamp01((dh - 30.0) / 45.0);
      const double h1 = ss(r1) * (amplitude * share) * profile + swell;

      const double g = clamp01((math::hypot(x, 1.1 * z) - 150.0) / 95.0);
      const double h2 =
          h1 + (profile * 0.4 + 0.6) * (ss(g) * 24.0 * (fbm3(x * 0.01 + 4.0, z * 0.01 + 6.0) + 0.5));

      // The noise window is only 0.02 wide, so mesas rise almost like cliffs. None stand within 55
      // of the rise.
      const double mesa = ss((fbm4(x * 0.0085 + 41.0, z * 0.0085 + 23.0) - 0.645) / 0.020000000000000018) *
                          ss((dh - 55.0) / 25.0);
      const double top = (fbm2(x * 0.03, z * 0.03) - 0.5) * 4.0 + 19.0;
      const double h3 = (max_keep(h2, top) - h2) * mesa + h2;

      // Rock patches are taken away where a mesa stands, so the two do not pile up.
      const double q = ss((fbm3(x * 0.016 + 31.0, z * 0.016 + 17.0) - 0.7) / 0.10000000000000009) *
                       ss((dh - 35.0) / 20.0) * (1.0 - mesa);
      const double ridge = 1.0 - std::fabs(2.0 * noise::value2d(x * 0.08 + 3.0, z * 0.08 + 1.0) - 1.0);
      const double h4 = h3 + (ridge * 4.0 + 2.5) * q;

      // Near the rise the height is squeezed into 4 to 5: ground at 6 becomes 4.5, and anything
      // from 8 up becomes 5. The effect is full within 12 and gone at 32.
      const double w = clamp01((h4 - 4.0) * 0.25);
      const double h5 = (w + 4.0 - h4) * (1.0 - ss((dh - 12.0) / 20.0)) + h4;

      const std::size_t c = cell_index(i, j);
      height[c] = static_cast<float>(h5);
      rock[c] = static_cast<float>(max_keep(mesa, (ridge * 0.5 + 0.5) * q));
      // Grass grows only where a is small, that is between low dunes, never on a full mesa, and
      // reaches at most 0.36.
      grass[c] = static_cast<float>(
          (1.0 - mesa) * (ss((noise::value2d(x * 0.05 + 2.0, z * 0.05 + 7.0) - 0.45) / 0.24999999999999994) *
                          ((1.0 - ss((a - 0.15) * 4.0)) * 0.36)));
    }
  }
}

}  // namespace

namespace terrain {

// Levels the City at 2 and plants the green blocks. A node belongs to the first block that holds
// it, edges included, so the order of the list decides where blocks overlap. Kinds other than 1
// and 2 leave grass and forest as they were.
void city_ground_pass(Terrain& t, std::span<const GroundBlock> blocks) {
  Layer& height = t.write_layer(kHeight);
  Layer& grass = t.write_layer(kGrass);
  Layer& forest = t.write_layer(kForest);
  for (int j = 0; j < kGrid; ++j) {
    const double z = node(j);
    const auto zf = static_cast<float>(z);
    for (int i = 0; i < kGrid; ++i) {
      const double x = node(i);
      const auto xf = static_cast<float>(x);
      const std::size_t c = cell_index(i, j);
      height[c] = 2.0f;
      for (const GroundBlock& b : blocks) {
        if (!(b.min_x <= xf && xf <= b.max_x && b.min_z <= zf && zf <= b.max_z)) continue;
        // e is the distance from the node to the nearest side of its block.
        const double e =
            static_cast<double>(std::min({xf - b.min_x, b.max_x - xf, zf - b.min_z, b.max_z - zf}));
        if (b.kind == 1) {
          // Trees stand in a band along the sides, densest 4 in from the edge: 0.55 there, 0.275
          // at 4.6 and none from 5.2.
          const double k = std::fmin(std::fabs(e - 4.0) / 1.2, 1.0);
          forest[c] = static_cast<float>(0.55 * (1.0 - ss(k)));
        } else if (b.kind == 2) {
          // Plants begin 2.5 from the edge and are full at 4.5, which leaves a bare margin.
          const double w = ss((e - 2.5) * 0.5);
          const double cover = fbm2(x * 0.05 + 3.0, z * 0.05 + 9.0);
          const double trees = fbm2(x * 0.04 + 11.0, z * 0.04 + 5.0);
          grass[c] = static_cast<float>((cover * 0.35 + 0.55) * w);
          forest[c] = static_cast<float>(w * 0.3 * ss((trees - 0.4) / 0.19999999999999996));
        }
        break;
      }
    }
  }
}

void port_ground_pass(Terrain& t) {
  Layer& height = t.write_layer(kHeight);
  for (int j = 0; j < kGrid; ++j) {
    // Rows beyond z = -150 form the harbour bed at -7, the rest the yard at 2. The step is sheer,
    // with no slope between them.
    const float level = static_cast<float>(node(j)) < -150.0f ? -7.0f : 2.0f;
    for (int i = 0; i < kGrid; ++i) height[cell_index(i, j)] = level;
  }
}

}  // namespace terrain

Result<Terrain> Terrain::generate(Map map) { return generate(map, nullptr); }

// Picks the generator for the map. port may be null; the Port is then dropped, but the terrain
// still gets its City.
Result<Terrain> Terrain::generate(Map map, std::optional<Port>* port) {
  Terrain t = make(map);
  switch (map) {
    case Map::Valley:
      valley_ground(t);
      break;
    case Map::Desert:
      desert_ground(t);
      break;
    case Map::City: {
      City city = city::generate();
      std::vector<GroundBlock> ground;
      // The block outlines are copied before the city is moved into the terrain, as it must not be
      // read after that.
      for (const CityBlock& b : city.blocks) ground.push_back({b.x0, b.z0, b.x1, b.z1, b.kind});
      terrain::city_ground_pass(t, ground);
      t.city = std::move(city);
      break;
    }
    case Map::Lake:
      lake::generate(t);
      break;
    case Map::Wind:
      farm::generate(t);
      break;
    case Map::Volcano:
      volcano::generate(t);
      break;
    case Map::Port: {
      PortLayout layout = port::generate();
      t.city = std::move(layout.city);
      terrain::port_ground_pass(t);
      if (port) *port = std::move(layout.port);
      break;
    }
    case Map::Canyon:
      canyon::generate(t);
      break;
    default:
      // An id outside the known maps gives an error instead of a blank terrain.
      return fail("terrain: unknown map {}", static_cast<int>(map));
  }
  if (terrain::has_pit_grid(map)) t.pits = pits::PitGrid::zeroed();
  return t;
}

}  // namespace kor
