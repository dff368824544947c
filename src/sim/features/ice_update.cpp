// The ice sheet's tick: walkers load the floes under them, overloaded floes crack
// and sink, open water refreezes as thin ice, holes refill, and walkers that went
// through are hauled out (the player) or drown (bots).
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/common/noise.h"
#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::ice {
namespace {

// Runs one tick of the ice sheet. Mechs load intact floes with damage; at 1 a floe starts
// cracking, then opens, and after a wait becomes intact again as thin ice. The state value is the
// clock for both cracking and open floes. Floes that open or refreeze are gathered during the pass
// and handled after it, when the pit grid is changed to match. A mech over deep open water gets a
// positive sink time, which takes it out of the ice checks and hands it to the water step, where
// the player hops out and a bot dies.
constexpr std::uint8_t kHaulSound = 13;
constexpr std::uint8_t kSinkSound = 30;
constexpr std::uint8_t kCrackingUnderPlayer = notice::kIceFirst;
constexpr std::uint8_t kFloeUnderPlayerGoes = notice::kIceFirst + 1;
constexpr std::uint8_t kPlayerWentThrough = notice::kIceFirst + 2;
constexpr std::uint8_t kBotWentThrough = notice::kIceFirst + 3;
constexpr std::uint8_t kIceKill = 4;  // the cause byte of a death record

constexpr float kCrackTime = 1.25f;
constexpr float kRefreezeTime = 50.0f;
constexpr float kRefillAge = 35.0f;
constexpr float kHaulTime = 0.75f;
constexpr float kDrownTime = 2.2f;
constexpr float kHoleHalf = 9.75f;    // half side of the pit square a floe can cover
constexpr std::uint8_t kSunk = 255;   // pit value of a sunk floe's water
// Lies below kRefillAbove, so a cell that has been filled once is left alone by later refills.
constexpr std::uint8_t kRefilled = 81;
constexpr std::uint8_t kRefillAbove = 229;

bool same_cell(const std::array<std::int32_t, 2>& c, const IceSlab& f) { return c[0] == f.cell[0] && c[1] == f.cell[1]; }

// Turns a cell index into a world coordinate on either axis: cell 832 lies at 832 * 0.3125 - 260 =
// 0.
float cell_point(std::uint64_t i) { return static_cast<float>(i) * 0.3125f - 260.0f; }

// Calls f(cell value, x, z) for every cell of a pit rectangle.
template <class F>
void each_cell(pits::PitGrid& grid, const pits::Rect& r, F f) {
  // Both bounds are inclusive. The cell is passed by reference, so f can rewrite the grid in
  // place.
  for (std::uint64_t j = r.min_j; j <= r.max_j; ++j)
    for (std::uint64_t i = r.min_i; i <= r.max_i; ++i)
      f(grid.cells[j * pits::kGrid + i], cell_point(i), cell_point(j));
}

// ---- Walkers on the ice.

void stress_under(World& w, const Mech& m, IceSlab& f) {
  Ice& ice = *w.ice;
  const float x = m.pos.x, z = m.pos.z;
  const float speed = std::sqrt(m.vel.x * m.vel.x + m.vel.z * m.vel.z);
  // Load grows with speed and with the square of the mass, and the first 0.8 is free. With mass 1
  // and a thickness factor of 1, standing still gives 0.2, while a speed of 4 gives 1.45 - 0.8 =
  // 0.65.
  const float load = (1.0f + 0.25f * 0.45f * speed) * (m.mass * m.mass) / thickness_factor(f) - 0.8f;
  if (load > 0.0f) {
    // A load of 0.2 adds 0.0005 per tick, so such a walker needs about 2000 ticks to break a fresh
    // floe.
    f.damage += load * 0.15f / 60.0f;
    float ux = x - f.seed[0], uz = z - f.seed[1];
    if (const float len = std::sqrt(ux * ux + uz * uz); len > 0.0f) {
      ux /= len;
      uz /= len;
    } else {
      ux = f.push[0];
      uz = f.push[1];
    }
    // The push direction follows the walker slowly, one tenth per tick, and is brought back to
    // unit length below. It later decides how the broken pieces tip.
    const float bx = 0.9f * f.push[0] + 0.1f * ux, bz = 0.9f * f.push[1] + 0.1f * uz;
    const float blen = std::sqrt(bx * bx + bz * bz);
    // Opposing directions could cancel to zero, so a fixed direction stands in and push stays a
    // unit vector.
    f.push = blen > 0.0f ? std::array<float, 2>{bx / blen, bz / blen} : std::array<float, 2>{1.0f, 0.0f};
    f.mark_timer += kDt;
    // Marks come at most about every 0.2 s. The timer also runs under loads too light to mark, so
    // the first heavier step afterwards can mark at once.
    if (f.mark_timer > 0.2f && load > 0.12f) {
      f.mark_timer = 0.0f;
      if (w.terrain.pits)
        mark_cracks(*w.terrain.pits, x, z, std::min(load, 1.0f) * 6.5f + 1.2f, std::min(1.25f * load, 1.0f));
    }
  }
  // Sits outside the load test, so the player is warned on a damaged floe even when adding no
  // load. The countdown set here is run down in update and holds back repeats for 8 s.
  if (m.is_player && f.damage > 0.45f && ice.crack_warning <= 0.0f) {
    ice.crack_warning = 8.0f;
    w.events.push_back(WorldEvent::notice(kCrackingUnderPlayer));
  }
}

void fall_through(World& w, std::size_t index, const IceSlab& f) {
  Mech& m = w.mechs[index];
  const float x = m.pos.x, z = m.pos.z;
  const auto now = static_cast<float>(w.time);
  m.ice_sink = 0.0f;
  // Any positive value marks the mech as sinking; this one is small enough to leave the haul-out
  // and drowning times practically whole.
  m.sink_time = 0.001f;
  // Drifts the mech toward the middle of the hole, faster the farther out it is: 2 m off centre
  // gives a speed of 3.
  m.vel = Vec3{(f.seed[0] - x) * 1.5f, 0.0f, (f.seed[1] - z) * 1.5f};
  w.events.push_back(WorldEvent::sound_amount(kWaterSound, x, 0.0f, z, 2.0f));
  w.events.push_back(WorldEvent::impact(x, 0.0f, z, 0.12f, 40.0f));
  fx::emit_snow_spray(w.fx, {x, 0.0f, z}, 1.8f);
  for (int k = 0; k < 3; ++k) {
    // Two separate statements fix the order of the draws, which C++ leaves open between arguments
    // of one call.
    const float a = fx::r(w.fx);
    const float b = fx::r(w.fx);
    w.fx.ripples.put(x + 4.0f * a - 2.0f, z + 4.0f * b - 2.0f, now, 1.2f);
  }
  // A bot takes no damage here; it dies later in drown if it is still sinking.
  if (!m.is_player) return;
  ++w.ice->player_plunges;
  m.heat = 0.0f;
  m.overheat_timer = 0.0f;
  w.events.push_back(WorldEvent::notice(kPlayerWentThrough));
  const Vec3 back{-math::sin(m.legs_yaw), 0.0f, -math::cos(m.legs_yaw)};
  // The cause is set just for this one call and cleared after it, so later damage is not put down
  // to the ice.
  w.damage_cause = "ice";
  w.damage_mech(index, part_tag::kHull, back, 0.32f * m.hull_max, false, false);
  w.damage_cause.reset();
}

void walkers_on_ice(World& w) {
  Ice& ice = *w.ice;
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    Mech& m = w.mechs[i];
    // A mech in the air is not on the ice.
    if (!m.alive || m.kind == BotKind::Spotter || m.sink_time > 0.0f || m.hop || m.airborne) continue;
    // Cleared before the floe lookup, so a mech that steps off a cracking floe stands at full
    // height again.
    m.ice_sink = 0.0f;
    const std::optional<std::size_t> k = floe_index_at(ice, m.pos.x, m.pos.z);
    if (!k) continue;
    IceSlab& f = ice.slabs[*k];
    if (f.state.tag == kIntact) {
      stress_under(w, m, f);
    } else if (f.state.tag == kCracking) {
      // The floe gives way slowly, then faster: the sink depth is 0.12 at the start, about 0.31 at
      // half the crack time and 0.87 at the end.
      const float q = f.state.value / kCrackTime;
      m.ice_sink = 0.12f + 0.75f * (q * q);
    } else if (w.terrain.pits && pits::depth_at(*w.terrain.pits, m.pos.x, m.pos.z) > 0.9f) {
      // An open floe alone is not enough. The hole has a jittered edge, so the pit depth under the
      // mech itself must exceed 0.9, and without a pit grid nobody falls through.
      fall_through(w, i, f);
    }
  }
}

