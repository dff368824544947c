/*
 * Builds the lake's draw instances in one list: the causeway planks, then the hut's parts, then
 * the ice blocks along the ridge lines. build_lake takes one base height from the terrain and
 * hands it to the first two, so deck and hut rise and sink together. The blocks ignore the terrain
 * and are scattered by a generator with a fixed seed, filtered through the shape queries of
 * lake.h. Ids come from two bases, one shared by planks and hut and one for the blocks.
 */
#include "sim/maps/lake_features.h"

#include <algorithm>
#include <cmath>

#include "sim/maps/lake.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/draw/scenery.h"

namespace kor::terrain {
namespace {

// The causeway's turn, x y z w.
const Quat kDeck{0.9517914f, -0.005981542f, 0.30424199f, 0.038654752f};

DrawInstance lake_part(Quat rot, float w0, float w1, std::int32_t id, Vec3 pos, Vec3 scale, Vec3 colour, MeshKey key,
                       std::uint8_t material) {
  // The extra values and the id are written after scenery::instance has built the record. Planks
  // and hut pass 0.25 and the base height for w0 and w1, the ice blocks 0 and -100.
  DrawInstance di = scenery::instance(rot, pos, scale, colour, key, material);
  di.extra[0] = w0;
  di.extra[1] = w1;
  di.extra[2] = 1.0f;
  di.extra[3] = -1.0f;
  di.id = id;
  return di;
}

void planks(float a, std::vector<DrawInstance>& out) {
  for (std::size_t i = 0; i < lake::kPlanks; ++i) {
    // Planks are a ninth of the 22 m strip long: i = 0 runs from -11 to -8.56 and i = 4 from -1.22
    // to 1.22.
    const float b = (22.0f * static_cast<float>(i)) / 9.0f - 11.0f;
    const float e = b + 2.4444444f;
    // Sampled 1 cm inside each end, because the half width is 0 at 11 m either way. The narrower
    // end sets the width, and the 0.6 floor keeps the tips from vanishing: the first plank would
    // be 0.56 wide and becomes 0.58 after the 0.97.
    const float w1 = lake::causeway_half_width(b + 0.01f);
    const float w2 = lake::causeway_half_width(e - 0.01f);
    const float width = std::max(2.0f * std::min(w1, w2), 0.6f) * 0.97f;
    const float c = (b + e) / 2.0f;
    // Planks north-east of the middle get thicker, up to 3.61 for the one centred at 9.78. The
    // centre is lifted by h / 2, so the undersides stay level with each other and the tops step
    // up.
    const float h = std::max(c / 11.0f, 0.0f) * 0.35f + 3.3000002f;
    const float length = e - b + 0.04f;
    const Vec3 pos = Vec3{-30.0f, a, 6.0f} + rotate(kDeck, Vec3{0.0f, h / 2.0f, c});
    const Vec3 colour = i % 3 == 1 ? Vec3{0.26f, 0.09f, 0.05f} : Vec3{0.52f, 0.17f, 0.12f};
    out.push_back(lake_part(kDeck, 0.25f, a, lake::kPlankBase + static_cast<std::int32_t>(i), pos,
                            {width, h, length}, colour, scenery::unit_box(), 0));
  }
}

void hut(float a, std::vector<DrawInstance>& out) {
  struct Prop {
    Vec3 pos;  // y above the deck base
    Vec3 scale, colour;
    MeshKey shape;
    std::uint8_t material;
  };
  const Vec3 one{1.0f, 1.0f, 1.0f};
  const Vec3 plank_dark{0.26f, 0.09f, 0.05f};
  // The x and z here are world positions already, so moving or turning the causeway does not carry
  // the hut along.
  const std::array<Prop, lake::kProps> props = {{
      {{-30.835066f, 3.274934f, 5.2254844f}, {5.676f, 0.06f, 14.52f}, one, scenery::unit_box(), 1},
      {{-32.442356f, 4.5101056f, 3.1231377f}, one, {0.62f, 0.62f, 0.58f}, scenery::mesh(MeshTag::RoundedBox, 0, 4200, 2600, 4600, 120), 3},
      {{-31.146137f, 5.1892543f, 5.020759f}, {3.6f, 0.7f, 0.05f}, one, scenery::unit_box(), 5},
      {{-32.562054f, 6.0553627f, 3.141946f}, one, plank_dark, scenery::mesh(MeshTag::RoundedBox, 0, 3000, 500, 3400, 80), 0},
      {{-28.48817f, 7.5030217f, 9.023083f}, one, one, scenery::mesh(MeshTag::Frustum, 10, 160, 200, 9000, 0), 10},
      {{-26.119884f, 5.983004f, 8.878953f}, one, one, scenery::mesh(MeshTag::Frustum, 8, 100, 120, 7000, 0), 10},
      {{-34.329002f, 6.3494177f, 0.70239353f}, one, {0.08f, 0.08f, 0.08f}, scenery::mesh(MeshTag::Frustum, 12, 500, 550, 1600, 0), 0},
      {{-29.59902f, 3.830261f, 7.0238733f}, one, one, scenery::mesh(MeshTag::Frustum, 12, 450, 450, 1600, 0), 2},
      {{-27.66054f, 3.6716306f, 11.790384f}, one, plank_dark, scenery::mesh(MeshTag::RoundedBox, 0, 1600, 400, 1600, 60), 0},
      {{-31.194668f, 3.0978942f, -0.6479931f}, one, {0.7f, 0.18f, 0.06f}, scenery::mesh(MeshTag::Sphere, 12, 500, 0, 0, 0), 3},
  }};
  for (std::size_t k = 0; k < props.size(); ++k) {
    const Prop& p = props[k];
    Quat rot = kDeck;
    // These two parts have their own turn, picked by position in the list. Reordering props moves
    // the turns to other parts and changes the ids.
    if (k == 5) rot = Quat{0.77288485f, -0.09605859f, 0.37173724f, -0.5052062f};
    if (k == 7) rot = Quat{0.64568514f, 0.21090198f, 0.21936116f, 0.7003512f};
    // Hut ids go on where the planks' end, so the two groups cannot clash.
    out.push_back(lake_part(rot, 0.25f, a, lake::kPlankBase + static_cast<std::int32_t>(lake::kPlanks + k),
                            {p.pos.x, a + p.pos.y, p.pos.z}, p.scale, p.colour, p.shape, p.material));
  }
}

struct Point2 {
  float x, z;
};
// The same corners as lake::kRidgeLines, as floats. A change to one table has to be made in the
// other to keep them the same lines.
constexpr std::array<std::array<Point2, 3>, 3> kRoutes = {{
    {{{-158, -12}, {-104, 2}, {-50, 24}}},
    {{{24, -122}, {84, -74}, {142, -48}}},
    {{{-44, -72}, {-14, -52}, {28, -44}}},
}};

double segment_distance(double x, double z, Point2 a, Point2 b) {
  const double ax = static_cast<double>(a.x), az = static_cast<double>(a.z), dx = static_cast<double>(b.x) - ax, dz = static_cast<double>(b.z) - az;
  // Divides by the squared length, so the two ends must differ.
  const double t = std::clamp(((x - ax) * dx + (z - az) * dz) / (dx * dx + dz * dz), 0.0, 1.0);
  return math::hypot(x - (ax + t * dx), z - (az + t * dz));
}

double ss(double t) {
  t = std::clamp(t, 0.0, 1.0);
  return t * t * (3.0 - 2.0 * t);
}

// How strongly the ice ridges of the routes gather at a point.
double ridge_density(double x, double z) {
  double best = 0.0;
  for (std::size_t k = 0; k < kRoutes.size(); ++k) {
    const auto& r = kRoutes[k];
    const auto kd = static_cast<double>(k);
    const double d = std::min(segment_distance(x, z, r[0], r[1]), segment_distance(x, z, r[1], r[2]));
    // The noise shifts the distance, so a ridge snakes about its line; kd gives each route its own
    // pattern.
    const double closeness = 3.0 * (noise::value2d(0.06 * x + 7.0 * kd, 0.06 * z) - 0.5) + d;
    // The first factor below is already 0 from 3.2, so leaving at 4 saves noise lookups without
    // changing the result.
    if (closeness > 4.0) continue;
    // Full strength needs a shifted distance of 0.6 or less. The last factor is 0 where its slow
    // noise is under 0.25, which breaks the ridge into stretches.
    const double v = ss((closeness - 3.2) / -2.6) * 1.25 *
                     (0.55 + 0.45 * noise::value2d(0.9 * x + 3.0, 0.9 * z + kd) +
                      0.25 * (noise::value2d(2.3 * x, 2.3 * z - 5.0) - 0.5)) *
                     ss((noise::value2d(3.1 * kd + 0.035 * x, 0.035 * z + 1.0) - 0.25) / 0.2);
    best = std::max(best, v);
  }
  return best;
}

void route_items(std::vector<DrawInstance>& out) {
  Pcg32 rng{0x1D08F6B69A8113A0ULL, 0x43ADCBULL};
  std::int32_t index = 0;
  for (const auto& route : kRoutes) {
    for (std::size_t s = 0; s + 1 < route.size(); ++s) {
      const Point2 a = route[s], b = route[s + 1];
      const float ex = b.x - a.x, ez = b.z - a.z;
      const float len = std::sqrt(ex * ex + ez * ez);
      // One try per 0.55 m: the first leg is 55.8 m long and gets 101.
      const int count = sat_floor<int>(len / 0.55f);
      const float dx = ex / len, dz = ez / len;
      for (int j = 0; j < count; ++j) {
        // Each try falls at a random place in its own slot of the leg, so tries spread evenly
        // without a regular beat.
        const float t = (rng.next_f32() + static_cast<float>(j)) / static_cast<float>(count);
        const float side = 3.2f * rng.next_f32() - 1.6f;
        const float x = ((1.0f - t) * a.x + t * b.x) - side * dz;
        const float z = ((1.0f - t) * a.z + t * b.z) + side * dx;
        const auto density = static_cast<float>(ridge_density(static_cast<double>(x), static_cast<double>(z)));
        // A rejected try has used two draws and a kept one ten, so changing a limit here
        // reshuffles the blocks that come after. The index moves on for kept blocks alone, which
        // leaves their ids without gaps.
        if (!(density >= 0.35f) || !(lake::basin_at(static_cast<double>(x), static_cast<double>(z)) < 1.0) || !(lake::island_at(static_cast<double>(x), static_cast<double>(z)).weight < 0.05) ||
            lake::on_causeway(x, z, 0.3f))
          continue;
        const float yaw0 = math::atan2(dx, dz);
        const float sa = 0.7f + 1.8999999f * rng.next_f32();
        const float sb = 0.2f + 0.24999999f * rng.next_f32();
        const float sc = 0.5f + 1.1f * rng.next_f32();
        const float m = 0.4f + 0.95000005f * rng.next_f32();
        const float tilt = rng.next_f32() < 0.5f ? -m : m;
        const float yaw = (rng.next_f32() - 0.5f) + yaw0;
        const float k = 0.85f + 0.25f * rng.next_f32();
        const float h = 0.4f + 0.35f * rng.next_f32();
        const float sy = math::sin(yaw / 2.0f), cy = math::cos(yaw / 2.0f);
        const float st = math::sin(tilt / 2.0f), ct = math::cos(tilt / 2.0f);
        // Turns by yaw first, then tilts about the leg's direction, so the block leans to one side
        // of the ridge line by 0.4 to 1.35 radians.
        const Quat rot{ct * cy, dx * st * cy - dz * st * sy, ct * sy, dx * st * sy + dz * st * cy};
        const float f = density > 0.8f ? 1.2f : 0.85f;
        // The height is absolute and grows with density: at the 0.35 limit a centre lies between
        // 0.14 and 0.26.
        DrawInstance di = lake_part(rot, 0.0f, -100.0f, lake::kItemBase + index, {x, h * density, z},
                                    {f * sa, f * sb, f * sc}, Vec3{0.36f, 0.52f, 0.64f} * k, scenery::unit_box(), 24);
        out.push_back(di);
        ++index;
      }
    }
  }
}

}  // namespace

Lake build_lake(const Terrain& t) {
  Lake lake;
  // The cap keeps the base at -0.2 or lower however high the ground is: a height of 1 gives -0.2,
  // a height of 0.1 gives -0.5.
  const float a = std::min(t.height(-30.0f, 6.0f), 0.4f) - 0.6f;
  planks(a, lake.instances);
  hut(a, lake.instances);
  route_items(lake.instances);
  return lake;
}

}  // namespace kor::terrain
