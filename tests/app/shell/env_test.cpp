// The start-up decisions read from the environment.
#include <gtest/gtest.h>

#include <cmath>

#include "app/settings/switches.h"
#include "app/shell/gpu_state.h"
#include "app/shell/headless.h"
#include "app/shell/run.h"
#include "support.h"

namespace kor::app {
namespace {

using test::ScopedEnv;
using Opt = std::optional<std::string>;

TEST(RunChoice, FollowsTheSwitches) {
  struct Case {
    Opt headless, capture, exp, window;
    bool want;
  };
  const Case cases[] = {
      {{}, {}, {}, {}, false},
      {"0", {}, {}, {}, false},
      {"", {}, {}, {}, true},  // an empty value is not "0"
      {"1", {}, {}, "1", true},
      {{}, "shot.png", {}, {}, true},
      {{}, "shot.png", {}, "1", false},
      {{}, "shot.png", {}, "0", true},
      {{}, {}, "clip.mp4", "", false},
      {{}, {}, "clip.mp4", {}, true},
      {"0", {}, {}, "1", false},
  };
  for (const Case& c : cases) {
    ScopedEnv a("KOR_HEADLESS", c.headless), b("KOR_CAPTURE", c.capture), d("KOR_EXPORT", c.exp),
        w("KOR_WINDOW", c.window);
    EXPECT_EQ(env::headless_wanted(), c.want) << c.headless.value_or("-") << " " << c.capture.value_or("-")
                                         << " " << c.exp.value_or("-") << " " << c.window.value_or("-");
  }
}

TEST(RunChoice, TextThatIsNotUnicodeCountsAsUnset) {
  ScopedEnv a("KOR_HEADLESS", std::nullopt), b("KOR_EXPORT", std::nullopt);
  ScopedEnv c("KOR_CAPTURE", std::string("\xff\xfe"));
  EXPECT_FALSE(env::headless_wanted());
}

TEST(WindowSize, ParsesWidthThenHeight) {
  struct Case {
    const char* text;
    double w, h;
  };
  const Case cases[] = {
      {"800x600", 800, 600},      {"1280.5x720", 1280.5, 720}, {"800X600", 1440, 810},
      {"800x", 1440, 810},        {" 800x600", 1440, 810},     {"x600", 1440, 810},
      {"800x600x2", 1440, 810},   {"", 1440, 810},
      // Sides that are not finite and above 0.
      {"0x0", 1440, 810},         {"-1x-1", 1440, 810},        {"nanxnan", 1440, 810},
      {"800xinf", 1440, 810},     {"1e400x5", 1440, 810},      {"1e308x1e308", 1e308, 1e308},
  };
  for (const Case& c : cases) {
    ScopedEnv value("KOR_SIZE", c.text);
    const auto [w, h] = env_size();
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
  ScopedEnv unset("KOR_SIZE", std::nullopt);
  EXPECT_EQ(env_size(), std::make_pair(1440.0, 810.0));
}

TEST(LoseList, SortedAndCutAtTheFirstBadPiece) {
  struct Case {
    const char* text;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"30, 5,12", {5, 12, 30}}, {"30,x,5", {30}}, {"", {}}, {"5,20", {5, 20}},
      {"nan,3", {}},             {"0.5", {0.5}},
  };
  for (const Case& c : cases) EXPECT_EQ(env::parse_lose_list(c.text), c.want) << c.text;
}

TEST(OffscreenSize, ScaleAndRounding) {
  struct Case {
    Opt scale;
    double w, h;
    std::uint32_t pw, ph;
  };
  const Case cases[] = {
      {{}, 1440, 810, 2880, 1620}, {"1.5", 1000, 700, 1500, 1050}, {"0", 1000, 700, 2000, 1400},
      {"-2", 10, 10, 20, 20},      {"word", 10, 10, 20, 20},        {"0.2", 1, 1, 1, 1},
      {"1", 320, 180, 320, 180},   {"2.5", 0.5, 0.3, 1, 1},
      // Not finite: the default too.
      {"inf", 10, 10, 20, 20},     {"nan", 10, 10, 20, 20},         {"-inf", 10, 10, 20, 20},
      {"1e400", 10, 10, 20, 20},
      // Tiny scales rise to a thousandth of a pixel a point.
      {"1e-10", 16000, 9000, 16, 9},  {"1e-40", 16000, 9000, 16, 9}, {"0.0001", 16000, 9000, 16, 9},
      {"0.001", 16000, 9000, 16, 9},  {"0.002", 16000, 9000, 32, 18},
      // A product past 32 bits keeps its shape: only the larger side meets the bound.
      {"1e308", 320, 180, 4294967295u, 2415919103u}, {"1e300", 1e12, 4, 4294967295u, 1},
  };
  for (const Case& c : cases) {
    const double s = parse_scale(c.scale);
    EXPECT_EQ(pixel_size(c.w, c.h, s), std::make_pair(c.pw, c.ph)) << c.scale.value_or("-");
  }
  EXPECT_EQ(pixel_size(std::nan(""), 4, 1).first, 1u);
  EXPECT_EQ(pixel_size(1e12, 4, 1).first, 4294967295u);
}

// A target past the GPU's largest texture is brought within it with its aspect kept.
TEST(OffscreenSize, BroughtWithinTheLargestTexture) {
  struct Case {
    std::uint32_t w, h, pw, ph;
  };
  const Case cases[] = {
      {17280, 9720, 16384, 9216}, {20000, 10, 16384, 8}, {4294967295u, 4294967295u, 16384, 16384},
      {1, 40000, 1, 16384},       {16384, 16384, 16384, 16384}, {320, 180, 320, 180}, {0, 0, 1, 1},
  };
  for (const Case& c : cases)
    EXPECT_EQ(bringup::fit_pixels(c.w, c.h, 16384), std::make_pair(c.pw, c.ph)) << c.w << "x" << c.h;
  EXPECT_EQ(bringup::fit_within(1280.5, 720, 16384), std::make_pair(1280.5, 720.0));
  EXPECT_EQ(bringup::fit_within(1e308, 1e308, 16384), std::make_pair(16384.0, 16384.0));
  // The huge scale's picture of a 320 x 180 shape, brought within the texture: still 16:9.
  const auto [px, py] = pixel_size(320, 180, 1e308);
  EXPECT_EQ(bringup::fit_pixels(px, py, 16384), std::make_pair(16384u, 9216u));
}

// Both runs start from a size within the largest window, its shape kept.
TEST(OffscreenSize, TheLargestWindowBoundsThePoints) {
  struct Case {
    double w, h, fw, fh;
  };
  const Case cases[] = {{1e308, 1e308, 16384, 16384}, {20000, 10000, 16384, 8192}, {800, 600, 800, 600},
                        {16384, 9216, 16384, 9216},   {1e308, 1, 16384, 1}};
  for (const Case& c : cases)
    EXPECT_EQ(within_largest_window({c.w, c.h}), std::make_pair(c.fw, c.fh)) << c.w << "x" << c.h;
}

// The start's display density class: 0 sparse, 1 dense, 2 undecided (the settings' sample count
// stands only with KOR_LOOK). A TV counts its pixels as denser, from a scale of about 1.29 on
// where a desk's display needs about 1.953; without a window the scale is the default 1.
TEST(DenseDisplay, ByScaleTvAndTheLookSwitch) {
  struct Case {
    bool tv;
    double scale;
    int unset, set;  // KOR_LOOK unset, set
  };
  const Case cases[] = {
      {false, 1.0, 0, 0}, {false, 1.3, 0, 0}, {false, 1.9, 0, 0}, {false, 1.95, 1, 1}, {false, 2.0, 2, 1},
      {true, 1.0, 0, 0},  {true, 1.28, 0, 0}, {true, 1.3, 2, 1},  {true, 1.9, 2, 1},   {true, 2.0, 2, 1},
  };
  for (const Case& c : cases) {
    for (const bool look : {false, true}) {
      ScopedEnv headless("KOR_HEADLESS", c.tv ? Opt("1") : std::nullopt), tv("KOR_TV", c.tv ? Opt("2") : std::nullopt),
          given("KOR_LOOK", look ? Opt("msaa: 4") : std::nullopt);
      env::reset_for_tests();
      ASSERT_EQ(env::tv_step(), c.tv ? 2 : 1);
      EXPECT_EQ(bringup::dense_display(true, c.scale, 1.0), look ? c.set : c.unset)
          << "tv " << c.tv << ", scale " << c.scale << ", KOR_LOOK " << look;
      // Without a window the default scale decides, which is sparse on a TV too.
      EXPECT_EQ(bringup::dense_display(false, c.scale, 1.0), 0) << "tv " << c.tv << ", scale " << c.scale;
    }
  }
  env::reset_for_tests();
}

}  // namespace
}  // namespace kor::app
