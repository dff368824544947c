/*
 * Keeps the game's physics state as plain bodies, colliders and joints, with an engine built from
 * it on first need. Inserts, removals and edits change the plain stores first and then notify the
 * engine if there is one; queries fall back on free functions while no engine is live. Collider
 * masses are cached and summed into their body, so a changed collider must refresh its cache
 * before the sum. Changes to fixed geometry take a new revision number, and sleeping bodies near
 * removed colliders or moved ground are woken. Terrain heights sit in shared grids, with an older
 * grid patched for reuse when nobody else holds it.
 */
#include "sim/physics/physics.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include <xmmintrin.h>

#include <fmt/format.h>

#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/common/transform.h"
#include "sim/physics/physics_engine.h"
#include "sim/terrain/terrain.h"

namespace kor {

// ---- poses ---------------------------------------------------------------------------------

Pose operator*(const Pose& a, const Pose& b) {
  // Applies b first and then a, so a body's pose times a collider's local pose gives the
  // collider's world pose.
  return Pose{a.translation + a.rotation * b.translation, a.rotation * b.rotation};
}
glm::vec3 transform_point(const Pose& p, glm::vec3 v) { return p.translation + p.rotation * v; }
Pose inverse(const Pose& p) {
  // The conjugate is the inverse only for a unit quaternion, so poses must keep their rotation
  // normalised.
  glm::quat r = glm::conjugate(p.rotation);
  return Pose{r * -p.translation, r};
}

// ---- shapes --------------------------------------------------------------------------------

namespace {

constexpr float kPiF = 3.14159265f;

// Takes half extents, hence m/3 where full sides would need m/12. With m = 3 and h = (1, 1, 1)
// each axis gets 2.
glm::mat3 box_inertia(float m, glm::vec3 h) {
  glm::vec3 s = h * h;
  return glm::mat3(m / 3.0f * (s.y + s.z), 0, 0, 0, m / 3.0f * (s.x + s.z), 0, 0, 0, m / 3.0f * (s.x + s.y));
}

glm::mat3 outer(glm::vec3 a, glm::vec3 b) {
  return glm::mat3(a * b.x, a * b.y, a * b.z);  // column j = a * b[j]
}

// Mass, centre and inertia of a closed triangulated solid of unit density.
MassProperties solid_properties(std::span<const glm::vec3> pts, std::span<const std::array<int, 3>> tris,
                                float density) {
  // Measuring from the mean of the points keeps the coordinates small, so a solid far from its
  // origin loses less precision. The centre is moved back by ref at the end.
  glm::vec3 ref(0.0f);
  for (glm::vec3 p : pts) ref += p;
  ref /= static_cast<float>(pts.size());
  const glm::mat3 canon(2, 1, 1, 1, 2, 1, 1, 1, 2);
  float volume = 0.0f;
  glm::vec3 first(0.0f);
  glm::mat3 second(0.0f);
  for (const auto& t : tris) {
    glm::vec3 a = pts[t[0]] - ref, b = pts[t[1]] - ref, c = pts[t[2]] - ref;
    glm::mat3 m(a, b, c);
    // Each triangle forms a tetrahedron with ref, and det / 6 is its signed volume. The signs add
    // up to the solid only if the triangles wind counter-clockwise seen from outside.
    float det = glm::determinant(m);
    volume += det / 6.0f;
    first += det / 24.0f * (a + b + c);
    // Adds the tetrahedron's second moments: canon / 120 is that of the unit corner tetrahedron,
    // and m carries it over to this one.
    second += (det / 120.0f) * (m * canon * glm::transpose(m));
  }
  MassProperties out;
  // A flat or inside-out solid, or a NaN volume, ends here with default properties; the negated
  // test is what catches the NaN.
  if (!(volume > 0.0f)) return out;
  out.mass = volume * density;
  glm::vec3 com = first / volume;
  // Shifts the second moments from ref to the centre of mass. The inertia then is the trace on the
  // diagonal minus this matrix.
  glm::mat3 c = (second - volume * outer(com, com)) * density;
  float tr = c[0][0] + c[1][1] + c[2][2];
  out.inertia = glm::mat3(tr) - c;
  out.local_com = ref + com;
  return out;
}

SharedShape make(Shape s) { return std::make_shared<const Shape>(std::move(s)); }

}  // namespace

MassProperties Shape::mass_properties(float density) const {
  MassProperties out;
  switch (kind) {
    case ShapeKind::Cuboid:
    case ShapeKind::RoundCuboid: {
      // A rounded cuboid weighs as its outer box; the rounding changes little at our sizes.
      glm::vec3 h = kind == ShapeKind::Cuboid ? half_extents : half_extents + glm::vec3(radius);
      out.mass = 8.0f * h.x * h.y * h.z * density;
      out.inertia = box_inertia(out.mass, h);
      break;
    }
    case ShapeKind::Ball: {
      out.mass = 4.0f / 3.0f * kPiF * radius * radius * radius * density;
      out.inertia = glm::mat3(0.4f * out.mass * radius * radius);
      break;
    }
    case ShapeKind::Cylinder: {
      float r2 = radius * radius;
      out.mass = kPiF * r2 * 2.0f * half_height * density;
      float side = out.mass * (3.0f * r2 + 4.0f * half_height * half_height) / 12.0f;
      out.inertia = glm::mat3(side, 0, 0, 0, 0.5f * out.mass * r2, 0, 0, 0, side);
      break;
    }
    case ShapeKind::Capsule: {
      float r2 = radius * radius, h = half_height;
      float mc = kPiF * r2 * 2.0f * h * density;
      float ms = 4.0f / 3.0f * kPiF * r2 * radius * density;
      out.mass = mc + ms;
      // The last term treats the two end caps as half balls moved out by h. With h = 0 it shrinks
      // to 0.4 * ms * r2, the inertia of a plain ball.
      float side = mc * (h * h / 3.0f + r2 / 4.0f) + ms * (0.4f * r2 + h * h + 0.75f * h * radius);
      float axial = mc * r2 * 0.5f + ms * 0.4f * r2;
      out.inertia = glm::mat3(side, 0, 0, 0, axial, 0, 0, 0, side);
      break;
    }
    case ShapeKind::ConvexHull: {
      // Fan each face from its first corner; faces come from the planes.
      std::vector<std::array<int, 3>> tris;
      // The hull stores no faces, so each plane gathers the corners lying on it. The tolerance
      // grows with the plane's offset, as rounding does.
      for (glm::vec4 pl : planes) {
        glm::vec3 n(pl);
        std::vector<int> face;
        for (int i = 0; i < static_cast<int>(points.size()); ++i)
          if (std::abs(glm::dot(n, points[i]) - pl.w) <= 1e-4f * (1.0f + std::abs(pl.w))) face.push_back(i);
        // A plane touching fewer than three corners spans no area and is skipped.
        if (face.size() < 3) continue;
        // Order the face's corners around its centre.
        glm::vec3 c(0.0f);
        for (int i : face) c += points[i];
        c /= static_cast<float>(face.size());
        // u and v span the face with v = n x u, so rising angles run counter-clockwise about the
        // outward normal, the winding solid_properties relies on.
        glm::vec3 u = glm::normalize(points[face[0]] - c), v = glm::cross(n, u);
        std::vector<std::pair<float, int>> order;
        for (int i : face) {
          glm::vec3 d = points[i] - c;
          order.emplace_back(math::atan2(glm::dot(d, v), glm::dot(d, u)), i);
        }
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return total_less(a.first, b.first); });
        for (std::size_t k = 1; k + 1 < order.size(); ++k)
          tris.push_back({order[0].second, order[k].second, order[k + 1].second});
      }
      out = solid_properties(points, tris, density);
      break;
    }
    case ShapeKind::Heightfield:
      break;
  }
  return out;
}

