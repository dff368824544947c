// Walking and turning: the wanted velocity from the move, the acceleration toward
// it, skids and the velocity shaping of the non-classic models, the slope brake,
// and the turn of the torso toward the aim and of the legs toward the walk.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// In turn(), g scales the aim error into a wanted turn rate, w caps that rate in rad/s, and k is
// how fast the actual rate blends toward it.
struct TurnRow {
  float k, g, w;
};
constexpr TurnRow kPlayerTurn{4.5f, 3.0f, 1.75f};
constexpr std::array<TurnRow, 4> kBotTurn = {{
    {3.2f, 2.6f, 1.15f},
    {3.2f, 2.6f, 1.6f},
    {3.2f, 2.6f, 1.0f},
    {3.2f, 2.6f, 0.5f},
}};

float yaw_of(float x, float z) { return math::atan2(x, z); }

// Turns a walk target around when it lies far behind the torso (walking backward).
float flip(float t, float heading) { return std::fabs(wrap_angle(t - heading)) > 1.95f ? t + kPi : t; }

// One lost leg leaves 0.28 of the speed and two leave none. With both present, either one under
// half of its health costs a fifth.
float legs_factor(const Mech& m) {
  const int lost = m.legs_lost();
  if (lost == 1) return 0.28f;
  if (lost == 2) return 0.0f;
  const float l = std::clamp(m.part_health[2] / m.part_health_max[2], 0.0f, 1.0f);
  const float r = std::clamp(m.part_health[3] / m.part_health_max[3], 0.0f, 1.0f);
  return l < 0.5f || r < 0.5f ? 0.8f : 1.0f;
}

}  // namespace

void end_skid(Gait& g) {
  if (g.mode == 1) g.mode = 0;
  g.trail = {};
}

// Splits the change from v0 to v1 into a part along the current travel (h) and a part across it
// (o), caps each for this tick and adds them back to v0. Below 0.5 the travel direction means
// little, so v1 passes unshaped.
Vec3 shape_velocity(Vec3 v0, Vec3 v1, float speed, float top, float dt) {
  const float f = std::sqrt(v0.x * v0.x + v0.z * v0.z);
  if (f < 0.5f) return v1;
  const float dx = v0.x / f, dz = v0.z / f;
  const float ddx = v1.x - v0.x, ddz = v1.z - v0.z;
  const float h = dx * ddx + dz * ddz;
  float o = dx * ddz - dz * ddx;
  const float r = std::max(speed - f, 0.0f);
  // Runs from 0 at the plain speed to 1 at the top speed; running faster weakens both braking and
  // sideways grip. The floor of 0.1 keeps the division finite when top equals speed.
  const float u = std::clamp((f - speed) / std::max(top - speed, 0.1f), 0.0f, 1.0f);
  float t;
  if (h > 0.0f)
    t = std::min(h, (16.0f - 12.0f * std::clamp((f - 4.0f) / 8.5f, 0.0f, 1.0f)) * dt);
  else
    t = std::max(h, -(40.0f * r + 20.0f - 8.0f * u) * dt);
  const float c = dt * f * (6.0f * r + 2.6f - 1.3f * u);
  o = std::clamp(o, -c, c);
  return Vec3{v0.x + dx * t - dz * o, v1.y, v0.z + dz * t + dx * o};
}

bool skid_wanted(float vx, float vz, float dx, float dz, float size) {
  const float v = std::sqrt(vx * vx + vz * vz);
  const float d = std::sqrt(dx * dx + dz * dz);
  // Needs enough speed, enough wanted speed, and an angle between the two wider than about 60
  // degrees (the cosine test).
  return v >= 7.0f * size && d >= 2.45f * size && vx * dx + vz * dz < 0.49757108f * v * d;
}

void start_skid(Gait& g, float vx, float vz, float dx, float dz) {
  const float s = std::max(std::sqrt(vx * vx + vz * vz), 0.001f);
  const Vec3 u{vx / s, 0.0f, vz / s};
  const float inv = 1.0f / std::sqrt(dx * dx + dz * dz);
  // A zero wish makes inv infinite, which isnormal rejects, so the mech faces along its travel
  // instead.
  g.facing = std::isnormal(inv) ? Vec3{dx * inv, 0.0f, dz * inv} : u;
  g.skid_dir = u;
  Vec3 n = g.facing - u * dot(u, g.facing);
  const float nl = length(n);
  // When the new facing lies almost along or against the travel, the sideways rest is too short to
  // give a direction, so a fixed perpendicular is used.
  n = nl > 0.12f ? n / nl : Vec3{-u.z, 0.0f, u.x};
  g.swing_out = -n;
  g.skid_speed = s;
  g.recover = -1.0f;
  g.recover_started = false;
  g.anchor = 0;
  g.trail = {};
  g.skid_time = 0.0f;
  g.cycling = false;
  g.mode = 1;
}

