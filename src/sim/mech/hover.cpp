// The two bodies that do not walk on the legged step: the spotter hovers over the
// ground and the roofs, and the small tether walker takes short quick steps, keeps
// off edges and fires a light bolt.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"
#include "sim/terrain/pits.h"

namespace kor::mech {
namespace {

// Moves two kinds of body that share only the input limit, the aim error and the map bounds.
// spotter_step steers a velocity toward a height above ground and roofs, then tilts the body by
// its motion. tether_step settles velocity first, then pushes out of obstacles, moves, takes the
// ground height, turns, and only then steps the feet and springs the body above them. Its gun
// comes after the pose, so a shot uses this tick's position. Both begin to smoke below 60% hull.
XzPoint cut_move(XzPoint mv) {
  const float len2 = mv.x * mv.x + mv.z * mv.z;
  if (!(len2 > 1.0f)) return mv;
  const float len = std::sqrt(len2);
  return XzPoint{mv.x / len, mv.z / len};
}

// Signed turn still needed to face the aim point, with heading zero along +z.
float aim_error(const Mech& m) {
  return wrap_angle(math::atan2(m.aim.x - m.pos.x, m.aim.z - m.pos.z) - m.heading);
}

float hover_height(const Terrain& terrain, float x, float z) {
  // Measured from level zero where the ground lies lower, so hollows and water don't draw the
  // spotter down.
  float h = std::max(terrain.height(x, z), 0.0f) + 13.0f;
  if (terrain.city) h = std::max(h, city::max_roof_near(*terrain.city, x, z, 5.0f) + 5.0f);
  return h;
}

// Moves the point out of a circle along the line from its centre, dropping the inward velocity.
void circle_out(Mech& m, float cx, float cz, float r, float share) {
  const float dx = m.pos.x - cx, dz = m.pos.z - cz;
  const float d = std::sqrt(dx * dx + dz * dz);
  // At the centre itself there is no direction to push along, and dividing by d would fail.
  if (!(d > 0.001f && d < r)) return;
  const float ux = dx / d, uz = dz / d;
  // With radius 1, distance 0.8 and share 0.5 the point moves out by 0.1. Only the inward velocity
  // goes, so the mech slides along the circle.
  m.pos.x += ux * (r - d) * share;
  m.pos.z += uz * (r - d) * share;
  const float in = m.vel.x * ux + m.vel.z * uz;
  if (in < 0.0f) {
    m.vel.x -= in * ux;
    m.vel.z -= in * uz;
  }
}

bool bad_ground(const MechStepContext& ctx, float x, float z) {
  if (ctx.terrain.height(x, z) < -0.35f) return true;
  return ctx.terrain.map == static_cast<std::uint8_t>(Map::Lake) && ctx.terrain.pits &&
         pits::depth_at(*ctx.terrain.pits, x, z) > 0.5f;
}

void keep_off_edges(Mech& m, MechStepContext& ctx) {
  const float v = hlen(m.vel);
  // Cleared ahead of the early return, so a slow walker loses its vertical speed too.
  m.vel.y = 0.0f;
  if (!(v > 0.2f)) return;
  const auto probe_bad = [&](float vx, float vz) {
    // Looks 1.2 ahead whatever the speed, because the velocity is divided by its length.
    return bad_ground(ctx, m.pos.x + 1.2f * vx / v, m.pos.z + 1.2f * vz / v);
  };
  if (!probe_bad(m.vel.x, m.vel.z)) return;
  constexpr std::array<std::array<float, 2>, 3> kTurns = {
      {{0.62161f, 0.7833269f}, {-0.0291995f, 0.9995736f}, {-0.666276f, 0.745705f}}};
  // Each pair is the cosine and sine of a turn, from about 52 to 132 degrees. The smallest comes
  // first, on both sides, so the walker bends its path as little as it can and keeps its speed. If
  // all six are bad it stops.
  for (const auto& [c, s] : kTurns) {
    for (const float sign : {1.0f, -1.0f}) {
      const float vx = c * m.vel.x - sign * s * m.vel.z;
      const float vz = sign * s * m.vel.x + c * m.vel.z;
      if (!probe_bad(vx, vz)) {
        m.vel.x = vx;
        m.vel.z = vz;
        return;
      }
    }
  }
  m.vel.x = m.vel.z = 0.0f;
}

void tether_push_out(Mech& m, MechStepContext& ctx) {
  const float s = m.size;
  const Trees& trees = ctx.trees;
  trees::collect_near(trees, trees::grid_query(m.pos.x, m.pos.z, 2.0f), [&](std::uint32_t i) {
    const TreeRecord& tr = trees.trees.at(i);
    circle_out(m, tr.x, tr.z, trees::trunk_radius(trees, i, 0.1f) + 0.42f, 1.0f);
  });
  for (const Circle& c : ctx.terrain.towers) circle_out(m, c.x, c.z, c.radius + 0.6f, 1.0f);
  for (const MechProxy& p : ctx.proxies) {
    // The list may hold this mech's own proxy, which would push it off itself.
    if (p.id == m.id) continue;
    // Larger mechs block with their feet, and only with those within 1.5 of the walker's height,
    // so it can pass under a raised one. Small ones block with the whole body and move this walker
    // by half the overlap.
    if (p.size >= 0.5f) {
      for (const MechProxy::FootEntry& f : p.feet)
        if (f.present && std::fabs(f.point.y - m.pos.y) < 1.5f) circle_out(m, f.point.x, f.point.z, 0.9f * p.size + 0.3f, 1.0f);
    } else {
      circle_out(m, p.pos.x, p.pos.z, (p.size + s) * 2.04f, 0.5f);
    }
  }
}

void tether_feet(Mech& m, float dt, bool held, MechStepContext& ctx) {
  const float speed = hlen(m.vel);
  m.step_timer += dt;
  const float f = std::min(speed / std::max(m.speed, 0.1f), 1.0f);
  // A step takes 0.24 s when standing and 0.11 s at full speed.
  const float T = 0.24f - 0.13f * f;
  // Distance a foot may stray from its rest point before it steps: 0.16 when nearly still, 0.242
  // at a full speed of 4.
  const float trigger = speed > 0.3f ? std::max(0.55f * speed * T, 0.12f) : 0.16f;
  const Vec3 right = right_axis(m.legs_yaw);
  std::array<Vec3, 2> rest;
  for (std::size_t i = 0; i < 2; ++i) rest[i] = m.pos + right * (m.feet[i].side * 0.2f) + m.vel * 0.06f;
  int pick = -1;
  float best = trigger;
  for (std::size_t i = 0; i < 2; ++i) {
    const Foot& ft = m.feet[i];
    if (ft.swinging) continue;
    const float d = std::hypot(ft.planted.x - rest[i].x, ft.planted.z - rest[i].z);
    // Starting from the trigger, this picks the planted foot that has strayed furthest, or none.
    if (d > best) {
      best = d;
      pick = static_cast<int>(i);
    }
  }
  if (pick >= 0) {
    const auto i = static_cast<std::size_t>(pick);
    // One foot stays down during a step, and a short pause after each landing, 30% of a step,
    // keeps the feet from pattering.
    if (!m.feet[1 - i].swinging && m.step_timer > 0.3f * T) {
      Foot& ft = m.feet[i];
      Vec3 to = rest[i] + m.vel * (T / 2.0f);
      to.y = world::ground_height_at(ctx.terrain, to.x, to.z, m.pos.y);
      ft.swinging = true;
      ft.phase = 0.0f;
      ft.duration = T;
      ft.lift = 0.12f * f + 0.1f;
      ft.swing_from = ft.planted;
      ft.swing_to = to;
    }
  }
  for (Foot& ft : m.feet) {
    if (!ft.swinging) {
      // While held, planted feet are dragged along with the body.
      if (held && speed > 0.0f) {
        ft.planted.x += m.vel.x * dt;
        ft.planted.z += m.vel.z * dt;
      }
      ft.drawn = ft.planted;
      continue;
    }
    ft.phase = std::min(ft.phase + dt / std::max(ft.duration, 0.001f), 1.0f);
    const float e = smooth01(ft.phase);
    ft.drawn = ft.swing_from + (ft.swing_to - ft.swing_from) * e;
    ft.drawn.y += math::sin(kPi * ft.phase) * ft.lift;
    if (ft.phase >= 1.0f) {
      ft.swinging = false;
      // Landing sets planted and drawn to the exact target and restarts the pause before the next
      // step.
      ft.planted = ft.drawn = ft.swing_to;
      m.step_timer = 0.0f;
      if (fx::r(ctx.fx) < 0.5f)
        fx::emit_ground_dust(ctx.fx, ctx.terrain.height(ft.planted.x, ft.planted.z), ft.planted.x, ft.planted.z, 0.45f,
                             0.18f, 0.0f, 0.0f);
    }
  }
}

void tether_gun(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  m.fire_cooldown -= dt;
  m.since_shot = std::min(m.since_shot + dt, 1000.0f);
  // The cooldown keeps falling below zero without a shot, yet each shot sets it to 0.28 outright,
  // so waiting saves up no extra rounds.
  if (!(m.fire_cooldown <= 0.0f) || !input.fire || m.stun_timer > 0.0f) return;
  m.fire_cooldown = 0.28f;
  const Muzzle mz = m.muzzle(false);
  const Vec3 aim = normalize_or(m.aim - mz.pos, mz.dir);
  // Scatter of up to 0.05 on each axis; separate statements fix the order of the random draws.
  const float jx = ctx.rng.next_f32() * 0.1f - 0.05f;
  const float jy = ctx.rng.next_f32() * 0.1f - 0.05f;
  const float jz = ctx.rng.next_f32() * 0.1f - 0.05f;
  const Vec3 dir = normalize_or(aim + Vec3{jx, jy, jz}, aim);
  ctx.actions.push_back(action::Round{mz.pos, dir * 105.0f + m.vel, m.id, 0.15f});
  fx::emit_muzzle(ctx.fx, mz.pos, dir, 0.35f, 0);
  m.since_shot = 0.0f;
  m.recoil = {1.0f, 1.0f};
  m.body_spin[0] -= 0.4f;
  ctx.events.push_back(WorldEvent::sound(42, mz.pos.x, mz.pos.y, mz.pos.z));
  ctx.events.push_back(WorldEvent::noise(mz.pos.x, mz.pos.z, 40.0f));
}

}  // namespace

void spotter_step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  const Terrain& terrain = ctx.terrain;
  const Vec3 old = m.vel;
  const XzPoint mv = cut_move(input.move);
  m.vel.x = blend(m.vel.x, mv.x * m.speed, 2.2f, dt);
  m.vel.z = blend(m.vel.z, mv.z * m.speed, 2.2f, dt);
  // Also looks 0.9 s ahead along the velocity, so the climb begins before a roof is reached.
  const float h = std::max(hover_height(terrain, m.pos.x, m.pos.z),
                           hover_height(terrain, m.pos.x + 0.9f * m.vel.x, m.pos.z + 0.9f * m.vel.z));
  // 1 below the wanted height asks for a climb of 1.6 and 10 below for the limit of 8; sinking is
  // held to 4.
  m.vel.y = blend(m.vel.y, std::clamp(1.6f * (h - m.pos.y), -4.0f, 8.0f), 3.0f, dt);
  m.accel = (m.vel - old) / std::max(dt, 0.0001f);
  m.pos += m.vel * dt;
  m.pos.x = std::clamp(m.pos.x, -240.0f, 240.0f);
  m.pos.z = std::clamp(m.pos.z, -240.0f, 240.0f);
  // The climb may come too late, so over a building the height is forced to at least 1.5 above the
  // roof. This uses the position after the map limits.
  if (terrain.city && city::building_within(*terrain.city, m.pos.x, m.pos.z, 1.5f, -std::numeric_limits<float>::infinity()))
    m.pos.y = std::max(m.pos.y, city::max_roof_near(*terrain.city, m.pos.x, m.pos.z, 1.5f) + 1.5f);
  m.turn_rate = std::clamp(3.0f * aim_error(m), -2.5f, 2.5f);
  m.heading += m.turn_rate * dt;
  m.legs_yaw = m.heading;
  const Vec3 v = unyaw(m.vel, m.heading), a = unyaw(m.accel, m.heading);
  const float pitch = std::clamp(0.025f * v.z + 0.03f * a.z, -0.4f, 0.4f);
  const float roll = std::clamp(-(0.025f * v.x + 0.03f * a.x), -0.4f, 0.4f);
  m.hover_tilt[0] = blend(m.hover_tilt[0], pitch, 5.0f, dt);
  m.hover_tilt[1] = blend(m.hover_tilt[1], roll, 5.0f, dt);
  m.bob_time += dt;
  hover_pose(m, m.bob_time);
  // No steps are taken; the feet just go along with the body.
  for (Foot& f : m.feet) f.planted = f.drawn = m.pos;
  if (m.hull < 0.6f * m.hull_max) {
    m.smoke_timer -= dt;
    if (m.smoke_timer <= 0.0f) {
      m.smoke_timer = 0.12f;
      fx::emit_smoke(ctx.fx, m.pos + Vec3{0.0f, 0.3f, 0.0f}, 0.5f, 0.2f);
      if (fx::r(ctx.fx) < 0.3f) fx::emit_sparks(ctx.fx, m.pos, 2, 0.5f);
    }
  }
}