void Shape::world_aabb(const Pose& pose, glm::vec3& lo, glm::vec3& hi) const {
  glm::mat3 r = glm::mat3_cast(pose.rotation);
  // With the absolute values of the rotation matrix, a * half_extents is the reach of the turned
  // box along each world axis. A unit cube turned by 45 degrees about Y reaches 1.41 in x and z.
  glm::mat3 a(glm::abs(r[0]), glm::abs(r[1]), glm::abs(r[2]));
  glm::vec3 ext(0.0f);
  switch (kind) {
    case ShapeKind::Cuboid: ext = a * half_extents; break;
    case ShapeKind::RoundCuboid: ext = a * half_extents + glm::vec3(radius); break;
    case ShapeKind::Ball: ext = glm::vec3(radius); break;
    // Bounds the box around the cylinder, so a tilted cylinder gets a box somewhat larger than
    // needed.
    case ShapeKind::Cylinder: ext = a * glm::vec3(radius, half_height, radius); break;
    // Only the axis segment turns with the pose; the radius reaches equally far in every
    // direction.
    case ShapeKind::Capsule: ext = glm::abs(r[1]) * half_height + glm::vec3(radius); break;
    case ShapeKind::ConvexHull: {
      // Starts inside out, so the first corner sets both bounds.
      lo = glm::vec3(std::numeric_limits<float>::max());
      hi = -lo;
      for (glm::vec3 p : points) {
        glm::vec3 w = transform_point(pose, p);
        lo = glm::min(lo, w);
        hi = glm::max(hi, w);
      }
      return;
    }
    case ShapeKind::Heightfield:
      // The rotation is ignored: a height field lies level, centred on its translation.
      lo = pose.translation + glm::vec3(-kHeightfieldSpan * 0.5f, min_height, -kHeightfieldSpan * 0.5f);
      hi = pose.translation + glm::vec3(kHeightfieldSpan * 0.5f, max_height, kHeightfieldSpan * 0.5f);
      return;
  }
  lo = pose.translation - ext;
  hi = pose.translation + ext;
}

// Takes the point in the shape's own frame. Points on the surface count as inside, and a height
// field contains nothing.
bool Shape::contains_local(glm::vec3 p) const {
  switch (kind) {
    case ShapeKind::Cuboid: return glm::all(glm::lessThanEqual(glm::abs(p), half_extents));
    case ShapeKind::RoundCuboid: {
      // What is left of p beyond the core box; it is zero inside the core, and its length is the
      // distance to the core outside it.
      glm::vec3 d = glm::max(glm::abs(p) - half_extents, glm::vec3(0.0f));
      return glm::dot(d, d) <= radius * radius;
    }
    case ShapeKind::Ball: return glm::dot(p, p) <= radius * radius;
    case ShapeKind::Cylinder: return std::abs(p.y) <= half_height && p.x * p.x + p.z * p.z <= radius * radius;
    case ShapeKind::Capsule: {
      // The clamp finds the nearest point on the axis segment, so d is the offset from the
      // segment.
      glm::vec3 d = p - glm::vec3(0.0f, std::clamp(p.y, -half_height, half_height), 0.0f);
      return glm::dot(d, d) <= radius * radius;
    }
    case ShapeKind::ConvexHull:
      for (glm::vec4 pl : planes)
        if (glm::dot(glm::vec3(pl), p) > pl.w) return false;
      return true;
    case ShapeKind::Heightfield: return false;
  }
  return false;
}

namespace physics {

SharedShape cuboid(glm::vec3 half_extents) {
  Shape s;
  s.kind = ShapeKind::Cuboid;
  s.half_extents = half_extents;
  return make(std::move(s));
}

// core excludes the rounding: the outer half size is core + r, which mass_properties and
// world_aabb both count on.
SharedShape round_cuboid(glm::vec3 core, float r) {
  Shape s;
  s.kind = ShapeKind::RoundCuboid;
  s.half_extents = core;
  s.radius = r;
  s.points = box_corners(-core, core, 0, 8);
  return make(std::move(s));
}

SharedShape ball(float radius) {
  Shape s;
  s.kind = ShapeKind::Ball;
  s.radius = radius;
  return make(std::move(s));
}

static SharedShape upright(ShapeKind kind, float half_height, float radius) {
  Shape s;
  s.kind = kind;
  s.half_height = half_height;
  s.radius = radius;
  return make(std::move(s));
}
SharedShape cylinder(float half_height, float radius) { return upright(ShapeKind::Cylinder, half_height, radius); }
SharedShape capsule(float half_height, float radius) { return upright(ShapeKind::Capsule, half_height, radius); }

std::optional<SharedShape> convex_hull(std::span<const glm::vec3> points) {
  std::vector<glm::vec3> verts;
  std::vector<glm::vec4> planes;
  // Points that yield no hull give nullopt, so callers must handle the empty case.
  if (!physics_engine::hull(points, verts, planes)) return std::nullopt;
  Shape s;
  s.kind = ShapeKind::ConvexHull;
  s.points = std::move(verts);
  s.planes = std::move(planes);
  return make(std::move(s));
}

}  // namespace physics

// The samples of a terrain shape, with what each row holds: its lowest and highest sample
// (NaN aside) and its first zero, so that a patched grid bounds only the rows it changed.
struct HeightGrid {
  struct Row {
    float lo = 0.0f, hi = 0.0f;
    // -1 means the row has no zero sample.
    std::int32_t first_zero = -1;
  };
  std::vector<float> heights;
  std::array<Row, kHeightfieldSide> rows;
};

