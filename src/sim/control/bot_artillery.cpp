// The artillery: it shells the player from a firing position 66 to 86 m out while
// its escort screens it, backs off when the player closes in, and bursts its gun
// within 50 m. A shell needs a spotter's, an ally's or its own sight of the player.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/lake_ways.h"

namespace kor::roles {
namespace {

constexpr std::uint8_t kShellSound = 25;

bool long_sight(const World& w) {
  const ContractDef* def = contract::running(w);
  return def && def->long_sight();
}

// Whether a shell may land at (x, z): clear of buildings and the towers' bases.
bool open_ground(const World& w, float x, float z) {
  if (w.terrain.city && city::building_within(*w.terrain.city, x, z, 1.0f, -INFINITY)) return false;
  for (const Circle& t : w.terrain.towers)
    if (math::hypot(x - t.x, z - t.z) < t.radius + 1.0f) return false;
  return true;
}

// Whether a city building stands on the line from `from` to `to`.
bool city_blocks(const World& w, Vec3 from, Vec3 to) {
  // Without a city nothing blocks, and neither does a line shorter than a millimetre, which also
  // keeps the division below from dividing by zero.
  if (!w.terrain.city) return false;
  const Vec3 d = to - from;
  const float len = length(d);
  if (!(len > 0.001f)) return false;
  const std::optional<city::RayHit> hit = city::raycast(*w.terrain.city, from, d / len, len);
  return hit && hit->distance < len;
}

float front_density(const World& w, Vec3 a, Vec3 b) {
  const StormFront* f = w.weather_front();
  return f ? storm::front_density_on_line(a, b, *f, static_cast<float>(w.time)) : 0.0f;
}

// Scores up to twelve spots on an arc around the player, centred on the bearing the artillery
// already has, and keeps the best one as the perch.
void choose_perch(World& w, std::size_t index, BotRole& r, Vec3 p, Vec3 b) {
  const Mech& m = w.mechs[index];
  const float base = math::atan2(m.pos.x - p.x, m.pos.z - p.z);
  const City* city = w.terrain.city ? &*w.terrain.city : nullptr;
  std::optional<Vec3> best;
  float best_score = -std::numeric_limits<float>::infinity();
  for (int i = 0; i < 12; ++i) {
    // Drawn before any spot is rejected, so each call takes the same 13 numbers from the world's
    // generator whatever the terrain. Moving it below a `continue` would shift all later draws and
    // change replays.
    const float u = w.rng.next_f32();
    // Fans out 0.9 rad to each side: i = 0 gives -0.9 and i = 11 gives 0.9.
    const float angle = base + (static_cast<float>(i) / 11.0f - 0.5f) * 1.8f;
    const float rad = 66.0f + 20.0f * u;
    const Vec3 c{p.x + rad * math::sin(angle), 0.0f, p.z + rad * math::cos(angle)};
    if (std::fabs(c.x) > 235.0f || std::fabs(c.z) > 235.0f) continue;
    const float g = w.terrain.height(c.x, c.z);
    if (g < 0.5f || terrain::height_at(w.terrain.layer(terrain::kForest), c.x, c.z) > 0.3f) continue;
    float score = 0.0f;
    if (city) {
      if (city::building_within(*city, c.x, c.z, 5.0f, -INFINITY)) continue;
      // In a city a spot whose line to the player is blocked is worth 10 points, so the artillery
      // prefers to stand behind buildings.
      score = city_blocks(w, Vec3{c.x, 6.0f, c.z}, b) ? 10.0f : 0.0f;
    } else {
      const Vec3 from{c.x, g + 6.0f, c.z};
      bool clear = true;
      // Samples the line at eighths, leaving out both ends, and wants it at least half a metre
      // above the ground.
      for (int k = 1; k <= 7 && clear; ++k) {
        const Vec3 q = from + (b - from) * (static_cast<float>(k) / 8.0f);
        clear = w.terrain.height(q.x, q.z) < q.y - 0.5f;
      }
      // On open maps height and a clear line are what count: the 8 points for a clear line
      // outweigh up to about 6.7 m of extra height.
      score = 1.2f * g + (clear ? 8.0f : 0.0f);
    }
    // Walking costs a point per 20 m, which favours spots near the bot.
    score -= 0.05f * math::hypot(c.x - m.pos.x, c.z - m.pos.z);
    if (!best || score > best_score) {
      best = c;
      best_score = score;
    }
  }
  // When every spot was rejected the bot's own position becomes the perch, so it stays put until
  // the next choice in 7 to 10 s.
  r.perch = best ? *best : m.pos;
  r.relocate_timer = 7.0f + 3.0f * w.rng.next_f32();
}

XzPoint routed_to(World& w, std::size_t index, Vec3 goal) {
  const Vec3 q = lake::route_bot(w, index, goal);
  return unit_to(w.mechs[index].pos, q, 0.5f);
}

bool spotting_ally(const World& w, std::size_t index) {
  const Mech& p = w.player();
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& o = w.mechs[i];
    if (i == index || !o.alive || o.side == p.side || o.kind == BotKind::Artillery || o.kind == BotKind::Tether)
      continue;
    if (cloud_blocks_sight(w, o.pos, p.pos)) continue;
    // A storm front shortens the ally's 70 m: density 0.5 leaves about 51 m and density 1 leaves
    // 31.5 m.
    if (!(length(p.pos - o.pos) < 70.0f * (1.0f - 0.55f * front_density(w, o.pos, p.pos)))) continue;
    if (w.port && !port::is_revealed(*w.port, static_cast<std::uint32_t>(o.id))) continue;
    // An ally without a role record counts as seeing the player.
    if (!o.role || o.role->sees) return true;
  }
  return false;
}

// A spotter settles it at once. Otherwise cloud, distance, the port's darkness and walls can each
// rule out the artillery's own sight, but an ally's sight still allows the shell.
bool may_shell(const World& w, std::size_t index, const BotRole& r, Vec3 b) {
  if (spotter_seeing_player(w)) return true;
  const bool ally = spotting_ally(w, index);
  const Mech& m = w.mechs[index];
  const Vec3 p = w.player().pos;
  if (cloud_blocks_sight(w, m.pos, p)) return ally;
  const float d = front_density(w, m.pos, p);
  const float limit = d <= 0.0f ? std::numeric_limits<float>::infinity() : storm::sight_range(d, 90.0f);
  if (!(length(p - m.pos) < limit)) return ally;
  if (ally) return true;
  if (w.port && !port::is_revealed(*w.port, static_cast<std::uint32_t>(m.id))) return false;
  if (!r.sees) return false;
  const SegmentHit h = w.trace_segment(m.body_point() + Vec3{0.0f, 0.5f, 0.0f}, b, m.id);
  return h.is(HitKind::Mech) && h.info1 == 0;
}

}  // namespace

