/*
 * Checks the value noise, its octave sum and the cloud cover and wind built on it. Pinned values
 * catch any change in the arithmetic, while sweeps check ranges and rebuild the formulas from
 * `noise::value2d` to compare with the functions themselves. Sweeps that test a condition count
 * how often it held, so they cannot pass without having met it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/common/noise.h"
#include "sim/weather/weather.h"

namespace kor {
namespace {

TEST(Noise, PinnedValuesAndLatticeIdentity) {
  EXPECT_EQ(noise::hash12(3.0, 5.0), 0.049422195563693094);
  // At whole coordinates the interpolation must return the corner's hash exactly. The negative
  // pair also shows that the cell is found by flooring, not by cutting towards zero.
  EXPECT_EQ(noise::value2d(3.0, 5.0), noise::hash12(3.0, 5.0));
  EXPECT_EQ(noise::value2d(-4.0, -9.0), noise::hash12(-4.0, -9.0));
  EXPECT_EQ(noise::value2d(0.37, -1.62), 0.5090159800059475);
  EXPECT_EQ(noise::value2d(-12.25, 7.5), 0.3212620276167115);
  // The first coordinate enters the hash twice.
  EXPECT_NE(noise::value2d(0.37, -1.62), noise::value2d(-1.62, 0.37));
}

TEST(Noise, RangeContinuityAndFlatLatticeSlope) {
  // The steps of 0.71 and 0.67 land at varied places inside the cells. The hash stays below 1, but
  // the blended value is allowed to reach it.
  for (double x = -20.3; x < 20.0; x += 0.71) {
    for (double z = -20.9; z < 20.0; z += 0.67) {
      const double h = noise::hash12(std::floor(x), std::floor(z));
      EXPECT_GE(h, 0.0);
      EXPECT_LT(h, 1.0);
      const double v = noise::value2d(x, z);
      EXPECT_GE(v, 0.0);
      EXPECT_LE(v, 1.0);
    }
  }
  for (double x : {-3.0, 0.0, 4.0}) {
    const double z = 2.3;
    EXPECT_NEAR(noise::value2d(x - 1e-9, z), noise::value2d(x, z), 1e-8);
    // Interpolation has to level out at cell borders. Plain linear blending would be continuous
    // too, but its slope here would be the difference between two corner hashes, far above 1e-4.
    const double slope = (noise::value2d(x + 1e-6, z) - noise::value2d(x, z)) / 1e-6;
    EXPECT_NEAR(slope, 0.0, 1e-4);
  }
}

TEST(Noise, FloorMatchesTheLibrary) {
  // From 2^52 on every double is whole, so the values about it test where a fraction can still
  // exist. 1e15 and 1e300 lie on either side of the 64-bit integer range, which matters to a floor
  // made by conversion.
  const double cases[] = {0.0,    -0.0,    0.5,      -0.5,      1.0,   -1.0,   2.999999999,  -2.000000001,
                          1e15,   -1e15,   4.5e15,   -4.5e15,   1e300, -1e300, 0x1p52 + 0.5, -(0x1p52 - 0.5),
                          1e-300, -1e-300, INFINITY, -INFINITY, NAN};
  for (double v : cases) {
    const double want = std::floor(v);
    const double got = noise::floor(v);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got));
    } else {
      EXPECT_EQ(got, want) << v;
      // 0.0 and -0.0 compare equal, so the sign bit is checked separately.
      EXPECT_EQ(std::signbit(got), std::signbit(want)) << v;
    }
  }
}

TEST(Noise, OctaveSum) {
  // With no octaves both the sum and the total weight are 0, and 0 / 0 is NaN.
  EXPECT_TRUE(std::isnan(noise::fbm(1.0, 2.0, 0)));
  EXPECT_EQ(noise::fbm(1.3, -2.7, 1), noise::value2d(1.3, -2.7));
  EXPECT_EQ(noise::fbm(1.3, -2.7, 4), 0.618058990623404);
  const double a = noise::value2d(1.3, -2.7);
  // Each octave scales the previous coordinates by 2.03 and then shifts them: x goes from 1.3 to
  // 4.339, z from -2.7 to 3.719. The third applies the same step to the second's result.
  const double b = noise::value2d(1.3 * 2.03 + 1.7, -2.7 * 2.03 + 9.2);
  const double c = noise::value2d((1.3 * 2.03 + 1.7) * 2.03 + 1.7, (-2.7 * 2.03 + 9.2) * 2.03 + 9.2);
  // The weights 0.5, 0.25 and 0.125 add up to 0.875, and dividing by that keeps the sum within 0
  // to 1. The comparison is exact, so the order of the additions matters.
  EXPECT_EQ(noise::fbm(1.3, -2.7, 3), ((a * 0.5 + b * 0.25) + c * 0.125) / 0.875);
}

TEST(Noise, CloudCoverFollowsItsTwoNoises) {
  EXPECT_EQ(noise::cloud_cover(10.0, -20.0, 30.0), 0.0009953855007855505);
  EXPECT_EQ(noise::cloud_cover(-100.0, 50.0, 0.0), 0.1675907868867645);
  int clear = 0, full = 0;
  for (double x = -260.0; x <= 260.0; x += 13.0) {
    for (double z = -260.0; z <= 260.0; z += 11.0) {
      const double t = 40.0;
      // Time shifts the sampling point against the wind axis, so the pattern itself travels along
      // it, at 0.15 / 0.017 or about 8.8 units of distance per unit of time.
      const double u = x * 0.017 + (-0.8211092467307137 * t) * 0.15;
      const double w = z * 0.017 + (0.5707710617518376 * t) * 0.15;
      // The mix becomes cover between two thresholds: 0.5 and below is clear sky, 0.82 and above
      // is full cover.
      const double mix = noise::value2d(u * 2.3 + 3.1, w * 2.3 + 1.7) * 0.35 + noise::value2d(u, w) * 0.65;
      const double c = noise::cloud_cover(x, z, t);
      if (mix <= 0.5) {
        EXPECT_EQ(c, 0.0);
        ++clear;
      }
      if (mix >= 0.82) {
        EXPECT_EQ(c, 1.0);
        ++full;
      }
      EXPECT_GE(c, 0.0);
      EXPECT_LE(c, 1.0);
    }
  }
  EXPECT_GT(clear, 0);
  EXPECT_GT(full, 0);
}

TEST(Wind, PinnedValues) {
  const glm::vec2 calm = weather::wind_vector(0.0f, 0.0f, 0.0);
  // This pair has a length of 8, the lowest wind speed; the gust below comes to about 11.4.
  EXPECT_FLOAT_EQ(calm.x, 6.632846355438232f);
  EXPECT_FLOAT_EQ(calm.y, -4.472733974456787f);
  const glm::vec2 gust = weather::wind_vector(10.0f, -30.0f, 12.5);
  EXPECT_FLOAT_EQ(gust.x, 9.453886032104492f);
  EXPECT_FLOAT_EQ(gust.y, -6.451844692230225f);
}

TEST(Wind, SpeedAndDirectionBounds) {
  // The angle of the mean wind, about -0.61 rad. It lies far from ±pi, so subtracting it from a
  // direction within 0.09 rad needs no wrapping.
  const double axis = std::atan2(-0.57077104, 0.82110924);
  int calm = 0;
  for (int n = 0; n < 4000; ++n) {
    // 37 and 53 share no factor with 520, so x and z each run through all 520 whole values from
    // -260 to 259 before repeating.
    const auto x = static_cast<float>((n * 37) % 520 - 260);
    const auto z = static_cast<float>((n * 53) % 520 - 260);
    const double t = n * 0.73;
    const glm::vec2 w = weather::wind_vector(x, z, t);
    const double speed = std::hypot(static_cast<double>(w.x), static_cast<double>(w.y));
    EXPECT_GE(speed, 8.0 - 1e-5);
    EXPECT_LE(speed, 20.0 + 1e-5);
    const double turn = std::atan2(static_cast<double>(w.y), static_cast<double>(w.x)) - axis;
    EXPECT_LE(std::fabs(turn), 0.09 + 1e-6);
    // Where the gust value is at most 0.5 the speed is exactly 8.
    const double f = 1.6 * t;
    // The same two-noise mix as the cloud cover, with positions scaled by 0.7 and time by 1.6, so
    // gusts do not line up with the clouds.
    const double gx = static_cast<double>(x) * 0.7 * 0.017 + (-0.82110924673071373 * f) * 0.15;
    const double gz = static_cast<double>(z) * 0.7 * 0.017 + (0.57077106175183756 * f) * 0.15;
    const double v = 0.65 * noise::value2d(gx, gz) + 0.35 * noise::value2d(2.3 * gx + 3.1, 2.3 * gz + 1.7);
    if (v <= 0.5) {
      EXPECT_NEAR(speed, 8.0, 1e-5);
      ++calm;
    }
  }
  EXPECT_GT(calm, 0);
}

}  // namespace
}  // namespace kor