// ---- Floes changing state.

struct Changes {
  // Indices into the slabs, gathered in floe_pass and handled once it is over, so damage that a
  // sinking floe passes to its neighbours is first judged on the next tick.
  std::vector<std::size_t> sinking, refreezing;
};

void sound_at(World& w, const IceSlab& f, std::uint8_t kind, float amount) {
  w.events.push_back(WorldEvent::sound_amount(kind, f.seed[0], 0.0f, f.seed[1], amount));
}

Changes floe_pass(World& w) {
  Ice& ice = *w.ice;
  Changes out;
  const Mech& player = w.player();
  for (std::size_t k = 0; k < ice.slabs.size(); ++k) {
    IceSlab& f = ice.slabs[k];
    if (f.state.tag == kIntact) {
      // One level per 0.3 of damage, so 0.65 gives level 2. The clamp holds it at 3 however far
      // the damage runs.
      const auto level = static_cast<std::uint8_t>(std::clamp(sat_floor<int>(f.damage / 0.3f), 0, 3));
      // The stored level rises here and drops back at refreezing, so each level sounds once per
      // life of the floe.
      if (level > f.crack_level) {
        f.crack_level = level;
        sound_at(w, f, kIceSound, 0.4f + 0.2f * static_cast<float>(level));
      }
      if (f.damage >= 1.0f) {
        f.state = {kCracking, 0.0f};
        sound_at(w, f, kIceSound, 1.0f);
        w.events.push_back(WorldEvent::impact(f.seed[0], 0.0f, f.seed[1], 0.05f, 30.0f));
        if (player.alive && same_cell(floe_cell_at(player.pos.x, player.pos.z), f))
          w.events.push_back(WorldEvent::notice(kFloeUnderPlayerGoes));
      }
    } else if (f.state.tag == kCracking) {
      const float t0 = f.state.value, t = t0 + kDt;
      // Creaks whenever t * (3 + 3.2t) passes a whole number. It reaches 8.75 at 1.25 s, which
      // makes eight creaks that come closer and closer together.
      if (std::floor(t * (3.0f + 3.2f * t)) > std::floor(t0 * (3.0f + 3.2f * t0)))
        sound_at(w, f, kIceSound, 0.6f + 0.32f * t);
      if (t >= kCrackTime) {
        // The value restarts at 0 and from now on counts how long the water has been open.
        f.state = {kOpen, 0.0f};
        out.sinking.push_back(k);
      } else {
        f.state.value = t;
      }
    } else {
      f.state.value += kDt;
      if (f.state.value >= kRefreezeTime) out.refreezing.push_back(k);
    }
  }
  return out;
}

