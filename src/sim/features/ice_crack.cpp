// Blasts, blows and shots on the lake ice: stress for the floes around the hit,
// crack marks and holes in the pit grid, and the hit's effects.
#include <algorithm>
#include <cmath>

#include "sim/maps/carve.h"
#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/common/num.h"
#include "sim/core/world.h"

namespace kor::ice {
namespace {


// Records the pit cells of the square x +- half, z +- half for refilling later.
void add_refill(Ice& ice, float x, float z, float half, float now) {
  // A square wholly off the grid adds no record. Appending keeps the list oldest first as long as
  // callers pass the current time.
  if (const std::optional<pits::Rect> cells = pit_cells(x, z, half)) ice.refills.push_back(IceRefill{*cells, now});
}

// Holes open only in open lake ice, never deep enough for a walker to fall through.
void cut_hole(pits::PitGrid& grid, float x, float z, float r, float phase) {
  // The 0.88 stays under the 0.9 above which weakness_at treats a pit cell as giving way.
  pits::carve(grid, x, z, r, phase, 1.0f, [](float px, float pz, float) { return carve::lake_ice(0.88f, px, pz); });
}

}  // namespace

// Keeps push at unit length. A length of zero or NaN fails the test and leaves the old direction.
void push_toward(IceSlab& f, float x, float z) {
  const float dx = x - f.seed[0], dz = z - f.seed[1];
  const float len = std::sqrt(dx * dx + dz * dz);
  if (len > 0.0f) f.push = {dx / len, dz / len};
}

// Takes in each cell the square touches: x = 0 with half = 1 spans columns 828 to 835. The bounds
// are cut to the grid while still signed, because a negative one would wrap in the unsigned Rect.
std::optional<pits::Rect> pit_cells(float x, float z, float half) {
  auto cell = [](float v) { return sat_floor<std::int64_t>((v + 260.0f) / 0.3125f); };
  const std::int64_t lo_i = std::max<std::int64_t>(cell(x - half), 0), lo_j = std::max<std::int64_t>(cell(z - half), 0);
  const std::int64_t hi_i = std::min<std::int64_t>(cell(x + half), pits::kGrid - 1);
  const std::int64_t hi_j = std::min<std::int64_t>(cell(z + half), pits::kGrid - 1);
  if (hi_i < lo_i || hi_j < lo_j) return std::nullopt;
  return pits::Rect{static_cast<std::uint64_t>(lo_i), static_cast<std::uint64_t>(lo_j),
                    static_cast<std::uint64_t>(hi_i), static_cast<std::uint64_t>(hi_j)};
}

std::uint32_t crack(World& w, float x, float z, float strength) {
  if (!w.ice) return 0;
  Ice& ice = *w.ice;
  // The floor of 0.05 keeps the reach above zero, so the division by it below is sound. The damage
  // uses the raw strength, so a strength of 0 still turns and counts the floe that was hit but
  // adds no stress.
  const float s = std::sqrt(std::max(strength, 0.05f));
  const float reach = 7.0f * s;
  // Strength 1 reaches 7 m, so n is 2 and the search spans three cells each way. The extra ring
  // allows for jittered seeds and for the 3.25 m taken off each distance.
  const std::int64_t n = sat_cast<std::int32_t>(std::ceil(reach / kCell));
  const FloeCell hit = floe_at(x, z);

  // The square of cells around the hit, cut to the grid: cells outside hold no floe.
  const std::int64_t lo_j = std::max<std::int64_t>(hit.z - (n + 1), ice.origin[1]);
  const std::int64_t hi_j = std::min<std::int64_t>(hit.z + (n + 1), std::int64_t{ice.origin[1]} + ice.size[1] - 1);
  const std::int64_t lo_i = std::max<std::int64_t>(hit.x - (n + 1), ice.origin[0]);
  const std::int64_t hi_i = std::min<std::int64_t>(hit.x + (n + 1), std::int64_t{ice.origin[0]} + ice.size[0] - 1);
  std::uint32_t stressed = 0;
  for (std::int64_t j = lo_j; j <= hi_j; ++j)
    for (std::int64_t i = lo_i; i <= hi_i; ++i) {
      const auto ci = static_cast<std::int32_t>(i), cj = static_cast<std::int32_t>(j);
      const std::optional<std::size_t> k = slab_at_cell(ice, ci, cj);
      // Floes already cracking or open take no more stress and are left out of the count.
      if (!k || ice.slabs[*k].state.tag != kIntact) continue;
      IceSlab& f = ice.slabs[*k];
      float d = 0.0f;
      // The floe that was hit keeps distance 0 wherever on it the blow lands. For the others, 3.25
      // m, half a cell, stands in for the floe's own extent.
      if (ci != hit.x || cj != hit.z) {
        const float dx = f.seed[0] - x, dz = f.seed[1] - z;
        d = std::max(0.0f, std::sqrt(dx * dx + dz * dz) - 3.25f);
      }
      if (!(d < reach)) continue;
      const float fall = 1.0f - d / reach;
      // A direct hit of strength 1 adds 1.1 to a 0.3 m floe, well past the 0.65 where weakness_at
      // is full. At 0.6 m the factor is 4 and the same hit adds 0.275, which does not show yet.
      // Halfway through the reach a quarter of the stress is left.
      f.damage += fall * fall * 1.1f * strength / thickness_factor(f);
      push_toward(f, x, z);
      ++stressed;
    }

  const float r = ice.rng.next_f32();  // drawn with or without a pit grid
  const auto now = static_cast<float>(w.time);
  if (w.terrain.pits) {
    mark_cracks(*w.terrain.pits, x, z, 4.5f * s, std::min(strength, 1.0f));
    // Weaker hits leave marks alone. At strength 1 the hole radius is 1.5 m, the marks reach 4.5
    // m, and the refill square of 2.6 m each way leaves a margin around the hole.
    if (strength > 0.35f) {
      cut_hole(*w.terrain.pits, x, z, 1.5f * s, 50.0f * r);
      add_refill(ice, x, z, 2.6f * s, now);
    }
  }
  fx::emit_ice_shards(w.fx, {x, 0.0f, z}, sat_floor<int>(16.0f * strength), 1.6f);
  fx::emit_snow_spray(w.fx, {x, 0.0f, z}, 1.2f * s);
  w.events.push_back(WorldEvent::sound_amount(kIceSound, x, 0.0f, z, 0.9f));
  return stressed;
}

void shatter_at(World& w, float x, float z) {
  if (!w.ice || !lake::is_ice(x, z)) return;
  Ice& ice = *w.ice;
  // Read before the hole is cut below, so that the shot's own hole cannot turn a hit on solid ice
  // into a splash.
  const bool wet = w.terrain.pits && pits::depth_at(*w.terrain.pits, x, z) > 0.5f;
  // Just the floe under the shot is stressed. At 0.3 m thick it takes six shots, 0.54 in all, to
  // pass the 0.475 where weakness_at reaches one half. Without a whole floe here the marks, hole
  // and effects still follow.
  if (const std::optional<std::size_t> k = floe_index_at(ice, x, z); k && ice.slabs[*k].state.tag == kIntact) {
    IceSlab& f = ice.slabs[*k];
    f.damage += 0.09f / thickness_factor(f);
    push_toward(f, x, z);
  }
  // Both numbers are drawn whether or not there is a pit grid, so the generator moves on by the
  // same amount. The first sets the hole's phase, the second its radius, 0.55 to 0.85 m for draws
  // from 0 to 1; swapping them would change replays.
  const float r1 = ice.rng.next_f32();
  const float r2 = ice.rng.next_f32();
  const float a = 0.55f + 0.3f * r2;
  const auto now = static_cast<float>(w.time);
  if (w.terrain.pits) {
    mark_cracks(*w.terrain.pits, x, z, 3.2f * a, 0.7f);
    cut_hole(*w.terrain.pits, x, z, a, 50.0f * r1);
    add_refill(ice, x, z, 1.7f * a, now);
  }
  if (wet) {
    fx::emit_splash(w.fx, x, z, 0.6f);
    w.fx.ripples.put(x, z, now, 0.41f);
    w.events.push_back(WorldEvent::sound_amount(kWaterSound, x, 0.0f, z, 0.6f));
  } else {
    fx::emit_ice_shards(w.fx, {x, 0.0f, z}, 9, 1.0f);
    fx::emit_snow_spray(w.fx, {x, 0.0f, z}, 0.45f);
    w.fx.ripples.put(x, z, now, 0.5f);
    w.events.push_back(WorldEvent::sound_amount(kIceSound, x, 0.0f, z, 0.3f));
  }
}

}  // namespace kor::ice
