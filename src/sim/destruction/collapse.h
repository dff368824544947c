#pragma once
// Building collapse: the hits that reach a building's frame, the break-up of what
// its frame lost into falling chunks, dust, bricks and rubble, the chunk and
// hanging-piece records and the counters of collapses. Everything here runs on the
// simulation thread inside the tick; the per-tick motion of chunks is elsewhere.
//
// Other names met for the same things:
//   World::chunks                      = collapse::Chunks (the lists of the collapse stage)
//   hit_attribution / hit_cause        = World::damage_source (tag 1 = a mech, id = the mech)
//   CityBuilding                       = BuildingShape
//   FrameReport                        = frame::FrameBreak (fallen_cells = slabs, fallen_nodes = columns)
//   Physics::remove_colliders_at       = Physics::rebuild_building_colliders
//   city::push_body_out's wall contact = BodyContact (city::body_contact)
//   rubble_instances, rubble_cursor    = World::heap, World::heap_cursor
//   moving_obstacles                   = City::occluders
//   terrain::raise_mound               = Terrain::raise_box
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "sim/draw/draw_instance.h"
#include "sim/shapes/fracture.h"
#include "sim/shapes/frame.h"
#include "sim/fx/fx.h"
#include "sim/physics/physics.h"
#include "sim/common/transform.h"

namespace kor {

struct World;
struct City;

namespace collapse {

inline constexpr std::size_t kMaxHanging = 400;
inline constexpr std::size_t kHangPerPanel = 8;

struct CrackMark {
  Quat rotation = kIdentityQuat;
  Vec3 pos{0.0f};  // world
  float size = 0.0f;
  bool operator==(const CrackMark&) const = default;
};

// A cracked piece still hanging from the slab (or the ground) that holds it.
struct HangingPiece {
  std::vector<CrackMark> marks;
  bool attached = false;  // false for a ground-storey wall piece held by the ground
  std::int32_t bay = 0;   // flat slab index of the holding slab
  fracture::Piece piece;
  std::uint32_t building = 0;
  bool operator==(const HangingPiece&) const = default;
};

struct Hinge {
  JointHandle joint;
  float release_angle = 0.0f;  // rad
  bool operator==(const Hinge&) const = default;
};

struct CellXZ {
  std::uint64_t x = 0, z = 0;
  bool operator==(const CellXZ&) const = default;
};

// One falling rigid body made of pieces; live while `body` is set.
struct CollapseChunk {
  std::optional<Hinge> hinge;
  Quat rotation = kIdentityQuat;
  std::optional<CellXZ> source_cell;   // the frame column whose upper storeys it carries
  std::vector<fracture::Piece> pieces;  // world coordinates as at spawn
  std::vector<std::uint32_t> crushed;   // mech ids already struck
  std::optional<BodyHandle> body;
  std::optional<BodyHandle> rest_body;  // the fixed body left after settling
  std::uint32_t id = 0;
  std::uint32_t building = 0;
  Vec3 centre{0.0f};        // mass-weighted, world, before any transform
  Vec3 box_centre{0.0f};    // of all collider points, body coordinates
  Vec3 half_extents{0.0f};  // each at least 0.05
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  float mass = 0.0f;
  float age = 0.0f;
  float rest_time = 0.0f;
  float impact_cooldown = 0.0f;
  float trail_timer = 0.0f;
  bool landed = false;
  std::uint8_t generation = 0;
  bool operator==(const CollapseChunk&) const = default;
};

struct RecentCollapse {
  std::uint32_t building = 0;
  float time = 0.0f;
  bool operator==(const RecentCollapse&) const = default;
};

struct RubbleFootprint {
  float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
  float top = 0.0f;
  std::uint32_t building = 0;
  bool operator==(const RubbleFootprint&) const = default;
};

struct RubblePile {
  std::uint32_t building = 0;
  std::int16_t cell_x = 0, cell_z = 0;
  std::int32_t count = 0;
  bool operator==(const RubblePile&) const = default;
};

// A damaged building that still stands, watched tick by tick.
struct StressedBuilding {
  std::uint32_t building = 0;
  float creak_timer = 0.2f;  // s to the next creak
  bool operator==(const StressedBuilding&) const = default;
};

// A frame member whose failure has already been turned into cracks.
struct FailedMember {
  std::uint32_t building = 0;
  std::uint64_t kind = 0;    // kMemberColumn or kMemberSlab
  std::uint64_t member = 0;  // flat index in the building's frame
  bool operator==(const FailedMember&) const = default;
};

// A crack growing over one outer wall, in that wall's coordinates (see WallSpan).
struct WallCrack {
  glm::vec2 pos{0.0f};   // the tip
  glm::vec2 dir{0.0f};   // unit
  glm::vec2 bias{0.0f};  // unit; the growth keeps turning back to it
  std::uint32_t building = 0;
  float remaining = 0.0f;  // m still to grow
  float speed = 0.0f;      // m/s
  float width = 0.0f;
  std::uint32_t seed = 0;      // its own wobble
  float since_mark = 1.0f;     // m since the last broken panel; the first growth breaks one
  std::uint8_t side = 0;       // 0 min x, 1 max x, 2 min z, 3 max z
  bool operator==(const WallCrack&) const = default;
};

// The collapse stage's state in the world.
struct Chunks {
  std::vector<CollapseChunk> collapse_chunks;  // oldest first
  std::vector<HangingPiece> hanging_pieces;    // at most kMaxHanging
  std::uint32_t chunk_ids = 0;                 // the next chunk's id
  std::vector<RecentCollapse> recent_collapses;
  std::uint32_t collapse_count = 0;
  std::uint32_t collapses_by_player = 0;
  std::uint32_t collapses_by_other = 0;
  std::uint32_t collapses_unattributed = 0;
  std::vector<RubbleFootprint> rubble_footprints;
  std::vector<RubblePile> rubble_piles;
  std::vector<StressedBuilding> stressed_buildings;
  std::vector<FailedMember> failed_members;
  std::vector<WallCrack> wall_cracks;
  float player_collapse_damage = 0.0f;      // hull the player lost to chunk strikes
  std::uint32_t player_collapse_deaths = 0;  // times a chunk strike killed the player