void cut_floe_hole(pits::PitGrid& grid, const IceSlab& f) {
  const std::optional<pits::Rect> rect = pit_cells(f.seed[0], f.seed[1], kHoleHalf);
  if (!rect) return;
  each_cell(grid, *rect, [&](std::uint8_t& cell, float px, float pz) {
    const double gx = 1.3 * static_cast<double>(px), gz = 1.3 * static_cast<double>(pz);
    // Two noise samples, 7 apart, shift the point differently in x and z before the floe lookup,
    // which gives the hole a ragged edge instead of the cell's straight one.
    const double wx = noise::value2d(gx, gz), wz = noise::value2d(gx + 7.0, gz);
    const auto qx = static_cast<float>(static_cast<double>(px) + 0.7 * (wx - 0.5));
    const auto qz = static_cast<float>(static_cast<double>(pz) + 0.7 * (wz - 0.5));
    // The point is shifted for the floe test but not for the lake test, so a floe on the rim cuts
    // no hole into the shore.
    if (same_cell(floe_cell_at(qx, qz), f) && (!f.edge || lake::is_ice(px, pz))) cell = kSunk;
  });
  pits::merge_dirty(grid, *rect);
}

void add_piece(Ice& ice, std::size_t k) {
  const IceSlab& f = ice.slabs[k];
  const float x = f.seed[0], z = f.seed[1];
  float qx = x, qz = z;
  // Looks for a random spot inside the floe's own cell. After 12 misses the last spot is used even
  // though it lies outside.
  for (int tries = 0; tries < 12; ++tries) {
    const float r1 = ice.rng.next_f32();
    const float r2 = ice.rng.next_f32();
    qx = x + 3.9f * (2.0f * r1 - 1.0f);
    qz = z + 3.9f * (2.0f * r2 - 1.0f);
    if (same_cell(floe_cell_at(qx, qz), f)) break;
  }
  // Pieces more than 0.5 along the push direction tip steeply, by 0.4 to 1.1 radians; the rest
  // tilt by 0.03 to 0.3.
  const bool far = (qx - x) * f.push[0] + (qz - z) * f.push[1] > 0.5f;
  IcePiece p;
  p.length = 1.0f + 1.6f * ice.rng.next_f32();
  p.width = 0.9f + 1.3f * ice.rng.next_f32();
  p.height = std::max(f.thickness, 0.18f);
  const float r5 = ice.rng.next_f32();
  float tilt = far ? 0.7f * r5 + 0.4f : 0.27f * r5 + 0.03f;
  if (ice.rng.next_f32() < 0.5f) tilt = -tilt;
  const float yaw = kTau * ice.rng.next_f32();
  // Tipped about the horizontal axis across the crack.
  p.rotation = qmul(axis_quat(Vec3{-f.push[1], 0.0f, f.push[0]}, tilt), yaw_quat(yaw));
  // At the cap the oldest piece makes room. That shifts every index, so a piece is known by its id
  // and not by its place in the list.
  if (ice.pieces.size() >= Ice::kMaxPieces) ice.pieces.erase(ice.pieces.begin());
  p.id = ice.next_piece_id++;
  p.spin = 6.3f * ice.rng.next_f32();
  // Sets the centre below the surface, lower for thicker pieces: a height of 0.18 gives -0.123.
  p.position = Vec3{qx, -(0.35f * p.height + 0.06f), qz};
  p.slab = static_cast<std::uint32_t>(k);
  ice.pieces.push_back(p);
}

