#pragma once
// Explosions: the one place where a blast acts on the world. Rockets, shells, dying
// mechs, cars, lightning, volcano bombs and the calibration run all end here with a
// point, a strength and an options record; the blast then cracks ice, damages
// buildings, stirs the air, marks the ground, damages mechs by distance, pushes
// what lies near and reports itself through world events, always in one order.
//
// Other names met for these things:
//   ExplosionOpts::skip           = the options' source, when it spares a mech
//   ExplosionOpts::style          = the explosion kind (picks the look and the sound)
//   fx::blast_look                = fx::explosion_look; its factors = weapons::BlastLook
//   recent ground blasts          = Fx::pulses
//   recent blasts                 = Fx::blast_fronts (fx::push_blast)
//   Fx.hit_marks, shock marks     = Fx::scorch
//   buried wrecks, buried caches  = Desert::props (DesertProp::progress)
//   World.time_factor             = World::slowmo_request (the requested slow-down)
//   World.time_factor, as a dodge credit lowers it = World::slowmo_request
//   World.attacker                = World::damage_source
//   World.dodges, last_dodge_time = World::salvo_dodges, last_dodge_credit
//   weapons::record_shot          = world::record_shot
//   lake::on_ice                  = lake::is_ice
//   Projectile::position, velocity = Projectile::pos, vel
//   Projectile::aim_point, trail_gap, wobble_phase = Projectile::target, trail, phase
//   Projectile::shot_number, guided = Projectile::serial, explosive
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/fx/explosion_look.h"
#include "sim/mech/mech.h"
#include "sim/physics/physics.h"
#include "sim/combat/projectile.h"
#include "sim/common/transform.h"
#include "sim/features/trees.h"

