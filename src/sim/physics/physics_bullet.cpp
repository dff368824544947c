// Bullet as the cache of `Physics`. Layout of the built world, in insertion order:
// the terrain, then the "cells" (fixed colliders packed by area into one compound object
// each, so thousands of static boxes cost a few broadphase proxies), then one object per
// moving body in slot order, then the joints in slot order. Changes after a build are
// applied at once and in call order; fixed things added later get objects of their own until
// the next build packs them.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>

#include <immintrin.h>
#include <xmmintrin.h>

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionDispatch/btCompoundCompoundCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>
#include <LinearMath/btConvexHullComputer.h>

#include "sim/common/num.h"
#include "sim/common/math.h"
#include "sim/common/math4.h"
#include "sim/common/transform.h"
#include "sim/physics/physics_engine.h"

namespace kor {

namespace {

// Installed while the program starts, before any Bullet object can exist.
[[maybe_unused]] const bool kBulletMemory = physics_memory::install();

btVector3 bt(glm::vec3 v) { return btVector3(v.x, v.y, v.z); }
btTransform bt(const Pose& p) {
  return btTransform(btQuaternion(p.rotation.x, p.rotation.y, p.rotation.z, p.rotation.w), bt(p.translation));
}
glm::vec3 to_glm(const btVector3& v) { return glm::vec3(v.x(), v.y(), v.z()); }
bool same_bits(const btVector3& a, const btVector3& b) {
  for (int i = 0; i < 3; ++i)
    if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i])) return false;
  return true;
}
bool same_bits(const btTransform& a, const btTransform& b) {
  for (int r = 0; r < 3; ++r)
    if (!same_bits(a.getBasis()[r], b.getBasis()[r])) return false;
  return same_bits(a.getOrigin(), b.getOrigin());
}
Pose to_pose(const btTransform& t) {
  btQuaternion q = t.getRotation();
  return Pose{to_glm(t.getOrigin()), glm::quat(q.w(), q.x(), q.y(), q.z())};
}

constexpr float kHullMargin = 0.01f;
constexpr float kBoxMargin = 0.04f;
constexpr int kCellsPerSide = 16;

// The physics whose step runs on this thread, and its engine's pair tags by collider slot;
// the narrow-phase filter reads them.
thread_local const Physics* t_stepping = nullptr;
thread_local const std::vector<PhysicsEngine::PairTag>* t_tags = nullptr;

struct SteppingGuard {
  SteppingGuard(const Physics& p, const std::vector<PhysicsEngine::PairTag>& tags) {
    t_stepping = &p;
    t_tags = &tags;
  }
  ~SteppingGuard() {
    t_stepping = nullptr;
    t_tags = nullptr;
  }
};

// Child shapes carry their collider's slot (user pointer: index << 1 | 1) and material (user
// indices: friction and restitution bits), so the callbacks below need no shared state.
void tag_shape(btCollisionShape* s, std::uint32_t collider_index, const Collider& c) {
  s->setUserPointer(reinterpret_cast<void*>((static_cast<std::uintptr_t>(collider_index) << 1) | 1u));
  s->setUserIndex(std::bit_cast<int>(c.friction));
  s->setUserIndex2(std::bit_cast<int>(c.restitution));
}

const Collider* collider_of_shape(const Physics& p, const btCollisionShape* s) {
  auto u = reinterpret_cast<std::uintptr_t>(s->getUserPointer());
  if (!(u & 1u)) return nullptr;
  std::size_t i = u >> 1;
  if (i >= p.colliders().slot_count()) return nullptr;
  const auto& slot = p.colliders().slot(i);
  return slot.value ? &*slot.value : nullptr;
}

const PhysicsEngine::PairTag* tag_of_shape(const std::vector<PhysicsEngine::PairTag>& tags, const btCollisionShape* s) {
  auto u = reinterpret_cast<std::uintptr_t>(s->getUserPointer());
  if (!(u & 1u)) return nullptr;
  std::size_t i = u >> 1;
  return i < tags.size() ? &tags[i] : nullptr;
}

// Per collider pair: the two-way group test, then the excluded pairs for hooked colliders.
bool child_pair_filter(const btCollisionShape* a, const btCollisionShape* b) {
  const Physics* p = t_stepping;
  if (!p) return true;
  const PhysicsEngine::PairTag* ta = tag_of_shape(*t_tags, a);
  const PhysicsEngine::PairTag* tb = tag_of_shape(*t_tags, b);
  if (!ta || !tb) return true;
  if (!((ta->memberships & tb->filter) && (tb->memberships & ta->filter))) return false;
  if ((ta->filter_contacts || tb->filter_contacts) && ta->parent && tb->parent && p->is_excluded(*ta->parent, *tb->parent))
    return false;
  return true;
}

void material_of(const btCollisionObjectWrapper* w, float& friction, float& restitution) {
  const btCollisionShape* s = w->getCollisionShape();
  if (reinterpret_cast<std::uintptr_t>(s->getUserPointer()) & 1u) {
    friction = std::bit_cast<float>(s->getUserIndex());
    restitution = std::bit_cast<float>(s->getUserIndex2());
  } else {
    friction = w->getCollisionObject()->getFriction();
    restitution = w->getCollisionObject()->getRestitution();
  }
}

// Materials are per collider, also inside one compound body: averaged per pair.
bool contact_added(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int,
                   const btCollisionObjectWrapper* w1, int, int) {
  float f0, r0, f1, r1;
  material_of(w0, f0, r0);
  material_of(w1, f1, r1);
  cp.m_combinedFriction = 0.5f * (f0 + f1);
  cp.m_combinedRestitution = 0.5f * (r0 + r1);
  return false;
}

void install_callbacks() {
  static std::once_flag once;
  std::call_once(once, [] {
    gContactAddedCallback = contact_added;
    gCompoundChildShapePairCallback = child_pair_filter;
    gCompoundCompoundChildShapePairCallback = child_pair_filter;
  });
}

std::unique_ptr<btCollisionShape> make_shape(const Shape& s) {
  auto small_margin = [](float m, float least) { return std::max(0.001f, std::min(m, 0.2f * least)); };
  switch (s.kind) {
    case ShapeKind::Cuboid: {
      auto b = std::make_unique<btBoxShape>(bt(s.half_extents));
      float least = std::min({s.half_extents.x, s.half_extents.y, s.half_extents.z});
      b->setMargin(small_margin(kBoxMargin, least));
      return b;
    }
    case ShapeKind::RoundCuboid:
    case ShapeKind::ConvexHull: {
      auto h = std::make_unique<btConvexHullShape>();
      for (glm::vec3 p : s.points) h->addPoint(bt(p), false);
      h->recalcLocalAabb();
      h->setMargin(s.kind == ShapeKind::RoundCuboid ? s.radius : kHullMargin);
      return h;
    }
    case ShapeKind::Ball: return std::make_unique<btSphereShape>(s.radius);
    case ShapeKind::Cylinder: {
      auto c = std::make_unique<btCylinderShape>(btVector3(s.radius, s.half_height, s.radius));
      c->setMargin(small_margin(kBoxMargin, std::min(s.radius, s.half_height)));
      return c;
    }
    case ShapeKind::Capsule: return std::make_unique<btCapsuleShape>(s.radius, 2.0f * s.half_height);
    case ShapeKind::Heightfield: {
      auto h = std::make_unique<btHeightfieldTerrainShape>(kHeightfieldSide, kHeightfieldSide, s.heights->data(),
                                                          s.min_height, s.max_height, 1, false);
      const float cell = kHeightfieldSpan / static_cast<float>(kHeightfieldSide - 1);
      h->setLocalScaling(btVector3(cell, 1.0f, cell));
      return h;
    }
  }
  return nullptr;
}

// Bullet centres a heightfield between its lowest and highest sample.
Pose shape_offset(const Shape& s) {
  Pose p;
  if (s.kind == ShapeKind::Heightfield) p.translation.y = 0.5f * (s.min_height + s.max_height);
  return p;
}

// Boxes, hulls and cylinders against the terrain: Bullet would run GJK against every triangle
// under the body, which is most of a busy step. Instead the shape's corners are tested against
// the triangle under each (split as Bullet splits the quads, so rays and contacts agree), and
// the terrain's grid nodes against the inside of the shape (ridges under a face).
class ConvexTerrainAlgorithm : public btActivatingCollisionAlgorithm {
 public:
  ConvexTerrainAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* a,
                         const btCollisionObjectWrapper* b, bool swapped)
      : btActivatingCollisionAlgorithm(ci, a, b), swapped_(swapped) {
    manifold_ = m_dispatcher->getNewManifold(a->getCollisionObject(), b->getCollisionObject());
  }
  ~ConvexTerrainAlgorithm() override { m_dispatcher->releaseManifold(manifold_); }

  void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                        btManifoldResult* out) override;
  btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                 btManifoldResult*) override {
    return 1.0f;
  }
  void getAllContactManifolds(btManifoldArray& a) override { a.push_back(manifold_); }

  struct CreateFunc : btCollisionAlgorithmCreateFunc {
    explicit CreateFunc(bool swapped) { m_swapped = swapped; }
    btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                   const btCollisionObjectWrapper* a,
                                                   const btCollisionObjectWrapper* b) override {
      void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(ConvexTerrainAlgorithm));
      return new (mem) ConvexTerrainAlgorithm(ci, a, b, m_swapped);
    }
  };

 private:
  btPersistentManifold* manifold_;
  bool swapped_;
};

// The terrain under (x, z): height and upward unit normal of Bullet's triangle there.
bool ground_under(const std::vector<float>& h, float x, float z, float& height, glm::vec3& normal) {
  const float cell = kHeightfieldSpan / static_cast<float>(kHeightfieldSide - 1);
  float gx = (x + 0.5f * kHeightfieldSpan) / cell, gz = (z + 0.5f * kHeightfieldSpan) / cell;
  if (!(gx >= 0.0f && gz >= 0.0f && gx < kHeightfieldSide - 1 && gz < kHeightfieldSide - 1)) return false;
  int ix = static_cast<int>(gx), iz = static_cast<int>(gz);
  float fx = gx - static_cast<float>(ix), fz = gz - static_cast<float>(iz);
  auto at = [&](int i, int j) { return h[static_cast<std::size_t>(j * kHeightfieldSide + i)]; };
  float a = at(ix, iz), b = at(ix, iz + 1), c = at(ix + 1, iz), d = at(ix + 1, iz + 1);
  float sx, sz;  // slopes per cell
  if (fx + fz <= 1.0f) {  // the triangle (ix, iz), (ix, iz + 1), (ix + 1, iz)
    sx = c - a;
    sz = b - a;
    height = a + fx * sx + fz * sz;
  } else {  // (ix + 1, iz), (ix, iz + 1), (ix + 1, iz + 1)
    sx = d - b;
    sz = d - c;
    height = d - (1.0f - fx) * sx - (1.0f - fz) * sz;
  }
  normal = glm::normalize(glm::vec3(-sx / cell, 1.0f, -sz / cell));
  return true;
}

