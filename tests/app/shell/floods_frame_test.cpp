// The port's floodlights through the app's frame: the lamps nearest the camera light the frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/support.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

using test::frame_once;

TEST(HeadlessFloodlights, ThePortsNearestLampsReachTheFrameInOrder) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 160, 90));
  frame_once(app);
  ASSERT_TRUE(app.game);
  ASSERT_TRUE(app.gpu && app.gpu->renderer);
  EXPECT_EQ(app.gpu->renderer->last_globals().floods[1][3], 0.0f);  // the valley has none

  auto port = game::make_game(Map::Port);
  ASSERT_TRUE(port) << port.error().message;
  app.game = std::move(*port);
  frame_once(app);
  // The eye is taken from the globals of the frame just drawn, so the distances below use the same
  // camera that frame had.
  const render::Globals& g = app.gpu->renderer->last_globals();
  const Port& yard = *app.game->world.port;
  // Every lit lamp's distance from the frame's eye, nearest first.
  std::vector<float> lit;
  for (const Lamp& l : yard.lamps) {
    // Written as a negation so that a NaN level is skipped as well.
    if (!(l.level > 0.01f)) continue;
    const float dx = l.pos.x - g.cam_pos[0], dy = l.pos.y - g.cam_pos[1], dz = l.pos.z - g.cam_pos[2];
    lit.push_back(dx * dx + dy * dy + dz * dz);
  }
  std::sort(lit.begin(), lit.end());
  ASSERT_FALSE(lit.empty());
  const std::size_t n = std::min<std::size_t>(lit.size(), 16);
  // Each lamp takes two vectors: its place in floods[2k], and in floods[2k + 1][3] a 1 for a
  // filled slot. With 5 lit lamps, slots 0 to 4 must hold 1 and 5 to 15 must hold 0.
  for (std::size_t k = 0; k < 16; ++k) {
    EXPECT_EQ(g.floods[2 * k + 1][3], k < n ? 1.0f : 0.0f) << k;
    if (k >= n) continue;
    const render::Vec4& f = g.floods[2 * k];
    // The frame's light sits 0.8 below the lamp's pos, so that is added back.
    const float dx = f[0] - g.cam_pos[0], dy = f[1] + 0.8f - g.cam_pos[1], dz = f[2] - g.cam_pos[2];
    // The slack is 1% of the squared distance: 4 for 400, about 0.1 at a distance of 20.
    EXPECT_NEAR(dx * dx + dy * dy + dz * dz, lit[k], 1e-2f * std::max(lit[k], 1.0f)) << k;
  }
  EXPECT_EQ(g.tops[0][0], yard.block_tops[0]);
}

}  // namespace
}  // namespace kor::app