namespace {

// Extra heights are accepted; make_grid copies just the first kHeightfieldSamples.
void check_samples(std::span<const float> heights) {
  if (heights.size() < kHeightfieldSamples)
    panic(fmt::format("index out of bounds: the heightfield needs {} heights, got {}", kHeightfieldSamples,
                      heights.size()));
}

// Four lanes at a time; -0 and +0 compare equal, so zeros are told apart by the first one.
HeightGrid::Row bound_row(const float* v) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  __m128 lo4 = _mm_set1_ps(kInf), hi4 = _mm_set1_ps(-kInf);
  const __m128 zero = _mm_setzero_ps();
  HeightGrid::Row r;
  int i = 0;
  for (; i + 4 <= kHeightfieldSide; i += 4) {
    const __m128 x = _mm_loadu_ps(v + i);
    lo4 = _mm_min_ps(x, lo4);  // a NaN sample keeps the lane's value
    hi4 = _mm_max_ps(x, hi4);
    const int zeros = _mm_movemask_ps(_mm_cmpeq_ps(x, zero));
    // The lowest set bit of the mask is the first zero lane: mask 0b0100 at i = 8 gives column 10.
    if (zeros != 0 && r.first_zero < 0) r.first_zero = i + std::countr_zero(static_cast<unsigned>(zeros));
  }
  alignas(16) float l[4], h[4];
  _mm_store_ps(l, lo4);
  _mm_store_ps(h, hi4);
  r.lo = std::min({l[0], l[1], l[2], l[3]});
  r.hi = std::max({h[0], h[1], h[2], h[3]});
  // Takes the samples left over when the side is no multiple of four. The comparisons are false
  // for NaN, so the bounds keep their value here as well.
  for (; i < kHeightfieldSide; ++i) {
    r.lo = v[i] < r.lo ? v[i] : r.lo;
    r.hi = v[i] > r.hi ? v[i] : r.hi;
    if (v[i] == 0.0f && r.first_zero < 0) r.first_zero = i;
  }
  return r;
}

// The lowest and highest sample as a walk in order finds them, keeping the first of equals:
// NaN samples are passed over unless the walk starts on one, and a zero bound is the first
// zero with its sign.
std::pair<float, float> bounds(const HeightGrid& g) {
  const std::vector<float>& v = g.heights;
  // A walk starting on NaN would never replace it, since every comparison with NaN is false; hence
  // both bounds are NaN.
  if (std::isnan(v[0])) return {v[0], v[0]};
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  for (const HeightGrid::Row& r : g.rows) {
    lo = r.lo < lo ? r.lo : lo;
    hi = r.hi > hi ? r.hi : hi;
  }
  // The lanes may have kept either sign of zero, so a zero bound is looked up again as the first
  // zero in sample order. If the samples hold -0 first and +0 later, the bound is -0.
  if (lo == 0.0f || hi == 0.0f) {
    for (std::size_t z = 0; z < g.rows.size(); ++z) {
      if (g.rows[z].first_zero < 0) continue;
      const float first = v[z * kHeightfieldSide + static_cast<std::size_t>(g.rows[z].first_zero)];
      if (lo == 0.0f) lo = first;
      if (hi == 0.0f) hi = first;
      break;
    }
  }
  return {lo, hi};
}

std::shared_ptr<HeightGrid> make_grid(std::span<const float> heights) {
  auto g = std::make_shared<HeightGrid>();
  g->heights.assign(heights.begin(), heights.begin() + kHeightfieldSamples);
  for (std::size_t z = 0; z < g->rows.size(); ++z) g->rows[z] = bound_row(&g->heights[z * kHeightfieldSide]);
  return g;
}

// The shape reads the grid's samples and keeps the grid alive.
SharedShape grid_shape(const std::shared_ptr<const HeightGrid>& g) {
  Shape s;
  s.kind = ShapeKind::Heightfield;
  const auto [lo, hi] = bounds(*g);
  s.min_height = lo;
  s.max_height = hi;
  // This shared_ptr points at the vector but shares the grid's reference count. The use_count test
  // in terrain_heightfield depends on that: as long as any shape reads the samples, the grid
  // counts as held.
  s.heights = std::shared_ptr<const std::vector<float>>(g, &g->heights);
  return make(std::move(s));
}

}  // namespace

namespace physics {

bool shapes_intersect(const Shape& a, const Pose& pa, const Shape& b, const Pose& pb) {
  return physics_engine::intersect(a, pa, b, pb);
}

}  // namespace physics

// ---- bodies --------------------------------------------------------------------------------

glm::vec3 Body::world_com() const { return transform_point(pose, mass_props.local_com); }

// Builds R * diag(d) * R^T by scaling the columns of R, with R turning the principal axes into the
// world. An inverse moment of zero means no torque turns the body about that axis.
glm::mat3 Body::world_inv_inertia() const {
  glm::mat3 r = glm::mat3_cast(pose.rotation * mass_props.principal);
  glm::vec3 d = mass_props.inv_principal_inertia;
  glm::mat3 scaled(r[0] * d.x, r[1] * d.y, r[2] * d.z);
  return scaled * glm::transpose(r);
}

// Both poses are set, so pose and next_pose agree after a jump. set_rotation and set_pose keep the
// same rule.
void Body::set_translation(glm::vec3 t) {
  pose.translation = t;
  next_pose.translation = t;
}
void Body::set_rotation(glm::quat q) {
  pose.rotation = q;
  next_pose.rotation = q;
}
void Body::set_pose(const Pose& p) {
  pose = p;
  next_pose = p;
}

void Body::set_linvel(glm::vec3 v) {
  // Fixed bodies and those driven by position take no velocity; the call is ignored.
  if (type == BodyType::Fixed || type == BodyType::KinematicPosition) return;
  // Setting the velocity a body already has does not wake it, so a sleeper survives repeated calls
  // with the same value.
  if (v != linvel) {
    linvel = v;
    wake_up();
  }
}
void Body::set_angvel(glm::vec3 w) {
  if (type == BodyType::Fixed || type == BodyType::KinematicPosition) return;
  if (w != angvel) {
    angvel = w;
    wake_up();
  }
}

void Body::apply_impulse(glm::vec3 j) {
  if (!is_dynamic()) return;
  linvel += j * mass_props.inv_mass;
  wake_up();
}
void Body::apply_impulse_at_point(glm::vec3 j, glm::vec3 point) {
  if (!is_dynamic()) return;
  linvel += j * mass_props.inv_mass;
  // The lever runs from the centre of mass, not the body origin. A push straight through the
  // centre adds no spin.
  angvel += world_inv_inertia() * glm::cross(point - world_com(), j);
  wake_up();
}
void Body::apply_torque_impulse(glm::vec3 t) {
  if (!is_dynamic()) return;
  angvel += world_inv_inertia() * t;
  wake_up();
}
void Body::add_force(glm::vec3 f) {
  if (!is_dynamic()) return;
  force += f;
  wake_up();
}

void Body::set_body_type(BodyType t) {
  if (t == BodyType::Fixed) {
    linvel = glm::vec3(0.0f);
    angvel = glm::vec3(0.0f);
  }
  type = t;
  // Drops a target pose left over from the old type, so the body starts its new one where it
  // stands.
  next_pose = pose;
  wake_up();
}

