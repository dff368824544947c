// Down states, which take the whole tick: knocked down and getting up, sinking
// through ice, and the scripted hop out of it. And the wear effects that close
// every normal tick: exhaust, damage smoke, smoking lost parts, wading ripples.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// Runs the mech's whole tick while it is fallen, sinking or hopping, and gives worn mechs their
// smoke and sparks. down_states clears the gait and then chooses one state; sinking and hopping
// cancel a fall, and sinking goes before a hop. Getting up, sinking and hopping each place the
// feet before solving the legs, as the solver works from them. Progress lives in the Mech's own
// timers, so each state resumes where the last tick left it.
Transform blend_bone(const Transform& a, const Transform& b, float t) {
  Quat q = b.rot;
  // q and -q are the same rotation. Flipping to the nearer one makes the mix take the short way
  // round and keeps it from cancelling to near zero before it is normalized.
  if (qdot(a.rot, q) < 0.0f) q = Quat{-q.w, -q.x, -q.y, -q.z};
  const float u = 1.0f - t;
  const Quat r = qnormalize(Quat{a.rot.w * u + q.w * t, a.rot.x * u + q.x * t, a.rot.y * u + q.y * t,
                                 a.rot.z * u + q.z * t});
  return Transform{r, a.pos * u + b.pos * t};
}

// Runs for falls only, not for sinking or hopping. The hit and stun timers stop at zero, while the
// cooldowns run on below it, so readiness must be tested as <= 0. A salvo in progress is dropped.
void down_timers(Mech& m, float dt, MechStepContext& ctx) {
  m.hit_timer = std::max(m.hit_timer - dt, 0.0f);
  m.hit_event_timer = std::max(m.hit_event_timer - dt, 0.0f);
  m.stun_timer = std::max(m.stun_timer - dt, 0.0f);
  m.dodge_cooldown -= dt;
  if (m.legs != Legs::Walker) m.dodge_cooldown_b -= dt;
  m.kick_cooldown -= dt;
  m.fire_cooldown -= dt;
  m.rocket_cooldown -= dt;
  m.since_shot = std::min(m.since_shot + dt, 1000.0f);
  m.salvo_left = 0;
  // The heat fall also counts the shock down.
  cool_heat(m, dt, 0.0f, ctx.fx);
}

// Gets up in 1.1 s: from the fallen pose to a kneel until mv 0.45 (about 0.5 s), then from the
// kneel to the stand. Only the first part moves the feet by hand and solves the legs.
void rising(Mech& m, const StepTick& t, MechStepContext& ctx) {
  const float s = m.size;
  const float mv = std::min(m.rise_time / 1.1f, 1.0f);
  const BonePose kneel = stance_pose(m, t.ground_q, true);
  const std::array<Vec3, 2> targets = {m.feet[0].drawn, m.feet[1].drawn};
  const BonePose stand = stance_pose(m, t.ground_q, false);
  const bool heard = near(m, ctx, 90.0f);
  // rise_time already includes this tick, so at 1/60 s steps only the first one passes: 0.017,
  // then 0.033.
  if (m.rise_time <= 0.025f && heard)
    ctx.events.push_back(WorldEvent::sound(1, m.pos.x, m.pos.y + 2.0f * s, m.pos.z));
  if (mv >= 1.0f) {
    m.fall = MechFall::Standing;
    m.knock_guard = 4.0f;
    m.bones = stand;
    if (heard) ctx.events.push_back(WorldEvent::sound(1, m.pos.x, m.pos.y, m.pos.z));
    return;
  }
  if (mv >= 0.45f) {
    m.bones = blend_pose(kneel, stand, smooth01((mv - 0.45f) / 0.55f));
    return;
  }
  const float u = mv / 0.45f;
  const float a = smooth01(mv / 0.1575f);
  // The feet move in overlapping turns: foot 0 during the first 80% of the kneel, foot 1 during
  // the last 80%. The inputs run from -0.25 to 1.25, so this relies on smooth01 holding its ends.
  const std::array<float, 2> lane = {smooth01(u / 0.8f), smooth01((u - 0.2f) / 0.8f)};
  m.bones = blend_pose(m.fall_pose, kneel, smooth01(u));
  for (std::size_t i = 0; i < 2; ++i) {
    const float k = lane[i];
    Foot& f = m.feet[i];
    Vec3 p = m.fall_feet[i] + (targets[i] - m.fall_feet[i]) * k;
    // The arc is zero at k = 0 and k = 1, so the foot leaves the ground and meets it again without
    // a jump.
    p.y = world::ground_height_at(ctx.terrain, p.x, p.z, m.pos.y) + math::sin(kPi * k) * 0.7f * s;
    f.planted = f.drawn = p;
  }
  solve_legs(m, t.ground_q);
  // The solved legs can differ from how they lay in the fall, so the leg bones fade over from the
  // fallen pose during the first 35% of the kneel.
  for (std::size_t b = 8; b < 14; ++b) m.bones[b] = blend_bone(m.fall_pose[b], m.bones[b], a);
}

