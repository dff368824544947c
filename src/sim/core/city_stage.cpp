/*
 * Turns the City's queued impacts into results and keeps physics bodies on the parts of mechs that
 * loose objects may hit. city_impacts empties the impact list and sends each record down one of
 * two paths: with a port it may knock containers loose, otherwise it blasts the city, may damage a
 * building and throws debris. part_bodies measures mechs against the list from loose_positions,
 * first dropping the sets in mech_proxies that no longer qualify, then moving or building the
 * others. Random numbers come from w.rng and the effects generator, so the order of the draws
 * affects later results.
 */
#include "sim/core/city_stage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>

#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::world {
namespace {

// Debris count factor by detail (values above 4 read as 4).
constexpr std::array<float, 5> kDebrisDetail = {0.25f, 0.35f, 0.6f, 1.0f, 1.0f};
// Both limits are squared, to compare without a square root. The gap between them stops a mech at
// the edge from having its bodies built and removed again and again.
constexpr float kMakeReach2 = 900.0f;   // 30 m
constexpr float kKeepReach2 = 2025.0f;  // 45 m

// Zero, negative and NaN inputs give 0, and anything above zero gives at least 1.
std::uint32_t ceil_count(float v) { return v > 0.0f ? sat_cast<std::uint32_t>(std::ceil(v)) : 0; }

void impact_debris(World& w, const CityImpact& m) {
  fx::Fx& f = w.fx;
  const float q = kDebrisDetail[std::min<std::size_t>(w.detail, 4)];
  // Strength 2 at detail 2 gives (1 + 3) * 0.6 = 2.4, rounded up to 3 pieces.
  const std::uint32_t count = ceil_count((1.0f + 1.5f * m.strength) * q);
  const Vec3 n = m.normal;
  // The sideways axis is world X unless the normal leans on X by more than 0.5, then Z, so that
  // the spread runs along the wall rather than out of it.
  const Vec3 t = std::fabs(n.x) <= 0.5f ? Vec3{1.0f, 0.0f, 0.0f} : Vec3{0.0f, 0.0f, 1.0f};
  const float scale = std::clamp(std::sqrt(m.strength), 1.0f, 1.8f);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each draw has its own statement because C++ leaves the evaluation order inside an expression
    // open; folding them into the sums below could swap which value goes where.
    const float e1 = f.rng.next_f32();
    const float e2 = f.rng.next_f32();
    const float e3 = f.rng.next_f32();
    const float e4 = f.rng.next_f32();
    const float e5 = f.rng.next_f32();
    const float e6 = f.rng.next_f32();
    const float e7 = f.rng.next_f32();
    const Vec3 vel = n * (0.8f + 2.2f * e1) + t * (4.0f * e2 - 2.0f) + Vec3{0.0f, 2.5f * e3 - 0.5f, 0.0f};
    const Vec3 pos = m.point + 0.15f * n + t * (1.2f * e4 - 0.6f) + Vec3{0.0f, 2.4f * e5 - 1.2f, 0.0f};
    bodies::spawn_debris(w.debris_pools[bodies::kBricks], f.rng, pos, vel, (0.6f + 0.79999995f * e6) * scale,
                         8.0f * e7 + 8.0f, 1);
  }
}

// Returns the first match in list order, not the nearest one.
std::optional<std::size_t> struck_object(const Port& port, Vec3 p) {
  for (std::size_t j = 0; j < port.objects.size(); ++j) {
    const PortObject& o = port.objects[j];
    if (o.loose) continue;
    const auto [lo, hi] = port::object_bounds(o);
    if (!(p.y < hi.y + 4.5f)) continue;
    // Height is clamped into the object's bounds, so a point above the top is measured as if it
    // lay on it. With a top at 2.6, a point at 6 is still tested, while one at 7.2 was already
    // refused.
    const Vec3 q{p.x, std::clamp(p.y, lo.y, hi.y), p.z};
    if (port::object_distance(o, q) < 0.9f) return j;
  }
  return std::nullopt;
}

void knock_event(World& w, Vec3 p, float i) {
  w.events.push_back(WorldEvent::sound(6, p.x, p.y, p.z, 1).put_f32(16, std::min(i / 3.0f, 1.0f)).put_f32(20, 0.9f));
}

