#pragma once
// City: the static layout of the city map and of the port's buildings. Street
// blocks, building shapes, collision boxes found through a 27 x 27 grid of 20 m
// cells, open plots, obstacles, facade panels, roof props and the waypoint graphs.
// It lives in the terrain record and is copied with the world; the solved graphs
// are shared read-only between copies.
//
// Other names met for the same things:
//   Map::from_name            = map::from_name (sim/map.h)
//   moving_obstacles          = City::occluders
//   CityBuilding              = BuildingShape
//   city ground blocks        = GroundBlock, made from City::blocks
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "sim/draw/draw_instance.h"
#include "sim/shapes/frame.h"
#include "sim/city/walls.h"

namespace kor {

struct Pcg32;

namespace city {
inline constexpr float kGround = 2.0f;       // street level
inline constexpr float kBase = 1.5f;         // boxes start half a metre below it
inline constexpr float kStorey = 3.2f;
inline constexpr float kStandingBelow = 8.0f;  // boxes whose bottom is lower stand on the ground
inline constexpr int kCellsPerSide = 27;
inline constexpr std::size_t kCellCount = 729;
inline constexpr float kCoarseClearance = 3.6f;
inline constexpr float kFineClearance = 1.1f;
}  // namespace city

struct CityBlock {
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  std::uint8_t kind = 0;  // 0 built-up, 1 square, 2 park, 3 edge block
  bool operator==(const CityBlock&) const = default;
};

struct Plot {  // open ground inside a block
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  std::uint8_t kind = 0;  // 0 lane, 1 alley, 2 plaza, 3 passage
  bool operator==(const Plot&) const = default;
};

struct BuildingShape {
  glm::vec3 min{0.0f}, max{0.0f};
  glm::vec3 color{1.0f};  // linear
  float variation = 0.0f;
  std::uint8_t floors = 0;
  bool operator==(const BuildingShape&) const = default;
};

struct CityBox {
  glm::vec3 min{0.0f}, max{0.0f};
  std::int32_t building = -1;  // -1: rubble or obstacle
  bool standing() const { return min.y < city::kStandingBelow; }
  bool operator==(const CityBox&) const = default;
};

struct Footprint {
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  bool operator==(const Footprint&) const = default;
};

struct ObstacleRect {
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f, top = 0.0f;
};

struct Occluder {  // a moving box that can hide the camera's view
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};  // world to box: the conjugate of its orientation
  glm::vec3 centre{0.0f};
  glm::vec3 half{0.0f};
};

struct RoofProp {
  std::int32_t building = 0;
  DrawInstance instance;
};

// The spatial grid: 729 cells of box indices, stored back to back.
struct CityGrid {
  std::array<std::uint32_t, city::kCellCount + 1> start{};  // cell i holds items[start[i] .. start[i+1])
  std::vector<std::uint16_t> items;
  std::span<const std::uint16_t> cell(std::size_t i) const {
    return {items.data() + start[i], items.data() + start[i + 1]};
  }
};

// A solved waypoint graph; published whole and never changed afterwards.
struct NavGraph {
  std::vector<glm::vec2> nodes;     // (x, z)
  std::vector<float> dist;          // N x N, +inf without a path
  std::vector<std::uint16_t> next;  // N x N, first node on the way; 0xFFFF without a path
  std::size_t size() const { return nodes.size(); }
};

inline constexpr std::uint16_t kNoNode = 0xFFFF;

// The direct-edge tables of a solve and the boxes every one of its edges was tested among.
struct NavEdgeMemo {
  std::shared_ptr<const NavGraph> edges;
  std::vector<CityBox> boxes;
  float clearance = 0.0f;
};

// What a solve reuses of the edges found before: the boxes added and removed since, and each
// waypoint's place among the earlier ones (kNoNode where it was not there).
struct NavEdgeReuse {
  std::shared_ptr<const NavEdgeMemo> prior;
  std::vector<CityBox> boxes;  // the boxes when the first row was entered
  bool held = false;           // `boxes` taken
  bool steady = true;          // the boxes stayed so through every row so far
  bool usable = false;         // the rows may ask `prior`
  std::vector<CityBox> added, removed;
  std::vector<std::uint16_t> prior_node;
};

