// Trees and bushes of a freshly generated map. Trees draw from the world
// generator, so everything built after them depends on how many they took;
// bushes draw from a generator of their own.
#include <algorithm>
#include <cmath>

#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/draw/scenery.h"
#include "sim/features/trees.h"

namespace kor::terrain {
namespace {

struct Candidate {
  float x, z;
  float water;  // distance to the water basin at the point
};

struct Group {
  // A tree's height is the base plus up to the spread. Girth is drawn the same way, divided by the
  // divisor and multiplied by the height.
  float base_height, height_spread, size_base, size_spread, size_divisor, spacing;
};
constexpr Group kFirst{10.0f, 8.0f, 0.85f, 0.25f, 0.975f, 0.55f};
constexpr Group kSecond{8.0f, 5.0f, 0.95f, 0.3f, 1.1f, 0.7f};

// Both tables are indexed by tree kind: 0 and 1 belong to the first group, 2 and 3 to the second.
constexpr std::array<float, 4> kHeightFactor = {1.0f, 1.05f, 1.05f, 1.2f};
constexpr std::array<float, 4> kCrownFactor = {0.17f, 0.2f, 0.45f, 0.22f};

// Depends on the position alone, so choices made with it do not advance the generator.
float point_hash(float x, float z, float c) { return trees::sine_hash(12.9898f * x + 78.233f * z + c); }

float smoothstep(float e0, float e1, float t) {
  const float s = std::clamp((t - e0) / (e1 - e0), 0.0f, 1.0f);
  return s * s * (3.0f - 2.0f * s);
}
double smoothstep(double e0, double e1, double t) {
  const double s = std::clamp((t - e0) / (e1 - e0), 0.0, 1.0);
  return s * s * (3.0 - 2.0 * s);
}

void candidates(const Terrain& t, Pcg32& rng, std::vector<Candidate>& first, std::vector<Candidate>& second) {
  const Layer& h = t.layer(kHeight);
  const Layer& grass = t.layer(kGrass);
  const Layer& forest = t.layer(kForest);
  const Layer& water = t.layer(kWaterDistance);
  const auto map = static_cast<Map>(t.map);
  for (float z = -252.0f; z < 252.0f; z += 5.4f) {
    for (float x = -252.0f; x < 252.0f; x += 5.4f) {
      // Five draws per cell, taken before any test, so this pass advances the world generator
      // equally on every map.
      const float jx = rng.next_f32();
      const float jz = rng.next_f32();
      const float a = rng.next_f32();
      const float b = rng.next_f32();
      const float c = rng.next_f32();
      // The jitter of 2.2 either way is under half the 5.4 step, so trees in neighbouring cells
      // stay about 1 m or more apart along the axis between them.
      const float px = x + 4.4f * jx - 2.2f, pz = z + 4.4f * jz - 2.2f;
      const float H = height_at(h, px, pz);
      const float G = height_at(grass, px, pz);
      const float D = height_at(forest, px, pz);
      const float W = height_at(water, px, pz);
      if (H < 0.6f) continue;
      // The forest layer acts as a chance: a value of 0.5 lets 47.5 % of the cells through.
      if (!(0.95f * D > a)) {
        const float sx = px - 24.0f, sz = pz - 58.0f;
        // Outside the forest about one cell in 83 still gets a lone tree, if it is grassy, away
        // from water and over 30 m from the point (24, 58).
        if (!(std::sqrt(sx * sx + sz * sz) > 30.0f && G > 0.4f && W > 1.5f && b < 0.012f)) continue;
      }
      bool to_first;
      if (map == Map::Lake)
        to_first = true;
      else if (map == Map::City)
        to_first = false;
      else
        to_first = c < (W >= 2.4f ? 0.62f : 0.25f);
      (to_first ? first : second).push_back({px, pz, W});
    }
  }
}

void plant(const Terrain& t, Pcg32& rng, Trees& out, const std::vector<Candidate>& list, bool first,
           std::size_t cap) {
  const Group& g = first ? kFirst : kSecond;
  // Candidates past the cap take no draws, so the lite setting can change how far the world
  // generator has advanced.
  const std::size_t n = std::min(list.size(), cap);
  for (std::size_t k = 0; k < n; ++k) {
    const Candidate& c = list[k];
    const float hk = point_hash(c.x, c.z, 37.719f);
    std::uint8_t kind;
    if (first)
      kind = hk >= 0.55f ? 1 : 0;
    else
      kind = hk < (c.water >= 2.4f ? 0.62f : 0.35f) ? 2 : 3;
    const float u1 = rng.next_f32();
    const float u2 = rng.next_f32();
    TreeRecord tr;
    tr.x = c.x;
    tr.z = c.z;
    tr.height = (g.base_height + g.height_spread * u1) * kHeightFactor[kind];
    // Uses the finished height, so the kind's height factor carries over into girth and crown.
    tr.girth = (g.size_base + g.size_spread * u2) / g.size_divisor * tr.height;
    // The list size before the append is the index the new tree will have.
    out.grid[trees::grid_cell(c.x, c.z)].push_back(static_cast<std::uint32_t>(out.trees.size()));
    tr.yaw = kTau * rng.next_f32();
    // Sunk by 0.2 so the foot does not show on a slope.
    tr.y = t.height(c.x, c.z) - 0.2f;
    tr.crown = kCrownFactor[kind] * tr.girth;
    tr.spacing = g.spacing;
    tr.few_leaves = first ? 1 : 0;
    tr.kind = kind;
    // The clamp covers a hash of exactly 1, which would otherwise give 3.
    tr.variant = static_cast<std::uint8_t>(std::clamp(sat_floor<int>(3.0f * point_hash(c.x, c.z, 75.438f)), 0, 2));
    out.trees.push_back(tr);
  }
}

DrawInstance bush(float x, float y, float z, float size, float height, float yaw, float depth, std::uint8_t variant) {
  return scenery::instance(yaw_quat(yaw), {x, y, z}, {size, size * height, size * depth}, Vec3{1.0f},
                           scenery::mesh(MeshTag::Prop, variant), 13);
}

void scatter_bushes(const Terrain& t, Trees& out, bool lite) {
  // Fixed constants: bushes neither depend on nor disturb the world generator.
  Pcg32 rng{0xcdef7721fb36412bULL, 0xe6d0e4c5ULL};
  const Layer& h = t.layer(kHeight);
  const Layer& forest = t.layer(kForest);
  std::vector<DrawInstance>& list = out.shrubs;
  for (float z = -254.0f; z < 254.0f; z += 3.4f) {
    for (float x = -254.0f; x < 254.0f; x += 3.4f) {
      const float jx = rng.next_f32();
      const float jz = rng.next_f32();
      const float k = rng.next_f32();
      const float px = x + 3.0f * jx - 1.5f, pz = z + 3.0f * jz - 1.5f;
      const float d = height_at(forest, px, pz);
      // Favours forest edges: zero up to a forest value of 0.04, full from 0.25 to 0.45 and zero
      // again from 0.8.
      const float band = smoothstep(0.04f, 0.25f, d) * (1.0f - smoothstep(0.45f, 0.8f, d));
      double p = 0.011 * static_cast<double>(px) + 31.0, q = 0.011 * static_cast<double>(pz) + 7.0;
      double n = 0.5 * noise::value2d(p, q);
      p = 2.03 * p + 1.7;
      q = 2.03 * q + 9.2;
      n += 0.25 * noise::value2d(p, q);
      p = 2.03 * p + 1.7;
      q = 2.03 * q + 9.2;
      n += 0.125 * noise::value2d(p, q);
      // The three octaves weigh 0.5, 0.25 and 0.125, so dividing by 0.875 brings the sum back to
      // the range of a single one.
      const double patch = smoothstep(0.58, 0.78, n / 0.875);
      const auto patch_f = static_cast<float>(patch);
      // The chance is 0.01 in plain country, 0.41 on a full forest edge and 0.71 where a full
      // patch lies on it.
      if (!(static_cast<double>(k) < 0.4 * static_cast<double>(band) + 0.3 * patch + 0.01)) continue;
      if (!trees::place(t, out, px, pz)) continue;

      std::uint8_t variant;
      // The second draw is taken only inside a patch, as the test stops at the first failure.
      if (patch_f > 0.5f && rng.next_f32() < 0.45f)
        variant = 2;
      else
        variant = static_cast<std::uint8_t>(rng.next_u32() >> 31);
      const int shift = (band > 0.3f || patch_f > 0.3f) ? 2 : 1;
      // Keeps the top bits of one draw: 0 to 3 extra bushes with a shift of 2, 0 or 1 with a shift
      // of 1.
      const auto extra = static_cast<int>((static_cast<std::uint64_t>(rng.next_u32()) << shift) >> 32);
      const float size = 1.5f + 1.9000001f * rng.next_f32();
      const float hf = 0.5f + 0.3f * rng.next_f32();
      const float yaw = kTau * rng.next_f32();
      const float df = 0.8f + 0.40000004f * rng.next_f32();
      list.push_back(bush(px, height_at(h, px, pz) - 0.08f, pz, size, hf, yaw, df, variant));

      // Companions stand within 2.6 m on each axis at 0.7 of the usual size range and share the
      // first bush's variant.
      for (int e = 0; e < extra; ++e) {
        const float dx = rng.next_f32();
        const float dz = rng.next_f32();
        const float ex = px + (5.2f * dx - 2.6f), ez = pz + (5.2f * dz - 2.6f);
        if (!trees::place(t, out, ex, ez)) continue;
        const float s2 = (1.5f + 1.9000001f * rng.next_f32()) * 0.7f;
        const float h2 = 0.5f + 0.3f * rng.next_f32();
        const float y2 = kTau * rng.next_f32();
        const float d2 = 0.8f + 0.40000004f * rng.next_f32();
        list.push_back(bush(ex, height_at(h, ex, ez) - 0.08f, ez, s2, h2, y2, d2, variant));
      }
    }
  }

  const std::size_t cap = lite ? 900 : 2000;
  if (list.size() > cap) {
    // Thins the whole map evenly instead of cutting off its end. With 4000 bushes and a cap of
    // 2000 each stays with a chance of one half, so the result is near the cap, not exactly on it.
    const float keep = static_cast<float>(cap) / static_cast<float>(list.size());
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i)
      if (keep > rng.next_f32()) list[kept++] = list[i];
    list.resize(kept);
  }
}

}  // namespace

Trees scatter_trees(const Terrain& t, Pcg32& rng, bool lite) {
  std::vector<Candidate> first, second;
  candidates(t, rng, first, second);

  Trees out;
  // Must be sized before planting, which writes into the cells by index.
  out.grid.resize(Trees::kGridCells);
  // Applies to each group separately, so a full map can hold up to 3400 trees.
  const std::size_t cap = lite ? 900 : 1700;
  plant(t, rng, out, first, true, cap);
  plant(t, rng, out, second, false, cap);

  const std::size_t n = out.trees.size();
  // These lists run parallel to the trees and need the same length; trees::retain leaves a list of
  // any other length unfiltered.
  out.shake_prev.assign(n, {0.0f, 0.0f});
  out.sway.assign(n, {0.0f, 0.0f, 0.0f, 0.0f});
  out.sway_prev = out.sway;
  out.sway_state = out.sway;

  scatter_bushes(t, out, lite);
  return out;
}

}  // namespace kor::terrain