void walk_target(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  XzPoint mv = t.input.move;
  const float len2 = mv.x * mv.x + mv.z * mv.z;
  if (len2 > 1.0f) {
    const float len = std::sqrt(len2);
    mv = XzPoint{mv.x / len, mv.z / len};
  }
  if (m.airborne) mv = XzPoint{};
  t.ground = world::ground_height_at(ctx.terrain, m.pos.x, m.pos.z, m.pos.y);
  // Wading starts when the ground is below -0.4 and is full at -2.2: ground at -1.1 gives 0.5.
  t.wade = t.ground < -0.4f ? std::min(t.ground / -2.2f, 1.0f) : 0.0f;

  const float soft = ctx.sand ? ctx.sand->softness(m.pos.x, m.pos.z) : 0.0f;
  // Grows in real time up to 4 s on soft ground and drains twice as fast off it.
  m.zone_time = soft > 0.05f ? std::min(m.zone_time + dt, 4.0f) : std::max(m.zone_time - 2.0f * dt, 0.0f);
  t.soft = std::clamp(soft * m.mass, 0.0f, 1.5f);

  const float legs = legs_factor(m);
  float top = m.speed;
  if (m.model == 1 && m.is_player) {
    // Forward the player runs 12.5 / 6.4 times faster; straight back is held to the plain speed.
    const float fast = top * 12.5f / 6.4f;
    const float ml = std::sqrt(mv.x * mv.x + mv.z * mv.z);
    if (ml > 0.001f) {
      const float b = std::clamp(-(mv.x * math::sin(m.heading) + mv.z * math::cos(m.heading)) / ml, 0.0f, 1.0f);
      // b is 0 for a forward or sideways move and 1 straight back. Straight back the limit is top
      // / fast = 0.512, which times the fast speed gives the plain speed again.
      const float limit = 1.0f - (1.0f - top / fast) * (b * b);
      if (ml > limit) mv = XzPoint{mv.x * (limit / ml), mv.z * (limit / ml)};
    }
    top = fast;
  }
  t.top = top;
  t.move = mv;
  // The 0.25 floor covers only softness and speed_scale; ice, wading and lost legs can still bring
  // the speed lower, down to zero.
  float s = (1.0f - 0.75f * std::min(m.ice_sink / 0.87f, 1.0f)) *
            std::max((1.0f - 0.62f * t.soft) * m.speed_scale, 0.25f) * (1.0f - 0.45f * t.wade) * legs * top;
  if (m.overheat_timer > 0.0f) s *= 0.4f;
  t.desired = Vec3{mv.x * s, 0.0f, mv.z * s};

  m.hit_timer = std::max(m.hit_timer - dt, 0.0f);
  m.hit_event_timer = std::max(m.hit_event_timer - dt, 0.0f);
  m.stun_timer = std::max(m.stun_timer - dt, 0.0f);
  if (m.stun_timer > 0.0f) t.desired = Vec3{0.0f};
  m.knock_guard = std::max(m.knock_guard - dt, 0.0f);
  m.dodge_cooldown -= dt;
}

void walk_accelerate(Mech& m, StepTick& t, MechStepContext& ctx) {
  (void)ctx;
  const float dt = t.dt;
  const Vec3 d = t.desired;
  if (m.airborne) {
    // In the air the velocity is left alone; only a running skid ends.
    if (m.model != 0) end_skid(m.gait);
  } else {
    const float up = m.is_player ? 2.3f : 1.5f;
    const float down = m.is_player ? 3.0f : 2.0f;
    const float rate = dot(m.vel, m.vel) < dot(d, d) ? up : down;
    const float share = blend_share(rate, dt);
    m.vel.x = blend_by(m.vel.x, d.x, share);
    m.vel.z = blend_by(m.vel.z, d.z, share);
    if (m.model != 0) {
      const bool can_skid = !(m.overheat_timer > 0.0f) && legs_whole(m) && !kicking(m) && !(m.dodge_time > 0.0f) &&
                            m.stun_timer == 0.0f;
      if (can_skid && m.gait.mode == 1) {
        // The skid and shape_velocity both start from t.v0, the velocity before this tick's blend,
        // so a skid replaces the blended result while shaping limits it.
        m.vel = gait::skid_velocity(m.gait, t.v0, d, m.size, dt);
      } else if (can_skid && skid_wanted(t.v0.x, t.v0.z, d.x, d.z, m.size)) {
        start_skid(m.gait, t.v0.x, t.v0.z, d.x, d.z);
        t.skid_started = true;
        m.vel = gait::skid_velocity(m.gait, t.v0, d, m.size, dt);
      } else {
        end_skid(m.gait);
        m.vel = shape_velocity(t.v0, m.vel, m.speed, t.top, dt);
      }
    }
  }
}

