#pragma once
// Wrecks and the loose bodies made from mechs. A mech is cut into ten pieces by a
// fixed bone table; each piece becomes one rigid body whose colliders are the mech's
// parts on those bones. A cut-off limb is one or two such bodies; a destroyed mech is
// a `Wreck`: all its pieces held together by motorised joints, so that it slumps like
// a puppet, later cut into fragments and torn apart. Every such body has one
// `WreckPiece` record in the world's list, found by its id.
//
// Other names met for the same things:
//   World::wreck_pieces, mech_bodies       = World::mech_bodies
//   World::mech_piece_sets, mech_proxies   = lists of wreck::MechPieceSet
//   part body set                          = wreck::MechPieceSet (PieceBody = part body record)
//   WreckPiece::new                        = wreck::WreckPiece::create (C++ keyword)
//   physics::add_mech_body                 = wreck::WreckPiece::create
//   physics::add_part_colliders            = wreck::WreckPiece::create
//   wreck::build_part_bodies               = wreck::piece_bodies_for_mech
//   wreck::sync_part_bodies                = wreck::follow_pose
//   wreck::build_piece, wreck::join_parts  = wreck::make_joint
//   wreck::joint_between, bodies_overlap   = wreck::bodies_touch
//   fall parts / mech parts 0..9           = wreck pieces 0..9 (wreck::kPieces)
//   a wreck's body keys                    = Wreck::ids
//   a wreck's owner                        = Wreck::mech_id
//   wreck::blow_apart                      = wreck::cook_off
//   wreck::age                             = wreck::update_joints
//   tear::split_parts, tear::tear_parts    = tear::plan_show, tear::play_show
//   a mech body's size / owner             = WreckPiece::radius / WreckPiece::id
//   a mech body's vertical_speed           = WreckPiece::prev_vel.y (after the contact pass)
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/mech/mech.h"
#include "sim/mech/mech_parts.h"
#include "sim/physics/physics.h"
#include "sim/common/rng.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

struct Terrain;
struct World;
namespace fx {
struct Fx;
}

namespace wreck {

inline constexpr std::size_t kPieceCount = 10;

struct PieceRow {
  std::array<std::uint8_t, 3> bones;  // the first is the anchor bone
  std::uint8_t bone_count;
  float mass;
  float burn;  // seconds of smoke as a wreck piece
  std::span<const std::uint8_t> bone_list() const { return {bones.data(), bone_count}; }
};

// By piece number: torso, cannon arm, rocket pod, pelvis, then thigh, shin and foot of
// leg A and of leg B.
inline constexpr std::array<PieceRow, kPieceCount> kPieces = {{
    {{1, 2, 0}, 2, 14.0f, 28.0f},
    {{3, 4, 5}, 3, 3.0f, 8.0f},
    {{6, 7, 0}, 2, 3.0f, 6.0f},
    {{0, 0, 0}, 1, 6.0f, 0.0f},
    {{8, 0, 0}, 1, 3.0f, 0.0f},
    {{9, 0, 0}, 1, 2.5f, 0.0f},
    {{10, 0, 0}, 1, 1.8f, 0.0f},
    {{11, 0, 0}, 1, 3.0f, 0.0f},
    {{12, 0, 0}, 1, 2.5f, 0.0f},
    {{13, 0, 0}, 1, 1.8f, 0.0f},
}};

enum class JointType : std::uint8_t { Waist = 0, Mount = 1, Hip = 2, Knee = 3, Ankle = 4 };

struct JointRow {
  std::uint8_t parent, child;
  JointType type;
};
inline constexpr std::array<JointRow, 9> kJoints = {{
    {3, 0, JointType::Waist},
    {0, 1, JointType::Mount},
    {0, 2, JointType::Mount},
    {3, 4, JointType::Hip},
    {4, 5, JointType::Knee},
    {5, 6, JointType::Ankle},
    {3, 7, JointType::Hip},
    {7, 8, JointType::Knee},
    {8, 9, JointType::Ankle},
}};

// Engine axis numbers of the joints' free axes.
inline constexpr std::uint8_t kAxisAngularX = 3;
inline constexpr std::uint8_t kAxisAngularZ = 5;

inline constexpr float kWreckStiffness = 320.0f;
// Load at which a joint breaks, in multiples of its child piece's mass, by joint type.
inline constexpr std::array<float, 5> kBreakLoad = {22.0f, 9.0f, 16.0f, 13.0f, 14.0f};

// Owner kinds in a collider's user data.
inline constexpr std::uint32_t kMechPartKind = 4;
inline constexpr std::uint32_t kWreckPieceKind = 5;
// Loose pieces meet the terrain, fixed colliders, mech parts and other moving bodies.
inline constexpr std::uint32_t kLooseFilter = physics::group::kTerrain | physics::group::kFixed |
                                              physics::group::kMechParts | physics::group::kMoving;

// A plane in a shape's own frame: points x with normal . x = offset. An offset of
// kNoCut means no plane.
inline constexpr float kNoCut = 10000.0f;
struct CutPlane {
  Vec3 normal{0.0f};
  float offset = kNoCut;
  bool operator==(const CutPlane&) const = default;
};

// One collision and drawing shape of a piece, in the piece body's frame.
struct WreckShape {
  Quat rot = kIdentityQuat;
  Vec3 pos{0.0f};
  std::array<CutPlane, 2> cuts{};  // written by the fragment cutting; drawing clips by them
  Vec3 scale{1.0f};
  PartShape shape;
  std::uint8_t part_type = 0;  // the mech part's material; 3 is drawn in the second colour
  bool present = true;         // false: skipped everywhere

