#pragma once
// Trees: every tree of a map in one value inside the world, the per-kind shape
// table, the grid of 10 m cells over the map, the placement test the scatter
// applies to every tree and bush, the trunk colliders, the shake spring, felling
// and the felled pieces as rigid bodies, the sway in the wind, and the draw
// records of trees, stumps and broken ends.
//
// Other names met for the same things:
//   Tree                             = TreeRecord
//   Tree.body                        = TreeRecord::collider
//   Tree.base_y                      = TreeRecord::y
//   Tree.size                        = TreeRecord::girth
//   Tree.clearance                   = TreeRecord::spacing
//   Tree.trunk                       = TreeRecord::crown
//   Tree.update_words (30, 1, 0)     = TreeRecord::health, standing, shake
//   Tree.damage                      = TreeRecord::shake_rate
//   Tree.fall_dir                    = TreeRecord::axis
//   Tree.first_group                 = TreeRecord::few_leaves
//   Trees.cells                      = Trees::grid
//   Trees.hit / pair_state           = Trees::shaking / shake_prev
//   Trees.bushes                     = Trees::shrubs
//   Trees.sway_extra                 = Trees::sway_state
//   Trees.counter                    = Trees::revision
//   Tree.update_flags, Trees.value   = no field: nothing reads them
//   TreeGrid                         = Trees::grid
//   TreeQuery                        = TreeGridQuery
//   trees::settle_shakes             = trees::shake_step
//   trees::stump_instances           = trees::part_instances
//   tree hit record                  = TreeCrush (it carries the falling-body record)
//   felled-tree body records         = Trees::falling (TreePiece::tree, body, position)
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/physics/collider_desc.h"
#include "sim/draw/draw_instance.h"
#include "sim/common/fn_ref.h"
#include "sim/physics/physics.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

namespace fx {
struct Fx;
}
namespace air {
struct Air;
}

struct TreeKind {
  struct Block {
    float at;    // height fraction
    float size;  // factor of the girth
  };
  float trunk_end;    // height fraction where the taper stops
  float base_radius;  // factors of the girth
  float top_radius;
  float split;
  float break_cap;
  std::uint8_t block_count;
  std::array<Block, 3> blocks;  // crown blocks
};

inline constexpr std::array<TreeKind, 4> kTreeKinds = {{
    {1.0f, 0.032f, 0.002f, 0.45f, 0.8f, 3, {{{0.3f, 0.2f}, {0.55f, 0.14f}, {0.8f, 0.08f}}}},
    {0.84f, 0.035f, 0.01f, 0.58f, 0.672f, 2, {{{0.64f, 0.13f}, {0.8f, 0.16f}, {0.0f, 0.0f}}}},
    {0.35f, 0.06f, 0.045f, 0.33f, 0.28f, 1, {{{0.62f, 0.33f}, {0.0f, 0.0f}, {0.0f, 0.0f}}}},
    {0.95f, 0.03f, 0.004f, 0.42f, 0.76f, 2, {{{0.55f, 0.14f}, {0.8f, 0.11f}, {0.0f, 0.0f}}}},
}};

struct TreeRecord {
  std::optional<ColliderId> collider;  // the standing trunk, or the stump after felling
  float x = 0.0f, z = 0.0f;            // base position
  float y = 0.0f;                      // base height: the ground minus 0.2 m
  float height = 0.0f;
  float girth = 0.0f;  // scale of the kind's radius factors, and of the drawn crown
  float yaw = 0.0f;
  float spacing = 0.0f;  // clearance radius of the placement test
  float crown = 0.0f;    // crown radius
  float health = 30.0f;
  float standing = 1.0f;  // fraction of the height still standing
  float shake = 0.0f;     // radians about `axis`
  float shake_rate = 0.0f;
  Vec3 axis{1.0f, 0.0f, 0.0f};  // horizontal unit axis of shake and fall
  std::uint8_t few_leaves = 0;
  std::uint8_t fallen = 0;
  std::uint8_t kind = 0;
  std::uint8_t variant = 0;  // mesh variant 0 to 2
};