MassProperties Collider::mass_properties() const {
  MassProperties m = shape->mass_properties(density);
  // A given mass overrides the density and scales the inertia with it: a shape of mass 2 set to 6
  // gets three times its inertia. A shape without mass has nothing to scale, so only the mass is
  // set.
  if (mass && m.mass > 0.0f) {
    float s = *mass / m.mass;
    m.mass = *mass;
    m.inertia *= s;
  } else if (mass) {
    m.mass = *mass;
  }
  return m;
}

// The order of a and b enters the hash, so a pair and its mirror are different keys; is_excluded
// therefore looks up both.
std::size_t BodyPairHash::operator()(const BodyPair& p) const {
  std::uint64_t h = 0xcbf29ce484222325ull;
  for (std::uint32_t w : {p.a.index, p.a.generation, p.b.index, p.b.generation}) {
    h ^= w;
    h *= 0x100000001b3ull;
  }
  return static_cast<std::size_t>(h);
}

// ---- Physics -------------------------------------------------------------------------------

namespace {
// One counter for all physics worlds, atomic because they may run on several threads. Each change
// draws a number no other change has, so equal revisions mean equal fixed geometry, as after a
// copy.
std::atomic<std::uint64_t> g_fixed_revisions{0};
}  // namespace

void Physics::fixed_changed() { fixed_revision_ = g_fixed_revisions.fetch_add(1, std::memory_order_relaxed) + 1; }

Physics::Physics(std::span<const float> heights) {
  fixed_changed();
  Collider terrain;
  // No collider is stored yet, so this takes the path that builds a fresh grid.
  terrain.shape = terrain_heightfield(heights);
  terrain.friction = physics::kTerrainFriction;
  terrain.memberships = physics::group::kTerrain;
  terrain.filter = physics::group::kMoving;
  terrain_collider = colliders_.insert(std::move(terrain));
  BodyDesc anchor;
  // A fixed body without colliders, at the default pose of BodyDesc.
  anchor.type = BodyType::Fixed;
  anchor_body = insert_body(anchor);
}

Physics::Physics(const Terrain& terrain) : Physics(std::span<const float>(terrain.layer(terrain::kHeight))) {}

// A copy takes the plain state only; it builds its own engine when it first needs one.
Physics::Physics(const Physics& o)
    : excluded_pairs(o.excluded_pairs),
      terrain_collider(o.terrain_collider),
      anchor_body(o.anchor_body),
      contacts(o.contacts),
      building_colliders(o.building_colliders),
      bodies_(o.bodies_),
      colliders_(o.colliders_),
      joints_(o.joints_),
      fixed_revision_(o.fixed_revision_) {}

// The copied terrain shape shares the other world's height grid. That raises the grid's use count,
// so the other world will not patch it while this copy still reads it.
Physics& Physics::operator=(const Physics& o) {
  if (this != &o) {
    excluded_pairs = o.excluded_pairs;
    terrain_collider = o.terrain_collider;
    anchor_body = o.anchor_body;
    contacts = o.contacts;
    building_colliders = o.building_colliders;
    bodies_ = o.bodies_;
    colliders_ = o.colliders_;
    joints_ = o.joints_;
    grid_.reset();  // the grids belong to the shape this physics had
    spare_grid_.reset();
    spare_box_ = {};
    fixed_revision_ = o.fixed_revision_;
    // An existing engine object is kept, but its content described the old state; engine()
    // rebuilds it at the next step.
    clear_pipeline_cache();
  }
  return *this;
}
Physics::Physics(Physics&& o) noexcept = default;
Physics& Physics::operator=(Physics&& o) noexcept = default;
Physics::~Physics() = default;

PhysicsEngine& Physics::engine() {
  if (!engine_) engine_ = std::make_unique<PhysicsEngine>();
  // Runs on each call, because a copy or clear_pipeline_cache may have dropped the content since
  // the last one.
  engine_->ensure_built(*this);
  return *engine_;
}

// Tells whether the engine can answer right now without building anything. The const queries ask
// this, as they cannot build one.
bool Physics::has_engine() const { return engine_ && engine_->live(); }

// The engine's allocations stay for the rebuild; only its content is forgotten.
void Physics::clear_pipeline_cache() {
  if (engine_) engine_->drop();
}

void Physics::step(float dt) {
  PhysicsEngine& e = engine();
  e.step(*this, dt);
  // Runs after the engine's step, so it caps the velocities that step produced before anyone else
  // reads them.
  speed_cap();
}

void Physics::step(float dt, Terrain& terrain) {
  if (terrain.heightfield_dirty) {
    // The new ground goes in before the bodies move, and clearing the flag makes each terrain
    // change cost one swap.
    terrain.heightfield_dirty = false;
    replace_heightfield(terrain_heightfield(terrain.layer(terrain::kHeight)));
  }
  step(dt);
}

namespace {

// Where two grids differ bit for bit.
SampleBox differing(const std::vector<float>& a, std::span<const float> b) {
  SampleBox box;
  for (int iz = 0; iz < kHeightfieldSide; ++iz) {
    std::size_t row = static_cast<std::size_t>(iz * kHeightfieldSide);
    // Comparing whole rows first skips the unchanged ones quickly. Bytes are compared, so a NaN
    // equals itself and -0 differs from +0, unlike with ==.
    if (std::memcmp(&a[row], &b[row], kHeightfieldSide * sizeof(float)) == 0) continue;
    for (int ix = 0; ix < kHeightfieldSide; ++ix) {
      if (std::memcmp(&a[row + static_cast<std::size_t>(ix)], &b[row + static_cast<std::size_t>(ix)], sizeof(float)) == 0)
        continue;
      box.lo_x = std::min(box.lo_x, ix);
      box.hi_x = std::max(box.hi_x, ix);
    }
    box.lo_z = std::min(box.lo_z, iz);
    box.hi_z = std::max(box.hi_z, iz);
  }
  return box;
}

// Copies the box from the samples and bounds its rows again.
void patch(HeightGrid& g, std::span<const float> heights, const SampleBox& box) {
  // An empty box has no valid range, so nothing is copied.
  if (box.empty()) return;
  // Both ends of the box are inclusive, hence the + 1 at the end of the copy. The bounds of a
  // touched row are taken anew over its full width, because the old extreme may have been
  // overwritten.
  for (int iz = box.lo_z; iz <= box.hi_z; ++iz) {
    const std::size_t row = static_cast<std::size_t>(iz * kHeightfieldSide);
    std::copy(heights.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(box.lo_x)),
              heights.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(box.hi_x) + 1),
              g.heights.begin() + static_cast<std::ptrdiff_t>(row + static_cast<std::size_t>(box.lo_x)));
    g.rows[static_cast<std::size_t>(iz)] = bound_row(&g.heights[row]);
  }
}

}  // namespace