MechControl artillery(World& w, std::size_t index) {
  // Works on a copy of the role that is written back at the end, so anything a helper stored in
  // the mech's own role meanwhile would be overwritten. The role must exist, as it is read without
  // a test.
  BotRole r = *w.mechs[index].role;
  MechControl c;
  const bool sight = long_sight(w);
  const float d = update_alert(w, index, r, sight ? 195.0f : 165.0f);
  const Mech& p = w.mechs[0];
  Vec3 aim = w.mechs[index].aim;
  if (r.alert != 1) {
    c.move = calm_walk(w, index, r, aim);
  } else if (p.alive) {
    const Vec3 pp = p.pos, b = p.body_point();
    r.relocate_timer -= kDt;
    const float perch_d = math::hypot(r.perch.x - pp.x, r.perch.z - pp.z);
    // Perches are chosen 66 to 86 m from the player, so these wider limits leave it about 10 m to
    // move before a new one is needed.
    if (r.relocate_timer <= 0.0f || perch_d < 56.0f || perch_d >= 98.0f) choose_perch(w, index, r, pp, b);

    const Mech& m = w.mechs[index];
    bool escort = false;
    for (const Mech& o : w.mechs)
      if (o.alive && o.side == m.side &&
          (o.kind == BotKind::Standard || o.kind == BotKind::Brawler || o.kind == BotKind::Heavy)) {
        escort = true;
        break;
      }
    const Vec3 raised = m.body_point() + Vec3{0.0f, 0.5f, 0.0f};
    if (escort && !sight) {
      if (d < 42.0f) {
        XzPoint a = unit_to(pp, m.pos);
        if (a.x == 0.0f && a.z == 0.0f) a = {0.0f, 1.0f};
        auto clamp_edge = [](Vec3 q) {
          return Vec3{std::clamp(q.x, -230.0f, 230.0f), q.y, std::clamp(q.z, -230.0f, 230.0f)};
        };
        Vec3 g = clamp_edge(m.pos + Vec3{20.0f * a.x, 0.0f, 20.0f * a.z});
        // At the map's edge the clamped retreat can be too short: at x = 225, fleeing toward +x
        // gets only 5 m. The bot then slips 20 m sideways instead.
        if (math::hypot(g.x - m.pos.x, g.z - m.pos.z) < 8.0f)
          g = clamp_edge(m.pos + Vec3{-20.0f * r.side * a.z, 0.0f, 20.0f * r.side * a.x});
        c.move = routed_to(w, index, g);
      } else if (math::hypot(m.pos.x - r.perch.x, m.pos.z - r.perch.z) > 4.0f) {
        c.move = route_move(w, index, r.perch, 0.85f).move;
      }
    } else if (!escort && !sight) {
      // Alone, it closes in until it is within 45 m and no building is in the way, then stands.
      if (d > 45.0f || city_blocks(w, raised, b)) c.move = routed_to(w, index, pp);
      // A perch at the player's position is inside the 56 m limit above, so a new one is chosen on
      // the next alert tick, before an escort could send the bot to this one.
      r.perch = Vec3{pp.x, r.perch.y, pp.z};
      r.relocate_timer = 1.0f;
    }

    const Vec3 a = aim_point(w, index);
    const Mech& me = w.mechs[index];
    // The gun's line to the player is looked along only within its reach.
    if (d < 50.0f && !city_blocks(w, me.body_point() + Vec3{0.0f, 0.5f, 0.0f}, b) &&
        gun_burst(w, r, heading_error(me, pp), 0.25f))
      c.fire = 1;

    r.reload -= kDt;
    const float now = static_cast<float>(w.time);
    // last_shell_time belongs to the world, so all artillery share the 2.4 s gap and cannot fire
    // together. Each one's own reload comes on top.
    if (d < (sight ? 185.0f : 140.0f) && r.reload <= 0.0f && d > 30.0f && now - w.last_shell_time > 2.4f) {
      if (may_shell(w, index, r, b)) {
        bot_fire(w, index, 2.6f);
        w.last_shell_time = now;
        r.reload = (4.5f + 2.0f * w.rng.next_f32()) * r.tempo;
      } else {
        // A refused shot is tried again after a second instead of running the sight tests every
        // tick.
        r.reload = 1.0f;
      }
    }
    aim = smooth(aim, a, kLook3[0], kLook3[1]);
  }
  Mech& m = w.mechs[index];
  m.role = r;
  m.aim = aim;
  return c;
}