void ConvexTerrainAlgorithm::processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1,
                                              const btDispatcherInfo&, btManifoldResult* out) {
  out->setPersistentManifold(manifold_);
  const btCollisionObjectWrapper* cw = swapped_ ? w1 : w0;
  const btCollisionObjectWrapper* tw = swapped_ ? w0 : w1;
  const Physics* p = t_stepping;
  const Collider* body = p ? collider_of_shape(*p, cw->getCollisionShape()) : nullptr;
  const Collider* ground = p ? collider_of_shape(*p, tw->getCollisionShape()) : nullptr;
  if (!body || !ground || !ground->shape->heights) return;
  const std::vector<float>& heights = *ground->shape->heights;
  const Shape& shape = *body->shape;
  const Pose pose = to_pose(cw->getWorldTransform());
  const float reach = manifold_->getContactBreakingThreshold();
  // Contact with normal n out of the ground, on the ground at g, at signed distance d.
  auto add = [&](glm::vec3 n, glm::vec3 g, float d) {
    if (swapped_) out->addContactPoint(bt(-n), bt(g + n * d), d);
    else out->addContactPoint(bt(n), bt(g), d);
  };

  float margin = 0.0f;
  std::array<glm::vec3, 24> corners;
  std::size_t count = 0;
  switch (shape.kind) {
    case ShapeKind::Cuboid:
    case ShapeKind::RoundCuboid:
      for (int i = 0; i < 8; ++i) corners[count++] = box_corner(-shape.half_extents, shape.half_extents, i);
      if (shape.kind == ShapeKind::RoundCuboid) margin = shape.radius;
      break;
    case ShapeKind::ConvexHull:
      margin = kHullMargin;
      break;
    case ShapeKind::Cylinder:
      for (int i = 0; i < 12; ++i) {
        float a = static_cast<float>(i) * (2.0f * 3.14159265f / 12.0f);
        glm::vec2 r = shape.radius * glm::vec2(math::cos(a), math::sin(a));
        corners[count++] = {r.x, shape.half_height, r.y};
        corners[count++] = {r.x, -shape.half_height, r.y};
      }
      break;
    default:
      return;
  }
  auto test_corner = [&](glm::vec3 local) {
    glm::vec3 v = transform_point(pose, local);
    float h;
    glm::vec3 n;
    if (!ground_under(heights, v.x, v.z, h, n)) return;
    float d = n.y * (v.y - h) - margin;
    if (d < reach) add(n, v - n * (d + margin), d);
  };
  if (shape.kind == ShapeKind::ConvexHull) {
    for (glm::vec3 c : shape.points) test_corner(c);
  } else {
    for (std::size_t i = 0; i < count; ++i) test_corner(corners[i]);
  }

  // Grid nodes inside the shape push it out through its nearest face.
  glm::vec3 lo, hi;
  shape.world_aabb(pose, lo, hi);
  const float cell = kHeightfieldSpan / static_cast<float>(kHeightfieldSide - 1);
  int i0 = std::max(0, sat_cast<int>(std::ceil((lo.x + 0.5f * kHeightfieldSpan) / cell)));
  int i1 = std::min(kHeightfieldSide - 1, sat_floor<int>((hi.x + 0.5f * kHeightfieldSpan) / cell));
  int j0 = std::max(0, sat_cast<int>(std::ceil((lo.z + 0.5f * kHeightfieldSpan) / cell)));
  int j1 = std::min(kHeightfieldSide - 1, sat_floor<int>((hi.z + 0.5f * kHeightfieldSpan) / cell));
  Pose to_local = inverse(pose);
  for (int j = j0; j <= j1; ++j)
    for (int i = i0; i <= i1; ++i) {
      float h = heights[static_cast<std::size_t>(j * kHeightfieldSide + i)];
      if (h < lo.y) continue;
      glm::vec3 q{-0.5f * kHeightfieldSpan + cell * static_cast<float>(i), h,
                  -0.5f * kHeightfieldSpan + cell * static_cast<float>(j)};
      glm::vec3 l = transform_point(to_local, q);
      glm::vec3 out_local(0.0f);  // outward normal of the nearest face, local
      float depth = 0.0f;         // how far inside (positive)
      if (shape.kind == ShapeKind::ConvexHull) {
        float best = -std::numeric_limits<float>::max();
        for (glm::vec4 pl : shape.planes) {
          float s = glm::dot(glm::vec3(pl), l) - pl.w;
          if (s > best) {
            best = s;
            out_local = glm::vec3(pl);
          }
        }
        depth = -best;
      } else if (shape.kind == ShapeKind::Cylinder) {
        float radial = std::sqrt(l.x * l.x + l.z * l.z);
        float side = shape.radius - radial, cap = shape.half_height - std::abs(l.y);
        if (cap < side || radial == 0.0f) {
          depth = cap;
          out_local = {0.0f, l.y < 0.0f ? -1.0f : 1.0f, 0.0f};
        } else {
          depth = side;
          out_local = glm::vec3(l.x, 0.0f, l.z) / radial;
        }
      } else {
        glm::vec3 e = shape.half_extents + glm::vec3(margin);
        glm::vec3 room = e - glm::abs(l);
        int axis = room.x < room.y ? (room.x < room.z ? 0 : 2) : (room.y < room.z ? 1 : 2);
        depth = room[axis];
        out_local[axis] = l[axis] < 0.0f ? -1.0f : 1.0f;
      }
      if (!(depth > 0.0f)) continue;
      glm::vec3 n = -(pose.rotation * out_local);  // the way the shape leaves the node
      add(n, q, -depth);
    }
  out->refreshContactPoints();
}

// Narrow-phase tests outside any simulated world.
struct QueryWorld {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  btCollisionWorld world{&dispatcher, &broadphase, &config};
};
QueryWorld& query_world() {
  physics_memory::install();
  thread_local QueryWorld q;
  return q;
}

struct AnyContact : btCollisionWorld::ContactResultCallback {
  bool hit = false;
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    if (cp.getDistance() <= 0.0f) hit = true;
    return 0.0f;
  }
};

bool shapes_touch(btCollisionShape* a, const btTransform& ta, btCollisionShape* b, const btTransform& tb) {
  btCollisionObject oa, ob;
  oa.setCollisionShape(a);
  oa.setWorldTransform(ta);
  ob.setCollisionShape(b);
  ob.setWorldTransform(tb);
  AnyContact cb;
  query_world().world.contactPairTest(&oa, &ob, cb);
  return cb.hit;
}

// Fraction along the segment of the first hit of a ray on one shape, or none.
std::optional<float> ray_on_shape(btCollisionShape* s, const btTransform& t, const btVector3& from,
                                  const btVector3& to) {
  btCollisionObject o;
  o.setCollisionShape(s);
  o.setWorldTransform(t);
  btCollisionWorld::ClosestRayResultCallback cb(from, to);
  btTransform tf(btQuaternion::getIdentity(), from), tt(btQuaternion::getIdentity(), to);
  btCollisionWorld::rayTestSingle(tf, tt, &o, s, t, cb);
  if (!cb.hasHit()) return std::nullopt;
  return cb.m_closestHitFraction;
}

bool aabb_overlap(glm::vec3 alo, glm::vec3 ahi, glm::vec3 blo, glm::vec3 bhi) {
  return glm::all(glm::lessThanEqual(alo, bhi)) && glm::all(glm::lessThanEqual(blo, ahi));
}

// Slab test of the segment origin + t * d, t in [0, 1].
bool segment_hits_aabb(glm::vec3 o, glm::vec3 d, glm::vec3 lo, glm::vec3 hi) {
  float t0 = 0.0f, t1 = 1.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) {
      if (o[i] < lo[i] || o[i] > hi[i]) return false;
      continue;
    }
    float a = (lo[i] - o[i]) / d[i], b = (hi[i] - o[i]) / d[i];
    if (a > b) std::swap(a, b);
    t0 = std::max(t0, a);
    t1 = std::min(t1, b);
    if (t0 > t1) return false;
  }
  return true;
}

float largest_extent(const Shape& s, const Pose& pose) {
  glm::vec3 lo, hi;
  s.world_aabb(pose, lo, hi);
  glm::vec3 e = hi - lo;
  return std::max({e.x, e.y, e.z});
}

// Sphere-test skip rule: small colliders of dynamic bodies do not count.
bool too_small(const Physics& p, const Collider& c, const Pose& pose, float min_size) {
  if (!c.parent) return false;
  const Body* b = p.try_body(*c.parent);
  return b && b->is_dynamic() && largest_extent(*c.shape, pose) < min_size;
}

}  // namespace

// ---- geometry helpers ----------------------------------------------------------------------

namespace physics_engine {

bool hull(std::span<const glm::vec3> points, std::vector<glm::vec3>& verts, std::vector<glm::vec4>& planes) {
  if (points.size() < 4) return false;
  for (glm::vec3 p : points)
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) return false;
  btConvexHullComputer hc;
  hc.compute(&points[0].x, static_cast<int>(sizeof(glm::vec3)), static_cast<int>(points.size()), 0.0f, 0.0f);
  if (hc.vertices.size() < 4 || hc.faces.size() < 4) return false;
  for (int i = 0; i < hc.vertices.size(); ++i) verts.push_back(to_glm(hc.vertices[i]));
  glm::vec3 centre(0.0f);
  for (glm::vec3 v : verts) centre += v;
  centre /= static_cast<float>(verts.size());
  for (int f = 0; f < hc.faces.size(); ++f) {
    const btConvexHullComputer::Edge* start = &hc.edges[hc.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    glm::vec3 n(0.0f), first = verts[e->getSourceVertex()];
    do {  // Newell's normal
      glm::vec3 a = verts[e->getSourceVertex()], b = verts[e->getTargetVertex()];
      n += glm::vec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
      e = e->getNextEdgeOfFace();
    } while (e != start);
    float len = glm::length(n);
    if (!(len > 1e-12f)) continue;
    n /= len;
    float w = glm::dot(n, first);
    if (glm::dot(n, centre) > w) {
      n = -n;
      w = -w;
    }
    planes.emplace_back(n, w);
  }
  if (planes.size() < 4) return false;
  Shape probe;
  probe.kind = ShapeKind::ConvexHull;
  probe.points = verts;
  probe.planes = planes;
  return probe.mass_properties(1.0f).mass > 1e-9f;
}

bool intersect(const Shape& a, const Pose& pa, const Shape& b, const Pose& pb) {
  auto sa = make_shape(a), sb = make_shape(b);
  return shapes_touch(sa.get(), bt(pa * shape_offset(a)), sb.get(), bt(pb * shape_offset(b)));
}

void diagonalize(const glm::mat3& m, glm::quat& axes, glm::vec3& moments) {
  btMatrix3x3 t(m[0][0], m[1][0], m[2][0], m[0][1], m[1][1], m[2][1], m[0][2], m[1][2], m[2][2]);
  btMatrix3x3 rot;
  t.diagonalize(rot, 1e-9f, 32);
  moments = glm::vec3(t[0][0], t[1][1], t[2][2]);
  btQuaternion q;
  rot.getRotation(q);
  axes = glm::normalize(glm::quat(q.w(), q.x(), q.y(), q.z()));
}

}  // namespace physics_engine

// ---- the dynamics world --------------------------------------------------------------------

// Objects of one collider each get the per-collider test here; compounds get it per child.
class KorDispatcher : public btCollisionDispatcher {
 public:
  using btCollisionDispatcher::btCollisionDispatcher;
  bool needsCollision(const btCollisionObject* a, const btCollisionObject* b) override {
    // Contacts only where a dynamic body takes part.
    if (a->isStaticOrKinematicObject() && b->isStaticOrKinematicObject()) return false;
    if (!btCollisionDispatcher::needsCollision(a, b)) return false;
    const btCollisionShape* sa = a->getCollisionShape();
    const btCollisionShape* sb = b->getCollisionShape();
    if (sa->isCompound() || sb->isCompound()) return true;
    return child_pair_filter(sa, sb);
  }
};

// Deep penetrations are pushed out at most this fast (the split-impulse part of a contact).
class KorSolver : public btSequentialImpulseConstraintSolver {
 protected:
  void convertContacts(btPersistentManifold** manifolds, int n, const btContactSolverInfo& info) override {
    btSequentialImpulseConstraintSolver::convertContacts(manifolds, n, info);
    for (int i = 0; i < m_tmpSolverContactConstraintPool.size(); ++i) {
      btSolverConstraint& c = m_tmpSolverContactConstraintPool[i];
      c.m_rhsPenetration = std::min(c.m_rhsPenetration, physics::kMaxCorrectiveVelocity * c.m_jacDiagABInv);
    }
  }
};

// The broadphase's pair cache, which can also drop every pair at once.
class KorPairCache : public btHashedOverlappingPairCache {
 public:
  // As removing every pair from the last to the first: their algorithms go in that order, and
  // the hash chains end empty.
  void drop_all(btDispatcher* dispatcher) {
    btBroadphasePairArray& pairs = getOverlappingPairArray();
    for (int i = pairs.size() - 1; i >= 0; --i) cleanOverlappingPair(pairs[i], dispatcher);
    pairs.resize(0);
    for (int i = 0; i < m_hashTable.size(); ++i) m_hashTable[i] = BT_NULL_PAIR;
  }
};

namespace {
// Whether the broadphase's search scans eight boxes at a time: where the processor has AVX2,
// unless a test has turned it off.
const bool k_box_eight = math::has_avx2();
bool g_box_eight = k_box_eight;
}  // namespace

// The broadphase, with the pair search of a moved box answered from a flat copy of every
// leaf's box where it finds no pair that is not already known. Bullet walks both trees for each
// box that outgrew its leaf, adding the pairs in walk order and counting every leaf met; where
// every leaf met is already paired (or filtered out), only the count changes, and the flat copy
// gives the same leaves (a tree's inner boxes hold their leaves' boxes exactly). Otherwise the
// walks themselves run, as Bullet would.
class KorBroadphase : public btDbvtBroadphase {
 public:
  explicit KorBroadphase(KorPairCache* pairs) : btDbvtBroadphase(pairs), pairs_(pairs) {}

  btBroadphaseProxy* createProxy(const btVector3& lo, const btVector3& hi, int shape_type, void* user, int group,
                                 int mask, btDispatcher* dispatcher) override {
    btBroadphaseProxy* p = btDbvtBroadphase::createProxy(lo, hi, shape_type, user, group, mask, dispatcher);
    auto* proxy = static_cast<btDbvtProxy*>(p);
    // Ids only grow while any proxy lives: counted from the first one since the set was empty.
    if (proxies_.empty()) {
      first_id_ = proxy->m_uniqueId;
      slot_of_.clear();
    }
    const std::size_t id = id_of(proxy);
    if (id == slot_of_.size()) slot_of_.push_back(kNoSlot);
    else if (id > slot_of_.size()) slot_of_.resize(id + 1, kNoSlot);
    const std::size_t slot = proxies_.size();
    slot_of_[id] = static_cast<std::uint32_t>(slot);
    proxies_.push_back(proxy);
    if (filling_) return p;
    if (slot >= boxes_.size()) {
      boxes_.grow(kChunk);
      if (chunks_.size() * kChunk < boxes_.size()) chunks_.grow(4);
    }
    store(slot, proxy->leaf->volume);
    return p;
  }

