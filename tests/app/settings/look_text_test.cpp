/*
 * Checks the text forms of a Look and the match of a Look to its preset. look_to_text and
 * look_from_text are a pair that must round-trip, and the reader reports the first error with its
 * line and column. merge_look_override reads looser text over a base look and never fails: it logs
 * a warning and returns the base, or the base with the fields that apply. exact_quality then tells
 * which preset, if any, a look still equals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "app/settings/look_text.h"
#include "support.h"

namespace kor::tune {
namespace {

class LookText : public ::testing::Test {
 protected:
  void SetUp() override { testing::log_lines().clear(); }
};

// Pins field order, spacing and number style: floats keep a decimal point (1.0), integers have
// none, and the colour is a tuple in parentheses. A field added to Look changes this text.
TEST_F(LookText, CompactFormWritesAll26Fields) {
  EXPECT_EQ(look_to_text(Look{}).value(),
            "(sun_elevation_deg:25.5,sun_azimuth_deg:-146.3,sun_intensity:3.3,"
            "sun_color:(1.0,0.76,0.52),fog_density:0.0021,exposure:1.0,bloom:0.12,msaa:4,"
            "render_scale:1.0,grass_k:160,grass_mode:1,meadow_steps:12,meadow_height:0.6,"
            "tree_detail:2,lod_distance:1.0,shadow_taps:12,shadow_taps_far:6,shadow_size:2048,"
            "smoke_detail:1,gpu_smoke:false,puff_scale:1.0,puff_cap:0.0,puff_lens:false,"
            "lite:false,adaptive:true,debug_skip:0)");
  // Every preset must survive writing and reading with no field changed, so floats have to be
  // written with enough digits.
  for (std::uint32_t q = 0; q < 5; ++q) {
    const Look l = Look::for_quality(Look{}, q);
    const auto back = look_from_text(look_to_text(l).value());
    ASSERT_TRUE(back);
    EXPECT_TRUE(Look::eq(*back, l));
  }
}

// A missing field takes its default, and an unknown one is skipped with its nested value. The
// struct name may be left out but must be right if given. An integer is accepted for a float, but
// not a float for an integer. Positions count from 1: in "(msaa: 4.0)" the 4 is at column 8, and a
// colour with two elements is reported at its closing parenthesis, column 20.
TEST_F(LookText, ReadingRules) {
  struct Case {
    const char* text;
    const char* error;  // empty: reads
    void (*check)(const Look&);
  };
  const std::vector<Case> cases = {
      {"()", "", [](const Look& l) { EXPECT_TRUE(Look::eq(l, Look{})); }},
      {"Look()", "", [](const Look& l) { EXPECT_TRUE(Look::eq(l, Look{})); }},
      {"Tune()", "1:1: Expected struct `Look` but found `Tune`", nullptr},
      {"(msaa: 1)", "",
       [](const Look& l) {
         Look e;
         e.msaa = 1;
         EXPECT_TRUE(Look::eq(l, e));
       }},
      {"(exposure: 2)", "", [](const Look& l) { EXPECT_EQ(l.exposure, 2.0f); }},
      {"(msaa: 4.0)", "1:8: Expected integer", nullptr},
      {"(msaa: -1)", "1:8: Integer is out of bounds", nullptr},
      {"(msaa: 4294967296)", "1:8: Integer is out of bounds", nullptr},
      {"(lite: 1)", "1:8: Expected boolean", nullptr},
      {"(sun_color: (1, 0.5, 0.25))", "",
       [](const Look& l) { EXPECT_EQ(l.sun_color, (std::array<float, 3>{1.0f, 0.5f, 0.25f})); }},
      {"(sun_color: (1, 0.5))", "1:20: Expected a tuple of 3 elements but found 2 elements instead",
       nullptr},
      {"(sun_color: [1, 0.5, 0.25])", "1:13: Expected opening `(`", nullptr},
      {"(extra: (a: [1, (2, 3)]), bloom: +NaN, fog_density: -inf)", "",
       [](const Look& l) {
         // NaN is unequal to itself, so Look::eq could not confirm this look; the fields are
         // checked one by one.
         EXPECT_TRUE(std::isnan(l.bloom));
         EXPECT_EQ(l.fog_density, -std::numeric_limits<float>::infinity());
       }},
      {"(msaa: 1, msaa: 2)", "1:11: Unexpected duplicate field named `msaa` in `Look`", nullptr},
      {"(msaa: 1) (", "1:11: Non-whitespace trailing characters", nullptr},
  };
  for (const Case& c : cases) {
    const auto r = look_from_text(c.text);
    // An empty error marks a text that reads. Only those cases have a check function; for the
    // others it may be null and must not be called.
    if (c.error[0] == '\0') {
      ASSERT_TRUE(r) << c.text << ": " << r.error().to_string();
      c.check(*r);
    } else {
      ASSERT_FALSE(r) << c.text;
      EXPECT_EQ(r.error().to_string(), c.error);
    }
  }
}

TEST_F(LookText, DebugLine) {
  Look l;
  // Small enough to be written with an exponent, 2e-5, in the debug line. That line also differs
  // from the stored form by its spaces and the square brackets round the colour.
  l.fog_density = 0.00002f;
  EXPECT_EQ(look_debug(l),
            "Look { sun_elevation_deg: 25.5, sun_azimuth_deg: -146.3, sun_intensity: 3.3, "
            "sun_color: [1.0, 0.76, 0.52], fog_density: 2e-5, exposure: 1.0, bloom: 0.12, "
            "msaa: 4, render_scale: 1.0, grass_k: 160, grass_mode: 1, meadow_steps: 12, "
            "meadow_height: 0.6, tree_detail: 2, lod_distance: 1.0, shadow_taps: 12, "
            "shadow_taps_far: 6, shadow_size: 2048, smoke_detail: 1, gpu_smoke: false, "
            "puff_scale: 1.0, puff_cap: 0.0, puff_lens: false, lite: false, adaptive: true, "
            "debug_skip: 0 }");
}

// The override is a list of fields without outer parentheses. An unknown field costs only itself,
// but a value that does not fit drops everything: "exposure: 3, msaa: 4.0" leaves exposure at its
// old value too.
TEST_F(LookText, OverridesApplyWholeOrNotAtAll) {
  // A preset rather than Look{}, which equals none of the presets, so falling back to the defaults
  // instead of the base would be noticed.
  const Look base = Look::for_quality(Look{}, 3);
  struct Case {
    const char* text;
    const char* warning;  // empty: no warning
    void (*change)(Look&);
  };
  // Unlike look_from_text, a repeated field is allowed and the last one wins, and a colour may
  // stand in square brackets. Error positions count in the text once wrapped in parentheses:
  // "msaa:" becomes "(msaa:)", whose closing one is at column 7. The largest finite float,
  // 3.4028235e38, is taken and 1e39 is refused, while a written -inf is accepted.
  const std::vector<Case> cases = {
      {"msaa: 1, lite: true", "",
       [](Look& l) {
         l.msaa = 1;
         l.lite = true;
       }},
      {"msaa: 1, msaa: 2", "", [](Look& l) { l.msaa = 2; }},
      {"exposure: 2", "", [](Look& l) { l.exposure = 2.0f; }},
      {"sun_color: [0.5, 0.25, 1]", "", [](Look& l) { l.sun_color = {0.5f, 0.25f, 1.0f}; }},
      {"msaaa: 1", "look override msaaa: 1: no field msaaa; the other fields apply", [](Look&) {}},
      {"", "look override : not a struct; the look stays as it was", [](Look&) {}},
      {"(msaa: 1)", "look override (msaa: 1): not a struct; the look stays as it was", [](Look&) {}},
      {"4", "look override 4: not a struct; the look stays as it was", [](Look&) {}},
      {"exposure: 3, msaa: 4.0",
       "look override exposure: 3, msaa: 4.0: Expected an unsigned 32-bit integer but found the "
       "float 4.0 instead; the look stays as it was",
       [](Look&) {}},
      {"sun_color: (1, 2)",
       "look override sun_color: (1, 2): Expected a tuple of 3 numbers but found a sequence "
       "instead; the look stays as it was",
       [](Look&) {}},
      {"lite: 1", "look override lite: 1: Expected a boolean but found the integer 1 instead; the look stays as it was",
       [](Look&) {}},
      {"msaa:", "look override msaa:: 1:7: Unexpected char ')'; the look stays as it was", [](Look&) {}},
      {"exposure: 1e39", "look override exposure: 1e39: number out of range for a 32-bit float; the look stays as it was", [](Look&) {}},
      {"exposure: 3.4028235e38", "", [](Look& l) { l.exposure = 3.4028235e38f; }},
      {"exposure: -inf", "", [](Look& l) { l.exposure = -std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    testing::log_lines().clear();
    // A change function with an empty body means the base must come back untouched.
    Look expected = base;
    c.change(expected);
    EXPECT_TRUE(Look::eq(merge_look_override(base, c.text, "KOR_LOOK"), expected)) << c.text;
    if (c.warning[0] == '\0') {
      EXPECT_TRUE(testing::log_lines().empty()) << c.text;
    } else {
      ASSERT_EQ(testing::log_lines().size(), 1u) << c.text;
      // The warning starts with the source name passed in, here KOR_LOOK, so the log tells where
      // the bad text came from.
      EXPECT_EQ(testing::log_lines()[0], std::string("WARN kor_app::tune: KOR_LOOK: ") + c.warning);
    }
  }
}

TEST_F(LookText, ExactQuality) {
  // An unusual sun intensity and grass mode in the base must not keep its presets from being
  // recognised.
  Look base;
  base.sun_intensity = 7.0f;
  base.grass_mode = 3;
  for (std::uint32_t q = 0; q < 5; ++q) {
    Look l = Look::for_quality(base, q);
    EXPECT_EQ(exact_quality(l), q);
    // msaa does not count towards the match, whereas render_scale does: at nine tenths of its
    // value the look belongs to no preset.
    l.msaa = 1;
    EXPECT_EQ(exact_quality(l), q);
    l.render_scale *= 0.9f;
    EXPECT_EQ(exact_quality(l), std::nullopt);
  }
  EXPECT_EQ(exact_quality(Look{}), std::nullopt);  // smoke 1 where the high preset has 2
  // One NaN field is enough to rule out a match, since a look holding it does not even equal
  // itself.
  Look nan = Look::for_quality(Look{}, 2);
  nan.bloom = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(exact_quality(nan), std::nullopt);
  EXPECT_FALSE(Look::eq(nan, nan));
  Look bit = Look::for_quality(Look{}, 2);
  // Moves the distance by the smallest step a float can make; the comparison has no tolerance, so
  // even this ends the match.
  bit.lod_distance = std::nextafter(bit.lod_distance, 2.0f);
  EXPECT_EQ(exact_quality(bit), std::nullopt);
}

}  // namespace
}  // namespace kor::tune
