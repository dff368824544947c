// The world's own behaviour of standard and heavy bots: a goal, a route, engaging
// or roaming, gun bursts, and rocket salvos charged with a laser and helped by a
// spotter; and the two goal rules of the port and the blizzard.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"
#include "sim/maps/lake_ways.h"
#include "sim/maps/port_live.h"

namespace kor::world {
namespace {

constexpr std::uint8_t kBeepSound = 18;

bool is_player_hit(const SegmentHit& h) { return h.is(HitKind::Mech) && h.info1 == 0; }

// Using floor keeps the result from 0 up to 1 for negative input too: -0.25 gives 0.75. The sine
// hashes in flank_goal depend on that.
float fract(float x) { return x - std::floor(x); }

// Beeps at the target, faster as the charge completes.
void beep(World& w, BotRole& r, Vec3 t) {
  r.beep_timer -= kDt;
  if (r.beep_timer > 0.0f) return;
  w.events.push_back(WorldEvent::sound(kBeepSound, t.x, t.y, t.z));
  // The gap shrinks with the share of the charge still to run, from 0.32 at the start to 0.096
  // once 30 percent or less is left. charge_total must be set before the first call.
  r.beep_timer = std::max(r.attack_timer / r.charge_total, 0.3f) * 0.32f;
}

// The aiming laser of a direct rocket charge, from the pod to the target or to what blocks it.
void laser(World& w, const Mech& m, const BotRole& r, Vec3 end, Vec3 drift) {
  const float f = 1.0f - r.attack_timer / r.charge_total;
  const float now = static_cast<float>(w.time);
  // The laser flickers faster as f grows, then stays lit for the last 15 percent of the charge.
  if (!(f > 0.85f || math::sin((22.0f * f + 8.0f) * now) > -0.3f)) return;
  const Vec3 q = m.part_to_world(7, Vec3{0.0f, 0.0f, 1.0f});
  const float alpha = 0.5f * f + 0.5f;
  const Vec3 red{9.0f, 0.4f, 0.25f};
  fx::push_glow(w.fx, fx::frozen_glow(red, alpha, end, 0.22f, drift, end - q, 1.0f));
  fx::push_glow(w.fx, fx::frozen_glow(red, alpha, end, 0.8f * f + 0.9f, drift));
  fx::push_glow(w.fx, fx::frozen_glow(red, alpha, q, 0.7f, Vec3{0.0f}));
}

// Fires and resets everything tied to a charge. The world-wide salvo time makes all default bots
// wait, while the cooldown holds back this one: tempo 1 and a draw of 0.5 give 11.5 seconds.
void salvo(World& w, Mech& m, BotRole& r, MechControl& c, Vec3 a, Vec3 v, float dist, float lead, bool lofted) {
  c.salvo = 1;
  const float u = w.rng.next_f32();
  w.bot_salvo_time = static_cast<float>(w.time);
  r.rocket_cooldown = (9.0f + 5.0f * u) * (0.5f * r.tempo + 0.5f);
  // Estimated flight time plus the caller's extra lead. At 68 units with a lead of 0.3 it is 2.3,
  // and three quarters of that, 1.725, multiplies the target's velocity.
  const float l = dist / 34.0f + lead;
  r.salvo_aim = a + v * (l * 0.75f);
  // For this long the end of default_bot replaces the aim with salvo_aim, whichever branch ran.
  r.salvo_hold = 0.5f;
  m.lofted = lofted;
  r.attack_timer = 0.0f;
}

// Costs a shorter wait than a fired salvo and leaves bot_salvo_time alone, so other bots aren't
// held up by a charge that came to nothing.
void cancel_charge(World& w, BotRole& r) {
  r.rocket_cooldown = 2.0f + 1.5f * w.rng.next_f32();
  r.attack_timer = 0.0f;
}

bool standard_or_heavy(const Mech& m) { return m.kind == BotKind::Standard || m.kind == BotKind::Heavy; }

// A new roaming point around home, or none after twenty tries.
std::optional<Vec3> roam_point(World& w, const BotRole& r) {
  const City* city = w.terrain.city ? &*w.terrain.city : nullptr;
  for (int k = 0; k < 20; ++k) {
    // Each try draws two numbers and picks a spot up to 60 units from home on either axis. The
    // returned height is 0, so a caller that needs the ground must look it up.
    const float x = r.home.x + 120.0f * w.rng.next_f32() - 60.0f;
    const float z = r.home.z + 120.0f * w.rng.next_f32() - 60.0f;
    if (city && city::building_within(*city, x, z, 5.0f, -INFINITY)) continue;
    if (w.volcano && math::hypot(x + 20.0f, z + 205.0f) < 34.0f) continue;
    if (!(std::fabs(x) < 220.0f && std::fabs(z) < 220.0f && w.terrain.height(x, z) > 0.5f)) continue;
    if (w.canyon && !canyon::spot_clear(w.terrain, x, z)) continue;
    return Vec3{x, 0.0f, z};
  }
  return std::nullopt;
}

}  // namespace

// On the port map each bot gets its own slowly turning spot on a ring around the target, so they
// close in from different sides. Elsewhere the target itself is the goal.
Vec3 flank_goal(const World& w, std::size_t index, Vec3 t, float now) {
  if (!w.port || !w.terrain.city) return t;
  const Mech& m = w.mechs[index];
  const auto n = static_cast<float>(m.id);
  // Two fixed pseudo-random numbers come from the id alone. The bot keeps its place on the ring
  // from tick to tick without stored state or a draw from w.rng.
  const float h1 = fract(math::sin(127.1f * n + 966.27f) * 43758.547f);
  const float h2 = fract(math::sin(127.1f * n + 2400.09f) * 43758.547f);
  float s = 0.0f;
  for (const IdTimer& e : w.port->alerts)
    if (e.id == static_cast<std::uint32_t>(m.id)) {
      // Only a negative timer value shrinks the ring: -16 gives 0.5 and -32 gives 1. Positive
      // values count as 0.
      s = std::max(-e.value, 0.0f) * 0.03125f;
      break;
    }
  const float a = kTau * h1 + 0.07f * now;
  // With h2 at 0.5 the ring starts at 36 units and is 18 when s is 0.5. The floor of 4 also
  // catches s above 1, which would turn the radius negative.
  const float r = std::max((12.0f * h2 + 30.0f) * (1.0f - s), 4.0f);
  Vec3 g{std::clamp(t.x + r * math::cos(a), -200.0f, 190.0f), t.y, std::clamp(t.z + r * math::sin(a), -138.0f, 190.0f)};
  // A spot in or close to a building can't be walked to, so it moves to the nearest street point
  // the city offers.
  if (city::building_within(*w.terrain.city, g.x, g.z, 3.6f, -INFINITY)) {
    const glm::vec2 s2 = city::snap_to_street(*w.terrain.city, g.x, g.z);
    g.x = s2.x;
    g.z = s2.y;
  }
  return g;
}

// Gives a goal only in the ice world, when weather hides a player whom no spotter sees. An empty
// result leaves the caller's own goal in place.
std::optional<Vec3> track_goal(const World& w, std::size_t index) {
  if (!w.ice) return std::nullopt;
  const Mech& m = w.mechs[index];
  const Mech& p = w.player();
  const float v = roles::weather_factor(w, m.pos, p.pos);
  // In clear air, or with the player inside the reduced sight range, there is nothing to track. A
  // factor of 0.45 cuts the 92 units to 41.4.
  if (v > 0.9f || 92.0f * v > length(p.pos - m.pos) || roles::spotter_seeing_player(w)) return std::nullopt;
  const Ice& ice = *w.ice;
  if (static_cast<float>(w.time) - ice.last_seen.time < 1.0f) return std::nullopt;
  // Searches from the back of the list and takes the first track within 30 units that is at most 5
  // seconds older than the last sighting. If none fits, the bot heads for the last seen point.
  for (auto it = ice.tracks.rbegin(); it != ice.tracks.rend(); ++it)
    if (math::hypot(it->x - m.pos.x, it->z - m.pos.z) < 30.0f && ice.last_seen.time - it->time <= 5.0f)
      return Vec3{it->x, 0.0f, it->z};
  return ice.last_seen.point;
}

MechControl default_bot(World& w, std::size_t index) {
  Mech& m = w.mechs[index];
  const Mech& p = w.mechs[0];
  // All decisions change this copy, which is stored at the end together with the aim. The steps
  // build on each other: target, goal, mode, route, then one of four branches for moving and
  // firing.
  BotRole r = *m.role;
  MechControl c;
  const float now = static_cast<float>(w.time);
  const bool alive = p.alive;
  const bool pod = m.part_health[1] > 0.0f;

  // 1. Target.
  const Vec3 t = r.sees || r.hunting ? p.pos : r.last_known;
  // Carries the player's body offset over to the target, so a remembered position is also aimed at
  // body height and not at the ground.
  const Vec3 a = p.body_point() + (t - p.pos);
  const Vec3 v = r.sees ? p.vel : Vec3{0.0f};
  const bool recent = now - r.seen_time < 3.0f;
  const float dist = std::max(math::hypot(t.x - m.pos.x, t.z - m.pos.z), 0.001f);
  const Vec3 raised = m.body_point() + Vec3{0.0f, 0.5f, 0.0f};

  // 2. The last tick of a charge looks for a clear line.
  bool clear_to_player = false;
  // The trace runs only when the charge is about to end, because its result matters only there: it
  // chooses between a flat and a lofted salvo.
  if (r.attack_timer > 0.0f && r.attack_timer <= kDt && alive)
    clear_to_player = is_player_hit(w.trace_segment(raised, a, m.id));

  // 3. One rocket charge at a time, and a pause after every salvo.
  bool busy = now - w.bot_salvo_time < 2.6f;
  for (const Mech& o : w.mechs)
    if (!busy && o.alive && o.role && o.role->attack_timer > 0.0f) busy = true;
  const bool spotted = r.sees && roles::spotter_seeing_player(w).has_value();

  // 5. Goal.
  const port::Engage e = port::engage_params(w, index);
  bool engage = e.alerted;
  Vec3 g = engage ? t : flank_goal(w, index, t, now);
  // A track to follow overrides the goal and rules out engaging for this tick.
  if (const std::optional<Vec3> track = track_goal(w, index)) {
    g = *track;
    engage = false;
  }
  const float wf = roles::weather_factor(w, m.pos, t);
  const bool plume = w.volcano && roles::cloud_blocks_sight(w, m.body_point(), a);

  // 8. Mode.
  const float reach = (r.wanders ? 110.0f : 92.0f) * wf;
  // Entering and staying have different limits. At 120 units a calm bot doesn't engage, but one
  // already alert goes on up to 130 units and for 3 seconds after losing sight.
  const bool engaged = alive && engage &&
                       ((r.sees && reach > dist) || (r.alert == 1 && dist <= 130.0f && (recent || r.sees)));
  if (engaged) {
    r.alert = 1;
  } else {
    // On losing the player the bot first walks home, and roams from there.
    if (r.alert == 1) r.wander = r.home;
    r.alert = 0;
  }

  // 9. Route target.
  bool blocked = false;
  Vec3 route = g;
  if (const City* city = w.terrain.city ? &*w.terrain.city : nullptr) {
    // Cover matters only to an engaged bot, and only the indirect fire and the wandering walk
    // below follow the route: the others leave out the ray and the search.
    const Vec3 to = a - raised;
    const float len = length(to);
    if (engaged && len > 0.001f) {
      const std::optional<city::RayHit> hit = city::raycast(*city, raised, to / len, len);
      blocked = hit && hit->distance < len;
    }
    if (engaged ? blocked : r.wanders && alive) {
      const glm::vec2 rt = city::route_target_coarse(*city, {m.pos.x, m.pos.z}, {g.x, g.z}, 3.6f);
      route = Vec3{rt.x, g.y, rt.y};
    }
  } else if (w.canyon) {
    // A bot down in the gorge cannot fire up at a player on the rim, whatever the trace says.
    const bool in_gorge = canyon::on_river(m.pos.x, m.pos.z) && m.pos.y < 12.0f && !canyon::on_river(t.x, t.z);
    blocked = engaged && (in_gorge || !is_player_hit(w.trace_segment(raised, a, m.id)));
    route = lake::route_bot(w, index, g);
  } else if (!(engaged && !w.volcano)) {
    // In open country an engaged bot fires directly and needs no route. On the volcano map the
    // route is worked out even then.
    route = lake::route_bot(w, index, g);
  }

  // 10. The rocket pod's line, looked along only by a charge in direct fire.
  bool fire_blocked = false;
  Vec3 laser_end = a;
  if (r.attack_timer > 0.0f && engaged && !blocked && pod) {
    const Vec3 muzzle = m.bones[7].pos + rotate(m.bones[7].rot, Vec3{0.0f, 0.0f, m.size});
    const SegmentHit h = w.trace_segment(muzzle, a, m.id);
    // Only a hit on something other than the player counts as blocked; a trace that hits nothing
    // leaves the line open. A blocked line cancels the charge below.
    if (h.hit() && !is_player_hit(h)) {
      fire_blocked = true;
      laser_end = h.point;
    }
  }

  Vec3 aim = m.aim;
  if (engaged && blocked) {
    // Indirect fire over cover.
    const Vec3 dm{route.x - m.pos.x, 0.0f, route.z - m.pos.z};
    // Dividing by at least 1 slows the bot near the route point: from 0.5 units away it moves at
    // half speed.
    const float lm = std::max(length(dm), 1.0f);
    c.move = {dm.x / lm, dm.z / lm};
    aim = roles::smooth(aim, a, roles::kLook2[0], roles::kLook2[1]);
    r.rocket_cooldown -= kDt;
    r.burst = 0.0f;
    // Firing over cover needs a spotter's view. While that is missing the charge timer keeps its
    // value, neither running on nor being cancelled here.
    if (standard_or_heavy(m) && spotted && pod) {
      if (r.attack_timer > 0.0f) {
        r.attack_timer -= kDt;
        beep(w, r, t);
        if (r.attack_timer <= 0.0f) salvo(w, m, r, c, a, v, dist, 0.6f, true);
      } else if (r.rocket_cooldown < 0.0f && dist < 85.0f && alive && !busy) {
        r.charge_total = r.attack_timer = 0.78f;
        r.beep_timer = 0.0f;
      }
    }
  } else if (engaged) {
    // Direct fire.
    Vec3 pa = a + v * (dist / 105.0f);
    // The aim already leads by the distance over 105. This scatter is drawn anew each tick, and
    // the smoothing below evens it out.
    pa.x += 3.0f * w.rng.next_f32() - 1.5f;
    pa.y += w.rng.next_f32() - 0.5f;
    pa.z += 3.0f * w.rng.next_f32() - 1.5f;
    if (!r.sees && recent) {
      // Out of sight the aim sways wider with time, from 2 units at first to 5 after one second.
      // The phase from the id keeps bots from swaying in step.
      const float amp = std::min(now - r.seen_time, 3.0f) * 3.0f + 2.0f;
      const float phi = static_cast<float>(m.id) * 2.399f;
      pa.x += amp * math::sin(phi + 1.7f * now);
      pa.y += 0.25f * amp * math::sin(phi + 2.3f * now);
      pa.z += amp * math::cos(2.0f * phi + 1.1f * now);
    }
    aim = roles::smooth(aim, pa, roles::kLook3[0], roles::kLook3[1]);

    r.roam_strafe_timer -= kDt;
    if (r.roam_strafe_timer <= 0.0f) {
      r.roam_strafe_timer = 2.5f + 3.5f * w.rng.next_f32();
      // About one time in four the bot stops strafing until the next draw.
      if (w.rng.next_f32() >= 0.25f)
        r.roam_strafe_dir = w.rng.next_f32() < 0.5f ? -1.0f : 1.0f;
      else
        r.roam_strafe_dir = 0.0f;
    }
    const bool heavy = m.kind == BotKind::Heavy;
    const float far = heavy ? 38.0f : 48.0f, near = heavy ? 20.0f : 30.0f;
    // Keeps the bot in a band: a heavy one closes in beyond 38 units and backs off under 20. In
    // between it only strafes.
    const float approach = dist > far ? 1.0f : dist < near ? -1.0f : 0.0f;
    XzPoint dir{(t.x - m.pos.x) / dist, (t.z - m.pos.z) / dist};
    if (w.canyon && approach > 0.0f && math::hypot(route.x - g.x, route.z - g.z) > 1.0f) dir = roles::unit_to(m.pos, route);
    // The sideways part is dir turned by a right angle. With dir (0, 1), approach 1 and strafe 1
    // the move is (-0.6, 1).
    c.move = {approach * dir.x - 0.6f * r.roam_strafe_dir * dir.z, approach * dir.z + 0.6f * r.roam_strafe_dir * dir.x};
    const float err = roles::heading_error(m, m.pos + Vec3{dir.x, 0.0f, dir.z});

    if (r.burst > 0.0f) {
      // The burst clock runs on even while the aim is off or the plume is in the way, so a burst
      // can pass without a shot.
      c.fire = err < 0.2f && !plume ? 1 : 0;
      r.burst -= kDt;
      if (r.burst <= 0.0f) r.pause = r.tempo * (1.4f + 1.8f * w.rng.next_f32());
    } else {
      r.pause -= kDt;
      if (r.pause <= 0.0f && err < 0.2f) r.burst = 0.7f + 0.7f * w.rng.next_f32();
    }

    r.rocket_cooldown -= kDt;
    if (r.attack_timer > 0.0f && pod) {
      // The extra 15 percent stops a player at the edge of range from breaking a charge at once:
      // with a range of 80 it holds up to 92.
      if (dist > 1.15f * e.range || !engage || !r.sees || fire_blocked) {
        cancel_charge(w, r);
      } else {
        // A rate of 1 is real time at 60 ticks a second, so 1.3 takes about 78 ticks. A higher
        // rate charges faster.
        r.attack_timer -= e.rate / 60.0f;
        beep(w, r, t);
        laser(w, m, r, laser_end, fire_blocked ? Vec3{0.0f} : v);
        if (r.attack_timer <= 0.0f) {
          // A clear line fires flat with the small lead. Without one, a spotter's view still
          // allows a lofted salvo with the longer lead.
          if ((spotted && alive) || clear_to_player)
            salvo(w, m, r, c, a, v, dist, clear_to_player ? 0.3f : 0.6f, !clear_to_player);
          else
            cancel_charge(w, r);
        }
      }
    } else if (r.rocket_cooldown < 0.0f && err < 0.2f && dist < std::min(e.range, std::max(85.0f * wf, 46.0f)) &&
               alive && r.sees && pod && !plume && !busy && standard_or_heavy(m)) {
      r.charge_total = r.attack_timer = spotted ? 0.78f : 1.3f;
      r.beep_timer = 0.0f;
    }
    // Without the pod the charge can't go on, and a timer left above zero would keep the other
    // bots busy.
    if (!pod) r.attack_timer = 0.0f;
  } else if (r.wanders && alive) {
    const XzPoint u = roles::unit_to(m.pos, route);
    c.move = u;
    aim = m.pos + Vec3{30.0f * u.x, 3.0f, 30.0f * u.z};
  } else {
    // If no spot is found the old one stays, and the search runs again next tick.
    if (math::hypot(m.pos.x - r.wander.x, m.pos.z - r.wander.z) < 6.0f)
      if (const std::optional<Vec3> next = roam_point(w, r)) r.wander = *next;
    Vec3 to = r.wander;
    if (w.canyon) {
      to = canyon::route_bot(w, index, Vec3{to.x, w.terrain.height(to.x, to.z), to.z});
    } else if (const City* city = w.terrain.city ? &*w.terrain.city : nullptr) {
      const glm::vec2 rt = city::route_target_coarse(*city, {m.pos.x, m.pos.z}, {to.x, to.z}, 3.6f);
      to = Vec3{rt.x, 0.0f, rt.y};
    }
    const XzPoint u = roles::unit_to(m.pos, to);
    c.move = {0.55f * u.x, 0.55f * u.z};
    aim = m.pos + Vec3{30.0f * u.x, 3.0f, 30.0f * u.z};
  }

  // Comes after all branches on purpose, so it overrides their aim from the launch tick on, even
  // if the bot has just stopped engaging.
  if (r.salvo_hold > 0.0f) {
    r.salvo_hold -= kDt;
    aim = r.salvo_aim;
  }
  m.role = r;
  m.aim = aim;
  return c;
}

}  // namespace kor::world
