// The contracts as the player reads them, which one comes next, and what the end of one pays.
#include <gtest/gtest.h>

#include "app/lang/lang.h"
#include "app/progress/contract_end.h"
#include "app/progress/contracts.h"
#include "app/settings/support.h"
#include "sim/core/contract.h"

namespace kor::progress {
namespace {

class Contracts : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::clear_data_folder();
    reset_for_tests();
    lang::set_current(lang::Lang::En);
    dev_switch(true);
  }
  void TearDown() override { dev_switch(false); }
  static void start_with(const Progress& p) {
    testing::write_data_file("progress.ron", serialize(p));
    reset_for_tests();
  }
};

TEST_F(Contracts, TheEnglishObjectiveLines) {
  const char* want[6][3] = {
      {"Hold the ridge for 3:00", "Finish with 50 % hull or more", "Dash out of 3 salvos"},
      {"Destroy 6 brawlers", "Kick 2 brawlers down", "Never overheat"},
      {"Silence 4 guns", "3 kills inside a sandstorm", "Done within 1:35"},
      {"Dig out 3 buried wrecks", "Snap 4 tether wires with a dash", "Done within 1:05"},
      {"Silence 4 guns", "Drone down before they zero in", "Done within 1:20"},
      {"Destroy 4 heavies", "Destroy a heavy from behind", "Bring down 3 buildings"},
  };
  for (std::uint8_t c = 0; c < 6; ++c)
    for (std::uint8_t col = 0; col < 3; ++col) EXPECT_EQ(goal_texts(c, col), want[c][col]) << int(c) << "," << int(col);
  EXPECT_EQ(contract_name(4), "Eyes in the Sky");
  EXPECT_EQ(objective_noun(3), "Buried wreck");
  EXPECT_EQ(objective_noun(4), "Guns");
  EXPECT_EQ(contract_name(200), "Hold the Ridge");
  // The same lines in German come from the tables, with the numbers filled in.
  lang::set_current(lang::Lang::De);
  EXPECT_NE(goal_texts(1, 0), "Destroy 6 brawlers");
  EXPECT_NE(goal_texts(1, 0).find('6'), std::string::npos);
  EXPECT_NE(contract_blurb(0), "Three minutes on that ridge and the valley is ours. They know it too.");
  lang::set_current(lang::Lang::En);
}

TEST_F(Contracts, TheNextContractIsOpenAndNotYetComplete) {
  EXPECT_EQ(next_contract(0), 1);
  EXPECT_EQ(next_contract(1), 0);
  Progress p;
  set_stars(p, "valley.hold-the-ridge", 7);
  set_stars(p, "valley.brawler-pack", 7);
  start_with(p);
  EXPECT_EQ(next_contract(1), 2);
  EXPECT_TRUE(contract_open(load(), 5));  // 6 stars open the city
  // With every open contract complete, the next open one, wrapping past the last.
  for (const std::string_view id : contract::kIds) set_stars(p, id, 7);
  start_with(p);
  EXPECT_EQ(next_contract(5), 0);
  EXPECT_EQ(next_contract(2), 3);
  // Only the valley open (2 stars): the locked desert is passed over.
  Progress valley;
  set_stars(valley, "valley.hold-the-ridge", 3);
  start_with(valley);
  EXPECT_FALSE(contract_open(load(), 2));
  EXPECT_EQ(next_contract(1), 0);
  EXPECT_EQ(next_contract(0), 1);
}