void bot_fire(World& w, std::size_t index, float flight_time) {
  const Mech& p = w.mechs[0];
  const ContractDef* def = contract::running(w);
  const bool walking = def && def->walking_fire();
  XzPoint o{0.0f, 0.0f};
  if (walking) {
    // Shells land alternately beyond and short of the player, closing in as the meter fills.
    const std::uint32_t n = w.shell_count;
    w.shell_count = n + 1;
    const XzPoint u = unit_to(w.mechs[index].pos, p.pos);
    // With the meter a quarter full the offset is 26 * 0.75 = 19.5 m, and with it full the offset
    // is gone. Even counts land beyond the player, odd ones short.
    const float f = 1.0f - contract::fraction(w);
    o = {u.x * 26.0f * f, u.z * 26.0f * f};
    if (n % 2 == 1) o = {-o.x, -o.z};
  }
  // Leads the player by 0.9 s of its velocity and scatters by up to 2.5 m each way.
  float x = p.pos.x + 0.9f * p.vel.x + 5.0f * w.rng.next_f32() - 2.5f;
  float z = p.pos.z + 0.9f * p.vel.z + 5.0f * w.rng.next_f32() - 2.5f;
  const City* city = w.terrain.city ? &*w.terrain.city : nullptr;
  if (!open_ground(w, x, z)) {
    x = p.pos.x;
    z = p.pos.z;
  }
  // The walking offset is added only if the shifted point is open too; otherwise the shell keeps
  // the unshifted one.
  if (walking && open_ground(w, x + o.x, z + o.z)) {
    x += o.x;
    z += o.z;
  }
  const float ground = std::max(w.terrain.height(x, z), 0.0f);
  Mech& m = w.mechs[index];
  const Vec3 launch = apply(m.bones[1], Vec3{0.0f, 5.3680124f * m.size, -0.63212705f * m.size});
  float t = flight_time;
  float apex = std::fmax(launch.y, ground) + 16.0f;
  if (city) {
    const float roof = city::highest_roof_along(*city, {launch.x, launch.z}, {x, z}, 0, 8, 0.0f);
    apex = std::max(roof + 9.0f, apex);
    t += 0.3f;
  }
  const float h = apex - launch.y, dy = ground - launch.y;
  // Solves for an arc that peaks h above the launch and ends dy from it after exactly t seconds.
  // With h = 16, dy = 0 and t = 2.6, i is 32, the upward speed 24.6 and gravity 18.9, which peaks
  // at 16 m. Gravity is therefore set per shell, and t can change without moving the apex or the
  // landing point.
  const float i = std::sqrt(std::max(h * h - dy * h, 0.0f)) + h;
  Lob lob;
  lob.id = ((w.next_id * 131u) + 131u) | 0x80000000u;
  w.next_id += 1;
  lob.shooter = m.id;
  lob.pos = launch;
  lob.vel = Vec3{(x - launch.x) / t, 2.0f * i / t, (z - launch.z) / t};
  lob.gravity = (2.0f * i - dy) * 2.0f / (t * t);
  lob.landing = Vec3{x, ground, z};
  lob.flight_time = t;
  lob.launched = static_cast<float>(w.time);
  w.lobs.push_back(lob);

  fx::emit_muzzle(w.fx, launch, normalize(lob.vel), 1.4f, 1);
  for (int k = 0; k < 4; ++k) {
    // Smoke draws from the effects' own generator, so the number of puffs does not disturb the
    // draws from w.rng.
    const float vx = w.fx.rng.next_f32();
    const float vz = w.fx.rng.next_f32();
    fx::emit_smoke(w.fx, Vec3{launch.x + 0.8f * vx - 0.4f, launch.y, launch.z + 0.8f * vz - 0.4f}, 1.2f, 0.3f);
  }
  w.events.push_back(WorldEvent::sound(kShellSound, launch.x, launch.y, launch.z));
  m.since_shot = 0.0f;
  w.events.push_back(WorldEvent::noise(launch.x, launch.z, 90.0f));
  m.body_height_vel -= 0.9f;
  m.body_spin[0] += 0.107999995f;
}

}  // namespace kor::roles
