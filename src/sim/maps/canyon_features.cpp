// The canyon's running record, made once when its world is built: the route graph
// with the lifts' ride links, a state per lift, and the fixed colliders of the
// hideout roof and the three bridges.
#include <cmath>

#include "sim/maps/canyon.h"
#include "sim/physics/collider_desc.h"

namespace kor::canyon {
namespace {

ColliderHandle slab_collider(Physics& physics, const Platform& s) {
  FixedCollider c;
  c.half_extents = {s.half_length, s.full_height * 0.5f, s.half_width};
  c.rot = slab_rotation(s);
  c.pos = {s.cx, s.top - s.full_height * 0.5f, s.cz};
  c.id = 0;
  c.tag = 1;
  const ColliderId id = insert_fixed(physics, c);
  return ColliderHandle{id.index, id.generation};
}

std::optional<std::uint64_t> node_at(const CanyonGraph& g, float x, float z) {
  for (std::size_t i = 0; i < g.nodes.size(); ++i) {
    const float dx = g.nodes[i].x - x, dz = g.nodes[i].z - z;
    if (std::sqrt(dx * dx + dz * dz) < 0.01f) return i;
  }
  return std::nullopt;
}

}  // namespace

std::vector<CanyonBridge> rock_colliders(std::span<const Platform> rocks, std::size_t first, std::size_t end,
                                         std::size_t base, Physics& physics) {
  std::vector<CanyonBridge> out;
  for (std::size_t i = first; i < end; ++i) {
    CanyonBridge b;
    b.slab = i + base;
    b.collider = slab_collider(physics, rocks[i]);
    out.push_back(std::move(b));
  }
  return out;
}

Canyon build_features(const Terrain& t, Physics& physics) {
  if (t.platforms.size() <= kRoofSlab) panic("canyon: no slab at index 7");

  // The lifts parked out of reach: no walking edge runs across a lift.
  Terrain parked = t;
  for (Block& lift : parked.blocks) {
    lift.top = -1000.0f;
    parked.platforms[lift.slab].active = 0;
  }
  std::vector<std::pair<float, float>> extra = bank_points(kLifts);
  for (const double z : kBridgeZ) {
    const Platform s = bridge_slab(z);
    const float k = s.half_length + 3.0f;
    extra.emplace_back(s.cx + s.cos_heading * k, s.cz + s.sin_heading * k);
    extra.emplace_back(s.cx - s.cos_heading * k, s.cz - s.sin_heading * k);
  }
  CanyonGraph g = build_graph(parked, extra);

  for (std::size_t j = 0; j < kLifts.size(); ++j) {
    const auto [fx, fz] = lift_foot(kLifts[j]);
    const auto [tx, tz] = lift_top(kLifts[j]);
    const std::optional<std::uint64_t> a = node_at(g, fx, fz), b = node_at(g, tx, tz);
    if (a && b) add_lift_link(g, j, *a, *b, 40.0f);
  }

  Canyon c;
  c.lift_states.resize(t.blocks.size());
  slab_collider(physics, t.platforms[kRoofSlab]);
  c.bridges = rock_colliders(std::span<const Platform>(t.platforms).subspan(kBridgeSlab, kBridgeZ.size()), 0,
                             kBridgeZ.size(), kBridgeSlab, physics);
  c.graph = std::make_shared<const CanyonGraph>(std::move(g));
  return c;
}

}  // namespace kor::canyon