// A graph being solved a little every tick.
struct NavBuild {
  NavGraph graph;
  std::uint64_t edge_row = 0;  // rows of direct edges entered
  std::uint64_t pivot = 0;     // relaxation pivots applied
  float clearance = 0.0f;
  // The tables once the direct edges are in, and a graph solved before from the very same
  // tables: what the pivots will come to, known before they run.
  std::shared_ptr<const NavGraph> edges, answer;
  NavEdgeReuse reuse;
};

// A graph the tick published and the direct-edge tables it was solved from.
struct NavSolved {
  std::shared_ptr<const NavGraph> edges, graph;
};

// Something that struck the built-up world, waiting for the tick's impacts stage.
struct CityImpact {  // 36 bytes
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // the struck surface's normal
  float strength = 0.0f;
  float damage = 0.0f;  // above 0 credits the impact to the player
  float push = 0.0f;    // speed a lone loose container is nudged with, m/s
};
static_assert(sizeof(CityImpact) == 36);

struct City {
  // Layout
  std::vector<CityBlock> blocks;
  std::vector<float> streets_x;  // north-south centre lines
  std::vector<float> streets_z;  // east-west centre lines
  std::vector<Plot> plots;
  std::vector<BuildingShape> shapes;
  std::vector<BuildingFrame> frames;  // one per shape; empty for the port
  std::vector<RoofProp> roof_props;

  // Collision and queries
  std::vector<CityBox> boxes;
  CityGrid grid;
  std::vector<Footprint> obstacles;
  std::vector<Occluder> occluders;
  std::vector<std::int32_t> demolished;
  std::uint32_t revision = 0;

  // Drawing
  WallPanels walls;
  std::vector<DrawInstance> wall_instances;
  std::uint32_t instances_key = 0;

  // Navigation
  std::vector<glm::vec2> pads;
  std::optional<NavBuild> nav_pending;
  std::optional<NavBuild> fine_pending;
  std::shared_ptr<const NavGraph> nav = std::make_shared<const NavGraph>();
  std::shared_ptr<const NavGraph> fine_nav;
  NavSolved nav_solved, fine_solved;  // the last of each the tick published
  std::shared_ptr<const NavEdgeMemo> nav_edges, fine_edges;  // the last of each whose edges are in

  bool is_static = false;
  std::vector<CityImpact> impacts;  // this tick's, in order
};

struct BuildingContact {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // along x or z, from the building toward the query point
  float distance = 0.0f;
};

struct OcclusionHit {
  bool hit = false;
  float distance = 0.0f;
};

struct MechPush {
  bool pushed = false;
  glm::vec2 direction{0.0f};  // (x, z), unit when pushed
};

struct BodyContact {
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};  // (x, 0, z)
};

// What a blast on a facade did: the building and its wall result.
struct CityBlastResult {
  bool hit = false;
  std::uint32_t building = 0;
  WallBlastResult wall;
};

// Where a falling piece's move first meets a building surface.
struct ChunkHit {
  bool hit = false;
  glm::vec3 point{0.0f};
  glm::vec3 normal{0.0f};
};

struct StreetGap {
  float start = 0.0f, end = 0.0f;
  bool edge = false;
  bool operator==(const StreetGap&) const = default;
};

