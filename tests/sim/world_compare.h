/*
 * Walks two worlds in a fixed order and stops at the first mismatch: plain fields, terrain layers,
 * mechs, scenery, debris, particles, and physics last. The helpers in detail compare single
 * records or return a field name, which first_difference extends to a path such as
 * "mechs[2].hull". Containers are checked for size before their elements are indexed. Some parts,
 * among them contacts, turbines, part templates and billow particles, are compared by count alone,
 * so an empty result says nothing about their contents.
 */
#pragma once
// Comparing two worlds field by field: the name of the first field that differs,
// or an empty text when they agree. Records with padding are compared by field.
#include <cstring>
#include <string>

#include <fmt/core.h>

#include "sim/world.h"

namespace kor::test {

namespace detail {

// Compares bits, not values: for floats, 0.0 and -0.0 differ here while a NaN matches an identical
// NaN, the reverse of ==.
inline bool same_bytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

// The members given to same_bytes must stay true arrays; were one turned into a pointer, sizeof
// would cover only the pointer.
inline bool same(const DrawInstance& a, const DrawInstance& b) {
  return same_bytes(a.rot, b.rot, sizeof a.rot) && same_bytes(a.extra, b.extra, sizeof a.extra) &&
         same_bytes(a.place, b.place, sizeof a.place) && a.id == b.id && same_bytes(a.pos, b.pos, sizeof a.pos) &&
         same_bytes(a.scale, b.scale, sizeof a.scale) && same_bytes(a.color, b.color, sizeof a.color) &&
         a.mesh == b.mesh && a.material == b.material;
}

inline bool same(const Transform& a, const Transform& b) { return a == b; }

inline bool same(const BonePose& a, const BonePose& b) {
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same(a[i], b[i])) return false;
  return true;
}

inline bool same(const Foot& a, const Foot& b) {
  return a.planted == b.planted && a.drawn == b.drawn && a.phase == b.phase && a.swinging == b.swinging;
}

// The mech fields the tick moves, names first.
inline std::string mech_difference(const Mech& a, const Mech& b) {
// The macro returns from the enclosing function with the field's own spelling as text, so renaming
// a field also renames it in the report. It needs only == on the type, and a float that is NaN on
// both sides is reported as different.
#define KOR_FIELD(f) \
  if (!(a.f == b.f)) return #f;
  KOR_FIELD(id) KOR_FIELD(kind) KOR_FIELD(side) KOR_FIELD(is_player) KOR_FIELD(alive)
  KOR_FIELD(pos) KOR_FIELD(vel) KOR_FIELD(heading) KOR_FIELD(legs_yaw) KOR_FIELD(hull)
  KOR_FIELD(hull_max) KOR_FIELD(part_health) KOR_FIELD(speed) KOR_FIELD(mass) KOR_FIELD(size)
  KOR_FIELD(body_height) KOR_FIELD(aim) KOR_FIELD(heat) KOR_FIELD(model) KOR_FIELD(jets)
  KOR_FIELD(colors) KOR_FIELD(legs) KOR_FIELD(gun)
#undef KOR_FIELD
  if (!same(a.bones, b.bones)) return "bones";
  if (!same(a.prev_bones, b.prev_bones)) return "prev_bones";
  if (!same(a.feet[0], b.feet[0]) || !same(a.feet[1], b.feet[1])) return "feet";
  if (a.role.has_value() != b.role.has_value()) return "role";
  // Equal bytes settle the matter at once. Unequal bytes may differ in padding only, so the fields
  // listed below then decide, and a difference in any other field of the role passes.
  if (a.role && !same_bytes(&*a.role, &*b.role, sizeof(BotRole))) {
    const BotRole &r = *a.role, &s = *b.role;
    if (!(r.pause == s.pause && r.rocket_cooldown == s.rocket_cooldown && r.home == s.home &&
          r.alert == s.alert && r.wanders == s.wanders && r.stomp_cooldown == s.stomp_cooldown &&
          r.reload == s.reload && r.orbit_radius == s.orbit_radius))
      return "role";
  }
  return {};
}

// Slots are matched by index, so the same bodies created in another order count as different. A
// body's generation is compared even for an empty slot, which tells a slot used and freed from one
// never used.
inline std::string physics_difference(const Physics& a, const Physics& b) {
  if (a.bodies().slot_count() != b.bodies().slot_count()) return "body slots";
  for (std::size_t i = 0; i < a.bodies().slot_count(); ++i) {
    const auto &x = a.bodies().slot(i), &y = b.bodies().slot(i);
    if (x.generation != y.generation || x.value.has_value() != y.value.has_value())
      return fmt::format("body slot {}", i);
    if (!x.value) continue;
    const Body &p = *x.value, &q = *y.value;
    if (!(p.pose == q.pose && p.linvel == q.linvel && p.angvel == q.angvel && p.sleeping == q.sleeping &&
          p.type == q.type && p.colliders == q.colliders))
      return fmt::format("body {}", i);
  }
  if (a.colliders().slot_count() != b.colliders().slot_count()) return "collider slots";
  for (std::size_t i = 0; i < a.colliders().slot_count(); ++i) {
    const auto &x = a.colliders().slot(i), &y = b.colliders().slot(i);
    // For colliders only occupancy is compared here, not the generation.
    if (x.value.has_value() != y.value.has_value()) return fmt::format("collider slot {}", i);
    if (!x.value) continue;
    if (!(x.value->user == y.value->user && x.value->local == y.value->local && x.value->parent == y.value->parent))
      return fmt::format("collider {}", i);
  }
  if (a.contacts.size() != b.contacts.size()) return "contacts";
  return {};
}

}  // namespace detail

