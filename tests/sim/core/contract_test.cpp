/*
 * Pins down the table of contract definitions and the reset that starts a run. The first test
 * compares each definition with a row written out here and then looks closer at a few stages and
 * goals. The second fills a world with leftovers of an earlier run and checks that contract::begin
 * clears them.
 */
#include <gtest/gtest.h>

#include "sim/core/contract.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

TEST(Contract, Definitions) {
  struct Row {
    std::string_view id;
    Map map;
    std::size_t stages;
    WinRule win;
    BotKind kind;
    // Compared as raw bits, so one column serves both kinds of target: seconds stored as a float
    // for the zone, and plain counts for the rest.
    std::uint32_t target;  // bits
    std::uint8_t tough, guided;
  };
  // The rows stand in index order and are read by position, so a new contract needs its row at the
  // matching place.
  const Row rows[] = {
      {"valley.hold-the-ridge", Map::Valley, 8, WinRule::HoldZone, BotKind::Standard, Threshold::of_f32(180.0f).bits, 0, 0},
      {"valley.brawler-pack", Map::Valley, 6, WinRule::DestroyKind, BotKind::Brawler, 6, 0, 0},
      {"desert.storm-front", Map::Desert, 5, WinRule::DestroyKind, BotKind::Artillery, 4, 1, 0},
      {"desert.salvage-rights", Map::Desert, 5, WinRule::Salvage, BotKind::Standard, 3, 0, 0},
      {"city.eyes-in-the-sky", Map::City, 5, WinRule::DestroyKind, BotKind::Artillery, 4, 1, 1},
      {"city.iron-wall", Map::City, 5, WinRule::DestroyKind, BotKind::Heavy, 4, 0, 0},
  };
  for (std::uint8_t i = 0; i < contract::kCount; ++i) {
    const Row& r = rows[i];
    const ContractDef& d = contract::defs()[i];
    EXPECT_EQ(contract::index_of(r.id), i);
    EXPECT_EQ(d.index, i);
    EXPECT_EQ(d.map, r.map) << r.id;
    EXPECT_EQ(d.stages.size(), r.stages) << r.id;
    EXPECT_EQ(d.win, r.win) << r.id;
    EXPECT_EQ(d.win_kind, r.kind) << r.id;
    EXPECT_EQ(d.win_target.bits, r.target) << r.id;
    EXPECT_EQ(d.tough_artillery, r.tough) << r.id;
    EXPECT_EQ(d.spotter_guided, r.guided) << r.id;
    EXPECT_EQ(d.zone.has_value(), i == 0) << r.id;
  }
  // Ids must match exactly. A trailing space is not trimmed, and an unknown id gives kNone.
  EXPECT_EQ(contract::index_of("valley.hold-the-ridge "), contract::kNone);
  EXPECT_EQ(contract::index_of(""), contract::kNone);

  const ContractDef& ridge = contract::defs()[0];
  EXPECT_EQ(ridge.zone->x, 129.0f);
  EXPECT_EQ(ridge.zone->z, 155.0f);
  EXPECT_EQ(ridge.zone->radius, 18.0f);
  EXPECT_EQ(ridge.grace, 10.0f);
  EXPECT_EQ(ridge.goal_a.threshold.f32(), 0.5f);
  EXPECT_EQ(ridge.goal_b.counter, goal_counter::kSalvoDodges);
  // Stage 1 comes 4 s after stage 0 is cleared, or at 10 s in the zone.
  const ContractStage& second = ridge.stages[1];
  EXPECT_EQ(second.trigger, StageTrigger::AfterStageOrZoneTime);
  EXPECT_EQ(second.at, 4.0f);
  EXPECT_EQ(second.after2, 0u);
  EXPECT_EQ(second.zone_at, 10.0f);
  const ContractStage& sixth = ridge.stages[5];
  EXPECT_EQ(sixth.bearing_mode, BearingMode::List);
  ASSERT_EQ(sixth.bearings_deg.size(), 2u);
  EXPECT_EQ(sixth.bearings_deg[1], 160.0f);
  ASSERT_EQ(sixth.kinds.size(), 3u);
  EXPECT_EQ(sixth.kinds[0], BotKind::Brawler);
  EXPECT_EQ(sixth.min_dist, 100.0f);
  const ContractStage& pack = contract::defs()[1].stages[4];
  EXPECT_EQ(pack.trigger, StageTrigger::AfterStage);
  EXPECT_EQ(pack.after, 3u);
  EXPECT_EQ(pack.at, 22.0f);
  const Goal& rear = contract::defs()[5].goal_a;
  EXPECT_EQ(rear.counter, goal_counter::kRearKills);
  // For a counter kept per bot kind, this index says which kind the goal looks at.
  EXPECT_EQ(rear.counter_index, static_cast<std::uint8_t>(BotKind::Heavy));
  EXPECT_EQ(contract::defs()[2].stages[2].kinds.size(), 4u);
}

TEST(Contract, BeginClearsTheRunAndStartsAWave) {
  World w = built(Map::Valley);
  ASSERT_EQ(w.mechs.size(), 5u);
  // State from a different contract, so that begin has to replace it and not just fill it in.
  w.contract = contract::new_state(4);
  w.salvo_dodges = 3;
  w.kills_by_kind[1] = 2;
  w.wave = 4;
  w.kinds_seen = 7;
  const std::uint32_t next_id = w.next_id;

  contract::begin(w, 1);

  // Just the player is left of the five mechs.
  EXPECT_EQ(w.mechs.size(), 1u);
  EXPECT_EQ(w.run_phase, RunPhase::Wave);
  EXPECT_EQ(w.wave_countdown, 0.0f);
  EXPECT_EQ(w.wave, 1u);
  EXPECT_EQ(w.kinds_seen, 0u);
  EXPECT_EQ(w.wave_bearing, (std::array<float, 2>{0.0f, 1.0f}));
  EXPECT_EQ(w.salvo_dodges, 0u);
  EXPECT_EQ(w.kills_by_kind[1], 0u);
  // Ids go on from where they were, so new bots never reuse the id of a mech that was just
  // removed.
  EXPECT_EQ(w.next_id, next_id);
  ASSERT_TRUE(w.contract);
  const ContractState& c = *w.contract;
  EXPECT_EQ(c.index, 1);
  ASSERT_EQ(c.stage_ids.size(), 6u);
  ASSERT_EQ(c.stage_status.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_FALSE(c.stage_ids[i]) << i;
    EXPECT_EQ(c.stage_status[i], StageStatus{}) << i;
  }
  ContractState fresh = contract::new_state(1);
  // Comparing with a fresh state covers the fields not named above, so nothing from contract 4 can
  // remain.
  EXPECT_EQ(c, fresh);

  w.clear_enemies();  // a wave run drops the contract
  EXPECT_FALSE(w.contract);
}

}  // namespace
}  // namespace kor