void sinking(Mech& m, const StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt, s = m.size;
  const float was = m.sink_time;
  const float now = was + dt;
  m.sink_time = now;
  m.vel *= math::exp(-3.0f * dt);
  m.pos.x += m.vel.x * dt;
  m.pos.z += m.vel.z * dt;
  // Down from 0.5 m below the ice, faster and faster.
  m.pos.y = -1.6f * now * now - 1.1f * now - 0.5f;
  // The hips are placed directly and their rate zeroed, so no old spring motion carries over.
  m.body_height = m.pos.y + 4.3f * s;
  m.body_height_vel = 0.0f;
  m.body_pitch = std::min(m.body_pitch + 0.4f * dt, 0.65f);
  m.body_roll += (m.id % 2 == 0 ? 0.12f : -0.12f) * dt;
  for (Foot& f : m.feet) {
    f.swinging = false;
    f.planted.y = m.pos.y;
    f.drawn = f.planted;
  }
  m.pose_standard();
  solve_legs(m, t.ground_q);
  // True on the tick that crosses a multiple of 0.2 s: from 0.19 to 0.21 the floors go from 0 to
  // 1. The splashes keep that pace at any shorter tick and stop at 1.8 s.
  if (now < 1.8f && std::floor(5.0f * now) > std::floor(5.0f * was)) {
    const float u1 = fx::r(ctx.fx);
    const float u2 = fx::r(ctx.fx);
    fx::emit_snow_spray(ctx.fx, Vec3{m.pos.x + 3.0f * u1 - 1.5f, 0.0f, m.pos.z + 3.0f * u2 - 1.5f}, 0.7f);
    ctx.fx.ripples.put(m.pos.x, m.pos.z, ctx.time, 0.8f);
  }
}

struct PartSmoke {
  std::size_t bone;
  Vec3 offset;  // times the size
};
// Indexed like part_health, so the order must match: entries 2 and 3 are the legs.
constexpr std::array<PartSmoke, 4> kPartSmoke = {{
    {1, {1.6f, 1.45f, 0.1f}},
    {1, {-1.6f, 1.45f, 0.1f}},
    {8, {0.0f, -2.6f, 0.0f}},
    {11, {0.0f, -2.6f, 0.0f}},
}};

}  // namespace

void down_states(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  if (m.sink_time > 0.0f || m.hop) m.fall = MechFall::Standing;
  end_skid(m.gait);
  m.gait.cycling = false;
  m.gait.blend = m.gait.hip_lift = m.gait.hip_twist = m.gait.crouch = 0.0f;
  if (m.fall != MechFall::Standing) {
    down_timers(m, dt, ctx);
    m.fall_time += dt;
    if (m.fall == MechFall::Rising) {
      m.rise_time += dt;
      rising(m, t, ctx);
    }
    return;
  }
  if (m.sink_time > 0.0f) {
    sinking(m, t, ctx);
    return;
  }
  hop_step(m, dt, ctx);
}

