#pragma once
// Shots and shells in flight and what their hits do. Rounds and rockets fly in
// `World::projectiles`, mortar and artillery shells in `World::lobs`; both stages run
// once a tick, after the map features and before the physics step. A hit is handled
// at once: a rocket bursts, a plain round acts on whatever the segment trace struck.
//
// Other names met for the same things:
//   Projectile::position / velocity  = Projectile::pos / vel
//   Projectile::aim_point            = Projectile::target
//   Projectile::trail_gap            = Projectile::trail
//   Projectile::wobble_phase         = Projectile::phase
//   Projectile::shot_number          = Projectile::serial
//   Projectile::guided               = Projectile::explosive
//   World.attacker                   = World::damage_source
//   World.dodges / last_dodge_time   = World::salvo_dodges / last_dodge_credit
//   World.time_factor (dodge dip)    = World::slowmo_request
//   weapons::record_shot             = world::record_shot
//   lake::on_ice                     = lake::is_ice
#include <cstddef>
#include <cstdint>

#include "sim/projectile.h"
#include "sim/transform.h"

namespace kor {

struct World;
struct SegmentHit;

namespace weapons {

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

// The point a rocket steers to: its target, raised for a lofted rocket by 0.8 of the
// ground distance to it, at most 30 m.
Vec3 rocket_aim(const Projectile& shot);

// Where a shell or rocket bursts on a hit: 0.8 m out from a building's face.
Vec3 burst_point(const SegmentHit& hit);

}  // namespace weapons

namespace world {

// Moves, steers and traces every shot of the list; hits and expiries end them.
void projectile_stage(World& w);
// Flies the shells, warns of incoming bot shells and credits the player's dodges.
void lob_stage(World& w);

}  // namespace world
}  // namespace kor