SharedShape Physics::terrain_heightfield(std::span<const float> heights) {
  check_samples(heights);
  const Collider* held = colliders_.get(terrain_collider);
  if (!held) {
    grid_ = make_grid(heights);
    spare_grid_.reset();
    spare_box_ = {};
    return grid_shape(grid_);
  }
  const SharedShape& shape = held->shape;
  const SampleBox changed = differing(*shape->heights, heights);
  // The grid before the shape's own differs from it only in spare_box_, and the shape's from
  // the new samples only in `changed`: when nothing else holds that older grid any more (no
  // copy of the world, no retired engine shape), patching those two boxes makes it the new one.
  const bool ours = grid_ && shape->heights.get() == &grid_->heights;
  std::shared_ptr<HeightGrid> next;
  // A count of one means that only this physics still holds the older grid, so writing to it
  // disturbs no reader.
  if (ours && spare_grid_ && spare_grid_.use_count() == 1) {
    std::atomic_thread_fence(std::memory_order_acquire);  // after the last reader let go
    next = std::move(spare_grid_);
    // The older grid lags two changes behind, so the box must cover both. If only the latest
    // change were patched, the samples of the one before would stay stale.
    SampleBox box = spare_box_;
    box.add(changed);
    patch(*next, heights, box);
  } else {
    next = make_grid(heights);
  }
  // The grid in use now becomes the spare for the next change, and spare_box_ records where it
  // differs from the new one. A grid of unknown relation is not kept.
  spare_grid_ = ours ? std::move(grid_) : nullptr;
  spare_box_ = changed;
  // The caller has to install the returned shape. If it does not, the next call finds that the
  // held shape is not grid_ and starts over with a full copy.
  grid_ = std::move(next);
  return grid_shape(grid_);
}

void Physics::replace_heightfield(SharedShape shape) {
  SharedShape& held = colliders_.at(terrain_collider).shape;
  // Bodies asleep where the ground moved would hang in the air: wake them.
  const SampleBox changed = grid_ && shape->heights.get() == &grid_->heights ? spare_box_
                                                                            : differing(*held->heights, *shape->heights);
  held = std::move(shape);
  fixed_changed();
  if (engine_) engine_->collider_changed(*this, terrain_collider);
  // Identical heights disturb no sleeper, though the revision has already moved on.
  if (changed.empty()) return;
  const float cell = kHeightfieldSpan / static_cast<float>(kHeightfieldSide - 1), big = 1e9f;
  // Turns a sample index into a world coordinate: index 0 lies at minus half the span and the last
  // index at plus half.
  auto at = [&](int i) { return -0.5f * kHeightfieldSpan + cell * static_cast<float>(i); };
  // One sample wider on each side, since a changed sample also tilts the cells that reach to its
  // neighbours.
  wake_bodies_touching({at(changed.lo_x - 1), -big, at(changed.lo_z - 1)},
                       {at(changed.hi_x + 1), big, at(changed.hi_z + 1)});
}

// Speed cap: loose things hit by a downed mech's parts fly no faster than the parts.
void Physics::speed_cap() {
  struct Cap {
    BodyHandle body;
    float base;
  };
  // The base speeds are all read before any body is slowed, so the order of the contacts does not
  // change the caps. A body with several caps is taken through each and ends under the lowest.
  std::vector<Cap> caps;
  auto collect = [&](ColliderHandle part, ColliderHandle other) {
    const Collider* cp = colliders_.get(part);
    const Collider* co = colliders_.get(other);
    // Colliders without a body, such as the terrain, have no velocity to cap or to compare with.
    if (!cp || !co || !cp->parent || !co->parent) return;
    caps.push_back({*co->parent, glm::length(bodies_.at(*cp->parent).linvel)});
  };
  for (const ContactRecord& r : contacts) {
    if (r.kind1 == 4) collect(r.collider1, r.collider2);
    if (r.kind2 == 4) collect(r.collider2, r.collider1);
  }
  for (const Cap& c : caps) {
    const Body& b = bodies_.at(c.body);
    if (b.type != BodyType::Dynamic && b.type != BodyType::KinematicVelocity) continue;
    // A part moving at 10 allows 12.5. A body at 25 then gets s = 0.5, which halves its velocity
    // and its spin.
    float cap = c.base + 2.5f;
    float v = glm::length(b.linvel);
    if (!(v > cap)) continue;
    float s = cap / v;
    BodyMut m = body_mut(c.body);
    glm::vec3 lv = m->linvel * s;
    // One cap never cuts the spin below 0.3 of its value, however strong the slowing.
    glm::vec3 av = m->angvel * std::max(s, 0.3f);
    if (lv != m->linvel) m->linvel = lv;
    if (av != m->angvel) m->angvel = av;
    m->wake_up();
  }
}

// ---- insertion and removal -----------------------------------------------------------------

BodyHandle Physics::insert_body(const BodyDesc& d) {
  Body b;
  b.type = d.type;
  b.pose = d.pose;
  b.next_pose = d.pose;
  b.linvel = d.linvel;
  b.angvel = d.angvel;
  b.linear_damping = d.linear_damping;
  b.angular_damping = d.angular_damping;
  b.gravity_scale = d.gravity_scale;
  b.sleeping = d.sleeping;
  BodyHandle h = bodies_.insert(std::move(b));
  // Only a fixed body counts as fixed geometry here; others leave the revision as it is.
  if (d.type == BodyType::Fixed) fixed_changed();
  // Comes after the insert, so the engine can read the body through its handle.
  if (engine_) engine_->body_changed(*this, h, true);
  return h;
}

void Physics::update_mass(Body& b) {
  // Sum the colliders' properties about the body origin, then move to the centre of mass.
  float mass = 0.0f;
  glm::vec3 moment(0.0f);
  std::vector<std::pair<MassProperties, Pose>> parts;
  for (ColliderHandle ch : b.colliders) {
    const Collider& c = colliders_.at(ch);
    // Reads the cached properties, so a caller that changed a collider must refresh mass_cache
    // first, as after_collider_change does.
    const MassProperties& m = c.mass_cache;
    parts.emplace_back(m, c.local);
    mass += m.mass;
    // Weights each part's centre by its mass: mass 1 at x = 0 and mass 3 at x = 4 give a moment of
    // 12 and a centre at 3.
    moment += m.mass * transform_point(c.local, m.local_com);
  }
  BodyMass out;
  out.mass = mass;
  // Without mass nothing is divided, and the other fields keep the defaults of BodyMass.
  if (mass > 0.0f) {
    out.inv_mass = 1.0f / mass;
    out.local_com = moment / mass;
    glm::mat3 inertia(0.0f);
    for (const auto& [m, local] : parts) {
      glm::mat3 r = glm::mat3_cast(local.rotation);
      glm::vec3 d = transform_point(local, m.local_com) - out.local_com;
      // The parallel axis theorem: a part whose centre lies d away from the common one adds its
      // mass times this matrix to its own turned inertia.
      glm::mat3 shift = glm::mat3(glm::dot(d, d)) - outer(d, d);
      inertia += r * m.inertia * glm::transpose(r) + m.mass * shift;
    }
    glm::quat principal;
    glm::vec3 diag;
    physics_engine::diagonalize(inertia, principal, diag);
    out.principal = principal;
    // An axis without a positive moment gets an inverse of zero, so it cannot be spun, rather than
    // an infinite spin.
    for (int i = 0; i < 3; ++i) out.inv_principal_inertia[i] = diag[i] > 0.0f ? 1.0f / diag[i] : 0.0f;
  }
  b.mass_props = out;
}