  void destroyProxy(btBroadphaseProxy* p, btDispatcher* dispatcher) override {
    end_fill();
    const std::size_t id = id_of(p);
    const std::size_t slot = slot_of_[id];
    const std::size_t last = proxies_.size() - 1;
    if (slot != last) {
      proxies_[slot] = proxies_[last];
      boxes_.copy(last, slot);
      chunks_.add(slot / kChunk, boxes_, slot);
      loosen(slot / kChunk);
      slot_of_[id_of(proxies_[slot])] = static_cast<std::uint32_t>(slot);
    }
    proxies_.pop_back();
    boxes_.clear(last);
    loosen(last / kChunk);
    slot_of_[id] = kNoSlot;
    btDbvtBroadphase::destroyProxy(p, dispatcher);
  }

  void setAabb(btBroadphaseProxy* p, const btVector3& lo, const btVector3& hi, btDispatcher* dispatcher) override {
    auto* proxy = static_cast<btDbvtProxy*>(p);
    const int stage = proxy->stage;
    const unsigned done = m_updates_done;
    const bool deferred = m_deferedcollide;
    // Bullet's update without its search; whether it would have searched shows in its counts.
    m_deferedcollide = true;
    btDbvtBroadphase::setAabb(p, lo, hi, dispatcher);
    m_deferedcollide = deferred;
    // The leaf moves only where Bullet would search from it.
    if (stage != STAGECOUNT && m_updates_done == done) return;
    moved(proxy);
    if (!deferred) search(proxy);
  }

  // The proxies of the next stage settle into the fixed tree, at their exact boxes rather than
  // their leaves'. The groups' boxes, which only grow as their members move, are made tight
  // where a member moved or left.
  void calculateOverlappingPairs(btDispatcher* dispatcher) override {
    end_fill();
    settling_.clear();
    for (btDbvtProxy* p = m_stageRoots[(m_stageCurrent + 1) % STAGECOUNT]; p; p = p->links[1]) settling_.push_back(p);
    btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
    for (btDbvtProxy* p : settling_) moved(p);
    if (++since_sort_ >= 32) sort_by_place();
    for (const std::uint32_t c : loose_) {
      chunks_.clear(c);
      for (std::size_t i = c * kChunk; i < std::min((c + 1) * kChunk, proxies_.size()); ++i) chunks_.add(c, boxes_, i);
      is_loose_[c] = 0;
    }
    loose_.clear();
  }

  // Whether f holds for any proxy whose leaf box the segment from a to b passes within kRayNear
  // of, asked in slot order until it does: those are more than Bullet's ray walk visits, as its
  // rounding (like this test's) stays far below kRayNear. None where the copy cannot tell (a
  // NaN box).
  template <class F>
  std::optional<bool> any_near_segment(const btVector3& a, const btVector3& b, const F& f) const {
    if (saw_nan_ || filling_) return std::nullopt;
    const RayQuery q = ray_query(a, b);
    auto test4 = [&](const Boxes& boxes, std::size_t i) { return boxes.crosses4(i, q); };
    if (g_box_eight) return any_slot_eight(Crosses8::of(q), test4, f);
    return any_slot(test4, f);
  }
  // Whether f holds for any proxy whose leaf box holds the point, asked in slot order until it
  // does: those aabbTest at the point gives, in another order. None where the copy cannot tell.
  template <class F>
  std::optional<bool> any_holding(const btVector3& at, const F& f) const {
    if (saw_nan_ || filling_) return std::nullopt;
    Query q;
    for (int k = 0; k < 3; ++k) q[static_cast<std::size_t>(k)] = q[static_cast<std::size_t>(3 + k)] = _mm_set1_ps(at[k]);
    auto test4 = [&](const Boxes& boxes, std::size_t i) { return boxes.meets4(i, q); };
    if (g_box_eight) return any_slot_eight(Meets8::of(q), test4, f);
    return any_slot(test4, f);
  }
  static constexpr float kRayNear = 0.05f;

  // A build adds every proxy before the copy is read: their boxes go in at once when it ends
  // (or as soon as one leaves), instead of box by box. Until then the copy answers nothing.
  void begin_fill() { filling_ = proxies_.empty(); }
  void end_fill() {
    if (!filling_) return;
    filling_ = false;
    const std::size_t n = proxies_.size();
    const std::size_t slots = (n + kChunk - 1) / kChunk * kChunk;
    if (boxes_.size() < slots) boxes_.f.resize(6 * slots);
    while (chunks_.size() * kChunk < boxes_.size()) chunks_.f.resize(chunks_.f.size() + 24);
    bool nan = false;
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
      float* b = boxes_.f.data() + (i / 4) * 24 + i % 4;
      if (i < n) {
        const btVector3& lo = proxies_[i]->leaf->volume.Mins();
        const btVector3& hi = proxies_[i]->leaf->volume.Maxs();
        for (int k = 0; k < 3; ++k) {
          b[4 * k] = lo[k];
          b[4 * (k + 3)] = hi[k];
          nan = nan || std::isnan(lo[k]) || std::isnan(hi[k]);
        }
      } else {
        for (int k = 0; k < 3; ++k) {
          b[4 * k] = kInf;
          b[4 * (k + 3)] = -kInf;
        }
      }
    }
    saw_nan_ = saw_nan_ || nan;
    // Each group's box from its two fours of members (a NaN anywhere stops the copy's use).
    for (std::size_t c = 0; c < chunks_.size(); ++c) {
      float* to = chunks_.f.data() + (c / 4) * 24 + c % 4;
      const float* m = boxes_.f.data() + c * 48;
      for (int k = 0; k < 6; ++k) {
        if (c * kChunk >= boxes_.size()) {
          to[4 * k] = k < 3 ? kInf : -kInf;
          continue;
        }
        __m128 v = _mm_loadu_ps(m + 4 * k);
        const __m128 w = _mm_loadu_ps(m + 24 + 4 * k);
        v = k < 3 ? _mm_min_ps(v, w) : _mm_max_ps(v, w);
        const __m128 s = _mm_movehl_ps(v, v);
        v = k < 3 ? _mm_min_ps(v, s) : _mm_max_ps(v, s);
        const __m128 t = _mm_shuffle_ps(v, v, 1);
        to[4 * k] = _mm_cvtss_f32(k < 3 ? _mm_min_ss(v, t) : _mm_max_ss(v, t));
      }
    }
  }

  // Every proxy freed outside destroyProxy.
  void forget_proxies() {
    filling_ = false;
    proxies_.clear();
    boxes_.clear_all();
    chunks_.clear_all();
    slot_of_.clear();
    loose_.clear();
    is_loose_.clear();
  }

 private:
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;
  static constexpr std::size_t kChunk = 8;  // slots per group

  struct PairAdder : btDbvt::ICollide {
    btDbvtBroadphase* bp;
    void Process(const btDbvtNode* na, const btDbvtNode* nb) override {
      if (na == nb) return;
      auto* pa = static_cast<btDbvtProxy*>(na->data);
      auto* pb = static_cast<btDbvtProxy*>(nb->data);
      if (pa->m_uniqueId > pb->m_uniqueId) std::swap(pa, pb);
      bp->m_paircache->addOverlappingPair(pa, pb);
      ++bp->m_newpairs;
    }
  };

  // A box as four lanes of each bound.
  struct Query {
    __m128 v[6];
    __m128& operator[](std::size_t k) { return v[k]; }
    const __m128& operator[](std::size_t k) const { return v[k]; }
  };
  // Whether f holds for any proxy of the groups and then the boxes that test4 (the lanes of four
  // boxes from a multiple of four) picks, in slot order.
  template <class Test, class F>
  bool any_slot(const Test& test4, const F& f) const {
    const std::size_t n = proxies_.size();
    for (std::size_t c4 = 0; c4 < chunks_.size(); c4 += 4)
      for (int groups = test4(chunks_, c4); groups != 0; groups &= groups - 1) {
        const std::size_t first = (c4 + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(groups)))) * kChunk;
        for (std::size_t i = first; i < first + kChunk; i += 4)
          for (int bits = test4(boxes_, i); bits != 0; bits &= bits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
            if (at < n && f(proxies_[at])) return true;
          }
      }
    return false;
  }
  // The same in eights where the processor has AVX2: test8 takes the eight boxes from a multiple
  // of eight, test4 the groups' last four; the same slots in the same order.
  template <class Test8, class Test4, class F>
  __attribute__((target("avx2"))) bool any_slot_eight(const Test8& test8, const Test4& test4, const F& f) const {
    const std::size_t n = proxies_.size();
    const std::size_t groups_n = chunks_.size();
    for (std::size_t c8 = 0; c8 < groups_n; c8 += 8)
      for (int groups = c8 + 8 <= groups_n ? test8(chunks_, c8) : test4(chunks_, c8); groups != 0; groups &= groups - 1) {
        const std::size_t first = (c8 + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(groups)))) * kChunk;
        for (int bits = test8(boxes_, first); bits != 0; bits &= bits - 1) {
          const std::size_t at = first + static_cast<std::size_t>(std::countr_zero(static_cast<unsigned>(bits)));
          if (at < n && f(proxies_[at])) return true;
        }
      }
    return false;
  }
  // A segment a + t (b - a), t in [0, 1], for the slab test: per axis the side met first (low or
  // high), the push of both sides outwards by kRayNear, a, and 1 / (b - a) (1e30 along an axis
  // it hardly moves along, as if it moved forwards).
  struct RayQuery {
    int first[3], last[3];
    __m128 grow[3], at[3], inv[3];
  };
  static RayQuery ray_query(const btVector3& a, const btVector3& b) {
    RayQuery q;
    for (int k = 0; k < 3; ++k) {
      const float d = b[k] - a[k];
      const bool back = std::fabs(d) > 1e-30f && d < 0.0f;
      q.first[k] = back ? 3 + k : k;
      q.last[k] = back ? k : 3 + k;
      q.grow[k] = _mm_set1_ps(back ? -kRayNear : kRayNear);
      q.at[k] = _mm_set1_ps(a[k]);
      q.inv[k] = _mm_set1_ps(std::fabs(d) > 1e-30f ? 1.0f / d : 1e30f);
    }
    return q;
  }
  // Boxes by slot, low x, y, z then high x, y, z, each bound of four slots side by side;
  // unused slots meet nothing.
  struct Boxes {
    std::vector<float> f;
    std::size_t size() const { return f.size() / 6; }
    float& at(std::size_t k, std::size_t i) { return f[(i / 4) * 24 + k * 4 + i % 4]; }
    float at(std::size_t k, std::size_t i) const { return f[(i / 4) * 24 + k * 4 + i % 4]; }
    // By whole fours.
    void grow(std::size_t n) {
      const std::size_t from = size();
      f.resize(f.size() + 6 * n);
      for (std::size_t i = from; i < from + n; ++i) clear(i);
    }
    void clear_all() { f.clear(); }
    void clear(std::size_t i) {
      for (std::size_t k = 0; k < 6; ++k) at(k, i) = k < 3 ? kInf : -kInf;
    }
    void copy(std::size_t from, std::size_t to) {
      for (std::size_t k = 0; k < 6; ++k) at(k, to) = at(k, from);
    }
    // Grows box i to hold box j of b.
    void add(std::size_t i, const Boxes& b, std::size_t j) {
      for (std::size_t k = 0; k < 3; ++k) at(k, i) = std::min(at(k, i), b.at(k, j));
      for (std::size_t k = 3; k < 6; ++k) at(k, i) = std::max(at(k, i), b.at(k, j));
    }
    // Which of the four boxes from i (a multiple of four) overlap the query, as Bullet tests two
    // boxes: each low side at most the other's high side, NaN failing.
    int meets4(std::size_t i, const Query& q) const {
      const float* b = f.data() + (i / 4) * 24;
      __m128 m = _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(b), q[3]), _mm_cmpge_ps(_mm_loadu_ps(b + 12), q[0]));
      m = _mm_and_ps(m, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(b + 4), q[4]), _mm_cmpge_ps(_mm_loadu_ps(b + 16), q[1])));
      m = _mm_and_ps(m, _mm_and_ps(_mm_cmple_ps(_mm_loadu_ps(b + 8), q[5]), _mm_cmpge_ps(_mm_loadu_ps(b + 20), q[2])));
      return _mm_movemask_ps(m);
    }
    // Which of the four boxes from i, each grown by kRayNear, the segment crosses (empty boxes,
    // low above high, never).
    int crosses4(std::size_t i, const RayQuery& q) const {
      const float* b = f.data() + (i / 4) * 24;
      __m128 t0 = _mm_setzero_ps(), t1 = _mm_set1_ps(1.0f);
      for (int k = 0; k < 3; ++k) {
        const __m128 near = _mm_sub_ps(_mm_loadu_ps(b + 4 * q.first[k]), q.grow[k]);
        const __m128 far = _mm_add_ps(_mm_loadu_ps(b + 4 * q.last[k]), q.grow[k]);
        t0 = _mm_max_ps(t0, _mm_mul_ps(_mm_sub_ps(near, q.at[k]), q.inv[k]));
        t1 = _mm_min_ps(t1, _mm_mul_ps(_mm_sub_ps(far, q.at[k]), q.inv[k]));
      }
      return _mm_movemask_ps(_mm_cmple_ps(t0, t1));
    }
  };
  static constexpr float kInf = std::numeric_limits<float>::infinity();
  // A box query's eight-lane form: which of the eight boxes from i overlap it, as meets4 lane for
  // lane.
  struct Meets8 {
    __m256 q[6];
    __attribute__((target("avx2"))) static Meets8 of(const Query& q4) {
      Meets8 m;
      for (std::size_t k = 0; k < 6; ++k) m.q[k] = _mm256_set_m128(q4[k], q4[k]);
      return m;
    }
    __attribute__((target("avx2"))) int operator()(const Boxes& b, std::size_t i) const {
      const float* f = b.f.data() + (i / 4) * 24;
      __m256 m = _mm256_and_ps(_mm256_cmp_ps(load(f, 0), q[3], _CMP_LE_OS), _mm256_cmp_ps(load(f, 3), q[0], _CMP_GE_OS));
      m = _mm256_and_ps(m, _mm256_and_ps(_mm256_cmp_ps(load(f, 1), q[4], _CMP_LE_OS), _mm256_cmp_ps(load(f, 4), q[1], _CMP_GE_OS)));
      m = _mm256_and_ps(m, _mm256_and_ps(_mm256_cmp_ps(load(f, 2), q[5], _CMP_LE_OS), _mm256_cmp_ps(load(f, 5), q[2], _CMP_GE_OS)));
      return _mm256_movemask_ps(m);
    }
  };
  // A segment query's eight-lane form, as crosses4 lane for lane.
  struct Crosses8 {
    int first[3], last[3];
    __m256 grow[3], at[3], inv[3];
    __attribute__((target("avx2"))) static Crosses8 of(const RayQuery& q4);
    __attribute__((target("avx2"))) int operator()(const Boxes& b, std::size_t i) const {
      const float* f = b.f.data() + (i / 4) * 24;
      __m256 t0 = _mm256_setzero_ps(), t1 = _mm256_set1_ps(1.0f);
      for (int k = 0; k < 3; ++k) {
        const __m256 near = _mm256_sub_ps(load(f, first[k]), grow[k]);
        const __m256 far = _mm256_add_ps(load(f, last[k]), grow[k]);
        t0 = _mm256_max_ps(t0, _mm256_mul_ps(_mm256_sub_ps(near, at[k]), inv[k]));
        t1 = _mm256_min_ps(t1, _mm256_mul_ps(_mm256_sub_ps(far, at[k]), inv[k]));
      }
      return _mm256_movemask_ps(_mm256_cmp_ps(t0, t1, _CMP_LE_OS));
    }
  };
  // Bound k of the eight boxes from the four at f and the four after them.
  __attribute__((target("avx2"))) static __m256 load(const float* f, int k) {
    return _mm256_set_m128(_mm_loadu_ps(f + 24 + 4 * k), _mm_loadu_ps(f + 4 * k));
  }

  void store(std::size_t slot, const btDbvtVolume& v) {
    const btVector3& lo = v.Mins();
    const btVector3& hi = v.Maxs();
    float* b = boxes_.f.data() + (slot / 4) * 24 + slot % 4;
    float* c = chunks_.f.data() + (slot / kChunk / 4) * 24 + slot / kChunk % 4;
    bool nan = false;
    for (std::size_t k = 0; k < 3; ++k) {
      b[4 * k] = lo[static_cast<int>(k)];
      b[4 * (k + 3)] = hi[static_cast<int>(k)];
      c[4 * k] = std::min(c[4 * k], lo[static_cast<int>(k)]);
      c[4 * (k + 3)] = std::max(c[4 * (k + 3)], hi[static_cast<int>(k)]);
      nan = nan || std::isnan(lo[static_cast<int>(k)]) || std::isnan(hi[static_cast<int>(k)]);
    }
    saw_nan_ = saw_nan_ || nan;
  }

  void search(btDbvtProxy* proxy);
  // A proxy's leaf took a new box: the copy takes it, and its group is made tight later.
  void moved(const btDbvtProxy* p) {
    if (filling_) return;
    const std::size_t slot = slot_of_[id_of(p)];
    store(slot, p->leaf->volume);
    loosen(slot / kChunk);
  }
  // A group whose box may hold more than its members' boxes, made tight at the next pair pass.
  void loosen(std::size_t c) {
    if (c >= is_loose_.size()) is_loose_.resize(c + 1, 0);
    if (is_loose_[c]) return;
    is_loose_[c] = 1;
    loose_.push_back(static_cast<std::uint32_t>(c));
  }
  std::size_t id_of(const btBroadphaseProxy* p) const { return static_cast<std::size_t>(p->m_uniqueId - first_id_); }

  // Neighbours into the same groups, so that a group's box stays small: slots in the order of
  // their boxes' centres along a curve through 16 m squares. Slot order changes no answer.
  void sort_by_place() {
    since_sort_ = 0;
    const std::size_t n = proxies_.size();
    order_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      auto square = [&](std::size_t lo, std::size_t hi) {
        const float c = 0.5f * (boxes_.at(lo, i) + boxes_.at(hi, i)) / 16.0f + 512.0f;
        return c >= 0.0f && c < 1024.0f ? static_cast<std::uint32_t>(c) : 1023u;  // NaN too
      };
      std::uint32_t x = square(0, 3), z = square(2, 5), key = 0;
      for (int b = 0; b < 10; ++b) key |= (((x >> b) & 1u) << (2 * b)) | (((z >> b) & 1u) << (2 * b + 1));
      order_[i] = {key, static_cast<std::uint32_t>(i)};
    }
    std::sort(order_.begin(), order_.end());
    unsorted_boxes_.f = boxes_.f;
    unsorted_proxies_ = proxies_;
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t from = order_[i].second;
      proxies_[i] = unsorted_proxies_[from];
      for (std::size_t k = 0; k < 6; ++k) boxes_.at(k, i) = unsorted_boxes_.at(k, from);
      slot_of_[id_of(proxies_[i])] = static_cast<std::uint32_t>(i);
    }
    for (std::size_t c = 0; c < chunks_.size(); ++c) loosen(c);
  }

  KorPairCache* pairs_;
  std::vector<btDbvtProxy*> proxies_;
  Boxes boxes_;   // by slot, in whole groups
  Boxes chunks_;  // each group's box, holding its members' (in fours)
  std::vector<std::uint32_t> slot_of_;  // by proxy id, from first_id_
  int first_id_ = 0;
  std::vector<btDbvtProxy*> met_, settling_;  // scratch
  std::vector<std::uint32_t> loose_;          // groups to make tight, each once
  std::vector<std::uint8_t> is_loose_;        // by group
  std::vector<std::pair<std::uint32_t, std::uint32_t>> order_;
  Boxes unsorted_boxes_;  // scratch of sort_by_place: the copy before it
  std::vector<btDbvtProxy*> unsorted_proxies_;
  int since_sort_ = 0;  // steps
  // A box with a NaN may leave inner boxes that no longer hold their leaves: the walks then.
  bool saw_nan_ = false;
  bool filling_ = false;  // see begin_fill
};

