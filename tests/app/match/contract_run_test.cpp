// A contract run through the match: its start, the objective line and cue, its end through the
// tick, and its rewards on disk after a restart.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/match/objective_markers.h"
#include "app/progress/contracts.h"
#include "app/progress/progress.h"
#include "app/progress/purchases.h"
#include "app/shell/support.h"
#include "sim/core/contract.h"

namespace kor::game {
namespace {

// A data folder of the test's own with progress on, and the process left as it was found.
class ContractRun : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = app::test::fresh_data_base();
    progress::reset_for_tests();
    progress::dev_switch(true);
  }
  void TearDown() override {
    progress::dev_switch(false);
    progress::reset_for_tests();
  }
  std::optional<std::string> progress_file() const {
    std::ifstream in(base_ / "Velmora" / "progress.ron");
    if (!in) return std::nullopt;
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  static std::unique_ptr<Game> valley() {
    auto g = make_game(Map::Valley);
    EXPECT_TRUE(g.has_value()) << g.error().message;
    return std::move(*g);
  }
  std::filesystem::path base_;
};

TEST_F(ContractRun, AContractWonThroughTheTickIsPaidAndOnDiskAfterARestart) {
  // A loadout bought earlier goes on the run.
  Progress before;
  before.salvage = 250;
  std::filesystem::create_directories(base_ / "Velmora");
  std::ofstream(base_ / "Velmora" / "progress.ron") << progress::serialize(before);
  progress::reset_for_tests();
  ASSERT_TRUE(progress::choose_legs(true, Legs::Strider));

  auto g = valley();
  start_contract(*g, 1);
  ASSERT_TRUE(g->run_active);
  ASSERT_TRUE(g->world.contract.has_value());
  EXPECT_EQ(g->world.contract->index, 1);
  EXPECT_EQ(g->recording.log->setup.legs, static_cast<std::uint8_t>(Legs::Strider));
  EXPECT_EQ(g->world.legs, static_cast<std::uint8_t>(Legs::Strider));

  // Brawler Pack: six brawlers over five stages, downed as they come.
  for (int frame = 0; frame < 8000 && !g->summary; ++frame) {
    app::test::win_the_fight(g->world);
    update(*g, 0.05, 640, 360, {});
  }
  ASSERT_TRUE(g->summary.has_value());
  ASSERT_TRUE(g->contract_result.has_value());
  const progress::ContractResult& r = *g->contract_result;
  EXPECT_TRUE(r.won);
  EXPECT_EQ(r.contract, 1);
  EXPECT_EQ(r.lines[0].text, "Brawlers 6/6");
  // Won and never overheated, but no brawler kicked down: two stars of three.
  EXPECT_EQ(r.got, (std::array{true, false, true}));
  EXPECT_EQ(r.star_pay, 160u);
  EXPECT_EQ(r.closest, "Kicked down 0/2");
  EXPECT_NE(std::find(r.new_medals.begin(), r.new_medals.end(), Medal::CoolHead), r.new_medals.end());
  EXPECT_EQ(r.salvage_now, 160u + 100u * static_cast<std::uint32_t>(r.new_medals.size()));

  // A second end event of the same run pays nothing more.
  const std::optional<std::string> paid = progress_file();
  g->world.events.push_back(WorldEvent::notice(notice::kRunWon));
  dispatch_events(*g);
  EXPECT_EQ(progress_file(), paid);
  EXPECT_EQ(progress::load().salvage, r.salvage_now);

  // The next process finds it all in the file.
  progress::reset_for_tests();
  const Progress after = progress::load();
  EXPECT_EQ(progress::stars_of(after, 1), progress::kStarWon | progress::kStarGoal2);
  EXPECT_EQ(after.salvage, r.salvage_now);
  EXPECT_EQ(after.medals, r.new_medals);
  EXPECT_EQ(after.legs, Legs::Strider);
  EXPECT_EQ(progress::next_contract(1), 0);
}

// A scripted end is paid into the file like any end; a developer's finish, through the tick,
// shows its result and keeps nothing there.
TEST_F(ContractRun, AScriptedEndIsSavedAndADevelopersFinishIsNot) {
  for (const bool developer : {false, true}) {
    base_ = app::test::fresh_data_base();
    progress::reset_for_tests();
    auto g = valley();
    start_contract(*g, 1);
    for (int i = 0; i < 10; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
    if (developer) {
      g->dev_finish = true;
      g->pending_event = TickEvent{tick_event::kWin, {}};
      for (int i = 0; i < 5 && !g->summary; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
    } else {
      dev_award_medals(*g, true);
    }
    ASSERT_TRUE(g->summary.has_value()) << developer;
    ASSERT_TRUE(g->contract_result.has_value()) << developer;
    EXPECT_FALSE(g->forced_end);
    const std::uint32_t paid = g->contract_result->salvage_now;
    EXPECT_GT(paid, 0u);
    EXPECT_EQ(progress::load().salvage, paid);
    if (developer) {
      EXPECT_FALSE(progress_file().has_value());
    } else {
      const Progress file = progress::parse(progress_file().value_or(""));
      EXPECT_EQ(file.salvage, paid);
      EXPECT_EQ(progress::stars_of(file, 1) & progress::kStarWon, progress::kStarWon);
    }
    // A new run drops the result.
    start_contract(*g, 1);
    EXPECT_FALSE(g->contract_result.has_value());
  }
}

TEST_F(ContractRun, TheRidgeIsMarkedAndNamedAtTheStart) {
  auto g = valley();
  start_contract(*g, 0);
  // The way to the ridge replaces the map's introduction.
  EXPECT_FALSE(g->radio.current.has_value());
  ASSERT_EQ(g->radio.pending.size(), 1u);
  EXPECT_EQ(g->radio.pending[0].line.cue, "objective");
  EXPECT_NE(g->radio.pending[0].line.english.find("The ridge: "), std::string::npos);

  std::vector<contracts::ObjectiveMarker> markers = contracts::objective_markers(*g);
  ASSERT_EQ(markers.size(), 1u);
  const ContractZone zone = *contract::defs()[0].zone;
  EXPECT_EQ(markers[0].label, progress::objective_noun(0));
  EXPECT_EQ(markers[0].pos.x, zone.x);
  EXPECT_EQ(markers[0].radius, zone.radius);
  EXPECT_TRUE(markers[0].active);
  EXPECT_FALSE(markers[0].inside);
  // The zone's edge counts as inside.
  g->world.place_player(zone.x + zone.radius, zone.z, 0.0f);
  markers = contracts::objective_markers(*g);
  EXPECT_TRUE(markers[0].inside);
  // Without a contract there is nothing to mark.
  auto wave = valley();
  start(*wave);
  EXPECT_TRUE(contracts::objective_markers(*wave).empty());
}

// The scripted contract start: grants first (not saved), then the contract with their loadout.
TEST_F(ContractRun, KorContractStartsTheContractOnTheGrantedLoadout) {
  app::test::ScopedEnv contract("KOR_CONTRACT", "valley.brawler-pack");
  app::test::ScopedEnv paint("KOR_PAINT", "ivory");
  app::test::ScopedEnv gun("KOR_GUN", "lance");
  app::test::ScopedEnv bot("KOR_BOT", "31");
  auto g = valley();
  update(*g, 1.0 / 60.0, 640, 360, {});
  capture::drive(*g);
  ASSERT_TRUE(g->run_active);
  EXPECT_EQ(g->contract, 1);
  ASSERT_TRUE(g->world.contract.has_value());
  EXPECT_EQ(g->seed, 31u);
  EXPECT_EQ(g->recording.log->setup.paint, static_cast<std::uint8_t>(Paint::Ivory));
  EXPECT_EQ(g->recording.log->setup.gun, static_cast<std::uint8_t>(Gun::Lance));
  EXPECT_FALSE(progress_file().has_value());
  // Once per process: a later frame with no run starts nothing.
  g->run_active = false;  // back on the title
  capture::drive(*g);
  EXPECT_FALSE(g->run_active);
}

}  // namespace
}  // namespace kor::game
