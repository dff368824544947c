#pragma once
// Bullet behind `Physics`: the cache built from the plain state and the helpers that need
// Bullet's geometry code. Only physics.cpp, physics_bullet.cpp and the physics tests include this.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "sim/physics/physics.h"

class btDbvtBroadphase;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDefaultCollisionConfiguration;
class btGeneric6DofSpring2Constraint;
struct btJointFeedback;
class btRigidBody;
class btTransform;
class btSequentialImpulseConstraintSolver;

namespace kor {

using RayAccept = std::function<bool(ColliderHandle, const Collider&)>;

namespace physics_memory {
// Bullet's small blocks from per-thread lists, once for the process: before any Bullet object
// exists, since a block must go back to the allocator that made it.
bool install();
}  // namespace physics_memory

namespace physics_engine {
// Queries over the plain state, for a `Physics` without a built engine.
bool sphere_clear(const Physics& p, glm::vec3 centre, float radius, float min_size);
std::optional<RayHit> cast_ray(const Physics& p, glm::vec3 origin, glm::vec3 dir, float max_distance,
                               const RayAccept& accept);
// Hull vertices and outward face planes of a point cloud; false when degenerate.
bool hull(std::span<const glm::vec3> points, std::vector<glm::vec3>& verts, std::vector<glm::vec4>& planes);
bool intersect(const Shape& a, const Pose& pa, const Shape& b, const Pose& pb);
// Whether the broadphase scans its boxes eight at a time (where the processor can): on unless
// turned off; a test turns it off to try the four-lane path. Gives what is now in use.
bool box_eight_lanes(bool on);
// Principal axes (as a rotation) and moments of a symmetric matrix.
void diagonalize(const glm::mat3& m, glm::quat& axes, glm::vec3& moments);
}  // namespace physics_engine

class KorBroadphase;
class KorDynamicsWorld;
class KorPairCache;

class PhysicsEngine {
 public:
  PhysicsEngine();
  ~PhysicsEngine();
  PhysicsEngine(const PhysicsEngine&) = delete;
  PhysicsEngine& operator=(const PhysicsEngine&) = delete;

  // Off, every push writes the body's state again even when it would change no bit (for the
  // test that compares the two).
  static inline bool skip_unchanged_pushes = true;

  bool live() const { return live_; }
  // Forget the built state; the allocations stay for the next build.
  void drop() { live_ = false; }
  // Builds from the plain state unless live.
  void ensure_built(const Physics& p);

  // Change notices from `Physics`, applied at once. `structure`: the body's colliders, mass
  // or type changed (or it was inserted or removed).
  void body_changed(const Physics& p, BodyHandle h, bool structure);
  // A collider without a parent was inserted, changed or removed (the terrain included).
  void collider_changed(const Physics& p, ColliderHandle h);
  void joint_changed(const Physics& p, JointHandle h);

  // Also leaves the step's contact records in p.contacts.
  void step(Physics& p, float dt);

  bool sphere_clear(const Physics& p, glm::vec3 centre, float radius, float min_size) const;
  std::optional<RayHit> cast_ray(const Physics& p, glm::vec3 origin, glm::vec3 dir, float max_distance,
                                 const RayAccept& accept) const;

  // Object tags in btCollisionObject::m_userIndex; m_userIndex2 holds the slot.
  enum ObjectKind : int { kBodyObject = 0, kCellObject = 1, kTerrainObject = 2, kColliderObject = 3 };
  struct BodyObject {
    bool built = false;
    std::uint32_t generation = 0;
    BodyType type = BodyType::Dynamic;
    bool moves_as_kinematic = false;  // kinematic, or dynamic without mass
    btRigidBody* rb = nullptr;        // null for fixed bodies kept in cells
    btCollisionShape* shape = nullptr;  // a compound or empty shape of its own, or a collider's
    bool owns_shape = false;
    std::vector<btCollisionShape*> child_shapes;
    std::vector<ColliderHandle> children;
    Pose com;         // body frame to Bullet's centre-of-mass frame
    Pose built_pose;  // fixed bodies in cells
    float linear_damping = 0.0f, angular_damping = 0.0f;
    // A kinematic body's last placing (a push, or the step's target): the pose and the world
    // transform (its 16 floats) that pose gave.
    bool placed = false;
    Pose placed_pose;
    std::array<float, 16> placed_world{};
  };
  struct CellKey {
    int x = 0, z = 0;
    std::uint32_t memberships = 0, filter = 0;
    auto operator<=>(const CellKey&) const = default;
  };
  struct Cell {
    CellKey key;
    bool touched = false;  // changed since it was built
    btRigidBody* rb = nullptr;
    btCompoundShape* compound = nullptr;
    std::vector<ColliderHandle> children;
    std::vector<btCollisionShape*> shapes;
  };
  // Where a fixed collider lives: in a cell, or alone in an object of its own.
  struct CellMember {
    int cell = -1;
    std::uint32_t generation = 0;
    btRigidBody* rb = nullptr;
    btCollisionShape* shape = nullptr;
  };
  struct JointObject {
    btGeneric6DofSpring2Constraint* c = nullptr;
    std::uint32_t generation = 0;
    std::shared_ptr<btJointFeedback> feedback;  // what the solver applied in the last step
    bool contacts_enabled = true;
  };

