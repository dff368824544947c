// Buying and fitting loadouts, the tutorial's reward and the grants, as they reach the cache and
// the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/progress/garage_rows.h"
#include "app/progress/progress.h"
#include "app/progress/purchases.h"
#include "app/settings/support.h"

namespace kor::progress {
namespace {

class Purchases : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_data_folder();
    reset_for_tests();
  }
  // A saved starting record.
  static void start_with(const Progress& p) {
    testing::write_data_file("progress.ron", serialize(p));
    reset_for_tests();
  }
  static Progress on_disk() { return parse(testing::read_data_file("progress.ron").value_or("")); }
};

TEST_F(Purchases, BuyingNeedsTheWholePrice) {
  Progress p;
  p.salvage = 299;
  start_with(p);
  EXPECT_FALSE(choose_legs(true, Legs::Stompers));
  EXPECT_EQ(load().salvage, 299u);
  EXPECT_EQ(load().legs, Legs::Walker);
  EXPECT_TRUE(load().owns.empty());

  p.salvage = 300;
  start_with(p);
  EXPECT_TRUE(choose_legs(true, Legs::Stompers));
  EXPECT_EQ(load().salvage, 0u);
  EXPECT_EQ(load().owns, std::vector{Legs::Stompers});
  EXPECT_EQ(testing::read_data_file("progress.ron"), "salvage 0\ntutorial 0\nowns stompers\nlegs stompers\n");

  // Owned items fit for free; the factory ones never cost and never join the lists.
  p = Progress{};
  p.owns_gun = {Gun::Lance};
  start_with(p);
  EXPECT_TRUE(choose_gun(true, Gun::Lance));
  EXPECT_EQ(load().gun, Gun::Lance);
  EXPECT_TRUE(choose_gun(true, Gun::Autocannon));
  EXPECT_TRUE(choose_legs(true, Legs::Walker));
  EXPECT_EQ(load().owns_gun, std::vector{Gun::Lance});
  EXPECT_TRUE(load().owns.empty());
  EXPECT_EQ(load().gun, Gun::Autocannon);
  // A value that names no item is never sold.
  p.salvage = 5000;
  start_with(p);
  EXPECT_FALSE(choose_gun(true, static_cast<Gun>(7)));
  EXPECT_EQ(load().salvage, 5000u);
}

TEST_F(Purchases, OnePriceTableForTheShopAndTheGarage) {
  const std::array<Legs, 4> legs = {Legs::Walker, Legs::Strider, Legs::Stompers, Legs::StriderMk2};
  const std::array<Gun, 4> guns = {Gun::Autocannon, Gun::AutocannonMk2, Gun::Mortar, Gun::Lance};
  const std::vector<garage::GarageRow> legs_rows = garage::legs_rows(Progress{}, Legs::Walker, legs);
  const std::vector<garage::GarageRow> gun_rows = garage::gun_rows(Progress{}, Gun::Autocannon, guns);
  const std::array<std::uint32_t, 4> legs_prices = {0, 250, 300, 250}, gun_prices = {0, 250, 250, 350};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(legs_rows[i].price, legs_prices[i]);
    EXPECT_EQ(gun_rows[i].price, gun_prices[i]);
    // Each item sells at its row's price, with not a coin less.
    for (const bool gun : {false, true}) {
      const std::uint32_t price = gun ? gun_rows[i].price : legs_rows[i].price;
      if (price == 0) continue;
      Progress p;
      p.salvage = price - 1;
      start_with(p);
      EXPECT_FALSE(gun ? choose_gun(true, guns[i]) : choose_legs(true, legs[i]));
      p.salvage = price;
      start_with(p);
      EXPECT_TRUE(gun ? choose_gun(true, guns[i]) : choose_legs(true, legs[i]));
      EXPECT_EQ(load().salvage, 0u);
    }
  }
  EXPECT_EQ(gun_price(9), 350u);
  EXPECT_EQ(legs_price(9), 250u);
}

TEST_F(Purchases, PaintsOpenWithTheirMedals) {
  Progress p;
  p.medals = {Medal::DownGoes};
  start_with(p);
  EXPECT_TRUE(choose_paint(true, Paint::Brick));
  EXPECT_EQ(load().paint, Paint::Brick);
  EXPECT_FALSE(choose_paint(true, Paint::Ivory));
  EXPECT_EQ(load().paint, Paint::Brick);
  // A value past the eight paints fits the factory finish, which the file can hold.
  EXPECT_TRUE(choose_paint(true, static_cast<Paint>(12)));
  EXPECT_EQ(load().paint, Paint::Walker);
  EXPECT_EQ(on_disk().paint, Paint::Walker);
}

