#pragma once
// The world's rigid bodies. The state is plain data (generational arenas of bodies, colliders
// and joints) so that a `Physics` copies like any other value; Bullet is only a cache built
// from that data in slot order, lazily, and synced back after every step.
//
// Other names for the same things:
//   Physics::sphere_clear                 = Physics::sphere_hits
//   Physics::copy_excluded_pairs          = Physics::forget_pairs_of
//   Physics::rebuild_building_colliders   = Physics::remove_colliders_at (removes, then re-adds)
//   Physics::remove_colliders_of          = Physics::remove_colliders_at (only empties the list)
//   Physics::exclude_pair                 = Physics::excluded_pairs_insert
//   ContactRecord                         = ContactEvent (kind = owner tag, tag = owner id)
//   UserData::kind / UserData::tag        = owner tag / owner id
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "base/error.h"

namespace kor {

// ---- handles and arenas -------------------------------------------------------------------

template <class Tag>
struct Handle {
  std::uint32_t index = UINT32_MAX;
  std::uint32_t generation = 0;
  bool operator==(const Handle&) const = default;
  auto operator<=>(const Handle&) const = default;
};
using BodyHandle = Handle<struct BodySlotTag>;
using ColliderHandle = Handle<struct ColliderSlotTag>;
using JointHandle = Handle<struct JointSlotTag>;

// A slot keeps its generation after it is freed; reuse bumps it, so an old handle stops
// resolving. Freed slots are reused last-freed first.
template <class T, class H>
class Arena {
 public:
  struct Slot {
    std::uint32_t generation = 0;
    std::optional<T> value;
  };

  H insert(T value) {
    std::uint32_t i;
    if (!free_.empty()) {
      i = free_.back();
      free_.pop_back();
    } else {
      i = static_cast<std::uint32_t>(slots_.size());
      slots_.emplace_back();
    }
    slots_[i].value.emplace(std::move(value));
    ++len_;
    return H{i, slots_[i].generation};
  }
  std::optional<T> remove(H h) {
    if (!contains(h)) return std::nullopt;
    Slot& s = slots_[h.index];
    std::optional<T> out = std::move(s.value);
    s.value.reset();
    ++s.generation;
    free_.push_back(h.index);
    --len_;
    return out;
  }
  bool contains(H h) const {
    return h.index < slots_.size() && slots_[h.index].value && slots_[h.index].generation == h.generation;
  }
  T* get(H h) { return contains(h) ? &*slots_[h.index].value : nullptr; }
  const T* get(H h) const { return contains(h) ? &*slots_[h.index].value : nullptr; }
  T& at(H h) {
    if (!contains(h)) panic("No element at index");
    return *slots_[h.index].value;
  }
  const T& at(H h) const {
    if (!contains(h)) panic("No element at index");
    return *slots_[h.index].value;
  }
  // Slot-order access, free slots included (value empty).
  std::size_t slot_count() const { return slots_.size(); }
  const Slot& slot(std::size_t i) const { return slots_[i]; }
  Slot& slot(std::size_t i) { return slots_[i]; }
  H handle_at(std::size_t i) const { return H{static_cast<std::uint32_t>(i), slots_[i].generation}; }
  std::size_t size() const { return len_; }

 private:
  std::vector<Slot> slots_;
  std::vector<std::uint32_t> free_;
  std::size_t len_ = 0;
};

// ---- shapes --------------------------------------------------------------------------------

struct Pose {
  glm::vec3 translation{0.0f};
  glm::quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  bool operator==(const Pose&) const = default;
};
Pose operator*(const Pose& a, const Pose& b);
glm::vec3 transform_point(const Pose& p, glm::vec3 v);
Pose inverse(const Pose& p);

enum class ShapeKind : std::uint8_t { Cuboid, RoundCuboid, Ball, Cylinder, Capsule, ConvexHull, Heightfield };

struct MassProperties {
  float mass = 0.0f;
  glm::vec3 local_com{0.0f};
  glm::mat3 inertia{0.0f};  // about local_com, in the shape's frame
};

// Terrain grid: 417 x 417 samples, 1.25 m apart, corners at +-260 m; sample (ix, iz) at
// index iz * 417 + ix.
inline constexpr int kHeightfieldSide = 417;
inline constexpr std::size_t kHeightfieldSamples = 417u * 417u;
inline constexpr float kHeightfieldSpan = 520.0f;

// Heightfield samples from (lo_x, lo_z) to (hi_x, hi_z) inclusive; empty while hi_x < 0.
struct SampleBox {
  int lo_x = kHeightfieldSide, lo_z = kHeightfieldSide, hi_x = -1, hi_z = -1;

