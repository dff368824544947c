// The progress file: its reader and writer, the first load with the tutorial's reward, a file that
// does not read, the queries and the switch.
#include <gtest/gtest.h>

#include <string>

#include "app/progress/progress.h"
#include "app/settings/support.h"

namespace kor::progress {
namespace {

// Every test starts from an empty data folder and a process that has not loaded progress yet.
class ProgressFile : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_data_folder();
    reset_for_tests();
  }
};

Progress full_record() {
  Progress p;
  p.salvage = 4321;
  p.tutorial = true;
  set_stars(p, "city.iron-wall", 7);
  set_stars(p, "valley.brawler-pack", 3);
  set_stars(p, "some.future-contract", 5);
  p.owns = {Legs::Stompers, Legs::Strider};
  p.owns_gun = {Gun::Lance};
  p.medals = {Medal::Untouchable, Medal::BackDoor};
  p.legs = Legs::Stompers;
  p.gun = Gun::Lance;
  p.paint = Paint::Ivory;
  return p;
}

TEST_F(ProgressFile, TheWriterIsCanonicalAndReadsBackEqual) {
  const Progress p = full_record();
  const std::string text = serialize(p);
  EXPECT_EQ(text,
            "salvage 4321\ntutorial 1\n"
            "stars city.iron-wall 7\nstars valley.brawler-pack 3\nstars some.future-contract 5\n"
            "owns stompers\nowns strider\nlegs stompers\n"
            "owns-gun lance\ngun lance\n"
            "medal untouchable\nmedal back-door\n"
            "paint ivory\n");
  EXPECT_EQ(parse(text), p);
  EXPECT_EQ(serialize(parse(text)), text);
  // The defaults write the two lines that always come first, and nothing else.
  EXPECT_EQ(serialize(Progress{}), "salvage 0\ntutorial 0\n");
  // A factory entry in a list is written as the key word alone and dropped on reading.
  Progress with_walker = p;
  with_walker.owns.insert(with_walker.owns.begin(), Legs::Walker);
  EXPECT_NE(serialize(with_walker).find("owns \n"), std::string::npos);
  EXPECT_EQ(parse(serialize(with_walker)), p);
}

TEST_F(ProgressFile, TheReaderSkipsOrZeroesWhatDoesNotRead) {
  struct Case {
    const char* text;
    std::uint32_t salvage;
    std::vector<std::pair<std::string, std::uint8_t>> stars;
    std::vector<Legs> owns;
    Legs legs;
    Gun gun;
    std::vector<Medal> medals;
  };
  const std::vector<Case> cases = {
      {"salvage 12x\n", 0, {}, {}, Legs::Walker, Gun::Autocannon, {}},
      {"salvage 250\r\ntutorial 1\r\n", 250, {}, {}, Legs::Walker, Gun::Autocannon, {}},
      {"stars valley.hold-the-ridge 300\nstars desert.storm-front +7\n", 0,
       {{"valley.hold-the-ridge", 0}, {"desert.storm-front", 7}}, {}, Legs::Walker, Gun::Autocannon, {}},
      // The later value wins and keeps the first line's place.
      {"stars valley.brawler-pack 1\nstars city.iron-wall 2\nstars valley.brawler-pack 6\n", 0,
       {{"valley.brawler-pack", 6}, {"city.iron-wall", 2}}, {}, Legs::Walker, Gun::Autocannon, {}},
      {"owns stompers\nowns stompers\nowns walker\n", 0, {}, {Legs::Stompers, Legs::Walker}, Legs::Walker,
       Gun::Autocannon, {}},
      {"legs hover\nlegs\nmedal shiny\nmedal timber\n", 0, {}, {}, Legs::Walker, Gun::Autocannon, {Medal::Timber}},
      // A fourth word of a stars line is ignored; a third word elsewhere drops the line.
      {"stars city.iron-wall 3 extra\ngun mortar extra\ngun lance\n", 0, {{"city.iron-wall", 3}}, {},
       Legs::Walker, Gun::Lance, {}},
      // Key words are case-sensitive; any Unicode white space separates words.
      {"Salvage 99\nsalvage\u30007\nlegs\u00a0strider\n", 7, {}, {}, Legs::Strider, Gun::Autocannon, {}},
  };
  for (const Case& c : cases) {
    const Progress p = parse(c.text);
    EXPECT_EQ(p.salvage, c.salvage) << c.text;
    EXPECT_EQ(p.stars, c.stars) << c.text;
    EXPECT_EQ(p.owns, c.owns) << c.text;
    EXPECT_EQ(p.legs, c.legs) << c.text;
    EXPECT_EQ(p.gun, c.gun) << c.text;
    EXPECT_EQ(p.medals, c.medals) << c.text;
  }
  EXPECT_EQ(parse("salvage 250\r\ntutorial 1\r\n"), parse("salvage 250\ntutorial 1\n"));
}

