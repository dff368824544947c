// The maps' weather and features through App::frame: the world's storm, the wind farm's sky
// and the volcano's vents reach the renderer's globals in the frame that draws them.
#include <gtest/gtest.h>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "sim/weather/storm_view.h"
#include "support.h"

namespace kor::app {
namespace {

// A game on `map` in an App with a headless device of 64x36 at scale 1.
void start_on(App& app, Map map) {
  app.headless_scale = 1.0;
  auto g = game::make_game(map);
  ASSERT_TRUE(g) << g.error().message;
  app.game = std::move(*g);
  auto gpu = test::headless_device(64, 36);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  ASSERT_TRUE(app.gpu && app.gpu->renderer);
}

TEST(HeadlessStorm, TheWorldsSandstormReachesTheRenderer) {
  test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(start_on(app, Map::Desert));
  app.frame();
  EXPECT_EQ(app.gpu->renderer->front.state, StormView::kInactive) << "the desert's front before it blows";
  EXPECT_EQ(app.gpu->renderer->last_globals().storm2[0], 0.0f);
  ASSERT_FALSE(app.game->world.mechs.empty());
  desert::start_storm(app.game->world, -5.0f, 300.0f);
  app.frame();
  EXPECT_EQ(app.gpu->renderer->front.state, StormView::kActive);
  EXPECT_GT(app.gpu->renderer->last_globals().storm2[0], 0.0f);
  EXPECT_GT(app.gpu->renderer->last_globals().quick[0][2], 0.0f) << "the first quicksand flat";
}

TEST(HeadlessStorm, TheWindFarmsSkyAndTheVolcanosVentsReachTheRenderer) {
  // One App: the volcano's game takes the wind farm's place, and its renderer draws the new world.
  test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_NO_FATAL_FAILURE(start_on(app, Map::Wind));
  for (const Map map : {Map::Wind, Map::Volcano}) {
    SCOPED_TRACE(static_cast<int>(map));
    if (map != Map::Wind) {
      auto g = game::make_game(map);
      ASSERT_TRUE(g) << g.error().message;
      app.game = std::move(*g);
    }
    app.frame();
    const render::Renderer& r = *app.gpu->renderer;
    if (map == Map::Wind) {
      EXPECT_NE(r.sky.flag, 0u);
      EXPECT_GE(r.sky.rain, 0.45f) << "the cloud shade";
      EXPECT_EQ(r.last_globals().storm2[3], r.sky.rain) << "no front: the sky's shade alone";
    } else {
      EXPECT_NE(r.vents.flag, 0u);
      bool cracked = false;
      for (const render::Vec4& v : r.last_globals().vents) cracked = cracked || v[2] > 0.0f;
      EXPECT_TRUE(cracked) << "a vent with cracks in the globals";
    }
  }
}

}  // namespace
}  // namespace kor::app