namespace city {

// A ray's hit on a building (the physics wrapper has its own RayHit).
struct RayHit {
  std::uint32_t building = 0;
  float distance = 0.0f;
  glm::vec3 normal{0.0f};
};

// --- record and grid
void rebuild_grid(City& c);
std::vector<std::uint16_t> boxes_in_rect(const City& c, float x0, float z0, float x1, float z1);
// The same into a reused list (cleared first).
void boxes_in_rect(const City& c, float x0, float z0, float x1, float z1, std::vector<std::uint16_t>& out);
// The boxes of the grid cell under a point, without a copy.
std::span<const std::uint16_t> boxes_at(const City& c, float x, float z);
void apply_port_changes(City& c, std::span<const std::uint64_t> hidden, std::span<const ObstacleRect> added,
                        std::span<const ObstacleRect> removed);

// --- construction
City generate();
City from_blocks(std::vector<BuildingShape> shapes, std::vector<float> streets_x, std::vector<float> streets_z,
                 std::vector<glm::vec2> pads, std::span<const ObstacleRect> obstacles);
std::vector<float> street_lines(float base, std::int32_t first, std::int32_t last);
std::vector<StreetGap> street_gaps(std::span<const float> lines);
using Parcel = Footprint;
void subdivide(std::vector<Parcel>& parcels, std::uint32_t passes, Pcg32& gen);

// --- queries
bool is_clear(const City& c, glm::vec3 p, float r);
OcclusionHit occluded(const City& c, glm::vec3 o, glm::vec3 d, float length, bool any_hit);
std::optional<std::uint32_t> sphere_hits_building(const City& c, glm::vec3 p, float r);
std::vector<BuildingContact> buildings_near(const City& c, glm::vec3 p, float r);
std::optional<BodyContact> body_contact(const City& c, glm::vec3 p, float r);
// Any ground-standing box too tall to stand on closer than r; feet y = -inf asks for any.
bool building_within(const City& c, float x, float z, float r, float feet_y);
bool push_camera_out(const City& c, glm::vec3& p, float r);
MechPush push_mech_out(const City& c, glm::vec3& pos, float r, float feet_y);
std::optional<RayHit> raycast(const City& c, glm::vec3 o, glm::vec3 d, float length);
std::optional<float> roof_height_at(const City& c, float x, float z, float limit);
float max_roof_near(const City& c, float x, float z, float r);
// The highest roof within 3 m of the points p + (q - p) i / 8, i = first..last, and
// `start`; a roof that is not a number is passed over.
float highest_roof_along(const City& c, glm::vec2 p, glm::vec2 q, int first, int last, float start);
glm::vec2 snap_to_street(const City& c, float x, float z);
std::optional<std::uint32_t> wall_owner_at(const City& c, glm::vec3 p);
std::optional<std::pair<CityBox, std::uint32_t>> building_box_at(const City& c, glm::vec3 p);
// A copy of the box for each byte k of a..end-1, paired with k.
std::vector<std::pair<CityBox, std::uint8_t>> repeated_box(const CityBox& b, std::uint8_t a, std::uint8_t end);
// The first block, or plot, whose rectangle holds the point, bounds included.
std::optional<CityBlock> block_at(const City& c, float x, float z);
std::optional<Plot> plot_at(const City& c, float x, float z);

// --- waypoint graphs
NavBuild build_nav_graph(const City& c, float clearance);
// Advances a solve by `budget`; true once the tables are complete. The largest
// value means no limit.
bool nav_solve_step(NavBuild& b, const City& c, std::uint64_t budget);
// Builds and solves to the end in one go.
std::shared_ptr<const NavGraph> solve_nav(const City& c, float clearance);
void nav_tick(City& c);
// Whether the solve takes eight columns in one go, and a route end eight waypoints (where the
// processor can): on unless turned off; a test turns it off to try the four-lane paths. Gives
// what is now in use.
bool relax_eight_lanes(bool on);
void restart_nav(City& c);
void ensure_fine_nav(City& c);
void remove_building_boxes(City& c, std::int32_t building);
// The building's boxes become `keep`; the grid, revision, collider queue and graphs follow.
void replace_building_boxes(City& c, std::int32_t building, std::span<const frame::Box> keep);
glm::vec2 route_target(const City& c, const NavGraph& g, glm::vec2 from, glm::vec2 goal, float clearance);
glm::vec2 route_target_fine(const City& c, glm::vec2 from, glm::vec2 goal);
glm::vec2 route_target_coarse(const City& c, glm::vec2 from, glm::vec2 goal, float clearance);
struct Reachable {
  std::uint64_t node;
  float distance;
};
// The list of reachable_waypoints, its members proved on demand: the nodes less than 85 m
// from the walker are its candidates, each with its distance to the goal, and whether a
// straight segment from the start reaches one clear is tested the first time it is asked.
// A route asks few of them. Refilled by each reachable_waypoints, its storage kept.
class ReachableWaypoints {
 public:
  const std::vector<Reachable>& candidates() const { return near_; }
  bool blocked(std::size_t k) const { return state_[k] == kBlocked; }
  bool known_clear(std::size_t k) const { return state_[k] == kClear; }
  // Whether candidate k is reachable; tested once.
  bool clear(std::size_t k);
  // What a test made elsewhere found of candidate k.
  void know(std::size_t k, bool clear) { state_[k] = clear ? kClear : kBlocked; }
  // The candidates become `list`, each taken as reachable.
  void assume(std::vector<Reachable> list);
  // Every candidate tested: the reachable ones in node order.
  std::vector<Reachable> list();