// Containers knocked loose from what rests on them, or a lone one nudged.
void port_impact(World& w, const CityImpact& m) {
  Port& port = *w.port;
  // Grows with the square of strength and stops at 4, which strength 5 reaches. The thresholds
  // below are compared with this value.
  const float i = std::min(0.16f * m.strength * m.strength, 4.0f);
  const float len = std::sqrt(m.normal.x * m.normal.x + m.normal.z * m.normal.z);
  Vec3 dir{1.0f, 0.0f, 0.0f};
  // The push goes against the horizontal part of the normal. A vertical normal, or one so small
  // that 1 / len overflows, keeps the default +X instead of dividing by nearly nothing.
  if (len > 0.0f && std::isfinite(1.0f / len)) dir = Vec3{-m.normal.x / len, 0.0f, -m.normal.z / len};
  const Vec3 push = 9.0f * i * dir;
  if (const std::optional<std::size_t> j = struck_object(port, m.point)) {
    const PortObject& o = port.objects[*j];
    // A container still where its stack stood counts as stacked.
    const bool stacked = !o.was_loose;
    const float y = std::min(m.point.y, port::object_bounds(o).second.y);
    const std::size_t k = port::connected_stack(w, *j);
    // The k objects from connected_stack raise the threshold. A stacked container with k = 1 needs
    // 0.35 * 3 = 1.05, so strength 3 (i = 1.44) releases it with 0.39 to spare; with k = 2 it
    // needs 1.75 and stays.
    const float t = (stacked ? 0.35f : 1.8f) * (1.0f + 2.0f * static_cast<float>(k));
    if (i - t > 0.0f) {
      port::release_all(w, {PushRequest{PushRequest::Object, *j, 0, i - t, push, Vec3{m.point.x, y, m.point.z}, t}});
      knock_event(w, m.point, i);
    } else if (stacked && k == 0) {
      BodyMut body = w.physics.body_mut(o.body);
      body->wake_up();
      const Vec3 v = body->linvel;
      // Adds just the speed missing along dir, so repeated hits don't pile up and a faster body
      // isn't slowed. With m.push 2 and 1 already along dir, the gain is 0.6.
      const float gain = std::max(0.8f * m.push - (v.x * dir.x + v.z * dir.z), 0.0f);
      body->set_linvel(v + dir * gain);
    }
    // A struck object ends the impact even if nothing moved, so the stack test below is not
    // reached.
    return;
  }
  const std::optional<std::uint32_t> b = city::sphere_hits_building(*w.terrain.city, m.point, 0.9f);
  if (!b || *b >= port.box_owners.size() || port.box_owners[*b].kind != OwnerKind::Stack) return;
  const std::size_t s = port.box_owners[*b].index;
  if (s >= port.stacks.size()) return;
  const Stack& st = port.stacks[s];
  if (!st.standing || st.fixed) return;
  const float levels = std::floor(std::max((m.point.y - 2.0f) / port::kTier, 0.0f));
  const float h = static_cast<float>(st.levels);
  const float k = std::min(levels, h - 1.0f);
  const float above = h - 1.0f - k;
  // Each level above the struck one adds 3.6 to the threshold. The top level needs 1.8 and the one
  // below it 5.4, so with i capped at 4 only a hit on the top level releases anything.
  const float t = (1.0f + 2.0f * above) * 1.8f;
  if (i - t > 0.0f) {
    port::release_all(w, {PushRequest{PushRequest::StackLevel, s, static_cast<std::uint64_t>(k), i - t, push, m.point, t}});
    knock_event(w, m.point, i);
  }
}

// The y of each vec2 holds a world z.
bool near_any(const std::vector<glm::vec2>& loose, Vec3 p, float reach2) {
  return std::any_of(loose.begin(), loose.end(), [&](glm::vec2 q) {
    const float dx = q.x - p.x, dz = q.y - p.z;
    return dx * dx + dz * dz < reach2;
  });
}

bool carries_parts(const Mech& m) {
  return m.alive && m.kind != BotKind::Spotter && m.kind != BotKind::Tether;
}

}  // namespace

