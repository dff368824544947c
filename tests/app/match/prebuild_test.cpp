// Worlds built in the background while the title shows: choices made while a build runs are
// queued or dropped, an arrival is adopted only with no run, and a run start settles the build.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/match/game.h"
#include "app/match/game_support.h"
#include "app/shell/support.h"

namespace kor::game {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kValley = 0, kDesert = 1, kLake = 4;

// The valley, with a data folder of its own.
std::unique_ptr<Game> fresh_valley() {
  app::test::fresh_data_base();
  return test::valley();
}

std::uint8_t live_map(const Game& g) { return static_cast<std::uint8_t>(g.world.map()); }

// Title frames until the pending build has been dealt with (another may have started).
void settle(Game& g) {
  const std::shared_ptr<WorldBuild> pending = g.prebuild;
  kor::test::eventually(
      [&] {
        update(g, 1.0 / 60.0, 320, 180, {});
        return g.prebuild != pending;
      },
      kor::test::kHang, 5ms);
  ASSERT_NE(g.prebuild, pending) << "the build never arrived";
}

// An abandoned build's thread lets go of the channel once it has freed what it built; waiting for
// that keeps the build from outliving the test process.
void wait_abandoned(const std::weak_ptr<WorldBuild>& build) {
  kor::test::eventually([&] { return build.expired(); });
  EXPECT_TRUE(build.expired());
}

TEST(Prebuild, ChoosingTheLiveMapBuildsNothing) {
  auto g = fresh_valley();
  pick_map(*g, kValley);
  EXPECT_FALSE(g->prebuild);
  pick_map(*g, 255);  // the tutorial plays on the valley
  EXPECT_TRUE(g->tutorial_chosen);
  EXPECT_FALSE(g->prebuild);
}

TEST(Prebuild, AnArrivalIsInstalledFresh) {
  auto g = fresh_valley();
  g->slowmo_meter = 2.0f;
  g->end_delay = 1.0f;
  pick_map(*g, kDesert);
  ASSERT_TRUE(g->prebuild);
  EXPECT_EQ(g->prebuild_map, kDesert);
  EXPECT_EQ(live_map(*g), kValley);  // the title keeps its world until the new one is there
  settle(*g);
  EXPECT_EQ(live_map(*g), kDesert);
  EXPECT_EQ(g->start_copy.map(), Map::Desert);
  ASSERT_TRUE(g->ground_snapshot.has_value());  // derived on the build's thread
  EXPECT_EQ(g->ground_snapshot->map, kDesert);
  std::size_t rebuilt = 1;
  (void)render::ground::upload(*g->ground_snapshot, g->world.terrain, {}, &rebuilt);
  EXPECT_EQ(rebuilt, 0u);  // it matches the adopted world's ground: nothing left to derive
  EXPECT_EQ(g->world.player_control, 0);
  EXPECT_TRUE(g->world.terrain.marks_dirty);
  EXPECT_EQ(g->slowmo_meter, 10.0f);
  EXPECT_EQ(g->end_delay, 0.0f);
  EXPECT_EQ(g->queued_map, 255);
}

TEST(Prebuild, ChoicesWhileBuildingAreQueuedOrDropped) {
  // A, then B, then A again: nothing stays queued and A is installed.
  auto g = fresh_valley();
  pick_map(*g, kDesert);
  pick_map(*g, kLake);
  EXPECT_EQ(g->queued_map, kLake);
  pick_map(*g, kDesert);
  EXPECT_EQ(g->queued_map, 255);
  settle(*g);
  EXPECT_EQ(live_map(*g), kDesert);

  // A, then B: A is freed when it arrives, B builds, and the live world waits for B.
  g = fresh_valley();
  pick_map(*g, kDesert);
  pick_map(*g, kLake);
  pick_map(*g, 255);  // the tutorial while another map builds queues the valley
  EXPECT_EQ(g->queued_map, kValley);
  EXPECT_TRUE(g->tutorial_chosen);
  pick_map(*g, kLake);
  settle(*g);  // the desert arrives and is thrown away; the lake starts
  EXPECT_EQ(live_map(*g), kValley);
  ASSERT_TRUE(g->prebuild);
  EXPECT_EQ(g->prebuild_map, kLake);
  settle(*g);
  EXPECT_EQ(live_map(*g), kLake);
}

TEST(Prebuild, ARunStartSettlesTheBuild) {
  // The wanted map still building: the start waits for it.
  auto g = fresh_valley();
  pick_map(*g, kDesert);
  start(*g);
  EXPECT_FALSE(g->prebuild);
  EXPECT_TRUE(g->run_active);
  EXPECT_EQ(live_map(*g), kDesert);
  EXPECT_EQ(g->world.player_control, 1);
  ASSERT_TRUE(g->recording.log.has_value());
  EXPECT_EQ(g->recording.log->setup.map, kDesert);
  // A run never adopts anything: its world stays.
  for (int i = 0; i < 5; ++i) update(*g, 1.0 / 60.0, 320, 180, {});
  EXPECT_EQ(live_map(*g), kDesert);

  // Another map queued: the pending build is abandoned and the queued one built on the spot.
  g = fresh_valley();
  pick_map(*g, kDesert);
  pick_map(*g, kLake);
  const std::weak_ptr<WorldBuild> desert = g->prebuild;
  start(*g);
  EXPECT_FALSE(g->prebuild);
  EXPECT_EQ(g->queued_map, 255);
  EXPECT_EQ(live_map(*g), kLake);
  EXPECT_EQ(g->recording.log->setup.map, kLake);
  wait_abandoned(desert);
}

TEST(Prebuild, SetMapAbandonsTheBuildAndBuildsHere) {
  auto g = fresh_valley();
  pick_map(*g, kDesert);
  const std::weak_ptr<WorldBuild> desert = g->prebuild;
  set_map(*g, kLake);
  EXPECT_FALSE(g->prebuild);
  EXPECT_EQ(live_map(*g), kLake);
  EXPECT_FALSE(g->ground_snapshot.has_value());  // built here, the renderer derives the ground
  set_map(*g, kLake);  // already current: nothing to do
  EXPECT_EQ(live_map(*g), kLake);
  wait_abandoned(desert);
}

// Every world put in gets a revision above all handed out before, whatever it carried; a run's
// start keeps the one the renderer has seen, and a device loss redraws everything under a new one.
TEST(Prebuild, RevisionsOnlyGrow) {
  auto g = fresh_valley();
  g->world.revision = 50;  // as a replaced world may have been counted up
  reset_world(*g, kValley, false);
  EXPECT_EQ(g->world.revision, 51u);
  auto made = World::create(Map::Desert, false);
  ASSERT_TRUE(made.has_value());
  made->revision = 7;  // what the new world carries does not count
  World copy = made->clone();
  EXPECT_EQ(install_world(*g, std::move(*made), std::move(copy), std::nullopt, false), 52u);
  EXPECT_EQ(g->world.revision, 52u);
  EXPECT_EQ(g->highest_revision, 52u);

  start(*g);
  EXPECT_EQ(g->world.revision, 52u);
  update(*g, 1.0 / 60.0, 320, 180, {});
  g->world.terrain.dirty_rect.reset();
  g->world.terrain.marks_dirty = false;
  ASSERT_TRUE(g->world.sand.has_value());  // the desert's
  g->world.sand->dirty.reset();
  invalidate_after_device_loss(*g);
  EXPECT_EQ(g->world.revision, 53u);
  EXPECT_TRUE(g->world.view_refresh);
  EXPECT_TRUE(g->world.terrain.marks_dirty);
  ASSERT_TRUE(g->world.terrain.dirty_rect.has_value());
  EXPECT_EQ(g->world.terrain.dirty_rect->max_i, 416u);
  ASSERT_TRUE(g->world.sand->dirty.has_value());
  EXPECT_EQ(g->world.sand->dirty->max_x, static_cast<std::uint64_t>(Sand::kCells - 1));
  EXPECT_TRUE(g->run_active);  // the run goes on

  // An export's own worlds counted further: the live world goes above them.
  bump_world_revision(*g, 70);
  EXPECT_EQ(g->world.revision, 71u);
  leave_to_title(*g);
  EXPECT_EQ(g->world.revision, 72u);
}

}  // namespace
}  // namespace kor::game
