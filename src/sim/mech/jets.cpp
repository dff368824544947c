// Jump, jets and falls: the take-off crouch, jet burns and steering, the flight
// and its landing, and walking off ledges where the ground has them.
#include <algorithm>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// Carries a jump about 3 m up against the 20 m/s² pull in vertical_motion: 10.954452² / (2 * 20) =
// 3.
constexpr float kTakeOff = 10.954452f;

// Plants each foot on the ground under its own x and z, not the mech's, so feet on uneven ground
// get different heights.
void feet_down(Mech& m, const Terrain& terrain, float ref_y) {
  for (Foot& f : m.feet) {
    f.swinging = false;
    f.planted.y = world::ground_height_at(terrain, f.planted.x, f.planted.z, ref_y);
    f.drawn = f.planted;
  }
}

// Puts x and z back to the tick's start. With drop_inward, the velocity also loses its part along
// the undone move but keeps the part across it, so the mech slides along a wall: move (0.1, 0)
// with velocity (5, 2) leaves (0, 2).
void undo_move(Mech& m, const StepTick& t, bool drop_inward) {
  const float mx = m.pos.x - t.before.x, mz = m.pos.z - t.before.z;
  m.pos.x = t.before.x;
  m.pos.z = t.before.z;
  const float len = std::sqrt(mx * mx + mz * mz);
  if (!drop_inward || !(len > 1e-5f)) return;
  const float ux = mx / len, uz = mz / len;
  const float along = m.vel.x * ux + m.vel.z * uz;
  if (along > 0.0f) {
    m.vel.x -= along * ux;
    m.vel.z -= along * uz;
  }
}

}  // namespace