  bool empty() const { return hi_x < 0; }
  void add(const SampleBox& b) {
    if (b.empty()) return;
    lo_x = std::min(lo_x, b.lo_x);
    lo_z = std::min(lo_z, b.lo_z);
    hi_x = std::max(hi_x, b.hi_x);
    hi_z = std::max(hi_z, b.hi_z);
  }
};
struct HeightGrid;  // a terrain shape's samples as the physics builds them

// Cylinders and capsules stand on the local Y axis. Immutable once made; colliders share it.
struct Shape {
  ShapeKind kind = ShapeKind::Cuboid;
  glm::vec3 half_extents{0.0f};  // cuboid; the core of a rounded cuboid
  float radius = 0.0f;           // ball, cylinder, capsule; border of a rounded cuboid
  float half_height = 0.0f;      // cylinder, capsule
  std::vector<glm::vec3> points;            // hull vertices (rounded cuboid: core corners)
  std::vector<glm::vec4> planes;            // hull faces: outward normal, offset (n.p <= w inside)
  std::shared_ptr<const std::vector<float>> heights;  // heightfield samples
  float min_height = 0.0f, max_height = 0.0f;         // heightfield

  MassProperties mass_properties(float density) const;
  // Axis-aligned box of the shape under a pose.
  void world_aabb(const Pose& pose, glm::vec3& lo, glm::vec3& hi) const;
  // Point in the shape's frame inside or on the shape (heightfields have no inside).
  bool contains_local(glm::vec3 p) const;
};
using SharedShape = std::shared_ptr<const Shape>;

namespace physics {
SharedShape cuboid(glm::vec3 half_extents);
SharedShape round_cuboid(glm::vec3 core_half_extents, float border_radius);
SharedShape ball(float radius);
SharedShape cylinder(float half_height, float radius);
SharedShape capsule(float half_height, float radius);
// Absent for degenerate input (fewer than four points not all on one plane).
std::optional<SharedShape> convex_hull(std::span<const glm::vec3> points);

// Exact intersection test of two shapes at their poses (touching counts).
bool shapes_intersect(const Shape& a, const Pose& pa, const Shape& b, const Pose& pb);
}  // namespace physics

// ---- bodies, colliders, joints -------------------------------------------------------------

enum class BodyType : std::uint8_t { Dynamic, Fixed, KinematicPosition, KinematicVelocity };

// Derived from the colliders whenever they change; kept so that impulses and queries work
// without the engine.
struct BodyMass {
  float mass = 0.0f;
  float inv_mass = 0.0f;
  glm::vec3 local_com{0.0f};
  glm::quat principal{1.0f, 0.0f, 0.0f, 0.0f};  // principal axes in the body frame
  glm::vec3 inv_principal_inertia{0.0f};
};

struct Body {
  BodyType type = BodyType::Dynamic;
  Pose pose;
  Pose next_pose;  // the kinematic target of the coming step
  glm::vec3 linvel{0.0f};
  glm::vec3 angvel{0.0f};
  glm::vec3 force{0.0f};   // kept across steps until reset
  glm::vec3 torque{0.0f};
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  float gravity_scale = 1.0f;
  bool sleeping = false;
  bool wants_sleep = false;  // ready to sleep with its island
  float sleep_timer = 0.0f;  // time spent below the sleep thresholds
  std::vector<ColliderHandle> colliders;  // attach order
  BodyMass mass_props;

  bool is_dynamic() const { return type == BodyType::Dynamic; }
  bool is_kinematic() const { return type == BodyType::KinematicPosition || type == BodyType::KinematicVelocity; }
  float mass() const { return mass_props.mass; }
  glm::vec3 world_com() const;
  glm::mat3 world_inv_inertia() const;

