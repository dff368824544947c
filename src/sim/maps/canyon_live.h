#pragma once
// The canyon during a run: the lifts, the bridges that blasts wear down and
// shatter, hard landings after drops, the hideout's sight rule, the bots' routes
// and ledge guard, and the canyon's draw records. Everything does nothing without
// `World::canyon`.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/maps/canyon.h"
#include "sim/mech/mech_control.h"

namespace kor {
struct World;
}

namespace kor::canyon {

// ---- The tick: lifts, the broken bridges' pieces, hard landings.
void update(World& w);

// ---- Hideout and bridges.
bool mech_visible(const World& w, std::int32_t id);
bool player_in_hideout(const World& w);
void shatter_rock(World& w, std::size_t bridge, Vec3 blast, float amount);
// A broken bridge piece's hull: each vertex scaled into the bridge's box, about the piece's
// centre, and pulled 0.05 m towards it but never below 0.6 of its distance.
std::vector<Vec3> shrink_vertices(std::span<const Vec3> vertices, Vec3 scale, Vec3 centre);
// The first unbroken bridge of `rocks` whose box (of `boxes`, the terrain's slabs) lies less
// than `reach` from p: its place in the list and that distance.
std::optional<std::pair<std::size_t, float>> rocks_in_reach(std::span<const CanyonBridge> rocks,
                                                            std::span<const Platform> boxes, Vec3 p, float reach);
// The bridges near a blast of strength s at p.
void blast_rocks(World& w, Vec3 p, float s);
// A shot on the slab `slab`: the bridge on it, if any, takes a quarter of the amount.
void hit_rock(World& w, std::size_t slab, Vec3 p, float amount);
std::vector<std::uint32_t> mechs_on_rock(const std::vector<Mech>& mechs, const Platform& top);
// The mechs of first..last that stand on the lift's deck.
std::vector<std::size_t> mechs_on_deck(const std::vector<Mech>& mechs, std::size_t first, std::size_t last,
                                       const Block& lift);

// ---- Routes.
// The point a bot steers at this tick on its way to `goal` (y is the goal's).
Vec3 route_bot(World& w, std::size_t mech, Vec3 goal);

// A route step of the player's autopilot: none, a point, or a graph node.
struct RouteStep {
  std::uint64_t target_kind = 0;  // 0 none or a point, 1 a node
  std::uint64_t waypoint = 0;
  bool operator==(const RouteStep&) const = default;
};
std::pair<Vec3, RouteStep> autopilot_step(const World& w, Vec3 from, Vec3 to, RouteStep previous);

// The ledge guard: turns a walker's move away from drops, or stops it.
MechControl mech_effect(const World& w, std::size_t mech, MechControl control);

// ---- Drawing: the bridges, the hideout and the lifts.
void emit_instances(const World& w, std::vector<DrawInstance>& out);

}  // namespace kor::canyon