KorBroadphase::Crosses8 KorBroadphase::Crosses8::of(const RayQuery& q4) {
  Crosses8 c;
  for (int k = 0; k < 3; ++k) {
    c.first[k] = q4.first[k];
    c.last[k] = q4.last[k];
    c.grow[k] = _mm256_set_m128(q4.grow[k], q4.grow[k]);
    c.at[k] = _mm256_set_m128(q4.at[k], q4.at[k]);
    c.inv[k] = _mm256_set_m128(q4.inv[k], q4.inv[k]);
  }
  return c;
}

void KorBroadphase::search(btDbvtProxy* proxy) {
  if (!saw_nan_ && !filling_) {
    const btVector3& lo = proxy->leaf->volume.Mins();
    const btVector3& hi = proxy->leaf->volume.Maxs();
    Query q;
    for (int k = 0; k < 3; ++k) {
      q[static_cast<std::size_t>(k)] = _mm_set1_ps(lo[k]);
      q[static_cast<std::size_t>(3 + k)] = _mm_set1_ps(hi[k]);
    }
    met_.clear();
    auto test4 = [&](const Boxes& boxes, std::size_t i) { return boxes.meets4(i, q); };
    auto meet = [&](btDbvtProxy* o) {
      met_.push_back(o);
      return false;
    };
    if (g_box_eight) any_slot_eight(Meets8::of(q), test4, meet);
    else any_slot(test4, meet);
    int count = 0;
    bool fresh = false;
    for (btDbvtProxy* o : met_) {
      if (o == proxy) continue;
      ++count;
      btBroadphaseProxy* pa = o;
      btBroadphaseProxy* pb = proxy;
      if (pa->m_uniqueId > pb->m_uniqueId) std::swap(pa, pb);
      if (pairs_->needsBroadphaseCollision(pa, pb) && !pairs_->findPair(pa, pb)) {
        fresh = true;
        break;
      }
    }
    if (!fresh) {
      m_newpairs += count;
      return;
    }
  }
  PairAdder adder;
  adder.bp = this;
  m_sets[1].collideTTpersistentStack(m_sets[1].m_root, proxy->leaf, adder);
  m_sets[0].collideTTpersistentStack(m_sets[0].m_root, proxy->leaf, adder);
}

// The proxies a box overlaps, in the tree's walk order.
struct LeafList : btDbvt::ICollide {
  btAlignedObjectArray<btDbvtProxy*> proxies;
  void Process(const btDbvtNode* n) override { proxies.push_back(static_cast<btDbvtProxy*>(n->data)); }
};

// Damping of any size (Bullet clamps to 1 and uses another law) and the linear speed cap,
// applied to the solved velocities before Bullet integrates positions.
class KorDynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  KorDynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c,
                   PhysicsEngine* e)
      : btDiscreteDynamicsWorld(d, b, s, c), engine_(e) {}

  // Every object out of the world at once, once the pair cache is empty: as removing them one
  // by one leaves it (empty trees, lists and stages), but the trees go whole instead of leaf by
  // leaf. Removing an object afterwards finds nothing left to do.
  void forget_all_objects();

  // addRigidBody and then updateSingleAabb, as a body enters a build, for less work: see
  // addCollisionObject. The body's state is set before, so that both boxes are the ones the
  // update would see.
  void add_settled(btRigidBody* rb, int group, int mask);

  void addCollisionObject(btCollisionObject* o, int group, int mask) override;

 protected:
  struct Settle {
    btVector3 lo, hi;    // the shape's box, as addCollisionObject computes it
    btVector3 lo1, hi1;  // the box updateSingleAabb would give
  };
  std::optional<Settle> settle_;
  LeafList found_;  // scratch of addCollisionObject

  void integrateTransforms(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) {
      btRigidBody* b = m_nonStaticRigidBodies[i];
      if (!b->isActive() || b->isStaticOrKinematicObject()) continue;
      const PhysicsEngine::BodyObject& o = engine_->bodies_[static_cast<std::size_t>(b->getUserIndex2())];
      btVector3 v = b->getLinearVelocity() * (1.0f / (1.0f + dt * o.linear_damping));
      btVector3 w = b->getAngularVelocity() * (1.0f / (1.0f + dt * o.angular_damping));
      float speed = v.length();
      if (speed > physics::kMaxLinearSpeed) v *= physics::kMaxLinearSpeed / speed;
      b->setLinearVelocity(v);
      b->setAngularVelocity(w);
    }
    btDiscreteDynamicsWorld::integrateTransforms(dt);
  }

  // With no swept body (no motion threshold set) Bullet's pass here only resets the hit
  // fractions: the predicted moves it works out are thrown away.
  void createPredictiveContacts(btScalar dt) override {
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i)
      if (m_nonStaticRigidBodies[i]->getCcdSquareMotionThreshold() != 0.0f) {
        btDiscreteDynamicsWorld::createPredictiveContacts(dt);
        return;
      }
    releasePredictiveContacts();
    for (int i = 0; i < m_nonStaticRigidBodies.size(); ++i) m_nonStaticRigidBodies[i]->setHitFraction(1.0f);
  }

 private:
  PhysicsEngine* engine_;
};

