// The meadow's blade texture: its mip chain, the empty texels, tufts across the tile's edges and
// the clouds' field carried in alpha.
#include <gtest/gtest.h>

#include <vector>

#include "render/ground/meadow.h"

namespace kor::render::meadow {
namespace {

std::vector<float> ramp() {
  std::vector<float> c(std::size_t{kSide} * kSide);
  for (std::size_t i = 0; i < c.size(); ++i) c[i] = static_cast<float>(i % 256) / 255.0f;
  return c;
}

TEST(MeadowBlades, MipChainHalvesToOneTexel) {
  const auto levels = build(ramp());
  ASSERT_EQ(levels.size(), std::size_t{kLevels});
  for (int l = 0; l < kLevels; ++l) {
    const std::size_t side = std::size_t{256} >> l;
    EXPECT_EQ(levels[l].size(), 4 * side * side) << "level " << l;
  }
  EXPECT_EQ(build(ramp()), levels);  // built the same every time
}

TEST(MeadowBlades, EmptyTexelsAndCoveredOnes) {
  const std::vector<float> clouds = ramp();
  const auto levels = build(clouds);
  const auto& top = levels[0];
  std::size_t empty = 0, covered = 0;
  for (std::size_t n = 0; n < clouds.size(); ++n) {
    const std::uint8_t* t = &top[4 * n];
    EXPECT_EQ(t[3], static_cast<std::uint8_t>(clouds[n] * 255.0f + 0.5f));
    if (t[0] == 0) {
      // No blade: height and tint half way (0.5 x 255 + 0.5 truncates to 128).
      if (t[1] == 128 && t[2] == 128) ++empty;
    } else {
      ++covered;
    }
  }
  // A meadow, not a lawn: plenty of both.
  EXPECT_GT(empty, clouds.size() / 10);
  EXPECT_GT(covered, clouds.size() / 10);
}

TEST(MeadowBlades, TuftsContinueAcrossTheEdges) {
  const auto levels = build({});
  const auto& top = levels[0];
  auto col_cover = [&](int x) {
    int n = 0;
    for (int y = 0; y < kSide; ++y) n += top[4 * (std::size_t{static_cast<std::size_t>(y)} * kSide + x)] > 0;
    return n;
  };
  auto row_cover = [&](int y) {
    int n = 0;
    for (int x = 0; x < kSide; ++x) n += top[4 * (std::size_t{static_cast<std::size_t>(y)} * kSide + x)] > 0;
    return n;
  };
  // The edge columns and rows are as covered as any: nothing is cut at the tile's border.
  EXPECT_GT(col_cover(0), kSide / 10);
  EXPECT_GT(col_cover(kSide - 1), kSide / 10);
  EXPECT_GT(row_cover(0), kSide / 10);
  EXPECT_GT(row_cover(kSide - 1), kSide / 10);
  // Alpha stays zero without a cloud field.
  for (std::size_t n = 0; n < top.size() / 4; ++n) ASSERT_EQ(top[4 * n + 3], 0);
}

}  // namespace
}  // namespace kor::render::meadow
