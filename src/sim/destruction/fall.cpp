// Knock-down falls: the ragdoll of part bodies that a hard kick makes of a mech,
// what it does to the mech after each physics step, and its end.
#include "sim/destruction/fall.h"

#include <algorithm>
#include <cmath>

#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::fall {

namespace {

using wreck::kPieces;

constexpr std::uint32_t kPartKind = wreck::kMechPartKind;
constexpr std::size_t kHull = 0;
// Part 3 carries bone 0 in kBonePart, so this body supplies the root transform in update.
constexpr std::size_t kPelvis = 3;

Transform to_transform(const Pose& p) { return Transform{p.rotation, p.translation}; }

// Bone i relative to the frame f: rotation conj(q_f) q_i, position conj(q_f) (p_i - p_f).
Transform relative(const Transform& f, const Transform& bone) {
  // The conjugate is the inverse only for a unit quaternion, so f.rot must be normalised for the
  // offset to lead back to the bone.
  const Quat c = conjugate(f.rot);
  return Transform{qmul(c, bone.rot), rotate(c, bone.pos - f.pos)};
}

bool joined(std::size_t a, std::size_t b) {
  for (const wreck::JointRow& j : wreck::kJoints)
    if ((j.parent == a && j.child == b) || (j.parent == b && j.child == a)) return true;
  return false;
}

struct MotorRow {
  // `limit` caps an axis on both sides of zero. The 9.0 in the tables is more than a full turn
  // (about 6.28 rad), so it leaves ordinary joint ranges as they were built.
  float stiffness, target, limit;
  bool from_rest;  // the target is measured from the joint's rest angle
};
// By joint kind: waist, weapon mount, hip, knee, ankle.
constexpr std::array<MotorRow, 5> kStiff = {{
    {140.0f, 0.0f, 0.12f, false},
    {60.0f, 0.0f, 0.3f, false},
    {70.0f, 0.0f, 0.2f, false},
    {70.0f, 0.0f, 0.12f, false},
    {10.0f, 0.0f, 9.0f, false},
}};
// With from_rest the rest angle is subtracted from the target: a knee bent by 0.6 rad when the
// fall began is driven to 0.25 - 0.6 = -0.35.
constexpr std::array<MotorRow, 5> kLimp = {{
    {60.0f, 0.0f, 9.0f, false},
    {14.0f, 0.0f, 9.0f, false},
    {60.0f, 0.2f, 9.0f, true},
    {60.0f, 0.25f, 9.0f, true},
    {8.0f, 0.0f, 9.0f, false},
}};

float body_speed(const Physics& physics, const std::optional<wreck::PieceBody>& part) {
  // A missing part counts as still, so it drops out of the maxima taken in update.
  return part ? length(physics.body(part->body).linvel) : 0.0f;
}
float body_vertical(const Physics& physics, const std::optional<wreck::PieceBody>& part) {
  return part ? std::fabs(physics.body(part->body).linvel.y) : 0.0f;
}

void remove_joints(const Fall& f, Physics& physics) {
  for (const FallJoint& j : f.joints) physics.remove_joint(j.joint);
}

}  // namespace