void jet_controls(Mech& m, StepTick& t, MechStepContext& ctx) {
  if (!m.jets) return;
  const float dt = t.dt;
  const float s = m.size;
  m.squash = blend(m.squash, 0.0f, 5.0f, dt);
  m.ground_drop = 0.0f;
  const bool held = t.input.jet != 0;
  const bool prev = m.jet_held;
  // Stored ahead of every later return, so a press made while blocked is used up: the button must
  // be released and pressed again to start a jump.
  m.jet_held = held;
  const bool overheated = m.overheat_timer > 0.0f;
  // The whole list matters only on the ground; in the air overheating alone cuts the jets.
  const bool blocked = overheated || !legs_whole(m) || kicking(m) || m.dodge_time > 0.0f || m.dodge_burn > 0.0f ||
                       m.stun_timer > 0.0f || m.ice_sink > 0.0f;
  const float h = m.pos.y - t.ground;

  if (!m.airborne) {
    m.tuck = blend(m.tuck, 0.0f, 10.0f, dt);
    m.thrusting = false;
    m.thrust = 0.0f;
    m.ground_time += dt;
    // Refilling starts after half a second on the ground, blocked or not, and takes 4 s from
    // empty.
    if (m.ground_time > 0.5f) m.fuel = std::min(m.fuel + 0.25f * dt, 1.0f);
    if (blocked) {
      m.jump_charging = false;
      return;
    }
    if (held && !prev && !m.jump_charging) {
      m.jump_charging = true;
      m.jump_charge = 0.0f;
      ctx.events.push_back(WorldEvent::sound(1, m.pos.x, m.pos.y, m.pos.z));
    }
    if (!m.jump_charging) return;
    // Once begun, the crouch runs on without the button; only a block cancels it.
    m.jump_charge += dt;
    if (m.jump_charge < 0.3f) return;
    m.jump_charging = false;
    m.airborne = true;
    m.jump_vel = kTakeOff;
    ++m.jump_count;
    m.body_height_vel = std::max(m.body_height_vel, 6.5726714f);
    for (Foot& f : m.feet) f.swinging = false;
    m.apex = m.pos.y;
    for (int k = 0; k < 12; ++k) {
      const float a = static_cast<float>(k) * (kPi / 6.0f);
      const float c = math::cos(a), sn = math::sin(a);
      const float x = m.pos.x + 2.2f * s * c, z = m.pos.z + 2.2f * s * sn;
      fx::emit_ground_dust(ctx.fx, ctx.terrain.height(x, z), x, z, 1.3f * s, 0.4f, 6.0f * c, 6.0f * sn);
    }
    ctx.events.push_back(WorldEvent::sound_amount(0, m.pos.x, m.pos.y, m.pos.z, 1.1f));
    ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, 0.06f, 30.0f));
    ctx.events.push_back(WorldEvent::noise(m.pos.x, m.pos.z, 50.0f));
    return;
  }

  m.jump_charging = false;
  m.ground_time = 0.0f;
  // The legs stay tucked until the mech sinks at 2 m/s or faster within 3 m of the ground, then
  // reach down to land.
  float tuck = m.jump_vel > -2.0f || h > 3.0f ? 0.9f * s : 0.0f;
  if (m.thrusting) tuck *= 0.5f;
  m.tuck = blend(m.tuck, tuck, 6.0f, dt);
  if (!(held && !overheated)) {
    m.thrusting = false;
    m.thrust = blend(m.thrust, 0.0f, 14.0f, dt);
    return;
  }
  // Lighting the jets takes more than 0.04 fuel, but a running burn may drain the tank to zero.
  const float threshold = m.thrusting ? 0.0f : 0.04f;
  if (!m.thrusting && m.fuel > 0.04f) {
    ++m.burst_count;
    ctx.events.push_back(WorldEvent::sound(13, m.pos.x, m.pos.y, m.pos.z));
    // Zero makes the repeating burn sound further down fire on this same tick.
    m.jet_event_timer = 0.0f;
    m.thrusting = true;
  } else {
    m.thrusting = m.fuel > threshold;
    if (!m.thrusting) {
      m.thrust = blend(m.thrust, 0.0f, 14.0f, dt);
      return;
    }
  }
  m.thrust = blend(m.thrust, 1.0f, 14.0f, dt);
  m.fuel = std::max(m.fuel - dt / 3.2f, 0.0f);
  // Lift up to 9 m/s, fading out between 24 m and 30 m above the ground.
  const float ceiling = std::clamp((30.0f - h) / 6.0f, 0.0f, 1.0f);
  // The cap is never below the present speed, so a 10.95 m/s take-off isn't slowed to 9. At full
  // thrust the lift equals the pull of 20 at about 26 m: 31 * (30 - 26.13) / 6.
  m.jump_vel = std::min(m.jump_vel + 31.0f * m.thrust * ceiling * dt, std::max(m.jump_vel, 9.0f));

  XzPoint mv = t.input.move;
  const float len2 = mv.x * mv.x + mv.z * mv.z;
  if (len2 > 1.0f) {
    const float len = std::sqrt(len2);
    mv = XzPoint{mv.x / len, mv.z / len};
  }
  // Steering acts only during a burn and grows with thrust; with no move input it brakes toward
  // zero.
  m.vel.x = blend(m.vel.x, 10.0f * mv.x, 1.4f * m.thrust, dt);
  m.vel.z = blend(m.vel.z, 10.0f * mv.z, 1.4f * m.thrust, dt);

  m.jet_dust_timer -= dt;
  const bool dust = m.jet_dust_timer <= 0.0f;
  if (dust) m.jet_dust_timer += 0.05f;
  const Transform& torso = m.bones[1];
  const Vec3 dir = normalize_or(rotate(torso.rot, Vec3{0.0f, -1.0f, -0.3f}), Vec3{0.0f, -1.0f, 0.0f});
  const Vec3 vel{m.vel.x, m.jump_vel, m.vel.z};
  for (const float side : {-0.58f, 0.58f})
    fx::emit_jet_blast(ctx.fx, apply(torso, Vec3{side * s, 3.0f * s, -1.95f * s}), dir, vel, m.thrust, dust);
  if (dust && h < 9.0f) {
    const float k = 1.0f - h / 9.0f;
    for (int i = 0; i < 2; ++i) {
      const float a = kTau * fx::r(ctx.fx);
      const float r = (2.0f * fx::r(ctx.fx) + 0.5f) * s;
      const float x = m.pos.x + r * math::cos(a), z = m.pos.z + r * math::sin(a);
      fx::emit_ground_dust(ctx.fx, ctx.terrain.height(x, z), x, z, (0.8f * k + 1.0f) * s, 0.35f * k,
                           9.0f * k * math::cos(a), 9.0f * k * math::sin(a));
    }
  }
  m.jet_event_timer -= dt;
  if (m.jet_event_timer <= 0.0f) {
    m.jet_event_timer += 0.2f;
    const Vec3 p = torso.pos;
    ctx.events.push_back(WorldEvent::sound_amount(14, p.x, p.y, p.z, m.thrust));
  }
}

