// Stage 13 of the legged step: the hips' height, side shift and tilt, the back and
// torso springs, the arms' aim, recoil decay, the pose and legs, the lean on
// slopes and the heat fall. Springs are semi-implicit: rate first, then value.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// Eases the hips, back and torso toward targets built from the step's motion, then poses the
// skeleton from the result. The order in body matters: the back and torso springs read the height
// rate that hips_height has just updated, and aim_arms measures from the torso and shoulder bones
// after the trunk is posed. The arms are posed next, and the legs are solved last. Spring values
// and rates stay in the Mech between ticks, so each tick continues from the one before.
float kick_crouch(float t) {
  if (t < 0.15f) return 0.3f * t / 0.15f;
  if (t < 0.25f) return 0.3f - 1.5f * (t - 0.15f);
  return 0.15f * (1.0f - std::min((t - 0.25f) / 0.32f, 1.0f));
}

// Pitches to -0.12 by 0.15 s, swings to +0.14 by 0.25 s and returns to 0 by 0.57 s. These are the
// same break times as in kick_swing, so body and foot stay in step, and the pieces meet without a
// jump.
float kick_pitch(float t) {
  if (t < 0.15f) return -0.12f * t / 0.15f;
  if (t < 0.25f) return 0.26f * (t - 0.15f) / 0.1f - 0.12f;
  return 0.14f * (1.0f - std::min((t - 0.25f) / 0.32f, 1.0f));
}

// step must not be negative, or the clamp's bounds cross.
float toward(float x, float target, float step) { return x + std::clamp(target - x, -step, step); }

// The only planted foot while the other swings, else none.
const Foot* lone_planted(const Mech& m) {
  if (m.feet[0].swinging == m.feet[1].swinging) return nullptr;
  return m.feet[0].swinging ? &m.feet[1] : &m.feet[0];
}

void hips_height(Mech& m, const StepTick& t, float u) {
  const float dt = t.dt, s = m.size;
  float sum = 0.0f;
  // A swinging foot counts by the straight line between its two ground heights, without its lift,
  // so the hips don't bob with each raised foot.
  for (const Foot& f : m.feet)
    sum += f.swinging ? f.swing_from.y + (f.swing_to.y - f.swing_from.y) * std::clamp(f.phase, 0.0f, 1.0f)
                      : f.planted.y;
  const float mean = 0.5f * sum;
  float width = std::hypot(m.feet[0].drawn.x - m.feet[1].drawn.x, m.feet[0].drawn.z - m.feet[1].drawn.z);
  float crouch;
  if (m.model != 0) {
    // As the stepping cycle blends in, the stance width stops lowering the hips; at blend 1 the
    // width term is gone.
    width *= 1.0f - m.gait.blend;
    crouch = (0.55f * m.gait.crouch + 0.42f * m.gait.run * m.gait.blend) * s;
  } else {
    crouch = std::min(std::max(hlen(m.vel) - 6.4f, 0.0f) * 0.04f, 1.2f);
  }
  // Keeps the hips from following feet that hang far down: the base is never more than 0.4 below
  // the mech's own position.
  const float base = std::max(m.pos.y - 0.4f, mean);
  const int lost = m.legs_lost();
  // With both legs, feet spread beyond 2.4 sizes lower the hips: at 3.4 sizes the height is 4.3 -
  // 0.16 = 4.14 sizes.
  const float h = lost == 1 ? 2.4f * s : (lost == 2 ? 1.9f * s : (4.3f - 0.16f * std::max(width / s - 2.4f, 0.0f)) * s);
  const float kc = kicking(m) ? kick_crouch(m.kick_time) : 0.0f;
  const float lean = std::hypot(m.shove_lean[0], m.shove_lean[1]);
  float target = base + h - 0.1f * t.wade - 0.9f * ((0.45f + 0.1375f * m.zone_time) * t.soft) - m.ice_sink - crouch -
                 (2.0f * lean * u + kc) * s;
  if (m.jets) {
    float j = 0.0f;
    if (m.jump_charging) {
      const float x = m.jump_charge / 0.3f;
      // The charge sinks the hips until 0.21 s (x = 0.7, j = 1), then j falls to -0.25 at 0.3 s,
      // which lifts the target 0.36 sizes above its uncharged height.
      j = x < 0.7f ? smooth01(x / 0.7f) : 1.0f - 1.25f * std::min((x - 0.7f) / 0.3f, 1.0f);
    }
    target -= 1.45f * j * s + m.squash + m.tuck;
    m.body_height += m.ground_drop;
  }
  // The damping is about half of critical, so the hips overshoot a little and settle.
  m.body_height_vel += (-6.5f * m.body_height_vel + 42.0f * (target - m.body_height)) * dt;
  m.body_height += m.body_height_vel * dt;
}