  std::size_t size() const { return collapse_chunks.size(); }
  // Chunks with a body: what the caps count.
  std::size_t live() const;
  bool operator==(const Chunks&) const = default;
};

// Where a frame member meets an outer wall. Along-wall coordinates run from the
// building's minimum corner; heights are above the 2 m street line.
struct WallSpan {
  float u0 = 0.0f, u1 = 0.0f;
  float bottom = 0.0f, top = 0.0f;
  std::uint32_t side = 0;  // 0 min x, 1 max x, 2 min z, 3 max z
  bool operator==(const WallSpan&) const = default;
};

struct Headroom {
  float h = 1.0f;  // 0..1, falls as the billow pool fills
  float q = 1.0f;  // count factor of the detail level
};

// A chunk's pose taken over by its pieces: the new body keeps them where they are.
struct ChunkTransform {
  Quat rotation = kIdentityQuat;
  Vec3 position{0.0f};
  Vec3 previous_centre{0.0f};
};

// Per-detail count factor; details above 3 count as 4.
inline constexpr std::array<float, 5> kDetailFactor = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};
inline std::size_t detail_index(std::uint8_t detail) { return detail > 3 ? 4 : detail; }
// Nearest whole count, halves away from zero; 0 for negatives and NaN.
inline std::uint32_t nint(float x) { return x > 0.0f ? static_cast<std::uint32_t>(std::min(std::round(x), 4.0e9f)) : 0; }

inline constexpr std::uint8_t kMemberColumn = 0;
inline constexpr std::uint8_t kMemberSlab = 1;

// ---- Hits. Nothing happens without a City or on a static one.
void blast_building(World& w, Vec3 point, float strength);
void impact_building(World& w, Vec3 point, float speed, float edge_factor);
// Knocks the standing many-storey building nearest (x, z) off its nearest column.
// (broke, building); without a City (false, 0), without a candidate (false, count).
std::pair<bool, std::size_t> topple_nearest(World& w, float x, float z);

// ---- Break-up of one frame break of building b.
void break_building(World& w, std::uint32_t building, const frame::FrameBreak& brk);
Vec3 bay_pivot(const frame::Frame& f, const frame::FrameLoads& loads, frame::Cell c);
std::vector<Vec3> failed_corners(const frame::Frame& f, const frame::FrameLoads& loads, frame::Cell c);

// ---- Chunks and hanging pieces.
// The new chunk's index, or none for an empty list.
std::optional<std::size_t> spawn_chunk(World& w, std::uint32_t building, std::vector<fracture::Piece> pieces,
                                       const std::optional<ChunkTransform>& transform, Vec3 linvel, Vec3 angvel,
                                       std::uint8_t generation, std::optional<CellXZ> source_cell);
// Breaks a panel: a few pieces stay hanging, the rest fall now (returned).
std::vector<fracture::Piece> shatter_panel(World& w, std::uint32_t building, const frame::Frame& f, frame::Cell c,
                                           const fracture::Piece& panel);
void shatter_chunk(World& w, std::size_t index);
std::array<Vec3, 8> chunk_corners(const CollapseChunk& c);

// ---- Effects budget, wall spans and dust.
// Size and life factors of heavy collapse dust by detail level.
inline constexpr std::array<float, 5> kDustSize = {1.3f, 1.15f, 1.15f, 1.0f, 1.0f};
inline constexpr std::array<float, 5> kDustLife = {0.9f, 1.1f, 1.1f, 1.35f, 1.35f};
// What the billows of collapse dust differ in; the rest of the recipe they share.
struct DustLook {
  float growth, growth_decay;
  float drag, gravity;
  float wind;
  float fade_in, fade_power;
  float erosion_start;
};
// A floating grey-brown billow of `tint`, its angle, spin and variant left to the pool.
fx::Particle dust_particle(const DustLook& look, float tint, float alpha, float size, float life, Vec3 position,
                           Vec3 velocity);
Headroom effects_headroom(const World& w);
std::vector<WallSpan> wall_spans(const World& w, std::uint32_t building, std::uint8_t member_kind,
                                 std::uint32_t member);
void dust_burst(World& w, Vec3 point, float width, float depth, glm::vec2 direction);
void wall_smoke(World& w, Vec3 wall_point, Vec3 normal, float height);
void settling_haze(World& w, const frame::Box& cell);

// ---- The tick: frames of damaged buildings, creaks, dust and cracks while they stand,
// then the motion of chunks and the rubble they leave.
void update(World& w);
// The City's buildings whose frame is dirty, waiting on a failure or unsettled; ascending.
std::vector<std::uint32_t> active_buildings(const City& c);
// The member hash of cracks: 0..1 from a 32-bit value and a salt.
inline constexpr std::uint32_t kSeedSalt = 0x91C35F65u;
inline constexpr std::uint32_t kWobbleSalt = 0x85EBCA77u;
float member_hash(std::uint32_t x, std::uint32_t salt);
// Contacts, strikes, impacts, bursts, shatters, body sync, settling, releases and the cap.
void step_chunks(World& w);
// Footprints applied once no moving chunk is near them, and the City's moving boxes.
void step_rubble(World& w);

struct ChunkSphere {
  Vec3 centre{0.0f};
  float radius = 0.0f;
};
std::vector<ChunkSphere> chunk_spheres(const std::vector<CollapseChunk>& chunks);

// ---- Drawing: the pieces of every chunk, then each hanging piece followed by its crack
// marks; nothing without a City.
void draw_instances(const World& w, std::vector<DrawInstance>& out);

// ---- Rubble.
void settle_chunk(World& w, std::size_t index);
void add_rubble(World& w, std::uint32_t building, std::uint32_t cell_x, std::uint32_t cell_z, float x0, float z0,
                float x1, float z1, glm::vec2 direction);
// Unit direction toward free ground from a box, or (0, 0).
glm::vec2 open_direction(const World& w, float x0, float z0, float x1, float z1);

}  // namespace collapse
}  // namespace kor