void vertical_motion(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  const Terrain& terrain = ctx.terrain;
  const float old_y = m.pos.y;
  if (m.jets && m.airborne) {
    m.jump_vel -= 20.0f * dt;
    const float new_y = m.pos.y + m.jump_vel * dt;
    // Taking the higher end of the step lets a fall look for ground from where it began, not from
    // below a surface it has just crossed.
    const float probe = std::max(old_y, new_y);
    float g = world::ground_height_at(terrain, m.pos.x, m.pos.z, probe);
    // Ground over 1.3 m above the probe counts as a wall. The height is read again after the undo
    // because x and z have changed.
    if (g > probe + 1.3f || world::blocked_by_object(terrain.blocks, m.pos.x, m.pos.z, probe)) {
      undo_move(m, t, true);
      g = world::ground_height_at(terrain, m.pos.x, m.pos.z, probe);
    }
    m.pos.y = new_y;
    m.apex = std::max(m.apex, new_y);
    if (m.jump_vel > 0.0f && g > new_y) {
      m.pos.y = g;  // rising through a slope
    } else if (g >= new_y) {
      const float v = m.jump_vel;
      m.pos.y = g;
      m.jump_vel = 0.0f;
      m.airborne = m.thrusting = false;
      m.thrust = m.tuck = 0.0f;
      // Recorded before the slowdown below, so it holds the full sideways speed at touchdown.
      m.landing = MechLanding{-v, Vec3{m.vel.x, 0.0f, m.vel.z}};
      m.body_height_vel = std::min(m.body_height_vel, 0.0f) - std::min(-0.45f * v, 7.0f);
      m.squash = std::min(-0.08f * v, 1.6f) * m.size;
      // v² / 40 is the fall height that gives v under this pull; 15 m or more costs the full 60%
      // of speed. At v = -10 that is 2.5 m, so keep is 0.9.
      const float keep = 1.0f - 0.6f * std::min(v * v / 40.0f / 15.0f, 1.0f);
      m.vel.x *= keep;
      m.vel.z *= keep;
      feet_down(m, terrain, g + 0.5f);
    }
    m.ground_drop = m.pos.y - old_y;
    return;
  }
  // Without ledges the mech just follows the terrain height and can't start a fall here.
  const bool ledges = terrain.map == static_cast<std::uint8_t>(Map::Canyon) || (m.jets && terrain.roof_ground);
  if (!ledges) {
    m.pos.y = terrain.height(m.pos.x, m.pos.z);
    return;
  }
  float g = world::ground_height_at(terrain, m.pos.x, m.pos.z, old_y);
  float v = 0.0f;
  if (!m.airborne) {
    if (g - t.ground > 1.3f) {
      undo_move(m, t, false);
      g = t.ground;
    } else if (world::blocked_by_object(terrain.blocks, m.pos.x, m.pos.z, old_y) &&
               !world::blocked_by_object(terrain.blocks, t.before.x, t.before.z, old_y)) {
      // Only a move from free space into an object is undone, so a mech already inside one can
      // still walk out.
      undo_move(m, t, false);
      g = t.ground;
    }
    const float moved = std::hypot(m.pos.x - t.before.x, m.pos.z - t.before.z);
    const float drop = old_y - g;
    // Drops over 0.6 m always start a fall, smaller ones only when steep for the distance moved:
    // after 0.2 m the limit is 0.28 m, so 0.25 is walked down and 0.3 is a fall.
    if (!(drop > 0.6f || (drop > 0.06f && drop > 1.4f * moved))) {
      m.pos.y = g;
      return;
    }
    m.airborne = true;
    // Leftover upward speed is discarded, so stepping off an edge can't launch the mech. One with
    // jets takes the flight branch above from its next call.
    v = std::min(m.jump_vel, 0.0f);
  } else {
    v = m.jump_vel;
  }
  m.jump_vel = v - 11.0f * dt;
  const float new_y = old_y + m.jump_vel * dt;
  if (g >= new_y) {
    m.landing_speed = -m.jump_vel;
    m.pos.y = g;
    // The body dips by 0.35 of the impact speed on top of any downward motion it has; an upward
    // one is dropped.
    m.body_height_vel = 0.35f * m.jump_vel + std::min(m.body_height_vel, 0.0f);
    m.jump_vel = 0.0f;
    m.airborne = false;
    feet_down(m, terrain, g);
  } else {
    m.pos.y = new_y;
  }
}

}  // namespace kor::mech