// A felled part of a tree: the slice lo..hi of its height as one rigid body. The
// body's origin is the tree base carried along, so the tree's own frame applies.
struct TreePiece {
  Vec3 prev_position{0.0f};
  Quat prev_rotation = kIdentityQuat;
  Quat rotation = kIdentityQuat;
  std::uint32_t id = 0;    // also the id of its colliders
  std::uint32_t tree = 0;  // the tree it came from
  float lo = 0.0f;         // height fractions of the slice
  float hi = 1.0f;
  Vec3 position{0.0f};
  Vec3 linvel{0.0f};  // of the body, at the end of the last tick
  Vec3 angvel{0.0f};
  float mass = 0.05f;
  float age = 0.0f;
  float cooldown = 0.0f;  // until the next impact or crush may be produced
  float rustle = 0.0f;    // crown motion for the renderer, 0..3
  std::optional<BodyHandle> body;    // none once frozen
  std::optional<JointHandle> joint;  // the hinge, while it holds
  std::optional<std::uint32_t> last_crushed;  // a mech id; its crushes are suppressed
  bool in_water = false;
  bool landed = false;  // since the first hard contact
};

// How a smash sets the felled part moving.
struct Felling {
  enum class Kind : std::uint8_t { Hinge = 0, Throw = 1 };
  Kind kind = Kind::Hinge;
  float speed = 0.0f;    // Hinge: rad/s about the hinge at the break
  Vec3 velocity{0.0f};   // Throw
  float spin = 0.0f;     // Throw: rad/s about the hinge axis

  static Felling hinge(float speed) { return {Kind::Hinge, speed, Vec3{0.0f}, 0.0f}; }
  static Felling thrown(Vec3 velocity, float spin) { return {Kind::Throw, 0.0f, velocity, spin}; }
};

// A felled piece striking a mech. `mass`, `point` and `velocity` with the mech id
// are the falling-body record the world turns into damage.
struct TreeCrush {
  std::uint32_t mech_id = 0;
  float force = 0.0f;
  Vec3 point{0.0f};
  Vec3 velocity{0.0f};  // of the piece at the point
  float mass = 0.0f;    // of the piece
};

struct Trees {
  static constexpr int kGridSide = 53;  // cells of 10 m from -260 m
  static constexpr std::size_t kGridCells = 2809;

  std::vector<TreeRecord> trees;                 // a tree's index is its identity
  std::vector<std::vector<std::uint32_t>> grid;  // per cell, the trees whose base lies in it
  std::vector<std::uint32_t> shaking;            // trees whose shake spring runs
  std::vector<std::uint32_t> moved;              // trees whose shake changed this tick
  std::vector<std::array<float, 2>> shake_prev;  // per tree
  std::vector<DrawInstance> shrubs;              // drawn with the trees, never changed
  std::vector<std::array<float, 4>> sway;        // per tree, this tick
  std::vector<std::array<float, 4>> sway_prev;   // per tree, last tick
  std::vector<std::array<float, 4>> sway_state;  // per tree, spring state
  std::vector<TreePiece> falling;               // never shrinks; frozen pieces stay
  std::uint64_t revision = 1;  // raised when trees fall or pieces split off
  std::uint32_t next_piece_id = 0;
};

// Inclusive cell ranges of the tree grid.
struct TreeGridQuery {
  int x0 = 0, x1 = 0, z0 = 0, z1 = 0;
};

