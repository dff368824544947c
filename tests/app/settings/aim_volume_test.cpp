/*
 * Drives the aim and volume settings through their files: a test writes a file into the data
 * folder, sets or unsets the environment variables, calls load and reads the getters back. The
 * settings live in process-wide state, so a load must also bring back the defaults where no file
 * or variable says otherwise; the case loops depend on that. Setters are checked from the other
 * side, by the file they leave and the lines they log. The volume tests use the same folder and
 * log through a derived fixture.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/lang/lang.h"
#include "app/settings/aim.h"
#include "app/settings/volume.h"
#include "support.h"

namespace kor {
namespace {

using testing::ScopedEnv;

// The data folder and the captured log outlive a single test, so both are emptied before each one.
// The settings in memory are not reset here: a test has to load or save before it reads them.
class AimFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_data_folder();
    testing::log_lines().clear();
  }
};

// A word in KOR_AIM wins over the file only if it parses: "lock-on" beats a file with "free",
// while "sideways" is passed over and the file's "free" counts. Blanks and line ends around a word
// are dropped, but case matters, so "Free" leaves the default, lock.
TEST_F(AimFiles, DesktopModeFromEnvironmentThenFile) {
  struct Case {
    std::optional<std::string> env;
    std::optional<std::string> file;
    bool free;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, false}, {std::nullopt, "free\n", true},
      {std::nullopt, "Free", false},       {std::nullopt, " free-aim ", true},
      {"lock-on", "free", false},          {"sideways", "free", true},
      {" free ", std::nullopt, true},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    if (c.file) testing::write_data_file("aim.ron", *c.file);
    ScopedEnv env("KOR_AIM", c.env);
    // Unset so that a value in the environment of whoever runs the tests cannot reach aim::load.
    ScopedEnv pad("KOR_PAD_AIM", std::nullopt);
    aim::load();
    EXPECT_EQ(aim::is_free(), c.free) << c.env.value_or("-") << " / " << c.file.value_or("-");
  }
  EXPECT_EQ(aim::parse_mode(" lock-on\n"), aim::AimMode::Lock);
  EXPECT_EQ(aim::parse_mode("Lock"), std::nullopt);
}

// KOR_PAD_AIM replaces only the manual or lock half; assist still comes from the file, so "lock
// no-assist" with " manual " gives manual without assist. Word order matters: "no-assist lock"
// ends as lock with assist on, the same as the defaults.
TEST_F(AimFiles, PadWordsAndOverride) {
  struct Case {
    std::optional<std::string> file;
    std::optional<std::string> env;
    bool manual;
    bool assist;
  };
  const std::vector<Case> cases = {
      {"manual", std::nullopt, true, true},
      {"lock no-assist", std::nullopt, false, false},
      {"no-assist lock", std::nullopt, false, true},
      {"lock no-assist", " manual ", true, false},
      {"manual assist", "lock-on", false, true},
      {"manual assist", "other", true, true},
      {std::nullopt, std::nullopt, false, true},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    if (c.file) testing::write_data_file("pad_aim.ron", *c.file);
    ScopedEnv env("KOR_AIM", std::nullopt);
    ScopedEnv pad("KOR_PAD_AIM", c.env);
    aim::load();
    EXPECT_EQ(aim::pad_manual(), c.manual) << c.file.value_or("-");
    EXPECT_EQ(aim::pad_assist(), c.assist) << c.file.value_or("-");
  }
}

TEST_F(AimFiles, ChangesAreStoredAtOnce) {
  ScopedEnv env("KOR_AIM", std::nullopt);
  ScopedEnv pad("KOR_PAD_AIM", std::nullopt);
  // Loads from an empty folder, which sets manual off and assist on whatever an earlier test left;
  // the toggles below count from there.
  aim::load();
  EXPECT_TRUE(testing::log_lines().empty());  // nothing to say about the defaults
  aim::save(true);
  EXPECT_EQ(testing::read_data_file("aim.ron"), "free");
  EXPECT_EQ(aim::mode_label(), "Free aim");
  aim::set_pad_manual(true);
  EXPECT_EQ(testing::read_data_file("pad_aim.ron"), "manual assist");
  aim::toggle_assist();
  EXPECT_EQ(testing::read_data_file("pad_aim.ron"), "manual no-assist");
  // With assist off the factor is 1 even at 0. Once assist is on again, 0.04 gives 0.6 and 0.05
  // gives 1, so the bound itself is no longer slowed.
  EXPECT_EQ(aim::turn_factor(true, 0.0f), 1.0f);
  aim::toggle_assist();
  EXPECT_EQ(testing::read_data_file("pad_aim.ron"), "manual assist");
  EXPECT_EQ(aim::turn_factor(true, 0.04f), 0.6f);
  EXPECT_EQ(aim::turn_factor(true, 0.05f), 1.0f);
  // The whole log is compared, so each change must log exactly once and turn_factor not at all. It
  // comes before the next load, which may add lines of its own.
  EXPECT_EQ(testing::log_lines(), (std::vector<std::string>{
                                      "INFO kor_app::aim: aim: free",
                                      "INFO kor_app::aim: aim: controller manual, assist on",
                                      "INFO kor_app::aim: aim: controller manual, assist off",
                                      "INFO kor_app::aim: aim: controller manual, assist on"}));
  aim::load();
  EXPECT_TRUE(aim::is_free());
  EXPECT_TRUE(aim::pad_manual());
}

TEST_F(AimFiles, TextsInTheCurrentLanguage) {
  aim::save(true);
  aim::save_pad(false, true);
  EXPECT_EQ(aim::mode_label(), "Free aim");
  EXPECT_EQ(aim::pad_description(), "Your guns pick their target by themselves");
  // Labels are made in the language current at the call, so the same stored mode reads differently
  // without another load.
  lang::set_current(lang::Lang::De);
  EXPECT_EQ(aim::mode_label(), "Freies Zielen");
  EXPECT_EQ(aim::assist_label(), "ASSISTENT: AN");
  // The language is process-wide too; left at German, it would break tests that expect English
  // labels.
  lang::set_current(lang::Lang::En);
}

class VolumeFile : public AimFiles {};

// Only a whole number from 0 to 100 is taken, with an optional plus sign. Others are refused, not
// clamped: "250" gives the default 100, and 4294967296, which is 2^32, must not wrap round to 0. A
// volume of 100 logs no level line.
TEST_F(VolumeFile, LoadReadsAPlainNumber) {
  struct Case {
    std::optional<std::string> file;
    int volume;
    bool logged;
  };
  const std::vector<Case> cases = {
      {"40\n", 40, true}, {"+7", 7, true},     {"250", 100, false}, {"100", 100, false},
      {"-5", 100, false}, {"4.5", 100, false}, {"", 100, false},    {std::nullopt, 100, false},
      {"4294967296", 100, false},
  };
  for (const Case& c : cases) {
    testing::clear_data_folder();
    testing::log_lines().clear();
    if (c.file) testing::write_data_file("volume.ron", *c.file);
    volume::load();
    EXPECT_EQ(volume::percent(), c.volume) << c.file.value_or("-");
    // A refused file can put a warning in the log, so a log that is not empty proves nothing; the
    // start of the first line decides.
    const bool info = !testing::log_lines().empty() &&
                      testing::log_lines()[0].starts_with("INFO kor_app::volume: sound effects at");
    EXPECT_EQ(info, c.logged) << c.file.value_or("-");
  }
  testing::clear_data_folder();
  testing::write_data_file("volume.ron", "40\n");
  volume::load();
  EXPECT_EQ(testing::log_lines().back(), "INFO kor_app::volume: sound effects at 40%");
  EXPECT_EQ(volume::level(), 0.4f);
}

TEST_F(VolumeFile, StepsByTens) {
  struct Case {
    int from;
    int up;
    int down;
  };
  for (const Case& c : std::vector<Case>{{0, 10, 0}, {9, 10, 0}, {10, 20, 0}, {11, 20, 10},
                                         {95, 100, 90}, {100, 100, 90}}) {
    (void)volume::save(static_cast<std::uint32_t>(c.from), false);
    // step only works out the next multiple of ten and leaves the volume alone: from 10 it gives
    // 20 up and then 0 down, where a stored 20 would have given 10. From 11 it gives 20 and 10.
    EXPECT_EQ(volume::step(true), c.up) << c.from;
    EXPECT_EQ(volume::step(false), c.down) << c.from;
  }
}

// The result of save tells whether the cue is to play, not whether the file was written. Values
// over 100 are stored as 100.
TEST_F(VolumeFile, SaveAndPreviewCue) {
  volume::load();
  EXPECT_TRUE(volume::save(255, false));
  EXPECT_EQ(testing::read_data_file("volume.ron"), "100");
  EXPECT_TRUE(volume::save(7, false));
  EXPECT_EQ(testing::read_data_file("volume.ron"), "7");
  // With the file gone, a save that wrote the same 7 again would show up as a new file.
  testing::clear_data_folder();
  EXPECT_FALSE(volume::save(7, false));
  EXPECT_FALSE(testing::read_data_file("volume.ron"));  // unchanged: nothing written
  EXPECT_FALSE(volume::save(7, true));  // a preview played just now
  // Long enough for the pause between previews to run out, so the same unchanged 7 plays again.
  std::this_thread::sleep_for(std::chrono::milliseconds(310));
  EXPECT_TRUE(volume::save(7, true));
  EXPECT_TRUE(volume::save(8, false));  // a change always plays
}

}  // namespace
}  // namespace kor
