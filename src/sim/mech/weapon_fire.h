#pragma once
// The mech's weapons: the gun by its loadout (autocannon, its Mk II, mortar, lance),
// the rocket pod's salvos and the start of a kick. A shot is never resolved here:
// each appends a MechAction to the step's pending list, with the shot's local
// effects (muzzle flash, recoil, events) and its heat.
#include <array>
#include <cstdint>
#include <vector>

#include "sim/common/transform.h"
#include "sim/common/world_event.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_control.h"
#include "sim/mech/mech_step.h"

namespace kor::mech {

// Barrel lengths by gun, per unit of size.
inline constexpr float kRoundBarrel = 2.1f;
inline constexpr float kMortarBarrel = 1.26f;
inline constexpr float kLanceBarrel = 3.36f;
// The lance charges for this long at most.
inline constexpr float kLanceFullCharge = 1.1f;

// Damage of a bot's round by kind; the player's round does kPlayerRound.
inline constexpr std::array<float, kBotKindCount> kRoundDamage = {2.3f, 2.0f, 1.8f, 4.2f, 0.0f, 0.15f};
inline constexpr float kPlayerRound = 7.5f;
// A bot autocannon's cooldown by kind, s.
inline constexpr std::array<float, kBotKindCount> kBotGunCooldown = {0.24f, 0.2f, 0.3f, 0.32f, 1.0f, 0.28f};

// The weapons stage of the step: timers, the gun by `Mech::gun`, then the pod.
void fire_weapons(Mech& m, float dt, const MechControl& input, MechStepContext& ctx);

// One autocannon round from the next barrel.
void fire_round(Mech& m, MechStepContext& ctx);
// One rocket from pod tube 0..3.
void launch_rocket(Mech& m, int tube, MechStepContext& ctx);

// Begins a kick at the target: the leg, low or high, reach and lift. `ground` is
// the ground height under the target.
void start_kick(Mech& m, std::int32_t target, Vec3 point, float ground, std::vector<WorldEvent>& events);

}  // namespace kor::mech