  bool is_cut() const { return cuts[0].offset < 1000.0f; }
  bool operator==(const WreckShape&) const = default;
};

// The primary colour and the colour of part type 3.
using PiecePaint = std::array<Rgb, 2>;

// A piece's body before it is made live (as a proxy of a standing mech, or fresh).
struct PieceBody {
  std::vector<WreckShape> shapes;
  std::vector<std::optional<ColliderHandle>> colliders;  // one per shape; none: no collider
  std::vector<std::uint8_t> groups;                      // torso group of each shape, 0 none
  BodyHandle body;
  bool operator==(const PieceBody&) const = default;
};

// The ten piece bodies of a mech by piece number; an empty slot is a lost limb.
struct MechPieceSet {
  std::array<std::optional<PieceBody>, kPieceCount> pieces;
  std::int32_t mech_id = 0;
  bool operator==(const MechPieceSet&) const = default;
};

// One live loose body made from a mech, in the world's list.
struct WreckPiece {
  Quat rot = kIdentityQuat;  // the body's, copied every tick
  std::vector<WreckShape> shapes;
  BodyHandle body;
  PiecePaint paint{};
  std::optional<Vec3> fire_point;  // body frame; the drawing darkens around it
  float fire_age = 0.0f;
  std::int32_t id = 0;  // also the owner id of its colliders
  Vec3 pos{0.0f};       // the body's, copied every tick
  float mass = 0.0f;
  float radius = 0.3f;
  float density = 0.3f;  // sets how high it floats
  float burn = 0.0f;     // seconds of smoke left
  float smoke_timer = 0.0f;
  float impact_cooldown = 0.0f;
  float wear = 1.0f;
  Vec3 vel{0.0f};
  Vec3 prev_vel{0.0f};
  Vec3 ang_vel{0.0f};
  float heat = 0.0f;  // glow of fresh tear edges
  bool in_water = false;
  // Hard landings on the ground (the world's physics stage): at most three in a body's
  // life, 0.35 s apart; after one, bounces are damped for landing_timer seconds.
  std::uint8_t ground_strikes = 0;
  float strike_cooldown = 0.0f;  // s; the contact pass counts both timers down
  float landing_timer = 0.0f;    // s
  float landing_softness = 0.0f;