void KorDynamicsWorld::add_settled(btRigidBody* rb, int group, int mask) {
  auto* bp = static_cast<btDbvtBroadphase*>(getBroadphase());
  if (!rb->getCollisionShape()) {
    addRigidBody(rb, group, mask);
    return;
  }
  // The box updateSingleAabb gives: the shape's box grown by the contact threshold, and by the
  // box at the interpolated transform for moving dynamic bodies.
  btVector3 lo, hi;
  rb->getCollisionShape()->getAabb(rb->getWorldTransform(), lo, hi);
  const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold, gContactBreakingThreshold);
  btVector3 lo1 = lo - threshold, hi1 = hi + threshold;
  if (getDispatchInfo().m_useContinuous && !rb->isStaticOrKinematicObject()) {
    btVector3 lo2, hi2;
    rb->getCollisionShape()->getAabb(rb->getInterpolationWorldTransform(), lo2, hi2);
    lo1.setMin(lo2 - threshold);
    hi1.setMax(hi2 + threshold);
  }
  // Only where the update surely moves the leaf (it grows the box on every side) into a tree
  // whose other set is empty, as in a build; otherwise the two calls themselves.
  const bool grows = lo1.x() < lo.x() && lo1.y() < lo.y() && lo1.z() < lo.z() && hi1.x() > hi.x() &&
                     hi1.y() > hi.y() && hi1.z() > hi.z();
  if (!grows || bp->m_deferedcollide || bp->m_sets[1].m_root || !((hi1 - lo1).length2() < btScalar(1e12))) {
    addRigidBody(rb, group, mask);
    updateSingleAabb(rb);
    return;
  }
  settle_ = Settle{lo, hi, lo1, hi1};
  addRigidBody(rb, group, mask);
  settle_.reset();
}

// With a settled body: createProxy puts the leaf at the box the exact box gets and finds its
// pairs against the tree; setAabb then sees the grown box not contained, moves the leaf (out and
// back in from the root, which leaves the tree as if it had gone in there at once) and finds the
// pairs of the grown box. Here the leaf goes in once at the final box, and one walk of it finds
// both lists: those overlapping the exact box first, then the others, each in walk order (the
// leaf's place does not change the order of the other leaves).
void KorDynamicsWorld::addCollisionObject(btCollisionObject* o, int group, int mask) {
  if (!settle_) {
    btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    return;
  }
  const Settle s = *settle_;
  auto* bp = static_cast<btDbvtBroadphase*>(getBroadphase());
  o->setWorldArrayIndex(m_collisionObjects.size());
  m_collisionObjects.push_back(o);
  // The leaf's box as setAabb makes it: the margin, then the motion prediction (zero unless set).
  ATTRIBUTE_ALIGNED16(btDbvtVolume) leaf = btDbvtVolume::FromMM(s.lo1, s.hi1);
  btVector3 velocity = ((s.hi - s.lo) / 2) * bp->m_prediction;
  for (int i = 0; i < 3; ++i)
    if (s.lo1[i] - s.lo[i] < 0) velocity[i] = -velocity[i];
  leaf.Expand(btVector3(gDbvtMargin, gDbvtMargin, gDbvtMargin));
  leaf.SignedExpand(velocity);
  bp->m_deferedcollide = true;
  auto* proxy = static_cast<btDbvtProxy*>(bp->createProxy(leaf.Mins(), leaf.Maxs(), o->getCollisionShape()->getShapeType(),
                                                          o, group, mask, m_dispatcher1));
  bp->m_deferedcollide = false;
  o->setBroadphaseHandle(proxy);
  proxy->m_aabbMin = s.lo1;
  proxy->m_aabbMax = s.hi1;
  ++bp->m_updates_call;
  ++bp->m_updates_done;
  bp->m_needcleanup = true;
  LeafList& found = found_;
  found.proxies.resize(0);
  bp->m_sets[0].collideTV(bp->m_sets[0].m_root, leaf, found);
  const ATTRIBUTE_ALIGNED16(btDbvtVolume) exact = btDbvtVolume::FromMM(s.lo, s.hi);
  btOverlappingPairCache* pairs = bp->getOverlappingPairCache();
  int near = 0, far = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < found.proxies.size(); ++i) {
      btDbvtProxy* other = found.proxies[i];
      if (other == proxy || Intersect(other->leaf->volume, exact) != (pass == 0)) continue;
      pairs->addOverlappingPair(other, proxy);
      ++(pass == 0 ? near : far);
    }
  }
  // Every call of Bullet's pair callback counts, found before or not.
  bp->m_newpairs += 2 * near + far;
}

void KorDynamicsWorld::forget_all_objects() {
  auto* bp = static_cast<btDbvtBroadphase*>(getBroadphase());
  btAssert(bp->getOverlappingPairCache()->getNumOverlappingPairs() == 0);
  for (int i = 0; i < m_collisionObjects.size(); ++i) {
    btCollisionObject* o = m_collisionObjects[i];
    btAlignedFree(o->getBroadphaseHandle());  // as destroyProxy frees it
    o->setBroadphaseHandle(nullptr);
    o->setWorldArrayIndex(-1);
  }
  static_cast<KorBroadphase*>(bp)->forget_proxies();
  m_collisionObjects.resize(0);
  m_nonStaticRigidBodies.resize(0);
  for (btDbvt& set : bp->m_sets) {
    set.clear();
    set.m_leaves = 0;
  }
  for (btDbvtProxy*& root : bp->m_stageRoots) root = nullptr;
  bp->m_needcleanup = true;
}

// ---- engine --------------------------------------------------------------------------------

PhysicsEngine::PhysicsEngine() {
  physics_memory::install();
  install_callbacks();
  config_ = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher_ = std::make_unique<KorDispatcher>(config_.get());
  pairs_ = std::make_unique<KorPairCache>();
  broadphase_ = std::make_unique<KorBroadphase>(pairs_.get());
  solver_ = std::make_unique<KorSolver>();
  static ConvexTerrainAlgorithm::CreateFunc terrain_second(false), terrain_first(true);
  for (int type : {BOX_SHAPE_PROXYTYPE, CONVEX_HULL_SHAPE_PROXYTYPE, CYLINDER_SHAPE_PROXYTYPE}) {
    dispatcher_->registerCollisionCreateFunc(type, TERRAIN_SHAPE_PROXYTYPE, &terrain_second);
    dispatcher_->registerCollisionCreateFunc(TERRAIN_SHAPE_PROXYTYPE, type, &terrain_first);
  }
  world_ = std::make_unique<KorDynamicsWorld>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get(),
                                              this);
  world_->setGravity(bt(physics::kGravity));
  // Static objects only change through us, and we update their boxes then.
  world_->setForceUpdateAllAabbs(false);
  fixed_ = std::make_unique<btRigidBody>(0.0f, nullptr, nullptr);
}

PhysicsEngine::~PhysicsEngine() {
  clear();
  for (void* mem : rb_memory_) btAlignedFree(mem);
  for (Cell& c : cells_) delete c.compound;
  for (Cell& c : spare_cells_) delete c.compound;
  for (CachedShape& e : shapes_) delete e.shape;
}

void PhysicsEngine::ensure_built(const Physics& p) {
  if (!live_) build(p);
}

// Rigid bodies are rebuilt in memory kept from the last build.
btRigidBody* PhysicsEngine::new_rb(float mass, btCollisionShape* shape, glm::vec3 inertia, const btTransform& start) {
  btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, bt(inertia));
  info.m_startWorldTransform = start;
  void* mem;
  if (rb_memory_.empty()) {
    mem = btAlignedAlloc(sizeof(btRigidBody), 16);
  } else {
    mem = rb_memory_.back();
    rb_memory_.pop_back();
  }
  return new (mem) btRigidBody(info);
}

void PhysicsEngine::free_rb(btRigidBody*& rb) {
  if (!rb) return;
  world_->removeRigidBody(rb);
  rb->~btRigidBody();
  rb_memory_.push_back(rb);
  rb = nullptr;
}

void PhysicsEngine::clear() {
  for (JointObject& j : joints_) {
    if (j.c) {
      world_->removeConstraint(j.c);
      delete j.c;
    }
  }
  joints_.clear();
  // Drop every pair first: removing proxies one by one would search the whole pair list for each.
  pairs_->drop_all(dispatcher_.get());
  world_->forget_all_objects();
  // The cells and their members stay for a build that keeps them; fixed colliders added since
  // (each with an object of its own) do not.
  for (Cell& c : cells_) free_rb(c.rb);
  for (CellMember& m : members_) {
    if (m.rb) {
      free_rb(m.rb);
      m = CellMember{};
    }
  }
  // The body records stay, empty, for the next build to fill without allocating again; those of
  // fixed bodies in cells stay as they are, with the cells.
  for (std::size_t i = 0; i < bodies_.size(); ++i)
    if (!(bodies_[i].built && !bodies_[i].rb)) destroy_body(static_cast<std::uint32_t>(i));
  free_rb(terrain_);
  free_retired();
  broadphase_->resetPool(dispatcher_.get());
  solver_->reset();
  live_ = false;
}

void PhysicsEngine::build(const Physics& p) {
  // Unless a collider or a fixed body changed since the last build, the cells, their members,
  // the fixed bodies' records and the shapes are already what this build would make of them.
  const bool same_fixed = built_fixed_ != 0 && built_fixed_ == p.fixed_revision();
  clear();
  live_ = true;
  broadphase_->begin_fill();
  if (!same_fixed) place_fixed(p);
  add_terrain(p);
  // When no two fixed objects pass the group test (either way round), the pair search each
  // runs as it goes in can add nothing: it is skipped. Only Bullet's count of such searches'
  // calls is smaller; that count is read just as a floor on how many pairs the next cleanup
  // checks, and stays above the number of pairs (each was added by one counted call), so the
  // cleanup checks them all either way.
  const Collider& ground = p.collider(p.terrain_collider);
  std::vector<std::pair<int, int>> groups = {{static_cast<int>(ground.memberships), static_cast<int>(ground.filter)}};
  for (const Cell& cell : cells_) {
    std::pair<int, int> g{static_cast<int>(cell.key.memberships), static_cast<int>(cell.key.filter)};
    if (std::find(groups.begin(), groups.end(), g) == groups.end()) groups.push_back(g);
  }
  bool statics_pair = false;
  for (auto [g1, m1] : groups)
    for (auto [g2, m2] : groups) statics_pair = statics_pair || ((g1 & m2) && (g2 & m1));
  broadphase_->m_deferedcollide = !statics_pair;
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    Cell& cell = cells_[i];
    cell.rb = new_rb(0.0f, cell.compound, glm::vec3(0.0f), bt(Pose{}));
    cell.rb->setUserIndex(kCellObject);
    cell.rb->setUserIndex2(static_cast<int>(i));
    cell.rb->setCollisionFlags(cell.rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    world_->addRigidBody(cell.rb, static_cast<int>(cell.key.memberships), static_cast<int>(cell.key.filter));
  }
  broadphase_->m_deferedcollide = false;
  const auto& bodies = p.bodies();
  bodies_.resize(bodies.slot_count());
  // Kept records (fixed bodies in cells) are the only built ones here.
  for (std::size_t i = 0; i < bodies.slot_count(); ++i)
    if (bodies.slot(i).value && !bodies_[i].built) create_body(p, bodies.handle_at(i), true);
  const auto& joints = p.joints();
  joints_.resize(joints.slot_count());
  for (std::size_t i = 0; i < joints.slot_count(); ++i)
    if (joints.slot(i).value) create_joint(p, joints.handle_at(i));
  if (!same_fixed) sweep_shapes(p);
  built_fixed_ = p.fixed_revision();
  broadphase_->end_fill();
}