  void wake_up() { sleeping = false; wants_sleep = false; sleep_timer = 0.0f; }
  void set_translation(glm::vec3 t);
  void set_rotation(glm::quat q);
  void set_pose(const Pose& p);
  void set_next_kinematic_pose(const Pose& p) { next_pose = p; }
  // Ignored on fixed and position-driven bodies; a changed velocity wakes the body.
  void set_linvel(glm::vec3 v);
  void set_angvel(glm::vec3 w);
  // Dynamic bodies only; each wakes the body.
  void apply_impulse(glm::vec3 j);
  void apply_impulse_at_point(glm::vec3 j, glm::vec3 point);
  void apply_torque_impulse(glm::vec3 t);
  void add_force(glm::vec3 f);
  void reset_forces() { force = glm::vec3(0.0f); torque = glm::vec3(0.0f); }
  // To fixed: velocities zeroed. Either way the body wakes.
  void set_body_type(BodyType t);
};

struct BodyDesc {
  BodyType type = BodyType::Dynamic;
  Pose pose;
  glm::vec3 linvel{0.0f};
  glm::vec3 angvel{0.0f};
  float linear_damping = 0.0f;
  float angular_damping = 0.0f;
  float gravity_scale = 1.0f;
  bool sleeping = false;
};

// A collider's 128-bit user value: tag in the low 32 bits, kind in the next 32, the rest 0.
struct UserData {
  std::uint32_t tag = 0;
  std::uint32_t kind = 0;
  std::uint64_t high = 0;
  bool operator==(const UserData&) const = default;
};

// Collision groups, tested both ways: a pair meets only when each side's memberships meet the
// other side's filter.
namespace physics::group {
inline constexpr std::uint32_t kTerrain = 1;
inline constexpr std::uint32_t kFixed = 2;
inline constexpr std::uint32_t kMechParts = 4;
inline constexpr std::uint32_t kMoving = 8;
inline constexpr std::uint32_t kAll = 0xffffffffu;
}  // namespace physics::group

struct Collider {
  SharedShape shape;
  std::optional<BodyHandle> parent;
  Pose local;  // relative to the parent, or the world pose without one
  float friction = 0.5f;
  float restitution = 0.0f;
  float density = 1.0f;
  std::optional<float> mass;  // replaces density x volume when set
  std::uint32_t memberships = physics::group::kAll;
  std::uint32_t filter = physics::group::kAll;
  bool filter_contacts = false;  // the excluded-pair test applies to this collider's pairs
  bool force_events = false;     // contact records for its pairs above force_threshold
  float force_threshold = 0.0f;  // an impulse
  UserData user;
  // What mass_properties() gave when the collider was last inserted or changed; the body
  // sums these, so that adding one collider does not redo every hull of the body.
  MassProperties mass_cache;

  std::uint32_t kind() const { return user.kind; }
  std::uint32_t tag() const { return user.tag; }
  MassProperties mass_properties() const;
};

// Generic joint: per axis (x, y, z, rotation about x, y, z) locked, free, limited, or driven
// by a position motor (a spring towards target).
struct JointAxis {
  bool limited = false;
  float min = 0.0f, max = 0.0f;
  bool motor = false;
  float target = 0.0f;
  float stiffness = 0.0f;
  float damping = 0.0f;
};
struct Joint {
  BodyHandle body1, body2;
  Pose frame1, frame2;  // in each body's frame
  std::uint8_t locked_axes = 0;  // bit i locks axis i
  std::array<JointAxis, 6> axes{};
  bool contacts_enabled = true;
  glm::vec3 impulse{0.0f};  // linear impulse the joint put on body2 in the last step (world)
};

// A contact of the last step between two colliders with force records on. 60 bytes:
// fifteen 32-bit fields, read as a record by the tick's contact passes.
struct ContactRecord {
  std::uint32_t kind1;
  std::uint32_t tag1;
  std::uint32_t kind2;
  std::uint32_t tag2;
  ColliderHandle collider1;
  ColliderHandle collider2;
  float impulse;  // total normal impulse of the pair over the step
  glm::vec3 point;   // mean contact point
  glm::vec3 normal;  // out of collider 1, of the last manifold with points
};
static_assert(sizeof(ContactRecord) == 60);

struct BodyPair {
  BodyHandle a, b;
  bool operator==(const BodyPair&) const = default;
};
struct BodyPairHash {
  std::size_t operator()(const BodyPair& p) const;
};

// A fixed box of the city: axis-aligned, owned by one building.
struct BuildingBox {
  glm::vec3 min{0.0f};
  glm::vec3 max{0.0f};
  std::uint32_t building = 0;
};

// Which colliders a ray may hit. Exclusion flags as below; groups tested both ways.
struct QueryFilter {
  static constexpr std::uint32_t kExcludeFixed = 1;  // colliders of fixed bodies, and those without one
  static constexpr std::uint32_t kExcludeKinematic = 2;
  static constexpr std::uint32_t kExcludeDynamic = 4;
  static constexpr std::uint32_t kExcludeSensors = 8;  // no collider is a sensor
  static constexpr std::uint32_t kExcludeSolids = 16;
  std::uint32_t flags = 0;
  std::uint32_t memberships = physics::group::kAll;
  std::uint32_t filter = physics::group::kAll;
  std::optional<ColliderHandle> exclude_collider{};
  std::optional<BodyHandle> exclude_body{};
  std::function<bool(ColliderHandle, const Collider&)> predicate{};  // pure; asked last
};

struct RayHit {
  ColliderHandle collider;
  float distance = 0.0f;  // in lengths of the direction
};
struct KindHit {
  std::int32_t kind = -1;  // -1: nothing hit
  std::uint32_t tag = 0;
  ColliderHandle collider;
  float distance = 0.0f;
};
struct BlastPush {
  BodyHandle body;
  glm::vec3 impulse;
};

namespace physics {
inline constexpr glm::vec3 kGravity{0.0f, -9.8f, 0.0f};
inline constexpr float kMaxLinearSpeed = 30.0f;
inline constexpr float kMaxCorrectiveVelocity = 3.0f;
inline constexpr float kTerrainFriction = 0.9f;
inline constexpr float kFixedFriction = 0.8f;
}  // namespace physics

class PhysicsEngine;
class Physics;
struct Terrain;

// Write access to a body, collider or joint: the change reaches the engine when this goes out
// of scope. Insert nothing while holding one (the arena may move).
template <class T, class H>
class Mut {
 public:
  Mut(Physics& p, H h, T& v) : p_(&p), h_(h), v_(&v) {
    if constexpr (std::is_same_v<T, Body>) was_fixed_ = v.type == BodyType::Fixed;
  }
  Mut(const Mut&) = delete;
  Mut& operator=(const Mut&) = delete;
  ~Mut();
  T* operator->() const { return v_; }
  T& operator*() const { return *v_; }