// The order matters: bodies get their pose and speed first, then touching pairs are excluded, then
// joints are built and stiffened. Missing parts are allowed, and the loops over parts and joints
// skip them.
Fall fall_body(wreck::MechPieceSet parts, const Mech& mech, Physics& physics, Vec3 direction, float strength) {
  Fall f;
  const float s = mech.size;
  const float s3 = s * s * s;

  for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
    const Transform& primary = mech.bones[kPieces[kBonePart[i]].bones[0]];
    // Both offsets are stored because update places a bone by local_pose while its part exists and
    // by root_pose when the part is missing.
    f.local_pose[i] = relative(primary, mech.bones[i]);
    f.root_pose[i] = relative(mech.bones[0], mech.bones[i]);
  }

  const Vec3 mid = (mech.feet[0].drawn + mech.feet[1].drawn) * 0.5f;
  // The floor of 1 keeps the division below finite and stops a very low body from getting an
  // extreme spin.
  const float h = std::max(mech.body_point().y - mid.y, 1.0f);
  const Vec3 axis = normalize_or(Vec3{direction.z, 0.0f, -direction.x}, Vec3{1.0f, 0.0f, 0.0f});
  // The axis is up cross direction, so a point h above the feet moves along the kick at 0.9 *
  // strength. With strength 10 and h 4 the spin is 2.25 rad/s, which gives 9 m/s at that height,
  // and the knock adds 1.2 m/s to the whole body.
  const Vec3 topple = axis * (0.9f * strength / h);
  const Vec3 knock = direction * (0.12f * strength);

  for (std::size_t n = 0; n < wreck::kPieceCount; ++n) {
    const std::optional<wreck::PieceBody>& part = parts.pieces[n];
    if (!part) continue;
    const std::uint8_t bone = kPieces[n].bones[0];
    const Transform& now = mech.bones[bone];
    const Transform& before = mech.prev_bones[bone];
    {
      BodyMut b = physics.body_mut(part->body);
      const Pose pose{now.pos, now.rot};
      if (!(b->pose == pose)) b->set_pose(pose);
      if (!b->is_dynamic()) b->set_body_type(BodyType::Dynamic);
      // The feet stay planted while the rest tips over them.
      const Vec3 spin = bone == 10 || bone == 13 ? Vec3{0.0f} : topple;
      // Three parts add up: the speed the animation had over the last tick, the push, and the turn
      // about the point between the feet. Bones 10 and 13 have no topple spin but still take the
      // push.
      b->set_linvel((now.pos - before.pos) / kDt + knock + cross(spin, now.pos - mid));
      b->set_angvel(spin + wreck::tick_angular_velocity(before.rot, now.rot));
      b->wake_up();
      // Damping stays low while the mech is toppling; update raises both values at the first
      // landing.
      b->linear_damping = 0.05f;
      b->angular_damping = 0.4f;
    }
    // Mass grows with the cube of size: a mech of size 2 has parts eight times as heavy.
    const float nominal = kPieces[n].mass * s3;
    for (const std::optional<ColliderHandle>& h : part->colliders) {
      if (!h) continue;
      ColliderMut c = physics.collider_mut(*h);
      c->mass = c->mass_properties().mass * s3;
      c->memberships = physics::group::kMoving;
      // kMoving is in both memberships and filter, so parts of one mech can hit each other unless
      // the pair loop below excludes them.
      c->filter = physics::group::kTerrain | physics::group::kFixed | physics::group::kMoving;
      c->filter_contacts = true;
      if (n <= kPelvis) {
        c->force_events = true;
        // The threshold follows the part's mass, so heavy and light mechs report blows of like
        // severity. Only parts 0 to 3 ask for these events.
        c->force_threshold = 25.0f * nominal;
      }
    }
    f.total_mass += nominal;
  }

  for (std::size_t a = 0; a < wreck::kPieceCount; ++a) {
    if (!parts.pieces[a]) continue;
    for (std::size_t b = a + 1; b < wreck::kPieceCount; ++b) {
      if (!parts.pieces[b]) continue;
      const BodyHandle ba = parts.pieces[a]->body, bb = parts.pieces[b]->body;
      // Joined parts, and parts already in contact at the start, would otherwise be pushed apart
      // by the solver and shake the ragdoll. Starting b at a + 1 visits each pair once.
      if (joined(a, b) || wreck::bodies_touch(physics, ba, bb)) physics.exclude_pair(ba, bb);
    }
  }

  for (const wreck::JointRow& row : wreck::kJoints) {
    const std::optional<wreck::PieceBody>& pa = parts.pieces[row.parent];
    const std::optional<wreck::PieceBody>& pb = parts.pieces[row.child];
    if (!pa || !pb) continue;
    const wreck::MadeJoint made =
        wreck::make_joint(mech, row.parent, row.child, row.type, pa->body, pb->body, physics, 0.0f);
    FallJoint j;
    j.joint = made.joint;
    j.part_a = row.parent;
    j.part_b = row.child;
    j.kind = static_cast<std::uint8_t>(row.type);
    j.rest_angle = wreck::joint_bend(mech, row.parent, row.child);
    j.axes = made.free_axes;
    const Joint& built = physics.joint(made.joint);
    // The limits are copied as built because set_joint_motors overwrites the live ones. An axis
    // built for ±0.8 is cut to ±0.2 by a stiff hip and can get its ±0.8 back only from this copy.
    for (const std::uint8_t ax : made.free_axes) j.limits.emplace_back(built.axes[ax].min, built.axes[ax].max);
    f.joints.push_back(std::move(j));
  }

  // Moved only now, since the loops above still read `parts`.
  f.parts = std::move(parts);
  f.mech_id = mech.id;
  f.start_position = mech.pos;
  set_joint_motors(f.joints, physics, Motors::Stiff);
  return f;
}

