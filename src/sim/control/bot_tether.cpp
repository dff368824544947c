// The tether: a light bot that circles the player, winds up for 0.8 s and shoots a
// wire at a leg; a dodge in the wind-up makes it miss. It bursts its gun within
// 26 m while unwired and runs off when its wire breaks.
#include <algorithm>
#include <cmath>

#include "sim/combat/weapons.h"
#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"
#include "sim/mech/tether.h"

namespace kor::roles {
namespace {

// Runs one bot through modes tested in a fixed order: running off while retreat_clock is above 0,
// walking to a goal while not alerted, winding up, and otherwise circling with gun bursts, from
// which a new wind-up can start. The role is worked on as a copy, but the routing calls keep their
// steering cache in the stored role, so each path that routes copies the cache back before finish
// overwrites that role. When a wind-up runs out, shoot_wire traces to the leg and either attaches
// the wire or misses.
constexpr std::uint8_t kWindupSound = 37;
constexpr std::uint8_t kWireShotSound = 38;
constexpr std::uint8_t kWireHitSound = 39;
// Angles tried around the wanted orbit point, straight first and then wider to alternating sides,
// so the smallest detour out of the forest wins.
constexpr float kOffsets[7] = {0.0f, 0.4f, -0.4f, 0.8f, -0.8f, 1.3f, -1.3f};

// Heads for the point route_to returns, not straight for the goal; the result is 0 within min of
// that point.
XzPoint steer_dir(World& w, std::size_t index, Vec3 goal, float min) {
  const XzPoint s = tether::route_to(w, index, {goal.x, goal.z});
  return unit_to(w.mechs[index].pos, Vec3{s.x, 0.0f, s.z}, min);
}

// The role and aim are stored before adjust_move runs, so that call works on this tick's values.
MechControl finish(World& w, std::size_t index, BotRole& r, Vec3 aim, MechControl c) {
  Mech& m = w.mechs[index];
  m.role = r;
  m.aim = aim;
  return tether::adjust_move(w, index, c);
}

void glow_line(World& w, Vec3 from, Vec3 to) {
  fx::Particle p = fx::particle(Vec3{6.0f, 3.0f, 1.2f}, 0.6f, to, (to - from) * 0.01f, 0.12f, 0.0f, 0.0f, 0.12f, {},
                                {0.02f, 2.0f, 0.05f, 0.45f});
  p.streak = 100.0f;
  fx::push_glow(w.fx, p);
}

// The wire goes out: a hit holds the player, a dodge or a blocked line misses.
void shoot_wire(World& w, std::size_t index, BotRole& r) {
  // Set before the outcome is known, so a miss costs the same 12 s as a hit.
  r.wire_cooldown = 12.0f;
  r.windup = 0.0f;
  const tether::TetherAnchor anchor = tether::leg_anchor(w.mechs, index);
  const Mech& m = w.mechs[index];
  const Mech& p = w.mechs[0];
  const Vec3 n = m.nose_point(), v = anchor.point;
  // A dodge counts if it was stamped since the wind-up began or still burns now; the small margin
  // lets one from the very tick of the start count too.
  const bool dodged = p.dodge_stamp >= r.windup_start - 0.0001f || p.dodge_burn > 0.0f;
  const float len = length(v - n);
  const Vec3 u = len > 0.0f ? (v - n) / len : Vec3{0.0f, 0.0f, 1.0f};
  fx::emit_muzzle(w.fx, n, u, 0.3f, 0);
  w.events.push_back(WorldEvent::sound(kWireShotSound, n.x, n.y, n.z));
  const SegmentHit h = w.trace_segment(n, v, m.id);
  // The first thing on the line must be the player, for whom info1 is 0; another mech in between
  // makes the wire miss.
  const bool reaches = h.is(HitKind::Mech) && h.info1 == 0;
  const float now = static_cast<float>(w.time);
  if (len > 25.0f || dodged || !reaches || !p.alive) {
    glow_line(w, n, h.hit() ? h.point : n + u * 4.0f);
    // The time of the last credit is kept in the world, not per bot, so two wires dodged within
    // 0.6 s earn one credit.
    if (dodged && weapons::live_phase(w) && now - w.last_dodge_credit > 0.6f) {
      w.last_dodge_credit = now;
      w.salvo_dodges += 1;
      w.events.push_back(WorldEvent::notice(notice::kDodgeCredited));
    }
    return;
  }
  tether::attach_wire(w, index, anchor.bone, anchor.offset);
  fx::emit_sparks(w.fx, v, 10, 0.8f);
  w.events.push_back(WorldEvent::sound(kWireHitSound, v.x, v.y, v.z));
  w.events.push_back(WorldEvent::impact(v.x, v.y, v.z, 0.05f, 30.0f));
  Mech& me = w.mechs[index];
  me.vel = Vec3{0.0f};
  fx::emit_ground_dust(w.fx, w.terrain.height(me.pos.x, me.pos.z), me.pos.x, me.pos.z, 0.7f, 0.4f, 0.0f, 0.0f);
  r.wired = true;
}

}  // namespace

MechControl tether(World& w, std::size_t index) {
  MechControl c;
  const std::int32_t id = w.mechs[index].id;
  BotRole r = *w.mechs[index].role;
  // Worked out anew from the wire list each tick, so a wire removed elsewhere is noticed here
  // without any message.
  r.wired = std::any_of(w.tether_wires.begin(), w.tether_wires.end(), [id](const TetherWire& t) { return t.bot == id; });
  const Mech& p = w.mechs[0];
  // With the player dead only the wired flag is written back; the timers keep their old values.
  if (!p.alive) {
    w.mechs[index].role->wired = r.wired;
    return c;
  }
  const Vec3 pp = p.pos;
  const float now = static_cast<float>(w.time);
  r.wire_cooldown -= kDt;
  r.replan_timer -= kDt;
  r.sight_timer -= kDt;
  r.steer_timer -= kDt;
  w.mechs[index].role->steer_timer = r.steer_timer;
  // The sight line is traced four times a second; in between, clear_shot holds the last result.
  if (r.sight_timer <= 0.0f) {
    r.sight_timer = 0.25f;
    const Mech& m = w.mechs[index];
    const SegmentHit h = w.trace_segment(m.body_point() + Vec3{0.0f, 0.3f, 0.0f}, p.body_point(), m.id);
    r.clear_shot = h.is(HitKind::Mech) && h.info1 == 0;
  }
  // The steering cache lives in the stored role while the routines run.
  auto sync_steer = [&] {
    r.steer = w.mechs[index].role->steer;
    r.steer_timer = w.mechs[index].role->steer_timer;
  };

  if (r.retreat_clock > 0.0f) {
    r.windup = 0.0f;
    const Mech& m = w.mechs[index];
    XzPoint away = unit_to(pp, m.pos);
    // A bot standing exactly on the player has no direction away, so a fixed one is taken;
    // otherwise the goal would be its own position.
    if (away.x == 0.0f && away.z == 0.0f) away = {1.0f, 0.0f};
    const Vec3 goal = m.pos + Vec3{40.0f * away.x, 0.0f, 40.0f * away.z};
    c.move = steer_dir(w, index, goal, 0.0f);
    sync_steer();
    r.alert = 0;
    const Vec3 aim = w.mechs[index].pos + Vec3{20.0f * c.move.x, 1.0f, 20.0f * c.move.z};
    return finish(w, index, r, aim, c);
  }
  if (!port::engage_params(w, index).alerted) {
    r.windup = 0.0f;
    const XzPoint u = steer_dir(w, index, port::bot_goal(w, index), 0.5f);
    sync_steer();
    c.move = {0.8f * u.x, 0.8f * u.z};
    r.alert = 0;
    const Vec3 aim = w.mechs[index].pos + Vec3{20.0f * c.move.x, 1.0f, 20.0f * c.move.z};
    return finish(w, index, r, aim, c);
  }
  Vec3 aim = w.mechs[index].aim;
  // c.move stays empty through the whole wind-up, so the bot asks for no movement while it glows.
  if (r.windup > 0.0f) {
    r.windup -= kDt;
    const Mech& m = w.mechs[index];
    // k climbs from 0 to 1 over the 0.8 s, making the glow brighter and its flicker faster. With
    // 0.4 s left k is 0.5, the flicker rate 27 and the strength between 0.375 and 0.75.
    const float k = 1.0f - std::max(r.windup, 0.0f) / 0.8f;
    const float f = math::sin((26.0f * k + 14.0f) * now);
    const float strength = (0.25f * f + 0.75f) * (0.5f * k + 0.5f);
    fx::push_glow(w.fx, fx::frozen_glow({6.0f, 3.0f, 1.2f}, strength, m.muzzle(false).pos, 0.5f, m.vel));
    fx::push_glow(w.fx, fx::frozen_glow({6.0f, 3.0f, 1.2f}, strength, m.hull_point(), 0.35f, m.vel));
    if (r.windup <= 0.0f) shoot_wire(w, index, r);
    w.mechs[index].aim = aim;
    r.alert = 1;
    return finish(w, index, r, aim, c);
  }

  const bool ready = !r.wired && r.wire_cooldown <= 0.0f;
  const Mech& m0 = w.mechs[index];
  const float dp = std::max(math::hypot(pp.x - m0.pos.x, pp.z - m0.pos.z), 0.001f);
  if (r.replan_timer <= 0.0f) {
    // A hold is never followed by another hold, and a bot ready to shoot its wire does not hold at
    // all. Holds last 0.25 to 0.6 s, moves 0.6 to 1.4 s, and three in ten new moves reverse the
    // orbit and draw a new radius.
    r.holding = !ready && !r.holding && dp < 24.0f;
    if (r.holding) {
      r.replan_timer = 0.25f + 0.35000002f * w.rng.next_f32();
    } else {
      r.replan_timer = 0.6f + 0.79999995f * w.rng.next_f32();
      if (w.rng.next_f32() < 0.3f) {
        r.orbit_sign = -r.orbit_sign;
        r.orbit_radius = 10.0f + 6.0f * w.rng.next_f32();
      }
    }
  }
  // A ready bot aims for a ring of at most 9 m and a point less far round it, 0.3 instead of 0.55
  // rad, so it closes in more directly.
  const float rad = ready ? std::min(r.orbit_radius, 9.0f) : r.orbit_radius;
  const float base = math::atan2(m0.pos.x - pp.x, m0.pos.z - pp.z) + (ready ? 0.3f : 0.55f) * r.orbit_sign;
  const terrain::Layer& forest = w.terrain.layer(terrain::kForest);
  Vec3 goal = pp + Vec3{rad * math::sin(base), 0.0f, rad * math::cos(base)};
  for (const float off : kOffsets) {
    const Vec3 g = pp + Vec3{rad * math::sin(base + off), 0.0f, rad * math::cos(base + off)};
    if (terrain::height_at(forest, g.x, g.z) <= 0.35f) {
      goal = g;
      break;
    }
  }
  const XzPoint s = tether::route_to(w, index, {goal.x, goal.z});
  sync_steer();
  const Mech& m = w.mechs[index];
  XzPoint sep{0.0f, 0.0f};
  for (const Mech& o : w.mechs) {
    if (&o == &m || !o.alive || o.kind != BotKind::Tether) continue;
    const float d = math::hypot(m.pos.x - o.pos.x, m.pos.z - o.pos.z);
    if (d < 5.0f && d > 0.001f) {
      // Pushes tethers apart, harder the closer they are: at 2.5 m the push has length 0.5 x 1.6 =
      // 0.8, and from 5 m on there is none.
      const float k = (1.0f - d / 5.0f) * 1.6f / d;
      sep.x += k * (m.pos.x - o.pos.x);
      sep.z += k * (m.pos.z - o.pos.z);
    }
  }
  const float ds = math::hypot(s.x - m.pos.x, s.z - m.pos.z);
  XzPoint mv{0.0f, 0.0f};
  if (ds > 0.5f) {
    // The division by ds makes a unit direction; the bot slows within 3 m of the route point.
    const float k = std::min(ds / 3.0f, 1.0f) / ds;
    mv = {(s.x - m.pos.x) * k, (s.z - m.pos.z) * k};
  }
  mv.x += sep.x;
  mv.z += sep.z;
  for (const Mech& o : w.mechs) {
    if (&o == &m || !o.alive || o.side != m.side || o.kind == BotKind::Spotter || o.kind == BotKind::Tether) continue;
    const float d = math::hypot(m.pos.x - o.pos.x, m.pos.z - o.pos.z);
    if (!(d < o.size * 2.4f + 1.5f) || !(d > 0.001f)) continue;
    const XzPoint n{(m.pos.x - o.pos.x) / d, (m.pos.z - o.pos.z) / d};
    // A negative k means that the move heads into the ally. With n = (1, 0) and a move of (-1, 0),
    // k is -1, side is 1 and the result is (0, 1): the speed is kept but turned sideways.
    const float k = mv.x * n.x + mv.z * n.z;
    if (k >= 0.0f) continue;
    // The part toward the ally turns along it, on the side the move leans to.
    const XzPoint perp{-n.z, n.x};
    const float side = mv.x * perp.x + mv.z * perp.z >= 0.0f ? 1.0f : -1.0f;
    mv.x += -k * n.x - k * side * perp.x;
    mv.z += -k * n.z - k * side * perp.z;
  }
  // A hold gives way when another tether crowds the bot or the player gets 24 m away.
  if (r.holding && math::hypot(sep.x, sep.z) < 0.3f && dp < 24.0f) mv = {0.0f, 0.0f};
  // The pushes add to the route move, so the sum is cut back to length 1; shorter moves stay as
  // they are.
  if (const float l = math::hypot(mv.x, mv.z); l > 1.0f) mv = {mv.x / l, mv.z / l};
  c.move = mv;

  const Vec3 a = aim_point(w, index);
  // gun_burst stands last, so it is asked only when range, sight and wire allow a shot.
  if (dp < 26.0f && r.clear_shot && !r.wired && gun_burst(w, r, heading_error(w.mechs[index], pp), 0.3f)) c.fire = 1;
  // The wind-up starts within 20 m although the wire reaches 25 m, which leaves some room for the
  // player to move meanwhile. It also cancels the move and any shot chosen above.
  if (ready && dp < 20.0f && w.mechs[index].stun_timer <= 0.0f && r.clear_shot && tether::line_clear(w, index)) {
    r.windup = 0.8f;
    const Vec3 hp = w.mechs[index].hull_point();
    w.events.push_back(WorldEvent::sound(kWindupSound, hp.x, hp.y, hp.z));
    r.windup_start = now;
    c.move = {0.0f, 0.0f};
    c.fire = 0;
  }
  aim = smooth(aim, a, kLook6[0], kLook6[1]);
  r.alert = 1;
  return finish(w, index, r, aim, c);
}

}  // namespace kor::roles
