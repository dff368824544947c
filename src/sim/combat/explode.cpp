// The blast in its fixed order: ice, buildings, walls, air, ground and look, mechs,
// cars and turbines, loose bodies, trees, then the events and the dip of game time.
// The order is part of a replay: every stage after the look may draw from the
// world's generator.
#include <algorithm>
#include <cmath>

#include "sim/weather/air.h"
#include "sim/city/blast_city.h"
#include "sim/city/blast_structures.h"
#include "sim/features/cars.h"
#include "sim/city/city.h"
#include "sim/destruction/collapse.h"
#include "sim/features/farm_live.h"
#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/maps/port_live.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor::weapons {
namespace {

constexpr float kDeathDip = 0.28f;
constexpr float kNearDip = 0.62f;
constexpr float kNearCamera = 110.0f;

// Smaller values ask for slower time, and 1 for no change. The first flag wins over the second,
// and wreck_mech sets it, so a mech's death slows time at any camera distance.
float time_dip(const World& w, Vec3 top, const ExplosionOpts& opts) {
  if (opts.quiet_ice_a) return kDeathDip;
  if (opts.quiet_ice_b) return 1.0f;
  return glm::length(w.camera_pos - top) < kNearCamera ? kNearDip : 1.0f;
}

}  // namespace

BlastSite blast_site(const World& w, Vec3 p, float s) {
  BlastSite b;
  b.g = world::ground_height_at(w.terrain, p.x, p.z, p.y + 0.5f);
  // Ground below zero counts as zero, so h over a hollow is measured from level 0 and not from its
  // floor.
  b.g0 = std::max(b.g, 0.0f);
  b.h = p.y - b.g0;
  // Keeps the blast's upper point at least 0.3 above g0, even when p lies in the ground.
  b.y_top = std::max(p.y, b.g0 + 0.3f);
  // Reach grows with the square root of strength: s = 4 gives 18, twice that of s = 1.
  b.radius = 9.0f * std::sqrt(s);
  const bool hole = w.map() == Map::Lake && w.terrain.pits && pits::depth_at(*w.terrain.pits, p.x, p.z) > 0.5f;
  b.wet = p.y < 1.2f && (b.g < -0.2f || hole);
  return b;
}

std::optional<float> ice_crack_strength(float h, float s, const ExplosionOpts& opts) {
  if (!(h < 7.0f)) return std::nullopt;
  // At h = 3.5 and s = 1 this gives 0.5, or 0.175 with either quiet flag. A negative h is clamped
  // to full strength.
  const float c = std::clamp(1.0f - h / 7.0f, 0.0f, 1.0f) * s;
  return opts.quiet_ice_a || opts.quiet_ice_b ? c * 0.35f : c;
}

std::vector<SphereDistance> hit_spheres_near(const HitSphereList& spheres, Vec3 p) {
  std::vector<SphereDistance> out;
  for (const HitSphere& h : spheres)
    if (h.tag > part_tag::kPod) out.push_back({h.tag, glm::length(h.centre - p)});
  return out;
}

Vec3 blast_direction(const Mech& m, Vec3 p) {
  const Vec3 b = m.body_point();
  const float dx = b.x - p.x, dz = b.z - p.z;
  // The 0.04 is the square of the 0.2 lift, which keeps the length above zero: a blast right under
  // the body pushes straight up.
  return Vec3{dx, 0.2f, dz} / std::sqrt(dx * dx + 0.04f + dz * dz);
}

float blast_share(const Mech& m) { return m.is_player ? 0.6f : 1.0f; }

std::optional<MechBlastHit> direct_blast_hit(const Mech& m, std::size_t index, Vec3 p, float s,
                                             const ExplosionOpts& opts) {
  // Applies to the one mech named by index, and only if a part was named.
  if (opts.direct_part == part_tag::kNone || opts.direct_mech != index) return std::nullopt;
  return MechBlastHit{opts.direct_part, blast_direction(m, p), 55.0f * s * blast_share(m), true};
}

std::vector<MechBlastHit> spread_blast_hits(const Mech& m, Vec3 p, float y_top, float s) {
  std::vector<MechBlastHit> out;
  // With s = 1 the body is reached within 9 and limbs within 4.05. A limb 2.025 away takes 15 and
  // a body 4.5 away takes 24, before the player's 0.6 share.
  const float r = 9.0f * std::sqrt(s);
  const Vec3 b = m.body_point();
  const float f = blast_share(m);
  const Vec3 dir = blast_direction(m, p);
  const float legs = 0.45f * r;
  for (const SphereDistance& d : hit_spheres_near(m.hit_spheres(), p))
    if (d.distance < legs) out.push_back({d.tag, dir, 30.0f * s * (1.0f - d.distance / legs) * f, false});
  const float body = glm::length(Vec3{p.x, y_top, p.z} - b);
  if (body < r) out.push_back({part_tag::kHull, dir, (1.0f - body / r) * 48.0f * s * f, true});
  return out;
}

std::vector<BodyHandle> wreck_bodies(const World& w, std::int32_t owner) {
  std::vector<BodyHandle> out;
  for (const wreck::Wreck& wr : w.wrecks) {
    if (static_cast<std::int32_t>(wr.mech_id) != owner) continue;
    // Ids whose piece is no longer in mech_bodies are skipped.
    for (const std::uint32_t id : wr.ids)
      if (const std::optional<std::size_t> i = bodies::piece_index(w.mech_bodies, static_cast<std::int32_t>(id)))
        out.push_back(w.mech_bodies[*i].body);
  }
  return out;
}

