#pragma once
// The canyon map: a river canyon winding along z with three stepped walls on each
// side, a land bridge over a tunnel (the hideout), ten ramps, four lifts set into
// the walls and three bridges over the river. The ground is closed-form (sines,
// smoothsteps and value noise); nothing in it is random.
//
// Its built structures live in the Terrain: the slabs in `platforms` (lift floors
// 0 to 3, bridges 4 to 6, the hideout roof 7) and the lifts in `blocks`, whose
// footprint is the lift's floor slab and whose `top` is the platform's present
// height. The running world keeps the `Canyon` record: the route graph over the
// terraces, the lift states, the bridges (which blasts wear down and shatter) and
// the bots' route records.
//
// Other names met for the same things:
//   CanyonSlab, slabs               = Platform, Terrain::platforms
//   CanyonLift, lifts, placed objects = Block, Terrain::blocks (current = top,
//                                     boardable / at-station byte = walkable)
//   CanyonFeatures                  = Canyon
//   canyon rocks, CanyonRock         = Canyon::bridges (CanyonBridge)
//   broken_mask                     = CanyonGraph::closed
//   canyon::route_point             = canyon::autopilot_step
//   canyon::rock_blast              = canyon::blast_rocks
//   decks                           = the lifts' platforms (canyon::mechs_on_deck)
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/common/num.h"
#include "sim/common/transform.h"
#include "sim/mech/mech.h"
#include "sim/physics/physics.h"
#include "sim/terrain/terrain.h"