namespace trees {

// Keeps, in order, the trees whose base (x, z) passes `keep`, with their per-tree
// state, and refiles the grid. For world construction, before any tree has a body.
void retain(Trees& trees, FnRef<bool(float x, float z)> keep);

// The kind's row; kinds above 3 read kind 1's.
inline const TreeKind& kind_of(std::uint8_t kind) { return kTreeKinds[kind > 3 ? 1 : kind]; }

// Grid cell of a point, clamped to the grid.
std::size_t grid_cell(float x, float z);
TreeGridQuery grid_query(float x, float z, float r);
// Tree indices in the cells of the query: columns ascending, rows ascending within
// a column, each cell's list in order. One allocation; none for an empty result.
std::vector<std::uint32_t> collect_near(const Trees& trees, const TreeGridQuery& q);
// The same walk handing each index to `visit` in that order, with no list: for the
// callers that look every tick, each mech's step among them. `visit` may change the
// trees but not the grid. A set without a grid yields nothing.
template <class Visit>
void collect_near(const Trees& trees, const TreeGridQuery& q, Visit&& visit) {
  if (trees.grid.size() < Trees::kGridCells) return;
  for (int ix = q.x0; ix <= q.x1; ++ix)
    for (int iz = q.z0; iz <= q.z1; ++iz)
      for (const std::uint32_t i :
           trees.grid[static_cast<std::size_t>(ix) * Trees::kGridSide + static_cast<std::size_t>(iz)])
        visit(i);
}

// |fract(43758.547 sin v)|: the hash behind placement variants, crown blobs,
// stump splinters and split jitter.
float sine_hash(float v);

// Radius of the trunk at a height fraction.
float trunk_radius(const Trees& trees, std::size_t index, float f);

// Whether a tree or bush may stand at the point: on dry grassy ground off the
// track, rock and the start point, and clear of every tree's spacing + 1.6 m.
bool place(const Terrain& t, const Trees& trees, float x, float z);

// The fixed capsule of a trunk standing up to fraction f; none when under 0.3 m.
std::optional<FixedCollider> trunk_collider(const Trees& trees, std::size_t index, float f);
// Inserts that collider; the handle, or none when the trunk is too short.
std::optional<ColliderId> spawn_body(const Trees& trees, std::size_t index, float f, InsertCollider insert);
// The whole trunk's collider for every tree, in list order; once at world build.
void add_trunk_colliders(Trees& trees, InsertCollider insert);

// A broken trunk end of radius a as a stub and four splinters, stub first; the
// hash b turns and sizes the splinters. Base id 0 leaves all five untracked;
// otherwise they take c to c + 4.
void part_instances(Quat q, Vec3 p, float a, float b, std::uint32_t c, std::vector<DrawInstance>& out);

// ---- Damage and felling.
// Shakes a standing tree about the axis across the push; amounts add up.
void hit(Trees& trees, std::size_t index, float push_x, float push_z, float amount);
// Advances the shake springs; settled trees leave `shaking`.
void shake_step(Trees& trees, float dt);
// Fells a standing tree at the hit height: a stump stays below the break, the rest
// becomes a piece. False when the tree was down already.
bool smash(Trees& trees, std::size_t index, float hit_height, float push_x, float push_z, const Felling& felling,
           Physics& physics, fx::Fx& fx, std::vector<WorldEvent>& events);
// Attaches the colliders of the slice from..to of a tree to a body; the slice mass
// (0.05 at least).
float attach_pieces(const std::vector<TreeRecord>& list, std::size_t index, float from, float to, std::uint32_t id,
                    BodyHandle body, Physics& physics);
// The felled pieces after the physics step: contacts, motion, floating, splits,
// trees knocked down, and the freezing budget. The crushes of mechs, in order.
std::vector<TreeCrush> update(Trees& trees, float dt, Physics& physics, Terrain& terrain, fx::Fx& fx,
                              std::vector<WorldEvent>& events, air::Air& air, float time);

// ---- Sway and drawing.
// The wind spring of every standing tree; fallen trees get the slice marker.
void sway(Trees& trees, float dt, const air::Air& air);
// A standing tree between the last tick (f = 0) and this one (f = 1).
DrawInstance pose(const Trees& trees, std::size_t index, float f);
DrawInstance piece_instance(const Trees& trees, const TreePiece& piece, float f);
// Appends the stumps of fallen trees and the broken ends of pieces.
void emit_instances(const Trees& trees, std::vector<DrawInstance>& out);

}  // namespace trees

namespace terrain {
// Trees from a jittered grid of candidates (world generator), then bushes from a
// generator of their own. The lite flag lowers the caps.
Trees scatter_trees(const Terrain& t, Pcg32& rng, bool lite);
}  // namespace terrain

}  // namespace kor