TEST_F(ProgressFile, AFinishedTutorialIsRewardedOnceAndSavedAtOnce) {
  testing::write_data_file("tutorial.ron", "done\n");
  const Progress p = load();
  EXPECT_TRUE(p.tutorial);
  EXPECT_EQ(p.salvage, kTutorialReward);
  EXPECT_EQ(testing::read_data_file("progress.ron"), "salvage 150\ntutorial 1\n");
  // Later loads of the process and of the next one do not pay again.
  EXPECT_EQ(load().salvage, kTutorialReward);
  reset_for_tests();
  EXPECT_EQ(load().salvage, kTutorialReward);

  // A file that already says tutorial 1 is not topped up.
  testing::clear_data_folder();
  reset_for_tests();
  testing::write_data_file("progress.ron", "salvage 40\ntutorial 1\n");
  testing::write_data_file("tutorial.ron", "done");
  EXPECT_EQ(load().salvage, 40u);
  EXPECT_EQ(testing::read_data_file("progress.ron"), "salvage 40\ntutorial 1\n");
}

// A damaged file is never replaced by what could be read of it: the player's balance stays on
// disk in "progress.ron.bad".
TEST_F(ProgressFile, AFileThatDoesNotReadIsKeptAsBad) {
  struct Case {
    std::string bytes;
    bool moved;  // nothing of it reads, so the game starts from the defaults
    std::uint32_t salvage;
  };
  const std::string balance = "salvage 9000\ntutorial 1\nowns lance\n";
  for (const Case& c : {Case{"\xff\xfe" + balance, true, 0},        // not UTF-8
                        Case{"{ salvage: 9000 }\n", true, 0},       // nothing reads
                        Case{"salvage 9000x\ntutorial 1\n", false, 0},  // the balance reads as 0
                        Case{"salvage 9000\nstars city.iron-wall 900\n", false, 9000}}) {
    testing::clear_data_folder();
    reset_for_tests();
    testing::write_data_file("progress.ron", c.bytes);
    const Progress p = load();
    EXPECT_EQ(p.salvage, c.salvage) << c.bytes;
    if (c.moved) {
      EXPECT_EQ(p, Progress{});
    }
    EXPECT_EQ(testing::read_data_file("progress.ron.bad"), c.bytes);
    // Saving afterwards writes a fresh file beside it and leaves the kept one alone.
    commit(true, [](Progress& q) { q.salvage += 1; });
    EXPECT_EQ(testing::read_data_file("progress.ron.bad"), c.bytes);
    const auto now = testing::read_data_file("progress.ron");
    ASSERT_TRUE(now.has_value());
    EXPECT_EQ(parse(*now).salvage, load().salvage);
  }
  // An empty file holds nothing to keep.
  testing::clear_data_folder();
  reset_for_tests();
  testing::write_data_file("progress.ron", "");
  EXPECT_EQ(load(), Progress{});
  EXPECT_FALSE(testing::read_data_file("progress.ron.bad").has_value());
}

// A byte-order mark before the balance is no damage; a tutorial state or a switch file that
// does not read is kept aside with one warning and reads as missing.
TEST_F(ProgressFile, AByteOrderMarkReadsAndDamagedNeighboursAreKeptAside) {
  testing::write_data_file("progress.ron", "\xEF\xBB\xBFsalvage 9000\ntutorial 1\n");
  EXPECT_EQ(load().salvage, 9000u);
  EXPECT_FALSE(testing::read_data_file("progress.ron.bad").has_value());

  testing::clear_data_folder();
  reset_for_tests();
  testing::write_data_file("tutorial.ron", "done, nearly");
  testing::log_lines().clear();
  EXPECT_FALSE(load().tutorial);
  EXPECT_EQ(testing::read_data_file("tutorial.ron.bad"), "done, nearly");
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_NE(testing::log_lines()[0].find("tutorial.ron does not read"), std::string::npos);

  testing::ScopedEnv unset("KOR_PROGRESS", std::nullopt);
  testing::write_data_file("progress-dev.ron", "onn");
  testing::log_lines().clear();
  init_switch();
  EXPECT_FALSE(enabled());
  EXPECT_EQ(testing::read_data_file("progress-dev.ron.bad"), "onn");
  ASSERT_EQ(testing::log_lines().size(), 1u);
  EXPECT_NE(testing::log_lines()[0].find("progress-dev.ron does not read"), std::string::npos);
}