// The medals the screens list, by the stars that open the maps and the medals held: the three
// tied to an enemy kind join when a contract with that kind opens (the brawlers in the valley,
// the heavies and the spotter only in the city) or when held; a held medal is listed once.
TEST_F(Contracts, MedalsInReach) {
  using enum Medal;
  const std::vector<Medal> valley = {Untouchable, CoolHead, LastSecond, DownGoes, Bootprint, Timber};
  const std::vector<Medal> all(kMedalDisplayOrder.begin(), kMedalDisplayOrder.end());
  struct Case {
    const char* name;
    std::vector<std::pair<std::string_view, std::uint8_t>> stars;
    std::vector<Medal> held;
    std::vector<Medal> want;
  };
  const Case cases[] = {
      {"only the valley open", {}, {}, valley},
      {"the desert open at 3 stars", {{"valley.hold-the-ridge", 7}}, {}, valley},
      {"5 stars leave the city shut", {{"valley.hold-the-ridge", 7}, {"valley.brawler-pack", 3}}, {}, valley},
      {"the city open at 6 stars", {{"valley.hold-the-ridge", 7}, {"valley.brawler-pack", 7}}, {}, all},
      {"a held medal no open contract awards", {}, {EyesFirst}, {Untouchable, CoolHead, LastSecond, DownGoes, Bootprint, Timber, EyesFirst}},
      {"held and awarded, listed once", {{"valley.hold-the-ridge", 7}, {"valley.brawler-pack", 7}}, {BackDoor, DownGoes}, all},
  };
  for (const Case& c : cases) {
    Progress p;
    for (const auto& [id, mask] : c.stars) set_stars(p, id, mask);
    p.medals = c.held;
    EXPECT_EQ(medals_in_reach(p), c.want) << c.name;
  }
}

// The tracker of a finished run, as the world leaves it.
struct Finished {
  std::uint8_t contract;
  bool won;
  float held = 0.0f;           // the hold contract's seconds on the ridge
  std::uint32_t done = 0;      // targets destroyed or wrecks dug out
  float hull = 0.0f;
  float clock = 0.0f;
  std::uint32_t overheats = 0;
  std::uint16_t medals = 0;
  std::uint32_t dodges = 0;

  ContractState tracker() const {
    ContractState s = contract::new_state(contract);
    s.won = won ? 1 : 0;
    s.zone_time = held;
    s.measure = done;
    s.hull_left = hull;
    s.clock = clock;
    s.overheats = overheats;
    s.medals = medals;
    return s;
  }
};

TEST_F(Contracts, TheEndPaysStarsAndMedalsAndFindsTheClosestMiss) {
  struct Case {
    const char* what;
    Finished run;
    std::uint8_t stars_before;
    std::uint8_t stars_after;
    std::uint32_t star_pay;
    std::array<bool, 3> new_stars;
    std::optional<std::string> closest;
    float shortfall;
    bool near;
  };
  constexpr std::uint16_t kUntouchable = 1u << 7;
  const Case cases[] = {
      {"first win of the ridge", {0, true, 180.0f, 0, 0.6f, 214.0f, 0, 0, 3}, 0, 7, 220, {true, true, true},
       std::nullopt, 0.0f, false},
      {"the ridge won again", {0, true, 180.0f, 0, 0.6f, 214.0f, 0, 0, 3}, 7, 7, 30, {false, false, false},
       std::nullopt, 0.0f, false},
      // A lost run tests no goals; two brawlers short is not near.
      {"brawlers lost", {1, false, 0.0f, 4, 0.0f, 120.0f, 0, kUntouchable, 0}, 0, 0, 30, {false, false, false},
       "Brawlers 4/6", 1.0f / 3.0f, false},
      {"brawlers lost hot", {1, false, 0.0f, 4, 0.0f, 120.0f, 1, kUntouchable, 0}, 0, 0, 30, {false, false, false},
       "Overheats 1 (max 0)", 0.25f, true},
      {"the ridge lost late", {0, false, 150.0f, 0, 0.3f, 160.0f, 0, 0, 3}, 0, 0, 30, {false, false, false},
       "Held 2:30/3:00", 1.0f / 6.0f, true},
      {"the storm won slowly", {2, true, 0.0f, 4, 1.0f, 100.0f, 0, 0, 0}, 0, 1, 100, {true, false, false},
       "Time 1:40 (within 1:35)", 5.0f / 99.0f, true},
  };
  for (const Case& c : cases) {
    Progress before;
    before.salvage = 10;
    if (c.stars_before) set_stars(before, contract::kIds[c.run.contract], c.stars_before);
    start_with(before);
    const ContractResult r = contract_end(c.run.tracker(), c.run.dodges, true);
    EXPECT_EQ(stars_of(load(), c.run.contract), c.stars_after) << c.what;
    EXPECT_EQ(r.star_pay, c.star_pay) << c.what;
    EXPECT_EQ(r.new_stars, c.new_stars) << c.what;
    EXPECT_EQ(r.got[0], c.run.won) << c.what;
    EXPECT_EQ(r.closest, c.closest) << c.what;
    EXPECT_NEAR(r.closest_shortfall, c.shortfall, 1e-6f) << c.what;
    EXPECT_EQ(r.closest_near, c.near) << c.what;
    const std::uint32_t medal_pay = c.run.medals != 0 ? 100 : 0;
    EXPECT_EQ(r.salvage_now, 10 + c.star_pay + medal_pay) << c.what;
    EXPECT_EQ(parse(testing::read_data_file("progress.ron").value()), load()) << c.what;
    EXPECT_EQ(r.contract, c.run.contract);
  }
  // The lost brawler run: the medal counts, the goals do not, and their lines show the run.
  Finished lost{1, false, 0.0f, 4, 0.0f, 120.0f, 0, kUntouchable, 0};
  start_with(Progress{});
  const ContractResult r = contract_end(lost.tracker(), 0, true);
  EXPECT_EQ(r.new_medals, std::vector{Medal::Untouchable});
  EXPECT_EQ(load().medals, std::vector{Medal::Untouchable});
  EXPECT_EQ(r.lines[0].text, "Brawlers 4/6");
  EXPECT_EQ(r.lines[1].text, "Kicked down 0/2");
  EXPECT_EQ(r.lines[2].text, "Overheats 0 (max 0)");
  EXPECT_FALSE(r.lines[1].met || r.lines[2].met);
  // A second run with the same medal pays only its stars.
  EXPECT_TRUE(contract_end(lost.tracker(), 0, true).new_medals.empty());
  EXPECT_EQ(load().salvage, 30u + 100u + 30u);
}

