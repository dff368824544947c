// The weapons stage of the mech step and the kick start.
#include "sim/mech/weapon_fire.h"

#include <algorithm>
#include <cmath>

#include "sim/destruction/debris.h"
#include "sim/fx/fx.h"

namespace kor::mech {
namespace {

constexpr std::uint8_t kShotSound = 2;
constexpr std::uint8_t kRocketSound = 3;
constexpr std::uint8_t kKickSound = 16;
constexpr std::uint8_t kMortarSound = 25;
constexpr std::uint8_t kLanceSound = 44;
constexpr float kNoiseReach = 90.0f;
constexpr Vec3 kForward{0.0f, 0.0f, 1.0f};
// The lance's glow at its barrel tips while it charges.
constexpr Vec3 kLanceGlow{7.0f, 9.5f, 12.0f};

// The mortar and the lance set their own cooldowns when they fire; this serves the guns that
// fire_weapons handles in its default case.
float gun_cooldown(const Mech& m) {
  if (m.gun == Gun::Autocannon)
    return m.is_player ? 0.17f : kBotGunCooldown[static_cast<std::size_t>(m.kind)];
  return 0.11f;
}

// launch_rocket gets tube 4 minus the rockets left, so a salvo of four uses tubes 0 to 3 and a
// salvo of two uses tubes 2 and 3.
int salvo_size(const Mech& m) {
  if (m.is_player) return 4;
  if (m.kind == BotKind::Standard) return 2;
  if (m.kind == BotKind::Heavy) return 3;
  return 1;
}

Vec3 lance_tip(const Mech& m, int bone) { return apply(m.bones[static_cast<std::size_t>(bone)], kForward * (kLanceBarrel * m.size)); }

void fire_mortar(Mech& m, MechStepContext& ctx) {
  m.fire_cooldown = 1.6f;
  const std::uint64_t b = m.barrel;
  const Transform& bone = m.bones[b == 0 ? 4 : 5];
  m.barrel = 1 - b;
  const Vec3 muzzle = apply(bone, kForward * (kMortarBarrel * m.size));
  const Vec3 fwd = rotate(bone.rot, kForward);
  ctx.actions.push_back(action::Shell{muzzle, m.mortar_point(), m.id});
  fx::emit_muzzle(ctx.fx, muzzle, fwd, 1.5f, 1);
  for (int i = 0; i < 3; ++i) {
    // The draws are separate statements because C++ leaves the evaluation order inside one
    // expression open; this way the first draw belongs to x and the second to z.
    const float u1 = fx::r(ctx.fx);
    const float u2 = fx::r(ctx.fx);
    fx::emit_smoke(ctx.fx, Vec3{muzzle.x + 0.8f * u1 - 0.4f, muzzle.y, muzzle.z + 0.8f * u2 - 0.4f}, 1.0f, 0.3f);
  }
  m.since_shot = 0.0f;
  m.recoil = {1.0f, 1.0f};
  m.body_spin[0] -= 0.09f;
  m.body_height_vel -= 0.6f;
  ctx.events.push_back(WorldEvent::sound(kMortarSound, muzzle.x, muzzle.y, muzzle.z));
  ctx.events.push_back(WorldEvent::noise(muzzle.x, muzzle.z, kNoiseReach));
  ctx.events.push_back(WorldEvent::shake(0.04f));
  m.add_heat(0.13f, ctx.events);
}

void fire_lance(Mech& m, float c, MechStepContext& ctx) {
  m.fire_cooldown = 0.3f;
  const float f = std::min(c / kLanceFullCharge, 1.0f);
  const bool full = f >= 1.0f;
  const Vec3 muzzle = (lance_tip(m, 4) + lance_tip(m, 5)) * 0.5f;
  // If the two barrel directions cancel out, the beam follows bone 4.
  const Vec3 u = normalize_or(rotate(m.bones[4].rot, kForward) + rotate(m.bones[5].rot, kForward),
                              rotate(m.bones[4].rot, kForward));
  // Grows with the cube of the charge: 9 for a tap, about 17.9 at half charge and 80 at full, so
  // holding on pays off late.
  const float strength = 71.0f * f * f + 9.0f;
  ctx.actions.push_back(action::Lance{static_cast<std::uint8_t>(full ? 1 : 0), muzzle, u, m.id, strength});
  fx::emit_muzzle(ctx.fx, muzzle, u, 0.8f * f + 0.8f, 0);
  fx::push_glow(ctx.fx, fx::flash(kLanceGlow, 1.0f, muzzle, m.vel, 0.6f + 1.4f * f, 0.1f, 1.5f));
  m.since_shot = 0.0f;
  m.recoil = {1.0f, 1.0f};
  m.body_spin[0] -= 0.06f * c + 0.03f;
  ctx.events.push_back(
      WorldEvent::sound_amount(kLanceSound, muzzle.x, muzzle.y, muzzle.z, f, static_cast<std::uint8_t>(full ? 1 : 0)));
  ctx.events.push_back(WorldEvent::noise(muzzle.x, muzzle.z, kNoiseReach));
  ctx.events.push_back(WorldEvent::shake(0.03f * c + 0.015f));
  m.add_heat(0.27f * f + 0.03f, ctx.events);
}

// Holding the trigger charges and releasing it fires. The charge builds only while the cooldown is
// over and the mech can shoot; if that ends while the trigger is held, the charge is lost.
void lance_stage(Mech& m, float dt, bool fire, bool able, bool cannon, MechStepContext& ctx) {
  if (fire) {
    if (m.fire_cooldown <= 0.0f && able && cannon) {
      m.lance_charge = std::min(m.lance_charge + dt, kLanceFullCharge);
      const float size = 0.15f + 0.35f * (m.lance_charge / kLanceFullCharge);
      for (int bone = 4; bone <= 5; ++bone)
        fx::push_glow(ctx.fx, fx::frozen_glow(kLanceGlow, 1.0f, lance_tip(m, bone), size, m.vel));
    } else if (m.lance_charge > 0.0f) {
      m.lance_charge = 0.0f;
    }
    return;
  }
  const float c = m.lance_charge;
  if (!(c > 0.0f)) return;
  // Cleared before the test below, so a release while the mech cannot shoot spends the charge
  // without a shot.
  m.lance_charge = 0.0f;
  if (able && cannon) fire_lance(m, c, ctx);
}

}  // namespace

void fire_weapons(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  // The cooldowns run on below zero, so they are tested with <= 0.
  m.fire_cooldown -= dt;
  m.rocket_cooldown -= dt;
  m.since_shot = std::min(m.since_shot + dt, 1000.0f);
  const bool able = m.fall == MechFall::Standing && m.overheat_timer <= 0.0f;
  const bool cannon = m.part_health[0] > 0.0f;
  const bool fire = input.fire != 0;
  const bool ready = fire && m.fire_cooldown <= 0.0f && able && cannon;

  switch (m.gun) {
    case Gun::Mortar: {
      // The player's shell waits until the barrel has swung onto its launch line.
      const bool aligned = !m.lob || dot(rotate(m.bones[4].rot, kForward), *m.lob) >= 0.9986f;
      // 0.9986 is the cosine of about 3 degrees. Without a launch line the barrel counts as
      // aligned.
      if (ready && aligned) fire_mortar(m, ctx);
      break;
    }
    case Gun::Lance: lance_stage(m, dt, fire, able, cannon, ctx); break;
    default:
      if (ready) {
        m.fire_cooldown = gun_cooldown(m);
        fire_round(m, ctx);
        m.add_heat(0.045f, ctx.events);
      }
      break;
  }

  const bool pod = m.part_health[1] > 0.0f;
  // A new salvo waits until the last one is out. Its heat is added once here, not per rocket.
  if (input.salvo != 0 && m.salvo_left == 0 && m.rocket_cooldown <= 0.0f && able && pod) {
    m.salvo_left = salvo_size(m);
    // Zero lets the first rocket leave in this same tick; the others follow 0.17 s apart.
    m.salvo_timer = 0.0f;
    m.rocket_cooldown = m.is_player ? 6.0f : 7.0f;
    m.add_heat(0.28f, ctx.events);
  }
  if (m.salvo_left > 0) {
    // Losing the pod or falling drops the rest of the salvo. Overheating does not, since it only
    // bars a new one.
    if (!pod || m.fall != MechFall::Standing) {
      m.salvo_left = 0;
    } else {
      m.salvo_timer -= dt;
      if (m.salvo_timer <= 0.0f) {
        launch_rocket(m, 4 - m.salvo_left, ctx);
        m.salvo_left -= 1;
        m.salvo_timer = 0.17f;
      }
    }
  }
}

void fire_round(Mech& m, MechStepContext& ctx) {
  const std::uint64_t i = m.barrel;
  m.barrel = 1 - i;
  const Transform& bone = m.bones[i == 0 ? 4 : 5];
  const Vec3 muzzle = apply(bone, kForward * (kRoundBarrel * m.size));
  const Vec3 f = rotate(bone.rot, kForward);
  const float h = m.is_player ? 0.008f : 0.022f;
  const float u1 = fx::r(ctx.fx);
  const float u2 = fx::r(ctx.fx);
  const float u3 = fx::r(ctx.fx);
  // For draws between 0 and 1 each axis strays by up to h either way, and the vertical one by 0.6
  // of that. The player's h of 0.008 keeps the shots much tighter than a bot's 0.022.
  const Vec3 dir = normalize_or(f + Vec3{2.0f * h * u1 - h, 0.6f * (2.0f * h * u2 - h), 2.0f * h * u3 - h}, f);
  const float speed = m.is_player ? 165.0f : 105.0f;
  const float damage = m.is_player ? kPlayerRound : kRoundDamage[static_cast<std::size_t>(m.kind)];
  // The mech's own velocity is added, so a round fired on the run carries it along.
  ctx.actions.push_back(action::Round{muzzle, dir * speed + m.vel, m.id, damage});
  fx::emit_muzzle(ctx.fx, muzzle, dir, 1.0f, 0);
  m.since_shot = 0.0f;
  m.recoil[i] = 1.0f;
  m.body_spin[0] -= 0.035f;
  m.turn_rate -= 0.02f;
  // Without a casing list the two draws below are skipped too, so the random sequence of ctx.fx
  // depends on whether casings are kept.
  if (ctx.casings) {
    const Transform& arm = m.bones[3];
    const Vec3 at = apply(arm, Vec3{-0.3f * m.size, 0.7f * m.size, 0.6f * m.size});
    const float u = fx::r(ctx.fx);
    const float v = fx::r(ctx.fx);
    const Vec3 vel = rotate(arm.rot, Vec3{0.8944272f, 0.3577709f, -0.2683282f}) * (3.0f + 2.0f * u) +
                     Vec3{0.0f, 2.0f + 1.5f * v, 0.0f} + m.vel;
    bodies::spawn_debris(*ctx.casings, ctx.fx.rng, at, vel, 1.0f, 30.0f, 0);
  }
  ctx.events.push_back(WorldEvent::sound(kShotSound, muzzle.x, muzzle.y, muzzle.z, m.is_player ? 0 : 1));
  ctx.events.push_back(WorldEvent::noise(muzzle.x, muzzle.z, kNoiseReach));
  if (m.is_player) ctx.events.push_back(WorldEvent::shake(0.012f));
}

void launch_rocket(Mech& m, int tube, MechStepContext& ctx) {
  const float s = m.size;
  // Bit 0 of the tube picks the side and bit 1 the row: tube 0 sits at -x in the upper row, tube 3
  // at +x in the lower one.
  const Vec3 offset{(tube & 1) != 0 ? 0.24f * s : -0.24f * s, (tube & 2) != 0 ? -0.22f * s : 0.22f * s, s};
  const Transform& pod = m.bones[7];
  const Vec3 launch = apply(pod, offset);
  const Vec3 dir = rotate(pod.rot, kForward);
  const float u1 = fx::r(ctx.fx);
  const float u2 = fx::r(ctx.fx);
  // For draws between 0 and 1 the target scatters by up to 2.5 in x and z; the height stays that
  // of the aim.
  const Vec3 target = m.aim + Vec3{5.0f * u1 - 2.5f, 0.0f, 5.0f * u2 - 2.5f};
  ctx.actions.push_back(action::Rocket{static_cast<std::uint8_t>(m.lofted ? 1 : 0), launch, dir, m.id, target});
  fx::emit_muzzle(ctx.fx, launch, dir, 0.7f, 1);
  m.since_shot = 0.0f;
  m.pod_kick = 1.0f;
  m.body_spin[0] -= 0.04f;
  m.body_spin[1] += 0.03f;
  ctx.events.push_back(WorldEvent::sound(kRocketSound, launch.x, launch.y, launch.z));
  ctx.events.push_back(WorldEvent::noise(launch.x, launch.z, kNoiseReach));
}

void start_kick(Mech& m, std::int32_t target, Vec3 point, float ground, std::vector<WorldEvent>& events) {
  const float s = m.size;
  const float dx = point.x - m.pos.x, dz = point.z - m.pos.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float inv = 1.0f / d;
  // A target right at the mech's position makes inv infinite, and the kick then goes where the
  // torso faces.
  const Vec3 dir = inv > 0.0f && std::isfinite(inv) ? Vec3{dx * inv, 0.0f, dz * inv}
                                                    : Vec3{math::sin(m.heading), 0.0f, math::cos(m.heading)};
  // A foot already in its swing does the kick, so the other one stays planted. Otherwise the side
  // of the target relative to the legs decides, and a target nearly straight ahead goes to leg 1.
  std::uint64_t leg;
  if (m.feet[0].swinging) leg = 0;
  else if (m.feet[1].swinging) leg = 1;
  else leg = dx * math::cos(m.legs_yaw) - dz * math::sin(m.legs_yaw) < -0.3f ? 0 : 1;
  const float e = point.y - ground;
  // A point less than 0.8 of the size above its ground gets a low kick, which skips phase 0 and
  // starts in phase 1. A higher one starts in phase 0 with a lift matched to its height.
  if (e < 0.8f * s) {
    m.kick_reach = std::clamp(d, 2.0f * s, 5.2f * s);
    m.kick_lift = 0.1f * s;
    m.kick_phase = 1;
  } else {
    m.kick_reach = std::clamp(d, 2.4f * s, 4.5f * s);
    m.kick_lift = std::clamp(e, 1.2f * s, 3.0f * s);
    m.kick_phase = 0;
  }
  m.kick_leg = leg;
  m.kick_time = 0.0f;
  m.kick_dir = dir;
  m.kick_from = m.feet[leg].drawn;
  m.kick_target = target;
  m.feet[leg].swinging = true;
  m.kick_cooldown = 1.1f;
  m.body_height_vel -= 0.8f;
  m.add_heat(0.06f, events);
  events.push_back(WorldEvent::sound(kKickSound, m.pos.x, m.pos.y + 2.0f * s, m.pos.z));
}

}  // namespace kor::mech