TEST_F(ProgressFile, StarsLocksAndFittedItems) {
  Progress p;
  p.tutorial = true;
  set_stars(p, "city.iron-wall", 7);
  set_stars(p, "desert.storm-front", 1);
  set_stars(p, "no.such-contract", 7);
  EXPECT_EQ(total_stars(p), 5u);
  EXPECT_EQ(stars_of(p, 5), 7);
  EXPECT_EQ(stars_of(p, 0), 0);
  EXPECT_EQ(stars_of(p, 9), 0);
  EXPECT_EQ(star_flags(p, 2), (std::array{true, false, false}));
  EXPECT_FALSE(map_lock(p, 1).locked);
  EXPECT_EQ(map_lock(p, 1).stars_needed, 3u);
  EXPECT_TRUE(map_lock(p, 2).locked);
  EXPECT_EQ(map_lock(p, 2).stars_needed, 6u);
  EXPECT_FALSE(map_lock(p, 0).locked);
  EXPECT_FALSE(map_lock(p, 7).locked);

  // Fitted items fall back to the factory ones unless owned or opened.
  p.legs = Legs::Strider;
  p.gun = Gun::Mortar;
  p.paint = Paint::Mud;
  EXPECT_EQ(fitted_legs(p), Legs::Walker);
  EXPECT_EQ(fitted_gun(p), Gun::Autocannon);
  EXPECT_EQ(fitted_paint(p), Paint::Walker);
  p.owns = {Legs::Strider};
  p.owns_gun = {Gun::Mortar};
  p.medals = {Medal::Bootprint};
  EXPECT_EQ(fitted_legs(p), Legs::Strider);
  EXPECT_EQ(fitted_gun(p), Gun::Mortar);
  EXPECT_EQ(fitted_paint(p), Paint::Mud);
}

TEST_F(ProgressFile, ClockTexts) {
  const std::pair<float, const char*> cases[] = {{95.0f, "1:35"}, {180.0f, "3:00"}, {65.0f, "1:05"}, {59.99f, "0:59"},
                                                  {-3.0f, "0:00"}, {3725.5f, "62:05"}, {1.0e12f, "71582788:15"}};
  for (const auto& [s, want] : cases) EXPECT_EQ(clock_text(s), want) << s;
}

TEST_F(ProgressFile, MedalKeys) {
  for (std::size_t i = 0; i < kMedalCount; ++i) EXPECT_EQ(medal::from_key(kMedalKeys[i]), static_cast<Medal>(i));
  EXPECT_FALSE(medal::from_key("Timber").has_value());
  EXPECT_FALSE(medal::from_key(" timber").has_value());
}

TEST_F(ProgressFile, TheSwitchComesFromTheEnvironmentOrTheDeveloperFile) {
  {
    testing::ScopedEnv unset("KOR_PROGRESS", std::nullopt);
    init_switch();
    EXPECT_FALSE(enabled());
    dev_switch(true);
    EXPECT_TRUE(enabled());
    EXPECT_EQ(testing::read_data_file("progress-dev.ron"), "on");
    init_switch();
    EXPECT_TRUE(enabled());
    dev_switch(false);
    EXPECT_EQ(testing::read_data_file("progress-dev.ron"), "off");
    init_switch();
    EXPECT_FALSE(enabled());
  }
  testing::write_data_file("progress-dev.ron", " on\n");
  for (const auto& [value, line] : {std::pair{"0", "INFO kor_app::progress: progress on"},
                                    std::pair{"", "INFO kor_app::progress: progress on (asked for)"},
                                    std::pair{"1", "INFO kor_app::progress: progress on (asked for)"}}) {
    testing::ScopedEnv env("KOR_PROGRESS", value);
    testing::log_lines().clear();
    init_switch();
    EXPECT_TRUE(enabled()) << value;
    ASSERT_EQ(testing::log_lines().size(), 1u) << value;
    EXPECT_EQ(testing::log_lines().front(), line);
  }
  testing::ScopedEnv off("KOR_PROGRESS", std::nullopt);
  dev_switch(false);
}

}  // namespace
}  // namespace kor::progress