void sink(World& w, std::size_t k) {
  Ice& ice = *w.ice;
  ++ice.floes_sunk;
  if (w.terrain.pits) cut_floe_hole(*w.terrain.pits, ice.slabs[k]);
  // The top two bits give 0 to 3, so a floe breaks into 5 to 8 pieces.
  const std::uint32_t pieces = 5 + (ice.rng.next_u32() >> 30);
  for (std::uint32_t n = 0; n < pieces; ++n) add_piece(ice, k);

  const IceSlab& f = ice.slabs[k];
  const float x = f.seed[0], z = f.seed[1];
  for (const std::size_t n : neighbour_floes(ice, f.cell[0], f.cell[1])) {
    IceSlab& g = ice.slabs[n];
    if (g.state.tag != kIntact) continue;
    // Neighbours are weakened by the break, which can set off a chain: one pushed to 1 starts
    // cracking on the next tick.
    g.damage += 0.2f / thickness_factor(g);
    push_toward(g, x, z);
  }

  const auto now = static_cast<float>(w.time);
  w.events.push_back(WorldEvent::sound_amount(kSinkSound, x, 0.0f, z, std::min(2.0f * f.thickness, 1.0f)));
  w.events.push_back(WorldEvent::impact(x, 0.0f, z, 0.1f, 45.0f));
  w.events.push_back(WorldEvent::noise(x, z, 60.0f));
  fx::emit_snow_spray(w.fx, {x, 0.0f, z}, 1.6f);
  for (int b = 0; b < 3; ++b) {
    const float angle = kTau * fx::r(w.fx);
    const float distance = 1.0f + 2.0f * fx::r(w.fx);
    const Vec3 p{x + distance * math::cos(angle), 0.0f, z + distance * math::sin(angle)};
    fx::emit_ice_shards(w.fx, p, 6, 1.2f);
    w.fx.ripples.put(p.x, p.z, now, 1.0f);
  }
}

