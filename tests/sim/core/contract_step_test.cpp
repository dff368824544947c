/*
 * Plays contracts through World::step at 60 ticks a second and checks when stages arrive, how a
 * run is won or lost and what gets counted. started() builds the contract's own map and begins it;
 * the helpers then advance time, kill bots or keep the player alive. Results are read from
 * run_phase, from the contract state and from the world's event list, which is searched from a
 * remembered size when older events must not count. Long waits are shortened by writing the clock,
 * zone time or salvage flags directly and letting the next step react.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim/core/contract.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// The centre of contract 0's zone, which has a radius of 18. It must agree with the contract's
// definition, or the ridge tests put the player outside the circle.
constexpr float kRidgeX = 129.0f, kRidgeZ = 155.0f;

Map map_of(std::uint8_t index) { return contract::defs()[index].map; }

// The same index picks both the map and the contract, so the stages always run on the map they
// were defined for.
World started(std::uint8_t index) {
  World w = built(map_of(index));
  w.player_control = 1;
  contract::begin(w, index);
  return w;
}

// Repeats one input for n ticks. Sixty ticks make one second, so 5 * 60 - 1 stops one tick short
// of five seconds.
void tick(World& w, int n, const TickInput& in = {}) {
  for (int i = 0; i < n; ++i) w.step(in, 0.0f);
}

// Every living bot dies by the player's hand.
void kill_bots(World& w) {
  // Slot 0 is the player, so the loop starts at 1. Dead mechs stay in the list and are skipped, so
  // that none is destroyed twice.
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    if (!w.mechs[i].alive) continue;
    // The damage source credits the kill to the player. It is cleared straight after the hit so
    // that later damage is not credited by mistake.
    w.damage_source = DamageSource{1, w.player().id};
    w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1.0e6f, false, false);
    w.damage_source = DamageSource{};
  }
}

// Steps with the bots killed as they come, keeping the player whole, until the
// contract ends or the tick budget runs out.
void fight_to_the_end(World& w, int max_ticks) {
  // The kills and the hull refill come before the step, so the step sees both. The loop also ends
  // on a loss or when the budget runs out, so callers must still check run_phase.
  for (int t = 0; t < max_ticks && w.run_phase == RunPhase::Wave; ++t) {
    kill_bots(w);
    w.player().hull = w.player().hull_max;
    w.step(TickInput{}, 0.0f);
  }
}

std::size_t count_notices(const World& w, std::uint8_t code, std::size_t from = 0) {
  return static_cast<std::size_t>(std::count_if(w.events.begin() + static_cast<std::ptrdiff_t>(from), w.events.end(),
                                                [&](const WorldEvent& e) {
                                                  return e.kind() == event_kind::kNotice && e.code() == code;
                                                }));
}

TEST(ContractStep, EachContractIsLostWhenThePlayerHasBeenDeadFor2_5s) {
  for (std::uint8_t i = 0; i < contract::kCount; ++i) {
    World w = started(i);
    if (i == 0) w.place_player(kRidgeX, kRidgeZ, 0.0f);
    tick(w, 30);
    w.damage_mech(0, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1.0e6f, false, false);
    ASSERT_FALSE(w.player().alive) << int(i);
    // Taken after the death, so just the notices raised from here on are counted.
    const std::size_t from = w.events.size();
    int ticks = 0;
    // The cap of 400 ticks lets a contract that never ends fail the check below instead of hanging
    // the test.
    while (w.run_phase == RunPhase::Wave && ticks < 400) {
      w.step(TickInput{}, 0.0f);
      ++ticks;
    }
    EXPECT_EQ(w.run_phase, RunPhase::Lost) << int(i);
    // 2.5 s is 150 ticks, and the tolerance allows three ticks either way.
    EXPECT_NEAR(static_cast<float>(ticks) / 60.0f, 2.5f, 0.05f) << int(i);
    ASSERT_TRUE(w.contract);
    EXPECT_EQ(w.contract->won, 0);
    EXPECT_EQ(w.contract->hull_left, 0.0f);
    // 0xC0 covers bits 7 and 6, the two medals given at the end of a won run. A loss must raise
    // neither.
    EXPECT_EQ(w.contract->medals & 0xC0, 0) << int(i);
    EXPECT_EQ(count_notices(w, notice::kRunLost, from), 1u);
    // Nothing runs once the contract has ended.
    const float clock = w.contract->clock;
    tick(w, 10);
    EXPECT_EQ(w.contract->clock, clock);
  }
}

TEST(ContractStep, DestroyContractsAreWonWhenTheirKindIsDown) {
  // These are the contracts won by destroying a kind; 0 is held by zone time and 3 is won by
  // salvage.
  for (const std::uint8_t i : {1, 2, 4, 5}) {
    World w = started(i);
    fight_to_the_end(w, 200 * 60);
    ASSERT_EQ(w.run_phase, RunPhase::Won) << int(i);
    const ContractState& s = *w.contract;
    EXPECT_EQ(s.won, 1);
    EXPECT_EQ(s.measure, contract::defs()[i].win_target.u32()) << int(i);
    // The pair is progress and target. On a win by kills both equal the measure.
    EXPECT_EQ(contract::objective(s), (std::pair{s.measure * 1.0f, s.measure * 1.0f}));
    EXPECT_EQ(s.hull_left, 1.0f);
    // A whole hull and no overheat earn bits 7 and 6, raised in that order.
    EXPECT_EQ(s.medals & 0xC0, 0xC0) << int(i);
    std::vector<std::uint8_t> bits;
    for (const WorldEvent& e : w.events)
      if (e.kind() == event_kind::kNotice && e.code() == notice::kMedalBit) bits.push_back(e.u8_at(5));
    ASSERT_GE(bits.size(), 2u);
    // Medals for single kills may come earlier in the list, so the two end medals are looked up
    // from its back.
    EXPECT_EQ(bits[bits.size() - 2], 7);
    EXPECT_EQ(bits.back(), 6);
    EXPECT_EQ(count_notices(w, notice::kRunWon), 1u);
    // The bots left standing are held.
    for (std::size_t k = 1; k < w.mechs.size(); ++k)
      if (w.mechs[k].role) {
        EXPECT_EQ(w.mechs[k].role->alert, 2);
      }
  }
}

TEST(ContractStep, BrawlerPackArrivesInItsStagesAndCountsOnlyItsOwnBrawlers) {
  World w = started(1);
  // A brawler from outside the contract does not count.
  w.spawn_mech(BotKind::Brawler, -60.0f, -60.0f, 0.0f, true, 1.0f, 110.0f);
  // This stops at tick 299. The next tick is number 300, exactly 5 s, and brings stage 0.
  tick(w, 5 * 60 - 1);
  EXPECT_FALSE(w.contract->stage_ids[0]);
  tick(w, 1);
  ASSERT_TRUE(w.contract->stage_ids[0]);
  ASSERT_EQ(w.contract->stage_ids[0]->size(), 1u);
  EXPECT_EQ(w.wave, 1u);
  // Searching from the back finds the latest arrival, so earlier wave notices do not matter.
  const WorldEvent& e = *std::find_if(w.events.rbegin(), w.events.rend(), [](const WorldEvent& v) {
    return v.kind() == event_kind::kNotice && v.code() == notice::kWaveArrived;
  });
  // Byte 5 is a mask with one bit per bot kind, and here just the brawler's bit is set.
  EXPECT_EQ(e.u8_at(5), 1u << static_cast<unsigned>(BotKind::Brawler));
  EXPECT_EQ(e.u32_at(8), 1u);
  EXPECT_EQ(e.u32_at(12), 6u);
  // The contract's brawler stands more than 50 m from the player, on its bearing.
  const std::int32_t id = (*w.contract->stage_ids[0])[0];
  // Stages keep mech ids, not positions in the list, so the mech has to be searched for.
  const Mech& b = *std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == id; });
  EXPECT_GT(std::hypot(b.pos.x - w.player().pos.x, b.pos.z - w.player().pos.z), 50.0f);
  EXPECT_EQ(b.hull, 110.0f);

  // Kill the outside brawler only: the measure stays 0.
  for (std::size_t i = 1; i < w.mechs.size(); ++i)
    if (w.mechs[i].id != id) w.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1.0e6f, false, false);
  tick(w, 1);
  EXPECT_EQ(w.contract->measure, 0u);
  // Stages 1 and 2 come 20 s after stage 0 is cleared.
  kill_bots(w);
  tick(w, 1);
  ASSERT_EQ(w.contract->stage_status[0].status, 1u);
  EXPECT_EQ(w.contract->measure, 1u);
  const float cleared = w.contract->stage_status[0].clock;
  while (!w.contract->stage_ids[1]) tick(w, 1);
  // The wait is counted from the clock at which stage 0 was cleared, with a tick and a half
  // allowed for rounding.
  EXPECT_NEAR(w.contract->clock, cleared + 20.0f, 1.5f / 60.0f);
  EXPECT_TRUE(w.contract->stage_ids[2]);
  // Stages 1 and 2 arrive together, so the wave goes from 1 to 3.
  EXPECT_EQ(w.wave, 3u);
}

TEST(ContractStep, HoldTheRidgeWaitsForTheZoneAndIsLostOutsideIt) {
  World w = started(0);
  // Outside the circle the zone time stays 0; stage 0 comes on the clock at 8 s.
  tick(w, 479);
  EXPECT_EQ(w.contract->zone_time, 0.0f);
  EXPECT_FALSE(w.contract->stage_ids[0]);
  tick(w, 1);
  ASSERT_TRUE(w.contract->stage_ids[0]);
  EXPECT_EQ(w.contract->stage_ids[0]->size(), 2u);
  // Without entering, the lull never runs.
  kill_bots(w);
  // Nine seconds is longer than the 8 s the lull needs inside the zone, so a lull running out here
  // would have had time to show.
  tick(w, 9 * 60);
  EXPECT_EQ(w.contract->lull, 0.0f);
  EXPECT_FALSE(w.contract->stage_ids[2]);

  w.place_player(kRidgeX, kRidgeZ, 0.0f);
  tick(w, 60);
  EXPECT_EQ(w.contract->entered_zone, 1);
  EXPECT_NEAR(w.contract->zone_time, 1.0f, 1e-4f);
  // The centre is now 40 m away with a zone radius of 18, so the 10 s of grace start to run: 599
  // ticks are survived and the 600th loses.
  w.place_player(kRidgeX + 40.0f, kRidgeZ, 0.0f);
  tick(w, 599);
  EXPECT_EQ(w.run_phase, RunPhase::Wave);
  tick(w, 1);
  EXPECT_EQ(w.run_phase, RunPhase::Lost);
  EXPECT_EQ(w.contract->zone_lost, 1);
  EXPECT_EQ(w.contract->won, 0);
  // Hull left over shows that the run was lost by leaving the zone and not by the player's death.
  EXPECT_GT(w.contract->hull_left, 0.0f);
}

TEST(ContractStep, HoldTheRidgeIsWonAfter180sInTheZone) {
  World w = started(0);
  w.place_player(kRidgeX, kRidgeZ, 0.0f);
  // Held near the end: the last seconds run through the step.
  tick(w, 1);
  // One second is left, about 60 ticks, and the loop below allows twice that.
  w.contract->zone_time = 179.0f;
  w.contract->clock = 179.0f;
  for (int t = 0; t < 120 && w.run_phase == RunPhase::Wave; ++t) {
    kill_bots(w);
    w.player().hull = w.player().hull_max * 0.6f;
    // Set again on each tick, so neither movement nor a hit can carry the player out of the
    // circle.
    w.place_player(kRidgeX, kRidgeZ, 0.0f);
    w.step(TickInput{}, 0.0f);
  }
  ASSERT_EQ(w.run_phase, RunPhase::Won);
  const ContractState& s = *w.contract;
  EXPECT_GE(s.zone_time, 180.0f);
  EXPECT_NEAR(s.hull_left, 0.6f, 0.01f);
  EXPECT_TRUE(contract::goal_met(s, contract::defs()[0].goal_a, 0));
  // The last argument is the number of salvo dodges, which this goal reads: two are too few and
  // three meet it.
  EXPECT_FALSE(contract::goal_met(s, contract::defs()[0].goal_b, 2));
  EXPECT_TRUE(contract::goal_met(s, contract::defs()[0].goal_b, 3));
  EXPECT_EQ(contract::objective(s), (std::pair{180.0f, 180.0f}));
  EXPECT_EQ(s.medals & 0x80, 0);  // under 0.9 of the hull
}

TEST(ContractStep, TheLullHurriesTheNextStageAndResendsTheLatestOnTheRidge) {
  World w = started(0);
  w.place_player(kRidgeX, kRidgeZ, 0.0f);
  // Every stage but the AfterStage ones has arrived: the lull re-sends stage 7.
  tick(w, 1);
  // Jumping the zone time to 150 s makes the stages that wait for the clock or the zone arrive
  // within the next tick.
  w.contract->zone_time = 150.0f;
  w.contract->clock = 150.0f;
  tick(w, 1);
  for (std::size_t i : {0, 1, 2, 5, 6, 7}) EXPECT_TRUE(w.contract->stage_ids[i]) << i;
  kill_bots(w);
  // The arrival of stage 7 sets the wave to 8. Clearing it first lets the loop notice when the
  // stage is sent a second time.
  w.wave = 0;
  int ticks = 0;
  while (w.wave != 8 && ticks < 10 * 60) {
    w.place_player(kRidgeX, kRidgeZ, 0.0f);
    w.step(TickInput{}, 0.0f);
    ++ticks;
  }
  EXPECT_EQ(w.wave, 8u);
  EXPECT_NEAR(static_cast<float>(ticks) / 60.0f, 8.0f, 0.1f);
  // The stage counts as not cleared again, because its new bots are alive.
  EXPECT_EQ(w.contract->stage_status[7].status, 0u);
  EXPECT_EQ(w.contract->lull, 0.0f);
}

TEST(ContractStep, SalvageRightsIsWonOnThreeCollectedCaches) {
  World w = started(3);
  ASSERT_TRUE(w.desert);
  ASSERT_EQ(w.desert->props.size(), 3u);
  tick(w, 60);
  EXPECT_EQ(w.contract->measure, 0u);
  // The flags are set directly instead of digging. The measure counts collected props, and the
  // three here are just the number needed.
  for (DesertProp& p : w.desert->props) p.collected = 1;
  tick(w, 1);
  EXPECT_EQ(w.run_phase, RunPhase::Won);
  EXPECT_EQ(w.contract->measure, 3u);
  // The time goal: won inside 65 s.
  EXPECT_TRUE(contract::goal_met(*w.contract, contract::defs()[3].goal_b, 0));
}

TEST(ContractStep, SpecialRules) {
  World storm = started(2);
  // The front that a new stage arms by itself is held off, to see the contract's own.
  for (int t = 0; t < 18 * 60 - 1; ++t) {
    storm.desert->storm.flags = 0;
    // Marking the current wave as already handled keeps a newly arrived stage from arming a front
    // of its own.
    storm.desert->storm.wave = storm.wave;
    tick(storm, 1);
  }
  Vec3 p{0.0f};
  for (int t = 0; t < 3 && !storm.desert->storm.active(); ++t) {
    storm.desert->storm.flags = 0;
    storm.desert->storm.wave = storm.wave;
    // Kept from before the tick that arms the front, because the offset checked below is worked
    // out from where the player stood then.
    p = storm.player().pos;
    tick(storm, 1);
  }
  EXPECT_GE(storm.contract->clock, 18.0f);
  const StormFront& f = storm.desert->storm;
  ASSERT_TRUE(f.active());
  EXPECT_EQ(f.band_width, 260.0f);
  // The player's position is projected on a unit vector and 108 m are taken off. A player at x =
  // 10, z = 0 gives 8.2 - 108 = -99.8.
  EXPECT_NEAR(f.offset, 0.82110924f * p.x - 0.57077104f * p.z - 108.0f, 0.5f);
  EXPECT_NEAR(f.start_time, static_cast<float>(storm.time), 0.02f);

  World eyes = started(4);
  tick(eyes, 2 * 60);  // the spotter has arrived at 1 s
  const float one_second = eyes.contract->spotted;
  // One second in view adds 1/35, so the value would take 35 s to fill.
  EXPECT_NEAR(one_second, 1.0f / 35.0f, 0.002f);
  eyes.contract->spotted = 0.5f;
  for (std::size_t i = 1; i < eyes.mechs.size(); ++i)
    if (eyes.mechs[i].kind == BotKind::Spotter)
      eyes.damage_mech(i, part_tag::kHull, Vec3{1.0f, 0.0f, 0.0f}, 1.0e6f, false, false);
  tick(eyes, 30 * 60);
  // With the spotter gone the value falls from 0.5 but comes to rest at 0.25, not at 0.
  EXPECT_EQ(eyes.contract->spotted, 0.25f);
}

TEST(ContractStep, CountersAndMedalsComeFromTheTicksEvents) {
  World w = started(5);
  ContractState& s = *w.contract;
  // Builds the event by hand. The byte positions must match those that count_events reads.
  const auto destroyed = [](std::uint8_t cause, BotKind kind, std::uint8_t rear, std::uint8_t by_player) {
    return WorldEvent::highlight(highlight::kMechDestroyed)
        .put_u8(5, cause)
        .put_u8(6, static_cast<std::uint8_t>(kind))
        .put_u8(7, rear)
        .put_u8(8, by_player);
  };
  struct Case {
    WorldEvent event;
    std::uint16_t medals;
  };
  const Case cases[] = {
      {destroyed(0, BotKind::Spotter, 0, 0), 0},       // not the player's: only any_kill
      {destroyed(0, BotKind::Heavy, 1, 1), 1u << 0},  // a heavy through its rear
      {destroyed(2, BotKind::Standard, 0, 1), 1u << 5},
      {destroyed(5, BotKind::Standard, 0, 1), 1u << 2},
      {WorldEvent::highlight(highlight::kKnockedDown).put_u8(5, 1).put_u8(6, 0), 1u << 3},
      {WorldEvent::highlight(highlight::kKnockedDown).put_u8(5, 1).put_u8(6, 1), 0},  // the player
      {WorldEvent::highlight(highlight::kBuildingCollapse).put_u8(5, 1), 0},
      {WorldEvent::highlight(highlight::kWiresThrownOff).put_u32(20, 3), 0},
      {WorldEvent::notice(notice::kOverheat), 0},
      {WorldEvent::notice(notice::kShellNearPlayer), 0},
  };
  for (const Case& c : cases) {
    // The start is taken before the push, so count_events sees the new event alone and nothing is
    // counted twice.
    const std::size_t from = w.events.size();
    const std::uint16_t before = s.medals;
    w.events.push_back(c.event);
    contract::count_events(w, from);
    // Medals pile up over the rows, so the old bits are masked out. Row three goes from 0x01 to
    // 0x21, and 0x20 is what it added.
    EXPECT_EQ(s.medals & ~before, c.medals);
    EXPECT_EQ(count_notices(w, notice::kMedalBit, from), c.medals ? 1u : 0u);
  }
  EXPECT_EQ(s.any_kill, 1);
  EXPECT_EQ(s.rear_kills[static_cast<std::size_t>(BotKind::Heavy)], 1u);
  EXPECT_EQ(s.felled_kills, 1u);
  // Still one after two such events, because the one flagged as the player's own fall is left out.
  EXPECT_EQ(s.knockdowns[static_cast<std::size_t>(BotKind::Brawler)], 1u);
  EXPECT_EQ(s.knockdowns[static_cast<std::size_t>(BotKind::Standard)], 0u);
  EXPECT_EQ(s.collapses, 1u);
  // The event carries the number of wires, so one event adds three.
  EXPECT_EQ(s.tethers_shed, 3u);
  EXPECT_EQ(s.overheats, 1u);
  EXPECT_EQ(s.times_shelled, 1u);
  EXPECT_TRUE(contract::goal_met(s, contract::defs()[5].goal_a, 0));
  EXPECT_EQ(contract::goal_value(s, contract::defs()[5].goal_b, 0), (std::pair{1.0f, 3.0f}));
  // A spotter as the first kill, and the salvo dodges, the first time only.
  World eyes = started(4);
  eyes.salvo_dodges = 3;
  // The same event is sent twice. The first raises two medals, for the spotter and for the dodges;
  // the second finds both bits set and sends no notice.
  for (int k = 0; k < 2; ++k) {
    const std::size_t from = eyes.events.size();
    eyes.events.push_back(destroyed(0, BotKind::Spotter, 0, 1));
    contract::count_events(eyes, from);
    EXPECT_EQ(count_notices(eyes, notice::kMedalBit, from), k == 0 ? 2u : 0u);
  }
  EXPECT_EQ(eyes.contract->medals, (1u << 1) | (1u << 4));
  EXPECT_EQ(eyes.contract->early_spotter, 1);
}

TEST(ContractStep, AnOverheatInTheTickIsCountedAtItsEnd) {
  World w = started(1);
  // 0.9 plus the dash's 0.2 passes 1, which is enough to overheat.
  w.player().heat = 0.9f;
  TickInput in;
  in.dodge = 1;  // a dash adds 0.2
  for (int t = 0; t < 30 && w.contract->overheats == 0; ++t) w.step(in, 0.0f);
  EXPECT_EQ(w.contract->overheats, 1u);
  EXPECT_FALSE(contract::goal_met(*w.contract, contract::defs()[1].goal_b, 0));
}

TEST(ContractStep, SameInputsGiveTheSameWorld) {
  World a = started(4);
  World b = a;
  for (int t = 0; t < 6 * 60; ++t) {
    TickInput in;
    // The direction changes every 90 ticks, or 1.5 s. The input depends on t alone, so both worlds
    // are fed the same.
    in.move_x = (t / 90) % 2 == 0 ? 1.0f : -0.5f;
    in.fire = t % 3 == 0;
    a.step(in, 0.0f);
    b.step(in, 0.0f);
  }
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_EQ(*a.contract, *b.contract);
  EXPECT_EQ(a.events, b.events);
  // Makes sure that stages arrived during the run, so the comparison covers spawned bots and not
  // just an idle map.
  EXPECT_GE(a.wave, 2u);
}

}  // namespace
}  // namespace kor