 private:
  friend void reachable_waypoints(std::span<const glm::vec2> nodes, glm::vec2 walker, glm::vec2 start,
                                  glm::vec2 goal, const City& c, float clearance, ReachableWaypoints& out);
  static constexpr std::int8_t kUnknown = 0, kClear = 1, kBlocked = -1;
  const City* city_ = nullptr;
  std::span<const glm::vec2> nodes_;
  glm::vec2 start_{0.0f};
  float clearance_ = 0.0f;
  std::vector<Reachable> near_;
  std::vector<std::int8_t> state_;
};
// The nodes less than 85 m from `walker` that a straight segment from `start` reaches clear
// by `clearance`, each with its distance to `goal`, in node order: into `out`, to be proved as
// asked, or all of them at once.
void reachable_waypoints(std::span<const glm::vec2> nodes, glm::vec2 walker, glm::vec2 start, glm::vec2 goal,
                         const City& c, float clearance, ReachableWaypoints& out);
std::vector<Reachable> reachable_waypoints(std::span<const glm::vec2> nodes, glm::vec2 walker, glm::vec2 start,
                                           glm::vec2 goal, const City& c, float clearance);
// The first node less than 85 m from `anchor` that a segment from `start` reaches clear by
// `margin`, with its distance to `measure`; none when no node is.
std::optional<Reachable> first_reachable(std::span<const glm::vec2> nodes, glm::vec2 anchor, glm::vec2 start,
                                         glm::vec2 measure, const City& c, float margin);
// Drops, keeping the order of the rest, the points outside |x|, |z| < bound and those that a
// ground-standing building lies nearer to than `clearance`.
void keep_clear_nodes(std::vector<glm::vec2>& points, float bound, const City& c, float clearance);
bool segment_open(const City& c, glm::vec2 a, glm::vec2 b, float clearance);
bool segment_clear(const City& c, glm::vec2 a, glm::vec2 b, float margin);
float free_radius(const City& c, glm::vec2 p, float r);

// --- drawing and the tick
// Building boxes, roof props whose roof still stands, then the damage list; nothing for the port.
void emit_instances(const City& c, std::vector<DrawInstance>& out);
// The rooms behind opened panels and the bare columns of damaged frames, into wall_instances.
void rebuild_damage_instances(City& c);
// Once a tick: the damage list when the damage changed, then the waypoint solves.
void update(City& c);

// --- damage
// Holes the facade the point lies on.
CityBlastResult blast(City& c, glm::vec3 p, float radius, float strength, std::uint32_t seed, bool linear);
// A hit on building i's frame; with `weaken` 1 a column's damage grows with the facade
// damage next to it, down to `base`. What failed, when anything did.
std::optional<frame::FrameBreak> hit_frame(City& c, std::uint32_t building, glm::vec3 p, float radius,
                                           float damage, float cell_damage, std::int32_t weaken, float base);
// The same with squared falloff.
CityBlastResult blast_squared(City& c, glm::vec3 p, float radius, float strength, std::uint32_t seed);
// The first building surface on a falling piece's move from `from` to `to`: inside a
// hollowed building its slabs and walls (openings let it through), else the ray query.
ChunkHit chunk_hit(const City& c, glm::vec3 from, glm::vec3 to);
// Rubble too high to walk over: obstacles and low boxes of no building; the grid,
// revision and graphs follow.
void add_obstacles(City& c, std::span<const ObstacleRect> boxes);
// Settles building i's frame by dt and gives its boxes what still stands.
std::optional<frame::FrameBreak> demolish(City& c, std::uint32_t building, float dt);

// The shape of a building index, checked.
const BuildingShape& shape_of(const City& c, std::int32_t building);

}  // namespace city
}  // namespace kor
