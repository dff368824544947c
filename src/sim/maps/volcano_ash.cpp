// What eruptions leave behind: bombs on their arcs and their bursts, lava that
// heats and burns the mechs standing in it, ash clouds that drop ash, hide the
// player and shelter wounded bots, and the crater's constant plume. Every draw
// here is from the effects generator.
#include <algorithm>
#include <array>
#include <cmath>

#include "sim/common/num.h"
#include "sim/core/sight.h"
#include "sim/maps/volcano.h"
#include "sim/maps/volcano_live.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::volcano {
namespace {

constexpr std::uint8_t kBombSound = 35;
constexpr std::uint8_t kHotCue = notice::kVolcanoFirst + 1;  // 27
constexpr std::uint8_t kAshCue = notice::kVolcanoLast;       // 29
// Both tables are indexed by detail level and give chances per tick; the ash rate is further
// scaled by the cloud's density. Level 0 drops no ash but keeps a thin crater plume.
constexpr std::array<float, 5> kAshRate = {0.0f, 0.15f, 0.3f, 0.55f, 0.8f};
constexpr std::array<float, 5> kPlumeChance = {0.03f, 0.05f, 0.07f, 0.09f, 0.11f};

// Levels above 4 use the last entry, which keeps the index inside the table.
float detail_value(const std::array<float, 5>& table, std::uint8_t detail) {
  return table[std::min<std::size_t>(detail, 4)];
}

std::size_t living(const std::vector<Mech>& mechs) {
  return static_cast<std::size_t>(std::count_if(mechs.begin(), mechs.end(), [](const Mech& m) { return m.alive; }));
}

// Moves the bombs; the targets of those whose flight time is up, in bomb order.
std::vector<Vec3> fly_bombs(World& w) {
  std::vector<Vec3> landed;
  std::vector<LavaBomb>& bombs = w.volcano->bombs;
  // Compacts the list in place: surviving bombs slide down over landed ones, which preserves throw
  // order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < bombs.size(); ++i) {
    LavaBomb b = bombs[i];
    b.age += kDt;
    // Velocity changes before position, so this tick's fall already counts in the move. The
    // division by 60 assumes sixty ticks a second.
    b.vel.y -= 0.16333334f;
    b.pos += b.vel / 60.0f;
    if (b.age >= b.flight_time) {
      // Flight time decides the landing, not contact with the ground, and the burst happens at the
      // stored target, so drift in the stepped arc cannot move it.
      landed.push_back(b.target);
      continue;
    }
    fx::push_glow(w.fx, fx::frozen_glow({6.0f, 2.2f, 0.5f}, 0.8f, b.pos, 1.1f, b.vel));
    if (fx::r(w.fx) < 0.5f) fx::emit_smoke(w.fx, b.pos, 0.6f, 0.6f);
    bombs[kept++] = b;
  }
  bombs.resize(kept);
  return landed;
}

void land_bomb(World& w, Vec3 t, float now) {
  Volcano& v = *w.volcano;
  v.bomb_landings += 1;
  // Living mechs and the player's hull are taken before the explosion, so the differences at the
  // end cover both the explosion and the splash below.
  const std::size_t before = living(w.mechs);
  const float player_hull = w.player().hull;
  w.damage_source = {};
  // Stays set for both kinds of damage and is cleared after the loop, so later damage is not put
  // down to the eruption.
  w.damage_cause = "eruption";
  weapons::explode(w, t + Vec3(0.0f, 0.3f, 0.0f), 0.45f, {.quiet_ice_b = 1, .style = 5});
  for (std::size_t k = 0; k < w.mechs.size(); ++k) {
    const Mech& m = w.mechs[k];
    if (!m.alive || m.kind == BotKind::Spotter) continue;
    // The reach grows with the mech: size 1 gives 1.2 + 3.5 = 4.7 m.
    const float r = m.size * 2.4f * 0.5f + 3.5f;
    const float dx = m.pos.x - t.x, dz = m.pos.z - t.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d <= r)) continue;
    Vec3 dir = glm::normalize(Vec3(dx, -1.0f, dz));
    // Falls back to straight down when the offsets are too large or not finite and the normalised
    // direction is unusable.
    if (!std::isfinite(dir.x) || !std::isfinite(dir.z)) dir = {0.0f, -1.0f, 0.0f};
    const float near = 1.0f - d / r;
    // Damage falls linearly from 30 at the impact point to 12 at the edge of reach, while the
    // added heat falls from 0.25 to 0.
    w.damage_mech(k, part_tag::kHull, dir, (near * 0.6f + 0.4f) * 30.0f, true, true);
    // A mech the splash killed is not heated: no overheat cue for a wreck.
    if (w.mechs[k].alive) w.mechs[k].add_heat_plain(0.25f * near, w.events);
  }
  w.damage_cause.reset();
  // The min keeps the unsigned subtraction from wrapping should the count of living mechs have
  // risen.
  v.kills += static_cast<std::uint32_t>(before - std::min(before, living(w.mechs)));
  v.player_bomb_damage += player_hull - w.player().hull;
  add_lava(w.terrain, t.x, t.z, 2.7f, now);
  w.events.push_back(WorldEvent::sound_amount(kBombSound, t.x, t.y, t.z, 1.0f));
}