 private:
  Physics* p_;
  H h_;
  T* v_;
  bool was_fixed_ = false;  // a body's type when the access began
};
using BodyMut = Mut<Body, BodyHandle>;
using ColliderMut = Mut<Collider, ColliderHandle>;
using JointMut = Mut<Joint, JointHandle>;

class Physics {
 public:
  // `heights`: terrain layer 0 (417 x 417).
  explicit Physics(std::span<const float> heights);
  explicit Physics(const Terrain& terrain);
  Physics(const Physics& o);
  Physics& operator=(const Physics& o);
  Physics(Physics&& o) noexcept;
  Physics& operator=(Physics&& o) noexcept;
  ~Physics();

  // One engine step of dt. The overload with the terrain first rebuilds the heightfield from
  // layer 0 when the terrain's `heightfield_dirty` is set, and clears it.
  void step(float dt);
  void step(float dt, Terrain& terrain);
  // Drops the engine's content; the next step rebuilds it from the plain state (its memory
  // is kept for that). Until then queries walk the plain state.
  void clear_pipeline_cache();
  bool has_engine() const;
  // Renewed by every change to a collider or to a fixed body (one that is or was fixed), from a
  // count shared by all worlds, and copied with the state: two worlds with the same value have
  // the same colliders and fixed bodies.
  std::uint64_t fixed_revision() const { return fixed_revision_; }

  // The ground shape from the terrain's height layer (layer 0, 417 x 417), shared. A build
  // after the first patches the grid that the shape before last read, when nothing else holds
  // it any more, instead of copying every sample.
  SharedShape terrain_heightfield(std::span<const float> heights);
  // The terrain collider takes `shape` (its handle, pose, groups and material stay); bodies
  // asleep where the ground moved are woken.
  void replace_heightfield(SharedShape shape);

  // Bodies.
  BodyHandle insert_body(const BodyDesc& desc);
  const Body& body(BodyHandle h) const { return bodies_.at(h); }
  const Body* try_body(BodyHandle h) const { return bodies_.get(h); }
  BodyMut body_mut(BodyHandle h) { return BodyMut(*this, h, bodies_.at(h)); }
  void remove_body(BodyHandle h);
  const Arena<Body, BodyHandle>& bodies() const { return bodies_; }

  // Colliders.
  ColliderHandle insert_collider(Collider c);
  // The same as inserting them one by one, in order; each body they join is brought up to
  // date once.
  std::vector<ColliderHandle> insert_colliders(std::vector<Collider> cs);
  const Collider& collider(ColliderHandle h) const { return colliders_.at(h); }
  const Collider* try_collider(ColliderHandle h) const { return colliders_.get(h); }
  ColliderMut collider_mut(ColliderHandle h) { return ColliderMut(*this, h, colliders_.at(h)); }
  void remove_collider(ColliderHandle h);
  const Arena<Collider, ColliderHandle>& colliders() const { return colliders_; }
  // World pose of a collider.
  Pose collider_pose(ColliderHandle h) const;