TEST_F(Purchases, TheTutorialPaysOnceAndSalvageStopsAtTheTop) {
  EXPECT_TRUE(complete_tutorial(true));
  EXPECT_EQ(load().salvage, 150u);
  EXPECT_FALSE(complete_tutorial(true));
  EXPECT_EQ(load().salvage, 150u);
  EXPECT_EQ(on_disk().salvage, 150u);

  Progress p;
  p.salvage = 4294967200u;
  start_with(p);
  EXPECT_TRUE(complete_tutorial(true));
  EXPECT_EQ(load().salvage, 4294967295u);
}

// Grants set a loadout up for a scripted run: the cache has them at once and the file with the
// next change that saves, which writes the one record whole. A choice that needs a grant is kept.
TEST_F(Purchases, GrantsReachTheFileWithTheNextSave) {
  Progress p;
  p.salvage = 400;
  start_with(p);
  const std::string before = testing::read_data_file("progress.ron").value();
  dev_grant_paint(false, Paint::Hazard);
  dev_grant_medals(false, "timber, bootprint,eyes-first,nope");
  dev_grant_gun(false, Gun::Mortar);
  dev_grant_legs(false, Legs::Strider);
  dev_set_loadout(false, 1, 3);
  EXPECT_EQ(testing::read_data_file("progress.ron"), before);
  const Progress granted = load();
  // The piece " bootprint" keeps its blank and names no medal.
  EXPECT_EQ(granted.medals, (std::vector{Medal::LastSecond, Medal::Timber, Medal::EyesFirst}));
  EXPECT_EQ(granted.paint, Paint::Hazard);
  EXPECT_EQ(granted.owns, std::vector{Legs::Strider});
  EXPECT_EQ(granted.owns_gun, (std::vector{Gun::Mortar, Gun::Lance}));
  EXPECT_EQ(granted.gun, Gun::Lance);
  EXPECT_EQ(granted.salvage, 400u);

  // Forest opens with the granted timber: fitted, and saved with every grant.
  EXPECT_TRUE(choose_paint(true, Paint::Forest));
  EXPECT_EQ(on_disk().paint, Paint::Forest);
  EXPECT_EQ(on_disk().medals, granted.medals);
  // A purchase pays from the one balance and saves it all again.
  EXPECT_TRUE(choose_legs(true, Legs::Stompers));
  const Progress shown = load();
  EXPECT_EQ(shown.salvage, 100u);
  EXPECT_EQ(shown.owns, (std::vector{Legs::Strider, Legs::Stompers}));
  EXPECT_EQ(testing::read_data_file("progress.ron"), serialize(shown));
  // A restart shows what was shown before it.
  reset_for_tests();
  EXPECT_EQ(load(), shown);
}

// A choice whose save fails is not shown done: it answers false and the cache keeps the record
// the file has. A change the player is not told of stays in the cache for the next save.
TEST_F(Purchases, AChoiceThatCannotBeSavedIsNotShownDone) {
  Progress p;
  p.salvage = 300;
  p.medals = {Medal::DownGoes};
  start_with(p);
  ASSERT_EQ(load(), p);
  // A folder in the file's place: no write replaces it, whoever runs the test.
  const std::filesystem::path file = testing::data_folder() / "progress.ron";
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);
  testing::log_lines().clear();
  EXPECT_FALSE(choose_legs(true, Legs::Stompers));
  EXPECT_FALSE(choose_paint(true, Paint::Brick));
  EXPECT_EQ(load(), p);
  const std::vector<std::string>& lines = testing::log_lines();
  EXPECT_NE(std::find(lines.begin(), lines.end(),
                      "WARN kor_app::progress: choice not kept: progress.ron could not be saved"),
            lines.end())
      << ::testing::PrintToString(lines);
  // The tutorial's reward is no choice on show: it stays for the next save that works.
  EXPECT_TRUE(complete_tutorial(true));
  EXPECT_EQ(load().salvage, 450u);
  std::filesystem::remove(file);
  EXPECT_TRUE(choose_legs(true, Legs::Stompers));
  EXPECT_EQ(on_disk().salvage, 150u);
  EXPECT_TRUE(on_disk().tutorial);
  EXPECT_EQ(on_disk().legs, Legs::Stompers);
}

TEST_F(Purchases, TheScriptedGrantsComeFromTheEnvironment) {
  testing::ScopedEnv paint("KOR_PAINT", "glacier");
  testing::ScopedEnv earned("KOR_EARNED", "bootprint");
  testing::ScopedEnv gun("KOR_GUN", "cannon");  // names no gun
  testing::ScopedEnv legs("KOR_LEGS", "strider-mk2");
  scripted_grants();
  const Progress p = load();
  EXPECT_EQ(p.paint, Paint::Glacier);
  EXPECT_EQ(p.medals, (std::vector{Medal::CoolHead, Medal::Bootprint}));
  EXPECT_EQ(p.gun, Gun::Autocannon);
  EXPECT_EQ(p.legs, Legs::StriderMk2);
  EXPECT_FALSE(testing::read_data_file("progress.ron").has_value());
}

}  // namespace
}  // namespace kor::progress