// Shifts the hips sideways by 12% of the lone planted foot's distance along r, so a foot 1.5 m out
// pulls them 0.18 m. With both feet down or both up the target is zero.
void hips_shift(Mech& m, float dt, Vec3 r) {
  Vec3 target{0.0f};
  if (const Foot* p = lone_planted(m)) target = r * (0.12f * dot(p->planted - m.pos, r));
  m.body_offset_vel.x += (20.0f * (target.x - m.body_offset.x) - 5.0f * m.body_offset_vel.x) * dt;
  m.body_offset_vel.z += (20.0f * (target.z - m.body_offset.z) - 5.0f * m.body_offset_vel.z) * dt;
  m.body_offset += m.body_offset_vel * dt;
}

void hips_tilt(Mech& m, float dt, float u, Vec3 f, Vec3 r) {
  // Acceleration adds at most 0.084 and speed 0.022 per m/s. At 10 m/s and full acceleration the
  // sum is 0.304, cut to 0.3.
  const float lean = std::clamp(std::clamp(dot(m.accel, f), -3.0f, 3.0f) * 0.028f + dot(m.vel, f) * 0.022f, -0.3f, 0.3f);
  float pitch = m.shove_lean[0] * u + lean + (kicking(m) ? kick_pitch(m.kick_time) : 0.0f);
  if (m.jets && m.jump_charging) pitch += 0.16f * std::min(m.jump_charge / 0.21f, 1.0f);
  const bool left_lost = !(m.part_health[2] > 0.0f), right_lost = !(m.part_health[3] > 0.0f);
  // One lost part tips the body; with both lost the two sides cancel and nothing is added.
  const float g = left_lost && !right_lost ? 0.09f : (right_lost && !left_lost ? -0.09f : 0.0f);
  const Foot* p = lone_planted(m);
  const float side_lean = p ? -0.035f * p->side : 0.0f;
  const float b = m.model != 0 ? 1.0f + 1.2f * m.gait.run : 1.0f;
  float roll = m.shove_lean[1] * u + g + (0.4f + speed_fraction(m)) * side_lean * b;
  if (m.model != 0 && m.gait.crouch > 0.0f) {
    const Vec3 k = (m.gait.swing_out * 0.11f - m.gait.skid_dir * 0.09f) * m.gait.crouch;
    pitch += dot(k, f);
    roll -= dot(k, r);
  }
  m.body_spin[0] += (30.0f * (pitch - m.body_pitch) - 5.5f * m.body_spin[0]) * dt;
  m.body_spin[1] += (30.0f * (roll - m.body_roll) - 5.5f * m.body_spin[1]) * dt;
  m.body_pitch += m.body_spin[0] * dt;
  m.body_roll += m.body_spin[1] * dt;
}

// Both springs are driven by the hips' vertical rate but with opposite signs: at -2 m/s the back's
// target gains -0.08 and the torso's is +0.06. The back is weakly damped, so it goes on swinging
// after a jolt.
void back_and_torso(Mech& m, float dt) {
  const Vec3 a = unyaw(m.accel, m.heading);
  const float pitch = 0.04f * m.body_height_vel - 0.03f * a.z;
  const float roll = 0.03f * a.x - 0.2f * m.turn_rate;
  m.back_spin[0] += (26.0f * (pitch - m.back_pitch) - 1.6f * m.back_spin[0]) * dt;
  m.back_spin[1] += (26.0f * (roll - m.back_roll) - 1.6f * m.back_spin[1]) * dt;
  m.back_pitch += m.back_spin[0] * dt;
  m.back_roll += m.back_spin[1] * dt;
  m.torso_pitch_vel += (-6.0f * m.torso_pitch_vel + 50.0f * (-0.03f * m.body_height_vel - m.torso_pitch)) * dt;
  m.torso_pitch += m.torso_pitch_vel * dt;
}