void refreeze(World& w, std::size_t k) {
  Ice& ice = *w.ice;
  IceSlab& f = ice.slabs[k];
  f.state.tag = kIntact;
  // Too thin to serve as a landing floe in haul_out, which asks for at least 0.36.
  f.thickness = 0.14f;
  f.damage = 0.0f;
  f.refrozen = 1;
  f.crack_level = 0;
  // Pieces caught in the new ice stop bobbing, as the drawing code leaves frozen ones at rest.
  for (IcePiece& p : ice.pieces)
    if (p.slab == k) p.frozen = 1;
  if (!w.terrain.pits) return;
  const std::optional<pits::Rect> rect = pit_cells(f.seed[0], f.seed[1], kHoleHalf);
  if (!rect) return;
  each_cell(*w.terrain.pits, *rect, [&](std::uint8_t& cell, float px, float pz) {
    // Leaves everything shallower than open water as it is, so craters and marks at or below the
    // limit survive the freeze.
    if (cell <= kRefillAbove) return;
    // A little slack around the point, so the jittered hole edge freezes too.
    if (same_cell(floe_cell_at(px, pz), f) || same_cell(floe_cell_at(px + 0.4f, pz), f) ||
        same_cell(floe_cell_at(px - 0.4f, pz), f) || same_cell(floe_cell_at(px, pz + 0.4f), f) ||
        same_cell(floe_cell_at(px, pz - 0.4f), f))
      cell = kRefilled;
  });
  pits::merge_dirty(*w.terrain.pits, *rect);
}

void refill_holes(World& w) {
  Ice& ice = *w.ice;
  const auto now = static_cast<float>(w.time);
  std::vector<IceRefill> due;
  // Entries that are due leave the list even when there is no pit grid to fill.
  std::erase_if(ice.refills, [&](const IceRefill& r) {
    if (!(now - r.time >= kRefillAge)) return false;
    due.push_back(r);
    return true;
  });
  if (!w.terrain.pits) return;
  for (const IceRefill& r : due) {
    each_cell(*w.terrain.pits, r.cells, [](std::uint8_t& cell, float, float) {
      if (cell > kRefillAbove) cell = kRefilled;
    });
    pits::merge_dirty(*w.terrain.pits, r.cells);
  }
}

// ---- Walkers in the water.

// The slope test of a landing point: the up component of the ground normal
// from heights 0.8 m to each side.
bool flat_dry_ground(const Terrain& t, float x, float z) {
  if (lake::is_ice(x, z) || lake::on_causeway(x, z, 2.0f) || !(t.height(x, z) > 0.3f)) return false;
  const float dx = t.height(x - 0.8f, z) - t.height(x + 0.8f, z);
  const float dz = t.height(x, z - 0.8f) - t.height(x, z + 0.8f);
  // The samples lie 1.6 m apart and 2.56 is 1.6 squared, so this is the cosine of the slope. The
  // limit of 0.92 allows about 23 degrees, or a drop of 0.68 m between the samples.
  return 1.6f / std::sqrt(dx * dx + dz * dz + 2.56f) > 0.92f;
}

