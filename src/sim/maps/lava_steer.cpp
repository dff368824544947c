// Steering bots on the volcano map: away from erupting vents, falling bombs and
// the crater, out of lava and around lava ahead.
#include <array>
#include <cmath>

#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"

namespace kor::volcano {
namespace {

// Chance of a dash out of deep lava, by kind; spotters and tethers never dash.
constexpr std::array<float, kBotKindCount> kDashChance = {0.5f, 0.75f, 0.35f, 0.1f, 0.0f, 0.0f};
constexpr float kCraterRadius = 40.0f;
constexpr std::array<float, 4> kTurns = {0.45f, 0.9f, 1.4f, 2.1f};

float length(Point v) { return std::sqrt(v.x * v.x + v.z * v.z); }

// v over its length, or the fallback when the length has no usable reciprocal.
Point unit(Point v, Point fallback) {
  const float l = length(v);
  const float inv = 1.0f / l;
  if (!(inv > 0.0f) || !std::isfinite(inv)) return fallback;
  return {v.x / l, v.z / l};
}

float hash_unit(std::uint32_t v) {
  v ^= v >> 13;
  v *= 0x5bd1e995u;
  return static_cast<float>((v & 0xffffffu) ^ (v >> 15)) * 0x1p-24f;
}

}  // namespace

float id_hash(std::uint32_t id) { return hash_unit((id * 0x8da6b343u) ^ 0x5a663838u); }

float id_hash(std::uint32_t id, std::uint32_t window) {
  return hash_unit((id * 0x8da6b343u) ^ (window * 0xd8163841u) ^ 0xba25b255u);
}

float escape_cost(const Terrain& t, Point p, float threshold, float now, Point g, Point d) {
  auto lava = [&](float e) { return lava_at(t, p.x + e * d.x, p.z + e * d.z, now); };
  float edge = 0.0f;
  for (int i = 1; i <= 19 && edge == 0.0f; ++i)
    if (lava(1.5f * static_cast<float>(i)) < threshold) edge = 1.5f * static_cast<float>(i);
  if (edge == 0.0f) edge = lava(30.0f) < threshold ? 30.0f : 40.0f;
  const float ahead = std::max(std::max(lava(3.0f), 0.0f), lava(6.0f));
  return 4.0f * ahead + edge - 2.0f * (d.x * g.x + d.z * g.z);
}

Escape escape_direction(const Terrain& t, Point p, float threshold, float now, Point g, Point d0, int first,
                        int end) {
  Escape best{d0, escape_cost(t, p, threshold, now, g, d0)};
  for (int i = first; i < end; ++i) {
    const float a = static_cast<float>(i) * (kPi / 8.0f);
    const Point u{math::cos(a), math::sin(a)};
    if (const float s = escape_cost(t, p, threshold, now, g, u); total_less(s, best.cost)) best = {u, s};
  }
  return best;
}

MechControl mech_effect(const World& w, std::size_t index, MechControl c) {
  if (!w.volcano) return c;
  const Volcano& v = *w.volcano;
  const Mech& m = w.mechs[index];
  const float now = static_cast<float>(w.time);
  const Point p{m.pos.x, m.pos.z};
  const auto id = static_cast<std::uint32_t>(m.id);
  const float tol = m.role && m.role->alert == 1 ? 0.30f : 0.18f;
  auto lava = [&](Point dir, float e) { return lava_at(w.terrain, p.x + e * dir.x, p.z + e * dir.z, now); };
  auto offset_from = [&p](float x, float z) { return Point{p.x - x, p.z - z}; };

  Point push{0.0f, 0.0f};
  auto add = [&push](Point u, float k) {
    push.x += k * u.x;
    push.z += k * u.z;
  };
  // Some bots, fixed by id, pay no heed to vents and bombs.
  if (id_hash(id) > 0.15f) {
    for (const Vent& vent : v.vents) {
      const Point off = offset_from(vent.pos.x, vent.pos.z);
      if (vent.state != VentState::Idle && length(off) < 2.4f * m.size + 13.0f) add(unit(off, {1.0f, 0.0f}), 2.0f);
    }
    for (const LavaBomb& b : v.bombs) {
      const Point off = offset_from(b.target.x, b.target.z);
      if (length(off) < 2.4f * m.size * 0.5f + 5.0f) add(unit(off, {1.0f, 0.0f}), 1.0f);
    }
  }
  const Point from_crater = offset_from(kCrater.x, kCrater.z);
  if (length(from_crater) < kCraterRadius) add(unit(from_crater, {0.0f, 1.0f}), 2.0f);

  const float here = lava({0.0f, 0.0f}, 0.0f);
  const float push_length = length(push);
  const bool pushed = push_length > 0.1f;
  if (here > tol || pushed) {
    const Point away = pushed ? Point{push.x / push_length, push.z / push_length} : Point{0.0f, 0.0f};
    const Point d0 = pushed ? away : unit({c.move.x, c.move.z}, {0.0f, 0.0f});
    const Escape escape = escape_direction(w.terrain, p, tol, now, d0, {1.0f, 0.0f}, 0, 16);
    Point best = escape.dir;
    // The push wins unless it costs clearly more than the best way out.
    if (pushed && !(escape.cost + 1.0f < escape_cost(w.terrain, p, tol, now, d0, away))) best = away;
    const float speed = std::max(length({c.move.x, c.move.z}), 1.0f);
    c.move = {best.x * speed, best.z * speed};
    const float roll = id_hash(id, sat_cast<std::uint32_t>(now / 3.0f));  // a new roll every 3 s
    c.dodge = here > 0.6f && kDashChance[static_cast<std::size_t>(m.kind)] > roll ? 1 : 0;
    return c;
  }

  for (const AshHide& h : v.hides) {
    if (h.mech_id != id) continue;
    const Point to{h.x - p.x, h.z - p.z};
    const float d = length(to);
    if (d > 3.0f) {
      const Point u{to.x / d, to.z / d};
      if (lava(u, 4.0f) < 0.3f && lava(u, 9.0f) < 0.3f) {
        c.move = {u.x, u.z};
        c.fire = 0;
        return c;
      }
    }
    break;
  }

  const float speed = length({c.move.x, c.move.z});
  if (speed < 0.05f) return c;
  // The lake's way cache would serve instead on a world with an ice record; no map has both.
  for (const Way& way : v.ways)
    if (way.mech == m.id && now - way.tested_at < 0.25f) return c;  // a fresh way already steers round lava

  const Point u{c.move.x / speed, c.move.z / speed};
  auto clear = [&](Point d) {
    return std::max(std::max(std::max(lava(d, 4.0f), 0.0f), lava(d, 9.0f)), lava(d, 15.0f)) < tol;
  };
  if (clear(u)) return c;
  for (const float a : kTurns) {
    const float ca = math::cos(a), sa = math::sin(a);
    const Point turns[2] = {{u.x * ca - u.z * sa, u.x * sa + u.z * ca}, {u.x * ca + u.z * sa, -u.x * sa + u.z * ca}};
    for (const Point& d : turns) {
      if (!clear(d)) continue;
      c.move = {d.x * speed, d.z * speed};
      return c;
    }
  }
  return c;
}

}  // namespace kor::volcano
