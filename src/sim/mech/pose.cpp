/*
 * Turns a mech's angles, offsets and recoil into world transforms for its bones, and answers
 * questions about points on the body from them. Bones are set parent before child, because each
 * child is placed with its parent's finished transform. The standard pose covers the trunk and
 * arms and leaves the leg bones alone, while the tether pose also solves its two legs. The point
 * queries read the stored bones, so they describe the last pose that was set, not angles changed
 * since.
 */
#include <algorithm>
#include <cmath>

#include "sim/mech/mech.h"

namespace kor {

namespace {

Quat ypr(float yaw, float pitch, float roll) {
  return qmul(qmul(yaw_quat(yaw), pitch_quat(pitch)), roll_quat(roll));
}

Quat then_yaw_pitch(Quat parent, float yaw, float pitch) {
  return qmul(qmul(parent, yaw_quat(yaw)), pitch_quat(pitch));
}

}  // namespace

void Mech::pose_standard() {
  // The arms read bones[1] and the shoulder positions in bones 3 and 6, which the trunk sets, so
  // the trunk comes first.
  pose_trunk();
  pose_arms();
}

void Mech::pose_trunk() {
  const float s = size;
  float h0 = legs_yaw;
  float lift = 0.0f;
  if (model != 0) {
    // The twist turns the hips alone: bones[1] takes heading - h0 as its yaw, so on a level body
    // the torso still faces the heading.
    h0 += gait.hip_twist;
    lift = gait.hip_lift;
  }
  Transform& b0 = bones[0];
  b0.rot = ypr(h0, body_pitch, body_roll);
  b0.pos = Vec3{pos.x + body_offset.x, body_height + lift, pos.z + body_offset.z};

  Transform& b1 = bones[1];
  b1.rot = then_yaw_pitch(b0.rot, wrap_angle(heading - h0), torso_pitch);
  b1.pos = apply(b0, Vec3{0.0f, 0.52f * s, 0.0f});

  bones[2].rot = qmul(qmul(b1.rot, pitch_quat(back_pitch)), roll_quat(back_roll));
  bones[2].pos = apply(b1, Vec3{-0.85f * s, 2.45f * s, -2.05f * s});
  // Bones 3 and 6 get just a position here; their rotations still hold the earlier pose until
  // pose_arms runs.
  bones[3].pos = apply(b1, Vec3{1.78f * s, 1.45f * s, 0.12f * s});
  bones[6].pos = apply(b1, Vec3{-1.78f * s, 1.45f * s, 0.12f * s});
}

void Mech::pose_arms() {
  const float s = size;
  const Transform& b1 = bones[1];
  Transform& b3 = bones[3];
  b3.rot = then_yaw_pitch(b1.rot, arm_yaw[0], arm_pitch[0]);
  bones[4].rot = bones[5].rot = b3.rot;
  // Recoil slides the barrel back along the arm: at recoil 1 it sits 1.58 sizes forward instead of
  // 2.
  bones[4].pos = apply(b3, Vec3{-0.06f * s, -0.38f * s, (2.0f - 0.42f * recoil[0]) * s});
  bones[5].pos = apply(b3, Vec3{0.3f * s, -0.38f * s, (2.0f - 0.42f * recoil[1]) * s});

  Transform& b6 = bones[6];
  b6.rot = then_yaw_pitch(b1.rot, arm_yaw[1], arm_pitch[1]);
  bones[7].rot = b6.rot;
  bones[7].pos = apply(b6, Vec3{-0.15f * s, -0.3f * s, (0.75f - 0.3f * pod_kick) * s});
}

// Poses the whole small body in one pass, with fixed offsets that size does not scale. Each leg is
// a two-bone chain solved from hip to ankle. The reach limits sit just inside what the bones
// allow, 0.5 + 0.56 = 1.06 and 0.56 - 0.5 = 0.06, so the triangle can always be formed.
void Mech::pose_tether() {
  constexpr float kThigh = 0.5f, kShin = 0.56f, kMaxReach = 1.05894f, kMinReach = 0.07f;
  Transform& b0 = bones[0];
  b0.rot = ypr(legs_yaw, body_pitch, body_roll);
  b0.pos = Vec3{pos.x, body_height, pos.z};

  Transform& b1 = bones[1];
  b1.rot = qmul(b0.rot, yaw_quat(wrap_angle(heading - legs_yaw)));
  b1.pos = apply(b0, Vec3{0.0f, 0.12f, 0.0f});
  // Bones without a part of their own copy a neighbour, so no index keeps a stale transform.
  bones[2] = b1;

  Transform& b3 = bones[3];
  b3.rot = then_yaw_pitch(b1.rot, arm_yaw[0], arm_pitch[0]);
  b3.pos = apply(b1, Vec3{0.36f, 0.3f, 0.2f - 0.06f * recoil[0]});
  bones[4] = bones[5] = b3;

  Transform& b6 = bones[6];
  b6.rot = then_yaw_pitch(b1.rot, arm_yaw[1], arm_pitch[1]);
  b6.pos = apply(b1, Vec3{-0.36f, 0.3f, 0.2f});
  bones[7] = b6;

  const Vec3 f{math::sin(legs_yaw), 0.0f, math::cos(legs_yaw)};
  for (std::size_t leg = 0; leg < 2; ++leg) {
    const float side = leg == 0 ? -0.2f : 0.2f;
    const std::size_t top = leg == 0 ? 8 : 11;
    const Vec3 hip = apply(b0, Vec3{side, -0.05f, 0.0f});
    const Vec3 target = feet[leg].drawn - f * 0.08f + Vec3{0.0f, 0.17f, 0.0f};
    const Vec3 d = target - hip;
    const float dist = length(d);
    const Vec3 u = normalize_or(d, Vec3{0.0f, -1.0f, 0.0f});
    const float reach = std::clamp(dist, kMinReach, kMaxReach);
    // Cosine rule for the angle at the hip. The divisor 2 * kThigh * reach is just reach because
    // kThigh is 0.5; another thigh length needs the full divisor. A reach of 1 gives 1 + 0.25 -
    // 0.3136 = 0.9364.
    const float c =
        std::clamp((reach * reach + kThigh * kThigh - kShin * kShin) / reach, -1.0f, 1.0f);
    // The knee bends backward: toward -f, square to the limb.
    const Vec3 back = -f - u * dot(-f, u);
    const Vec3 k = normalize_or(back, Vec3{0.0f, 0.0f, 0.0f});
    const Vec3 knee = hip + (u * c + k * std::sqrt(1.0f - c * c)) * kThigh;
    const Vec3 tk = target - knee;
    const float tk_len = length(tk);
    // The ankle sits exactly one shin from the knee toward the target. A foot too far away is
    // therefore not met, rather than the shin stretched.
    const Vec3 ankle = tk_len > 0.0f && std::isfinite(tk_len) ? knee + tk * (kShin / tk_len)
                                                              : knee + Vec3{0.0f, -kShin, 0.0f};
    bones[top] = mech::bone_frame(hip, knee, f);
    bones[top + 1] = mech::bone_frame(knee, ankle, f);
    bones[top + 2] = Transform{yaw_quat(legs_yaw), ankle};
  }
}

Vec3 Mech::body_point() const {
  switch (kind) {
    case BotKind::Spotter: return bones[1].pos;
    case BotKind::Tether: return apply(bones[1], Vec3{0.0f, 0.3f, 0.05f});
    default: return apply(bones[1], Vec3{0.0f, 1.4f * size, 0.0f});
  }
}

Vec3 Mech::part_point(std::uint8_t tag) const {
  for (const HitSphere& h : hit_spheres())
    if (h.tag == tag) return h.centre;
  // A tag with no hit sphere at present falls back to the middle of the body, so callers always
  // get a point.
  return body_point();
}

Vec3 Mech::part_to_world(std::size_t bone, Vec3 local) const {
  // An index past the end uses the last bone instead of reading outside the array.
  return apply(bones[std::min<std::size_t>(bone, kBoneCount - 1)], local * size);
}

Muzzle Mech::muzzle(bool second_barrel) const {
  const Transform& b = bones[second_barrel ? 5 : 4];
  // The mask keeps the index within 0 to 3 for whatever value gun holds.
  const float len = kMuzzleLength[static_cast<std::size_t>(gun) & 3];
  return Muzzle{apply(b, Vec3{0.0f, 0.0f, len * size}), rotate(b.rot, Vec3{0.0f, 0.0f, 1.0f})};
}

Vec3 Mech::hull_point() const { return apply(bones[1], Vec3{0.07f, 0.34f, 0.65f}); }
Vec3 Mech::nose_point() const { return apply(bones[6], Vec3{0.0f, 0.0f, 0.52f}); }

std::array<std::optional<Vec3>, 2> Mech::toe_points() const {
  std::array<std::optional<Vec3>, 2> out;
  if (kind == BotKind::Spotter || kind == BotKind::Tether || fall == MechFall::Falling) return out;
  const Vec3 fwd = Vec3{math::sin(legs_yaw), 0.0f, math::cos(legs_yaw)} * (0.35f * size);
  for (std::size_t i = 0; i < 2; ++i) {
    // A swinging foot or a leg with no health left has no toe point, so its slot stays empty.
    if (feet[i].swinging || !(part_health[2 + i] > 0.0f)) continue;
    out[i] = feet[i].drawn + fwd;
  }
  return out;
}

std::array<std::optional<Segment>, 2> Mech::leg_lines(float r) const {
  std::array<std::optional<Segment>, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    if (!(part_health[2 + i] > 0.0f)) continue;
    // Runs from slightly above the foot, by 0.3 of the given radius, up to the top bone of the
    // leg.
    out[i] = Segment{feet[i].drawn + Vec3{0.0f, 0.3f * r, 0.0f}, bones[i == 0 ? 8 : 11].pos};
  }
  return out;
}

std::array<Vec3, 5> mech::ease_points(const std::array<Vec3, 5>& points, float g, float t) {
  std::array<Vec3, 5> out = points;
  // Scales heights over g by t / 7.5: at t = 3 a point 5 above g ends 2 above it, and at 7.5
  // nothing moves. t is not clamped, so larger values raise the points.
  for (Vec3& p : out) p.y = g + (p.y - g) * t / 7.5f;
  return out;
}

}  // namespace kor
