#pragma once
// The run phases of the tick: the wave machine of a free run (countdown, arrival,
// clearing, the end of the run), the tether groups that join waves, the player's
// respawn in an idle world, and the housekeeping that removes long-dead bots and
// keeps the title backdrop populated.
//
// Other names met for the same things:
//   wave flag of a spawn           = the hunt flag of World::spawn_mech
//   timing factor                  = pause factor
//   group-member flag              = BotRole::listed bit 0 (World::flag_listed_mechs)
//   torn-part list of the player   = the player's record in World::mech_proxies
//   the player's rocket reload     = Mech::rocket_cooldown
//   death timer                    = Mech::dead_time
#include <cstdint>
#include <span>

#include "sim/common/map.h"
#include "sim/mech/loadout.h"

namespace kor {

struct World;

namespace world {

inline constexpr std::uint32_t kWaveCount = 5;
inline constexpr float kFirstCountdown = 4.0f;   // s before wave 1
inline constexpr float kNextCountdown = 6.0f;    // s after a cleared wave
inline constexpr float kDefeatDelay = 2.5f;      // s after the player's death
inline constexpr float kHullPatch = 0.45f;       // of the hull maximum, per cleared wave
inline constexpr float kPartFloor = 0.6f;        // of each part's maximum, per cleared wave
inline constexpr float kReinforcementDelay = 25.0f;  // s after the wave arrived
inline constexpr float kIdleRespawnDelay = 6.0f;     // s dead before an idle player returns
inline constexpr float kBotRemoveDelay = 45.0f;      // s dead before a bot leaves the list
inline constexpr float kTetherRemoveDelay = 6.0f;
inline constexpr float kBackdropInterval = 14.0f;    // s between backdrop top-ups
inline constexpr std::uint32_t kBackdropBots = 4;    // living bots below which it tops up

// The bot kinds of a wave on a map, one per bot, in spawn order; waves past the
// last repeat it and wave 0 reads as wave 1.
std::span<const BotKind> wave_kinds(Map map, std::uint32_t wave);

// Tick stage: the wave step (or the running contract's) while a run is fought,
// the idle respawn in the Idle and Tutorial phases, nothing once won or lost.
void run_phases(World& w);
// Tick stage, after the run phases: long-dead bots leave, then the idle backdrop
// gets a new bot when it has thinned out.
void remove_dead_bots(World& w);
void backdrop_top_up(World& w);

// The pending second tether group of a wave, run at the end of the tether stage;
// `player_was_alive` is the player's alive flag at the start of that stage.
void tether_reinforcement(World& w, bool player_was_alive);

// The run setup's legs, gun and paint (the World's `legs`, `gun`, `paint`) put on
// a freshly made player mech.
void equip_player(World& w);

}  // namespace world
}  // namespace kor