namespace kor {

struct World;
struct SegmentHit;

namespace weapons {

struct ExplosionOpts {
  std::optional<std::uint64_t> skip = std::nullopt;  // index in World::mechs of a mech the blast spares
  std::optional<std::int32_t> owner = std::nullopt;  // Mech::id whose wreck bodies the blast leaves alone
  std::uint64_t direct_mech = 0;       // read only when direct_part is not kNone
  std::uint8_t direct_part = part_tag::kNone;
  std::uint8_t quiet_ice_a = 0;        // ice at 0.35, and the death-blast dip of game time
  std::uint8_t quiet_ice_b = 0;        // ice at 0.35, and no dip of game time
  std::uint8_t no_city_blast = 0;
  std::uint8_t style = 0;              // 0 to 7
};

// Where a blast stands relative to the ground under it.
struct BlastSite {
  float g = 0.0f;       // ground or roof under the point
  float g0 = 0.0f;      // max(g, 0): ground or water level
  float h = 0.0f;       // height of the blast above g0
  float y_top = 0.0f;   // max(y, g0 + 0.3): where the effects start
  float radius = 0.0f;  // 9 sqrt(s): the damage radius
  bool wet = false;     // over open water or a hole in the lake ice
};
BlastSite blast_site(const World& w, Vec3 p, float s);

void explode(World& w, Vec3 p, float s, const ExplosionOpts& opts);

// The strength `ice::crack` gets from a blast h metres above the ice; none from 7 m up.
std::optional<float> ice_crack_strength(float h, float s, const ExplosionOpts& opts);

// ---- Mechs.
struct SphereDistance {
  std::uint8_t tag = 0;
  float distance = 0.0f;
};
// The leg spheres (tags above 2), in list order, with their distances from p.
std::vector<SphereDistance> hit_spheres_near(const HitSphereList& spheres, Vec3 p);

// One call of the damage rule that a blast makes on a mech, in the order made.
struct MechBlastHit {
  std::uint8_t part = 0;
  Vec3 dir{0.0f};
  float amount = 0.0f;
  bool spill = false;  // every blast hit is strong
};
// What a blast deals a living mech, in two steps: the direct hit on the struck part of the
// mech at `index` (none for other mechs), then the leg spheres and the hull, from the mech
// as the direct hit left it. The caller stops once the mech dies.
std::optional<MechBlastHit> direct_blast_hit(const Mech& m, std::size_t index, Vec3 p, float s,
                                             const ExplosionOpts& opts);
std::vector<MechBlastHit> spread_blast_hits(const Mech& m, Vec3 p, float y_top, float s);

// The physics bodies of the wrecks of the mech with this id.
std::vector<BodyHandle> wreck_bodies(const World& w, std::int32_t owner);

// ---- Trees.
struct TreeBlast {
  std::uint32_t index = 0;
  bool smash = false;
  float k = 0.0f;                    // smash: 1 at the centre, 0 at 0.3 R
  float dir_x = 0.0f, dir_z = 0.0f;  // smash: the unit fall direction; shake: the push
  float break_height = 0.0f;         // smash
  Felling felling;                   // smash: thrown above k 0.6, else a hinged fall
  float shake = 0.0f;                // shake: the amount
};
// The trees a blast smashes or shakes, in grid order; the break heights draw from
// `rng` (the world's), one draw per smashed tree.
std::vector<TreeBlast> trees_in_blast(const Trees& trees, Vec3 p, float s, Pcg32& rng);

// ---- Ground and look.

// The look's factors as a blast uses them.
struct BlastLook {
  std::uint8_t variant = 0;  // 0, 1 or 2: flash colours and the sound
  float flash = 1.0f;        // L
  float light = 1.0f;
  float fade = 0.0f;         // s of the light's burn after its flash
  Vec3 colour{1.0f};         // the light's
  float fire = 1.0f;
  std::uint32_t chunks = 0;  // groups of three burning chunks
  float sparks = 0.0f;
  float dust = 1.0f;
  float smoke = 1.0f;
  float fragments = 1.0f;
  std::uint32_t debris = 0;  // flaming debris bodies
  float burn = 0.0f;
  std::uint32_t embers = 0;  // late embers beyond the blast's own few
};
BlastLook blast_look(const fx::ExplosionLook& look);

// The look seed of a blast: its point, strength and the world time mixed.
std::uint64_t blast_seed(Vec3 p, float s, double time);

// What a blast leaves in the effects state and on the ground; `ice_cracked` spares
// the ground a crater. Returns the look's variant.
std::uint8_t blast_effects(World& w, Vec3 p, float s, const ExplosionOpts& opts, const BlastSite& site,
                           bool ice_cracked);

// The crater, sand, desert work and marks of a blast on land; a blast more than
// 2.5 m up leaves only a shock over the lake ice.
void ground_burst(World& w, Vec3 p, float s, const BlastSite& site, bool ice_cracked);

// Buried wrecks of the desert within `radius` come `amount` eighths nearer to free.
void uncover_wrecks(World& w, float x, float z, float amount, float radius);

// ---- Shots. A plain round acts on whatever the segment trace struck; a rocket bursts.

// The owner kind a physics collider carries in its user data, as a hit on a body
// reads it (kinds above 10 count as 5).
enum class BodyTag : std::uint32_t {
  RockPiece = 1,
  Tree = 2,
  TreePiece = 3,
  MechPart = 5,
  Building = 6,
  BuildingDebris = 7,
  Car = 8,
  PortObject = 9,
  Turbine = 10,
};

// Whether the run is live: a wave is counting down or under way.
bool live_phase(const World& w);
// Whether the player's shots and dodges count: a live run, or the tutorial.
bool counting_phase(const World& w);

// Lists a new shot, unless its muzzle already lies past something between the
// shooter's body and the muzzle: then that is hit on the spot.
void spawn_projectile(World& w, const Projectile& shot);

// An enemy rocket that ended near the player after the player dodged away from its
// target counts as a dodge.
void note_near_miss(World& w, const Projectile& shot, Vec3 end_point);

// What a shot does to what it struck.
void on_projectile_hit(World& w, const Projectile& shot, const SegmentHit& hit);

// A shot on a standing wind-farm turbine; one high up the tower does a fifth.
void hit_turbine(World& w, std::size_t index, Vec3 point, Vec3 dir, float amount);
// A shot on a canyon slab: the bridge on it wears down by a quarter of the amount, and
// the stone chips and flashes.
void hit_rock(World& w, std::size_t slab, Vec3 point, Vec3 dir, float amount);

// The point a rocket steers to: its target, raised for a lofted rocket by 0.8 of the
// ground distance to it, at most 30 m.
Vec3 rocket_aim(const Projectile& shot);

// Where a shell or rocket bursts on a hit: 0.8 m out from a building's face.
Vec3 burst_point(const SegmentHit& hit);

}  // namespace weapons
}  // namespace kor