  // What the narrow phase's pair filter reads of a collider, as its shape was last tagged.
  struct PairTag {
    std::uint32_t memberships = 0, filter = 0;
    bool filter_contacts = false;
    std::optional<BodyHandle> parent;
  };

  // Which collider a contact point or a ray hit names.
  ColliderHandle collider_of(const btCollisionObject* o, int child) const;

  const std::vector<BodyObject>& body_objects() const { return bodies_; }

 private:
  friend class KorDynamicsWorld;

  void clear();
  void build(const Physics& p);
  void place_fixed(const Physics& p);
  void add_terrain(const Physics& p);
  void create_body(const Physics& p, BodyHandle h, bool cells);
  void destroy_body(std::uint32_t index);
  static void reset(BodyObject& o);
  void add_loner(const Physics& p, ColliderHandle h);
  void remove_member(std::uint32_t collider_index);
  void collect_contacts(const Physics& p, float dt, std::vector<ContactRecord>& out);
  template <class F>
  void for_each_collider(const btCollisionObject* o, const F& f) const;
  void create_joint(const Physics& p, JointHandle h);
  // The object and the frame in its centre-of-mass frame that a joint end attaches to.
  std::pair<btRigidBody*, btTransform> joint_side(const Physics& p, BodyHandle bh, const Pose& frame) const;
  void destroy_joint(std::uint32_t index);
  void joints_of(const Physics& p, BodyHandle h, bool create);
  // The body's pose, velocities and sleep into its object, then its box into the broadphase.
  void push_state(const Physics& p, BodyHandle h);
  // Whether it left the world transform as it was without writing it. `world`, where given, is
  // the transform the body's pose and centre of mass make.
  bool set_state(const Physics& p, BodyHandle h, const btTransform* world = nullptr);
  bool unchanged_push(const BodyObject& o, const Pose& pose) const;
  static void place(BodyObject& o, const Pose& pose, const btTransform& world);
  btCollisionShape* child_shape(const Collider& c, ColliderHandle h);
  btRigidBody* new_rb(float mass, btCollisionShape* shape, glm::vec3 inertia, const btTransform& start);
  void free_rb(btRigidBody*& rb);
  void free_retired();
  void sweep_shapes(const Physics& p);

  std::unique_ptr<btDefaultCollisionConfiguration> config_;
  std::unique_ptr<btCollisionDispatcher> dispatcher_;
  std::unique_ptr<KorPairCache> pairs_;  // the broadphase's
  std::unique_ptr<KorBroadphase> broadphase_;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
  std::unique_ptr<KorDynamicsWorld> world_;
  std::unique_ptr<btRigidBody> fixed_;  // the world side of joints to fixed bodies
  std::vector<void*> rb_memory_;

  bool live_ = false;
  std::uint64_t built_fixed_ = 0;  // the world's fixed_revision() at the last build
  btRigidBody* terrain_ = nullptr;
  ColliderHandle terrain_handle_;
  std::vector<BodyObject> bodies_;
  std::vector<CellMember> members_;  // by collider slot
  std::vector<Cell> cells_;
  std::vector<Cell> spare_cells_;  // the last build's, reused where unchanged
  // Per grid square the cells of each group pair, and the colliders' placements per cell:
  // scratch of the build, kept for the next.
  std::array<std::vector<std::pair<CellKey, int>>, 256> cell_lookup_;
  std::vector<std::vector<btTransform>> placed_;
  std::vector<JointObject> joints_;
  struct CachedShape {
    std::uint32_t generation = 0;
    SharedShape source;  // also keeps heightfield samples alive: Bullet reads them in place
    btCollisionShape* shape = nullptr;
  };
  std::vector<CachedShape> shapes_;  // by collider slot
  std::vector<PairTag> tags_;        // by collider slot
  // Scratch of collect_contacts, kept between steps.
  struct ContactSum {
    std::uint64_t key = 0;
    ColliderHandle c1, c2;
    float impulse = 0.0f;
    glm::vec3 sum{0.0f};
    int count = 0;
    glm::vec3 normal{0.0f};
  };
  static constexpr std::uint32_t kNoSum = 0xffffffffu;
  std::vector<ContactSum> contact_sums_;
  std::vector<std::uint32_t> contact_index_;
  // Shapes replaced since the last step; Bullet's caches may still point at them.
  std::vector<std::pair<btCollisionShape*, SharedShape>> retired_;
};

}  // namespace kor