  // The record of a body whose colliders are already in; a stale handle stops the run.
  static WreckPiece create(std::int32_t id, std::vector<WreckShape> shapes, BodyHandle body,
                           const Physics& physics, const PiecePaint& paint);
  bool operator==(const WreckPiece&) const = default;
};

struct WreckJoint {
  std::vector<std::uint8_t> free_axes;
  JointHandle joint;
  std::uint64_t child = 0;          // piece number
  std::array<float, 2> hold{};      // full-stiffness time, then the release time constant
  bool broken = false;
  JointType kind = JointType::Waist;
  bool operator==(const WreckJoint&) const = default;
};

// Torso shapes that are blown off together.
struct TorsoGroup {
  std::vector<std::uint32_t> shapes;  // indices into the torso piece's shapes
  std::uint8_t group = 0;             // 1..3
  std::vector<ColliderHandle> colliders;
  bool operator==(const TorsoGroup&) const = default;
};

struct PieceSlot {
  std::uint32_t present = 0;
  std::uint32_t id = 0;
  bool operator==(const PieceSlot&) const = default;
};

// ---- Cutting into fragments.

// Points x with normal . x <= offset, in the piece body's frame. A plane is given once
// per plan; a cell on its positive side holds it negated.
struct HalfSpace {
  std::uint64_t plane = 0;
  Vec3 normal{0.0f};
  float offset = 0.0f;
  bool operator==(const HalfSpace&) const = default;
};
using Cell = std::vector<HalfSpace>;

enum class FragmentState : std::uint8_t { Absent, Outside, Whole, Clipped };

struct FragmentCollider {
  SharedShape shape;  // immutable, shared by copies
  float volume = 0.0f;
  Pose pose;  // in the body frame
  bool operator==(const FragmentCollider&) const = default;
};

struct FragmentShape {
  WreckShape shape;
  FragmentState state = FragmentState::Absent;
  std::optional<FragmentCollider> collider;
  bool operator==(const FragmentShape&) const = default;
};

struct CutFace {
  std::uint64_t cell = 0;
  std::uint64_t plane = 0;
  Vec3 centre{0.0f};  // body frame
  Vec3 scale{1.0f};
  Vec3 normal{0.0f};  // the cutting plane's, out of the cell: where a tear's show points
  bool operator==(const CutFace&) const = default;
};

struct CutPlan {
  std::vector<Cell> cells;
  std::vector<std::vector<FragmentShape>> fragments;  // one per cell cut so far
  std::vector<CutFace> faces;
  std::int32_t piece_id = 0;
  float spread = 0.0f;  // the smallest share of the weight a fragment may have
  bool operator==(const CutPlan&) const = default;
};

// A cut face of a torn plan with the piece that carries it after the tear.
struct SplitRecord {
  std::int32_t piece_id = 0;
  CutFace face;
  bool operator==(const SplitRecord&) const = default;
};

// ---- The tearing show: arcs, fluid and bursts played on a wreck for a few seconds after
// it came apart. Points are in the frame of the piece body that carries them.
}  // namespace wreck

namespace tear {

struct TearAnchor {
  std::int32_t piece = 0;  // WreckPiece id
  Vec3 point{0.0f};
  Vec3 dir{0.0f};  // outward
  bool operator==(const TearAnchor&) const = default;
};

struct TearArc {
  bool paired = false;  // false: the arc goes to the ground
  std::uint32_t partner = 0;
  std::uint32_t anchor = 0;
  float start = 0.0f, end = 0.0f;  // s on the show's clock
  float timer = 0.0f;              // s left of the current lit or dark spell
  bool lit = false;
  bool operator==(const TearArc&) const = default;
};

struct TearJet {
  std::uint32_t anchor = 0;
  Vec3 dir{0.0f};  // unit, body frame
  float start = 0.0f, end = 0.0f;
  float strength = 0.0f;
  bool stained = false;  // its ground stain is done or not wanted
  bool operator==(const TearJet&) const = default;
};

struct TearBurst {
  std::uint32_t anchor = 0;
  float time = 0.0f;
  bool operator==(const TearBurst&) const = default;
};

struct Tear {
  std::vector<TearAnchor> anchors;
  std::vector<TearArc> arcs;
  std::vector<TearJet> jets;
  std::vector<TearBurst> bursts;
  Pcg32 rng;  // the arcs' flicker
  float age = 0.0f;
  float flash_cooldown = 0.0f;
  std::uint32_t ticks = 0;
  bool operator==(const Tear&) const = default;
};

}  // namespace tear