ColliderHandle Physics::insert_collider(Collider c) {
  std::optional<BodyHandle> parent = c.parent;
  // The result is dropped; the lookup checks the parent before anything is stored.
  if (parent) bodies_.at(*parent);
  // Must come before the move below and before update_mass, which reads this cache.
  c.mass_cache = c.mass_properties();
  ColliderHandle h = colliders_.insert(std::move(c));
  fixed_changed();
  if (parent) {
    Body& b = bodies_.at(*parent);
    b.colliders.push_back(h);
    update_mass(b);
    b.wake_up();
    if (engine_) engine_->body_changed(*this, *parent, true);
  } else if (engine_) {
    engine_->collider_changed(*this, h);
  }
  return h;
}

// Gives the handles in the order of the input. Colliders with a parent delay the mass sum, the
// waking and the engine's notice to the end, so ten colliders on one body cost one update instead
// of ten.
std::vector<ColliderHandle> Physics::insert_colliders(std::vector<Collider> cs) {
  std::vector<ColliderHandle> out;
  out.reserve(cs.size());
  std::vector<BodyHandle> touched;
  for (Collider& c : cs) {
    const std::optional<BodyHandle> parent = c.parent;
    if (!parent) {
      out.push_back(insert_collider(std::move(c)));
      continue;
    }
    bodies_.at(*parent);
    c.mass_cache = c.mass_properties();
    const ColliderHandle h = colliders_.insert(std::move(c));
    fixed_changed();
    bodies_.at(*parent).colliders.push_back(h);
    // Keeps each body once, in the order first met, so the updates below run in a fixed order.
    if (std::find(touched.begin(), touched.end(), *parent) == touched.end()) touched.push_back(*parent);
    out.push_back(h);
  }
  for (BodyHandle bh : touched) {
    Body& b = bodies_.at(bh);
    update_mass(b);
    b.wake_up();
    if (engine_) engine_->body_changed(*this, bh, true);
  }
  return out;
}

void Physics::wake_bodies_touching(glm::vec3 lo, glm::vec3 hi) {
  // The margin also catches bodies that rest with a small gap to the box.
  const glm::vec3 pad(0.05f);
  lo -= pad;
  hi += pad;
  for (std::size_t i = 0; i < bodies_.slot_count(); ++i) {
    auto& s = bodies_.slot(i);
    // Only sleeping dynamic bodies matter here: the awake ones react by themselves, and the other
    // types do not fall.
    if (!s.value || !s.value->is_dynamic() || !s.value->sleeping) continue;
    for (ColliderHandle ch : s.value->colliders) {
      const Collider& c = colliders_.at(ch);
      glm::vec3 a, b;
      c.shape->world_aabb(s.value->pose * c.local, a, b);
      if (glm::all(glm::lessThanEqual(a, hi)) && glm::all(glm::lessThanEqual(lo, b))) {
        body_mut(bodies_.handle_at(i))->wake_up();
        // One touching collider is enough to wake the body.
        break;
      }
    }
  }
}

void Physics::remove_collider(ColliderHandle h) {
  const Collider* c = colliders_.get(h);
  if (!c) return;
  glm::vec3 lo, hi;
  // The bounds and the parent are read now, because c is no longer valid after the removal.
  c->shape->world_aabb(collider_pose(h), lo, hi);
  std::optional<BodyHandle> parent = c->parent;
  colliders_.remove(h);
  fixed_changed();
  if (parent) {
    Body& b = bodies_.at(*parent);
    std::erase(b.colliders, h);
    update_mass(b);
    b.wake_up();
    if (engine_) engine_->body_changed(*this, *parent, true);
  } else if (engine_) {
    engine_->collider_changed(*this, h);
  }
  // Whatever leaned on the collider must notice that it is gone; asleep, it would hang in the air.
  wake_bodies_touching(lo, hi);
}

void Physics::remove_body(BodyHandle h) {
  // Comes before the lookup, so pairs naming a body that has already gone are cleared too.
  std::erase_if(excluded_pairs, [&](const BodyPair& p) { return p.a == h || p.b == h; });
  const Body* b = bodies_.get(h);
  if (!b) return;
  fixed_changed();
  for (std::size_t i = 0; i < joints_.slot_count(); ++i) {
    auto& s = joints_.slot(i);
    // The joints go while the body still exists, so remove_joint can wake both ends.
    if (s.value && (s.value->body1 == h || s.value->body2 == h)) remove_joint(joints_.handle_at(i));
  }
  // A copy, because the list is still asked after the body and its own list are gone.
  std::vector<ColliderHandle> cols = b->colliders;
  glm::vec3 lo(std::numeric_limits<float>::max()), hi(-std::numeric_limits<float>::max());
  for (ColliderHandle ch : cols) {
    glm::vec3 a, c;
    // collider_pose needs the parent body, which is why the colliders go before it.
    colliders_.at(ch).shape->world_aabb(collider_pose(ch), a, c);
    lo = glm::min(lo, a);
    hi = glm::max(hi, c);
    colliders_.remove(ch);
    if (engine_) engine_->collider_changed(*this, ch);
  }
  bodies_.remove(h);
  if (engine_) engine_->body_changed(*this, h, true);
  // Without colliders lo and hi are still inside out, so there is no region to wake.
  if (!cols.empty()) wake_bodies_touching(lo, hi);
}

JointHandle Physics::insert_joint(const Joint& j) {
  bodies_.at(j.body1).wake_up();
  bodies_.at(j.body2).wake_up();
  JointHandle h = joints_.insert(j);
  if (engine_) {
    // The last argument is false where the body keeps its colliders, as here, and true where the
    // body or its colliders come, go or change.
    engine_->body_changed(*this, j.body1, false);
    engine_->body_changed(*this, j.body2, false);
    engine_->joint_changed(*this, h);
  }
  return h;
}

void Physics::remove_joint(JointHandle h) {
  const Joint* j = joints_.get(h);
  if (!j) return;
  // Copied out first, because j points into the slot that the next line empties.
  BodyHandle a = j->body1, b = j->body2;
  joints_.remove(h);
  if (engine_) engine_->joint_changed(*this, h);
  // Either end may be gone by now, so each is checked before it is woken.
  for (BodyHandle bh : {a, b})
    if (bodies_.contains(bh)) body_mut(bh)->wake_up();
}

