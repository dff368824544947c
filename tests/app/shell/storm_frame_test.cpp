// The desert's weather front through App::frame: the world's storm reaches the renderer's
// globals in the frame that draws it.
#include <gtest/gtest.h>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "sim/weather/storm_view.h"
#include "support.h"

namespace kor::app {
namespace {

TEST(HeadlessStorm, TheWorldsSandstormReachesTheRenderer) {
  test::fresh_data_base();
  App app(std::nullopt);
  app.headless_scale = 1.0;
  auto g = game::make_game(Map::Desert);
  ASSERT_TRUE(g) << g.error().message;
  app.game = std::move(*g);
  auto gpu = test::headless_device(64, 36);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  ASSERT_TRUE(app.gpu && app.gpu->renderer);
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

}  // namespace
}  // namespace kor::app
