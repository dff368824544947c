#include <gtest/gtest.h>

#include "sim/draw/emblem.h"

namespace kor::medals {
namespace {

constexpr Rgba kGold{200, 160, 40, 255}, kMid{120, 100, 30, 255}, kDark{40, 30, 10, 255};

TEST(Emblem, RimCentreTakesTheMiddleColourAndOpacityScalesEverything) {
  EXPECT_EQ(shade_rim({0.0f, 0.0f}, kGold, kMid, kDark, {0.6f, -0.8f}, 1.0f), kMid);
  EXPECT_EQ(shade_rim({0.6f, -0.8f}, kGold, kMid, kDark, {0.6f, -0.8f}, 1.0f), kGold);  // facing the light
  EXPECT_EQ(shade_rim({-0.6f, 0.8f}, kGold, kMid, kDark, {0.6f, -0.8f}, 1.0f), kDark);
  // The inner rim is lit from the other side, then drawn 30 % towards the far colour.
  EXPECT_EQ(shade_inner_rim({-0.6f, 0.8f}, kGold, kMid, kDark, {0.6f, -0.8f}, 1.0f), (Rgba{152, 121, 31, 255}));
  const Rgba none{0, 0, 0, 0};
  EXPECT_EQ(shade_rim({0.3f, 0.2f}, kGold, kMid, kDark, {1.0f, 0.0f}, 0.0f), none);
  EXPECT_EQ(shade_face({0.3f, 0.2f}, kGold, kDark, 0.0f), none);
  EXPECT_EQ(shade_bar({0.0f, -1.9f}, kGold, kDark, 0.0f), none);
  EXPECT_EQ(shade_ribbon({0.0f, -1.5f}, kGold, 0.0f), none);
  EXPECT_EQ(shade_rim({0.0f, 0.0f}, kGold, kMid, kDark, {1.0f, 0.0f}, 0.5f), (Rgba{60, 50, 15, 128}));
}

TEST(Emblem, RibbonBarAndFaceGradients) {
  const Rgba white{255, 255, 255, 255};
  // At the top of the ribbon s = 0: t = 0.08 on the left half, 0.24 on the right.
  EXPECT_EQ(shade_ribbon({-0.1f, -1.9f}, white, 1.0f), (Rgba{235, 235, 235, 255}));
  EXPECT_EQ(shade_ribbon({0.1f, -1.9f}, white, 1.0f), (Rgba{194, 194, 194, 255}));
  EXPECT_EQ(shade_bar({0.0f, -1.98f}, kGold, kDark, 1.0f), kGold);
  EXPECT_EQ(shade_bar({0.0f, -1.5f}, kGold, kDark, 1.0f), kDark);
  EXPECT_EQ(shade_face({0.0f, -0.75f / 0.85f}, kGold, kDark, 1.0f), kGold);
  EXPECT_EQ(shade_face({0.0f, 0.75f / 0.85f}, kGold, kDark, 1.0f), kDark);
}

TEST(Emblem, GlossIsAWarmSpotAndAnOptionalBand) {
  EXPECT_EQ(shade_gloss({-0.36f, -0.42f}, 1.0f, 1.0f, std::nullopt), (Rgba{255, 244, 214, 0}));
  EXPECT_EQ(shade_gloss({-0.36f + 0.7f, -0.42f}, 1.0f, 1.0f, std::nullopt), (Rgba{0, 0, 0, 0}));
  EXPECT_EQ(shade_gloss({0.9f, 0.9f}, 1.0f, 1.0f, std::nullopt), (Rgba{0, 0, 0, 0}));
  const Rgba band = shade_gloss({0.9f, 0.0f}, 1.0f, 1.0f, Streak{0.9f, {1.0f, 0.0f}});
  EXPECT_EQ(band, (Rgba{191, 183, 160, 0}));  // 0.75 on the band's centre line
}

}  // namespace
}  // namespace kor::medals
