// A match frame through the app, headless: the picture shows the world, not a flat fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/shell/app.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "app/match/game.h"
#include "app/shell/support.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

// An app on a headless device of that size, run until it has drawn `frames` frames.
void started(App& app, std::uint32_t w, std::uint32_t h, std::uint64_t frames) {
  app.headless_scale = 1.0;
  app.restore_state();
  auto gpu = test::headless_device(w, h);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  for (int i = 0; i < 4 && app.frame_count < frames; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
}

TEST(HeadlessMatchPicture, AFrameShowsTheValley) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app, 320, 180, 2);
  ASSERT_TRUE(app.game);
  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), 320, 180);
  ASSERT_TRUE(image) << image.error().message;
  if (const char* out = std::getenv("KOR_TEST_PNG")) (void)platform::write_png(out, 320, 180, image->rgba);
  // The ground, the mech and its shadow; a flat fill has one colour.
  std::uint8_t lo = 255, hi = 0;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    lo = std::min(lo, image->rgba[i + 1]);
    hi = std::max(hi, image->rgba[i + 1]);
  }
  EXPECT_GT(hi - lo, 40);
}

TEST(HeadlessMatchPicture, ACraterReachesTheRenderersGroundInTheNextFrame) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  started(app, 160, 90, 1);
  ASSERT_TRUE(app.game);
  World& world = app.game->world;
  EXPECT_FALSE(world.terrain.dirty_rect.has_value());
  const float x = 62.5f, z = 100.0f;
  weapons::explode(world, {x, world.terrain.height(x, z) + 0.5f, z}, 4.0f, {});
  ASSERT_TRUE(world.terrain.dirty_rect.has_value());
  const std::uint64_t frames = app.frame_count;
  for (int i = 0; i < 4 && app.frame_count == frames; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
  // The frame took the changed rectangle into the ground's textures.
  EXPECT_FALSE(world.terrain.dirty_rect.has_value());
}

}  // namespace
}  // namespace kor::app