void set_joint_motors(const std::vector<FallJoint>& joints, Physics& physics, Motors mode) {
  const std::array<MotorRow, 5>& table = mode == Motors::Stiff ? kStiff : kLimp;
  for (const FallJoint& fj : joints) {
    if (!physics.try_joint(fj.joint)) continue;
    // A kind beyond the table falls back to the last row instead of reading past its end.
    const MotorRow& row = table[std::min<std::size_t>(fj.kind, table.size() - 1)];
    // The body handles are copied out so that write access to the joint ends with the inner block,
    // before the bodies are opened.
    BodyHandle a, b;
    {
      JointMut j = physics.joint_mut(fj.joint);
      a = j->body1;
      b = j->body2;
      for (std::size_t k = 0; k < fj.axes.size(); ++k) {
        JointAxis& axis = j->axes[fj.axes[k]];
        axis.motor = true;
        axis.stiffness = row.stiffness;
        // This is critical damping for unit inertia plus 4, so joints settle without swinging:
        // stiffness 140 gives about 27.7.
        axis.damping = 2.0f * std::sqrt(row.stiffness) + 4.0f;
        // Only the first free axis follows the row's target; the others are held at zero.
        axis.target = k == 0 ? (row.from_rest ? row.target - fj.rest_angle : row.target) : 0.0f;
        if (k < fj.limits.size()) {
          axis.limited = true;
          axis.min = std::clamp(fj.limits[k].first, -row.limit, row.limit);
          axis.max = std::clamp(fj.limits[k].second, -row.limit, row.limit);
        }
      }
    }
    // A sleeping body would not respond to the new motor settings.
    physics.body_mut(a)->wake_up();
    physics.body_mut(b)->wake_up();
  }
}