// Applies one tick of lava to the mechs on the ground. Warming starts at a lava heat of 0.02 and
// hull damage above 0.55, a level that ground stamped once falls to after about 24 s.
void lava_contact(World& w, float now) {
  Volcano& v = *w.volcano;
  v.hot_cue_timer = std::max(v.hot_cue_timer - kDt, 0.0f);
  for (std::size_t k = 0; k < w.mechs.size(); ++k) {
    if (!w.mechs[k].alive || w.mechs[k].kind == BotKind::Spotter) continue;
    // Only flight under jets escapes the lava; a mech that is airborne without them is still
    // affected.
    if (w.mechs[k].airborne && w.mechs[k].jets) continue;
    const float lava = lava_at(w.terrain, w.mechs[k].pos.x, w.mechs[k].pos.z, now);
    if (lava < 0.02f) continue;
    const bool player = w.mechs[k].is_player;
    // At full lava heat this adds 0.01 per tick, or 0.6 a second, for the player and 0.36 a second
    // for bots.
    float heat = lava * 0.6f / 60.0f;
    if (!player) heat *= 0.6f;
    w.mechs[k].add_heat_plain(heat, w.events);
    if (lava > 0.55f) {
      // Rises from 0 at 0.55 to 0.5 per tick at full heat, which is 30 a second for bots and 21
      // for the player.
      float amount = (lava - 0.55f) * 30.0f / 0.45f / 60.0f;
      if (player) amount *= 0.7f;
      const float hull = w.mechs[k].hull;
      scald(w, k, {0.0f, -1.0f, 0.0f}, amount, false, "lava");
      // Counts the hull actually lost, which can differ from the amount asked for.
      if (player) v.player_lava_damage += hull - w.mechs[k].hull;
      if (!w.mechs[k].alive) {
        v.kills += 1;
        continue;
      }
    }
    const Mech& m = w.mechs[k];
    if (fx::r(w.fx) < 0.25f * lava) {
      // The offsets are drawn in separate statements because C++ leaves the order of function
      // arguments open, and the sequence of draws would then depend on the compiler.
      const float ox = 3.0f * fx::r(w.fx) - 1.5f;
      const float oz = 3.0f * fx::r(w.fx) - 1.5f;
      fx::emit_smoke(w.fx, m.pos + Vec3(ox, 0.3f, oz), 0.8f, 0.6f);
    }
    if (lava > 0.2f && player && v.hot_cue_timer <= 0.0f) {
      v.hot_cue_timer = 12.0f;
      w.events.push_back(WorldEvent::notice(kHotCue));
    }
  }
}

void drop_ash(World& w, float now) {
  Volcano& v = *w.volcano;
  // Expired clouds go first, so the later cue and hide orders of the same tick never see them.
  std::erase_if(v.clouds, [now](const AshCloud& c) { return !(c.life > now - c.born); });
  // Counted down here but read and restarted in ash_cue, which therefore relies on this function
  // running every tick.
  v.ash_cue_timer = std::max(v.ash_cue_timer - kDt, 0.0f);
  const float rate = detail_value(kAshRate, w.detail);
  fx::Fx& fx = w.fx;
  for (const AshCloud& c : v.clouds) {
    const roles::CloudShape s = roles::cloud_at(c, now);
    const Vec3 off = s.centre - w.camera_target;
    // The distance test comes first and short-circuits, so clouds beyond 160 m of the camera
    // target use up no random draw.
    if (!(std::sqrt(glm::dot(off, off)) <= 160.0f) || !(fx::r(fx) < s.density * rate)) continue;
    Vec3 ball;
    // Draws points in a cube until one falls inside the unit ball, which spreads the ash evenly
    // instead of crowding it into the corners. Braces evaluate left to right, so the draw order is
    // fixed.
    for (;;) {
      ball = {2.0f * fx::r(fx) - 1.0f, 2.0f * fx::r(fx) - 1.0f, 2.0f * fx::r(fx) - 1.0f};
      const float d2 = glm::dot(ball, ball);
      if (1e-4f < d2 && d2 <= 1.0f) break;
    }
    const float size = 5.0f + 4.0f * fx::r(fx);
    const float life = 6.0f + 4.0f * fx::r(fx);
    // Stretches the ball to the cloud's flattened shape: a radius of 10 gives 8 m sideways and 4.4
    // m up or down.
    const Vec3 at = s.centre + Vec3(0.8f * s.radius * ball.x, 0.44f * s.radius * ball.y, 0.8f * s.radius * ball.z);
    fx::Particle p = particle({0.04f, 0.036f, 0.034f}, 0.6f, at, {1.2316638f, 0.3f, -0.8561566f}, size, life, 0.4f,
                              1.3f, 0.1f, 0.6f);
    p.growth = 1.5f;
    p.growth_decay = 0.2f;
    p.drag = 0.6f;
    p.wind_coupling = 0.5f;
    fx::push_billow(fx, p);
  }
}

