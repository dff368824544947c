/*
 * Checks how blows and shots act on the lake ice: damage and push on the floes, depth in the pit
 * grid, the scheduled refill, the sound and the random draws. Each case changes a copy of the
 * cached lake world and compares it with values recomputed from the floes as they were before.
 * Places off the open ice and a map without ice show which of these effects must not happen.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/features/ice.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

constexpr std::size_t kThick = 8;  // an inner floe 0.74 m thick on open ice

using ice::thickness_factor;

// Samples a square, not a disc, at the 0.3125 m pitch of the pit cells and returns the greatest
// depth as a byte, where 255 is a full depth of 1.
std::uint8_t deepest_near(const World& w, float x, float z, float r) {
  std::uint8_t top = 0;
  for (float dz = -r; dz <= r; dz += 0.3125f)
    for (float dx = -r; dx <= r; dx += 0.3125f)
      top = std::max(top, static_cast<std::uint8_t>(std::lround(pits::depth_at(*w.terrain.pits, x + dx, z + dz) * 255.0f)));
  return top;
}

// World coordinates start at -260, so 0 falls in cell 832. The rectangle must not reach below
// -260, since a negative value has no unsigned equivalent.
pits::Rect refill_cells(float x, float z, float half) {
  auto cell = [](float v) { return static_cast<std::uint64_t>(std::floor((v + 260.0f) / 0.3125f)); };
  return {cell(x - half), cell(z - half), cell(x + half), cell(z + half)};
}

TEST(IceCrack, StressesTheFloesInReachAndCutsAHole) {
  struct Case {
    float strength;
    bool hole;
  };
  for (const Case c : {Case{1.0f, true}, Case{0.36f, true}, Case{0.35f, false}, Case{0.0f, false}}) {
    World w = built(Map::Lake);
    w.time = 12.5;
    const IceSlab hit = w.ice->slabs[kThick];
    // Half a metre off the floe's seed, so the push on the struck floe has a direction and the
    // division by dist below is defined.
    const float x = hit.seed[0] + 0.5f, z = hit.seed[1];
    const Ice before = *w.ice;
    Pcg32 rng = before.rng;
    rng.next_u32();

    const std::uint32_t stressed = ice::crack(w, x, z, c.strength);

    // Strength 1 reaches 7 m and 0.36 reaches 4.2 m. The floor of 0.05 keeps about 1.57 m even at
    // strength 0, so the struck floe still counts as stressed, with zero damage.
    const float reach = 7.0f * std::sqrt(std::max(c.strength, 0.05f));
    std::uint32_t expect_count = 0;
    for (std::size_t n = 0; n < before.slabs.size(); ++n) {
      const IceSlab& f = before.slabs[n];
      const IceSlab& g = w.ice->slabs[n];
      const float dx = f.seed[0] - x, dz = f.seed[1] - z;
      const float dist = std::sqrt(dx * dx + dz * dz);
      // The struck floe counts as distance 0; the others get 3.25 m taken off the distance to
      // their seed. A seed 6.75 m away gives d = 3.5, so at strength 1 fall is 0.5 and the damage
      // is 0.275 over the thickness factor.
      const float d = n == kThick ? 0.0f : std::max(0.0f, dist - 3.25f);
      if (!(d < reach)) {
        ASSERT_EQ(g, f) << n;
        continue;
      }
      ++expect_count;
      const float fall = 1.0f - d / reach;
      ASSERT_EQ(g.damage, fall * fall * 1.1f * c.strength / thickness_factor(f)) << n;
      // The push is a unit vector from the floe's seed towards the blow.
      ASSERT_NEAR(g.push[0], (x - f.seed[0]) / dist, 1e-6f);
      ASSERT_NEAR(g.push[1], (z - f.seed[1]) / dist, 1e-6f);
    }
    EXPECT_EQ(stressed, expect_count);
    EXPECT_GT(expect_count, c.strength > 0.5f ? 4u : 0u);
    EXPECT_EQ(w.ice->rng, rng);  // one draw, hole or not
    // A crack hole stays shallower than the fall-through level; a weak blow only marks.
    const std::uint8_t deepest = deepest_near(w, x, z, 0.5f);
    if (c.hole) {
      EXPECT_EQ(deepest, 224);
    } else {
      // The mark is at most 0.45 of the strength: 0.35 gives 40 of 255, and strength 0 leaves no
      // trace.
      EXPECT_LE(deepest, static_cast<std::uint8_t>(c.strength * 0.45f * 255.0f));
      EXPECT_EQ(deepest == 0, c.strength == 0.0f);
    }
    if (c.hole) {
      ASSERT_EQ(w.ice->refills.size(), 1u);
      EXPECT_EQ(w.ice->refills[0], (IceRefill{refill_cells(x, z, 2.6f * std::sqrt(c.strength)), 12.5f}));
    } else {
      EXPECT_TRUE(w.ice->refills.empty());
    }
    EXPECT_EQ(w.events.back(), WorldEvent::sound_amount(29, x, 0.0f, z, 0.9f));
  }
}

TEST(IceCrack, OffTheIceOnlyTheFloesFeelIt) {
  // On the causeway the blast still stresses floes and marks cracks, but cuts no hole.
  World w = built(Map::Lake);
  EXPECT_GT(ice::crack(w, -30.0f, 6.0f, 1.0f), 0u);
  // 114 is 0.45 * 255 cut to a whole number, the limit for a mark at full strength. The refill is
  // still scheduled, although no hole is cut.
  EXPECT_LE(deepest_near(w, -30.0f, 6.0f, 1.5f), 114);
  EXPECT_EQ(w.ice->refills.size(), 1u);

  World valley = built(Map::Valley);
  EXPECT_EQ(ice::crack(valley, 0.0f, 0.0f, 1.0f), 0u);
  EXPECT_TRUE(valley.events.empty());
}

TEST(IceShatter, ShotsOnTheIce) {
  // Off open lake ice a shot changes nothing.
  for (const auto& [x, z] : {std::pair{-30.0f, 6.0f}, std::pair{-82.0f, -54.0f}, std::pair{0.0f, 200.0f}}) {
    World w = built(Map::Lake);
    ice::shatter_at(w, x, z);
    const Ice& before = *built(Map::Lake).ice;
    EXPECT_EQ(w.ice->slabs, before.slabs);
    EXPECT_EQ(w.ice->rng, before.rng);
    EXPECT_TRUE(w.ice->refills.empty());
    EXPECT_EQ(w.terrain.pits->cells, built(Map::Lake).terrain.pits->cells);
    EXPECT_TRUE(w.events.empty());
    // The effects generator has not moved either, so no random effect was spawned.
    EXPECT_EQ(w.fx.rng, built(Map::Lake).fx.rng);
  }

  for (const bool wet : {false, true}) {
    World w = built(Map::Lake);
    w.time = 3.0;
    const IceSlab f = w.ice->slabs[kThick];
    const float x = f.seed[0] - 1.0f, z = f.seed[1] + 0.5f;
    // Pre-digs a 2 m square around the shot for the wet case. The 0.25 m step is finer than a
    // cell, so rounding to the nearest cell leaves no gaps.
    if (wet)
      for (float dz = -1.0f; dz <= 1.0f; dz += 0.25f)
        for (float dx = -1.0f; dx <= 1.0f; dx += 0.25f) {
          const auto i = static_cast<std::size_t>(std::lround((x + dx + 260.0f) / 0.3125f));
          const auto j = static_cast<std::size_t>(std::lround((z + dz + 260.0f) / 0.3125f));
          w.terrain.pits->cells[j * pits::kGrid + i] = 200;
        }
    // Two draws are expected and the second sets the hole size: a runs from 0.55 to 0.85, which
    // makes the refill's half width 0.94 to 1.45 m.
    Pcg32 rng = w.ice->rng;
    rng.next_u32();
    const float r2 = rng.next_f32();
    const float a = 0.55f + 0.3f * r2;

    ice::shatter_at(w, x, z);

    const IceSlab& g = w.ice->slabs[kThick];
    EXPECT_EQ(g.damage, 0.09f / thickness_factor(f));
    EXPECT_NEAR(g.push[0], -1.0f / std::sqrt(1.25f), 1e-6f);
    EXPECT_NEAR(g.push[1], 0.5f / std::sqrt(1.25f), 1e-6f);
    EXPECT_EQ(w.ice->rng, rng);
    ASSERT_EQ(w.ice->refills.size(), 1u);
    EXPECT_EQ(w.ice->refills[0], (IceRefill{refill_cells(x, z, 1.7f * a), 3.0f}));
    // next is the slot to be written next in a ring of 10, so adding 9 modulo 10 gives the latest
    // entry; next = 0 gives slot 9.
    const std::size_t ring = (w.fx.ripples.next + 9) % 10;
    EXPECT_EQ(w.fx.ripples.entries[ring], (std::array<float, 4>{x, z, 3.0f, wet ? 0.41f : 0.5f}));
    EXPECT_EQ(w.events.back(), wet ? WorldEvent::sound_amount(10, x, 0.0f, z, 0.6f)
                                   : WorldEvent::sound_amount(29, x, 0.0f, z, 0.3f));
    if (!wet) {
      EXPECT_EQ(deepest_near(w, x, z, 0.3f), 224);
    }
  }
}

}  // namespace
}  // namespace kor
