#pragma once
// Port: the port map's own state, held by the World. The yard's container stacks,
// the containers that have become rigid bodies, the cranes with their hanging loads,
// the lamps, the static scenery, the yard's block heights and the lists that the
// sight, crush and waypoint code keep from tick to tick. Its solid shapes are the
// boxes of the port's City (box i = building i = shape i), and `box_owners` says
// what each belongs to. Everything is owned by the record so a world copies whole.
//
// Other names met for the same things:
//   port::next_yard_block   = port::rect_block
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/city/city.h"
#include "sim/common/transform.h"
#include "sim/draw/draw_instance.h"
#include "sim/physics/physics.h"

namespace kor {

namespace port {
// Drawing style of the port's objects.
inline constexpr std::uint8_t kPortStyle = 23;
// Fractional part, for the hash-driven placements.
inline float fract(float v) { return v - std::floor(v); }
inline constexpr float kLaneX0 = -198.0f;
inline constexpr float kPitchX = 66.0f;
inline constexpr float kLaneZ0 = -108.0f;
inline constexpr float kPitchZ = 27.0f;
inline constexpr int kCols = 6;
inline constexpr int kRows = 11;
inline constexpr std::size_t kBlocks = 66;
inline constexpr float kTier = 2.59f;
inline constexpr float kWide = 2.44f;
inline constexpr std::size_t kMaxLoose = 48;
inline constexpr std::size_t kMaxConnected = 12;
inline constexpr std::size_t kMaxDebris = 72;
inline constexpr std::uint32_t kObjectTag = 9;  // collider kind of a port object
inline constexpr float kDt = 0.016666668f;
}  // namespace port

enum class OwnerKind : std::uint32_t {
  Stack = 0,
  Warehouse = 1,
  Ship = 2,
  LampPole = 3,
  LampHead = 4,
  CraneLeg = 5,
  CraneGirder = 6,
  CraneTrolley = 7,
  CraneLoad = 8,
};

struct BoxOwner {
  OwnerKind kind = OwnerKind::Warehouse;
  std::uint32_t index = 0;
};

struct Stack {
  std::optional<std::uint64_t> block;  // yard block, none on the deck and the west wall
  std::vector<std::uint64_t> object_ids;
  std::array<float, 6> health{60.0f, 60.0f, 60.0f, 60.0f, 60.0f, 60.0f};
  std::int32_t box_index = -1;
  float x = 0.0f, y = 0.0f, z = 0.0f;  // minimum corner
  float length = 0.0f;                 // along x
  float height = 0.0f;
  float width = port::kWide;           // along z
  float hue = 0.0f;
  float strain = 0.0f;
  float heat = 0.0f;
  bool standing = true;
  bool fixed = false;
  std::uint8_t levels = 1;
};

struct Breach {
  Vec3 normal{0.0f};  // in the container's axes, one component +-1
  Vec3 centre{0.0f};  // on that face
  float radius = 0.0f;
};

struct PortObject {
  std::optional<Breach> breach;
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::vector<std::int32_t> crushed;  // mechs crushed during the current fall
  bool has_rect = false;
  std::array<float, 4> rect{};
  float rect_top = 0.0f;
  BodyHandle body;
  ColliderHandle collider;
  std::uint32_t id = 0;
  Vec3 half{0.0f};
  float hue = 0.0f;
  Vec3 pos{0.0f};
  Vec3 rest_pos{0.0f};
  float loose_time = 0.0f;
  float rest_time = 0.0f;
  float crush = 0.0f;
  float wear = 0.0f;
  float health = 60.0f;
  float mass_scale = 1.0f;
  float knock_cooldown = 0.0f;
  Vec3 velocity{0.0f};
  float heat = 0.0f;
  Vec3 bend{0.0f};
  bool loose = false;
  bool was_loose = false;
  bool damped = false;
  bool burst = false;
  std::uint8_t level = 0;
};

struct Crane {
  float x = 0.0f, z = 0.0f;
  float half_x = 0.0f, half_z = 0.0f;
  std::array<float, 2> swing{};       // about z, then about x
  std::array<float, 2> swing_rate{};
  float height = 0.0f;
  Vec3 hook{0.0f};
  float cable = 0.0f;  // hook to the load's top; negative when the top is above the hook
  float health = 88.0f;
  float load_hue = 0.0f;
  Vec3 tint{0.0f};
  std::int32_t load_box = -1;
  float spark_timer = 0.0f, flash_timer = 0.0f, fall_timer = 0.0f;
  std::uint8_t kind = 0;  // 0 yard gantry, 1 quay crane
  bool holding = true;
};

struct Lamp {
  Vec3 pos{0.0f};
  Vec3 colour{0.0f};
  float health = 40.0f;
  float level = 1.0f;
  float flicker = 0.0f;
  float afterglow = 1.0f;
  bool on = true;
};

struct LastSeen {
  std::uint32_t id = 0;
  Vec3 pos{0.0f};
  float time = 0.0f;
};

struct DebrisPiece {
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  std::uint32_t seed = 0;
  Vec3 pos{0.0f};
  Vec3 velocity{0.0f};
  Vec3 spin{0.0f};
  Vec3 size{0.0f};  // length, thickness, width
  Vec3 colour{0.0f};
  float smoke = 0.0f;
  float age = 0.0f;
  bool landed = false;
};

struct PortSighting {
  std::uint32_t id = 0;
  float signature = 0.0f;
  float light = 0.0f;
  float range = 0.0f;
};
struct IdTimer {
  std::uint32_t id = 0;
  float value = 0.0f;
};
struct PortBlip {
  std::uint32_t id = 0;
  Vec3 pos{0.0f};
};

struct Port {
  std::vector<BoxOwner> box_owners;
  std::vector<Stack> stacks;
  std::vector<PortObject> objects;  // index = id; appended only
  std::vector<Crane> cranes;        // six yard gantries, then three quay cranes
  std::vector<Lamp> lamps;
  std::vector<DrawInstance> props;
  std::array<float, port::kBlocks> block_tops{};
  std::vector<PortSighting> sightings;
  std::vector<IdTimer> alerts;
  std::vector<IdTimer> hull_seen;
  std::vector<std::uint32_t> revealed;
  std::vector<PortBlip> blips;
  std::vector<LastSeen> last_seen;
  std::vector<ObstacleRect> rects_removed;
  std::vector<ObstacleRect> rects_added;
  std::vector<std::uint64_t> hidden_boxes;
  std::vector<IdTimer> crush_cooldowns;
  std::vector<DebrisPiece> debris;
  std::uint64_t peak_loose = 0;
  float pulse_timer = 0.0f;
  std::uint32_t next_object_id = 0;
  std::uint32_t topples = 0;
  std::uint32_t crane_drops = 0;
  std::uint32_t revision = 0;
  float nav_timer = 0.0f;
  std::uint32_t stacks_broken = 0;
  std::uint32_t loose_count = 0;
  float crush_total = 0.0f;
  std::uint32_t debris_seed = 0;
  bool nav_dirty = false;
};

// A push on one stack level or one object, resolved by port::release_all.
struct PushRequest {
  enum Kind : std::uint64_t { Object = 0, StackLevel = 1 };
  std::uint64_t kind = Object;
  std::uint64_t index = 0;
  std::uint64_t level = 0;
  float excess = 0.0f;  // sort key
  Vec3 push{0.0f};      // an impulse
  Vec3 point{0.0f};
  float resistance = 0.0f;
};

struct PortLayout {
  City city;
  Port port;
};

namespace port {

// ---- Layout.
PortLayout generate();
std::vector<float> column_edges(std::int32_t first, std::int32_t last);
std::vector<float> row_edges(std::int32_t first, std::int32_t last);

// ---- Small queries over the record.
std::optional<std::uint64_t> block_at(float x, float z);
std::optional<std::uint64_t> rect_block(float x0, float z0, float x1, float z1);
struct Box3 {
  Vec3 centre{0.0f};
  Vec3 half{0.0f};
};
// The crushed box: it keeps its bottom face as it flattens.
Box3 object_box(const PortObject& o);
std::pair<Vec3, Vec3> object_bounds(const PortObject& o);
// Distance from p to the crushed box, in the object's own frame.
float object_distance(const PortObject& o, Vec3 p);
float stack_top_at(std::span<const PortObject> objects, std::uint64_t block, float start);
float block_stack_top(std::span<const Stack> stacks, std::uint64_t block, float start);
// The share of a lamp's light at l that reaches p past the yard's blocks.
float shade(const std::array<float, kBlocks>& block_tops, Vec3 p, Vec3 l);
// A hanging container: its centre, (L + 1.295) m from the pivot along the swing (half its
// 2.59 m height below the cable's end), and its tilt by a about z and by b about x.
struct HangingPose {
  Vec3 centre;
  Quat rotation;
};
HangingPose hanging_pose(Vec3 pivot, float a, float b, float cable);
// The pose of a crane's load: from its hook, swing and cable.
inline HangingPose load_pose(const Crane& c) { return hanging_pose(c.hook, c.swing[0], c.swing[1], c.cable); }
float load_distance(const Crane& c, Vec3 p);
std::optional<std::pair<std::size_t, float>> load_near(std::span<const Crane> cranes, Vec3 p, float radius);
bool upright_in_place(const PortObject& o);
// For each place i of first..end-1 of a stack's list of object indices: (settled, index), settled
// when the place holds an object that is upright in place; (false, 0) past the list's end.
std::vector<std::pair<bool, std::size_t>> settled_objects(std::span<const std::uint64_t> ids, std::size_t first,
                                                          std::size_t end, std::span<const PortObject> objects);
std::size_t loose_objects(const Port& p);

// The sine hashes shared with the port's shading.
float sh(float x);
float hash12(float a, float b);
Vec3 livery(float hue, std::uint8_t level);

// ---- Drawing (reads only).
void emit_instances(const Port& p, std::vector<DrawInstance>& out);
float light_at(const Port& p, Vec3 point);
std::optional<std::pair<Vec3, float>> last_seen_in(const Port& p, std::uint32_t id, float now);
bool is_revealed(const Port& p, std::uint32_t id);

}  // namespace port
}  // namespace kor