// The fixed colliders into cells, in collider slot order, with the cells of the last build
// reused where unchanged; the records of fixed bodies in cells are made again after this.
void PhysicsEngine::place_fixed(const Physics& p) {
  spare_cells_ = std::move(cells_);
  cells_.clear();
  for (auto& here : cell_lookup_) here.clear();
  members_.clear();
  for (BodyObject& o : bodies_)
    if (o.built) reset(o);
  const auto& cols = p.colliders();
  members_.resize(cols.slot_count());
  std::vector<std::vector<btTransform>>& placed = placed_;
  for (auto& list : placed) list.clear();
  cells_.reserve(spare_cells_.size());
  for (std::size_t i = 0; i < cols.slot_count(); ++i) {
    const auto& s = cols.slot(i);
    if (!s.value || i == p.terrain_collider.index) continue;
    if (s.value->parent && p.body(*s.value->parent).type != BodyType::Fixed) continue;
    ColliderHandle h = cols.handle_at(i);
    Pose pose = p.collider_pose(h);
    glm::vec3 lo, hi;
    s.value->shape->world_aabb(pose, lo, hi);
    glm::vec3 c = 0.5f * (lo + hi);
    const float size = kHeightfieldSpan / kCellsPerSide;
    int cx = std::clamp(sat_floor<int>((c.x + 0.5f * kHeightfieldSpan) / size), 0, kCellsPerSide - 1);
    int cz = std::clamp(sat_floor<int>((c.z + 0.5f * kHeightfieldSpan) / size), 0, kCellsPerSide - 1);
    const CellKey key{cx, cz, s.value->memberships, s.value->filter};
    std::vector<std::pair<CellKey, int>>& here = cell_lookup_[static_cast<std::size_t>(cz * kCellsPerSide + cx)];
    auto it = std::find_if(here.begin(), here.end(), [&](const auto& e) { return e.first == key; });
    if (it == here.end()) {
      Cell cell;
      cell.key = key;
      // Cells come in the same order build after build: room for as many as last time.
      if (cells_.size() < spare_cells_.size()) {
        cell.children.reserve(spare_cells_[cells_.size()].children.size());
        cell.shapes.reserve(spare_cells_[cells_.size()].shapes.size());
      }
      here.emplace_back(key, static_cast<int>(cells_.size()));
      it = here.end() - 1;
      cells_.push_back(std::move(cell));
      if (placed.size() < cells_.size()) placed.emplace_back();
    }
    const int cell = it->second;
    const std::size_t ci = static_cast<std::size_t>(cell);
    cells_[ci].children.push_back(h);
    cells_[ci].shapes.push_back(child_shape(*s.value, h));
    placed[ci].push_back(bt(pose * shape_offset(*s.value->shape)));
    members_[i] = CellMember{cell, h.generation, nullptr, nullptr};
  }
  for (std::size_t i = 0; i < cells_.size(); ++i) {
    Cell& cell = cells_[i];
    // A cell untouched since the last build, with the same colliders in the same places, is
    // already the compound a fresh build would make. (Colliders and fixed bodies can move while
    // the engine is dropped, which leaves no mark on the cell.)
    auto same_places = [&](const btCompoundShape& c) {
      for (std::size_t k = 0; k < placed[i].size(); ++k)
        if (!same_bits(c.getChildTransform(static_cast<int>(k)), placed[i][k])) return false;
      return true;
    };
    if (i < spare_cells_.size() && spare_cells_[i].compound && !spare_cells_[i].touched &&
        spare_cells_[i].key == cell.key && spare_cells_[i].children == cell.children &&
        spare_cells_[i].shapes == cell.shapes && same_places(*spare_cells_[i].compound)) {
      cell.compound = spare_cells_[i].compound;
      spare_cells_[i].compound = nullptr;
    } else {
      cell.compound = new btCompoundShape(true, static_cast<int>(cell.children.size()));
      for (std::size_t k = 0; k < cell.children.size(); ++k) cell.compound->addChildShape(placed[i][k], cell.shapes[k]);
    }
  }
  for (Cell& c : spare_cells_) delete c.compound;
  spare_cells_.clear();
}

// Collider shapes outlive rebuilds: a collider whose slot and shape are unchanged keeps its
// Bullet shape, which has no state of its own beyond the geometry.
btCollisionShape* PhysicsEngine::child_shape(const Collider& c, ColliderHandle h) {
  if (h.index >= shapes_.size()) shapes_.resize(h.index + 1);
  CachedShape& e = shapes_[h.index];
  if (!e.shape || e.generation != h.generation || e.source != c.shape) {
    if (e.shape) retired_.push_back({e.shape, std::move(e.source)});
    e = CachedShape{h.generation, c.shape, make_shape(*c.shape).release()};
  }
  tag_shape(e.shape, h.index, c);
  if (h.index >= tags_.size()) tags_.resize(h.index + 1);
  tags_[h.index] = PairTag{c.memberships, c.filter, c.filter_contacts, c.parent};
  return e.shape;
}

void PhysicsEngine::free_retired() {
  for (auto& r : retired_) delete r.first;
  retired_.clear();
}

// After a build: shapes of colliders that are gone.
void PhysicsEngine::sweep_shapes(const Physics& p) {
  const auto& cols = p.colliders();
  for (std::size_t i = 0; i < shapes_.size(); ++i) {
    CachedShape& e = shapes_[i];
    if (!e.shape) continue;
    const Collider* c = i < cols.slot_count() ? p.try_collider(cols.handle_at(i)) : nullptr;
    if (c && cols.handle_at(i).generation == e.generation && c->shape == e.source) continue;
    retired_.push_back({e.shape, std::move(e.source)});
    e = CachedShape{};
  }
}

