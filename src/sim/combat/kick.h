#pragma once
// Kicks and the combat actions of a tick. The mech pass gathers the shots and kick
// strikes of every mech as `MechAction`s and, once all have moved, hands each to
// `kick::update` in order: rounds and rockets become projectiles, the player's
// mortar shells lobs, lance shots and kick strikes are resolved on the spot.
//
// Other names met for these things:
//   World.knockdowns               = World::knockdowns (player, bots)
//   World.part_cache               = World::mech_proxies
//   World.kind_parts               = World::part_templates
//   World.live                     = World::player_control
//   World.player_rounds / rockets  = World::shots_fired / shot_base
//   World.player_hits              = World::shot_hit_counts
//   World.attacker                 = World::damage_source
//   World.time_factor              = World::slowmo_request
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/mech/mech.h"
#include "sim/mech/mech_action.h"

namespace kor {

struct World;

namespace kick {

// Targets within this much of the sum of the two mechs' reaches are kicked.
inline constexpr float kReachPerSize = 2.4f;
inline constexpr float kReachSlack = 2.3f;
// Blows weaker than this never knock a mech down.
inline constexpr float kKnockDownStrength = 6.5f;

struct Target {
  std::size_t index = 0;
  float distance = 0.0f;  // horizontal, m
};

// The nearest mech among indices first..end-1 that `attacker` facing (sin, cos)
// could kick now; the lower index wins a tie.
std::optional<Target> find_target(const World& w, const Mech& attacker, float sin_facing, float cos_facing,
                                  std::size_t first, std::size_t end);
// Whom the player's kick would hit now.
std::optional<Target> player_target(const World& w);

// Knocks the mech at `index` down along `push` when the blow is strong enough and
// the mech may fall: its part bodies become a fall. True when it fell.
bool apply(World& w, std::size_t index, Vec3 push, float strength);
// `apply` with the strength raised to at least kKnockDownStrength: only the mech's own
// state can refuse the fall. Part of the module's surface; nothing in the game calls it.
bool apply_strong(World& w, std::size_t index, Vec3 push, float strength);
// Whether the player could begin a kick now: alive, standing on both legs, no kick,
// cooldown, dash burn or stun under way.
bool player_ready(const World& w);

// Living tether bots among first..end-1, other than `skip`, within 1.8 m of (x, z).
std::vector<std::size_t> tethers_near(const World& w, std::size_t skip, float x, float z, std::size_t first,
                                      std::size_t end);

// Applies one pending action to the world.
void update(World& w, const MechAction& action);
// The kick strike of an action: damage, shove, knock-down, effects.
void strike(World& w, const action::Kick& kick);

// Whether a shot of `shooter` counts for the run's statistics: the player's, in a
// live run or the tutorial.
bool shot_counts(const World& w, std::int32_t shooter);

}  // namespace kick

namespace lance {

// The lance's beam from its muzzle along its direction: what it meets is hit, a
// strong shot sets off a small blast there.
void fire(World& w, const action::Lance& shot);

}  // namespace lance

}  // namespace kor
