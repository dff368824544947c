// The frame every bot kind shares: the dispatch, alerting, the target and aim
// points, route moves, the gun-burst rule and the calm walk; and each bot's choice
// of control source in the mech pass.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/lake_ways.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace roles {

// Works on the ground plane and ignores height. A distance of min or less gives (0, 0), which
// callers read as "arrived"; the second test prevents a division by zero even with a negative min.
XzPoint unit_to(Vec3 a, Vec3 b, float min) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float d = std::sqrt(dx * dx + dz * dz);
  if (!(d > min) || !(d > 0.0f)) return {0.0f, 0.0f};
  return {dx / d, dz / d};
}

// An empty result tells bot_control to go on to default_bot, so a new kind without a case here
// gets the standard behaviour.
std::optional<MechControl> update_bots(World& w, std::size_t index) {
  switch (w.mechs[index].kind) {
    case BotKind::Brawler: return brawler(w, index);
    case BotKind::Artillery: return artillery(w, index);
    case BotKind::Spotter: return spotter(w, index);
    case BotKind::Tether: return tether(w, index);
    default: return std::nullopt;
  }
}

float weather_factor(const World& w, Vec3 a, Vec3 b) {
  if (cloud_blocks_sight(w, a, b)) return 0.0f;
  const StormFront* front = w.weather_front();
  const float d = front ? storm::front_density_on_line(a, b, *front, static_cast<float>(w.time)) : 0.0f;
  // Scales sight ranges: a front of density 0.5 gives 0.725 and a full one 0.45. Only a blocking
  // cloud brings it to 0.
  return 1.0f - 0.55f * d;
}

// Updates the caller's copy of the role and returns the ground distance, never below 0.001. Only
// alert levels 0 and 1 are exchanged here, and a level of 2 goes down only by way of 1.
float update_alert(const World& w, std::size_t index, BotRole& role, float range) {
  const Mech& m = w.mechs[index];
  const Mech& p = w.player();
  const float d = std::max(math::hypot(p.pos.x - m.pos.x, p.pos.z - m.pos.z), 0.001f);
  if (p.alive && port::engage_params(w, index).alerted) {
    if (role.sees && d < weather_factor(w, m.pos, p.pos) * range) {
      role.alert = 1;
      return d;
    }
    // The looser limit for staying alert prevents flipping at the edge. With the brawler's range
    // of 150, alert starts inside 150 in clear air and ends beyond 180.
    if (role.alert == 1 &&
        (d > range + 30.0f || (!role.sees && static_cast<float>(w.time) - role.seen_time >= 3.0f)))
      role.alert = 0;
  } else if (role.alert == 1) {
    role.alert = 0;
  }
  return d;
}

Vec3 target_point(const World& w, const BotRole& role) {
  return role.sees || role.hunting ? w.player().pos : role.last_known;
}

// Reads the role stored in the world, not a copy the caller is editing. Each call takes three
// draws from w.rng, so an added call shifts all later random results.
Vec3 aim_point(World& w, std::size_t index) {
  const Mech& m = w.mechs[index];
  const Mech& p = w.player();
  const BotRole& role = *m.role;
  const Vec3 target = target_point(w, role);
  const Vec3 v = role.sees ? p.vel : Vec3{0.0f};
  // Time to target at 105 units a second: from 52.5 units away the aim leads by half the velocity.
  const float t = length(target - m.pos) / 105.0f;
  Vec3 aim = target + (p.body_point() - p.pos) + v * t;
  aim.x += 3.0f * w.rng.next_f32() - 1.5f;
  aim.y += w.rng.next_f32() - 0.5f;
  aim.z += 3.0f * w.rng.next_f32() - 1.5f;
  if (!role.sees) {
    const float now = static_cast<float>(w.time);
    const float amp = std::min(now - role.seen_time, 3.0f) * 3.0f + 2.0f;
    const float a = static_cast<float>(m.id) * 2.399f;
    aim.x += amp * math::sin(a + 1.7f * now);
    aim.y += 0.25f * amp * math::sin(a + 2.3f * now);
    aim.z += amp * math::cos(2.0f * a + 1.1f * now);
  }
  return aim;
}