void PhysicsEngine::add_terrain(const Physics& p) {
  const Collider& c = p.collider(p.terrain_collider);
  terrain_ = new_rb(0.0f, child_shape(c, p.terrain_collider), glm::vec3(0.0f), bt(Pose{}));
  terrain_->setWorldTransform(bt(c.local * shape_offset(*c.shape)));
  terrain_->setFriction(c.friction);
  terrain_->setRestitution(c.restitution);
  terrain_->setUserIndex(kTerrainObject);
  terrain_->setUserIndex2(static_cast<int>(p.terrain_collider.index));
  terrain_->setCollisionFlags(terrain_->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  world_->addRigidBody(terrain_, static_cast<int>(c.memberships), static_cast<int>(c.filter));
  terrain_handle_ = p.terrain_collider;
}

void PhysicsEngine::create_body(const Physics& p, BodyHandle h, bool in_cells) {
  const Body& b = p.body(h);
  if (h.index >= bodies_.size()) bodies_.resize(h.index + 1);
  BodyObject& o = bodies_[h.index];
  reset(o);
  o.built = true;
  o.generation = h.generation;
  o.type = b.type;
  o.children.assign(b.colliders.begin(), b.colliders.end());
  if (b.type == BodyType::Fixed && in_cells) {
    o.built_pose = b.pose;
    return;
  }
  const BodyMass& m = b.mass_props;
  bool dynamic = b.is_dynamic() && m.mass > 0.0f;
  o.moves_as_kinematic = b.is_kinematic() || (b.is_dynamic() && !dynamic);
  o.com = Pose{m.local_com, m.principal};
  Pose to_com = inverse(o.com);
  std::uint32_t memberships = 0, filter = 0;
  Pose single;
  if (b.colliders.size() == 1) {
    const Collider& c = p.collider(b.colliders[0]);
    single = to_com * c.local * shape_offset(*c.shape);
  }
  if (b.colliders.empty()) {
    o.shape = new btEmptyShape();
    o.owns_shape = true;
  } else if (b.colliders.size() == 1 && single == Pose{}) {
    // One centred collider: its shape alone is much cheaper in the narrow phase.
    const Collider& c = p.collider(b.colliders[0]);
    o.shape = child_shape(c, b.colliders[0]);
    memberships = c.memberships;
    filter = c.filter;
  } else {
    auto* compound = new btCompoundShape(true, static_cast<int>(b.colliders.size()));
    for (ColliderHandle ch : b.colliders) {
      const Collider& c = p.collider(ch);
      btCollisionShape* s = child_shape(c, ch);
      compound->addChildShape(bt(b.colliders.size() == 1 ? single : to_com * c.local * shape_offset(*c.shape)), s);
      o.child_shapes.push_back(s);
      memberships |= c.memberships;
      filter |= c.filter;
    }
    o.shape = compound;
    o.owns_shape = true;
  }
  glm::vec3 inertia(0.0f);
  if (dynamic)
    for (int i = 0; i < 3; ++i)
      inertia[i] = m.inv_principal_inertia[i] > 0.0f ? 1.0f / m.inv_principal_inertia[i] : 0.0f;
  const btTransform world = bt(b.pose * o.com);
  o.rb = new_rb(dynamic ? m.mass : 0.0f, o.shape, inertia, world);
  o.rb->setUserIndex(kBodyObject);
  o.rb->setUserIndex2(static_cast<int>(h.index));
  int flags = o.rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (o.moves_as_kinematic)
    flags = (flags & ~btCollisionObject::CF_STATIC_OBJECT) | btCollisionObject::CF_KINEMATIC_OBJECT;
  o.rb->setCollisionFlags(flags);
  o.rb->setFlags(o.rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
  if (in_cells) {
    // In a build: the state first, then the body goes in where its box update would put it.
    set_state(p, h, &world);
    world_->add_settled(o.rb, static_cast<int>(memberships), static_cast<int>(filter));
    return;
  }
  world_->addRigidBody(o.rb, static_cast<int>(memberships), static_cast<int>(filter));
  push_state(p, h);
}

void PhysicsEngine::push_state(const Physics& p, BodyHandle h) {
  btRigidBody* rb = bodies_[h.index].rb;
  if (!rb) return;
  const btTransform before = rb->getWorldTransform();
  const bool awake = rb->getActivationState() == DISABLE_DEACTIVATION;
  const bool untouched = set_state(p, h);
  // A kinematic body left where the step put it (a pose followed before its next target) keeps
  // the box it has: the broadphase would only count the call and list the proxy in the current
  // stage, which the step's own box update does before the stages are read.
  const auto* proxy = static_cast<const btDbvtProxy*>(rb->getBroadphaseHandle());
  if (bodies_[h.index].moves_as_kinematic && awake && proxy && proxy->stage != btDbvtBroadphase::STAGECOUNT &&
      (untouched || same_bits(before, rb->getWorldTransform()))) {
    ++broadphase_->m_updates_call;
    return;
  }
  world_->updateSingleAabb(rb);
}

// Whether pushing `pose` to a kinematic body would write back what it holds but its world
// inertia: the world transform is the one this pose gave when placed, the interpolation transform
// is the world transform, the interpolation velocities are the velocities and the activation
// state is the one the push sets. Each is compared whole, padding included, as the push copies it.
bool PhysicsEngine::unchanged_push(const BodyObject& o, const Pose& pose) const {
  static_assert(sizeof(btTransform) == sizeof(o.placed_world) && sizeof(btVector3) == 4 * sizeof(float));
  static_assert(sizeof(Pose) == 7 * sizeof(float));
  const btRigidBody& rb = *o.rb;
  return o.placed && std::memcmp(&pose, &o.placed_pose, sizeof(Pose)) == 0 &&
         std::memcmp(&rb.getWorldTransform(), o.placed_world.data(), sizeof(btTransform)) == 0 &&
         std::memcmp(&rb.getInterpolationWorldTransform(), &rb.getWorldTransform(), sizeof(btTransform)) == 0 &&
         std::memcmp(&rb.getInterpolationLinearVelocity(), &rb.getLinearVelocity(), sizeof(btVector3)) == 0 &&
         std::memcmp(&rb.getInterpolationAngularVelocity(), &rb.getAngularVelocity(), sizeof(btVector3)) == 0 &&
         rb.isKinematicObject() && rb.getActivationState() == DISABLE_DEACTIVATION && rb.getBroadphaseHandle();
}

void PhysicsEngine::place(BodyObject& o, const Pose& pose, const btTransform& world) {
  o.placed = true;
  o.placed_pose = pose;
  std::memcpy(o.placed_world.data(), &world, sizeof(btTransform));
}

bool PhysicsEngine::set_state(const Physics& p, BodyHandle h, const btTransform* world) {
  const Body& b = p.body(h);
  BodyObject& o = bodies_[h.index];
  btRigidBody* rb = o.rb;
  o.linear_damping = b.linear_damping;
  o.angular_damping = b.angular_damping;
  if (o.moves_as_kinematic && skip_unchanged_pushes && unchanged_push(o, b.pose)) {
    // The step moves the world transform without the world inertia, which the push renews.
    rb->updateInertiaTensor();
    return true;
  }
  rb->setCenterOfMassTransform(world ? *world : bt(b.pose * o.com));
  if (o.moves_as_kinematic) {
    rb->forceActivationState(DISABLE_DEACTIVATION);
    place(o, b.pose, rb->getWorldTransform());
  } else if (!rb->isStaticObject()) {
    rb->setLinearVelocity(bt(b.linvel));
    rb->setAngularVelocity(bt(b.angvel));
    rb->setGravity(bt(physics::kGravity * b.gravity_scale));
    rb->forceActivationState(b.sleeping ? ISLAND_SLEEPING : b.wants_sleep ? WANTS_DEACTIVATION : ACTIVE_TAG);
    rb->setDeactivationTime(b.sleep_timer);
  }
  return false;
}

void PhysicsEngine::destroy_body(std::uint32_t index) {
  if (index >= bodies_.size()) return;
  BodyObject& o = bodies_[index];
  if (!o.built) return;
  if (o.rb) {
    free_rb(o.rb);
    if (o.owns_shape) delete o.shape;
  } else {
    for (ColliderHandle ch : o.children)
      if (ch.index < members_.size() && members_[ch.index].generation == ch.generation) remove_member(ch.index);
  }
  reset(o);
}

// An empty record, as BodyObject{} makes it, that keeps its lists' room.
void PhysicsEngine::reset(BodyObject& o) {
  o.built = false;
  o.generation = 0;
  o.type = BodyType::Dynamic;
  o.moves_as_kinematic = false;
  o.rb = nullptr;
  o.shape = nullptr;
  o.owns_shape = false;
  o.child_shapes.clear();
  o.children.clear();
  o.com = Pose{};
  o.built_pose = Pose{};
  o.linear_damping = 0.0f;
  o.angular_damping = 0.0f;
  o.placed = false;
}

void PhysicsEngine::remove_member(std::uint32_t index) {
  CellMember& m = members_[index];
  if (m.rb) {
    free_rb(m.rb);
  } else if (m.cell >= 0) {
    Cell& cell = cells_[static_cast<std::size_t>(m.cell)];
    auto it = std::find_if(cell.children.begin(), cell.children.end(),
                           [&](ColliderHandle h) { return h.index == index; });
    if (it != cell.children.end()) {
      // Bullet moves the last child into the freed place; mirror it.
      std::size_t k = static_cast<std::size_t>(it - cell.children.begin());
      cell.compound->removeChildShapeByIndex(static_cast<int>(k));
      cell.touched = true;
      cell.compound->recalculateLocalAabb();
      cell.shapes[k] = cell.shapes.back();
      cell.shapes.pop_back();
      cell.children[k] = cell.children.back();
      cell.children.pop_back();
      world_->updateSingleAabb(cell.rb);
    }
  }
  m = CellMember{};
}

void PhysicsEngine::add_loner(const Physics& p, ColliderHandle h) {
  const Collider& c = p.collider(h);
  if (h.index >= members_.size()) members_.resize(h.index + 1);
  CellMember& m = members_[h.index];
  m.generation = h.generation;
  m.shape = child_shape(c, h);
  m.rb = new_rb(0.0f, m.shape, glm::vec3(0.0f), bt(Pose{}));
  m.rb->setWorldTransform(bt(c.local * shape_offset(*c.shape)));
  m.rb->setFriction(c.friction);
  m.rb->setRestitution(c.restitution);
  m.rb->setUserIndex(kColliderObject);
  m.rb->setUserIndex2(static_cast<int>(h.index));
  m.rb->setCollisionFlags(m.rb->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
  world_->addRigidBody(m.rb, static_cast<int>(c.memberships), static_cast<int>(c.filter));
}

void PhysicsEngine::body_changed(const Physics& p, BodyHandle h, bool structure) {
  if (!live_) return;
  if (h.index >= bodies_.size()) bodies_.resize(h.index + 1);
  BodyObject& o = bodies_[h.index];
  const Body* b = p.try_body(h);
  bool same = o.built && o.generation == h.generation;
  if (!b) {
    if (same) {
      joints_of(p, h, false);
      destroy_body(h.index);
    }
    return;
  }
  bool kinematic_now = b->is_kinematic() || (b->is_dynamic() && !(b->mass_props.mass > 0.0f));
  bool moved_fixed = same && !o.rb && b->pose != o.built_pose;
  if (same && !structure && !moved_fixed && o.type == b->type && o.moves_as_kinematic == kinematic_now) {
    push_state(p, h);
    return;
  }
  joints_of(p, h, false);
  if (o.built) destroy_body(h.index);
  // Fixed bodies changed after the build get an object of their own.
  create_body(p, h, false);
  joints_of(p, h, true);
}

void PhysicsEngine::collider_changed(const Physics& p, ColliderHandle h) {
  if (!live_) return;
  if (h == terrain_handle_ || h.index == terrain_handle_.index) {
    const Collider* c = p.try_collider(h);
    if (!c) return;
    terrain_->setCollisionShape(child_shape(*c, h));
    terrain_->setWorldTransform(bt(c->local * shape_offset(*c->shape)));
    // The old shape's collision algorithms must go with it.
    world_->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(terrain_->getBroadphaseHandle(),
                                                                            dispatcher_.get());
    world_->updateSingleAabb(terrain_);
    return;
  }
  if (h.index < members_.size() && (members_[h.index].rb || members_[h.index].cell >= 0)) remove_member(h.index);
  const Collider* c = p.try_collider(h);
  if (c && !c->parent) add_loner(p, h);
}

namespace {

void set_axes(btGeneric6DofSpring2Constraint& c, const Joint& j) {
  for (int i = 0; i < 6; ++i) {
    const JointAxis& ax = j.axes[static_cast<std::size_t>(i)];
    bool locked = (j.locked_axes >> i) & 1u;
    if (locked) c.setLimit(i, 0.0f, 0.0f);
    else if (ax.limited) c.setLimit(i, ax.min, ax.max);
    else c.setLimit(i, 1.0f, -1.0f);  // free
    const bool spring = !locked && ax.motor;
    c.enableSpring(i, spring);
    if (spring) {
      c.setStiffness(i, ax.stiffness);
      c.setDamping(i, ax.damping);
      c.setEquilibriumPoint(i, ax.target);
    }
  }
}

}  // namespace

std::pair<btRigidBody*, btTransform> PhysicsEngine::joint_side(const Physics& p, BodyHandle bh,
                                                               const Pose& frame) const {
  const BodyObject& o = bodies_[bh.index];
  if (o.rb) return {o.rb, bt(inverse(o.com) * frame)};
  return {fixed_.get(), bt(p.body(bh).pose * frame)};
}

void PhysicsEngine::create_joint(const Physics& p, JointHandle h) {
  const Joint& j = p.joint(h);
  auto [ra, fa] = joint_side(p, j.body1, j.frame1);
  auto [rb, fb] = joint_side(p, j.body2, j.frame2);
  if (h.index >= joints_.size()) joints_.resize(h.index + 1);
  if (ra == fixed_.get() && rb == fixed_.get()) return;
  auto* c = new btGeneric6DofSpring2Constraint(*ra, *rb, fa, fb, RO_XYZ);
  set_axes(*c, j);
  auto feedback = std::make_shared<btJointFeedback>();
  c->setJointFeedback(feedback.get());
  c->enableFeedback(true);
  world_->addConstraint(c, !j.contacts_enabled);
  joints_[h.index] = JointObject{c, h.generation, std::move(feedback), j.contacts_enabled};
}

void PhysicsEngine::destroy_joint(std::uint32_t index) {
  if (index >= joints_.size() || !joints_[index].c) return;
  world_->removeConstraint(joints_[index].c);
  delete joints_[index].c;
  joints_[index] = JointObject{};
}

void PhysicsEngine::joints_of(const Physics& p, BodyHandle h, bool create) {
  const auto& joints = p.joints();
  for (std::size_t i = 0; i < joints.slot_count(); ++i) {
    const auto& s = joints.slot(i);
    if (!s.value || !(s.value->body1 == h || s.value->body2 == h)) continue;
    if (create) {
      const BodyObject& a = bodies_[s.value->body1.index];
      const BodyObject& b = bodies_[s.value->body2.index];
      if (a.built && b.built) create_joint(p, joints.handle_at(i));
    } else {
      destroy_joint(static_cast<std::uint32_t>(i));
    }
  }
}

void PhysicsEngine::joint_changed(const Physics& p, JointHandle h) {
  if (!live_) return;
  const Joint* j = p.try_joint(h);
  // Between the same two objects the constraint is changed in place: it keeps its place in
  // the solver's order, as a rebuild would give it.
  if (j && h.index < joints_.size() && joints_[h.index].c && joints_[h.index].generation == h.generation &&
      joints_[h.index].contacts_enabled == j->contacts_enabled) {
    btGeneric6DofSpring2Constraint* c = joints_[h.index].c;
    auto [ra, fa] = joint_side(p, j->body1, j->frame1);
    auto [rb, fb] = joint_side(p, j->body2, j->frame2);
    if (&c->getRigidBodyA() == ra && &c->getRigidBodyB() == rb) {
      c->setFrames(fa, fb);
      set_axes(*c, *j);
      return;
    }
  }
  destroy_joint(h.index);
  if (j) create_joint(p, h);
}

ColliderHandle PhysicsEngine::collider_of(const btCollisionObject* o, int child) const {
  std::size_t i = static_cast<std::size_t>(o->getUserIndex2());
  switch (o->getUserIndex()) {
    case kBodyObject: {
      const BodyObject& b = bodies_[i];
      if (b.children.empty()) return {};
      if (b.child_shapes.empty() || child < 0 || static_cast<std::size_t>(child) >= b.children.size())
        return b.children[0];
      return b.children[static_cast<std::size_t>(child)];
    }
    case kCellObject: {
      const Cell& c = cells_[i];
      if (child < 0 || static_cast<std::size_t>(child) >= c.children.size()) return {};
      return c.children[static_cast<std::size_t>(child)];
    }
    case kTerrainObject: return terrain_handle_;
    case kColliderObject: return ColliderHandle{static_cast<std::uint32_t>(i), members_[i].generation};
  }
  return {};
}

// ---- step ----------------------------------------------------------------------------------

void PhysicsEngine::step(Physics& p, float dt) {
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    BodyObject& o = bodies_[i];
    if (!o.rb || o.rb->isStaticObject()) continue;
    const Body& b = *p.bodies_.slot(i).value;
    if (o.moves_as_kinematic) {
      Pose target = b.next_pose;
      if (b.type != BodyType::KinematicPosition) {
        btTransform next;
        btTransformUtil::integrateTransform(bt(b.pose * o.com), bt(b.linvel), bt(b.angvel), dt, next);
        target = to_pose(next) * inverse(o.com);
      }
      o.rb->setInterpolationWorldTransform(bt(b.pose * o.com));
      const btTransform world = bt(target * o.com);
      o.rb->setWorldTransform(world);
      place(o, target, world);
    } else if (b.force != glm::vec3(0.0f) || b.torque != glm::vec3(0.0f)) {
      o.rb->applyCentralForce(bt(b.force));
      o.rb->applyTorque(bt(b.torque));
    }
  }
  // The solver only fills the feedback of the joints it solves: a sleeping joint reads zero.
  for (JointObject& j : joints_)
    if (j.feedback) *j.feedback = btJointFeedback{};
  {
    SteppingGuard guard(p, tags_);
    world_->stepSimulation(dt, 0, dt);
  }
  for (std::size_t i = 0; i < joints_.size(); ++i) {
    const JointObject& j = joints_[i];
    auto& slot = p.joints_.slot(i);
    if (slot.value && j.c && slot.generation == j.generation) slot.value->impulse = to_glm(j.feedback->m_appliedForceBodyB) * dt;
  }
  for (std::size_t i = 0; i < bodies_.size(); ++i) {
    BodyObject& o = bodies_[i];
    if (!o.rb || o.rb->isStaticObject()) continue;
    Body& b = *p.bodies_.slot(i).value;
    if (o.moves_as_kinematic) {
      b.pose = b.type == BodyType::KinematicPosition ? b.next_pose : to_pose(o.rb->getWorldTransform()) * inverse(o.com);
      b.next_pose = b.pose;
      if (b.type == BodyType::KinematicPosition) {
        b.linvel = to_glm(o.rb->getLinearVelocity());
        b.angvel = to_glm(o.rb->getAngularVelocity());
      }
      continue;
    }
    int state = o.rb->getActivationState();
    if (state == ISLAND_SLEEPING && b.sleeping) continue;
    b.pose = to_pose(o.rb->getWorldTransform()) * inverse(o.com);
    b.next_pose = b.pose;
    b.linvel = to_glm(o.rb->getLinearVelocity());
    b.angvel = to_glm(o.rb->getAngularVelocity());
    b.sleeping = state == ISLAND_SLEEPING;
    b.wants_sleep = state == WANTS_DEACTIVATION;
    b.sleep_timer = o.rb->getDeactivationTime();
  }
  free_retired();
  collect_contacts(p, dt, p.contacts);
}

// One record per collider pair that asked for them, in the order the pairs first appear in
// Bullet's manifold list; impulses summed over all points of the pair.
void PhysicsEngine::collect_contacts(const Physics& p, float dt, std::vector<ContactRecord>& out) {
  out.clear();
  std::vector<ContactSum>& sums = contact_sums_;
  sums.clear();
  const int n = dispatcher_->getNumManifolds();
  std::size_t points = 0;
  for (int m = 0; m < n; ++m) points += static_cast<std::size_t>(dispatcher_->getManifoldByIndexInternal(m)->getNumContacts());
  // Open addressing on the pair's slots, for lookup only: the order comes from `sums`.
  std::size_t size = 16;
  while (size < 2 * points) size *= 2;
  contact_index_.assign(size, kNoSum);
  const std::size_t mask = size - 1;
  for (int m = 0; m < n; ++m) {
    const btPersistentManifold* man = dispatcher_->getManifoldByIndexInternal(m);
    const int np = man->getNumContacts();
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& pt = man->getContactPoint(k);
      ColliderHandle h1 = collider_of(man->getBody0(), pt.m_index0);
      ColliderHandle h2 = collider_of(man->getBody1(), pt.m_index1);
      const Collider* c1 = p.try_collider(h1);
      const Collider* c2 = p.try_collider(h2);
      if (!c1 || !c2 || !(c1->force_events || c2->force_events)) continue;
      const std::uint64_t key = (static_cast<std::uint64_t>(h1.index) << 32) | h2.index;
      std::size_t at = static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ull) >> 32) & mask;
      while (contact_index_[at] != kNoSum && sums[contact_index_[at]].key != key) at = (at + 1) & mask;
      if (contact_index_[at] == kNoSum) {
        contact_index_[at] = static_cast<std::uint32_t>(sums.size());
        sums.push_back(ContactSum{key, h1, h2});
      }
      ContactSum& a = sums[contact_index_[at]];
      a.impulse += pt.getAppliedImpulse();
      a.sum += to_glm(c1->kind() == 0 ? pt.getPositionWorldOnB() : pt.getPositionWorldOnA());
      ++a.count;
      a.normal = -to_glm(pt.m_normalWorldOnB);
    }
  }
  for (const ContactSum& a : sums) {
    const Collider& c1 = p.collider(a.c1);
    const Collider& c2 = p.collider(a.c2);
    float threshold = std::numeric_limits<float>::infinity();
    if (c1.force_events) threshold = std::min(threshold, c1.force_threshold);
    if (c2.force_events) threshold = std::min(threshold, c2.force_threshold);
    // Thresholds are forces; the solver gives impulses over the step.
    if (a.count == 0 || !(a.impulse > threshold * dt)) continue;
    auto kind = [](std::uint32_t k) { return k > 10 ? 5u : k; };
    out.push_back(ContactRecord{kind(c1.kind()), c1.tag(), kind(c2.kind()), c2.tag(), a.c1, a.c2, a.impulse,
                                a.sum / static_cast<float>(a.count), a.normal});
  }
}