void tether_step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  m.stun_timer = std::max(m.stun_timer - dt, 0.0f);
  m.hit_timer = std::max(m.hit_timer - dt, 0.0f);
  const bool held = m.role && m.role->wired;
  const Vec3 old = m.vel;
  // A held walker ignores the move input and keeps the velocity it came with, though edges and
  // obstacles still act on it.
  if (!held) {
    XzPoint mv = cut_move(input.move);
    // Stun drops the input but not the velocity, so the walker brakes smoothly.
    if (m.stun_timer > 0.0f) mv = XzPoint{};
    m.vel.x = blend(m.vel.x, mv.x * m.speed, 9.0f, dt);
    m.vel.z = blend(m.vel.z, mv.z * m.speed, 9.0f, dt);
  }
  keep_off_edges(m, ctx);
  // Taken after the edge check, so a sudden turn or stop there shows up in the body's lean.
  m.accel = (m.vel - old) / std::max(dt, 0.0001f);
  tether_push_out(m, ctx);
  m.pos.x = std::clamp(m.pos.x + m.vel.x * dt, -240.0f, 240.0f);
  m.pos.z = std::clamp(m.pos.z + m.vel.z * dt, -240.0f, 240.0f);
  if (ctx.terrain.city)
    city::push_mech_out(*ctx.terrain.city, m.pos, 0.6f, -std::numeric_limits<float>::infinity());
  m.pos.y = world::ground_height_at(ctx.terrain, m.pos.x, m.pos.z, m.pos.y);

  m.turn_rate = std::clamp(10.0f * aim_error(m), -6.0f, 6.0f);
  m.heading += m.turn_rate * dt;
  const float speed = hlen(m.vel);
  if (speed > 0.6f) {
    float t = math::atan2(m.vel.x, m.vel.z);
    // Moving more than about 112 degrees off the heading, the legs turn half round and walk
    // backwards instead of twisting under the body.
    if (std::fabs(wrap_angle(t - m.heading)) > 1.95f) t += kPi;
    m.legs_yaw += std::clamp(9.0f * wrap_angle(t - m.legs_yaw), -7.0f, 7.0f) * dt;
  } else {
    const float err = wrap_angle(m.heading - m.legs_yaw);
    // When nearly still, the legs follow only after the body has turned more than 0.9 rad away.
    if (std::fabs(err) > 0.9f) m.legs_yaw += std::clamp(err, -4.0f, 4.0f) * dt;
  }
  tether_feet(m, dt, held, ctx);

  const float f = std::min(speed / std::max(m.speed, 0.1f), 1.0f);
  // Full until 62.5% of the stun is left, then falls evenly to zero as it runs out.
  const float u = m.stun_timer > 0.0f ? std::min(1.6f * m.stun_timer / m.stun_length, 1.0f) : 0.0f;
  const float mean = 0.5f * (m.feet[0].drawn.y + m.feet[1].drawn.y);
  // Low feet can pull the body down by at most 0.3; running, being held and the shove lean of a
  // stun lower it further.
  const float target = std::max(m.pos.y - 0.3f, mean) + 0.92f - 0.05f * f - (held ? 0.2f : 0.0f) -
                       0.5f * std::hypot(m.shove_lean[0], m.shove_lean[1]) * u;
  // A damped spring toward the target. The velocity is updated first and the height then uses the
  // new value, which keeps the spring steadier at long ticks.
  m.body_height_vel += (-20.0f * m.body_height_vel + 160.0f * (target - m.body_height)) * dt;
  m.body_height += m.body_height_vel * dt;
  const Vec3 a = unyaw(m.accel, m.legs_yaw);
  const float pitch = std::clamp(0.012f * a.z, -0.1f, 0.1f);
  const float roll = std::clamp(-0.012f * a.x, -0.1f, 0.1f);
  m.body_spin[0] += (90.0f * (pitch - m.body_pitch) - 14.0f * m.body_spin[0]) * dt;
  m.body_spin[1] += (90.0f * (roll - m.body_roll) - 14.0f * m.body_spin[1]) * dt;
  m.body_pitch += m.body_spin[0] * dt;
  m.body_roll += m.body_spin[1] * dt;
  m.pose_tether();

  tether_gun(m, dt, input, ctx);

  if (m.hull < 0.6f * m.hull_max) {
    m.smoke_timer -= dt;
    if (m.smoke_timer <= 0.0f) {
      m.smoke_timer = 0.18f;
      const Transform& torso = m.bones[1];
      const Vec3 at = apply(torso, Vec3{0.0f, 0.3f, 0.05f}) + Vec3{0.0f, 0.3f, 0.0f};
      fx::emit_smoke(ctx.fx, at, 0.35f, 0.1f);
      if (fx::r(ctx.fx) < 0.4f) fx::emit_sparks(ctx.fx, at, 2, 0.4f);
    }
  }
}

}  // namespace kor::mech