void slope_brake(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  if (m.airborne) return;
  // Probes the ground where the mech would be after eight ticks at this velocity. The rise is
  // taken against t.ground, so walk_target must have run first in the tick.
  const float ax = m.pos.x + 8.0f * dt * m.vel.x, az = m.pos.z + 8.0f * dt * m.vel.z;
  const float rise = world::ground_height_at(ctx.terrain, ax, az, m.pos.y) - t.ground;
  // The floor on the run keeps a standing mech from dividing by zero.
  const float slope = rise / std::max(8.0f * dt * hlen(m.vel), 0.01f);
  if (slope > 0.45f) {
    // Only the excess over 0.45 brakes: a slope of 0.95 slows the mech at 1.5 per second.
    const float k = math::exp(-3.0f * dt * (slope - 0.45f));
    m.vel.x *= k;
    m.vel.z *= k;
  }
}

void turn(Mech& m, StepTick& t) {
  const float dt = t.dt;
  const float e = wrap_angle(yaw_of(m.aim.x - m.pos.x, m.aim.z - m.pos.z) - m.heading);
  const auto kind = static_cast<std::size_t>(m.kind);
  // A kind beyond the table takes the first row.
  TurnRow row = m.is_player ? kPlayerTurn : kBotTurn[kind < kBotTurn.size() ? kind : 0];
  if (m.overheat_timer > 0.0f) row.w *= 0.5f;
  m.turn_rate = blend(m.turn_rate, std::clamp(row.g * e, -row.w, row.w), row.k, dt);
  m.heading += m.turn_rate * dt;

  const float v = hlen(m.vel);
  if (m.model == 1 && m.gait.mode == 1) {
    const float tgt = flip(yaw_of(m.gait.facing.x, m.gait.facing.z), m.heading);
    m.legs_yaw += std::clamp(4.0f * wrap_angle(tgt - m.legs_yaw), -3.2f, 3.2f) * dt;
  } else if (v > 0.5f) {
    const float tgt = flip(yaw_of(m.vel.x, m.vel.z), m.heading);
    const float err = wrap_angle(tgt - m.legs_yaw);
    if (m.model != 0) {
      // From 70 % of the speed up to full speed, the legs' gain rises from 2 to 3 and their turn
      // cap from 1.2 to 2.6 rad/s.
      const float u = std::clamp((v - 0.7f * m.speed) / std::max(0.3f * m.speed, 0.1f), 0.0f, 1.0f);
      const float w = 1.4f * u + 1.2f;
      m.legs_yaw += std::clamp(err * (u + 2.0f), -w, w) * dt;
    } else {
      m.legs_yaw += std::clamp(2.0f * err, -1.2f, 1.2f) * dt;
    }
  } else {
    const float err = wrap_angle(m.heading - m.legs_yaw);
    // At a stand the legs stay put until the torso is more than 1.3 rad off, then follow slowly.
    // The check below keeps them within 1.45 rad even when the torso turns faster than they do.
    if (std::fabs(err) > 1.3f) m.legs_yaw += std::clamp(err, -0.7f, 0.7f) * dt;
    const float left = wrap_angle(m.heading - m.legs_yaw);
    if (std::fabs(left) > 1.45f) m.legs_yaw = m.heading - std::copysign(1.45f, left);
  }
  if (kicking(m)) {
    const float d = wrap_angle(yaw_of(m.kick_dir.x, m.kick_dir.z) - m.legs_yaw);
    // The exponential share makes the pull toward the kick direction independent of the tick
    // length. It comes on top of the leg turn above.
    m.legs_yaw += d * (1.0f - math::exp(-14.0f * dt));
  }
  m.step_timer += dt;
}

}  // namespace kor::mech
