// The brawler: it runs at the player, strafes and bursts its gun at middle range,
// and close in it crouches, dashes and lands in a stomp.
#include <algorithm>
#include <cmath>

#include "sim/combat/kick.h"
#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/world.h"
#include "sim/maps/lake_ways.h"

namespace kor::roles {
namespace {

constexpr std::uint8_t kStompSound = 24;
constexpr std::uint8_t kCrouchSound = 23;
constexpr std::uint8_t kStompHitSound = 5;

// Puts the aim point 30 units out along the stored lunge direction and 3 up, so the mech keeps
// facing its leap even if the player steps aside.
Vec3 lunge_aim(const Mech& m, const BotRole& r) { return m.pos + Vec3{30.0f * r.lunge_dir.x, 3.0f, 30.0f * r.lunge_dir.z}; }

// Lands the blow two body sizes ahead of the mech, at ground height. Dust, mark, sound and noise
// come whether or not the player is near. Within 10 units a highlight is recorded, and damage
// follows only under 5.
void stomp(World& w, std::size_t index) {
  const Mech& m = w.mechs[index];
  const float h = m.heading;
  Vec3 s = m.pos + Vec3{2.0f * m.size * math::sin(h), 0.0f, 2.0f * m.size * math::cos(h)};
  s.y = w.terrain.height(s.x, s.z);
  for (int i = 0; i < 18; ++i) {
    const float a = kTau * static_cast<float>(i) / 18.0f;
    const float ca = math::cos(a), sa = math::sin(a);
    const float x = s.x + 1.5f * ca, z = s.z + 1.5f * sa;
    fx::emit_ground_dust(w.fx, w.terrain.height(x, z), x, z, 1.8f, 0.55f, 9.0f * ca, 9.0f * sa);
  }
  fx::emit_clods(w.fx, s, 6);
  terrain::stamp_mark(w.terrain, s.x, s.z, 2.5f, 255);
  w.events.push_back(WorldEvent::sound(kStompSound, s.x, s.y, s.z));
  w.events.push_back(WorldEvent::impact(s.x, s.y, s.z, 0.22f, 30.0f));
  w.events.push_back(WorldEvent::noise(s.x, s.z, 60.0f));

  Mech& p = w.mechs[0];
  const float e = math::hypot(p.pos.x - s.x, p.pos.z - s.z);
  // The tests are written as negated "less than", so a NaN distance also leaves here instead of
  // reaching the damage code.
  if (!p.alive || !(std::fabs(p.pos.y - m.pos.y) < 4.3f) || !(e < 10.0f)) return;
  w.events.push_back(WorldEvent::highlight(highlight::kStompNearPlayer)
                         .put_u8(5, e < 5.0f ? 1 : 0)
                         .put_point(8, s.x, s.y, s.z)
                         .put_u32(20, static_cast<std::uint32_t>(m.id)));
  if (!(e < 5.0f)) return;
  // Strength falls from 1 at the centre to 0.5 at the edge. At 2.5 units f is 0.75, giving 25.5
  // damage and a push of 6.75.
  const float f = 1.0f - 0.5f * std::min(e / 5.0f, 1.0f);
  // With the player exactly on the stomp point there is no direction to divide out, so the mech's
  // heading stands in.
  const Vec3 n = e > 0.0f ? Vec3{(p.pos.x - s.x) / e, 0.0f, (p.pos.z - s.z) / e} : Vec3{math::sin(h), 0.0f, math::cos(h)};
  const Vec3 dir = normalize(Vec3{n.x, 0.15f, n.z});
  w.damage_cause = "stomp";
  w.damage_mech(0, part_tag::kHull, dir, 34.0f * f, true, false);
  w.damage_cause.reset();
  w.mechs[0].push(dir * (9.0f * f));
  kick::apply(w, 0, dir, 9.0f);
  fx::emit_sparks(w.fx, w.mechs[0].body_point() - dir * 1.5f, 14, 1.3f);
  w.events.push_back(WorldEvent::sound(kStompHitSound, s.x, s.y, s.z, 1));
  w.events.push_back(WorldEvent::shake(0.18f));
}

}  // namespace

MechControl brawler(World& w, std::size_t index) {
  // Works on a copy of the role that is stored back at the end. An early return would lose the
  // timers, and a role change written straight into the world meanwhile would be overwritten.
  BotRole r = *w.mechs[index].role;
  MechControl c;
  update_alert(w, index, r, 150.0f);
  const Mech& p = w.mechs[0];
  const bool tracking = r.sees;
  const Vec3 t = target_point(w, r);
  const XzPoint lead = tracking ? XzPoint{0.3f * p.vel.x, 0.3f * p.vel.z} : XzPoint{};
  r.stomp_cooldown -= kDt;
  Vec3 aim = w.mechs[index].aim;

  if (r.crouch > 0.0f) {
    Mech& m = w.mechs[index];
    r.crouch -= kDt;
    // Runs from 0 to about 1 as the crouch is used up. With 0.275 left k is 0.5, so the glow has
    // strength 0.8 and size 1.5.
    const float k = 1.0f - r.crouch / 0.55f;
    const Vec3 glow{9.0f, 6.5f, 1.8f};
    for (const float side : {-1.0f, 1.0f}) {
      if (w.fx.glow.full()) break;
      const Vec3 at = apply(m.bones[1], Vec3{side * m.size, 1.75f * m.size, 1.25f * m.size});
      fx::push_glow(w.fx, fx::frozen_glow(glow, 0.6f + 0.4f * k, at, 0.7f + 1.6f * k, m.vel));
    }
    aim = lunge_aim(m, r);
    // The dodge is asked for in this one tick only. The leap timer then takes over and holds the
    // same direction until the stomp.
    if (r.crouch <= 0.0f) {
      c.move = r.lunge_dir;
      c.dodge = 1;
      r.leap = 0.45f;
    }
  } else if (r.leap > 0.0f) {
    r.leap -= kDt;
    c.move = r.lunge_dir;
    aim = lunge_aim(w.mechs[index], r);
    if (r.leap <= 0.0f) {
      stomp(w, index);
      // A draw of 0.5 gives 2.4 times the tempo. The cooldown starts at the landing, not at the
      // crouch.
      r.stomp_cooldown = (2.0f + 0.79999995f * w.rng.next_f32()) * r.tempo;
    }
  } else if (r.alert != 1) {
    c.move = calm_walk(w, index, r, aim);
  } else if (p.alive) {
    const Mech& m = w.mechs[index];
    const Vec3 offset = p.body_point() - p.pos;
    // The floor keeps the divisions for u finite when the bot stands on its target.
    const float d2 = std::max(math::hypot(t.x - m.pos.x, t.z - m.pos.z), 0.001f);
    bool routed = false;
    if (const City* city = w.terrain.city ? &*w.terrain.city : nullptr) {
      const Vec3 from = m.body_point() + Vec3{0.0f, 0.5f, 0.0f};
      const Vec3 to = t + offset - from;
      const float len = length(to);
      const std::optional<city::RayHit> hit = len > 0.001f ? city::raycast(*city, from, to / len, len) : std::nullopt;
      // A building in the way means walking the route instead of fighting. Ending the burst here
      // stops it from carrying on when the player comes back into view.
      if (hit && hit->distance < len) {
        const RouteMove rm = route_move(w, index, t, 1.0f);
        c.move = rm.move;
        aim = smooth(aim, t + offset, kLook2[0], kLook2[1]);
        r.burst = 0.0f;
        routed = true;
      }
    }
    if (!routed) {
      const XzPoint u{(t.x - m.pos.x) / d2, (t.z - m.pos.z) / d2};
      r.strafe_timer -= kDt;
      if (r.strafe_timer < 0.0f) {
        r.strafe_timer = 0.8f + 0.8f * w.rng.next_f32();
        r.side = r.side < 0.0f ? 1.0f : -1.0f;
      }
      const Vec3 a = aim_point(w, index);
      const float err = heading_error(w.mechs[index], t);
      // The range test comes first, so outside 9 to 45 units gun_burst isn't called and its burst
      // and pause timers stand still.
      if (d2 > 9.0f && d2 < 45.0f && gun_burst(w, r, err, 0.25f)) c.fire = 1;
      Mech& me = w.mechs[index];
      // The stomp needs the player in sight at this moment, not just remembered. The height limit
      // is the same 4.3 that stomp() checks on landing.
      if (d2 < 10.5f && r.stomp_cooldown <= 0.0f && tracking && err < 0.6f && std::fabs(t.y - me.pos.y) < 4.3f) {
        me.body_height_vel -= 1.4f;
        me.body_spin[0] += 0.168f;
        const Vec3 b = me.body_point();
        w.events.push_back(WorldEvent::sound(kCrouchSound, b.x, b.y, b.z));
        r.crouch = 0.55f;
        // The direction is fixed now, towards where the player will be at 0.3 of the present
        // velocity: at 10 units a second along x, that is 3 units ahead. A zero result falls back
        // to the plain direction.
        const XzPoint l = unit_to(me.pos, t + Vec3{lead.x, 0.0f, lead.z});
        r.lunge_dir = l.x == 0.0f && l.z == 0.0f ? u : l;
      }
      if (d2 > 4.5f) c.move = u;
      // Beyond 16 units half a sideways step is added: u of (1, 0) with side 1 becomes (1, 0.5).
      // From 4.5 to 16 it runs straight in, and closer it stands.
      if (d2 > 16.0f) c.move = {u.x - 0.5f * r.side * u.z, u.z + 0.5f * r.side * u.x};
      aim = smooth(aim, a, kLook4[0], kLook4[1]);
    }
  }
  Mech& m = w.mechs[index];
  m.role = r;
  m.aim = aim;
  return c;
}

}  // namespace kor::roles
