/*
 * Checks explosion_look against a second generator run from the same seed: the first draw picks
 * the style by the kind's weights, and later draws fill the look's values in a fixed order. Index
 * i in a draws() list is therefore the look's own draw i, and adding, dropping or moving a draw
 * inside the look shifts the expectations after it. The tests go from the choice of style and its
 * override, through the formulas and ranges of the styles, to the changes made for kind 6.
 */
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "sim/fx/explosion_look.h"
#include "sim/common/rng.h"

namespace kor::fx {
namespace {

// The first n unit draws of the look's generator for a seed.
std::vector<float> draws(std::uint64_t seed, int n = 24) {
  // The 24 draws taken by default are more than the tests read; the furthest index used is 17.
  Pcg32 g = Pcg32::from_seed(seed);
  std::vector<float> u(static_cast<std::size_t>(n));
  for (float& v : u) v = g.next_f32();
  return u;
}

// The style a kind's weights give for a first draw, written out independently.
std::uint8_t expected_style(std::uint8_t kind, float u) {
  // The columns are the weights of styles 0, 1 and 3. Rows need not share a total: kinds 2 and 4
  // add up to 10.5, the others to 10, which is why the draw is scaled by the row's own sum.
  constexpr float w[8][3] = {{4.0f, 1.5f, 4.5f}, {4.0f, 1.0f, 5.0f}, {3.0f, 3.5f, 4.0f}, {3.5f, 3.0f, 3.5f},
                             {1.0f, 7.0f, 2.5f}, {3.0f, 3.5f, 3.5f}, {5.0f, 1.5f, 3.5f}, {3.5f, 3.0f, 3.5f}};
  const float x = u * (w[kind][0] + w[kind][1] + w[kind][2]);
  if (x < w[kind][0]) return 0;
  // For kind 4 and u = 0.5, x is 5.25; taking off style 0's weight of 1 leaves 4.25, below 7, so
  // the style is 1. Comparing x with the sum of two weights instead could round differently at a
  // boundary.
  return x - w[kind][0] < w[kind][1] ? 1 : 3;
}

TEST(ExplosionLook, StylesFollowTheKindsWeights) {
  std::array<std::array<int, 4>, 8> counts{};
  constexpr int kSeeds = 4000;
  for (std::uint8_t kind = 0; kind < 8; ++kind) {
    for (std::uint64_t seed = 0; seed < kSeeds; ++seed) {
      // The odd multiplier wraps at 64 bits and keeps the seeds distinct while spreading small
      // counters over the whole range.
      const ExplosionLook l = explosion_look(kind, seed * 0x9e3779b97f4a7c15ULL, kNoOverride);
      // This must pass before the style is used as an index into counts.
      ASSERT_EQ(l.style, expected_style(kind, draws(seed * 0x9e3779b97f4a7c15ULL, 1)[0]));
      ++counts[kind][l.style];
    }
    EXPECT_EQ(counts[kind][2], 0);  // only the override reaches style 2
  }
  // Kind 4 takes style 1 for 7 of its 10.5 weight.
  EXPECT_NEAR(counts[4][1] / double(kSeeds), 7.0 / 10.5, 0.025);
  // With 4000 seeds a share of one half has a standard deviation of about 0.008, so 0.025 leaves
  // roughly three of them. The seeds are fixed, so the result repeats from run to run.
  EXPECT_NEAR(counts[6][0] / double(kSeeds), 5.0 / 10.0, 0.025);
  EXPECT_NEAR(counts[1][3] / double(kSeeds), 5.0 / 10.0, 0.025);
}

TEST(ExplosionLook, SameSeedSameLookAndTheOverrideKeepsTheFirstDraw) {
  EXPECT_EQ(explosion_look(3, 77, kNoOverride), explosion_look(3, 77, kNoOverride));
  EXPECT_NE(explosion_look(3, 77, kNoOverride), explosion_look(3, 78, kNoOverride));
  for (std::uint64_t seed = 1; seed < 40; ++seed) {
    const std::vector<float> u = draws(seed);
    // The style's draw is spent even when the style is forced, so the values read the same draws
    // as they would without the override.
    const ExplosionLook l = explosion_look(0, seed, 2);
    EXPECT_EQ(l.style, 2);
    EXPECT_EQ(l.v1, 0.55f + 0.2f * u[1]);  // u0 is the draw after the style's
    EXPECT_EQ(l.v6, -1.0f + 0.4f * u[4]);
    // The cast drops the fraction: 8 + 6u lies from 8 up to but not including 14, which gives 8 to
    // 13.
    EXPECT_EQ(l.v22, static_cast<std::uint32_t>(8.0f + 6.0f * u[13]));
    EXPECT_EQ(l.v27, 0.5f + 0.2f * u[15]);  // style 2's last draw, u14
  }
  // Bytes other than 0..3 force nothing.
  EXPECT_EQ(explosion_look(5, 9, 4), explosion_look(5, 9, kNoOverride));
  EXPECT_DEATH(explosion_look(8, 1, kNoOverride), "index out of bounds");
}

TEST(ExplosionLook, StyleValuesAndDrawCounts) {
  for (std::uint64_t seed = 100; seed < 400; ++seed) {
    const std::vector<float> u = draws(seed);
    const ExplosionLook s1 = explosion_look(0, seed, 1);
    EXPECT_EQ(s1.v4, static_cast<std::uint32_t>(3.0f + 3.0f * u[4]));
    // The count reaches 5 once 3 + 3u does, so a third of the draws give each of 3, 4 and 5.
    EXPECT_EQ(s1.v4 == 5, u[4] >= 2.0f / 3.0f);
    EXPECT_EQ(s1.v15, 2.4f + u[12]);
    EXPECT_EQ(s1.v25, static_cast<std::uint32_t>(10.0f + 8.0f * u[14]));
    EXPECT_EQ(s1.v27, 0.8f + 0.2f * u[16]);  // u15 is the sixteenth look draw
    EXPECT_EQ(s1.v13, 0.38f);

    const ExplosionLook s3 = explosion_look(0, seed, 3);
    EXPECT_EQ(s3.v4, static_cast<std::uint32_t>(1.0f + 2.0f * u[4]));
    EXPECT_EQ(s3.v23, static_cast<std::uint32_t>(5.0f + 3.0f * u[14]));
    EXPECT_EQ(s3.v27, 1.4f + 0.4f * u[17]);  // style 3 draws one more, u16

    // Style 0 draws u5 and w3 only when they are used.
    const ExplosionLook s0 = explosion_look(0, seed, 0);
    // Each gate is always drawn, but the value behind it only when the gate opens, so later
    // indices move. With both open, v16 reads u[7], v23 reads u[9] and v24 reads u[10]; with both
    // shut, v16 reads u[6] and v24 reads u[8].
    const bool glint = u[5] < 0.3f;
    std::size_t i = glint ? 7 : 6;
    EXPECT_EQ(s0.v9, glint ? 0.3f + 0.4f * u[6] : 0.0f);
    EXPECT_EQ(s0.v16, 0.85f + 0.35f * u[i]);
    const bool extra = u[i + 1] < 0.35f;
    EXPECT_EQ(s0.v23, extra ? static_cast<std::uint32_t>(2.0f + 2.0f * u[i + 2]) : 0u);
    i += extra ? 3 : 2;
    EXPECT_EQ(s0.v24, 0.5f + 0.4f * u[i]);
  }
}

TEST(ExplosionLook, ValuesStayInTheirRanges) {
  for (std::uint64_t seed = 0; seed < 3000; ++seed) {
    for (std::uint8_t style = 0; style < 4; ++style) {
      const ExplosionLook l = explosion_look(2, seed, style);
      switch (style) {
        case 0:
          EXPECT_TRUE(l.v23 == 0 || l.v23 == 2 || l.v23 == 3);
          EXPECT_TRUE(l.v9 == 0.0f || (l.v9 >= 0.3f && l.v9 < 0.7f));
          // These counts are unsigned, so a zero sum shows that the ones this style does not use
          // were all left at 0.
          EXPECT_EQ(l.v4 + l.v22 + l.v25, 0u);
          break;
        case 1:
          EXPECT_GE(l.v4, 3u);
          EXPECT_LE(l.v4, 5u);
          EXPECT_GE(l.v25, 10u);
          EXPECT_LE(l.v25, 17u);
          EXPECT_EQ(l.v22 + l.v23, 0u);
          break;
        case 2:
          EXPECT_GE(l.v22, 8u);
          EXPECT_LE(l.v22, 13u);
          EXPECT_LT(l.v6, -0.6f);
          EXPECT_EQ(l.v4 + l.v23 + l.v25, 0u);
          break;
        case 3:
          EXPECT_GE(l.v4, 1u);
          EXPECT_LE(l.v4, 2u);
          EXPECT_GE(l.v23, 5u);
          EXPECT_LE(l.v23, 7u);
          EXPECT_GE(l.v5, 10.0f);
          EXPECT_LT(l.v5, 14.0f);
          break;
      }
    }
  }
}

TEST(ExplosionLook, TurbineBlastsBurnBigger) {
  for (std::uint64_t seed = 0; seed < 50; ++seed) {
    for (std::uint8_t style : {0, 1, 3}) {
      const ExplosionLook base = explosion_look(0, seed, style);
      const ExplosionLook l = explosion_look(6, seed, style);
      EXPECT_EQ(l.v16, base.v16 * 1.6f);
      EXPECT_EQ(l.v17, base.v17 * 1.2f);
      EXPECT_EQ(l.v18, 0.06f);
      EXPECT_EQ(l.v19, 9.0f);
      EXPECT_EQ(l.v20, 6.5f);
      EXPECT_EQ(l.v21, 3.6f);
      // Putting the six changed values back and comparing whole looks proves that kind 6 alters
      // nothing else and takes no extra draws.
      ExplosionLook rest = l;
      rest.v16 = base.v16, rest.v17 = base.v17, rest.v18 = base.v18;
      rest.v19 = base.v19, rest.v20 = base.v20, rest.v21 = base.v21;
      EXPECT_EQ(rest, base);
    }
    // Forced style 2 skips the turbine change.
    EXPECT_EQ(explosion_look(6, seed, 2), explosion_look(0, seed, 2));
  }
}

}  // namespace
}  // namespace kor::fx
