// A resumed start: the app writes where the player stood at close, and under KOR_RESUME the next
// start puts a fresh player mech there, sets the clock back and starts the run from that spot.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "app/match/game.h"
#include "app/settings/state_records.h"
#include "app/shell/app.h"
#include "app/shell/support.h"

namespace kor::game {
namespace {

TEST(Resume, ThePlayerComesBackFresh) {
  app::test::fresh_data_base();
  auto made = make_game(Map::Valley);
  ASSERT_TRUE(made.has_value()) << made.error().message;
  Game& g = **made;
  g.world.player().hull = 10.0f;
  g.world.player().heading = 0.3f;
  g.drone.tune.distance = 99.0f;  // a stored tuning the resume does not keep
  EXPECT_TRUE(restore_player(g, settings::Snapshot{{12.5f, 3.25f, -40.75f}, 63.5}));
  const Mech& p = g.world.player();
  EXPECT_EQ(p.id, world::kPlayerId);
  EXPECT_TRUE(p.is_player);
  EXPECT_EQ(p.pos.x, 12.5f);
  EXPECT_EQ(p.pos.z, -40.75f);
  EXPECT_EQ(p.heading, kPi);
  EXPECT_EQ(p.hull, world::kPlayerHull);
  EXPECT_EQ(g.world.time, 63.5);
  EXPECT_EQ(g.world.aim_point, (Vec3{12.5f, 6.25f, -70.75f}));
  EXPECT_EQ(g.drone.tune.distance, DroneTune{}.distance);

  // A snapshot that is not finite anywhere leaves the world as it was.
  for (const settings::Snapshot& bad : {settings::Snapshot{{1.0f, 2.0f, 3.0f}, std::numeric_limits<double>::infinity()},
                                        settings::Snapshot{{1.0f, std::numeric_limits<float>::quiet_NaN(), 3.0f}, 5.0}}) {
    EXPECT_FALSE(restore_player(g, bad));
    EXPECT_EQ(g.world.player().pos.x, 12.5f);
    EXPECT_EQ(g.world.time, 63.5);
  }
}

// The App's own path: close writes state.ron, the next start reads it back.
TEST(Resume, TheAppWritesTheSpotAtCloseAndResumesThereOnlyWhenAsked) {
  const auto base = app::test::fresh_data_base();
  app::test::ScopedEnv headless("KOR_HEADLESS", "1");
  app::test::ScopedEnv resume("KOR_RESUME", std::nullopt);
  {
    app::App a(std::nullopt);
    a.restore_state();
    ASSERT_TRUE(a.game);
    EXPECT_FALSE(a.game->run_active);
    a.game->world.place_player(30.0f, 44.0f, 0.0f);
    a.game->world.time = 12.25;
    a.save_state();
  }
  const auto file = base / "Velmora" / "state.ron";
  ASSERT_TRUE(std::filesystem::exists(file));
  {
    app::App b(std::nullopt);  // without KOR_RESUME the snapshot is read and dropped
    b.restore_state();
    ASSERT_TRUE(b.game);
    EXPECT_FALSE(b.game->run_active);
    EXPECT_NE(b.game->world.player().pos.x, 30.0f);
  }
  app::test::ScopedEnv on("KOR_RESUME", "1");
  app::App c(std::nullopt);
  c.restore_state();
  ASSERT_TRUE(c.game);
  EXPECT_TRUE(c.game->run_active);
  EXPECT_EQ(c.game->world.time, 12.25);
  EXPECT_EQ(c.game->world.player().pos.x, 30.0f);
  EXPECT_EQ(c.game->world.player().pos.z, 44.0f);
  ASSERT_TRUE(c.game->recording.log.has_value());
  EXPECT_TRUE(c.game->recording.log->setup.player.has_value());  // the run starts at the spot

  // A file that does not read starts at the title; so does a spot or time that is not finite.
  const std::pair<const char*, bool> files[] = {{"(player:(1,2", false}, {"(player:(NaN,2.0,3.0),time:5.0)", true}};
  for (const auto& [text, warned] : files) {
    { std::ofstream(file) << text; }
    app::test::clear_log();
    app::App d(std::nullopt);
    d.restore_state();
    ASSERT_TRUE(d.game);
    EXPECT_FALSE(d.game->run_active) << text;
    EXPECT_TRUE(std::isfinite(d.game->world.player().pos.x)) << text;
    EXPECT_EQ(app::test::logged("WARN kor_app::match: state.ron: a position or time that is not finite; not resumed"),
              warned)
        << text;
  }
}

TEST(Resume, TheStoredMapIsBuiltUnlessKorMapNamesOne) {
  app::test::fresh_data_base();
  app::test::ScopedEnv headless("KOR_HEADLESS", "1");
  for (const auto& [key, want] : {std::pair<std::optional<std::string>, Map>{std::nullopt, Map::Lake},
                                  {"Valley", Map::Lake},
                                  {"desert", Map::Desert}}) {
    app::test::ScopedEnv map("KOR_MAP", key);
    app::App a(std::nullopt);
    a.tune.map = Map::Lake;
    a.restore_state();
    ASSERT_TRUE(a.game);
    EXPECT_EQ(a.game->world.map(), want) << key.value_or("unset");
  }
}

}  // namespace
}  // namespace kor::game