  // Joints (waking both bodies on insert and removal).
  JointHandle insert_joint(const Joint& j);
  const Joint& joint(JointHandle h) const { return joints_.at(h); }
  const Joint* try_joint(JointHandle h) const { return joints_.get(h); }
  JointMut joint_mut(JointHandle h) { return JointMut(*this, h, joints_.at(h)); }
  void remove_joint(JointHandle h);
  const Arena<Joint, JointHandle>& joints() const { return joints_; }

  // Excluded pairs.
  void exclude_pair(BodyHandle a, BodyHandle b);
  bool is_excluded(BodyHandle a, BodyHandle b) const;
  void copy_excluded_pairs(BodyHandle from, BodyHandle to);

  // Fixed colliders of the map.
  ColliderHandle add_static_box(glm::vec3 centre, glm::quat rotation, glm::vec3 extents);
  ColliderHandle add_static_collider(SharedShape shape, const Pose& pose, std::uint32_t kind,
                                     std::uint32_t tag, bool force_records);
  void add_city_buildings(std::span<const BuildingBox> boxes, std::size_t building_count);
  // Returns the last collider inserted, if any.
  std::optional<ColliderHandle> rebuild_building_colliders(std::span<const BuildingBox> boxes,
                                                           std::size_t building);
  void remove_colliders_of(std::size_t building);

  // Game operations.
  std::vector<BlastPush> blast_impulse(glm::vec3 centre, float strength, float radius,
                                       std::span<const BodyHandle> exclude);
  std::optional<float> buoyancy(BodyHandle body, float radius, float relative_density, const Terrain& terrain,
                                bool& in_water);

  // Queries; they change nothing. With a built engine they use its broadphase, without one
  // they walk the colliders.
  bool sphere_clear(glm::vec3 centre, float radius, float min_size) const;
  bool cast_ray(glm::vec3 origin, glm::vec3 dir, float max_distance, bool with_kind7) const;
  KindHit cast_ray_kind(glm::vec3 origin, glm::vec3 dir, float max_distance) const;
  // A solid ray: one that starts inside a collider hits it at 0.
  std::optional<RayHit> cast_ray_filtered(glm::vec3 origin, glm::vec3 dir, float max_distance,
                                          const QueryFilter& filter) const;
  bool colliders_intersect(ColliderHandle a, ColliderHandle b) const;

  // Loose bodies hit by a downed mech's parts (kind 4) fly at most 2.5 m/s faster than the
  // parts; runs at the end of every step on that step's contacts.
  void speed_cap();

  // The record, in this order.
  std::unordered_set<BodyPair, BodyPairHash> excluded_pairs;
  ColliderHandle terrain_collider;
  BodyHandle anchor_body;
  std::vector<ContactRecord> contacts;
  std::vector<std::vector<ColliderHandle>> building_colliders;

 private:
  template <class T, class H>
  friend class Mut;
  friend class PhysicsEngine;

  void after_body_change(BodyHandle h, bool was_fixed);
  void fixed_changed();
  void after_collider_change(ColliderHandle h);
  void after_joint_change(JointHandle h);
  void update_mass(Body& b);
  void wake_bodies_touching(glm::vec3 lo, glm::vec3 hi);
  PhysicsEngine& engine();
  // cast_ray_filtered with `also` asked after the filter's predicate, in the same call.
  template <class Also>
  std::optional<RayHit> cast_ray_also(glm::vec3 origin, glm::vec3 dir, float max_distance, const QueryFilter& f,
                                      const Also& also) const;

  Arena<Body, BodyHandle> bodies_;
  Arena<Collider, ColliderHandle> colliders_;
  Arena<Joint, JointHandle> joints_;
  std::unique_ptr<PhysicsEngine> engine_;
  // The terrain shape's grid when built here, and the grid before it with the box in which the
  // two differ (the latest build against the terrain collider's shape of the time); copies of
  // the physics start without them.
  std::shared_ptr<HeightGrid> grid_, spare_grid_;
  SampleBox spare_box_;
  std::uint64_t fixed_revision_ = 0;
};

template <class T, class H>
Mut<T, H>::~Mut() {
  if constexpr (std::is_same_v<T, Body>) p_->after_body_change(h_, was_fixed_);
  else if constexpr (std::is_same_v<T, Collider>) p_->after_collider_change(h_);
  else p_->after_joint_change(h_);
}

}  // namespace kor