void aim_arms(Mech& m, float dt) {
  const Quat inv = conjugate(m.bones[1].rot);
  for (std::size_t arm = 0; arm < 2; ++arm) {
    const Vec3 shoulder = m.bones[arm == 0 ? 3 : 6].pos;
    Vec3 target = m.aim;
    // A lob overrides the aim for arm 0 only. Otherwise the player's arm 0 is corrected for its
    // own motion: at 82.5 m the flight takes 0.5 s, so moving at 10 m/s shifts the target 5 m.
    const bool lob = arm == 0 && m.lob.has_value();
    if (lob) {
      target = shoulder + *m.lob * 200.0f;
    } else if (arm == 0 && m.is_player) {
      // Lead for the 165 m/s rounds.
      target -= m.vel * (length(m.aim - shoulder) / 165.0f);
    }
    const Vec3 l = rotate(inv, target - shoulder);
    // Flooring the flat distance at 1 keeps the pitch from jumping when the target is very near or
    // straight above the shoulder.
    const float e = math::atan2(l.y, std::max(std::hypot(l.x, l.z), 1.0f));
    const float b = math::atan2(l.x, l.z);
    const float lower = lob ? -1.3f : -0.75f;
    const float upper = m.tether_near ? 1.25f : 0.6f;
    // Positive arm pitch points down, hence -e. A lob widens the upward limit and tether_near the
    // downward one.
    m.arm_pitch[arm] = toward(m.arm_pitch[arm], std::clamp(-e, lower, upper), 2.5f * dt);
    m.arm_yaw[arm] = toward(m.arm_yaw[arm], std::clamp(b, -0.3f, 0.3f), 2.5f * dt);
  }
}

void ground_lean(Mech& m, float dt, Vec3 f, MechStepContext& ctx) {
  float target = 0.0f;
  if (!m.airborne && m.fall == MechFall::Standing && legs_whole(m)) {
    const float e = 2.5f * m.size;
    const float hp = world::ground_height_at(ctx.terrain, m.pos.x + e * f.x, m.pos.z + e * f.z, m.pos.y + 1.0f);
    const float hm = world::ground_height_at(ctx.terrain, m.pos.x - e * f.x, m.pos.z - e * f.z, m.pos.y + 1.0f);
    // A 1 m rise over the 5 m span at size 1 is a slope of 0.2, giving a lean of 0.059. The limits
    // cut in at slopes of about +0.29 and -0.20.
    target = std::clamp(0.3f * math::atan(std::clamp((hp - hm) / (2.0f * e), -1.0f, 1.0f)), -0.06f, 0.085f);
  }
  m.lean = blend(m.lean, target, 2.5f, dt);
}

}  // namespace

void body(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  // Only the drawn feet sink. The planted heights stay, so hips_height can subtract the same sink
  // once without counting it twice.
  if (m.ice_sink > 0.0f)
    for (Foot& f : m.feet) f.drawn.y -= m.ice_sink;
  // Full strength until 62.5% of the stun is left, then a linear fade: a 2 s stun holds 1 down to
  // 1.25 s left and is at 0.5 with 0.625 s left.
  const float u = m.stun_timer > 0.0f ? std::min(m.stun_timer / m.stun_length * 1.6f, 1.0f) : 0.0f;
  // The legs' axes, turned by the step's turn and by nothing since.
  const Vec3 f = t.legs_fwd, r = right_of(f);
  hips_height(m, t, u);
  hips_shift(m, dt, r);
  hips_tilt(m, dt, u, f, r);
  back_and_torso(m, dt);
  // The arms' aim and the decays change only what the arms' half of the pose reads.
  m.pose_trunk();
  aim_arms(m, dt);
  const float recoil_share = blend_share(14.0f, dt);
  for (float& r : m.recoil) r = blend_by(r, 0.0f, recoil_share);
  m.pod_kick = blend(m.pod_kick, 0.0f, 9.0f, dt);
  m.pose_arms();
  solve_legs(m, t.ground_q, f);
  ground_lean(m, dt, f, ctx);
  cool_heat(m, dt, t.wade, ctx.fx);
}

}  // namespace kor::mech
