// The hand-off from a run's end to its reel and back to the debrief, through the match update.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "app/match/game.h"
#include "app/shell/support.h"
#include "sim/control/autopilot.h"
#include "sim/fixtures/recorded_run.h"

namespace kor::game {
namespace {

std::unique_ptr<Game> valley() {
  auto g = make_game(Map::Valley);
  EXPECT_TRUE(g.has_value()) << g.error().message;
  return std::move(*g);
}

// A run the autopilot plays into the game's own recording, with staged moments, then ended.
void played_run(Game& g, int ticks) {
  start(g);
  autopilot::Autopilot pilot = autopilot::start(g.world);
  for (int t = 0; t < ticks; ++t) {
    TickInput in = autopilot::drive_player(pilot, g.world);
    std::vector<WorldEvent> staged;
    if (t % 200 == 150) staged.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
    test::recorded_tick(g.recording, g.world, in, true, staged);
    g.world.events.clear();
  }
  dev_award_medals(g, true);
  ASSERT_TRUE(g.summary.has_value());
  ASSERT_GT(g.end_delay, 0.0f);
}

void frames(Game& g, int n, double dt = 1.0 / 60.0) {
  for (int i = 0; i < n; ++i) update(g, dt, 640, 360, {});
}

TEST(ReelFlow, ARunsEndPlaysItsReelAndTheLastShotLeadsToTheDebrief) {
  app::test::fresh_data_base();
  app::test::ScopedEnv reel("KOR_REEL", "steady");
  auto g = valley();
  app::test::clear_log();
  played_run(*g, 640);
  // The run's time with one fixed decimal, never in powers of ten.
  static const std::regex end_line(R"(run end: (won|lost) grade ., score [0-9]+, waves [0-9]+, kills [0-9]+, dodges [0-9]+, [0-9]+\.[0-9] s$)");
  const std::vector<std::string> lines = app::test::log_lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return std::regex_search(l, end_line); }));
  const std::uint64_t live_revision = g->world.revision;
  frames(*g, 300);  // the end delay runs out inside
  ASSERT_TRUE(g->reel.has_value());
  EXPECT_GE(g->highlights.size(), 2u);
  EXPECT_TRUE(g->first_replay_time.has_value());
  EXPECT_GT(g->reel->revision, live_revision);
  const double live_time = g->world.time;
  // The reel plays: its world is drawn and filmed, the live world stands still.
  frames(*g, 90);
  ASSERT_TRUE(g->reel.has_value());
  EXPECT_EQ(&shown_world(*g), &g->reel->world->world);
  const CameraView shot = update_camera_view(*g);
  EXPECT_EQ(shot.film, 1.0f);
  std::vector<DrawInstance> drawn;
  draw_instances(*g, drawn);
  EXPECT_FALSE(drawn.empty());
  EXPECT_EQ(g->world.time, live_time);
  for (int i = 0; i < 60 * 90 && g->reel; ++i) update(*g, 1.0 / 30.0, 640, 360, {});
  EXPECT_FALSE(g->reel.has_value());
  EXPECT_GT(g->world.revision, live_revision);
  EXPECT_EQ(&shown_world(*g), &g->world);
  // Watched again from the debrief: a new player over the same highlights.
  play_replay(*g);
  ASSERT_TRUE(g->reel.has_value());
  EXPECT_EQ(g->reel->index, 0u);
}

TEST(ReelFlow, SuppressedRunsAndKorNoReplayStartNoReelUntilReplayNow) {
  app::test::fresh_data_base();
  for (const bool by_env : {true, false}) {
    app::test::ScopedEnv none("KOR_NO_REPLAY", by_env ? std::optional<std::string>("") : std::nullopt);
    auto g = valley();
    g->replay_suppressed = !by_env;
    played_run(*g, 400);
    frames(*g, 300);
    EXPECT_FALSE(g->reel.has_value()) << by_env;
    EXPECT_FALSE(g->highlights.empty());
    if (!by_env) {
      replay_now(*g);
      EXPECT_TRUE(g->reel.has_value());
      EXPECT_FALSE(g->replay_suppressed);
    }
  }
}

TEST(ReelFlow, BackSkipsTheReelThenLeavesTheDebrief) {
  app::test::fresh_data_base();
  auto g = valley();
  EXPECT_FALSE(back(*g));  // no run summary
  played_run(*g, 400);
  EXPECT_TRUE(back(*g));  // inside the end delay: nothing else
  EXPECT_TRUE(g->summary.has_value());
  frames(*g, 300);
  ASSERT_TRUE(g->reel.has_value());
  const std::uint64_t replay_revision = g->reel->revision, highest = g->highest_revision;
  EXPECT_TRUE(back(*g));
  EXPECT_FALSE(g->reel.has_value());
  EXPECT_GT(g->world.revision, std::max(replay_revision, highest));
  EXPECT_TRUE(g->summary.has_value());  // the debrief shows
  EXPECT_TRUE(back(*g));
  EXPECT_FALSE(g->run_active);
  EXPECT_FALSE(g->summary.has_value());
}

TEST(ReelFlow, TheVoteNeedsAShotThatTakesOne) {
  app::test::fresh_data_base();
  auto g = valley();
  EXPECT_FALSE(send_reel_vote(*g, true));
  played_run(*g, 400);
  frames(*g, 300);
  ASSERT_TRUE(g->reel.has_value());
  EXPECT_FALSE(send_reel_vote(*g, true));  // still loading
  // Under the director style a shot may wait up to 10 s for its edit.
  for (int i = 0; i < 1200 && (g->reel->phase == replay::Phase::Loading || g->reel->timer < 1.0f); ++i) frames(*g, 1);
  ASSERT_NE(g->reel->phase, replay::Phase::Loading);
  EXPECT_TRUE(send_reel_vote(*g, false));
  EXPECT_FALSE(send_reel_vote(*g, true));
  EXPECT_EQ(g->reel->votes[static_cast<std::size_t>(g->reel->index)], 0);
  reel_next(*g);
  EXPECT_EQ(g->reel->phase, replay::Phase::Loading);
  EXPECT_EQ(g->reel->index, 1u);
  reel_previous(*g);
  EXPECT_EQ(g->reel->index, 0u);
  // A new world drops the reel and its highlights.
  rebuild_current_map(*g);
  EXPECT_FALSE(g->reel.has_value());
  EXPECT_TRUE(g->highlights.empty());
}

TEST(ReelFlow, RevisionBumpsReachTheReplayWorld) {
  app::test::fresh_data_base();
  auto g = valley();
  played_run(*g, 400);
  frames(*g, 300);
  ASSERT_TRUE(g->reel.has_value());
  frames(*g, 3);
  ASSERT_TRUE(g->reel->world.has_value());
  const std::uint64_t r = std::max(g->highest_revision, g->reel->revision) + 100;
  bump_world_revision(*g, r);
  EXPECT_EQ(g->world.revision, r + 1);
  EXPECT_EQ(g->reel->revision, r + 2);
  EXPECT_EQ(g->reel->world->world.revision, r + 2);
  invalidate_after_device_loss(*g);
  EXPECT_EQ(g->reel->revision, r + 3);
  EXPECT_EQ(g->reel->world->world.revision, r + 3);
}

}  // namespace
}  // namespace kor::game
