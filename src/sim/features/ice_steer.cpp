// Walkers on the lake steer themselves off breaking floes and around weak ice.
// Nothing here draws a random number: the cracking-floe dodge comes from a hash.
#include <array>
#include <cmath>

#include "sim/features/ice.h"
#include "sim/maps/lake_ways.h"
#include "sim/common/math.h"
#include "sim/core/world.h"

namespace kor::ice {
namespace {

using Xz = std::array<float, 2>;

Xz rotated(Xz v, float a) {
  const float c = math::cos(a), s = math::sin(a);
  return {c * v[0] - s * v[1], s * v[0] + c * v[1]};
}

Xz along(Xz p, Xz d, float t) { return {p[0] + d[0] * t, p[1] + d[1] * t}; }

float length(Xz v) { return std::sqrt(v[0] * v[0] + v[1] * v[1]); }

// Chance that a bot of each kind dodges off a cracking floe.
constexpr std::array<float, kBotKindCount> kDodgeChance = {0.5f, 0.75f, 0.35f, 0.1f, 0.0f, 0.0f};

// A fixed number in [0, 1) for a walker and a floe, the same on every run.
float dodge_roll(std::int32_t id, std::size_t floe) {
  // The unsigned casts let the products wrap without undefined behaviour, even for a negative id.
  std::uint32_t h = (static_cast<std::uint32_t>(id) * 0x8da6b343u) ^
                    (static_cast<std::uint32_t>(floe) * 0xd8163841u) ^ 0x23f04c17u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  // Both operands fit in 24 bits, so the float holds the result exactly, and the factor of 2 to
  // the minus 24 keeps it below 1; 0x800000 gives 0.5.
  return static_cast<float>((h & 0xffffffu) ^ (h >> 15)) * 5.9604645e-8f;
}

// The rocket charge of a bot's default behaviour.
bool charging(const Mech& m) { return m.role && m.role->attack_timer > 0.0f; }

}  // namespace

// Turns the direction by the angle and probes three points along it; a single hazard rejects it.
// Nothing is normalised here, so the probe distances hold for a unit direction.
std::optional<Xz> free_direction(const World& w, Xz point, Xz direction, float angle) {
  const Xz d = rotated(direction, angle);
  for (const float t : {2.0f, 4.0f, 7.0f}) {
    const Xz q = along(point, d, t);
    if (lake::hazard_at(w, q[0], q[1])) return std::nullopt;
  }
  return d;
}

// Each stage that takes over returns at once, so their order is the priority: sinking or hopping,
// then a breaking floe, then weak ice ahead.
MechControl mech_effect(const World& w, std::size_t mech, MechControl control) {
  if (!w.ice) return control;
  const Ice& ice = *w.ice;
  const Mech& m = w.mechs[mech];
  if (m.sink_time > 0.0f || m.hop) {
    control.kick = 0;
    control.move = {0.0f, 0.0f};
    control.fire = control.salvo = control.dodge = control.jet = 0;
    return control;
  }
  const Xz p{m.pos.x, m.pos.z};
  const Xz dir{control.move.x, control.move.z};

  const std::optional<std::size_t> floe = floe_index_at(ice, p[0], p[1]);
  if (floe) {
    const IceSlab& f = ice.slabs[*floe];
    const bool cracking = f.state.tag == kCracking;
    // Heavy bots put up with a badly damaged floe and leave once it is cracking.
    if (cracking || (f.state.tag == kIntact && f.damage > 0.6f && m.kind != BotKind::Heavy)) {
      // Heads away from the floe's centre. A walker exactly on it uses its wanted direction, and
      // one standing still uses +x, so no zero length is divided by.
      Xz d{p[0] - f.seed[0], p[1] - f.seed[1]};
      if (const float len = length(d); len > 0.0f) {
        d = {d[0] / len, d[1] / len};
      } else if (const float dl = length(dir); dl > 0.0f) {
        d = {dir[0] / dl, dir[1] / dl};
      } else {
        d = {1.0f, 0.0f};
      }
      // The unturned heading goes first, then wider turns to either side. If all are blocked, d
      // keeps that first heading and the walker moves anyway.
      for (const float a : {0.0f, 0.45f, -0.45f, 0.9f, -0.9f, 1.4f, -1.4f, 2.1f, -2.1f, 2.8f, -2.8f}) {
        if (const std::optional<Xz> free = free_direction(w, p, d, a)) {
          d = *free;
          break;
        }
      }
      control.move = {d[0], d[1]};
      // The roll is fixed for this walker and floe, so the choice does not flicker from tick to
      // tick; a chance of 0 never beats it.
      control.dodge =
          cracking && kDodgeChance[static_cast<std::size_t>(m.kind)] > dodge_roll(m.id, *floe) ? 1 : 0;
      return control;
    }
  }

  const float speed = length(dir);
  if (speed < 0.05f) return control;
  const auto now = static_cast<float>(w.time);
  for (const Way& way : ice.ways)
    if (way.mech == m.id && now - way.used_at < 0.25f) return control;  // the way planner steers it

  const Xz u{dir[0] / speed, dir[1] / speed};
  const Vec3 target = w.player().pos;
  Xz to_player{target.x - p[0], target.z - p[1]};
  if (const float tl = length(to_player); tl > 0.0f) {
    to_player = {to_player[0] / tl, to_player[1] / tl};
  } else {
    to_player = {0.0f, 0.0f};
  }
  // A dot product above 0.7 means the walker heads within about 45 degrees of the player.
  const bool press_on = charging(m) && to_player[0] * u[0] + to_player[1] * u[1] > 0.7f;
  const pits::PitGrid* pits = w.terrain.pits ? &*w.terrain.pits : nullptr;
  auto weakness_ahead = [&](Xz v) {
    float worst = 0.0f;
    for (const float t : {4.0f, 9.0f, 15.0f}) {
      const Xz q = along(p, v, t);
      worst = std::fmax(worst, weakness_at(ice, pits, q[0], q[1], m.mass, press_on));
    }
    // The worst probe decides, so one weak spot rules out a heading that is sound elsewhere.
    return worst;
  };
  if (weakness_ahead(u) < 0.5f) return control;
  // Tries the smallest turn first, on both sides, and keeps the wanted speed. If no heading gets
  // below 0.5, the control goes back unchanged.
  for (const float a : {0.45f, 0.9f, 1.4f, 2.1f})
    for (const float turn : {a, -a}) {
      const Xz v = rotated(u, turn);
      if (weakness_ahead(v) < 0.5f) {
        control.move = {v[0] * speed, v[1] * speed};
        return control;
      }
    }
  return control;
}

}  // namespace kor::ice
