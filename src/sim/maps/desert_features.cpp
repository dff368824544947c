// The desert's features at world build: a few flattened sand basins on the
// flattest rock-free ground, and up to three salvage props on small mounds.
#include <algorithm>
#include <array>
#include <cmath>

#include "sim/maps/desert.h"
#include "sim/common/math.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"

namespace kor::terrain {
namespace {

// Centre of the rings in which both basins (45 to 175 m out) and props (42 to 150 m out) are
// searched.
constexpr float kCentreX = 24.0f, kCentreZ = 58.0f;

float ss(float t) {
  t = std::clamp(t, 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

// Vertical part of the ground normal from four bilinear samples.
float slope_y(const Layer& h, float x, float z) {
  // Height differences over 1.6 m on each axis; the constant under the root is 1.6 squared, so
  // level ground gives 1. A 0.4 m drop along one axis gives about 0.97.
  const float a = height_at(h, x - 0.8f, z) - height_at(h, x + 0.8f, z);
  const float b = height_at(h, x, z - 0.8f) - height_at(h, x, z + 0.8f);
  return 1.6f / std::sqrt(a * a + b * b + 2.5600002f);
}

struct Flatness {
  float min_ny, max_rock;
};

// Smallest slope measure and largest rock at a point and on two rings around it.
Flatness flatness(const Terrain& t, float x, float z, float r1, float r2) {
  const Layer& h = t.layer(kHeight);
  const Layer& rock = t.layer(kRock);
  Flatness f{slope_y(h, x, z), height_at(rock, x, z)};
  // Seventeen samples in all; keeping the worst values means one steep or rocky spot disqualifies
  // the place.
  for (const float r : {r1, r2}) {
    for (int k = 0; k < 8; ++k) {
      const float a = static_cast<float>(k) * (kTau / 8.0f);
      const float px = x + r * math::cos(a), pz = z + r * math::sin(a);
      f.min_ny = std::min(f.min_ny, slope_y(h, px, pz));
      f.max_rock = std::max(f.max_rock, height_at(rock, px, pz));
    }
  }
  return f;
}

// The grid starts at -260 m with 1.25 m spacing, so 0 m is node 208. The range 1 to 415 leaves the
// outermost nodes untouched.
int nearest_node(double v) { return std::clamp(sat_cast<int>(std::round((v + 260.0) / 1.25)), 1, 415); }

// Flattening weight of a basin at a point: 1 inside 0.7 of the wobbled edge, 0 beyond it.
float basin_weight(const DesertBasin& b, float x, float z) {
  const float dx = x - b.x, dz = z - b.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float re = desert::wobbled_radius(b.radius, b.phase, math::atan2(dz, dx));
  // Both differences are negative inside the edge: with re = 10, d = 8.5 gives 0.5. Beyond the
  // edge the ratio goes negative and ss clamps it to 0.
  return ss((d - re) / (0.7f * re - re));
}

float distance(float ax, float az, float bx, float bz) {
  const float dx = ax - bx, dz = az - bz;
  return std::sqrt(dx * dx + dz * dz);
}

struct Candidate {
  float x, z;
  double score;
};

std::vector<DesertBasin> choose_basins(const Terrain& t) {
  std::vector<Candidate> list;
  for (int gz = -190; gz <= 188; gz += 6) {
    for (int gx = -190; gx <= 188; gx += 6) {
      const auto x = static_cast<float>(gx), z = static_cast<float>(gz);
      const float d = distance(x, z, kCentreX, kCentreZ);
      if (!(d >= 45.0f && d < 175.0f)) continue;
      const Flatness f = flatness(t, x, z, 6.5f, 13.0f);
      if (!(f.min_ny > 0.975f && f.max_rock < 0.05f)) continue;
      list.push_back({x, z, static_cast<double>(f.min_ny) + 0.002 * noise::value2d(0.1 * gx, 0.1 * gz)});
    }
  }
  // Best score first; the stable sort keeps scan order among equals.
  std::stable_sort(list.begin(), list.end(),
                   [](const Candidate& a, const Candidate& b) { return total_less(b.score, a.score); });

  std::vector<DesertBasin> basins;
  // Greedy pick: a spot is taken if it lies more than 70 m from those already chosen, so there may
  // be fewer than four.
  for (const Candidate& c : list) {
    if (basins.size() == 4) break;
    const bool apart = std::all_of(basins.begin(), basins.end(),
                                   [&](const DesertBasin& b) { return distance(c.x, c.z, b.x, b.z) > 70.0f; });
    if (!apart) continue;
    const auto d = static_cast<float>(basins.size());
    // Radius and wobble come from the order of picking alone: the first basin gets 12.5 m and
    // phase 1.3, and the radius stays within 10 to 15 m.
    basins.push_back({c.x, c.z, 10.0f + 2.5f * (math::sin(1.7f * d) + 1.0f), 1.3f + 2.1f * d});
  }
  return basins;
}

void flatten(Terrain& t, const DesertBasin& b) {
  const float c = t.height(b.x, b.z);
  Layer& h = t.write_layer(kHeight);
  Layer& cover = t.write_layer(kGrass);
  // The wobbled edge reaches at most 1.19 radii, so a rectangle of 1.4 radii contains it whole.
  const double reach = 1.4 * static_cast<double>(b.radius);
  const double bx = static_cast<double>(b.x), bz = static_cast<double>(b.z);
  const int i0 = nearest_node(bx - reach), i1 = nearest_node(bx + reach);
  const int j0 = nearest_node(bz - reach), j1 = nearest_node(bz + reach);
  for (int j = j0; j <= j1; ++j) {
    const float pz = static_cast<float>(j) * 1.25f - 260.0f;
    for (int i = i0; i <= i1; ++i) {
      const float w = basin_weight(b, static_cast<float>(i) * 1.25f - 260.0f, pz);
      const std::size_t k = cell_index(i, j);
      // Moves the cell 85% of the way to 0.25 m below the old centre height: c = 10, h = 11, w = 1
      // gives 9.9375.
      h[k] += (c - 0.25f - h[k]) * w * 0.85f;
      cover[k] = (1.0f - w) * cover[k];
    }
  }
}

std::vector<DesertProp> place_props(const Terrain& t, const std::vector<DesertBasin>& basins) {
  // The fixed seed makes placement depend on the terrain alone. A rejected attempt uses two draws
  // and an accepted one six, so an extra draw would move the later props.
  Pcg32 rng{0x67A09EEBD14DDD70ULL, 0x1605DABULL};
  std::vector<DesertProp> props;
  for (int attempt = 0; attempt < 400 && props.size() < 3; ++attempt) {
    const float a = kTau * rng.next_f32();
    const float s = 42.0f + 108.0f * rng.next_f32();
    const float x = kCentreX + s * math::cos(a), z = kCentreZ + s * math::sin(a);
    const Flatness f = flatness(t, x, z, 2.5f, 5.0f);
    if (f.min_ny < 0.93f || f.max_rock > 0.05f) continue;
    bool clear = true;
    for (const DesertBasin& b : basins) {
      const float d = distance(x, z, b.x, b.z);
      if ((d <= 1.25f * b.radius && basin_weight(b, x, z) != 0.0f) || d < b.radius + 12.0f) clear = false;
    }
    for (const DesertProp& p : props)
      if (distance(x, z, p.x, p.z) < 55.0f) clear = false;
    if (!clear) continue;
    DesertProp p;
    p.x = x;
    p.z = z;
    p.yaw = kTau * rng.next_f32();
    p.tilt = 0.4f * rng.next_f32() - 0.3f;
    p.scale = 0.85f + 0.39999998f * rng.next_f32();
    if (rng.next_f32() < 0.5f) p.scale = -p.scale;
    props.push_back(p);
  }
  return props;
}

void raise_mound(Terrain& t, const DesertProp& p) {
  Layer& h = t.write_layer(kHeight);
  const int i0 = nearest_node(static_cast<double>(p.x) - 7.0), i1 = nearest_node(static_cast<double>(p.x) + 7.0);
  const int j0 = nearest_node(static_cast<double>(p.z) - 7.0), j1 = nearest_node(static_cast<double>(p.z) + 7.0);
  for (int j = j0; j <= j1; ++j) {
    for (int i = i0; i <= i1; ++i) {
      const float s = distance(static_cast<float>(i) * 1.25f - 260.0f, static_cast<float>(j) * 1.25f - 260.0f, p.x, p.z) / 7.0f;
      if (s < 1.0f) {
        // The mound is 0.7 m high in the middle, about 0.39 m at half way, and meets the ground at
        // 7 m without a crease.
        const float q = 1.0f - s * s;
        h[cell_index(i, j)] += 0.7f * q * q;
      }
    }
  }
}

}  // namespace

// The order matters: props are judged on flattened ground, their y is read once the mounds stand,
// and the base comes last so it holds both.
Desert build_desert(Terrain& t) {
  Desert desert;
  desert.basins = choose_basins(t);
  for (const DesertBasin& b : desert.basins) flatten(t, b);
  desert.props = place_props(t, desert.basins);
  for (const DesertProp& p : desert.props) raise_mound(t, p);
  for (DesertProp& p : desert.props) p.y = t.height(p.x, p.z);
  desert.base_height = t.layers[kHeight];
  return desert;
}

}  // namespace kor::terrain
