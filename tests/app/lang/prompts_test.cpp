/*
 * Checks the finished sentences built from translated templates: button prompts, objective lines,
 * camera names and progress counters. English cases compare whole strings, which fixes rounding
 * and clamping as well as wording. Cases in other languages mostly check for parts or compare with
 * the lookup, so a translation can be reworded without breaking them.
 */
#include <cmath>
#include <limits>
#include <string>

#include "app/lang/prompts.h"
#include "lang_fixture.h"

namespace {

using namespace kor::lang;

TEST_F(LangTest, ButtonPrompts) {
  EXPECT_EQ(press_button(0), "Press \uE100.");
  EXPECT_EQ(press_button(9), "Press \uE109.");
  // Glyphs don't simply follow the index: 9 gives U+E109, but 12 gives U+E10A.
  EXPECT_EQ(press_button(12), "Press \uE10A.");
  EXPECT_EQ(fire_prompt(), "Guns live. Hold \uE107. Bring down the dummy in front.");
  EXPECT_EQ(jump_prompt(), "One more trick. She jumps. Tap \uE101.");
  EXPECT_EQ(switch_target_prompt(), "To switch target, press \uE104 or \uE105. Press \uE105 now, to the right dummy.");
  use(Lang::De);
  EXPECT_NE(kick_prompt().find("\uE100"), std::string::npos);
  EXPECT_NE(rockets_prompt().find("\uE106"), std::string::npos);
  // A leftover "{button}" would mean that the translated template was never filled.
  EXPECT_EQ(kick_prompt().find("{button}"), std::string::npos);
}

// Distances are rounded to whole metres: 241.6 reads 242 and 9.5 reads 10. For kind 4 the flag
// chooses between the spotter and the guns.
TEST_F(LangTest, ObjectiveLines) {
  EXPECT_EQ(objective_line(0, 241.6f, ClockSide{12}, false),
            "The ridge: 242 m, ahead. Get on it to start the clock.");
  EXPECT_EQ(objective_line(4, 80.0f, ClockSide{6}, true),
            "The spotter: 80 m, your six. Down it before the guns find you.");
  EXPECT_EQ(objective_line(4, 80.0f, ClockSide{7}, false), "The guns: 80 m, seven o'clock. Hunt them down.");
  EXPECT_EQ(objective_line(1, 9.5f, ClockSide{0}, false), "Objective: 10 m, eleven o'clock.");
  use(Lang::Fr);
  const std::string fr = objective_line(1, 50.0f, ClockSide{6}, false);
  EXPECT_NE(fr.find(tc("direction, said", "your six")), std::string::npos);
  // Without this the check above could pass on the English fallback.
  EXPECT_NE(tc("direction, said", "your six"), "your six");
  EXPECT_EQ(objective_line_in_english(1, 50.0f, ClockSide{6}, false), "Objective: 50 m, your six.");
}

TEST_F(LangTest, CameraModes) {
  use(Lang::De);
  EXPECT_EQ(camera_mode_name(1), "Action");  // no entry: English everywhere
  EXPECT_EQ(camera_mode_blurb(1), "Low among the fight");
  EXPECT_EQ(camera_mode_name(2), tc("camera", "Cinema"));
  EXPECT_NE(camera_mode_name(0), "Helicopter");
  EXPECT_EQ(drone_label(), "Drohne");
}

// Counts and times are cut, not rounded: 2.99 gives 2 and 125.9 s gives 2:05. Negative values and
// NaN become 0, and 1e12 stops at the largest 32-bit count. Minutes run past 59, so 3600 s is
// 60:00.
TEST_F(LangTest, Counters) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::uint8_t kind, sub;
    float value, target;
    std::string_view want;
  };
  const Case main_cases[] = {
      {0, 0, 125.9f, 180.0f, "Held 2:05/3:00"},
      {0, 0, -4.0f, 3600.0f, "Held 0:00/60:00"},
      {1, 1, 2.0f, 6.0f, "Brawlers 2/6"},
      {1, 2, 1.0f, 2.0f, "Guns 1/2"},
      {1, 3, 3.0f, 4.0f, "Heavies 3/4"},
      {1, 0, -3.0f, 5.0f, "Targets 0/5"},
      {1, 9, nan, 1e12f, "Targets 0/4294967295"},
      {3, 0, 2.99f, 3.0f, "Buried wrecks 2/3"},
  };
  for (const auto& c : main_cases) EXPECT_EQ(objective_counter(c.kind, c.sub, c.value, c.target), c.want);
  EXPECT_EQ(objective_counter(1, 1, 2u, 6u), "Brawlers 2/6");
  // Hull fractions are rounded to percent, 0.456 to 46. Sub 8 has a sentence of its own without
  // numbers.
  const Case extra_cases[] = {
      {0, 0, 0.456f, 0.5f, "Hull 46 %/50 %"},
      {1, 0, 61.0f, 90.0f, "Time 1:01 (within 1:30)"},
      {2, 1, 1.0f, 2.0f, "Overheats 1 (max 2)"},
      {3, 7, 4.0f, 5.0f, "Shells taken 4 (max 5)"},
      {2, 8, 0.0f, 1.0f, "The guns found their range first"},
      {3, 8, 1.0f, 1.0f, "Drone down in time"},
      {2, 9, 2.0f, 3.0f, "Buildings down 2/3"},
  };
  for (const auto& c : extra_cases) EXPECT_EQ(objective_counter_extra(c.kind, c.sub, c.value, c.target), c.want);
  use(Lang::Es);
  EXPECT_EQ(objective_counter(1, 1, 2.0f, 6.0f), fill(t("Brawlers {n}/{of}"), {{"n", 2}, {"of", 6}}));
  EXPECT_NE(objective_counter(1, 1, 2.0f, 6.0f), "Brawlers 2/6");
}

}  // namespace
