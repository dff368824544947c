#pragma once
// Tether wires: a tether bot's wire that holds the player's leg. A wire is a
// record of the world's `tether_wires` list, kept in the order the wires were
// attached; its two ends are worked out from the current poses whenever needed.
//
// Other names met for the same things:
//   World.tethers                  = World::tether_wires
//   wire id / bot id               = TetherWire::id / TetherWire::bot
//   rest length                    = TetherWire::length
//   a bot's wire flag              = BotRole::wired
//   a bot's wire emitter           = Mech::nose_point
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/common/transform.h"
#include "sim/mech/mech_control.h"

namespace kor {

struct World;
struct Mech;

struct TetherWire {  // 40 bytes
  std::uint64_t bone = 0;    // the player's pose bone that holds the wire
  std::int32_t id = 0;       // from the world's next_id
  std::int32_t bot = 0;      // Mech.id of the tether bot at the other end
  Vec3 offset{0.0f};         // the player's end in the bone's frame, in player sizes
  float length = 0.0f;       // m, at least 3
  float age = 0.0f;          // s since attached
  float strain_timer = 0.0f; // s to the next strain event

  bool operator==(const TetherWire&) const = default;
};
static_assert(sizeof(TetherWire) == 40);

namespace tether {

// The player's end of a wire on the player's current pose.
Vec3 player_end(const Mech& player, const TetherWire& wire);

// A wire's drawn ends: the bot's emitter, the player's grip, the stretch (1 taut).
struct WireEnds {
  Vec3 bot{0.0f};
  Vec3 player{0.0f};
  float stretch = 0.0f;
  std::int32_t id = 0;
};
// Nothing when no living mech has the wire's bot id.
std::optional<WireEnds> wire_ends(const World& w, const TetherWire& wire);

// Where a new wire of the bot at `bot_index` would hold the player: the nearer
// intact leg, 1.3 sizes down its bone, or the body when no leg is left.
struct TetherAnchor {
  std::uint64_t bone = 0;
  Vec3 point{0.0f};
  Vec3 offset{0.0f};  // in the bone's frame, in player sizes
};
TetherAnchor leg_anchor(const std::vector<Mech>& mechs, std::size_t bot_index);

// The straight line from the bot's emitter to its leg anchor meets the player first.
bool line_clear(const World& w, std::size_t bot_index);

// The point a tether steers for on its way to `target`: the map's ways, or the
// city's fine waypoints cached in the role for 0.3 s.
XzPoint route_to(World& w, std::size_t bot_index, XzPoint target);

// A tether's record after the map features, kept off low ground on the open maps.
MechControl adjust_move(const World& w, std::size_t bot_index, MechControl control);

// Adds a wire from the bot at `bot_index` to the player's bone at `offset` (in
// player sizes), at least 3 m long, with an id from the world's next_id.
void attach_wire(World& w, std::size_t bot_index, std::uint64_t bone, Vec3 offset);

// Removes the first wire of the bot with its break effect and clears the bot's
// wire flag; nothing when the bot has no wire. A bot that is gone breaks its wire
// at the player's end alone.
void cut_wire(World& w, std::int32_t bot_id);

// Sparks at the player's end, a glowing streak along the wire and the snap sound.
void wire_break_fx(World& w, Vec3 bot_end, Vec3 player_end);

}  // namespace tether
}  // namespace kor