void ash_cue(World& w) {
  Volcano& v = *w.volcano;
  const Mech& player = w.player();
  if (!(v.ash_cue_timer <= 0.0f) || !player.alive) return;
  if (w.run_phase != RunPhase::Wave && w.run_phase != RunPhase::Countdown) return;
  const Vec3 p = player.body_point();
  // Inside a cloud, or the nearest bot within 90 m hidden behind one.
  bool hidden = roles::cloud_blocks_sight(w, p, p);
  if (!hidden) {
    const Mech* nearest = nullptr;
    float best = 0.0f;
    for (std::size_t k = 1; k < w.mechs.size(); ++k) {
      const Mech& m = w.mechs[k];
      const Vec3 d = m.pos - p;
      const float dist = std::sqrt(glm::dot(d, d));
      // The strict comparison keeps the earlier mech on a tie.
      if (!m.alive || !(dist <= 90.0f) || (nearest && !(dist < best))) continue;
      nearest = &m;
      best = dist;
    }
    hidden = nearest && roles::cloud_blocks_sight(w, p, nearest->body_point());
  }
  if (!hidden) return;
  // The 20 s wait starts only when the cue is given; until then the check is repeated each tick.
  v.ash_cue_timer = 20.0f;
  v.ash_cues += 1;
  w.events.push_back(WorldEvent::notice(kAshCue));
}

// A plume dense enough to hide in.
bool dense_plume(const roles::CloudShape& s) { return s.density > 0.6f; }

float ground_distance(Point a, Point b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The cloud's far side from a player at p.
Point cover_of(const roles::CloudShape& s, Point p) {
  const float dx = s.centre.x - p.x, dz = s.centre.z - p.z;
  const float len = std::sqrt(dx * dx + dz * dz);
  Point away{1.0f, 0.0f};
  // A player at the centre, or so near that 1 / len overflows, leaves no usable direction and +x
  // stands. Otherwise, with the player at the origin and a cloud of radius 20 at x = 30, the cover
  // is at x = 37.
  if (len > 0.0f && std::isfinite(1.0f / len)) away = {dx / len, dz / len};
  return {s.centre.x + 0.35f * s.radius * away.x, s.centre.z + 0.35f * s.radius * away.z};
}

// True while a bot is hiding or still waiting out its cooldown, so it cannot be ordered twice.
bool listed(const Volcano& v, std::uint32_t id) {
  return std::ranges::any_of(v.hides, [id](const AshHide& h) { return h.mech_id == id; }) ||
         std::ranges::any_of(v.hide_cooldowns, [id](const AshHideCooldown& h) { return h.mech_id == id; });
}

void order_hides(World& w, float now) {
  Volcano& v = *w.volcano;
  std::erase_if(v.hides, [now](const AshHide& h) { return !(h.until > now); });
  std::erase_if(v.hide_cooldowns, [now](const AshHideCooldown& h) { return !(h.until > now); });
  // Twice a second.
  const float twice = 2.0f * now;
  // The doubled time advances by 1/30 per tick, so about one tick in thirty passes: 4.5 s gives a
  // fraction of 0 and goes on, 4.6 s gives 0.2 and returns.
  if (!(twice - std::floor(twice) < 1.0f / 30.0f)) return;
  // Leaves before building the list when no cloud is dense enough.
  if (!first_dense_plume(v.clouds, now)) return;
  const std::vector<roles::CloudShape> dense = dense_clouds(v.clouds, now);
  const Point player{w.player().pos.x, w.player().pos.z};
  for (const Mech& m : w.mechs) {
    // Only bots at 60 percent of their hull or less qualify.
    if (!m.alive || m.kind == BotKind::Spotter || !(m.hull <= 0.6f * m.hull_max)) continue;
    if (!m.role || m.role->alert != 1) continue;
    const auto id = static_cast<std::uint32_t>(m.id);
    if (listed(v, id)) continue;
    const std::optional<Point> at = hide_point(dense, {m.pos.x, m.pos.z}, player);
    if (!at) continue;
    v.hides.push_back(AshHide{at->x, at->z, id, now + 8.0f});
    // The cooldown starts with the order and outlasts the 8 s hide, leaving at least 14 s before
    // the same bot can be sent again.
    v.hide_cooldowns.push_back(AshHideCooldown{id, now + 22.0f});
    v.hide_orders += 1;
  }
}

void crater_plume(World& w) {
  fx::Fx& fx = w.fx;
  // At the highest level 0.11 per tick comes to between six and seven puffs a second.
  if (!(fx::r(fx) < detail_value(kPlumeChance, w.detail))) return;
  const float x = kCrater.x + 16.0f * fx::r(fx) - 8.0f;
  const float z = kCrater.z + 16.0f * fx::r(fx) - 8.0f;
  const float size = 9.0f + 6.0f * fx::r(fx);
  const float life = 18.0f + 8.0f * fx::r(fx);
  const float rise = 3.0f + 2.5f * fx::r(fx);
  // The height is read at the crater's centre, not under the scattered x and z, so the puffs start
  // level with each other.
  const float y = w.terrain.height(kCrater.x, kCrater.z) + 4.0f;
  fx::Particle p = particle({0.03f, 0.027f, 0.026f}, 0.85f, {x, y, z}, {0.985331118f, rise, -0.684925258f}, size,
                            life, 0.5f, 1.2f, 0.05f, 0.6f);
  p.growth = 2.2f;
  p.growth_decay = 0.08f;
  p.drag = 0.15f;
  p.lift = 0.2f;
  p.heat = 0.7f;
  p.cooling = 0.5f;
  p.wind_coupling = 0.4f;
  fx::push_billow(fx, p);
}

}  // namespace

