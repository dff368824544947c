// Whole-pose operations outside normal walking: a standing or kneeling keyframe,
// blending two poses along the skeleton, and the rigid pose of a hovering machine.
#include <cmath>

#include "sim/mech/mech.h"

namespace kor {

namespace {

// Parent of each bone, with the root naming itself. Every parent has a lower index than its child,
// which lets blend_pose finish the skeleton in one forward pass.
constexpr std::array<std::size_t, kBoneCount> kParent = {0, 0, 1, 1, 3, 3, 1, 6, 0, 8, 9, 0, 11, 12};

// Normalised sum on the near hemisphere, normalised twice as the keyframes were made.
Quat blend_rot(Quat a, Quat b, float t) {
  // q and -q are the same rotation; flipping b makes the blend take the shorter way round.
  if (qdot(a, b) < 0.0f) b = Quat{-b.w, -b.x, -b.y, -b.z};
  const float u = 1.0f - t;
  const Quat q{a.w * u + b.w * t, a.x * u + b.x * t, a.y * u + b.y * t, a.z * u + b.z * t};
  return qnormalize(qnormalize(q));
}

Vec3 lerp(Vec3 a, Vec3 b, float t) { return a * (1.0f - t) + b * t; }

}  // namespace

// Changes the mech itself, not just the returned copy: feet, body height, heading and arm angles
// are overwritten. The feet and angles must be set before pose_standard, and the trunk posed
// before solve_legs.
BonePose mech::stance_pose(Mech& m, const Ground& world, bool kneel) {
  const float s = m.size;
  const float a = m.legs_yaw;
  const Vec3 right{math::cos(a), 0.0f, -math::sin(a)};
  const Vec3 fwd{math::sin(a), 0.0f, math::cos(a)};
  for (std::size_t i = 0; i < 2; ++i) {
    Foot& f = m.feet[i];
    Vec3 p = m.pos + right * (f.side * 1.18f * s);
    if (kneel) p += fwd * ((i == 0 ? 1.1f : -1.5f) * s);
    p.y = world.ground_height_at(p.x, p.z, m.pos.y);
    const float side = f.side;
    // Clears any swing in progress. The side is carried over because it tells the foot which way
    // to stand from the body.
    f = Foot{};
    f.side = side;
    f.planted = f.drawn = p;
  }
  m.body_height = m.pos.y + s * (kneel ? 2.5f : 4.3f);
  m.body_pitch = kneel ? 0.35f : 0.0f;
  m.body_roll = 0.0f;
  m.heading = a;
  m.arm_pitch = {kneel ? 0.5f : 0.0f, kneel ? 0.5f : 0.0f};
  m.arm_yaw = {0.0f, 0.0f};
  m.pose_standard();
  solve_legs(m, world);
  return m.bones;
}

BonePose mech::blend_pose(const BonePose& a, const BonePose& b, float t) {
  BonePose out;
  out[0].rot = blend_rot(a[0].rot, b[0].rot, t);
  out[0].pos = lerp(a[0].pos, b[0].pos, t);
  for (std::size_t i = 1; i < kBoneCount; ++i) {
    const std::size_t p = kParent[i];
    // Blends rotation and offset in the parent's frame, then hangs them on the blended parent. An
    // offset that both poses share survives unchanged, so limbs do not shrink midway as they would
    // if world positions were mixed.
    auto local = [&](const BonePose& pose) {
      const Quat inv = conjugate(pose[p].rot);
      return Transform{qmul(inv, pose[i].rot), rotate(inv, pose[i].pos - pose[p].pos)};
    };
    const Transform la = local(a), lb = local(b);
    const Quat r = blend_rot(la.rot, lb.rot, t);
    const Vec3 off = lerp(la.pos, lb.pos, t);
    out[i].rot = qmul(out[p].rot, r);
    out[i].pos = out[p].pos + rotate(out[p].rot, off);
  }
  return out;
}

namespace {

Transform tilted(const Mech& m, float yaw, float lift) {
  const Quat q = qmul(qmul(yaw_quat(yaw), pitch_quat(m.hover_tilt[0])), roll_quat(m.hover_tilt[1]));
  return Transform{q, m.pos + Vec3{0.0f, lift, 0.0f}};
}

float bob(float t) { return 0.22f * math::sin(2.3f * t) + 0.08f * math::sin(3.7f * t); }

}  // namespace

Transform mech::hover_transform(const Mech& m, float lift) { return tilted(m, m.heading, lift); }

// Every bone gets the same transform, so the machine moves as one rigid piece.
void mech::hover_pose(Mech& m, float t) { m.bones.fill(hover_transform(m, bob(t))); }

// Follows the yaw of the legs, where hovering follows the heading.
void Mech::pose_tumbling(float bob_phase) { bones.fill(tilted(*this, legs_yaw, bob(bob_phase))); }

}  // namespace kor