namespace wreck {

// What a tear made: per fragment its body and id (the first is the torn body itself) and its
// collider entries, and the plan's cut faces.
struct TornPiece {
  BodyHandle body;
  std::int32_t id = 0;
};
struct TornResult {
  std::vector<TornPiece> pieces;
  std::vector<std::vector<std::optional<ColliderHandle>>> colliders;
  std::vector<CutFace> faces;
};

// ---- Break-up states.
struct BreakStart {
  bool blast = false;
  bool operator==(const BreakStart&) const = default;
};
struct CutTorso {
  CutPlan plan;
  std::optional<CutPlan> fallback;
  std::int32_t torso_id = 0;
  bool blast = false;
  bool ready = false;
  bool operator==(const CutTorso&) const = default;
};
struct CutLimb {
  std::optional<CutPlan> plan;
  std::int32_t piece_id = 0;
  bool ready = false;
  bool blast = false;
  bool operator==(const CutLimb&) const = default;
};
struct BreakSplit {
  bool blast = false;
  bool operator==(const BreakSplit&) const = default;
};
using BreakUp = std::variant<std::monostate, BreakStart, CutTorso, CutLimb, BreakSplit>;

// A destroyed mech.
struct Wreck {
  std::array<PieceSlot, kPieceCount> pieces{};  // by piece number; 0 is the torso
  std::vector<std::uint32_t> blown_ids;        // pieces blown off the torso
  std::vector<WreckJoint> joints;
  std::vector<TorsoGroup> torso_groups;
  std::vector<std::uint32_t> ids;  // every piece id of the wreck, in the order made
  std::vector<SplitRecord> pending;
  std::optional<tear::Tear> tear;
  BreakUp break_up;
  std::uint32_t mech_id = 0;
  float age = 0.0f;
  float fuse = 0.0f;  // the age at which it cooks off
  Vec3 hit_dir{0.0f};
  bool cooked_off = false;
  bool break_up_started = false;
  bool operator==(const Wreck&) const = default;
};

// ---- Building pieces.

// The engine shape of a part shape at a scale and its volume; none for drawing-only kinds.
struct EngineShape {
  SharedShape shape;
  float volume = 0.0f;
};
std::optional<EngineShape> part_shape(const PartShape& shape, Vec3 scale);
// Half extents of a shape's bounding box before its scale (sizes in millimetres, drawing-only
// kinds by their drawn size); also the corners sampled for box-like kinds.
Vec3 half_extents(const PartShape& shape);

// A part as a shape in the frame whose inverse is `to_anchor`, at the mech's current pose.
WreckShape placed_shape(const Mech& mech, const MechPart& part, const Transform& to_anchor);
// The piece's body from the parts on its bones, placed at the anchor bone: colliders of
// the mech's parts (kind 4, tag = the mech's id) that meet only moving bodies.
PieceBody build_piece_body(const Mech& mech, const std::vector<MechPart>& parts,
                           std::span<const std::uint8_t> bones, float piece_mass, Physics& physics);
// Every piece of a mech; a piece of a lost limb is an empty slot.
MechPieceSet piece_bodies_for_mech(const Mech& mech, const std::vector<MechPart>& parts, Physics& physics);

// Makes a built body live: dynamic, at its anchor bone with the bone's motion, its
// colliders turned into wreck pieces with id `id`. The caller sets burn and fire point.
WreckPiece make_piece(PieceBody body, std::int32_t id, std::span<const std::uint8_t> bones, float mass,
                      const Mech& mech, Physics& physics, const PiecePaint& paint);

// How far piece b is bent from piece a about a's x axis now (rad), in the mech's pose.
// Pieces above 9 stop.
float joint_bend(const Mech& mech, std::size_t a, std::size_t b);

struct MadeJoint {
  JointHandle joint;
  std::vector<std::uint8_t> free_axes;
};
// The joint between the parent piece `a` and the child piece `b`, at zero relative angle
// in the mech's current pose; motors of stiffness k on the free axes. Pieces above 9 stop.
MadeJoint make_joint(const Mech& mech, std::size_t a, std::size_t b, JointType type, BodyHandle body_a,
                     BodyHandle body_b, Physics& physics, float stiffness);
// Any collider of one body intersecting any of the other's, now.
bool bodies_touch(const Physics& physics, BodyHandle a, BodyHandle b);

// The rotation from `prev` to `now` as an angular velocity over one tick (the shortest
// way); zero for a negligible turn.
Vec3 tick_angular_velocity(Quat prev, Quat now);

// ---- Limbs and wrecks.

// The pieces a lost part tag (1..4) takes with it; none for any other tag.
std::span<const std::uint8_t> pieces_of_tag(std::uint8_t tag);
struct DetachedPiece {
  std::uint64_t piece = 0;
  BodyHandle body;
  std::uint32_t id = 0;
};
struct Detached {
  std::vector<DetachedPiece> pieces;
  Vec3 point{0.0f};  // where the part came off
};
// Cuts the pieces of a lost part tag (1..4) off a living mech as loose pieces appended
// to `pieces`; bodies come from `set` when it holds them.
Detached detach_part(MechPieceSet* set, const Mech& mech, const std::vector<MechPart>& parts, std::uint8_t tag,
                     Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng,
                     Vec3 hit_dir);
// The wreck of a mech that died, from its ten piece bodies (taken over).
Wreck spawn_from_mech(MechPieceSet set, const Mech& mech, Physics& physics, std::vector<WreckPiece>& pieces,
                      std::uint32_t& next_id, Pcg32& rng, Vec3 hit_dir, bool blast);

// ---- Joints, cook-off and break-up, once a tick.
// Ages the wreck, loosens its joints' motors and breaks overloaded joints; true once, on
// the tick the wreck cooks off.
bool update_joints(Wreck& wreck, float dt, Physics& physics, const std::vector<WreckPiece>& pieces);
// One step of the break-up: cutting one fragment, tearing one body or planning the show.
void update(Wreck& wreck, Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng);
// Records what a tear made in the wreck and pushes the new pieces away from the torn one.
void adopt_torn(Wreck& wreck, const TornResult& torn, std::int32_t torn_id, Physics& physics,
                std::vector<WreckPiece>& pieces, Pcg32& rng, bool blast);
// The torso body's position, while the torso is a live piece.
std::optional<Vec3> torso_position(const Wreck& wreck, const Physics& physics, const std::vector<WreckPiece>& pieces);

// Blows torso groups off, throws an arm or a shin clear and lets every joint go limp;
// the caller sets off the explosion at the torso.
void cook_off(Wreck& wreck, Physics& physics, std::vector<WreckPiece>& pieces, std::uint32_t& next_id, Pcg32& rng);
void start_break_up(Wreck& wreck, bool blast);
void blow_off_group(Wreck& wreck, std::uint8_t group, Physics& physics, std::vector<WreckPiece>& pieces,
                    std::uint32_t& next_id, Pcg32& rng);
// Copies of the torso's shapes moved by `to` into a new frame; the originals stop being present.
std::vector<WreckShape> rebase_shapes(std::span<const std::uint32_t> indices, std::vector<WreckShape>& shapes,
                                      const Transform& to);

// ---- Fragment cutting.

// Cuts the plan's next cell; true when no cell is left (also when the piece is gone).
bool debris_from_parts(CutPlan& plan, const std::vector<WreckPiece>& pieces);
// Sample points of a shape in the body frame.
std::vector<Vec3> shape_points(const WreckShape& shape);
// The convex set of the points clipped by every half-space in turn.
std::vector<Vec3> clip_points(std::vector<Vec3> points, std::span<const HalfSpace> halves);
struct Extent {
  Vec3 min{0.0f}, max{0.0f}, centroid{0.0f};
};
Extent piece_extent(const std::vector<WreckShape>& shapes);

// ---- Drawing: one record per present shape of every piece, clipped by its cut planes.
void draw_instances(const std::vector<WreckPiece>& pieces, std::vector<DrawInstance>& out);
// A unit normal in 22 bits: octahedral (u, v), 11 bits each, as one float.
float pack_normal(Vec3 n);

// ---- Proxy sets of standing mechs.

// Moves the set's bodies with the mech's pose: a body far from its bone jumps there, a
// kinematic one near it is driven there.
void follow_pose(MechPieceSet& set, const Mech& mech, Physics& physics);

}  // namespace wreck

namespace world {
// The wrecks of the tick: joints and cook-offs, break-up steps, then the tearing shows.
void wreck_stage(World& w);
}  // namespace world

namespace physics {
struct Splash {
  Vec3 pos{0.0f};
  float speed = 0.0f;  // entry speed
};
// Once a tick after the physics step: impacts of the step's contacts, then every piece's
// copy of its body, timers, water and smoke. The water entries of the tick.
std::vector<Splash> process_contacts(std::vector<wreck::WreckPiece>& pieces, float dt, Physics& physics,
                                     const Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events);
}  // namespace physics

namespace bodies {
// Removes every body of the set from the physics world.
void remove_queued(wreck::MechPieceSet set, Physics& physics);
std::optional<std::size_t> piece_index(const std::vector<wreck::WreckPiece>& pieces, std::int32_t id);
// Removes every piece with the id and its body, the others keeping their order.
void remove_pieces(std::vector<wreck::WreckPiece>& pieces, std::int32_t id, Physics& physics);
}  // namespace bodies

}  // namespace kor