void Physics::after_body_change(BodyHandle h, bool was_fixed) {
  // was_fixed carries the type from before the change, so both becoming fixed and ceasing to be
  // fixed take a new revision.
  if (was_fixed || bodies_.at(h).type == BodyType::Fixed) fixed_changed();
  if (engine_) engine_->body_changed(*this, h, false);
}

void Physics::after_collider_change(ColliderHandle h) {
  fixed_changed();
  Collider& c = colliders_.at(h);
  // The shape, density or given mass may have changed, so the cache is renewed before update_mass
  // sums it.
  c.mass_cache = c.mass_properties();
  if (c.parent) {
    Body& b = bodies_.at(*c.parent);
    update_mass(b);
    if (engine_) engine_->body_changed(*this, *c.parent, true);
  } else if (engine_) {
    engine_->collider_changed(*this, h);
  }
}

void Physics::after_joint_change(JointHandle h) {
  if (engine_) engine_->joint_changed(*this, h);
}

Pose Physics::collider_pose(ColliderHandle h) const {
  const Collider& c = colliders_.at(h);
  // For a collider without a parent, local is already its world pose.
  return c.parent ? bodies_.at(*c.parent).pose * c.local : c.local;
}

// ---- excluded pairs ------------------------------------------------------------------------

void Physics::exclude_pair(BodyHandle a, BodyHandle b) { excluded_pairs.insert({a, b}); }

bool Physics::is_excluded(BodyHandle a, BodyHandle b) const {
  return excluded_pairs.contains({a, b}) || excluded_pairs.contains({b, a});
}

void Physics::copy_excluded_pairs(BodyHandle from, BodyHandle to) {
  // The new pairs are collected apart, because inserting into the set while walking it could
  // invalidate the walk.
  std::vector<BodyPair> add;
  for (const BodyPair& p : excluded_pairs) {
    if (p.a == from) add.push_back({to, p.b});
    if (p.b == from) add.push_back({p.a, to});
  }
  excluded_pairs.insert(add.begin(), add.end());
}

// ---- fixed colliders -----------------------------------------------------------------------

ColliderHandle Physics::add_static_collider(SharedShape shape, const Pose& pose, std::uint32_t kind,
                                            std::uint32_t tag, bool force_records) {
  Collider c;
  c.shape = std::move(shape);
  c.local = pose;
  c.friction = physics::kFixedFriction;
  c.memberships = physics::group::kFixed;
  // Fixed colliders meet only the moving group, not each other.
  c.filter = physics::group::kMoving;
  // The tag is kept for kinds from 2 up; lower kinds store 0 in its place.
  c.user = UserData{kind >= 2 ? tag : 0u, kind, 0};
  c.force_events = force_records;
  c.force_threshold = 0.0f;
  return insert_collider(std::move(c));
}

ColliderHandle Physics::add_static_box(glm::vec3 centre, glm::quat rotation, glm::vec3 extents) {
  glm::vec3 s = 0.62f * extents;
  // The rounding is taken out of the core, so the outer half size stays s. Extents of (2, 2, 4)
  // give s = (1.24, 1.24, 2.48), r = 0.496 and a core of (0.744, 0.744, 1.984).
  float r = 0.4f * std::min({s.x, s.y, s.z});
  return add_static_collider(physics::round_cuboid(s - glm::vec3(r), r), Pose{centre, rotation}, 1, 0, false);
}

void Physics::add_city_buildings(std::span<const BuildingBox> boxes, std::size_t building_count) {
  // Gives each building an empty list first, which the rebuild below needs to index into.
  building_colliders.assign(building_count, {});
  for (std::size_t i = 0; i < building_count; ++i) rebuild_building_colliders(boxes, i);
}

// Replaces a building's colliders with one cuboid per box that names it, walking the whole box
// list. Returns the last one inserted, or nullopt when the building has no boxes left.
std::optional<ColliderHandle> Physics::rebuild_building_colliders(std::span<const BuildingBox> boxes,
                                                                  std::size_t building) {
  remove_colliders_of(building);
  std::optional<ColliderHandle> last;
  for (const BuildingBox& b : boxes) {
    if (b.building != building) continue;
    ColliderHandle h = add_static_collider(physics::cuboid((b.max - b.min) * 0.5f), Pose{(b.max + b.min) * 0.5f},
                                           6, static_cast<std::uint32_t>(building), false);
    building_colliders[building].push_back(h);
    last = h;
  }
  return last;
}

void Physics::remove_colliders_of(std::size_t building) {
  if (building >= building_colliders.size())
    panic(fmt::format("index out of bounds: building {} of {}", building, building_colliders.size()));
  // The list is moved out and the member then cleared, since a moved-from vector has no promised
  // content. The loop below works on its own list.
  std::vector<ColliderHandle> list = std::move(building_colliders[building]);
  building_colliders[building].clear();
  for (ColliderHandle h : list) remove_collider(h);
}

// ---- game operations -----------------------------------------------------------------------

std::vector<BlastPush> Physics::blast_impulse(glm::vec3 centre, float strength, float radius,
                                              std::span<const BodyHandle> exclude) {
  std::vector<BlastPush> out;
  for (std::size_t i = 0; i < bodies_.slot_count(); ++i) {
    const auto& s = bodies_.slot(i);
    if (!s.value || !s.value->is_dynamic()) continue;
    BodyHandle h = bodies_.handle_at(i);
    if (std::find(exclude.begin(), exclude.end(), h) != exclude.end()) continue;
    // Tested on the plain slot before body_mut is taken, so bodies out of reach are left
    // untouched. The negated form also turns away a NaN distance.
    if (!(glm::length(s.value->world_com() - centre) < radius)) continue;

    BodyMut b = body_mut(h);
    glm::vec3 d = b->world_com() - centre;
    float dist = glm::length(d);
    float mass = b->mass();
    // Fades to zero at the radius. With strength 1, radius 10 and distance 4 it is 0.6 * 40 / 20 =
    // 1.2 for mass 1; heavier bodies get more impulse but less speed.
    float magnitude = (1.0f - dist / radius) * (40.0f * strength / (dist * dist + 4.0f)) * math::pow(mass, 0.66f);
    // The upward part lifts bodies off the ground. A body right at the centre has d = 0 and is
    // pushed straight up, and the floor of 0.3 avoids dividing by zero.
    glm::vec3 dir = d / std::max(dist, 0.3f) + glm::vec3(0.0f, 0.4f, 0.0f);
    float len = glm::length(dir);
    glm::vec3 j = len > 0.0f ? magnitude * (dir / len) : glm::vec3(0.0f);
    if (j != glm::vec3(0.0f)) b->apply_impulse(j);
    float h2 = std::sqrt(d.x * d.x + d.z * d.z);
    float inv_h = 1.0f / h2;
    // A body straight above or below the centre has no sideways direction, so it gets no spin.
    if (std::isnormal(inv_h)) {
      glm::vec3 t = 0.15f * magnitude * glm::vec3(d.z * inv_h, 0.0f, -d.x * inv_h);
      if (t != glm::vec3(0.0f)) b->apply_torque_impulse(t);
    }
    // Reports each body in reach, even when its impulse came out as zero.
    out.push_back({h, j});
  }
  return out;
}

