#pragma once
// The bots' side of the tick: their memory of the player in a sandstorm, each
// bot's control record (its kind's behaviour, or the default behaviour of standard
// and heavy bots), and the routines the kinds share: alerting, aim points, route
// moves, gun bursts, look smoothing and the artillery's lobbed shell.
//
// Other names met for the same things:
//   MechInput                        = MechControl
//   roles::bot_fire (a lobbed shell) = roles::bot_fire
//   world::search_point              = world::flank_goal
#include <cstddef>
#include <optional>

#include "sim/common/transform.h"
#include "sim/mech/mech_control.h"

namespace kor {

struct World;
struct Mech;

namespace world {

// Every living bot's sight of the player: outside an active sandstorm everyone sees.
void storm_memory(World& w);

// The record a standing bot of a world in play drives itself with this tick, after
// its map's ground effects; a held bot's is empty.
MechControl bot_control(World& w, std::size_t index);

// The world's own behaviour of standard and heavy bots, before ground effects.
MechControl default_bot(World& w, std::size_t index);

// A point on a ring around `target` that spreads the port's bots over the streets:
// where a bot that has lost the player searches.
Vec3 flank_goal(const World& w, std::size_t index, Vec3 target, float now);

// In a blizzard, the player's newest footprint near a bot that has lost sight.
std::optional<Vec3> track_goal(const World& w, std::size_t index);

}  // namespace world

namespace roles {

// The kind's behaviour of one bot; nothing for standard and heavy bots.
std::optional<MechControl> update_bots(World& w, std::size_t index);

// Updates `role.alert` against `range` and returns the horizontal distance to the
// player (at least 0.001).
float update_alert(const World& w, std::size_t index, BotRole& role, float range);

// The player's position when seen or hunted, else where it was last seen.
Vec3 target_point(const World& w, const BotRole& role);

// Where the bot's guns aim this tick: the led, jittered body point (three draws).
Vec3 aim_point(World& w, std::size_t index);

struct RouteMove {
  XzPoint move;
  Vec3 look{0.0f};
};
RouteMove route_move(World& w, std::size_t index, Vec3 goal, float speed);

// |bearing to p - heading| wrapped into 0..pi.
float heading_error(const Mech& m, Vec3 p);

// The shared gun-burst rule: whether to fire this tick, with the heading error and cone.
bool gun_burst(World& w, BotRole& role, float error, float cone);

// 1 - 0.55 x the front's density on a..b; 0 behind an ash cloud.
float weather_factor(const World& w, Vec3 a, Vec3 b);

// Launches one lobbed shell from the mech at `index` at the player.
void bot_fire(World& w, std::size_t index, float flight_time);

}  // namespace roles
}  // namespace kor
