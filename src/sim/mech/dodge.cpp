// The dodge: a 0.1 s crouch, then a burst of at least 17 m/s with dust and thrusters.
#include <algorithm>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// A fresh press in dodge_start picks a direction and starts the short wind-up in dodge_time;
// dodge_burst counts that down, launches the mech and then runs dodge_burn. The direction is fixed
// at the press, so later stick movement does not bend the dodge. dodge_burst returns true on each
// tick that the burn drives the velocity.
float burst_speed(const Mech& m) { return std::max(1.6f * m.speed, 17.0f); }

}  // namespace

void dodge_start(Mech& m, StepTick& t, MechStepContext& ctx) {
  const bool old = m.dodge_held;
  m.dodge_held = t.input.dodge != 0;
  if (m.legs != Legs::Walker) m.dodge_cooldown_b -= t.dt;
  // Only the change from released to held counts, and dodge_held is already updated here, so a
  // press refused below is not remembered: the button must be released and pressed again.
  if (!m.dodge_held || old) return;
  float ready = m.dodge_cooldown;
  // The second cooldown gives StriderMk2 a second charge: either one being ready is enough.
  if (m.legs == Legs::StriderMk2) ready = std::min(m.dodge_cooldown, m.dodge_cooldown_b);
  if (!(ready <= 0.0f) || m.dodge_time > 0.0f || m.dodge_burn > 0.0f || m.overheat_timer > 0.0f ||
      !legs_whole(m) || kicking(m) || m.airborne)
    return;
  const XzPoint raw = t.input.move;
  const float len2 = raw.x * raw.x + raw.z * raw.z;
  // A stick pushed less than 0.2 (0.04 squared) gives no direction, so the dodge goes straight
  // back from the heading.
  if (len2 >= 0.04f) {
    const float len = std::sqrt(len2);
    m.dodge_dir = Vec3{raw.x / len, 0.0f, raw.z / len};
  } else {
    m.dodge_dir = Vec3{-math::sin(m.heading), 0.0f, -math::cos(m.heading)};
  }
  m.dodge_time = 0.1f;
  // Spends the first charge if it is ready, else the second.
  if (m.dodge_cooldown <= 0.0f)
    m.dodge_cooldown = 2.2f;
  else
    m.dodge_cooldown_b = 2.2f;
  m.dodge_stamp = ctx.time;
  m.dodge_from = m.pos;
  m.body_height_vel -= 1.6f;
  m.add_heat(0.2f, ctx.events);
}

bool dodge_burst(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  const Vec3 dir = m.dodge_dir;
  if (m.dodge_time > 0.0f) {
    m.dodge_time -= dt;
    if (m.dodge_time <= 0.0f) {
      // The burn starts in the tick the wind-up ends and is also charged for that tick below.
      m.dodge_burn = m.legs == Legs::Strider ? 0.54f : 0.3f;
      m.vel = dir * burst_speed(m);
      m.body_spin[1] += 0.5f * dot(dir, right_axis(m.legs_yaw));
      for (int i = 0; i < 14; ++i) {
        const float a = kTau * fx::r(ctx.fx);
        const float x = m.pos.x + 2.0f * math::cos(a), z = m.pos.z + 2.0f * math::sin(a);
        fx::emit_ground_dust(ctx.fx, ctx.terrain.height(x, z), x, z, 1.6f, 0.45f,
                             7.0f * math::cos(a) - 4.0f * dir.x, 7.0f * math::sin(a) - 4.0f * dir.z);
      }
      ctx.events.push_back(WorldEvent::sound(13, m.pos.x, m.pos.y, m.pos.z));
      ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, 0.12f, 30.0f));
      ctx.events.push_back(WorldEvent::noise(m.pos.x, m.pos.z, 60.0f));
    }
  }
  if (!(m.dodge_burn > 0.0f)) return false;
  m.dodge_burn -= dt;
  const float v = burst_speed(m);
  m.vel.x = blend(m.vel.x, dir.x * v, 10.0f, dt);
  m.vel.z = blend(m.vel.z, dir.z * v, 10.0f, dt);
  const Transform& torso = m.bones[1];
  const float s = m.size;
  for (const float side : {-0.58f, 0.58f})
    fx::emit_mech_burn(ctx.fx, apply(torso, Vec3{side * s, 3.2f * s, -1.85f * s}), Vec3{-dir.x, -0.6f, -dir.z},
                       m.vel);
  return true;
}

}  // namespace kor::mech