void city_impacts(World& w) {
  if (!w.terrain.city) return;
  // The list is swapped out before the loop, so an impact queued while these are handled waits for
  // the next call and can't invalidate the iteration.
  std::vector<CityImpact> impacts = std::exchange(w.terrain.city->impacts, {});
  for (const CityImpact& m : impacts) {
    if (w.port) {
      port_impact(w, m);
      continue;
    }
    // Credit is set before the blast and cleared at the end of the pass, so later damage isn't put
    // down to the player.
    if (m.damage > 0.0f) w.damage_source = DamageSource{1, w.player().id};
    else w.damage_source = DamageSource{};
    // Drawn whether or not the blast hits, so w.rng advances once here per impact.
    const std::uint32_t seed = w.rng.next_u32();
    // The first size stops growing at strength 6, at 2.78; the second at about strength 4.7, at
    // 0.884.
    const CityBlastResult b =
        city::blast_squared(*w.terrain.city, m.point, 0.5f + 0.38f * std::min(m.strength, 6.0f),
                            0.34f * std::min(math::pow(m.strength, 0.62f), 2.6f), seed);
    // The last argument is 0 up to strength 1, 0.24 at strength 3, and at most 0.4.
    if (m.damage > 0.0f)
      collapse::impact_building(w, m.point, 0.45f * m.strength * m.damage,
                                0.8f * std::min(std::max(0.15f * (m.strength - 1.0f), 0.0f), 0.5f));
    impact_debris(w, m);
    if (b.hit && b.wall.opened > 0) fx::dirt_burst(w, {b.building, b.wall.opened, b.wall.centre}, m.normal);
    w.damage_source = DamageSource{};
  }
}

std::vector<glm::vec2> loose_positions(const World& w) {
  std::vector<glm::vec2> out;
  for (const wreck::WreckPiece& p : w.mech_bodies) out.emplace_back(p.pos.x, p.pos.z);
  for (const TreePiece& t : w.trees.falling)
    if (t.body) out.emplace_back(t.position.x, t.position.z);
  for (const collapse::CollapseChunk& c : w.chunks.collapse_chunks)
    if (c.body) out.emplace_back(c.position.x, c.position.z);
  for (const Car& c : w.cars.list)
    if (c.awake) out.emplace_back(c.pos.x, c.pos.z);
  if (w.port)
    for (const PortObject& o : w.port->objects)
      if (o.loose) out.emplace_back(o.pos.x, o.pos.z);
  return out;
}

void part_bodies(World& w) {
  const std::vector<glm::vec2> loose = loose_positions(w);
  auto owner = [&w](std::int32_t id) -> const Mech* {
    for (const Mech& m : w.mechs)
      if (m.id == id) return &m;
    return nullptr;
  };
  // The index moves on only when a set is kept. A dropped set is replaced by the last one, which
  // must then be tested at the same place.
  for (std::size_t i = 0; i < w.mech_proxies.size();) {
    const Mech* m = owner(w.mech_proxies[i].mech_id);
    if (m && carries_parts(*m) && near_any(loose, m->pos, kKeepReach2)) {
      ++i;
      continue;
    }
    wreck::MechPieceSet set = std::move(w.mech_proxies[i]);
    // The check avoids moving the last element onto itself.
    if (i + 1 != w.mech_proxies.size()) w.mech_proxies[i] = std::move(w.mech_proxies.back());
    w.mech_proxies.pop_back();
    bodies::remove_queued(std::move(set), w.physics);
  }
  for (const Mech& m : w.mechs) {
    if (!carries_parts(m)) continue;
    // A mech with an entry in w.falls is neither followed nor given new bodies, though the loop
    // above may still keep a set it already has.
    if (std::any_of(w.falls.begin(), w.falls.end(), [&m](const Fall& f) { return f.mech_id == m.id; })) continue;
    auto set = std::find_if(w.mech_proxies.begin(), w.mech_proxies.end(),
                            [&m](const wreck::MechPieceSet& s) { return s.mech_id == m.id; });
    if (set != w.mech_proxies.end()) {
      wreck::follow_pose(*set, m, w.physics);
    } else if (near_any(loose, m.pos, kMakeReach2)) {
      w.mech_proxies.push_back(
          wreck::piece_bodies_for_mech(m, w.part_templates[static_cast<std::size_t>(m.kind)], w.physics));
    }
  }
}

}  // namespace kor::world
