// Stage 12 of the legged step: the feet. Feet in the air hang under the body;
// otherwise skid steps, the stepping cycle or classic stepping move them, the kick
// swings its foot, and every foot that came down makes ground contact. The
// non-classic models then give the hips the cycle's motion and a skid its effects.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/lake.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// Moves both feet through one of three steppers per tick: the skid steps, the stepping cycle, or
// the classic trigger, which also serves the other models when they are too slow to cycle. Each
// way reports a foot that comes down through t.land, and so does a finished kick. The loop at the
// end of feet then makes one pass over those landings, which is why it must come after the
// steppers and the kick. The hip motion and skid effects follow, since they read the gait and foot
// positions just set.
float frac(float x) { return x - std::floor(x); }
float ease(float s) { return s < 0.5f ? 2.0f * s * s : 1.0f - 2.0f * (1.0f - s) * (1.0f - s); }
float hdist(Vec3 a, Vec3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

void step_event(const Mech& m, const Foot& f, MechStepContext& ctx) {
  if (near(m, ctx, 60.0f)) ctx.events.push_back(WorldEvent::sound(1, f.drawn.x, f.drawn.y, f.drawn.z));
}

// The rest point is where a foot would like to stand: out to its side and 0.28 s ahead of the
// body's motion, so 2.8 m ahead at 10 m/s.
void rest_points(Mech& m, const gait::GaitInput& in) {
  for (std::size_t i = 0; i < 2; ++i) {
    Foot& f = m.feet[i];
    f.rest = in.body + in.right * (f.side * 1.18f * in.size * 1.02f) + in.vel * 0.28f;
    // part_health[2 + i] is this foot's own leg and [3 - i] the other one. A lost leg trails
    // behind while the sound one reaches ahead to carry the body.
    if (!(m.part_health[2 + i] > 0.0f))
      f.rest -= in.forward * (1.7f * in.size);
    else if (!(m.part_health[3 - i] > 0.0f))
      f.rest += in.forward * (1.3f * in.size);
  }
}

void classic_trigger(Mech& m, const gait::GaitInput& in, MechStepContext& ctx) {
  const float v = in.speed, s = in.size;
  const float f = std::clamp(v / m.speed, 0.0f, 1.0f);
  // The step time shortens with speed so that the stride stops at 3.84 m: at 10 m/s with m.speed
  // 10, T is 0.384 s and a foot must lag 0.62 * 3.84 = 2.38 m before it steps.
  const float T = std::min(3.8400002f / std::max(v, 0.1f), 0.95f - 0.34999996f * f);
  const float stride = v * T;
  const float longest = std::clamp(2.2f * stride, 3.8f * s, 8.0f * s);
  const float trigger = v > 0.4f ? std::max(0.62f * stride, 0.55f) : 0.42f;
  int pick = -1;
  float best = trigger;
  for (std::size_t i = 0; i < 2; ++i) {
    const Foot& ft = m.feet[i];
    if (ft.swinging) continue;
    const float d = hdist(ft.planted, ft.rest);
    if (d > best) {
      best = d;
      pick = static_cast<int>(i);
    }
  }
  if (pick < 0) return;
  const auto i = static_cast<std::size_t>(pick);
  Foot& ft = m.feet[i];
  // One foot must stay down, and a short pause must pass since the last landing, which is where
  // feet zeroes step_timer.
  if (m.feet[1 - i].swinging || !(m.step_timer > 0.12f * T)) return;
  ft.swinging = true;
  ft.phase = 0.0f;
  ft.duration = v < 0.4f ? 0.85f * T : T;
  ft.swing_from = ft.planted;
  // The body moves on during the swing, so the foot aims beyond the present rest point.
  Vec3 to = ft.rest + in.vel * (0.55f * ft.duration);
  const float dist = hdist(to, ft.swing_from);
  // Shortens an overlong step along its own line. The ground height is looked up afterwards
  // because the landing spot has moved.
  if (dist > longest) to = ft.swing_from + (to - ft.swing_from) * (longest / dist);
  to.y = world::ground_height_at(in.terrain, to.x, to.z, in.body.y);
  ft.swing_to = to;
  ft.lift = m.part_health[2 + i] > 0.0f ? std::sqrt(s) * (0.45f + 0.18f * std::min(dist, 3.8f)) : 0.12f;
  step_event(m, ft, ctx);
}

void sand_chips(const Mech& m, const Foot& f, MechStepContext& ctx) {
  const Vec3 fwd = forward_axis(m.legs_yaw), right = right_axis(m.legs_yaw);
  Vec3 first{0.0f};
  for (int i = 0; i < 4; ++i) {
    // Drawn one at a time, because the operands of the sum below have no fixed order and the
    // random sequence would depend on the compiler.
    const float a = fx::r(ctx.fx);
    const float b = fx::r(ctx.fx);
    Vec3 p = f.drawn + fwd * (1.9f * a - 0.7f) + right * (1.1f * b - 0.55f);
    p.y = std::max(ctx.terrain.height(p.x, p.z) + 0.12f, f.drawn.y + 0.1f);
    fx::emit_chips(ctx.fx, p, m.vel * 0.3f);
    if (i == 0) {
      first = p;
      if (fx::r(ctx.fx) < 0.35f) fx::emit_kickup(ctx.fx, first, m.vel * 0.2f, 0.35f, 0.22f);
    }
  }
}

// The drawn point of a swinging foot from its phase.
void swing_pose(const Mech& m, Foot& f) {
  const float s = std::min(f.phase, 1.0f);
  const float e = ease(s);
  f.drawn.x = f.swing_from.x + (f.swing_to.x - f.swing_from.x) * e;
  f.drawn.z = f.swing_from.z + (f.swing_to.z - f.swing_from.z) * e;
  // The base runs between the two ground heights and the lift is added on top, so a step up or
  // down a ledge ends exactly on its target.
  const float base = f.swing_from.y + (f.swing_to.y - f.swing_from.y) * e;
  float height, tilt;
  if (m.model == 0) {
    // At s = 1 the sine can come out slightly negative, and a fractional power of that is not a
    // number; hence the floor at zero.
    height = std::pow(std::max(math::sin(kPi * s), 0.0f), 0.8f) * f.lift;
    tilt = 0.35f * math::sin(kPi * s);
  } else {
    const float run = m.gait.run;
    const float q = std::clamp(s, 0.0f, 1.0f);
    // Running moves the top of the arc earlier: at run 1, q = 0.4 gives qq = 0.508, so the peak
    // comes just before 40% of the swing. At run 0 the phase is unchanged.
    const float qq = q + (1.0f - q) * (0.45f * run * q);
    // Running rises with a sharper power than it falls. The switch at qq = 0.5 doesn't show,
    // because the sine is 1 there and any power of it is 1.
    const float n = qq < 0.5f ? 0.8f + 0.8f * run : 0.8f;
    height = std::pow(std::max(math::sin(kPi * qq), 0.0f), n) * f.lift;
    tilt = (0.35f + 0.2f * run) * math::sin(kPi * s);
  }
  f.drawn.y = base + height;
  // Over the last fifth of the swing the tilt drops by up to 0.24; once planted, the foot eases
  // back to level.
  f.tilt = tilt - (s > 0.8f ? 1.2f * (s - 0.8f) : 0.0f);
}

void per_foot(Mech& m, StepTick& t, const gait::GaitInput& in, bool cycle_ran, const Gait& copy,
              MechStepContext& ctx) {
  const float dt = t.dt;
  for (std::size_t i = 0; i < 2; ++i) {
    // The kicking foot belongs to kick_swing, which would otherwise compete with this for its
    // position.
    if (kicking(m) && m.kick_leg == i) continue;
    Foot& f = m.feet[i];
    if (!f.swinging) {
      // During a dodge burn a planted foot slides along at 85% of the body's speed, so it is not
      // left far behind, and it follows the ground as it goes.
      if (m.dodge_burn > 0.0f) {
        f.planted.x += m.vel.x * 0.85f * dt;
        f.planted.z += m.vel.z * 0.85f * dt;
        f.planted.y = world::ground_height_at(in.terrain, f.planted.x, f.planted.z, in.body.y);
      }
      f.drawn = f.planted;
      f.tilt = blend(f.tilt, 0.0f, 8.0f, dt);
      continue;
    }
    if (cycle_ran) {
      gait::place_leg(copy, i, f, in);
    } else {
      // The swing's duration must be above zero here; classic_trigger sets it when it lifts the
      // foot.
      f.phase += dt / f.duration;
      if (f.phase < 0.55f) {
        // Early in the swing the landing spot still follows the body, led by 55% of the time left:
        // with a 0.6 s swing at phase 0.25 the lead is 0.2475 s. From phase 0.55 on the spot is
        // fixed.
        const float lead = 0.55f * f.duration * (1.0f - f.phase);
        const float share = blend_share(4.0f, dt);
        f.swing_to.x = blend_by(f.swing_to.x, f.rest.x + m.vel.x * lead, share);
        f.swing_to.z = blend_by(f.swing_to.z, f.rest.z + m.vel.z * lead, share);
        f.swing_to.y = world::ground_height_at(in.terrain, f.swing_to.x, f.swing_to.z, in.body.y);
      }
    }
    swing_pose(m, f);
    if (ctx.sand && f.phase < 0.45f) sand_chips(m, f, ctx);
    if (f.phase >= 1.0f) {
      f.swinging = false;
      f.planted = f.drawn = f.swing_to;
      t.land(static_cast<std::uint8_t>(i));
    }
  }
}

void kick_swing(Mech& m, StepTick& t, MechStepContext& ctx) {
  if (!kicking(m)) return;
  const float s = m.size;
  const float kt = m.kick_time;
  const std::size_t leg = m.kick_leg == 1 ? 1 : 0;
  Foot& f = m.feet[leg];
  // Overheating during the wind-up calls the kick off. The foot is put down where it is, no higher
  // than where the kick began, and no landing is reported.
  if (m.overheat_timer > 0.0f && kt < 0.15f) {
    m.kick_phase = 2;
    f.swinging = false;
    f.planted = Vec3{f.drawn.x, std::min(m.kick_from.y, f.drawn.y), f.drawn.z};
    f.drawn = f.planted;
    return;
  }
  const bool stomp = m.kick_phase == 1;
  const float a = stomp ? 0.6f * m.kick_reach : -0.4f * s;
  const float q = stomp ? 0.6f : 0.9f;
  const float k = stomp ? 2.9f : 2.0f;
  const float w = stomp ? 0.0f : -0.9f;
  const Vec3 d = m.kick_dir;
  const Vec3 side = Vec3{d.z, 0.0f, -d.x} * (1.18f * s * f.side);
  const float g0 = world::ground_height_at(ctx.terrain, m.pos.x, m.pos.z, m.pos.y);
  // Where the foot comes down after the kick: a short stride ahead, on its own side.
  Vec3 p1 = m.pos + d * (1.4f * s) + side;
  const float g1 = world::ground_height_at(ctx.terrain, p1.x, p1.z, m.pos.y);
  p1.y = g1;
  Vec3 wind = m.pos + d * a + side * q;
  wind.y = g0 + k * s;
  Vec3 strike = m.pos + d * m.kick_reach + side * 0.3f;
  strike.y = g1 + m.kick_lift;
  // The pose is for the end of this tick. kick_time is stored only at the bottom, so the old and
  // new times can be compared to catch the moment of the hit.
  const float tn = kt + t.dt;
  Vec3 p;
  if (tn < 0.15f) {
    const float e = smooth01(tn / 0.15f);
    p = m.kick_from + (wind - m.kick_from) * e;
    f.tilt = 0.5f * e;
  } else if (tn < 0.25f) {
    // The strike starts fast and slows: halfway through, c is 0.5 and 87.5% of the way is already
    // covered.
    const float c = 1.0f - (tn - 0.15f) / 0.1f;
    const float c3 = c * c * c;
    const float mm = 1.0f - c3;
    p = wind * c3 + strike * mm;
    f.tilt = 0.5f + (w - 0.5f) * mm;
  } else {
    // The foot stays at the strike point for the first 0.064 s, then comes back by 0.57 s. Its
    // height falls with the square of e2, so it moves inward first and drops late.
    const float e2 = smooth01(((tn - 0.25f) / 0.32f - 0.2f) / 0.8f);
    p = Vec3{strike.x + (p1.x - strike.x) * e2, g1 + (strike.y - g1) * (1.0f - e2 * e2),
             strike.z + (p1.z - strike.z) * e2};
    f.tilt = (1.0f - e2) * w;
  }
  f.drawn = p;
  // Exactly one tick goes from below 0.25 s to 0.25 s or more, so each kick hits once.
  if (kt < 0.25f && tn >= 0.25f) ctx.actions.push_back(action::Kick{m.id, m.kick_target, p, d});
  if (tn >= 0.57f) {
    f.swinging = false;
    f.planted = f.drawn = p;
    m.kick_phase = 2;
    t.land(static_cast<std::uint8_t>(leg));
  } else {
    m.kick_time = tn;
  }
}

void hip_motion(Mech& m, float dt) {
  Gait& g = m.gait;
  g.blend = blend(g.blend, g.cycling ? 1.0f : 0.0f, 5.0f, dt);
  const float b = g.blend;
  // Two steps make one gait cycle, so the hips go through their motion twice.
  const float x = frac(2.0f * g.phase);
  const float d = std::min(2.0f * g.duty, 1.0f);
  float angle, k;
  // Hips dip while a foot carries them and rise in the rest: with duty 0.35 the dip takes 70% of
  // each step. Both arcs are zero where they meet. A duty of 0 never gets here, so d is not zero
  // in the division.
  if (x < d) {
    angle = kPi * x / d;
    k = -0.34f;
  } else {
    angle = kPi * (x - d) / std::max(1.0f - d, 0.001f);
    k = 0.2f;
  }
  g.hip_lift = math::sin(angle) * k * g.run * b * m.size;
  const float twist = math::cos(2.0f * kPi * g.phase) * 0.075f * (0.7f * g.run + 0.3f) * b;
  g.hip_twist = blend(g.hip_twist, twist, 14.0f, dt);
  const float crouch = g.mode == 1 ? (g.recover < 0.0f ? 1.0f : 0.45f) : 0.0f;
  // The crouch comes on twice as fast as it goes.
  g.crouch = blend(g.crouch, crouch, crouch > g.crouch ? 7.0f : 3.5f, dt);
}

// 2 is sand, 1 the hard ground of City and Port, 0 everything else. Sand wins over the map.
std::uint8_t ground_kind(const MechStepContext& ctx) {
  if (ctx.sand) return 2;
  const auto map = static_cast<Map>(ctx.terrain.map);
  return map == Map::City || map == Map::Port ? 1 : 0;
}

void loose_material(const Mech& m, const Foot& f, float amount, bool timer_fired, std::uint8_t kind,
                    MechStepContext& ctx) {
  const Vec3 p = f.drawn;
  if (kind == 2) {
    for (int i = 0; i < 2; ++i) {
      const float jx = fx::r(ctx.fx) - 0.5f;
      const float jz = fx::r(ctx.fx) - 0.5f;
      fx::emit_chips(ctx.fx, Vec3{p.x + jx, p.y + 0.1f, p.z + jz}, m.vel * (0.3f * amount));
    }
    fx::emit_kickup(ctx.fx, Vec3{p.x, p.y + 0.2f, p.z}, m.vel * (0.25f * amount), 0.4f * amount, 0.25f * amount);
    // Ice shards fly only on the lake's ice: inside the basin and off both the island and the
    // causeway.
    if (ctx.terrain.map == static_cast<std::uint8_t>(Map::Lake) && lake::basin_at(static_cast<double>(p.x), static_cast<double>(p.z)) < 1.0 &&
        lake::island_at(static_cast<double>(p.x), static_cast<double>(p.z)).weight < 0.05 && !lake::on_causeway(p.x, p.z, 0.3f))
      fx::emit_ice_shards(ctx.fx, Vec3{p.x, p.y + 0.1f, p.z}, 2, 0.6f * amount);
  } else if (kind == 1) {
    if (fx::r(ctx.fx) < 0.3f * amount) fx::emit_sparks(ctx.fx, Vec3{p.x, p.y + 0.1f, p.z}, 2, 0.5f);
    if (timer_fired) fx::emit_ground_dust(ctx.fx, ctx.terrain.height(p.x, p.z), p.x, p.z, 0.5f, 0.3f * amount, 0.0f, 0.0f);
  } else {
    if (fx::r(ctx.fx) < 0.07f)
      fx::emit_ground_dust(ctx.fx, ctx.terrain.height(p.x, p.z), p.x, p.z, 0.8f, 0.3f * amount, 0.0f, 0.0f);
    if (fx::r(ctx.fx) < 0.2f * amount) fx::emit_footfall(ctx.fx, p, m.vel * 0.2f, 1);
  }
}

void skid_effects(Mech& m, StepTick& t, MechStepContext& ctx) {
  Gait& g = m.gait;
  const std::uint8_t kind = ground_kind(ctx);
  if (t.skid_started) {
    // Reaches 1 at 12.5 m/s and stops at 1.2.
    const float m0 = std::min(g.skid_speed / 12.5f, 1.2f);
    if (near(m, ctx, 60.0f)) ctx.events.push_back(WorldEvent::sound_amount(15, m.pos.x, m.pos.y, m.pos.z, m0, kind));
    ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, (m.is_player ? 0.09f : 0.05f) * m0, 30.0f));
    ctx.events.push_back(WorldEvent::noise(m.pos.x, m.pos.z, 30.0f));
    for (std::size_t i = 0; i < 2; ++i)
      if (!m.feet[i].swinging) foot_contact(m, i, 0.8f * m0, ctx);
  }
  if (g.mode == 1 && g.recover < 0.0f) {
    const float mv = std::min(hlen(m.vel) / 12.5f, 1.2f);
    g.effect_timer -= t.dt;
    const bool fired = g.effect_timer <= 0.0f;
    if (fired) {
      // Adding the interval instead of setting it carries the overshoot on, so the effects average
      // ten a second at any shorter tick.
      g.effect_timer += 0.1f;
      ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, (m.is_player ? 0.04f : 0.02f) * mv, 30.0f));
    }
    const float right_out = dot(g.swing_out, right_axis(m.legs_yaw));
    for (std::size_t i = 0; i < 2; ++i) {
      Foot& f = m.feet[i];
      const float d = t.slid[i];
      if (f.swinging || !(d > 0.0001f)) continue;
      // Marks and effects build up over the first 0.25 s of the skid.
      const float k = std::min(4.0f * g.skid_time, 1.0f), mm = std::min(mv, 1.0f);
      // Steps back by the distance slid, so the trail piece joins where the foot was to where it
      // is.
      const Vec3 from = f.drawn - g.skid_dir * d;
      const float width = (0.5f + 0.5f * k) * (0.75f + 0.35f * mm) * m.size;
      const float strength = (0.4f + 0.6f * k) * (0.08f + 0.18f * mm) * m.size;
      g.trail[i] = fx::extend_trail(ctx.fx, g.trail[i], from.x, from.z, f.drawn.x, f.drawn.z, width, strength,
                                    ctx.time, kind);
      if (ctx.sand) {
        f.drawn.y -= 0.8f * strength;
        f.planted = f.drawn;
      }
      // The stamp remembers where the last mark ended. A new one is made only after half a size of
      // travel, so marks don't pile up at low speed.
      FootStamp& st = g.stamps[i];
      if (!st.present) st = FootStamp{1, from.x, from.z};
      if (std::hypot(f.drawn.x - st.x, f.drawn.z - st.z) >= 0.5f * m.size) {
        if (ctx.sand)
          ctx.sand->groove(st.x, st.z, f.drawn.x, f.drawn.z, 0.55f * m.size, 1.4f * strength);
        else
          terrain::stamp_mark(ctx.terrain, f.drawn.x, f.drawn.z, 1.1f * m.size, 255);
        st.x = f.drawn.x;
        st.z = f.drawn.z;
      }
      // The foot on the outer side of the swing throws up the full amount, the other 40%.
      if (near(m, ctx, 60.0f)) loose_material(m, f, f.side * right_out > 0.0f ? 1.0f : 0.4f, fired, kind, ctx);
    }
  } else if (g.mode == 1) {
    // The slide is over and the mech is recovering. Each open trail gets a last point of no width,
    // and clearing the ids makes this happen once.
    if (kind == 0)
      for (std::size_t i = 0; i < 2; ++i)
        if (g.trail[i] != 0) {
          const Foot& f = m.feet[i];
          fx::extend_trail(ctx.fx, g.trail[i], f.drawn.x, f.drawn.z, f.drawn.x, f.drawn.z, 0.0f, 0.0f, ctx.time, kind);
        }
    g.trail = {};
    g.stamps = {};
  }
}

}  // namespace

