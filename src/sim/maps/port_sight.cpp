// Sight in the dark yard: how far each mech can be seen from its heat, speed,
// smoke and the lamp light on it; which bots the player sees, which show as
// jittered blips, where hidden bots were last seen, and the bots' alert timers.
#include <algorithm>
#include <bit>
#include <cmath>
#include <span>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "sim/common/math.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"
#include "sim/maps/port_live.h"

namespace kor::port {
namespace {


template <class T>
T* find_id(std::vector<T>& list, std::uint32_t id) {
  for (T& t : list)
    if (t.id == id) return &t;
  return nullptr;
}

bool contains(const std::vector<std::uint32_t>& ids, std::uint32_t id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The lamps bright enough to count, in order, their places in rows of four for a first test of
// four lamps at once.
struct LitLamps {
  std::vector<float> x, z;
  std::vector<std::uint32_t> index;  // into the port's lamps

  explicit LitLamps(const Port& p) {
    const std::size_t rows = (p.lamps.size() + 3) / 4 * 4;
    x.reserve(rows);
    z.reserve(rows);
    index.reserve(p.lamps.size());
    for (std::size_t i = 0; i < p.lamps.size(); ++i) {
      const Lamp& l = p.lamps[i];
      if (!(l.level > 0.05f)) continue;
      x.push_back(l.pos.x);
      z.push_back(l.pos.z);
      index.push_back(static_cast<std::uint32_t>(i));
    }
    x.resize((x.size() + 3) / 4 * 4, 0.0f);  // whole rows, the lanes past the last lamp unused
    z.resize(x.size(), 0.0f);
  }
};

// `B` is the mech's body point.
PortSighting sighting_of(const Port& p, const LitLamps& lamps, const Mech& m, Vec3 B) {
  float light = 0.0f;
  const auto lamp = [&](const Lamp& l) {
    const float dx = l.pos.x - B.x, dz = l.pos.z - B.z;
    // The distance is never less than either side: a lamp more than 32 m off along one is out of reach.
    if (!(l.level > 0.05f) || std::fabs(dx) > 32.0f || std::fabs(dz) > 32.0f) return;
    const float d = math::hypot(dx, dz);
    if (!(d <= 32.0f)) return;
    const float s = std::clamp((d - 9.6f) / 22.4f, 0.0f, 1.0f);
    float v = l.level * (1.0f - s * s * (3.0f - 2.0f * s));
    if (v > light) {
      v *= shade(p.block_tops, B, l.pos);
      if (v > light) light = v;
    }
  };
#if defined(__SSE2__)
  // The sides' test four lamps at a time, the same differences: the lamps it passes over are those
  // the test above turns away, the others go through it again.
  const __m128 bx = _mm_set1_ps(B.x), bz = _mm_set1_ps(B.z), reach = _mm_set1_ps(32.0f);
  const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7fffffff));
  const std::size_t n = lamps.index.size();
  for (std::size_t r = 0; r < n; r += 4) {
    const __m128 dx = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(lamps.x.data() + r), bx), magnitude);
    const __m128 dz = _mm_and_ps(_mm_sub_ps(_mm_loadu_ps(lamps.z.data() + r), bz), magnitude);
    const auto far = static_cast<unsigned>(_mm_movemask_ps(_mm_or_ps(_mm_cmpgt_ps(dx, reach), _mm_cmpgt_ps(dz, reach))));
    if (far == 15u) continue;
    const unsigned used = n - r >= 4 ? 15u : (1u << (n - r)) - 1u;
    for (unsigned near = ~far & used; near != 0; near &= near - 1)
      lamp(p.lamps[lamps.index[r + static_cast<std::size_t>(std::countr_zero(near))]]);
  }
#else
  for (const std::uint32_t i : lamps.index) lamp(p.lamps[i]);
