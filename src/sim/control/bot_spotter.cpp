// The spotter: a hovering drone that circles the player at 22 to 32 m, turns about
// when hit, keeps a clear line past the city's buildings and announces itself near
// the camera. It never fights; the artillery shells what it sees.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/control/bot_kinds.h"
#include "sim/core/world.h"

namespace kor::roles {
namespace {

// Each tick steers one bot along a circle around the place where it believes the player to be. A
// working copy of the role carries the orbit's angle, radius and direction; timers and hull loss
// change them, and the point they give becomes the move. In a city the angle also shifts until a
// clear sight line is found. The copy is stored back near the end, so the early return for a dead
// player leaves the role untouched.
constexpr std::uint8_t kPingSound = 28;

// The place tested hovers 13 m above the ground, or above height 0 where the ground is lower, and
// at least 5 m above nearby roofs.
bool perch_clear(const World& w, Vec3 t, Vec3 k, float r, float a) {
  const City& city = *w.terrain.city;
  const float x = t.x + r * math::sin(a), z = t.z + r * math::cos(a);
  const float y = std::max(std::max(w.terrain.height(x, z), 0.0f) + 13.0f, city::max_roof_near(city, x, z, 5.0f) + 5.0f);
  const Vec3 from{x, y, z};
  const Vec3 d = k - from;
  const float len = length(d);
  if (len < 0.001f) return true;
  return !city::raycast(city, from, d / len, len);
}

}  // namespace

MechControl spotter(World& w, std::size_t index) {
  MechControl c;
  const Mech& p = w.mechs[0];
  if (!p.alive) return c;
  Mech& m = w.mechs[index];
  BotRole r = *m.role;
  const Vec3 t = target_point(w, r);
  const Vec3 k = t + (p.body_point() - p.pos);
  // A last_hull of 0 marks the first run: the angle then starts at the bot's own bearing.
  if (r.last_hull == 0.0f) {
    r.orbit_angle = math::atan2(m.pos.x - t.x, m.pos.z - t.z);
    r.last_hull = m.hull;
  }
  r.replan_timer -= kDt;
  const bool hit = m.hull < r.last_hull;
  if (r.replan_timer <= 0.0f || hit) {
    r.replan_timer = 1.6f + 1.8f * w.rng.next_f32();
    if (hit || w.rng.next_f32() < 0.6f) r.orbit_sign = r.orbit_sign < 0.0f ? 1.0f : -1.0f;
    r.orbit_radius = 22.0f + 10.0f * w.rng.next_f32();
  }
  r.last_hull = m.hull;
  // The point travels at half the bot's speed, so the bot can keep up: speed 10 at radius 25 gives
  // 0.2 rad a second.
  r.orbit_angle += r.orbit_sign * m.speed * 0.5f / r.orbit_radius / 60.0f;
  if (w.terrain.city) {
    r.perch_timer -= kDt;
    if (r.perch_timer <= 0.0f) {
      r.perch_timer = 0.4f;
      if (!perch_clear(w, t, k, r.orbit_radius, r.orbit_angle)) {
        // Looks 0.3 to 2.1 rad to either side, ahead along the orbit first; if nothing is clear
        // the angle stays.
        for (int j = 1; j <= 7; ++j) {
          const float step = 0.3f * static_cast<float>(j) * r.orbit_sign;
          if (perch_clear(w, t, k, r.orbit_radius, r.orbit_angle + step)) {
            r.orbit_angle += step;
            break;
          }
          if (perch_clear(w, t, k, r.orbit_radius, r.orbit_angle - step)) {
            r.orbit_angle -= step;
            break;
          }
        }
      }
    }
  } else {
    r.perch_timer -= kDt;
  }
  const Vec3 o = t + Vec3{r.orbit_radius * math::sin(r.orbit_angle), 0.0f, r.orbit_radius * math::cos(r.orbit_angle)};
  m.aim = k;
  r.ping_timer -= kDt;
  if (r.ping_timer <= 0.0f) {
    r.ping_timer = 0.32f;
    if (length(m.pos - w.camera_target) < 90.0f) w.events.push_back(WorldEvent::sound(kPingSound, m.pos.x, m.pos.y, m.pos.z));
  }
  r.alert = 1;
  m.role = r;
  const float d = std::max(math::hypot(o.x - m.pos.x, o.z - m.pos.z), 0.001f);
  // Full speed beyond 8 m, then slower in proportion: half at 4 m.
  const float f = std::min(d / 8.0f, 1.0f);
  c.move = {(o.x - m.pos.x) / d * f, (o.z - m.pos.z) / d * f};
  return c;
}

}  // namespace kor::roles