void feet(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  const float s = m.size;
  const Vec3 right = right_of(t.legs_fwd);
  if (m.airborne) {
    for (Foot& f : m.feet) {
      f.swinging = false;
      // Feet in the air hang a tenth wider than the standing stance and a little ahead along the
      // motion.
      f.planted = f.drawn = m.pos + right * (f.side * 1.298f * s) + m.vel * 0.05f;
      if (m.jets) {
        f.planted.y += m.tuck;
        f.drawn.y += m.tuck;
      }
    }
  }
  const gait::GaitInput in{ctx.terrain, m.pos, m.vel, hlen(m.vel), s, right, t.legs_fwd, dt};
  rest_points(m, in);
  bool cycle_ran = false;
  if (m.model != 0) {
    if (m.gait.mode == 1) {
      const gait::SkidStepResult r = gait::skid_steps(m.gait, m.feet, in);
      t.skid_stepped = true;
      t.slid = r.slid;
      for (std::uint8_t i = 0; i < 2; ++i)
        if (r.landed & (1u << i)) t.land(i);
    } else {
      m.gait.mode = m.airborne ? 2 : 0;
      const bool can_walk = legs_whole(m) && !m.airborne && !kicking(m) && !(m.dodge_time > 0.0f) &&
                            !(m.dodge_burn > 0.0f) && !(m.stun_timer > 0.0f);
      // Starting needs 1.4 sizes per second but staying only 0.9, so a mech near the threshold
      // doesn't flip between cycle and classic steps.
      if (can_walk && in.speed > (m.gait.cycling ? 0.9f : 1.4f) * s) {
        if (!m.gait.cycling) gait::start_cycle(m.gait, m.feet, in);
        const std::uint8_t lifted = gait::advance_cycle(m.gait, m.feet, in);
        for (std::size_t i = 0; i < 2; ++i)
          if (lifted & (1u << i)) step_event(m, m.feet[i], ctx);
        cycle_ran = true;
      } else {
        gait::stop_cycle(m.gait, m.feet);
        m.gait.run = blend(m.gait.run, 0.0f, 3.0f, dt);
      }
    }
  }
  if (!t.skid_stepped && !cycle_ran && !m.airborne) classic_trigger(m, in, ctx);
  if (!t.skid_stepped) {
    // per_foot changes the mech while placing both feet, so it reads the gait from a copy taken
    // before either is moved.
    const Gait copy = m.gait;
    per_foot(m, t, in, cycle_ran, copy, ctx);
  }
  kick_swing(m, t, ctx);
  const float weight = m.model == 0 ? 0.55f + 0.45f * speed_fraction(m) : gait::step_weight(m.gait, in.speed, m.speed);
  for (std::uint8_t k = 0; k < t.landed_count; ++k) {
    const std::uint8_t i = t.landed[k];
    m.landed_feet = static_cast<std::uint8_t>(m.landed_feet | (1u << i));
    m.step_timer = 0.0f;
    foot_contact(m, i, weight, ctx);
  }
  if (m.model != 0) {
    hip_motion(m, dt);
    if (t.skid_started || t.skid_stepped) skid_effects(m, t, ctx);
  }
}

}  // namespace kor::mech