void haul_out(World& w, Mech& m) {
  const Ice& ice = *w.ice;
  const float px = m.pos.x, pz = m.pos.z;
  // The fallback landing point, used when neither a sound floe nor dry ground turns up.
  float bx = world::kPlayerX, bz = world::kPlayerZ;
  float best = std::numeric_limits<float>::infinity();
  for (const IceSlab& f : ice.slabs) {
    // Accepts thick, barely damaged floes away from the rim, so the player does not land on ice
    // about to give way.
    if (f.state.tag != kIntact || f.thickness < 0.36f || !(f.damage < 0.3f) || f.edge) continue;
    const float d = std::hypot(f.seed[0] - px, f.seed[1] - pz);
    if (d > 2.0f && d < best) {
      best = d;
      bx = f.seed[0];
      bz = f.seed[1];
    }
  }
  // Searches 24 rays, 15 degrees apart, for dry ground. It replaces the floe just when it is
  // nearer.
  for (int k = 0; k < 24; ++k) {
    const float angle = static_cast<float>(k) * kTau / 24.0f;
    const float c = math::cos(angle), s = math::sin(angle);
    for (const float d : {6.0f, 10.0f, 15.0f, 21.0f, 28.0f}) {
      // Distances rise along the ray, so once one is no better than the best, the rest cannot be
      // either.
      if (!(d < best)) break;
      const float qx = px + d * c, qz = pz + d * s;
      if (!flat_dry_ground(w.terrain, qx, qz)) continue;
      best = d;
      bx = qx;
      bz = qz;
      break;
    }
  }
  m.sink_time = 0.0f;
  // The hop keeps the mech out of walkers_on_ice, so it cannot fall through again on the way.
  m.hop = MechHop{m.pos, Vec3{bx, w.terrain.height(bx, bz), bz}, 0.0f};
  w.events.push_back(WorldEvent::sound(kHaulSound, m.pos.x, m.pos.y, m.pos.z));
  fx::emit_snow_spray(w.fx, {m.pos.x, 0.0f, m.pos.z}, 1.4f);
}

void drown(World& w, Mech& m) {
  const float x = m.pos.x, z = m.pos.z;
  w.events.push_back(WorldEvent::highlight(highlight::kMechDestroyed)
                         .put_u8(5, kIceKill)
                         .put_u8(6, static_cast<std::uint8_t>(m.kind))
                         .put_u8(7, 0)
                         .put_u8(8, 1)
                         .put_i32(12, m.id)
                         .put_point(16, x, 0.5f, z));
  // The run's own tallies count drownings during the countdown or a wave; robots_destroyed below
  // goes up in any phase.
  if (w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave) {
    ++w.kills_by_kind[static_cast<std::size_t>(m.kind)];
    ++w.run_kills;
  }
  ++w.robots_destroyed;
  m.mark_dead();
  ++w.ice->bots_drowned;
  w.events.push_back(WorldEvent::notice(kBotWentThrough));
  w.events.push_back(WorldEvent::sound_amount(kWaterSound, x, 0.5f, z, 1.2f));
  fx::emit_snow_spray(w.fx, {x, 0.5f, z}, 1.0f);
}

void walkers_in_water(World& w) {
  for (Mech& m : w.mechs) {
    if (!m.alive || !(m.sink_time > 0.0f)) continue;
    if (m.is_player) {
      // The player's shorter time applies before any drowning test, so the player is hauled out
      // and never reaches drown.
      if (m.sink_time >= kHaulTime) haul_out(w, m);
    } else if (m.sink_time >= kDrownTime) {
      drown(w, m);
    }
  }
}

}  // namespace

void update(World& w) {
  if (!w.ice || w.mechs.empty()) return;
  blizzard_update(w);
  walkers_on_ice(w);
  // Runs on below zero, which is harmless, since the warning tests for zero or less.
  w.ice->crack_warning -= kDt;
  const Changes changes = floe_pass(w);
  // Comes after walkers_on_ice, so a mech on a floe that opens now falls in on the next tick at
  // the earliest.
  for (const std::size_t k : changes.sinking) sink(w, k);
  for (const std::size_t k : changes.refreezing) refreeze(w, k);
  refill_holes(w);
  walkers_in_water(w);
}

}  // namespace kor::ice