namespace kor::canyon {

// A place on a canyon wall: level 0..2, z, side (nonzero east).
struct WallSpot {
  std::uint64_t level = 0;
  double z = 0.0;
  std::uint8_t side = 0;
};

struct Ramp {
  std::uint64_t level = 0;
  double z0 = 0.0, z1 = 0.0;  // lower start, upper end
  std::uint8_t side = 0;
};

inline constexpr std::array<Ramp, 10> kRamps = {{
    {0, 124.0, 88.0, 1},
    {1, -44.0, -8.0, 1},
    {2, 154.0, 190.0, 1},
    {0, -180.0, -216.0, 1},
    {1, -230.0, -194.0, 1},
    {0, -14.0, -50.0, 0},
    {1, 64.0, 100.0, 0},
    {2, -60.0, -96.0, 0},
    {0, -170.0, -206.0, 0},
    {1, 150.0, 186.0, 0},
}};

inline constexpr std::array<WallSpot, 4> kLifts = {{{0, 28.0, 1}, {2, 64.0, 1}, {0, 118.0, 0}, {2, 20.0, 0}}};
inline constexpr std::array<double, 3> kBridgeZ = {6.0, 74.0, 146.0};
inline constexpr std::size_t kBridgeSlab = 4;  // the first bridge's slab
inline constexpr std::size_t kRoofSlab = 7;
inline constexpr float kBridgeHealth = 240.0f;
inline constexpr std::size_t kRouteCacheSize = 8;

// ---- Shape of the canyon.
double centre_x(double z);
double river_x(double z);
// Distance from the centre line to the foot of a wall; a level above 2 stops.
double rim_at(const WallSpot& spot);

// The ground's cell pass and structure phase, on the fresh record of the map.
void generate(Terrain& t);

// ---- Structures.
Platform lift_slab(const WallSpot& spot);
std::pair<float, float> lift_foot(const WallSpot& spot);
std::pair<float, float> lift_top(const WallSpot& spot);
// The route graph's two points of each lift spot, in order: its foot on the river bank and
// its top on the terrace (lift_foot, lift_top).
std::vector<std::pair<float, float>> bank_points(std::span<const WallSpot> spots);
Platform bridge_slab(double z);
Quat slab_rotation(const Platform& s);
int level_of_height(float y);
// Along and across distances of a point in a slab's or a lift's frame.
float along(const Platform& s, float x, float z);
float across(const Platform& s, float x, float z);
Platform floor_of(const Block& lift);

// ---- Point tests.
bool in_hideout(Vec3 p);
bool in_hideout_strip(float x, float z);
bool on_river(float x, float z);
bool spawn_ok(const Terrain& t, float x, float z);
bool spot_clear(const Terrain& t, float x, float z);
bool on_slab(float x, float z, const Platform& s, float margin);
// A living mech on its feet (not in the air) at the lift's height, on its floor.
bool mech_on_lift(const Mech& m, const Block& lift);
bool mech_on_slab(const Mech& m, const Platform& s);

// ---- Routes.
struct CanyonEdge {
  std::uint64_t kind = 0;  // 0 walk, 1 walk with a drop, 2 lift ride
  std::uint64_t lift = 0;
  std::uint64_t from = 0, to = 0;
  float cost = 0.0f;
  std::uint32_t slabs = 0;  // bit min(j, 31): crosses slab j
  bool operator==(const CanyonEdge&) const = default;
};

struct CanyonNode {
  float x = 0.0f, z = 0.0f, y = 0.0f;
  bool operator==(const CanyonNode&) const = default;
};

struct CanyonGraph {
  std::vector<CanyonNode> nodes;
  std::vector<CanyonEdge> edges;
  std::vector<std::vector<std::uint64_t>> ends_at, starts_at;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> lift_links;  // (lower stop, upper stop)
  std::uint32_t closed = 0;  // bit j: slab j may not be crossed
  bool operator==(const CanyonGraph&) const = default;
};

struct SegmentCheck {
  bool ok = false;
  float length = 0.0f;
  float drop = 0.0f;
  std::uint32_t slabs = 0;
};

struct CanyonWaypoint {
  bool has_node = false;
  std::uint64_t node = 0;
  float x = 0.0f, z = 0.0f;
  bool drop_ahead = false;
};

inline constexpr std::uint32_t slab_bit(std::size_t j) { return 1u << (j < 31 ? j : 31); }

void add_lift_link(CanyonGraph& g, std::size_t lift, std::uint64_t a, std::uint64_t b, float cost);
void rebuild_adjacency(CanyonGraph& g);
SegmentCheck segment_walkable(const Terrain& t, float ax, float az, float ay, float bx, float bz, bool allow_drop);
CanyonGraph build_graph(const Terrain& t, const std::vector<std::pair<float, float>>& extra);
// Distance from the centre line to the middle of a ramp's strip at z.
double ramp_offset(const Ramp& r, double z);
// The waypoint 7 m in front of a ramp's wall foot, 6 % of the way along it.
std::pair<float, float> ramp_entry(const Ramp& r);
// Whether a route may take the edge: no slab of `closed` crossed, an end of finite cost, no
// ride while `no_rides`.
inline bool edge_usable(const CanyonEdge& e, std::span<const float> cost, std::uint32_t closed, bool no_rides) {
  return (e.slabs & closed) == 0 && cost[e.to] < std::numeric_limits<float>::infinity() && !(no_rides && e.kind == 2);
}
// Of the edges `indices` names, those that cross no slab of `closed`, lead to a node of finite
// cost and are no ride while `no_rides`: the one of least edge cost plus cost at its end (the
// first of equals), or the first of them; nothing when none is. In the header: the step choice
// asks for the best at every step it walks ahead.
inline std::optional<std::uint64_t> best_route_node(std::span<const std::uint64_t> indices,
                                                    std::span<const CanyonEdge> edges, std::span<const float> cost,
                                                    std::uint32_t closed, bool no_rides) {
  std::optional<std::uint64_t> best;
  float best_total = 0.0f;
  for (const std::uint64_t i : indices) {
    const CanyonEdge& e = edges[i];
    if (!edge_usable(e, cost, closed, no_rides)) continue;
    const float total = e.cost + cost[e.to];
    if (!best || total_less(total, best_total)) {
      best = i;
      best_total = total;
    }
  }
  return best;
}
std::optional<std::uint64_t> first_route_node(std::span<const std::uint64_t> indices, std::span<const CanyonEdge> edges,
                                              std::span<const float> cost, std::uint32_t closed, bool no_rides);
// Cost to the goal from every node, +inf where it cannot be reached.
std::vector<float> route_search(const CanyonGraph& g, const Terrain& t, float x, float z, float y, bool no_lifts);
std::vector<float> route_search_with_lifts(const CanyonGraph& g, const Terrain& t, float x, float z, float y);
CanyonWaypoint route_waypoints(const Terrain& t, const CanyonGraph& g, const std::vector<float>& cost, float x,
                               float z, float y, float fx, float fz, std::optional<std::uint64_t> previous,
                               bool no_lifts);

// ---- The record of a canyon world.
struct RouteAssignment {
  std::uint64_t target_kind = 0;  // 1 a graph node, 0 a point
  std::uint64_t waypoint = 0;
  float goal_x = 0.0f, goal_z = 0.0f;
  float target_x = 0.0f, target_z = 0.0f;
  std::uint32_t mech_id = 0;
  float assigned_at = 0.0f;
  std::uint8_t may_drop = 0;  // bit 0: the step goes down a drop
  bool operator==(const RouteAssignment&) const = default;
};

struct CachedRoute {
  std::vector<float> route;  // cost to the goal per node
  float goal_x = 0.0f, goal_z = 0.0f;
  std::uint64_t level = 0;
  float made_at = 0.0f;
  bool tether = false;
  bool operator==(const CachedRoute&) const = default;
};

struct StuckWatch {
  std::uint32_t detouring = 0;
  float detour_x = 0.0f, detour_z = 0.0f;
  float detour_until = 0.0f;
  std::uint32_t mech_id = 0;
  float anchor_x = 0.0f, anchor_z = 0.0f;
  float anchor_time = 0.0f;
  bool operator==(const StuckWatch&) const = default;
};

struct LiftState {
  std::vector<std::int32_t> riders;  // mech ids aboard at the last check
  std::optional<float> target;       // the station the platform travels to
  float board_wait = 0.0f, call_wait = 0.0f, idle_time = 0.0f, clank_timer = 0.0f;
  bool operator==(const LiftState&) const = default;
};

struct RockPiece {
  Quat rotation = kIdentityQuat;
  std::uint32_t has_body = 0;
  BodyHandle body{};
  Vec3 local_offset{0.0f};  // minus the piece's centre in the bridge's frame
  Vec3 pos{0.0f};           // the piece's centre in the world
  std::uint8_t piece = 0;
  bool operator==(const RockPiece&) const = default;
};

// A bridge over the river: a walkable slab that blasts wear down and shatter.
struct CanyonBridge {
  std::vector<RockPiece> pieces;
  std::vector<std::uint32_t> riders;  // who stood on it when it broke
  std::uint32_t broken = 0;
  float broken_at = 0.0f;
  std::uint32_t hit_by_mech = 0;
  std::uint32_t hit_by = 0;
  std::uint64_t slab = 0;
  std::optional<ColliderHandle> collider;
  float health = kBridgeHealth;
  std::uint8_t kind_chosen = 0;
  std::uint8_t fracture_kind = 0;
  bool operator==(const CanyonBridge&) const = default;
};

struct Canyon {
  std::vector<RouteAssignment> route_assignments;
  std::vector<CachedRoute> route_cache;
  std::vector<LiftState> lift_states;
  std::vector<StuckWatch> stuck_watch;
  std::vector<CanyonBridge> bridges;
  std::shared_ptr<const CanyonGraph> graph;  // shared by copies; copied before a change
  std::array<std::uint32_t, 2> lift_rides{};  // the player's, the bots'
  std::array<std::uint32_t, 2> falls{};
  float fall_damage = 0.0f;
  // The graphs compare by content: copies share theirs, separate builds do not.
  bool operator==(const Canyon& o) const {
    const bool same_graph = graph == o.graph || (graph && o.graph && *graph == *o.graph);
    return same_graph && route_assignments == o.route_assignments && route_cache == o.route_cache &&
           lift_states == o.lift_states && stuck_watch == o.stuck_watch && bridges == o.bridges &&
           lift_rides == o.lift_rides && falls == o.falls && fall_damage == o.fall_damage;
  }
};

// A fixed box collider for each rock slab of first..end-1 (into `physics`, in order) and its
// unbroken record, whose slab index is i + base.
std::vector<CanyonBridge> rock_colliders(std::span<const Platform> rocks, std::size_t first, std::size_t end,
                                         std::size_t base, Physics& physics);
// The running record of a canyon world: graph, lift states, fixed colliders of the
// hideout roof and the bridges (inserted in that order).
Canyon build_features(const Terrain& t, Physics& physics);

}  // namespace kor::canyon