RouteMove route_move(World& w, std::size_t index, Vec3 goal, float speed) {
  const Vec3 p = lake::route_bot(w, index, goal);
  const Mech& m = w.mechs[index];
  const XzPoint u = unit_to(m.pos, p, 0.5f);
  // Within half a unit of the route point the bot stops and keeps its old aim, since there is no
  // direction to look along.
  if (u.x == 0.0f && u.z == 0.0f) return {{0.0f, 0.0f}, m.aim};
  return {{u.x * speed, u.z * speed}, m.pos + Vec3{30.0f * u.x, 3.0f, 30.0f * u.z}};
}

float heading_error(const Mech& m, Vec3 p) {
  float e = math::atan2(p.x - m.pos.x, p.z - m.pos.z) - m.heading;
  // Wraps the difference so that turning past the back counts the short way. An angle of 3.0
  // against a heading of -3.0 differs by 6.0 and comes out as about 0.283. fmod keeps the sign,
  // hence the correction for negatives.
  e = std::fmod(e + kPi, kTau);
  if (e < 0.0f) e += kTau;
  return std::fabs(e - kPi);
}

// Alternates bursts and pauses, and must run once per tick because it moves the timers itself. The
// tick that starts a burst still returns false, so firing begins with the next call.
bool gun_burst(World& w, BotRole& role, float error, float cone) {
  if (role.burst > 0.0f) {
    role.burst -= kDt;
    const bool fire = error < cone;
    if (role.burst <= 0.0f) role.pause = (1.4f + 1.8f * w.rng.next_f32()) * role.tempo;
    return fire;
  }
  role.pause -= kDt;
  if (error < cone && role.pause <= 0.0f) role.burst = 0.6f + 0.6f * w.rng.next_f32();
  return false;
}

XzPoint calm_walk(World& w, std::size_t index, const BotRole& role, Vec3& aim) {
  if (!w.player().alive || !role.wanders) return {0.0f, 0.0f};
  const Vec3 goal = lake::route_bot(w, index, port::bot_goal(w, index));
  const Mech& m = w.mechs[index];
  const XzPoint u = unit_to(m.pos, goal, 0.5f);
  // The caller's aim changes only when there is somewhere to walk; otherwise the bot goes on
  // looking where it did.
  if (u.x != 0.0f || u.z != 0.0f) aim = m.pos + Vec3{30.0f * u.x, 3.0f, 30.0f * u.z};
  return u;
}

}  // namespace roles

namespace world {

void storm_memory(World& w) {
  const Mech& p = w.player();
  const bool storm = w.desert && w.desert->storm.active();
  const float now = static_cast<float>(w.time);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    Mech& m = w.mechs[i];
    if (!m.alive || !m.role) continue;
    BotRole& r = *m.role;
    // Without an active storm every living bot with a role knows where the player is. Only in a
    // storm does the sight test decide.
    if (!storm || w.can_see(m, p, r.sees)) {
      r.sees = true;
      r.hunting = false;
      r.last_known = p.pos;
      r.seen_time = now;
      continue;
    }
    r.sees = false;
    // Once set, hunting lasts until the player is seen again, and target_point then gives the true
    // position. It starts when the bot gets within 8 units of the last known point or has seen
    // nothing for 12 seconds.
    r.hunting = r.hunting || math::hypot(m.pos.x - r.last_known.x, m.pos.z - r.last_known.z) < 8.0f ||
                now - r.seen_time > 12.0f;
  }
}

MechControl bot_control(World& w, std::size_t i) {
  const Mech& m = w.mechs[i];
  if (w.player_control == 0 || m.fall != MechFall::Standing) return MechControl{};
  if (m.role && m.role->alert == 2) return MechControl{};
  // The kinds with their own function are tried before the role check below. brawler reads its
  // role without testing it, so a mech of that kind must have one.
  if (std::optional<MechControl> c = roles::update_bots(w, i)) return w.ground_effects(i, *c);
  if (!m.role) return w.ground_effects(i, MechControl{});
  return w.ground_effects(i, default_bot(w, i));
}

}  // namespace world
}  // namespace kor

namespace kor {

std::vector<MechProxy> World::foot_points() const {
  std::vector<MechProxy> out;
  mech::fill_proxies(mechs, out);
  return out;
}

}  // namespace kor