#endif
  const float f = m.kind == BotKind::Tether && !m.is_player ? 0.25f : 0.0f;
  const float moving = std::min(1.0f, math::hypot(m.vel.x, m.vel.z) / std::max(m.speed, 1.0f));
  const float signature =
      std::min(1.0f, std::max(f, 0.88f * m.heat + 0.12f * moving + (m.smoke_timer > 0.0f ? 0.35f : 0.0f)));
  const float lit = 105.0f * light;
  const float range = std::isnan(lit) ? 28.0f + 97.0f * signature : std::max(28.0f + 97.0f * signature, lit);
  return {static_cast<std::uint32_t>(m.id), signature, light, range};
}

}  // namespace

void update_sight(World& w) {
  if (!w.port) return;
  Port& p = *w.port;
  const auto now = static_cast<float>(w.time);
  std::vector<PortSighting> sightings;
  const LitLamps lamps(p);
  // The body points of the living mechs, for their light and the lines to the player.
  std::vector<Vec3> body(w.mechs.size(), Vec3{0.0f});
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    if (!w.mechs[i].alive) continue;
    body[i] = w.mechs[i].body_point();
    sightings.push_back(sighting_of(p, lamps, w.mechs[i], body[i]));
  }
  const Mech& player = w.mechs.at(0);
  const auto player_id = static_cast<std::uint32_t>(player.id);
  const auto range_of = [&](std::uint32_t id) {
    for (const PortSighting& s : sightings)
      if (s.id == id) return s.range;
    return 0.0f;
  };
  const float Rp = range_of(player_id);
  const bool seen0 = roles::spotter_seeing_player(w).has_value();
  const bool pulse = 15.0f < p.pulse_timer && p.pulse_timer < 18.0f;
  std::vector<IdTimer> alerts = p.alerts, hull_seen = p.hull_seen;
  std::vector<std::uint32_t> revealed;
  std::vector<PortBlip> blips;
  if (w.mechs.size() >= 2) {
    // Every bot's line to the player meets the same mechs: their spheres are made once, when first asked.
    std::vector<SphereRows> spheres;
    const auto mech_spheres = [&]() -> std::span<const SphereRows> {
      if (spheres.empty()) {
        spheres.resize(w.mechs.size());
        for (std::size_t i = 0; i < w.mechs.size(); ++i)
          if (w.mechs[i].alive) spheres[i] = SphereRows::of(w.mechs[i].hit_spheres());
      }
      return spheres;
    };
    const float window = std::floor(now / 3.0f);
    const float S1 = window * 311.7f, S2 = window * 127.1f;
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& bot = w.mechs[i];
      if (!bot.alive) continue;
      const auto id = static_cast<std::uint32_t>(bot.id);
      IdTimer* last_hull = find_id(hull_seen, id);
      const bool hurt = last_hull && last_hull->value - 0.01f > bot.hull;
      const float d = math::hypot(player.pos.x - bot.pos.x, player.pos.z - bot.pos.z);
      bool seen = seen0;
      if (player.alive) {
        if (d < 16.0f) {
          seen = true;
        } else if (d < Rp && !seen && !hurt) {  // a hurt bot is alerted whatever it sees
          seen = w.trace_reaches_mech(body[i] + Vec3{0.0f, 0.5f, 0.0f}, body[0], bot.id, 0, mech_spheres());
        }
      }
      IdTimer* alert = find_id(alerts, id);
      if (!alert) {
        alerts.push_back({id, 0.0f});
        alert = &alerts.back();
      }
      alert->value = (hurt || seen) ? 3.5f : std::max(-60.0f, alert->value - kDt);
      if (!last_hull)
        hull_seen.push_back({id, bot.hull});
      else
        last_hull->value = bot.hull;
      float range = range_of(id);
      if (contains(p.revealed, id)) range *= 1.15f;
      const bool attack = bot.role && bot.role->attack_timer > 0.0f;
      const bool shot = bot.since_shot < 3.5f;
      const bool shown = (shot && (d < 105.0f || d < range || attack)) ||
                         (!shot && (d < range || d < 16.0f || attack)) || bot.kind == BotKind::Spotter;
      if (shown) {
        revealed.push_back(id);
        continue;
      }
      const bool hot = bot.heat > 0.3f;
      const bool blip = (hot && (d < 112.0f || pulse)) ||
                        (!hot && d < 70.0f && (glm::length(bot.vel) > 0.8f || d < 40.0f || pulse)) ||
                        (!hot && d >= 70.0f && pulse);
      if (!blip) continue;
      const auto n = static_cast<float>(id);
      const float a = fract(math::sin(n * 127.1f + S1) * 43758.547f) * 6.2831855f;
      const float r = fract(math::sin(n * 0.37f * 311.7f + S2) * 43758.547f) * 7.0f;
      blips.push_back({id, {bot.pos.x + math::cos(a) * r, bot.pos.y, bot.pos.z + math::sin(a) * r}});
    }
  }
  std::vector<std::uint32_t> alive;
  for (const Mech& m : w.mechs)
    if (m.alive) alive.push_back(static_cast<std::uint32_t>(m.id));
  std::erase_if(alerts, [&](const IdTimer& t) { return !contains(alive, t.id) || t.id == player_id; });
  std::erase_if(hull_seen, [&](const IdTimer& t) { return !contains(alive, t.id); });

  if (alive.size() >= 2 && player.alive && (pulse || (revealed.empty() && blips.empty()))) {
    const float t = p.pulse_timer + kDt;
    p.pulse_timer = t < 18.0f ? t : 0.0f;
  } else {
    p.pulse_timer = 0.0f;
  }
  p.sightings = std::move(sightings);
  p.alerts = std::move(alerts);
  p.hull_seen = std::move(hull_seen);

  for (const std::uint32_t id : p.revealed) {
    if (contains(revealed, id) || !contains(alive, id)) continue;
    std::erase_if(p.last_seen, [id](const LastSeen& l) { return l.id == id; });
    for (const Mech& m : w.mechs)
      if (static_cast<std::uint32_t>(m.id) == id) {
        p.last_seen.push_back({id, m.pos, now});
        break;
      }
  }
  std::erase_if(p.last_seen, [&](const LastSeen& l) {
    return !player.alive || contains(revealed, l.id) || !contains(alive, l.id) || !(now - l.time < 25.0f) ||
           !(math::hypot(l.pos.x - player.pos.x, l.pos.z - player.pos.z) > 12.0f);
  });
  p.revealed = std::move(revealed);
  p.blips = std::move(blips);
}