// ---- queries -------------------------------------------------------------------------------

namespace {
// Its list comes from the thread's spare lists and goes back to them, so that the queries of the
// cameras allocate nothing once warm; nested queries take lists of their own.
struct ObjectList : btBroadphaseAabbCallback {
  using List = std::vector<const btCollisionObject*>;
  ObjectList() {
    if (spare().empty()) return;
    objects = std::move(spare().back());
    spare().pop_back();
    objects.clear();
  }
  ~ObjectList() override { spare().push_back(std::move(objects)); }
  ObjectList(const ObjectList&) = delete;
  ObjectList& operator=(const ObjectList&) = delete;
  static std::vector<List>& spare() {
    thread_local std::vector<List> lists;
    return lists;
  }
  List objects;
  bool process(const btBroadphaseProxy* proxy) override {
    objects.push_back(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return true;
  }
};
// Calls f with each child of a compound whose box a box overlaps.
template <class F>
struct EachChild : btDbvt::ICollide {
  explicit EachChild(const F& f) : f(f) {}
  const F& f;
  void Process(const btDbvtNode* n) override { f(n->dataAsInt); }
};

}  // namespace

template <class F>
void PhysicsEngine::for_each_collider(const btCollisionObject* o, const F& f) const {
  std::size_t i = static_cast<std::size_t>(o->getUserIndex2());
  switch (o->getUserIndex()) {
    case kBodyObject: {
      const BodyObject& b = bodies_[i];
      if (b.child_shapes.empty() && b.children.size() == 1) f(b.children[0], b.shape);
      for (std::size_t k = 0; k < b.child_shapes.size(); ++k) f(b.children[k], b.child_shapes[k]);
      break;
    }
    case kCellObject: {
      const Cell& c = cells_[i];
      for (std::size_t k = 0; k < c.children.size(); ++k) f(c.children[k], c.shapes[k]);
      break;
    }
    case kColliderObject: f(ColliderHandle{static_cast<std::uint32_t>(i), members_[i].generation}, members_[i].shape); break;
    default: break;
  }
}

bool PhysicsEngine::sphere_clear(const Physics& p, glm::vec3 centre, float radius, float min_size) const {
  ObjectList list;
  broadphase_->aabbTest(bt(centre - glm::vec3(radius)), bt(centre + glm::vec3(radius)), list);
  btSphereShape sphere(radius);
  btTransform ts(btQuaternion::getIdentity(), bt(centre));
  glm::vec3 slo = centre - glm::vec3(radius), shi = centre + glm::vec3(radius);
  bool hit = false;
  for (const btCollisionObject* o : list.objects) {
    for_each_collider(o, [&](ColliderHandle h, btCollisionShape* shape) {
      if (hit) return;
      const Collider& c = p.collider(h);
      Pose pose = p.collider_pose(h);
      glm::vec3 lo, hi;
      c.shape->world_aabb(pose, lo, hi);
      if (!aabb_overlap(lo, hi, slo, shi) || too_small(p, c, pose, min_size)) return;
      if (shapes_touch(&sphere, ts, shape, bt(pose * shape_offset(*c.shape)))) hit = true;
    });
    if (hit) return false;
  }
  return true;
}

// Coordinates below which the ray's broadphase test rounds by far less than its margin.
constexpr float kSmallCoordinate = 16384.0f;

std::optional<RayHit> PhysicsEngine::cast_ray(const Physics& p, glm::vec3 origin, glm::vec3 dir, float max_distance,
                                              const RayAccept& accept) const {
  struct Callback : btCollisionWorld::RayResultCallback {
    const PhysicsEngine* e;
    const Physics* p;
    const RayAccept* accept;
    ColliderHandle best;
    // Whether the filter takes any collider of a body; a hit on the body names one of them.
    // Kept for the few bodies a ray meets, as it meets most twice.
    mutable std::array<std::pair<const btCollisionObject*, bool>, 6> known{};
    mutable std::size_t known_count = 0;
    bool body_taken(const btCollisionObject* o) const {
      for (std::size_t k = 0; k < known_count; ++k)
        if (known[k].first == o) return known[k].second;
      bool taken = false;
      for (const ColliderHandle h : e->bodies_[static_cast<std::size_t>(o->getUserIndex2())].children)
        if (const Collider* c = p->try_collider(h); c && (*accept)(h, *c)) {
          taken = true;
          break;
        }
      if (known_count < known.size()) known[known_count++] = {o, taken};
      return taken;
    }
    // Objects are judged before Bullet walks their geometry (the terrain is rejected here rather
    // than triangle by triangle).
    bool needsCollision(btBroadphaseProxy* proxy) const override {
      auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kBodyObject) return body_taken(o);
      if (o->getUserIndex() != kTerrainObject && o->getUserIndex() != kColliderObject) return true;
      ColliderHandle h = e->collider_of(o, -1);
      const Collider* c = p->try_collider(h);
      return c && (*accept)(h, *c);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool) override {
      int child = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
      ColliderHandle h = e->collider_of(r.m_collisionObject, child);
      const Collider* c = p->try_collider(h);
      if (!c || !(r.m_hitFraction < m_closestHitFraction) || !(*accept)(h, *c)) return m_closestHitFraction;
      m_closestHitFraction = r.m_hitFraction;
      m_collisionObject = r.m_collisionObject;
      best = h;
      return m_closestHitFraction;
    }
  } cb;
  cb.e = this;
  cb.p = &p;
  cb.accept = &accept;
  cb.m_collisionFilterGroup = -1;
  cb.m_collisionFilterMask = -1;

  // Solid: a ray that starts inside a collider hits it at once (lowest slot first, whatever the
  // order the objects come in).
  std::optional<ColliderHandle> inside;
  // Both must hold, so the filter (cheaper) goes before the shape.
  auto test = [&](ColliderHandle h, btCollisionShape*) {
    const Collider& c = p.collider(h);
    if (inside && inside->index < h.index) return;
    if (!accept(h, c)) return;
    if (c.shape->contains_local(transform_point(inverse(p.collider_pose(h)), origin))) inside = h;
  };
  auto test_object = [&](const btCollisionObject* o) {
    if (o->getUserIndex() == kBodyObject && !cb.body_taken(o)) return;
    if (o->getUserIndex() != kCellObject) {
      for_each_collider(o, test);
      return;
    }
    // Of a cell's colliders only those whose box in the cell's tree holds the origin, with room
    // for rounding: a collider's box holds all of it.
    const Cell& cell = cells_[static_cast<std::size_t>(o->getUserIndex2())];
    const btDbvt* tree = cell.compound->getDynamicAabbTree();
    if (!tree) {
      for_each_collider(o, test);
      return;
    }
    auto child = [&](int k) { test(cell.children[static_cast<std::size_t>(k)], nullptr); };
    EachChild<decltype(child)> each(child);
    const btDbvtVolume at = btDbvtVolume::FromCR(bt(origin), 0.01f);
    tree->collideTV(tree->m_root, at, each);
  };
  const std::optional<bool> told = broadphase_->any_holding(bt(origin), [&](const btDbvtProxy* proxy) {
    test_object(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    return false;
  });
  if (!told.has_value()) {
    ObjectList list;
    broadphase_->aabbTest(bt(origin), bt(origin), list);
    for (const btCollisionObject* o : list.objects) test_object(o);
  }
  if (inside) return RayHit{*inside, 0.0f};
  if (!(max_distance > 0.0f)) return std::nullopt;

  const btVector3 from = bt(origin), to = bt(origin + dir * max_distance);
  // Most rays meet only bodies of which the filter takes nothing: Bullet's walk would add no hit.
  // The segment's test is only sure where its numbers are small enough.
  auto small = [](const btVector3& v) {
    return std::fabs(v.x()) < kSmallCoordinate && std::fabs(v.y()) < kSmallCoordinate &&
           std::fabs(v.z()) < kSmallCoordinate;
  };
  const std::optional<bool> meets_taken =
      small(from) && small(to)
          ? broadphase_->any_near_segment(from, to, [&](btDbvtProxy* proxy) { return cb.needsCollision(proxy); })
          : std::nullopt;
  if (meets_taken != false) world_->rayTest(from, to, cb);
  if (!cb.hasHit()) return std::nullopt;
  return RayHit{cb.best, cb.m_closestHitFraction * max_distance};
}

// ---- queries without an engine -------------------------------------------------------------

namespace physics_engine {

bool box_eight_lanes(bool on) {
  g_box_eight = on && k_box_eight;
  return g_box_eight;
}

bool sphere_clear(const Physics& p, glm::vec3 centre, float radius, float min_size) {
  btSphereShape sphere(radius);
  btTransform ts(btQuaternion::getIdentity(), bt(centre));
  glm::vec3 slo = centre - glm::vec3(radius), shi = centre + glm::vec3(radius);
  const auto& cols = p.colliders();
  for (std::size_t i = 0; i < cols.slot_count(); ++i) {
    const auto& s = cols.slot(i);
    if (!s.value || i == p.terrain_collider.index) continue;
    ColliderHandle h = cols.handle_at(i);
    Pose pose = p.collider_pose(h);
    glm::vec3 lo, hi;
    s.value->shape->world_aabb(pose, lo, hi);
    if (!aabb_overlap(lo, hi, slo, shi) || too_small(p, *s.value, pose, min_size)) continue;
    auto shape = make_shape(*s.value->shape);
    if (shapes_touch(&sphere, ts, shape.get(), bt(pose * shape_offset(*s.value->shape)))) return false;
  }
  return true;
}

std::optional<RayHit> cast_ray(const Physics& p, glm::vec3 origin, glm::vec3 dir, float max_distance,
                               const RayAccept& accept) {
  const auto& cols = p.colliders();
  glm::vec3 span = dir * std::max(max_distance, 0.0f);
  btVector3 from = bt(origin), to = bt(origin + span);
  std::optional<RayHit> best;
  for (std::size_t i = 0; i < cols.slot_count(); ++i) {
    const auto& s = cols.slot(i);
    if (!s.value) continue;
    ColliderHandle h = cols.handle_at(i);
    if (!accept(h, *s.value)) continue;
    Pose pose = p.collider_pose(h);
    glm::vec3 lo, hi;
    s.value->shape->world_aabb(pose, lo, hi);
    if (aabb_overlap(lo, hi, origin, origin) &&
        s.value->shape->contains_local(transform_point(inverse(pose), origin)))
      return RayHit{h, 0.0f};  // slot order: the first container is the lowest slot
    if (!(max_distance > 0.0f) || !segment_hits_aabb(origin, span, lo - glm::vec3(0.05f), hi + glm::vec3(0.05f)))
      continue;
    auto shape = make_shape(*s.value->shape);
    std::optional<float> f = ray_on_shape(shape.get(), bt(pose * shape_offset(*s.value->shape)), from, to);
    if (f && (!best || *f * max_distance < best->distance)) best = RayHit{h, *f * max_distance};
  }
  return best;
}

}  // namespace physics_engine

}  // namespace kor