// Moves the mech along a one-second arc from hop.from to hop.to, eased at both ends, with 3.5 m of
// extra height at the middle. Without a hop it does nothing.
void hop_step(Mech& m, float dt, MechStepContext& ctx) {
  if (!m.hop) return;
  MechHop& hop = *m.hop;
  const float s = m.size;
  const float T = std::min(hop.time + dt, 1.0f);
  const float h = (3.0f - 2.0f * T) * T * T;
  const Vec3 old = m.pos;
  m.pos.x = hop.from.x + (hop.to.x - hop.from.x) * h;
  m.pos.z = hop.from.z + (hop.to.z - hop.from.z) * h;
  m.pos.y = hop.from.y + (hop.to.y - hop.from.y) * h + 3.5f * math::sin(kPi * T);
  // The velocity is taken from the distance really moved, so the burn effects get the true speed;
  // the floor avoids dividing by zero.
  const float inv = 1.0f / std::max(dt, 0.0001f);
  m.vel.x = (m.pos.x - old.x) * inv;
  m.vel.z = (m.pos.z - old.z) * inv;
  m.body_height_vel = 0.0f;
  const float damp = math::exp(-4.0f * dt);
  m.body_pitch *= damp;
  m.body_roll *= damp;
  m.body_height = m.pos.y + 4.3f * s;
  const Vec3 right = right_axis(m.legs_yaw), fwd = forward_axis(m.legs_yaw);
  for (Foot& f : m.feet) {
    f.drawn = m.pos + right * (f.side * 1.18f * s) - fwd * 0.3f + Vec3{0.0f, 0.4f, 0.0f};
    f.planted = f.drawn;
    f.swinging = false;
  }
  const world::WorldGround ground(ctx.terrain);
  m.pose_standard();
  solve_legs(m, ground);
  const Transform& torso = m.bones[1];
  // The thrust points down and somewhat against the travel. If the hop goes nowhere, the inner
  // fallback leaves it straight down.
  const Vec3 dir = normalize_or(Vec3{0.0f, -1.0f, 0.0f} - normalize_or(hop.to - hop.from, Vec3{0.0f}) * 0.4f,
                                Vec3{0.0f, -1.0f, 0.0f});
  for (const float side : {-0.58f, 0.58f})
    fx::emit_mech_burn(ctx.fx, apply(torso, Vec3{side * s, 3.2f * s, -0.9f * s}), dir, m.vel);
  if (T < 1.0f) {
    hop.time = T;
    return;
  }
  // This ends the life of what the hop reference names, so it must not be used below.
  m.hop.reset();
  m.vel = Vec3{0.0f};
  for (Foot& f : m.feet) {
    const float side = f.side;
    // Clears all step state from before the hop, keeping only which side the foot is on.
    f = Foot{};
    f.side = side;
    Vec3 p = m.pos + right * (side * 1.18f * s);
    p.y = ctx.terrain.height(p.x, p.z);
    f.planted = f.drawn = p;
  }
  m.pos.y = ctx.terrain.height(m.pos.x, m.pos.z);
  // Leaves the hips moving down, so the height spring dips and recovers as a landing.
  m.body_height_vel = -2.5f;
  ctx.events.push_back(WorldEvent::sound(24, m.pos.x, m.pos.y, m.pos.z));
  ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, 0.12f, 30.0f));
}

void wear(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt, s = m.size;
  const Transform& torso = m.bones[1];
  const float f = speed_fraction(m);
  m.exhaust_timer -= dt;
  if (m.exhaust_timer <= 0.0f) {
    // From 0.35 s standing to 0.09 s at full speed, plus up to 0.05 s at random.
    m.exhaust_timer = 0.35f - 0.26f * f + 0.05f * fx::r(ctx.fx);
    for (const float side : {0.58f, -0.58f})
      fx::emit_exhaust(ctx.fx, apply(torso, Vec3{side * s, 3.4f * s, -1.85f * s}), f);
  }
  if (m.hull < 0.5f * m.hull_max) {
    m.smoke_timer -= dt;
    if (m.smoke_timer <= 0.0f) {
      // 0 at half hull, 1 at none. At a quarter hull k is 0.5 and the puffs come every 0.155 s.
      const float k = 1.0f - m.hull / (0.5f * m.hull_max);
      m.smoke_timer = 0.25f - 0.19f * k;
      const Vec3 at = apply(torso, Vec3{0.0f, 1.4f * s, 0.0f});
      const float u1 = fx::r(ctx.fx);
      const float u2 = fx::r(ctx.fx);
      fx::emit_smoke(ctx.fx, at + Vec3{1.2f * u1 - 0.6f, 1.0f, 1.2f * u2 - 0.6f}, 0.9f + k, k > 0.6f ? 0.3f : 0.0f);
      if (k > 0.7f && fx::r(ctx.fx) < 0.15f) fx::emit_sparks(ctx.fx, at, 3, 0.7f);
    }
  }
  for (std::size_t i = 0; i < 4; ++i) {
    // The random number is drawn only for lost parts; each then has a 12% chance per tick.
    if (m.part_health[i] > 0.0f || !(fx::r(ctx.fx) < 0.12f)) continue;
    const PartSmoke& ps = kPartSmoke[i];
    const Vec3 at = apply(m.bones[ps.bone], ps.offset * s);
    if (fx::r(ctx.fx) < 0.5f)
      fx::emit_sparks(ctx.fx, at, 2, 0.6f);
    else
      fx::emit_smoke(ctx.fx, at, 0.6f, 0.0f);
  }
  if (t.wade > 0.0f && hlen(m.vel) > 0.8f) {
    m.ripple_timer -= dt;
    if (m.ripple_timer <= 0.0f) {
      m.ripple_timer = 0.25f;
      ctx.fx.ripples.put(m.pos.x, m.pos.z, ctx.time, 0.25f);
    }
  }
}

}  // namespace kor::mech