TEST_F(Contracts, TheEndNamesTheNextMapToOpen) {
  // A won brawler run brings two stars: won, and never overheated (none kicked down).
  const Finished win{1, true, 0.0f, 6, 1.0f, 100.0f, 0, 0, 0};
  const Finished lost{1, false, 0.0f, 0, 0.0f, 10.0f, 0, 0, 0};
  ContractResult r = contract_end(win.tracker(), 0, true);
  EXPECT_EQ(total_stars(load()), 2u);
  EXPECT_EQ(r.next_map, 1);
  EXPECT_EQ(r.stars_needed, 1u);
  // 5 stars: the city needs 1 more; 7: nothing is left to open.
  Progress five;
  five.tutorial = true;
  set_stars(five, "city.iron-wall", 7);
  set_stars(five, "valley.hold-the-ridge", 1);
  start_with(five);
  r = contract_end(lost.tracker(), 0, true);
  EXPECT_EQ(r.next_map, 2);
  EXPECT_EQ(r.stars_needed, 1u);
  r = contract_end(win.tracker(), 0, true);
  EXPECT_EQ(r.next_map, 255);
  EXPECT_EQ(r.stars_needed, 0u);
}

// Without saving (a developer's finish) or with progress off, the file keeps what it had while
// the cache and the result show the run, until the next end that saves writes it all.
TEST_F(Contracts, AnEndThatMustNotSave) {
  const Finished win{0, true, 180.0f, 0, 0.6f, 214.0f, 0, 0, 3};
  for (const bool progress_on : {true, false}) {
    Progress p;
    p.salvage = 77;
    start_with(p);
    dev_switch(progress_on);
    const std::string before = testing::read_data_file("progress.ron").value();
    // With progress on the end is a developer's finish; with it off it asks to save, in vain.
    const ContractResult r = contract_end(win.tracker(), 3, /*save=*/!progress_on);
    EXPECT_EQ(testing::read_data_file("progress.ron"), before);
    EXPECT_EQ(r.salvage_now, 297u);
    EXPECT_EQ(load().salvage, 297u);
    EXPECT_EQ(stars_of(load(), 0), 7);
    // The next end that saves carries it with its own.
    dev_switch(true);
    const Finished lost{1, false, 0.0f, 0, 0.0f, 10.0f, 0, 0, 0};
    contract_end(lost.tracker(), 0, true);
    const Progress file = parse(testing::read_data_file("progress.ron").value());
    EXPECT_EQ(file.salvage, 327u);
    EXPECT_EQ(stars_of(file, 0), 7);
    EXPECT_EQ(file, load());
  }
}

}  // namespace
}  // namespace kor::progress