bool mech_visible(const World& w, std::int32_t id) {
  if (w.port && !is_revealed(*w.port, static_cast<std::uint32_t>(id))) return false;
  return canyon::mech_visible(w, id);
}

std::optional<std::pair<Vec3, float>> last_seen(const World& w, std::int32_t id) {
  if (!w.port || mech_visible(w, id)) return std::nullopt;
  return last_seen_in(*w.port, static_cast<std::uint32_t>(id), static_cast<float>(w.time));
}

float line_of_sight(const World& w, Vec3 from, Vec3 to, const SightTarget& target) {
  const float d = length(to - from);
  if (d < 0.4f) return 1.0f;
  const Vec3 u = (to - from) / d;
  if (w.terrain.city)
    if (const auto hit = city::raycast(*w.terrain.city, from, u, d);
        hit && hit->distance < d - 0.3f && target.building != hit->building)
      return 0.0f;
  // The buildings' own colliders are the city ray's; of the fixed things only the loose
  // kinds (debris, cars, port objects, turbines) block, and kinematic bodies never.
  QueryFilter filter;
  filter.flags = QueryFilter::kExcludeKinematic;
  filter.predicate = [&w](ColliderHandle, const Collider& c) {
    if (c.parent && w.physics.body(*c.parent).is_dynamic()) return true;
    return c.kind() >= 7 && c.kind() <= 10;
  };
  if (const auto hit = w.physics.cast_ray_filtered(from, u, d, filter); hit && hit->distance < d - 0.3f) {
    const Collider& c = w.physics.collider(hit->collider);
    if (!(target.object && c.kind() == kObjectTag && c.tag() == *target.object)) return 0.0f;
  }
  return 1.0f;
}

}  // namespace kor::port