// Requires a volcano record. Landings come first because they stamp lava that lava_contact reads
// in the same tick, and fly_bombs has already removed the landed bombs from the list by then.
void aftermath(World& w, float now) {
  for (const Vec3& t : fly_bombs(w)) land_bomb(w, t, now);
  lava_contact(w, now);
  drop_ash(w, now);
  ash_cue(w);
  order_hides(w, now);
  crater_plume(w);
}

std::vector<roles::CloudShape> plume_spheres(std::span<const AshCloud> clouds, float now) {
  std::vector<roles::CloudShape> out;
  out.reserve(clouds.size());
  for (const AshCloud& c : clouds) out.push_back(roles::cloud_at(c, now));
  return out;
}

std::vector<roles::CloudShape> dense_clouds(const std::vector<AshCloud>& clouds, float now) {
  std::vector<roles::CloudShape> out = plume_spheres(clouds, now);
  std::erase_if(out, [](const roles::CloudShape& s) { return !dense_plume(s); });
  return out;
}

std::optional<roles::CloudShape> first_dense_plume(std::span<const AshCloud> clouds, float now) {
  // Works out shapes one at a time and stops at the first dense one, without allocating a list.
  for (const AshCloud& c : clouds)
    if (const roles::CloudShape s = roles::cloud_at(c, now); dense_plume(s)) return s;
  return std::nullopt;
}

std::optional<Point> plume_cover_point(std::span<const roles::CloudShape> spheres, Point p, Point b) {
  for (const roles::CloudShape& s : spheres)
    if (const Point at = cover_of(s, p); ground_distance(at, b) < 55.0f) return at;
  return std::nullopt;
}

std::optional<Point> nearest_plume_cover(std::span<const roles::CloudShape> spheres, Point p, Point reference,
                                         Point target, std::optional<Point> start) {
  std::optional<Point> best = start;
  // The 0 is never compared: without a start, the first cover in range is taken through the !best
  // test and sets the distance.
  float nearest = start ? ground_distance(*start, target) : 0.0f;
  for (const roles::CloudShape& s : spheres) {
    const Point at = cover_of(s, p);
    if (!(ground_distance(at, reference) < 55.0f)) continue;
    const float d = ground_distance(at, target);
    if (!best || d < nearest) {
      best = at;
      nearest = d;
    }
  }
  return best;
}

std::optional<Point> hide_point(std::span<const roles::CloudShape> shelters, Point b, Point p) {
  // The first cover in reach stands until a nearer one beats it; without one there is none.
  const std::optional<Point> first = plume_cover_point(shelters, p, b);
  if (!first) return std::nullopt;
  // The bot is both reference and target, so range and nearness are measured from the same place.
  // Covers at 40, 25 and 25 m start with the first and end with the second.
  return nearest_plume_cover(shelters, p, b, b, first);
}

}  // namespace kor::volcano