std::vector<TreeBlast> trees_in_blast(const Trees& trees, Vec3 p, float s, Pcg32& rng) {
  std::vector<TreeBlast> out;
  const float r = 9.0f * std::sqrt(s);
  // For s = 1, trees break within 2.7 and shake out to 7.2. The query reaches wider, and trees
  // beyond that are dropped.
  const float smash = 0.3f * r, shake = 0.8f * r;
  for (const std::uint32_t i : trees::collect_near(trees, trees::grid_query(p.x, p.z, 1.4f * r))) {
    const TreeRecord& t = trees.trees[i];
    const float dx = t.x - p.x, dz = t.z - p.z;
    const float j = std::sqrt(dx * dx + dz * dz);
    TreeBlast b;
    b.index = i;
    if (j < smash) {
      b.smash = true;
      b.k = 1.0f - j / smash;
      // A tree right under the blast falls and flies as one 0.1 m away would.
      const float d = std::max(j, 0.1f);
      b.dir_x = dx / d;
      b.dir_z = dz / d;
      // One draw for each broken tree and none for shaken ones, so the order in which trees are
      // collected affects the replay.
      const float u = rng.next_f32();
      b.break_height = t.y + 0.3f + 1.1f * u;
      // Close trees are thrown, the rest hinge over: at 0.54 with s = 1, k is 0.8 and the tree
      // flies off at 5.2.
      if (b.k > 0.6f) {
        const float v = (4.0f * b.k + 2.0f) * std::sqrt(s);
        b.felling = Felling::thrown({b.dir_x * v, 2.0f * b.k, b.dir_z * v}, b.k + 0.6f);
      } else {
        b.felling = Felling::hinge(0.4f * b.k + 0.15f);
      }
    } else if (j < shake) {
      b.dir_x = dx;
      b.dir_z = dz;
      b.shake = (1.0f - j / shake) * 0.08f;
    } else {
      continue;
    }
    out.push_back(b);
  }
  return out;
}

// Can re-enter itself: a mech killed below is wrecked through damage_mech, and that wreck explodes
// before this call goes on to the next mech.
void explode(World& w, Vec3 p, float s, const ExplosionOpts& opts) {
  // Measured once, before anything breaks, so all stages share the same heights.
  const BlastSite site = blast_site(w, p, s);
  const Vec3 top{p.x, site.y_top, p.z};

  // Handed on to the ground stage, where cracked ice means that no crater is cut.
  bool ice_cracked = false;
  if (w.lake && lake::is_ice(p.x, p.z))
    if (const std::optional<float> c = ice_crack_strength(site.h, s, opts)) ice_cracked = ice::crack(w, p.x, p.z, *c) > 0;

  collapse::blast_building(w, p, s);

  std::optional<BodyContact> contact;
  if (w.terrain.city) {
    contact = city::body_contact(*w.terrain.city, p, 3.5f);
    if (contact) {
      const float d = glm::length(contact->point - p);
      // Full strength up to 0.8 from the wall, then falling: at a distance of 2 the factor is 0.7,
      // giving 2.8 * s.
      port::blast_structures(w, contact->point, contact->normal, std::min(1.0f, 1.2f - 0.25f * d) * 4.0f * s);
    }
  }
  if (!opts.no_city_blast) blast_city(w, p, s, contact);

  air::add_blast_source(w.air, p.x, p.z, s);

  const std::uint8_t variant = blast_effects(w, p, s, opts, site, ice_cracked);

  // Mechs are reached by index each time, because the damage calls run a lot of code that changes
  // the world.
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    if (!w.mechs[i].alive || opts.skip == i) continue;
    if (const std::optional<MechBlastHit> hit = direct_blast_hit(w.mechs[i], i, p, s, opts))
      w.damage_mech(i, hit->part, hit->dir, hit->amount, true, hit->spill);
    // The direct hit may have killed it, and a dead mech must not be struck again.
    if (!w.mechs[i].alive) continue;
    // The spheres come from the mech as the direct hit left it: a limb it took is not struck again.
    for (const MechBlastHit& hit : spread_blast_hits(w.mechs[i], p, site.y_top, s)) {
      // The hits were worked out in advance, so the rest are dropped once one of them kills.
      if (!w.mechs[i].alive) break;
      w.damage_mech(i, hit.part, hit.dir, hit.amount, true, hit.spill);
    }
  }

  cars::blast(w, top, s);
  port::impact(w, top, s);
  farm::blast(w, top, s);
  canyon::blast_rocks(w, top, s);

  std::vector<BodyHandle> exempt;
  // The owner's own wreck is not flung by the blast that its death set off.
  if (opts.owner) exempt = wreck_bodies(w, *opts.owner);
  for (const BodyHandle h : port::object_list(w)) exempt.push_back(h);
  w.physics.blast_impulse(top, s, 1.3f * site.radius, exempt);

  // The full list, with its random draws, is built before the first tree is touched.
  for (const TreeBlast& t : trees_in_blast(w.trees, p, s, w.rng)) {
    if (t.smash)
      trees::smash(w.trees, t.index, t.break_height, t.dir_x, t.dir_z, t.felling, w.physics, w.fx, w.events);
    else
      trees::hit(w.trees, t.index, t.dir_x, t.dir_z, t.shake);
  }

  w.events.push_back(WorldEvent::noise(p.x, p.z, 160.0f));
  w.events.push_back(WorldEvent::blast(p.x, site.y_top, p.z, s));
  // Taking the minimum lets the slowest request win when several blasts fall together.
  w.slowmo_request = std::min(w.slowmo_request, static_cast<double>(time_dip(w, top, opts)));
  w.events.push_back(WorldEvent::sound_amount(4, p.x, site.y_top, p.z, std::min(s, 1.6f), variant));
}

}  // namespace kor::weapons
