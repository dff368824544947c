/*
 * Checks how the quality presets fill a Look and how a Look is read back as a preset.
 * Look::for_quality writes a preset's columns over a base look; Look::preset_index then recognises
 * an exact match, while Look::quality gives a class even to looks that match none. Look::eq is
 * tested last, on the floats where comparing by value and comparing bytes disagree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "render/look.h"

namespace kor::render {
namespace {

TEST(Look, PresetColumns) {
  struct Row {
    std::uint32_t index;
    std::uint32_t msaa, grass_k, meadow_steps, tree_detail, shadow_taps, shadow_taps_far, shadow_size, smoke_detail;
    float render_scale, lod_distance, puff_scale, puff_cap;
    bool puff_lens, lite;
  };
  // Values are positional, so a reordered field in Row needs every line here reordered too. Index
  // 7 repeats the columns of 4: an index past the last preset is clamped, and reads back as 4.
  const Row rows[] = {
      {0, 1, 50, 6, 0, 1, 1, 1024, 0, 0.6f, 0.4f, 0.5f, 0.35f, true, true},
      {1, 1, 50, 6, 0, 4, 1, 1024, 0, 0.8f, 0.6f, 0.5f, 0.35f, true, false},
      {2, 4, 100, 8, 1, 8, 4, 2048, 1, 1.0f, 0.8f, 0.5f, 0.35f, true, false},
      {3, 4, 160, 12, 2, 12, 6, 2048, 2, 1.0f, 1.0f, 1.0f, 0.0f, false, false},
      {4, 4, 240, 16, 2, 12, 12, 4096, 2, 1.0f, 1.6f, 1.0f, 0.0f, false, false},
      {7, 4, 240, 16, 2, 12, 12, 4096, 2, 1.0f, 1.6f, 1.0f, 0.0f, false, false},
  };
  Look base;
  base.sun_intensity = 9.0f;  // a non-preset field the presets must keep
  base.debug_skip = 8;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.index);
    const Look l = Look::for_quality(base, r.index);
    EXPECT_EQ(l.msaa, r.msaa);
    EXPECT_EQ(l.grass_k, r.grass_k);
    EXPECT_EQ(l.meadow_steps, r.meadow_steps);
    EXPECT_EQ(l.tree_detail, r.tree_detail);
    EXPECT_EQ(l.shadow_taps, r.shadow_taps);
    EXPECT_EQ(l.shadow_taps_far, r.shadow_taps_far);
    EXPECT_EQ(l.shadow_size, r.shadow_size);
    EXPECT_EQ(l.smoke_detail, r.smoke_detail);
    EXPECT_EQ(l.render_scale, r.render_scale);
    EXPECT_EQ(l.lod_distance, r.lod_distance);
    EXPECT_EQ(l.puff_scale, r.puff_scale);
    EXPECT_EQ(l.puff_cap, r.puff_cap);
    EXPECT_EQ(l.puff_lens, r.puff_lens);
    EXPECT_EQ(l.lite, r.lite);
    EXPECT_EQ(l.sun_intensity, 9.0f);
    EXPECT_EQ(l.debug_skip, 8u);
    EXPECT_EQ(Look::preset_index(l), std::min(r.index, 4u));
    EXPECT_EQ(Look::quality(l), std::min(r.index, 4u));
  }
}

TEST(Look, ClassAndPresetIndexOfNearPresets) {
  const Look defaults;
  const Look high = Look::for_quality(defaults, 3);
  // Differs from preset 2 in two preset columns, so no index matches, yet the class stays 2.
  Look medium_scaled = Look::for_quality(defaults, 2);
  medium_scaled.msaa = 1;
  medium_scaled.render_scale = 0.75f;
  Look very_low_taps = Look::for_quality(defaults, 0);
  very_low_taps.shadow_taps = 2;
  // Only lite separates this look from the one above, and it moves the class from 0 to 3.
  Look very_low_taps_full = very_low_taps;
  very_low_taps_full.lite = false;
  Look nan_sun = high;
  nan_sun.sun_elevation_deg = std::numeric_limits<float>::quiet_NaN();
  Look nan_lite = nan_sun;
  nan_lite.lite = true;
  // The three fields changed below lie outside the preset columns, so the look still counts as
  // preset 1.
  Look tinted = Look::for_quality(defaults, 1);
  tinted.fog_density = 0.5f;
  tinted.gpu_smoke = true;
  tinted.adaptive = false;

  struct Case {
    const char* name;
    Look look;
    std::optional<std::uint32_t> index;
    std::uint32_t quality;
  };
  const Case cases[] = {
      {"default", defaults, std::nullopt, 3},
      {"high", high, 3u, 3},
      {"medium, other msaa and scale", medium_scaled, std::nullopt, 2},
      {"very low, other taps", very_low_taps, std::nullopt, 0},
      {"same without lite", very_low_taps_full, std::nullopt, 3},
      {"nan sun", nan_sun, std::nullopt, 3},
      {"nan sun, lite", nan_lite, std::nullopt, 0},
      {"low with its own haze", tinted, 1u, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Look::preset_index(c.look), c.index);
    EXPECT_EQ(Look::quality(c.look), c.quality);
  }
  // NaN is unequal even to itself, so eq is false for a look against its own copy, and
  // preset_index finds no match for nan_sun although its preset columns are those of 3.
  EXPECT_FALSE(Look::eq(nan_sun, nan_sun));
  // The high preset differs from the default look in smoke detail alone.
  Look back = high;
  back.smoke_detail = 1;
  EXPECT_TRUE(Look::eq(back, defaults));
}

// 0.0f and -0.0f differ in their sign bit but compare equal, so a bytewise comparison would fail
// here. The debug_skip step shows that fields outside the presets count as well.
TEST(Look, EqualityTreatsSignedZerosAlike) {
  Look a, b;
  a.bloom = 0.0f;
  b.bloom = -0.0f;
  EXPECT_TRUE(Look::eq(a, b));
  b.debug_skip = 1;
  EXPECT_FALSE(Look::eq(a, b));
}

}  // namespace
}  // namespace kor::render