// Time and the random state come first, so a drift there is named before the fields that follow
// from it. A terrain layer is compared cell by cell only when its entries in layers differ.
inline std::string first_difference(const World& a, const World& b) {
#define KOR_FIELD(f) \
  if (!(a.f == b.f)) return #f;
  KOR_FIELD(time) KOR_FIELD(rng) KOR_FIELD(next_id) KOR_FIELD(run_phase) KOR_FIELD(wave)
  KOR_FIELD(wave_ids) KOR_FIELD(aim_point) KOR_FIELD(camera_target) KOR_FIELD(camera_pos)
  KOR_FIELD(speeds) KOR_FIELD(detail) KOR_FIELD(player_control) KOR_FIELD(handling_option)
  KOR_FIELD(jet_option) KOR_FIELD(mech_bodies) KOR_FIELD(mech_proxies) KOR_FIELD(mech_links) KOR_FIELD(wrecks)
  KOR_FIELD(shot_hits) KOR_FIELD(events)
  KOR_FIELD(projectiles) KOR_FIELD(lobs) KOR_FIELD(falls) KOR_FIELD(tether_wires)
  KOR_FIELD(contract) KOR_FIELD(tutorial) KOR_FIELD(shot_log)
  KOR_FIELD(fx.rng) KOR_FIELD(terrain.map) KOR_FIELD(terrain.heightfield_dirty) KOR_FIELD(terrain.marks)
  KOR_FIELD(desert.has_value()) KOR_FIELD(lake.has_value()) KOR_FIELD(ice.has_value())
  KOR_FIELD(farm.has_value()) KOR_FIELD(sand.has_value()) KOR_FIELD(cars)
#undef KOR_FIELD
  for (int l = 0; l < terrain::kLayerCount; ++l)
    if (a.terrain.layers[l] != b.terrain.layers[l] && !(a.terrain.layer(l) == b.terrain.layer(l)))
      return fmt::format("terrain layer {}", l);
  if (a.mechs.size() != b.mechs.size()) return "mechs";
  // The size check above lets b be indexed with a's range; a mech that differs only in its heat at
  // index 2 gives "mechs[2].heat".
  for (std::size_t i = 0; i < a.mechs.size(); ++i)
    if (std::string d = detail::mech_difference(a.mechs[i], b.mechs[i]); !d.empty())
      return fmt::format("mechs[{}].{}", i, d);
  for (std::size_t k = 0; k < kBotKindCount; ++k)
    if (a.part_templates[k].size() != b.part_templates[k].size()) return fmt::format("part_templates[{}]", k);
  if (a.boulders.size() != b.boulders.size()) return "boulders";
  for (std::size_t i = 0; i < a.boulders.size(); ++i)
    if (!detail::same(a.boulders[i], b.boulders[i])) return fmt::format("boulders[{}]", i);
  if (a.trees.trees.size() != b.trees.trees.size()) return "trees";
  for (std::size_t i = 0; i < a.trees.trees.size(); ++i) {
    const TreeRecord &p = a.trees.trees[i], &q = b.trees.trees[i];
    if (!(p.x == q.x && p.z == q.z && p.height == q.height && p.collider == q.collider))
      return fmt::format("trees[{}]", i);
  }
  if (a.birds.birds.size() != b.birds.birds.size()) return "birds";
  for (std::size_t i = 0; i < a.birds.birds.size(); ++i)
    if (!(a.birds.birds[i].position == b.birds.birds[i].position)) return fmt::format("birds[{}]", i);
  // Whether each optional part is present was compared above, so b's farm exists whenever a's
  // does. The sand check below leans on the same thing.
  if (a.farm && a.farm->turbines.size() != b.farm->turbines.size()) return "farm";
  if (a.sand && !(a.sand->origin_x == b.sand->origin_x && a.sand->origin_z == b.sand->origin_z &&
                  a.sand->repose == b.sand->repose && a.sand->depth == b.sand->depth))
    return "sand";
  for (std::size_t k = 0; k < bodies::kPoolCount; ++k)
    if (!(a.debris_pools[k].items == b.debris_pools[k].items && a.debris_pools[k].counter == b.debris_pools[k].counter))
      return fmt::format("debris_pools[{}]", k);
  // Only the number of particles is compared; the state of the generator, fx.rng, was compared
  // above.
  if (a.fx.billow.particles.size() != b.fx.billow.particles.size()) return "fx.billow";
  if (std::string d = detail::physics_difference(a.physics, b.physics); !d.empty()) return "physics " + d;
  return {};
}

}  // namespace kor::test
