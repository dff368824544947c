/*
 * Works out whether the player can be seen through ash and weather, reading the world without
 * changing it. An ash cloud's stored start values are turned into its present density, size and
 * centre, the sight line is tested against the dense ones, and the spotter search adds the hideout
 * and weather limits on top.
 */
#include "sim/core/sight.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"

namespace kor::roles {

namespace {

double smoothstep(double x) { return (3.0 - 2.0 * x) * x * x; }

}  // namespace

CloudShape cloud_at(const volcano::AshCloud& c, float t) {
  const float age = std::max(t - c.born, 0.0f);
  const double s1 = smoothstep(std::min(static_cast<double>(age) / 9.0, 1.0));
  // The fade covers the last 15 seconds of life. A cloud with life 60 has density 0.5 at age 4.5
  // and again at 52.5, since each curve is then halfway.
  const double s2 = smoothstep(std::clamp((static_cast<double>(age) - (static_cast<double>(c.life) - 15.0)) / 15.0, 0.0, 1.0));
  CloudShape out;
  out.density = static_cast<float>(std::min(s1, 1.0) * (1.0 - s2));
  out.radius = (0.6f * static_cast<float>(s1) + 0.4f) * c.radius + 0.06f * age;
  out.centre = Vec3{c.start_x + c.vx * age, c.base_y + 0.4675f * out.radius, c.start_z + c.vz * age};
  return out;
}

bool cloud_blocks_sight(const World& w, Vec3 a, Vec3 b) {
  if (!w.volcano) return false;
  const float t = static_cast<float>(w.time);
  for (const volcano::AshCloud& c : w.volcano->clouds) {
    const CloudShape s = cloud_at(c, t);
    if (!(s.density > 0.35f)) continue;
    // The line's nearest point lies within 0.8 of the ellipsoid's scaled radius.
    if (volcano::plume_segment_overlap(a, b, s.centre, s.radius) > 0.19999999f) return true;
  }
  return false;
}

std::optional<Vec3> spotter_seeing_player(const World& w) {
  const Mech& player = w.player();
  const Vec3 p = player.pos;
  // The canyon hideout hides the player from every spotter.
  if (canyon::player_in_hideout(w)) return std::nullopt;
  const StormFront* front = w.weather_front();
  const float t = static_cast<float>(w.time);
  for (const Mech& m : w.mechs) {
    if (!m.alive || m.kind != BotKind::Spotter || m.side == player.side) continue;
    if (cloud_blocks_sight(w, m.pos, p)) continue;
    const float d = front ? storm::front_density_on_line(m.pos, p, *front, t) : 0.0f;
    // Clear air sets no distance limit. A role that does not see still rules the bot out, while a
    // bot without a role passes.
    const float limit = d <= 0.0f ? std::numeric_limits<float>::infinity() : storm::sight_range(d, 90.0f);
    if (length(p - m.pos) < limit && (!m.role || m.role->sees)) return m.body_point();
  }
  return std::nullopt;
}

}  // namespace kor::roles
