// Building the bodies of wreck pieces from a mech's parts, making them live, and the
// joints between them.
#include <algorithm>
#include <cmath>

#include "sim/common/num.h"
#include "sim/destruction/wreck.h"

namespace kor::wreck {

namespace {

// Turns a mech's parts into physics bodies, then into loose wreck pieces, and ties pieces together
// with limited, motor-driven joints. Parts are grouped by bone into a kinematic body per piece; a
// later step takes that same body, makes it dynamic and hands its shapes to a wreck piece. The
// first bone in a piece's list is its anchor throughout: shape poses, starting velocities and
// joint frames are all measured from it, so changing that bone changes all three together.
Pose to_pose(const Transform& t) { return Pose{t.pos, t.rot}; }

UserData owner(std::int32_t id, std::uint32_t kind) { return UserData{static_cast<std::uint32_t>(id), kind, 0}; }

bool on_bones(std::uint64_t bone, std::span<const std::uint8_t> bones) {
  return std::find(bones.begin(), bones.end(), bone) != bones.end();
}

// Parts of bone 1 in armour or trim that a cook-off can blow off together.
std::uint8_t torso_group(const MechPart& p) {
  // Positions are in bone space, and 0 means the part joins no group. A part at x = -1.6, y = 2.0
  // lies within 0.05 of 1.62 and lands in group 2; its mirror image at x = 1.6 lands in group 1.
  const auto type = static_cast<std::uint8_t>(p.material);
  if (p.bone != 1 || (type != 0 && type != 3)) return 0;
  const Vec3 o = p.pos;
  if (o.y > 1.9f && std::abs(std::abs(o.x) - 1.62f) < 0.05f) return o.x > 0.0f ? 1 : 2;
  if (std::abs(o.x) < 0.1f && o.y < 1.2f && o.z > 1.15f) return 3;
  return 0;
}

// The part health (cannon, pod, leg A, leg B) that a piece's first bone depends on.
std::optional<std::size_t> limb_of_bone(std::uint8_t bone) {
  // An empty result means that no limb health governs the piece, so piece_bodies_for_mech builds
  // it whatever the damage.
  switch (bone) {
    case 3: case 4: case 5: return 0;
    case 6: case 7: return 1;
    case 9: case 10: return 2;
    case 12: case 13: return 3;
    default: return std::nullopt;
  }
}

}  // namespace

// Sizes are stored in thousandths and the part's scale is left to the caller: a box with d0 = 1500
// gives a half extent of 0.75 in x. Tags without dimensions of their own use fixed boxes.
Vec3 half_extents(const PartShape& s) {
  const float a = static_cast<float>(s.d0) / 1000.0f;
  const float b = static_cast<float>(s.d1) / 1000.0f;
  const float c = static_cast<float>(s.d2) / 1000.0f;
  switch (s.tag) {
    case 0: case 1: return Vec3{a / 2.0f, b / 2.0f, c / 2.0f};
    case 2: return Vec3{std::max(a, b), c / 2.0f, std::max(a, b)};
    case 3: return Vec3{a};
    case 4: return Vec3{a + b, a + b, b};
    case 5: return Vec3{0.35f, 1.0f, 0.35f};
    case 7: return Vec3{1.2f};
    case 8: return Vec3{0.22f};
    case 9: return Vec3{0.46f, 0.05f, 0.3f};
    case 11: {
      constexpr std::array<float, 4> kWidth = {0.9f, 0.86f, 0.975f, 0.92f};
      constexpr std::array<float, 4> kHeight = {0.71f, 0.75f, 0.99f, 0.81f};
      constexpr std::array<float, 4> kLength = {2.275f, 1.975f, 2.475f, 2.325f};
      // The mask keeps the index inside the four-entry tables for any value of a; 6 selects entry
      // 2.
      const std::size_t model = s.a & 3u;
      return Vec3{kWidth[model], kHeight[model], kLength[model]};
    }
    case 13: return Vec3{1.5f};
    default: return Vec3{0.5f};
  }
}

// An empty result means the shape can't collide. The volume returned with the shape later decides
// its share of the piece's mass.
std::optional<EngineShape> part_shape(const PartShape& shape, Vec3 scale) {
  const Vec3 mm{static_cast<float>(shape.d0) / 1000.0f, static_cast<float>(shape.d1) / 1000.0f,
                static_cast<float>(shape.d2) / 1000.0f};
  switch (shape.tag) {
    case 0: {
      const Vec3 e = mm * scale;
      // The cap keeps the inner box positive on thin parts: with a smallest edge of 0.2 the radius
      // stops at 0.09, leaving 0.01 of the 0.1 half extent. Rounding then adds r back, so the
      // outer size is still e.
      const float r = std::min(static_cast<float>(shape.d3) / 1000.0f, 0.45f * std::min({e.x, e.y, e.z}));
      return EngineShape{physics::round_cuboid(e / 2.0f - Vec3{r}, r), e.x * e.y * e.z};
    }
    case 1: {
      const Vec3 e = mm * scale;
      return EngineShape{physics::cuboid(e / 2.0f), e.x * e.y * e.z};
    }
    case 2: {
      // A taper becomes a straight cylinder of its wider radius, and the volume follows that
      // cylinder, not the taper.
      const float r = std::max(mm.x, mm.y) * scale.x;
      const float h = mm.z * scale.y;
      return EngineShape{physics::cylinder(h / 2.0f, r), 3.1415927f * r * r * h};
    }
    case 3: {
      const float r = mm.x * std::max({scale.x, scale.y, scale.z});
      return EngineShape{physics::ball(r), 4.1887903f * r * r * r};
    }
    default: return std::nullopt;
  }
}

WreckShape placed_shape(const Mech& mech, const MechPart& p, const Transform& to_anchor) {
  const Transform& bone = mech.bones[p.bone];
  // The part goes from bone space to world space first, then into the anchor's frame, so parts on
  // different bones of one piece share a single frame.
  const Transform local = compose(to_anchor, Transform{qmul(bone.rot, p.rot), apply(bone, p.pos)});
  WreckShape s;
  s.rot = local.rot;
  s.pos = local.pos;
  s.scale = p.scale;
  s.shape = p.shape;
  s.part_type = static_cast<std::uint8_t>(p.material);
  return s;
}

// The shapes, groups and colliders of the result run in parallel: index i is the same part in
// each, and a shape without a collider still holds an empty slot. The bone list must not be empty,
// as its first entry is the anchor.
PieceBody build_piece_body(const Mech& mech, const std::vector<MechPart>& parts,
                           std::span<const std::uint8_t> bones, float piece_mass, Physics& physics) {
  const Transform anchor = mech.bones[bones[0]];
  const Transform to_anchor = inverse(anchor);
  PieceBody out;
  for (const MechPart& p : parts) {
    if (!on_bones(p.bone, bones)) continue;
    out.shapes.push_back(placed_shape(mech, p, to_anchor));
    out.groups.push_back(torso_group(p));
  }

  // A standing mech's pushers follow its pose; the fall and the wreck make them dynamic.
  BodyDesc desc;
  desc.type = BodyType::KinematicPosition;
  desc.pose = to_pose(anchor);
  out.body = physics.insert_body(desc);

  // Shapes of 0.012 m^3 or less are drawn but get no collider.
  std::vector<std::optional<EngineShape>> engine;
  // Just the volumes that pass the limit are summed, so the collider masses add up to piece_mass
  // and drawn-only parts take no share.
  float total = 0.0f;
  for (const WreckShape& s : out.shapes) {
    engine.push_back(part_shape(s.shape, s.scale));
    const float volume = engine.back() ? engine.back()->volume : 0.0f;
    if (volume > 0.012f) total += volume;
    else engine.back().reset();
  }
  // The piece's colliders go in together: the body is brought up to date once, not once each.
  std::vector<Collider> cs;
  cs.reserve(out.shapes.size());
  for (std::size_t i = 0; i < out.shapes.size(); ++i) {
    if (!engine[i]) continue;
    Collider c;
    c.shape = engine[i]->shape;
    c.parent = out.body;
    c.local = Pose{out.shapes[i].pos, out.shapes[i].rot};
    // Volumes of 0.3 and 0.1 in a piece of mass 8 get 6 and 2. The total can't be zero here, since
    // a surviving shape has already added more than 0.012 to it.
    c.mass = piece_mass * engine[i]->volume / total;
    c.friction = 0.7f;
    c.restitution = 0.05f;
    c.memberships = physics::group::kMechParts;
    c.filter = physics::group::kMoving;
    c.user = owner(mech.id, kMechPartKind);
    cs.push_back(std::move(c));
  }
  const std::vector<ColliderHandle> handles = physics.insert_colliders(std::move(cs));
  // The handles cover only shapes with colliders, so next advances on those alone while i walks
  // all shapes; this puts the gaps back.
  std::size_t next = 0;
  for (std::size_t i = 0; i < out.shapes.size(); ++i) {
    if (engine[i]) out.colliders.emplace_back(handles[next++]);
    else out.colliders.emplace_back();
  }
  return out;
}

MechPieceSet piece_bodies_for_mech(const Mech& mech, const std::vector<MechPart>& parts, Physics& physics) {
  MechPieceSet set;
  set.mech_id = mech.id;
  for (std::size_t i = 0; i < kPieceCount; ++i) {
    const PieceRow& row = kPieces[i];
    const std::optional<std::size_t> limb = limb_of_bone(row.bones[0]);
    // A limb with no health left gets no body, and its slot in the set stays as it was
    // default-made.
    if (limb && mech.part_health[*limb] <= 0.0f) continue;
    set.pieces[i] = build_piece_body(mech, parts, row.bone_list(), row.mass, physics);
  }
  return set;
}

Vec3 tick_angular_velocity(Quat prev, Quat now) {
  Quat r = qmul(now, conjugate(prev));
  // A quaternion and its negative are the same rotation; taking the one with w at or above zero
  // gives the short way round, at most half a turn.
  if (r.w < 0.0f) r = Quat{-r.w, -r.x, -r.y, -r.z};
  const Vec3 axis{r.x, r.y, r.z};
  const float m = length(axis);
  // Written as a negated test so that NaN also ends in zero. It guards the division by m below as
  // well.
  if (!(m >= 1e-8f)) return Vec3{0.0f};
  const float angle = 2.0f * math::atan2(m, r.w);
  if (!(angle > 1e-5f) || !std::isfinite(angle)) return Vec3{0.0f};
  return axis / m * angle / kDt;
}

// Takes over a body made by build_piece_body and turns it loose without rebuilding its colliders.
// The id must be the one the piece will be known by, since contacts find the piece through it.
WreckPiece make_piece(PieceBody piece, std::int32_t id, std::span<const std::uint8_t> bones, float mass,
                      const Mech& mech, Physics& physics, const PiecePaint& paint) {
  const Transform& now = mech.bones[bones[0]];
  const Transform& before = mech.prev_bones[bones[0]];
  {
    BodyMut b = physics.body_mut(piece.body);
    b->wake_up();
    const Pose pose = to_pose(now);
    if (!(b->pose == pose)) b->set_pose(pose);
    if (!b->is_dynamic()) b->set_body_type(BodyType::Dynamic);
    // The last tick's bone movement becomes the starting velocity, so the piece carries on with
    // the motion it had while posed.
    b->set_linvel((now.pos - before.pos) / kDt);
    b->set_angvel(tick_angular_velocity(before.rot, now.rot));
    b->linear_damping = 0.05f;
    b->angular_damping = 0.4f;
  }
  for (const std::optional<ColliderHandle>& h : piece.colliders) {
    if (!h) continue;
    ColliderMut c = physics.collider_mut(*h);
    c->memberships = physics::group::kMoving;
    c->filter = kLooseFilter;
    // The owner changes from the mech to this piece; process_contacts reacts to this kind and
    // looks the piece up by this id.
    c->user = owner(id, kWreckPieceKind);
    c->filter_contacts = true;
    c->force_events = true;
    // The threshold grows with mass, so a heavy piece needs a proportionally larger force: a mass
    // of 5 gives 300.
    c->force_threshold = mass * 60.0f;
  }
  return WreckPiece::create(id, std::move(piece.shapes), piece.body, physics, paint);
}

// The signed angle from piece a's down axis to piece b's, about a's x axis. Parallel pieces give
// 0, and b turned by +0.5 about that axis gives 0.5.
float joint_bend(const Mech& mech, std::size_t a, std::size_t b) {
  if (a >= kPieceCount || b >= kPieceCount) panic("index out of bounds: wreck piece");
  const Quat& qa = mech.bones[kPieces[a].bones[0]].rot;
  const Quat& qb = mech.bones[kPieces[b].bones[0]].rot;
  const Vec3 x_a = rotate(qa, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 d_a = rotate(qa, Vec3{0.0f, -1.0f, 0.0f});
  const Vec3 d_b = rotate(qb, Vec3{0.0f, -1.0f, 0.0f});
  return math::atan2(dot(x_a, cross(d_a, d_b)), dot(d_a, d_b));
}

// Joint angles count from the pose at creation, so both bodies should already stand at their
// bones' poses. The motor's target of zero therefore pulls the pieces back towards that pose.
MadeJoint make_joint(const Mech& mech, std::size_t a, std::size_t b, JointType type, BodyHandle body_a,
                     BodyHandle body_b, Physics& physics, float stiffness) {
  const float bend = joint_bend(mech, a, b);
  const Transform& A = mech.bones[kPieces[a].bones[0]];
  const Transform& B = mech.bones[kPieces[b].bones[0]];

  struct Free {
    std::uint8_t axis;
    float min, max;
  };
  std::vector<Free> free;
  switch (type) {
    case JointType::Waist: free = {{kAxisAngularX, -0.4f, 0.75f}, {kAxisAngularZ, -0.25f, 0.25f}}; break;
    case JointType::Mount: free = {{kAxisAngularX, -1.0f, 1.0f}}; break;
    // Subtracting the bend turns limits on the real angle into limits on the joint's own angle. A
    // knee already bent by 0.5 gets -0.47 to 1.9, which is 0.03 to 2.4 measured from straight.
    case JointType::Hip: free = {{kAxisAngularX, -1.9f - bend, 0.5f - bend}, {kAxisAngularZ, -0.3f, 0.3f}}; break;
    case JointType::Knee: free = {{kAxisAngularX, 0.03f - bend, 2.4f - bend}}; break;
    case JointType::Ankle: free = {{kAxisAngularX, -0.7f, 0.7f}, {kAxisAngularZ, -0.35f, 0.35f}}; break;
  }

  Joint j;
  j.body1 = body_a;
  j.body2 = body_b;
  // The joint sits at B's origin, expressed in A's frame. The rotation in frame2 cancels the
  // difference between the two bones, so the frames coincide and the angles start at zero.
  j.frame1 = Pose{rotate(conjugate(A.rot), B.pos - A.pos), kIdentityQuat};
  j.frame2 = Pose{Vec3{0.0f}, qmul(conjugate(B.rot), A.rot)};
  // All six axes start locked and each free one clears its bit; clearing bit 3, for example,
  // leaves 0b110111.
  j.locked_axes = 0b111111;
  MadeJoint out;
  for (const Free& f : free) {
    j.locked_axes = static_cast<std::uint8_t>(j.locked_axes & ~(1u << f.axis));
    JointAxis& axis = j.axes[f.axis];
    axis.limited = true;
    axis.min = f.min;
    axis.max = f.max;
    axis.motor = true;
    axis.target = 0.0f;
    axis.stiffness = stiffness;
    // Twice the square root of the stiffness is critical damping for unit inertia, and 4 is added
    // on top: a stiffness of 25 gives 14.
    axis.damping = 2.0f * std::sqrt(stiffness) + 4.0f;
    out.free_axes.push_back(f.axis);
  }
  out.joint = physics.insert_joint(j);
  return out;
}

// Returns at the first touching pair, and false if either body has no colliders. Boxes that only
// share a face still go on to the exact test.
bool bodies_touch(const Physics& physics, BodyHandle a, BodyHandle b) {
  // Boxes first: the exact test is costly and most pairs of parts are far apart.
  struct Bounds {
    ColliderHandle c;
    glm::vec3 lo, hi;
  };
  auto bounds = [&](BodyHandle body) {
    std::vector<Bounds> out;
    for (ColliderHandle c : physics.body(body).colliders) {
      Bounds x{c, {}, {}};
      physics.collider(c).shape->world_aabb(physics.collider_pose(c), x.lo, x.hi);
      out.push_back(x);
    }
    return out;
  };
  const std::vector<Bounds> in_a = bounds(a), in_b = bounds(b);
  for (const Bounds& p : in_a)
    for (const Bounds& q : in_b)
      if (glm::all(glm::lessThanEqual(p.lo, q.hi)) && glm::all(glm::lessThanEqual(q.lo, p.hi)) &&
          physics.colliders_intersect(p.c, q.c))
        return true;
  return false;
}

}  // namespace kor::wreck
