// Runs begun through the scripted start, events walked after the ticks, and a run's end.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/match/game_support.h"
#include "app/match/script.h"
#include "app/shell/support.h"
#include "app/telemetry/fixture.h"

namespace kor::game {
namespace {

using test::valley;

std::size_t radio_lines(const Game& g) { return g.radio.pending.size() + (g.radio.current ? 1 : 0); }

TEST(RunStart, TheScriptedStartBeginsAWaveRunOnceAndTheWalkedSpotCarriesOver) {
  app::test::fresh_data_base();
  app::test::ScopedEnv start("KOR_START", "1");
  app::test::ScopedEnv bot("KOR_BOT", "+77");
  auto g = valley();
  for (int i = 0; i < 5; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  g->world.place_player(30.0f, 40.0f, 0.0f);  // walked on the title
  capture::drive(*g);
  ASSERT_TRUE(g->run_active);
  EXPECT_EQ(g->seed, 77u);
  EXPECT_EQ(g->world.run_phase, RunPhase::Countdown);
  EXPECT_EQ(g->world.player_control, 1);
  EXPECT_EQ(g->world.player().pos.x, 30.0f);
  EXPECT_EQ(g->world.player().pos.z, 40.0f);
  ASSERT_TRUE(g->recording.log.has_value());
  EXPECT_EQ(g->recording.log->setup.seed, 77u);
  EXPECT_EQ(g->recording.log->setup.robots, 1);
  EXPECT_TRUE(g->recording.log->setup.player.has_value());
  EXPECT_EQ(radio_lines(*g), 1u);  // the map's introduction

  // The latch holds: the run goes on and nothing starts again.
  const double time = g->world.time;
  for (int i = 0; i < 30; ++i) {
    capture::bot(*g);  // before the match update, as the app frame calls it
    update(*g, 1.0 / 60.0, 640, 360, {});
    capture::drive(*g);
  }
  EXPECT_GT(g->world.time, time);
  EXPECT_FALSE(g->recording.inputs.empty());
  EXPECT_EQ(g->recording.log->setup.seed, 77u);
  // KOR_BOT also handed the mech to the autopilot, which has driven every tick since.
  ASSERT_TRUE(g->autopilot.has_value());
  EXPECT_NEAR(g->autopilot->clock, static_cast<float>(g->world.time - time), 0.1f);
}

TEST(RunStart, ARunStartsFromThePristineCopyAndItsClocksGoOn) {
  auto g = valley();
  for (int i = 0; i < 20; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  const double time = g->world.time, real = g->world.real_time;
  const Vec3 home = g->start_copy.player().pos;
  start(*g);
  EXPECT_EQ(g->world.time, time);
  EXPECT_EQ(g->world.real_time, real);
  EXPECT_EQ(g->world.player().pos, home);  // not walked: the map's own start
  EXPECT_FALSE(g->recording.log->setup.player.has_value());
  EXPECT_EQ(g->start_copy.player().pos, home);
  EXPECT_NE(g->recording.log->setup.seed, 0u);
}

// Walking the player forward through the tick moves it; neutral controls leave it standing.
TEST(RunStart, TheLiveInputWalksThePlayerInARun) {
  auto g = valley();
  start(*g);
  LiveControls walk;
  walk.move_z = -1.0f;
  const Vec3 before = g->world.player().pos;
  for (int i = 0; i < 120; ++i) update(*g, 1.0 / 60.0, 640, 360, walk);
  const Vec3 after = g->world.player().pos;
  EXPECT_GT(glm::length(glm::vec2(after.x - before.x, after.z - before.z)), 2.0f);
}

struct Forced {
  bool won;
  char grade;
  std::int32_t waves, kills, dodges;
  float time;
  std::uint32_t score;
};

bool signing_off(const Game& g) {
  if (g.radio.current && g.radio.current->cue == "sign-off") return true;
  return std::ranges::any_of(g.radio.pending, [](const auto& p) { return p.line.cue == "sign-off"; });
}

// KOR_END's numbers are staged, and its end is kept like any other: graded, a wave run's score
// raising the record. The co-pilot stays silent: the queue is cleared, no sign-off said.
TEST(RunEnd, ForcedEndsAreGradedKeptAndSilent) {
  // Won, full hull, 283 s: 591 time points + 2000 kills + 550 dodges + 1600 bonus.
  for (const Forced& c : {Forced{true, 'S', 5, 20, 11, 283.0f, 4741}, Forced{false, 'C', 2, 7, 3, 151.0f, 850}}) {
    const auto base = app::test::fresh_data_base();
    auto g = valley();
    g->best_score = 800;
    start(*g);
    for (int i = 0; i < 10; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
    dev_award_medals(*g, c.won);
    ASSERT_TRUE(g->summary.has_value()) << c.won;
    const world::RunResult& r = g->summary->result;
    EXPECT_EQ(r.grade, static_cast<std::uint32_t>(c.grade)) << c.won;
    EXPECT_EQ(r.waves, c.waves);
    EXPECT_EQ(r.kills, c.kills);
    EXPECT_EQ(r.dodges, c.dodges);
    EXPECT_EQ(r.time, c.time);
    EXPECT_EQ(r.score, c.score);
    EXPECT_EQ(r.won, c.won ? 1 : 0);
    EXPECT_TRUE(g->summary->record);
    EXPECT_EQ(g->best_score, c.score);
    EXPECT_EQ(app::test::slurp(base / "Velmora" / "record.ron"), std::to_string(c.score));
    EXPECT_EQ(g->review, c.won);
    EXPECT_FLOAT_EQ(g->end_delay, 2.9f);
    EXPECT_FALSE(g->forced_end);
    EXPECT_FALSE(signing_off(*g));
    EXPECT_TRUE(g->radio.pending.empty());
  }
}

// The switch itself, on a wave run the scripted start began: the record is raised and written,
// and the run ends without a word.
TEST(RunEnd, AScriptedWinOfAWaveRunRaisesTheRecordWithoutASignOff) {
  const auto base = app::test::fresh_data_base();
  app::test::ScopedEnv start_now("KOR_START", "1");
  app::test::ScopedEnv end("KOR_END", "won");
  auto g = valley();
  for (int i = 0; i < 400 && !g->summary; ++i) {
    update(*g, 0.05, 640, 360, {});
    capture::drive(*g);
  }
  ASSERT_TRUE(g->summary.has_value());
  EXPECT_EQ(g->summary->result.won, 1);
  EXPECT_TRUE(g->summary->record);
  EXPECT_EQ(app::test::slurp(base / "Velmora" / "record.ron"), std::to_string(g->summary->result.score));
  for (int i = 0; i < 10; ++i) update(*g, 0.05, 640, 360, {});
  EXPECT_FALSE(signing_off(*g));
}

// The world's own win, through the tick: the record is raised and written; the review prompt
// is for runs the player played, not the autopilot.
TEST(RunEnd, AWonRunRaisesTheRecordAndAsksForAReviewUnlessTheAutopilotPlayed) {
  for (const bool bot : {false, true}) {
    const auto base = app::test::fresh_data_base();
    auto g = valley();
    g->best_score = 10;
    start(*g);
    if (bot) g->autopilot = autopilot::start(g->world);
    update(*g, 1.0 / 60.0, 640, 360, {});
    g->pending_event = TickEvent{tick_event::kWin, {}};
    update(*g, 1.0 / 60.0, 640, 360, {});
    ASSERT_TRUE(g->summary.has_value()) << bot;
    EXPECT_EQ(g->summary->result.won, 1);
    EXPECT_TRUE(g->summary->record);
    EXPECT_EQ(g->best_score, g->summary->result.score);
    EXPECT_EQ(app::test::slurp(base / "Velmora" / "record.ron"), std::to_string(g->summary->result.score));
    EXPECT_EQ(g->review, !bot);
  }
}

// A contract ended by KOR_END: the tracker holds what the end reports, and each medal of
// KOR_MEDALS is backed by the numbers its rule reads; unknown keys count for nothing.
TEST(RunEnd, AForcedContractEndStagesTheTrackerAndItsMedals) {
  EXPECT_EQ(medal_set("untouchable,nonsense,last-second,,back-door, timber"), (1u << 7) | (1u << 1) | 1u);
  app::test::ScopedEnv medals("KOR_MEDALS", "untouchable,nonsense,last-second,back-door");
  for (const bool won : {true, false}) {
    const auto base = app::test::fresh_data_base();
    auto g = valley();
    start_contract(*g, 0);  // hold the ridge
    for (int i = 0; i < 5; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
    dev_award_medals(*g, won);
    ASSERT_TRUE(g->world.contract.has_value());
    const ContractState& c = *g->world.contract;
    const float limit = contract::defs()[0].win_target.f32();
    EXPECT_EQ(c.won, won ? 1 : 0);
    EXPECT_EQ(c.zone_time, won ? limit : 0.8f * limit);
    EXPECT_EQ(c.measure, won ? 4u : 3u);
    EXPECT_EQ(c.clock, won ? 214.0f : 151.0f);
    EXPECT_EQ(c.medals, (1u << 7) | (1u << 1) | 1u);
    EXPECT_EQ(c.hull_left, 0.92f);  // untouchable lifts even a lost run's
    EXPECT_EQ(c.rear_kills[static_cast<std::size_t>(BotKind::Heavy)], 1u);
    EXPECT_EQ(g->world.salvo_dodges, 3u);  // last-second
    const Mech& p = g->world.player();
    if (won) {
      EXPECT_EQ(p.hull, p.hull_max * 0.92f);
    }
    ASSERT_TRUE(g->summary.has_value());
    EXPECT_EQ(g->summary->result.won, won ? 1 : 0);
    EXPECT_FALSE(g->summary->record);
    EXPECT_FALSE(std::filesystem::exists(base / "Velmora" / "record.ron"));
  }
}

TEST(RunEnd, ASecondEndEventChangesNothing) {
  const auto base = app::test::fresh_data_base();
  auto g = valley();
  start(*g);
  update(*g, 1.0 / 60.0, 640, 360, {});
  dev_award_medals(*g, true);
  const RunSummary first = *g->summary;
  const std::uint32_t best = g->best_score;
  std::filesystem::remove(base / "Velmora" / "record.ron");
  const std::size_t lines = radio_lines(*g);
  g->end_delay = 1.0f;
  // Both outcomes once more, with better numbers.
  g->world.run_kills = 99;
  g->world.events.push_back(WorldEvent::notice(notice::kRunLost));
  g->world.events.push_back(WorldEvent::notice(notice::kRunWon));
  dispatch_events(*g);
  EXPECT_EQ(g->summary->result.score, first.result.score);
  EXPECT_EQ(g->summary->result.won, first.result.won);
  EXPECT_EQ(g->summary->record, first.record);
  EXPECT_EQ(g->best_score, best);
  EXPECT_FALSE(std::filesystem::exists(base / "Velmora" / "record.ron"));
  EXPECT_EQ(g->end_delay, 1.0f);
  EXPECT_EQ(radio_lines(*g), lines);
}

// The world's own end, through the tick: the player dies and stays dead.
TEST(RunEnd, APlayerDeathInTheTickEndsTheRunLost) {
  app::test::fresh_data_base();
  auto g = valley();
  start(*g);
  update(*g, 1.0 / 60.0, 640, 360, {});
  Mech& p = g->world.player();
  p.hull = 0.0f;
  p.alive = false;
  p.dead_time = 100.0f;
  for (int i = 0; i < 10 && !g->summary; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  ASSERT_TRUE(g->summary.has_value());
  EXPECT_EQ(g->summary->result.won, 0);
  EXPECT_EQ(g->summary->result.grade, static_cast<std::uint32_t>('C'));
  EXPECT_EQ(g->world.run_phase, RunPhase::Lost);
}

// After minutes on the title a run's cues still start at its first moment: three quick kills are
// no long spell without damage.
TEST(RunStart, TheCuesStartFromTheRunsFirstMoment) {
  auto g = valley();
  g->world.real_time += 80.0;  // the title shown for a while
  start(*g);
  EXPECT_EQ(g->cues.last_damage_time, g->world.real_time);
  EXPECT_EQ(g->cues.lowest_hull, 1.0f);
  EXPECT_EQ(g->cues.previous_hull, g->world.player().hull);
  g->cues.kills_since_damage = 3;
  update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_FALSE(g->cues.streak_said);
}

TEST(RunFlow, LeavingARunGoesBackToAFreshTitleWorld) {
  auto g = valley();
  g->seed = 99;
  start(*g);
  for (int i = 0; i < 30; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  g->world.place_player(60.0f, 20.0f, 0.0f);
  g->paused = true;
  g->review = true;
  const std::uint64_t revision = g->world.revision;
  leave_to_title(*g);
  EXPECT_FALSE(g->run_active);
  EXPECT_FALSE(g->paused);
  EXPECT_FALSE(g->review);
  EXPECT_FALSE(g->summary.has_value());
  EXPECT_EQ(g->contract, kNoContract);
  EXPECT_EQ(g->world.map(), Map::Valley);
  EXPECT_EQ(g->world.player().pos, g->start_copy.player().pos);
  EXPECT_EQ(g->world.player_control, 0);
  EXPECT_EQ(g->world.run_phase, RunPhase::Idle);
  EXPECT_GT(g->world.revision, revision);
  ASSERT_TRUE(g->last_run_record.has_value());  // the left run's log, for the reports
  EXPECT_EQ(g->last_run_record->setup.seed, 99u);
  EXPECT_FALSE(g->recording.log.has_value());
  // Leaving again from the title changes nothing but the world.
  leave_to_title(*g);
  EXPECT_EQ(g->last_run_record->setup.seed, 99u);
}

// Retry plays the same kind of run on a fresh world of the map: a contract keeps its contract and
// hands its log to the reports; the tutorial restarts as the tutorial.
TEST(RunFlow, RetryPlaysTheSameKindOfRunAgain) {
  auto g = valley();
  start_contract(*g, 1);
  g->seed = 5;
  for (int i = 0; i < 20; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  const std::uint64_t seed = g->recording.log->setup.seed;
  const std::uint64_t revision = g->world.revision;
  retry(*g);
  ASSERT_TRUE(g->run_active);
  EXPECT_EQ(g->contract, 1);
  ASSERT_TRUE(g->world.contract.has_value());
  EXPECT_EQ(g->world.contract->clock, 0.0f);
  EXPECT_EQ(g->world.player_control, 1);
  EXPECT_GT(g->world.revision, revision);
  ASSERT_TRUE(g->last_run_record.has_value());
  EXPECT_EQ(g->last_run_record->setup.seed, seed);
  EXPECT_EQ(g->recording.log->setup.contract, 1);
  EXPECT_EQ(g->recording.log->steps, 0u);

  leave_to_title(*g);
  pick_map(*g, 255);
  start(*g);
  retry(*g);
  EXPECT_TRUE(g->world.tutorial.has_value());
  EXPECT_TRUE(g->radio.quiet);
  EXPECT_EQ(g->recording.log->setup.tutorial, 1);
}

TEST(RunFlow, AContractStartsOnItsMapAndLeavingKeepsTheMap) {
  auto g = valley();
  g->contracts_open = true;
  start_contract(*g, 2);
  ASSERT_TRUE(g->run_active);
  EXPECT_FALSE(g->contracts_open);
  EXPECT_EQ(g->contract, 2);
  EXPECT_EQ(g->world.map(), Map::Desert);
  ASSERT_TRUE(g->world.contract.has_value());
  EXPECT_EQ(g->world.contract->index, 2);
  ASSERT_TRUE(g->recording.log.has_value());
  EXPECT_EQ(g->recording.log->setup.contract, 2);
  EXPECT_EQ(g->recording.log->setup.robots, 0);
  back_to_contracts(*g);
  EXPECT_TRUE(g->contracts_open);
  EXPECT_EQ(g->contract, kNoContract);
  EXPECT_EQ(g->world.map(), Map::Desert);  // the title stays on the map played
  EXPECT_FALSE(g->world.contract.has_value());
}

// The tutorial, chosen on another map, plays on the valley with the co-pilot's own cues silent;
// no end event ends it, its last lesson does, once; the first operation is a wave run.
TEST(RunFlow, TheTutorialEndsOnItsLastLessonAndHandsOverToAWaveRun) {
  app::test::fresh_data_base();
  auto made = make_game(Map::Lake);
  ASSERT_TRUE(made.has_value());
  Game& g = **made;
  pick_map(g, 255);
  start(g);
  ASSERT_TRUE(g.run_active);
  EXPECT_EQ(g.world.map(), Map::Valley);
  ASSERT_TRUE(g.world.tutorial.has_value());
  EXPECT_TRUE(g.radio.quiet);
  EXPECT_EQ(g.recording.log->setup.tutorial, 1);
  update(g, 1.0 / 60.0, 640, 360, {});

  g.world.events.push_back(WorldEvent::notice(notice::kRunWon));
  dispatch_events(g);
  EXPECT_FALSE(g.summary.has_value());

  const auto lesson_done = [&] {
    g.world.events.push_back(WorldEvent::notice(notice::kTutorialStep).put_u8(6, 9));
    dispatch_events(g);
  };
  ASSERT_TRUE(g.tutorial.has_value());
  g.tutorial->total_time = 187.6f;  // the tutorial's own clock
  lesson_done();
  ASSERT_TRUE(g.summary.has_value());
  EXPECT_TRUE(g.tutorial_completed);
  EXPECT_EQ(g.tutorial_time, 187.6f);
  EXPECT_FALSE(g.summary->record);
  EXPECT_EQ(g.end_delay, 0.0f);
  EXPECT_TRUE(g.finished_log.has_value());
  g.tutorial->total_time = 300.0f;
  lesson_done();
  EXPECT_EQ(g.tutorial_time, 187.6f);

  tutorial_first_operation(g);
  ASSERT_TRUE(g.run_active);
  EXPECT_FALSE(g.tutorial_chosen);
  EXPECT_FALSE(g.world.tutorial.has_value());
  EXPECT_FALSE(g.radio.quiet);
  EXPECT_FALSE(g.summary.has_value());
  EXPECT_FALSE(g.tutorial_completed);
  EXPECT_EQ(g.recording.log->setup.robots, 1);
}

TEST(EventWalk, SoundsBlastsShakesAndTheEndOfTheList) {
  auto g = valley();
  update(*g, 1.0 / 60.0, 640, 360, {});
  g->frame_events.clear();
  g->world.events.clear();
  const Vec3 eye = g->drone.eye;
  g->world.events.push_back(WorldEvent::sound(5, 1.0f, 2.0f, 3.0f));
  g->world.events.push_back(WorldEvent::blast(eye.x, eye.y, eye.z, 0.5f));
  g->world.events.push_back(WorldEvent::shake(0.25f));
  g->world.events.push_back(WorldEvent::of_kind(255));
  g->world.events.push_back(WorldEvent::sound(6, 0.0f, 0.0f, 0.0f));
  const float shake = g->drone.shake;
  dispatch_events(*g);
  EXPECT_TRUE(g->world.events.empty());
  ASSERT_EQ(g->frame_events.size(), 1u);  // the sound after the end mark is dropped
  EXPECT_EQ(g->frame_events[0].kind(), 5);
  ASSERT_EQ(g->blasts.size(), 1u);
  EXPECT_EQ(g->blasts[0].strength, 0.5f);
  EXPECT_NEAR(g->camera_stress, 0.275f, 1e-6);
  EXPECT_NEAR(g->drone.shake, std::min(1.0f, shake + 0.55f + 0.25f), 1e-6);
}

TEST(EventWalk, DirectionClock) {
  auto g = valley();
  Mech& p = g->world.player();
  struct Case {
    float heading, x, z;
    std::uint8_t want;
  };
  // Facing (sin h, cos h): a = atan2(s dz - c dx, c dz + s dx) in steps of 30 degrees, 0 read as
  // 12, so a wave dead ahead is at 12 and one on the right (-x when facing +z) at 3.
  for (const Case& c : {Case{0.0f, 0.0f, 1.0f, 12}, Case{0.0f, 1.0f, 0.0f, 9}, Case{0.0f, 0.0f, -1.0f, 6},
                        Case{0.0f, -1.0f, 0.0f, 3}, Case{kPi / 2, 1.0f, 0.0f, 12}, Case{kPi / 2, 0.0f, 1.0f, 3},
                        Case{0.0f, 1.0f, 1.8f, 11}, Case{0.0f, 0.0f, 0.0f, 12}}) {
    p.heading = c.heading;
    EXPECT_EQ(direction_clock(p, c.x, c.z), c.want) << c.heading << " " << c.x << " " << c.z;
  }
}

}  // namespace
}  // namespace kor::game

namespace kor::game {
namespace {

// The recording goes on through the end delay; when it runs out the log is handed over.
TEST(RunEnd, TheEndDelayRunsOutAndTheRunsLogIsKept) {
  app::test::fresh_data_base();
  auto g = valley();
  g->seed = 4242;
  start(*g);
  for (int i = 0; i < 10; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  dev_award_medals(*g, true);
  const std::size_t inputs = g->recording.inputs.size();
  for (int i = 0; i < 60; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_GT(g->recording.inputs.size(), inputs);
  EXPECT_GT(g->end_delay, 0.0f);
  EXPECT_FALSE(g->finished_log.has_value());
  for (int i = 0; i < 400 && g->end_delay > 0.0f; ++i) update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_EQ(g->end_delay, 0.0f);
  ASSERT_TRUE(g->finished_log.has_value());
  EXPECT_EQ(g->finished_log->setup.seed, 4242u);
  ASSERT_TRUE(g->last_run_record.has_value());
  EXPECT_EQ(g->last_run_record->steps, g->finished_log->steps);
  EXPECT_FALSE(g->recording.log.has_value());
  EXPECT_TRUE(g->recording.inputs.empty());
  // Nothing more is recorded after the hand-over.
  update(*g, 0.05, 640, 360, {});
  EXPECT_TRUE(g->recording.inputs.empty());
}

// What the wave-cleared line reads: the lowest hull of the wave and a comeback under fire.
TEST(FrameCues, LowestHullAndComebackThroughTheUpdate) {
  auto g = valley();
  start(*g);
  update(*g, 1.0 / 60.0, 640, 360, {});
  Mech& p = g->world.player();
  p.hull = 0.3f * p.hull_max;
  update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_NEAR(g->cues.lowest_hull, 0.3f, 1e-3);
  EXPECT_FALSE(g->cues.comeback);  // nobody around
  const Vec3 at = g->world.player().pos;
  for (int i = 0; i < 3; ++i) g->world.spawn_enemy(BotKind::Standard, at.x + 60.0f + 10.0f * i, at.z + 60.0f);
  update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_TRUE(g->cues.comeback);
  g->world.player().hull = g->world.player().hull_max;
  update(*g, 1.0 / 60.0, 640, 360, {});
  EXPECT_NEAR(g->cues.lowest_hull, 0.3f, 1e-3);  // only ever lowered
}

}  // namespace
}  // namespace kor::game

namespace kor::game {
namespace {

std::vector<nlohmann::json> sent(const telemetry::Fixture& fx, std::string_view name, std::string_view k = {}) {
  std::vector<nlohmann::json> out;
  for (const telemetry::TelemetryEvent& e : fx.t->events)
    if (e.n == name && (k.empty() || e.d.value("k", "") == k)) out.push_back(e.d);
  return out;
}

std::vector<std::string> menus(const telemetry::Fixture& fx) {
  std::vector<std::string> out;
  for (const nlohmann::json& d : sent(fx, "menu")) out.push_back(d["a"]);
  return out;
}

// A run left in its first wave: the enemies the wave still has by kind (a bot outside the wave's
// list does not count), the nearest of them in three dimensions, the wave's seconds by the run
// clock, and the run's own statistics, with "end" "quit".
TEST(RunTelemetry, ARunLeftInAWaveSaysWhatWasLeft) {
  app::test::fresh_data_base();
  telemetry::Fixture fx("http://127.0.0.1:9/api/telemetry", telemetry::Share::Full);
  auto g = valley();
  g->review = true;
  start(*g);
  EXPECT_FALSE(g->review) << "a new run has no review mark";
  const nlohmann::json run_start = sent(fx, "run_start").at(0);
  EXPECT_EQ(run_start["robots"], true);
  EXPECT_EQ(run_start["mode"], "waves");
  for (int i = 0; i < 600 && g->world.run_phase != RunPhase::Wave; ++i) update(*g, 0.05, 640, 360, {});
  ASSERT_EQ(g->world.run_phase, RunPhase::Wave);
  for (int i = 0; i < 20; ++i) update(*g, 0.05, 640, 360, {});
  World& w = g->world;
  // A bot of no wave, standing right beside the player.
  const Vec3 p = w.player().pos;
  const std::int32_t stray = w.spawn_mech(BotKind::Heavy, p.x + 3.0f, p.z, 0.0f, false, 1.0f, 900.0f);
  ASSERT_EQ(std::ranges::find(w.wave_ids, stray), w.wave_ids.end());
  std::array<std::uint32_t, 6> listed{};
  float nearest = 1e9f;
  for (const Mech& m : w.mechs)
    if (!m.is_player && m.alive && std::ranges::find(w.wave_ids, m.id) != w.wave_ids.end()) {
      ++listed[static_cast<std::size_t>(m.kind)];
      nearest = std::min(nearest, glm::length(m.pos - w.player().pos));
    }
  ASSERT_GT(nearest, 3.0f) << "the wave's nearest is further than the stray";
  const float wave_s = w.run_clock - w.wave_started_at;
  g->overheat_count = 2;
  leave_to_title(*g);

  const std::vector<nlohmann::json> ends = sent(fx, "run_end");
  ASSERT_EQ(ends.size(), 1u);
  const nlohmann::json& d = ends[0];
  EXPECT_EQ(d["end"], "quit");
  EXPECT_EQ(d["overheats"], 2);
  EXPECT_FALSE(d.contains("lull"));
  EXPECT_EQ(d["wave_s"], std::round(wave_s));
  nlohmann::json left = nlohmann::json::object();
  for (std::size_t k = 0; k < listed.size(); ++k)
    if (listed[k] != 0) left[std::string(kBotKindNames[k])] = listed[k];
  EXPECT_EQ(d["left"], left);
  EXPECT_EQ(d["near_m"], std::round(nearest));
  EXPECT_TRUE(d["shots"].contains("cannon"));
  EXPECT_TRUE(d["hits"].contains("rockets"));
  EXPECT_EQ(d["slow_n"], 0);

  // The next run counts its overheats from nothing.
  start(*g);
  EXPECT_EQ(g->overheat_count, 0u);
}

// The tutorial's ways out: left for the title before its end, and its closing card's way to the
// first operation, each with its menu name before the tutorial's end.
TEST(RunTelemetry, TheTutorialsWaysOutAreNamed) {
  app::test::fresh_data_base();
  telemetry::Fixture fx("http://127.0.0.1:9/api/telemetry", telemetry::Share::Full);
  auto g = valley();
  g->tutorial_chosen = true;
  start(*g);
  ASSERT_TRUE(g->tutorial);
  leave_to_title(*g);
  EXPECT_EQ(menus(fx), std::vector<std::string>{"tutorial_leave"});
  ASSERT_EQ(sent(fx, "probe", "tutorial_end").size(), 1u);
  EXPECT_TRUE(sent(fx, "run_end").empty()) << "the tutorial is no run";

  fx.t->events.clear();
  g->tutorial_chosen = true;
  start(*g);
  tutorial_first_operation(*g);
  EXPECT_EQ(menus(fx), std::vector<std::string>{"tutorial_first_operation"});
  EXPECT_EQ(sent(fx, "probe", "tutorial_end").at(0)["end"], "left");
}

// Kills in a row are timed by the world's clock: slowed down, two kills 1.2 s of world time
// apart make a double even when more real time went by.
TEST(RunTelemetry, AKillChainCountsWorldTime) {
  app::test::fresh_data_base();
  auto g = valley();
  start(*g);
  const auto kill = [&](double world_time, double real_time) {
    g->world.time = world_time;
    g->world.real_time = real_time;
    WorldEvent e = WorldEvent::highlight(highlight::kMechDestroyed);
    e.put_u32(8, 1u);  // the player's kill
    g->world.events.push_back(e);
    dispatch_events(*g);
  };
  kill(100.0, 100.0);
  kill(101.2, 102.0);
  EXPECT_EQ(g->cues.multi_kills, 2u);
  kill(103.0, 102.5);
  EXPECT_EQ(g->cues.multi_kills, 1u) << "1.8 s of world time";
}

}  // namespace
}  // namespace kor::game