std::optional<float> Physics::buoyancy(BodyHandle body, float r, float relative_density, const Terrain& terrain,
                                       bool& in_water) {
  const Body* b = bodies_.get(body);
  if (!b || !b->is_dynamic()) return std::nullopt;
  glm::vec3 c = b->world_com();
  float f = 0.0f;
  // Water is where the ground lies below 0, with its surface at y = 0. The share under water for r
  // = 1 is 0 at y = 1, 0.5 at y = 0 and 1 at y = -1.
  if (terrain.height(c.x, c.z) < 0.0f) f = std::clamp((r - c.y) / (2.0f * r), 0.0f, 1.0f);
  // Dry before and dry now: returns before body_mut, so the body is left alone.
  if (f == 0.0f && !in_water) return std::nullopt;
  BodyMut m = body_mut(body);
  // The body has just left the water: the lift is cleared and the damping returns to its dry
  // values.
  if (f == 0.0f) {
    in_water = false;
    m->reset_forces();
    m->linear_damping = 0.05f;
    m->angular_damping = 0.4f;
    return std::nullopt;
  }
  // Cleared before the new lift is added, so repeated calls do not pile up force.
  m->reset_forces();
  // Lift equals weight when f equals relative_density: a body of 0.5 floats half sunk, and fully
  // under it is pushed up with twice its weight.
  if (m->mass() != 0.0f) m->add_force({0.0f, 9.8f * m->mass() * f / relative_density, 0.0f});
  m->linear_damping = 0.05f + 2.5f * f;
  m->angular_damping = 0.4f + 2.0f * f;
  // Only the call in which the body enters the water returns a speed; while it stays in, the
  // result is nullopt.
  if (in_water) return std::nullopt;
  in_water = true;
  return glm::length(m->linvel);
}

// ---- queries -------------------------------------------------------------------------------

bool Physics::sphere_clear(glm::vec3 centre, float radius, float min_size) const {
  // The engine answers when it is live; otherwise the free function works from the plain state.
  // cast_ray_also makes the same choice.
  if (has_engine()) return engine_->sphere_clear(*this, centre, radius, min_size);
  return physics_engine::sphere_clear(*this, centre, radius, min_size);
}

// The fixed queries pass their own test here rather than as the filter's predicate: one call
// less per collider asked.
template <class Also>
std::optional<RayHit> Physics::cast_ray_also(glm::vec3 origin, glm::vec3 dir, float max_distance,
                                             const QueryFilter& f, const Also& also) const {
  // One reference captured: the filter stays within std::function's own room, allocating nothing.
  const struct {
    const Physics& p;
    const QueryFilter& f;
    const Also& also;
  } ctx{*this, f, also};
  auto pass = [&ctx](ColliderHandle h, const Collider& c) {
    const QueryFilter& f = ctx.f;
    // With this flag every collider is turned away, so the ray hits nothing.
    if (f.flags & QueryFilter::kExcludeSolids) return false;
    // Both sides must agree: each one's memberships have to meet the other's filter.
    if (!((c.memberships & f.filter) && (f.memberships & c.filter))) return false;
    if (f.exclude_collider && *f.exclude_collider == h) return false;
    if (c.parent && f.exclude_body && *f.exclude_body == *c.parent) return false;
    constexpr std::uint32_t kByBody =
        QueryFilter::kExcludeFixed | QueryFilter::kExcludeKinematic | QueryFilter::kExcludeDynamic;
    if (f.flags & kByBody) {
      const Body* b = c.parent ? ctx.p.bodies_.get(*c.parent) : nullptr;
      // A collider without a body counts as fixed.
      if ((f.flags & QueryFilter::kExcludeFixed) && (!b || b->type == BodyType::Fixed)) return false;
      if ((f.flags & QueryFilter::kExcludeKinematic) && b && b->is_kinematic()) return false;
      if ((f.flags & QueryFilter::kExcludeDynamic) && b && b->is_dynamic()) return false;
    }
    return (!f.predicate || f.predicate(h, c)) && ctx.also(h, c);
  };
  if (has_engine()) return engine_->cast_ray(*this, origin, dir, max_distance, pass);
  return physics_engine::cast_ray(*this, origin, dir, max_distance, pass);
}

bool Physics::cast_ray(glm::vec3 origin, glm::vec3 dir, float max_distance, bool with_kind7) const {
  auto accept = [&](ColliderHandle, const Collider& c) {
    if (c.parent) {
      const Body& b = bodies_.at(*c.parent);
      // Awake dynamic bodies do not block this ray; one asleep can, if its kind is in the list
      // below.
      if (b.is_dynamic() && !b.sleeping) return false;
    }
    std::uint32_t k = c.kind();
    return k == 1 || k == 2 || k == 8 || k == 9 || k == 10 || (k == 7 && with_kind7);
  };
  return cast_ray_also(origin, dir, max_distance, QueryFilter{}, accept).has_value();
}

KindHit Physics::cast_ray_kind(glm::vec3 origin, glm::vec3 dir, float max_distance) const {
  auto accept = [&](ColliderHandle, const Collider& c) {
    // Any dynamic body is hit whatever its kind; everything else only with a kind from 7 to 10.
    if (c.parent && bodies_.at(*c.parent).is_dynamic()) return true;
    std::uint32_t k = c.kind();
    return k >= 7 && k <= 10;
  };
  std::optional<RayHit> hit = cast_ray_also(origin, dir, max_distance, QueryFilter{}, accept);
  if (!hit) return {};
  const Collider& c = colliders_.at(hit->collider);
  // Kinds above 10 are reported as 5; the others pass unchanged.
  std::uint32_t k = c.kind() > 10 ? 5u : c.kind();
  return KindHit{static_cast<std::int32_t>(k), c.tag(), hit->collider, hit->distance};
}

std::optional<RayHit> Physics::cast_ray_filtered(glm::vec3 origin, glm::vec3 dir, float max_distance,
                                                 const QueryFilter& f) const {
  return cast_ray_also(origin, dir, max_distance, f, [](ColliderHandle, const Collider&) { return true; });
}

bool Physics::colliders_intersect(ColliderHandle a, ColliderHandle b) const {
  // Tests the shapes directly at their current world poses, without asking for groups or excluded
  // pairs.
  return physics::shapes_intersect(*colliders_.at(a).shape, collider_pose(a), *colliders_.at(b).shape, collider_pose(b));
}

}  // namespace kor
