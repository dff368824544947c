// The mech step's order of stages.
#include "sim/mech/mech_step.h"

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"
#include "sim/mech/weapon_fire.h"

namespace kor {

void mech::fill_proxies(std::span<const Mech> mechs, std::vector<MechProxy>& out) {
  out.clear();
  for (const Mech& m : mechs) {
    if (!m.alive || m.kind == BotKind::Spotter) continue;
    MechProxy p;
    p.id = m.id;
    p.pos = m.pos;
    p.size = m.size;
    const bool walker = m.fall == MechFall::Standing && m.kind != BotKind::Tether;
    const Vec3 fwd{math::sin(m.legs_yaw), 0.0f, math::cos(m.legs_yaw)};
    for (std::size_t i = 0; i < 2; ++i) {
      const Foot& f = m.feet[i];
      // Health slots 2 and 3 are the legs of feet 0 and 1. A skipped foot keeps present at 0 and
      // its point at the origin, so readers have to check present first.
      if (!walker || f.swinging || !(m.part_health[2 + i] > 0.0f)) continue;
      p.feet[i].present = 1;
      p.feet[i].point = f.drawn + fwd * (0.35f * m.size);
    }
    out.push_back(p);
  }
}

void mech::step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  // Copied ahead of the early returns, so a dead mech or a spotter also gets its last pose saved.
  m.prev_bones = m.bones;
  m.landed_feet = 0;
  if (!m.alive) {
    m.dead_time += dt;
    return;
  }
  if (m.kind == BotKind::Spotter) {
    spotter_step(m, dt, input, ctx);
    return;
  }
  if (m.kind == BotKind::Tether) {
    tether_step(m, dt, input, ctx);
    return;
  }
  const world::WorldGround ground(ctx.terrain);
  StepTick t(input, ground, dt);
  t.v0 = m.vel;
  t.start_y = m.pos.y;
  // A sinking, hopping or fallen mech skips the stages below, including the kick cooldown's
  // countdown.
  if (m.sink_time > 0.0f || m.hop || m.fall != MechFall::Standing) {
    down_states(m, t, ctx);
    return;
  }
  walk_target(m, t, ctx);
  dodge_start(m, t, ctx);
  m.kick_cooldown -= dt;
  if (t.input.kick != 0 && !kicking(m) && m.part_health[2] > 0.0f && m.part_health[3] > 0.0f &&
      m.kick_cooldown <= 0.0f && m.dodge_time <= 0.0f && m.dodge_burn <= 0.0f && m.stun_timer <= 0.0f &&
      !m.airborne) {
    const Vec3 at = t.input.kick_point;
    start_kick(m, t.input.kick_target, at, world::ground_height_at(ctx.terrain, at.x, at.z, at.y), ctx.events);
  }
  // Tested after the start above, so a kick begun this tick already cuts the walk target to 15
  // percent before the acceleration uses it.
  if (kicking(m)) t.desired *= 0.15f;
  if (!dodge_burst(m, t, ctx)) walk_accelerate(m, t, ctx);
  // Covers only the change since v0 up to the burst or walk, not what later stages do to the
  // velocity. The floor of 1e-4 prevents division by a zero dt.
  m.accel = (m.vel - t.v0) / std::max(dt, 1e-4f);
  slope_brake(m, t, ctx);
  jet_controls(m, t, ctx);
  push_out(m, t, ctx);
  vertical_motion(m, t, ctx);
  turn(m, t);
  t.legs_fwd = forward_axis(m.legs_yaw);
  feet(m, t, ctx);
  body(m, t, ctx);
  fire_weapons(m, dt, t.input, ctx);
  wear(m, t, ctx);
}

}  // namespace kor
