/*
 * Strews rocks over a map by rejection sampling, and separately prunes a list of rocks against the
 * map's features. The scatter depends on the order and number of draws from the caller's
 * generator, so changing either alters the rocks that follow and the state the caller gets back.
 * The pruning draws nothing and keeps the survivors in order.
 */
#include "sim/maps/boulders.h"

#include <algorithm>
#include <cmath>

#include "sim/maps/desert.h"
#include "sim/maps/farm_features.h"
#include "sim/maps/lake.h"
#include "sim/draw/scenery.h"

namespace kor {
namespace terrain {
namespace {

Vec3 tint(Map map) {
  switch (map) {
    case Map::Desert: return {1.55f, 0.92f, 0.66f};
    case Map::Volcano: return {0.42f, 0.39f, 0.37f};
    case Map::Canyon: return {1.42f, 1.0f, 0.74f};
    default: return {1.0f, 1.0f, 1.0f};
  }
}

}  // namespace

std::vector<DrawInstance> scatter_boulders(const Terrain& t, Pcg32& rng) {
  std::vector<DrawInstance> out;
  const auto map = static_cast<Map>(t.map);
  if (map == Map::City || map == Map::Port) return out;
  const Vec3 colour = tint(map);
  for (int attempt = 0; attempt < 4000 && out.size() < 220; ++attempt) {
    const float x = 500.0f * rng.next_f32() - 250.0f;
    const float z = 500.0f * rng.next_f32() - 250.0f;
    const float k = rng.next_f32();
    const float g = rng.next_f32();
    const float rock = height_at(t.layer(kRock), x, z);
    const float h = t.height(x, z);
    // The chance of keeping a try grows with the rock layer: 1 % at 0, 31 % at 0.5. All four draws
    // come before this test, so a rejected try uses four and an accepted one ten.
    if (h < -0.8f || k >= 0.6f * rock + 0.01f) continue;
    // Drawn in separate statements because the evaluation order of call arguments is unspecified.
    const float a = rng.next_f32();
    const float b = rng.next_f32();
    const float c = rng.next_f32();
    const Quat rot = qmul(qmul(pitch_quat(0.5f * a), yaw_quat(kTau * b)), roll_quat(0.5f * c));
    const float size = rock <= 0.2f ? 0.9f * g + 0.4f : 1.8f * g + 0.8f;
    const float sx = 0.8f + 0.49999994f * rng.next_f32();
    const float sy = 0.5f + 0.39999998f * rng.next_f32();
    const float sz = 0.8f + 0.49999994f * rng.next_f32();

    // Lowered by 0.35 of its size, so the rock sits partly in the ground.
    out.push_back(scenery::instance(rot, {x, h - 0.35f * size, z}, Vec3{sx, sy, sz} * size, colour,
                                    MeshKey::of(MeshTag::Rock), 14));
  }
  return out;
}

}  // namespace terrain

namespace boulders {

void filter(std::vector<DrawInstance>& list, Map map, const Desert* desert, FnRef<bool(float x, float z)> spawn_ok) {
  const std::vector<farm::Site> sites = map == Map::Wind ? farm::route_posts() : std::vector<farm::Site>{};
  std::erase_if(list, [&](const DrawInstance& b) {
    const float x = b.pos[0], z = b.pos[2];
    if (desert && desert::in_clear_circle(*desert, x, z)) return true;
    // Inside the basin, rocks survive only where the island weight is at least 0.05.
    if (map == Map::Lake && lake::basin_at(static_cast<double>(x), static_cast<double>(z)) < 1.0 && lake::island_at(static_cast<double>(x), static_cast<double>(z)).weight < 0.05) return true;
    for (const farm::Site& s : sites) {
      const float dx = x - s.x, dz = z - s.z;
      if (std::sqrt(dx * dx + dz * dz) < 12.0f) return true;
    }
    // Runs last, so the callback sees only rocks that passed the other tests.
    return !spawn_ok(x, z);
  });
}

}  // namespace boulders
}  // namespace kor