Progress update(Fall& f, float dt, Mech& mech, Physics& physics, Terrain& terrain, fx::Fx& fx,
                std::vector<WorldEvent>& events, Vec3 camera_target) {
  f.time += dt;
  // Clamped to exactly zero, which the equality test before an impact relies on.
  f.impact_cooldown = std::max(0.0f, f.impact_cooldown - dt);
  // `landed` is set further down, so a landing loosens the joints on the next call. The `limp`
  // flag makes the switch happen once.
  if (!f.limp && (f.time >= 1.4f || f.landed)) {
    f.limp = true;
    set_joint_motors(f.joints, physics, Motors::Limp);
  }

  const std::optional<wreck::PieceBody>& pelvis = f.parts.pieces[kPelvis];
  // A copy, so writing bones in the loop cannot disturb it. Without a pelvis body the root stays
  // where bone 0 last was.
  const Transform root = pelvis ? to_transform(physics.body(pelvis->body).pose) : mech.bones[0];
  for (std::size_t i = 0; i < static_cast<std::size_t>(kBoneCount); ++i) {
    const std::optional<wreck::PieceBody>& part = f.parts.pieces[kBonePart[i]];
    mech.bones[i] = part ? compose(to_transform(physics.body(part->body).pose), f.local_pose[i])
                         : compose(root, f.root_pose[i]);
  }
  const Vec3 r = root.pos;
  // The position is kept on the ground below the pelvis; the height of the lying body is only in
  // the bones.
  mech.pos = Vec3{r.x, world::ground_height_at(terrain, r.x, r.z, r.y), r.z};
  if (pelvis) {
    const Vec3 v = physics.body(pelvis->body).linvel;
    mech.vel = Vec3{v.x, 0.0f, v.z};
  } else {
    mech.vel = Vec3{0.0f};
  }

  // The hardest blow of a part against anything but the mech's own parts.
  std::optional<float> strongest;
  Vec3 at{0.0f};
  const std::uint32_t tag = static_cast<std::uint32_t>(f.mech_id);
  for (const ContactRecord& c : physics.contacts) {
    const bool first = c.kind1 == kPartKind && c.tag1 == tag && c.kind2 != kPartKind;
    const bool second = c.kind2 == kPartKind && c.tag2 == tag && c.kind1 != kPartKind;
    if (!first && !second) continue;  // one side at most: the other is not a part
    // Impulse over total mass is the change in speed of the whole mech, so the thresholds below
    // hold for any size.
    const float t = c.impulse / f.total_mass;
    if (!strongest || t > *strongest) {
      strongest = t;
      at = c.point;
    }
  }

  const float dx = r.x - camera_target.x, dz = r.z - camera_target.z;
  const bool near = mech.is_player || std::sqrt(dx * dx + dz * dz) < 90.0f;
  if (strongest && f.impact_cooldown == 0.0f && *strongest > 0.25f) {
    f.impact_cooldown = 0.3f;
    const bool first_landing = !f.landed;
    // Later blows scale between bounds: 0.6 gives 0.4, 0.3 is raised to 0.2, and anything above
    // 1.05 stays at 0.7.
    const float e = first_landing ? 1.0f : std::min(0.7f, std::max(0.2f, *strongest / 1.5f));
    const int count = first_landing ? 18 : 7;
    const float g = world::ground_height_at(terrain, at.x, at.z, at.y + 0.5f);
    const float ring = std::sqrt(e) * 2.0f * mech.size;
    const float puff = std::max(e, 0.5f);
    for (int k = 0; k < count; ++k) {
      const float a = 2.0f * kPi * static_cast<float>(k) / static_cast<float>(count);
      const float ca = math::cos(a), sa = math::sin(a);
      const float x = at.x + ring * ca, z = at.z + ring * sa;
      fx::emit_ground_dust(fx, terrain.height(x, z), x, z, 1.9f * puff, 0.55f * puff, 7.0f * e * ca, 7.0f * e * sa);
    }
    const WorldEvent thud = WorldEvent::sound_amount(6, at.x, g, at.z, e, 1).put_f32(20, 1.4f * mech.size);
    const WorldEvent impact = WorldEvent::impact(at.x, g, at.z, 0.28f * e, 40.0f);
    if (!first_landing) {
      // Distance silences only the sounds; the impact event is sent either way.
      if (near) events.push_back(thud);
      events.push_back(impact);
    } else {
      fx::emit_clods(fx, Vec3{at.x, g, at.z}, 8);
      terrain::stamp_mark(terrain, at.x, at.z, 3.2f * mech.size, 255);
      if (near) {
        events.push_back(WorldEvent::sound(5, at.x, g, at.z, 1));
        events.push_back(thud);
      }
      events.push_back(impact);
      events.push_back(WorldEvent::noise(at.x, at.z, 60.0f));
      f.landed = true;
      for (const std::optional<wreck::PieceBody>& part : f.parts.pieces) {
        if (!part) continue;
        BodyMut b = physics.body_mut(part->body);
        // Stronger damping from here on takes the roll out of the parts so that the fall can
        // settle.
        b->linear_damping = 0.35f;
        b->angular_damping = 1.6f;
      }
    }
  }

  const std::optional<wreck::PieceBody>& hull = f.parts.pieces[kHull];
  const float peak = std::max(body_speed(physics, hull), body_speed(physics, pelvis));
  const float vertical = std::max(body_vertical(physics, hull), body_vertical(physics, pelvis));
  // One tick with vertical speed of 1 or more restarts the count, so the result is an unbroken
  // quiet spell.
  f.settle_time = vertical < 1.0f ? f.settle_time + dt : 0.0f;
  return Progress{peak, f.settle_time};
}

void end(Fall f, Physics& physics) {
  // The joints go first, while the bodies they connect still exist.
  remove_joints(f, physics);
  bodies::remove_queued(std::move(f.parts), physics);
}

wreck::MechPieceSet dissolve(Fall f, Physics& physics) {
  remove_joints(f, physics);
  // A member is not moved implicitly on return, so the move is spelled out to hand over the parts
  // without a copy.
  return std::move(f.parts);
}

}  // namespace kor::fall
