#pragma once
// The port during a run: stacks that break into containers, containers that come
// loose, tumble, crush mechs and settle, cranes that swing and drop their loads,
// lamps that go out, the sight rules of the dark yard, and the yard's answer to
// blasts and hits. Everything does nothing without `World::port`. Random numbers
// come from the world's and the effects' generators in a fixed order, or from sine
// hashes of positions and ids, so a replay rebuilds the same yard.
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/maps/port.h"

namespace kor {
struct World;
}

namespace kor::port {

// ---- The tick.
void update(World& w);

// ---- Stacks and loose objects.
std::size_t spawn_object(World& w, Vec3 position, Quat rotation, Vec3 half, float hue, std::uint8_t level,
                         Vec3 velocity, float mass_scale, bool loose);
void cull_loose(World& w);
void settle_object(World& w, std::size_t i);
void register_rect(World& w, std::size_t i);
std::vector<std::size_t> objects_on(const World& w, std::size_t i);
std::size_t connected_stack(const World& w, std::size_t i);
std::optional<std::vector<std::uint64_t>> break_stack(World& w, std::size_t s);
void topple_stack(World& w, std::size_t s, Vec3 direction, float strength, bool from_hit, std::uint64_t hit_level);
void release_all(World& w, std::vector<PushRequest> requests);
std::pair<bool, std::size_t> push_stack(World& w, float x, float z, std::uint32_t min_levels, Vec3 direction);
void release_object(World& w, std::size_t i);
void crush_object(World& w, std::size_t i, float amount);
// Bodies of the loose containers, in object order.
std::vector<BodyHandle> object_list(const World& w);

// ---- Cranes and lamps.
void update_cranes(World& w);
void update_lamps(World& w);
void drop_load(World& w, std::size_t crane);
std::pair<bool, std::size_t> drop_nearest(World& w, float x, float z);
std::pair<bool, std::size_t> knock_down_nearest_lamp(World& w, float x, float z);

// ---- Staged scenes.
// A standard bot at (x, z) facing the player, kept to its spot; its index in the mech list.
std::size_t spawn_bot_ahead(World& w, float x, float z);
// The lamps within `distance` + 60 m of the player or 60 m of the point `distance` ahead go
// out and a bot waits at that point, both mechs cool; (false, 0) without a port.
std::pair<bool, std::size_t> clear_ahead(World& w, float distance);

// ---- Impacts.
void impact(World& w, Vec3 p, float strength);
void damage_object(World& w, std::uint32_t i, Vec3 p, Vec3 dir, float amount);
void damage_lamp(World& w, std::size_t lamp, float amount);
void damage_crane(World& w, std::size_t crane, Vec3 p, float amount, bool soft);
// The port's answer to a hit on whatever structure stands at p (n points out of the struck face).
void blast_port_structures(World& w, Vec3 p, Vec3 n, float strength);

// ---- Sight.
void update_sight(World& w);
// Whether the player sees the mech: revealed in the dark yard and not hidden by the
// canyon's cover; off the port, the canyon's rule alone.
bool mech_visible(const World& w, std::int32_t id);
// Where a hidden mech was last seen and how many seconds ago; none while it is seen,
// and always off the port.
std::optional<std::pair<Vec3, float>> last_seen(const World& w, std::int32_t id);

// What a sight line looks at: hitting it does not block the line.
struct SightTarget {
  std::optional<std::uint32_t> building;  // the city's building index
  std::optional<std::uint32_t> object;    // a port object's id
};
// 1 when nothing but the target stands on the line from `from` to `to` (blockers within
// 0.3 m of `to` do not count, nor anything when the ends are under 0.4 m apart), else 0.
// The sight update does not ask it: a bot sees the player when its trace reaches the mech.
float line_of_sight(const World& w, Vec3 from, Vec3 to, const SightTarget& target);

// A bot's engagement on the port: its rocket range, its charge rate and whether it
// knows where the player is. Elsewhere, or while a spotter sees the player: (85, 1, yes).
struct Engage {
  float range = 85.0f;
  float rate = 1.0f;
  bool alerted = true;
};
Engage engage_params(const World& w, std::size_t index);

// Where a bot should head: the blizzard track or the point it knows of the player.
Vec3 bot_goal(const World& w, std::size_t index);

}  // namespace kor::port
