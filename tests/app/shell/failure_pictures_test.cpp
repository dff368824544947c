// The failure paths' pictures, headless: the unsupported-GPU screen as the capture writes it, and
// a crater that outlives a device loss.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/failure.h"
#include "app/shell/support.h"
#include "app/ui/ui.h"
#include "platform/png.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

// The share of pixels whose colour passes `test`.
template <class F>
double share(const test::Shot& image, F test) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    if (test(image.rgba[i], image.rgba[i + 1], image.rgba[i + 2])) ++n;
  return static_cast<double>(n) / static_cast<double>(image.width * image.height);
}

TEST(HeadlessFailurePictures, TheUnsupportedScreenIsCapturedAndTheRunEnds) {
  const auto base = test::fresh_data_base();
  const std::string path = (base / "u.png").string();
  auto child = test::Child::start({{"KOR_HEADLESS", "1"}, {"KOR_FAKE_UNSUPPORTED", "1"}, {"KOR_CAPTURE", path},
                                   {"KOR_SIZE", "640x360"}, {"KOR_SCALE", "1"}});
  ASSERT_TRUE(child) << child.error().message;
  ASSERT_EQ(child->wait_exit(), 0) << child->output();
  const auto image = test::read_png(path);
  ASSERT_TRUE(image);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/unsupported.png", image->width, image->height, image->rgba);
  EXPECT_EQ(image->width, 640u);
  EXPECT_EQ(image->height, 360u);
  // Mostly the dark backdrop; the accent CONTACT ME plate, the red corners and white text on it.
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r + g + b < 90; }), 0.6);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r < 120 && g > 170 && b > 160; }), 0.03);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r > 170 && g < 90 && b < 90; }), 0.0005);
  EXPECT_GT(share(*image, [](int r, int g, int b) { return r > 200 && g > 200 && b > 200; }), 0.01);
}

}  // namespace
}  // namespace kor::app

namespace kor::app {
namespace {

void frames(App& app, int n) {
  for (int i = 0; i < n; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
}

test::Shot picture(App& app) {
  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), app.gpu->config.width, app.gpu->config.height);
  EXPECT_TRUE(image) << image.error().message;
  if (!image) return {};
  return {image->width, image->height, std::move(image->rgba)};
}

TEST(HeadlessFailurePictures, ACraterOutlivesADeviceLoss) {
  const auto base = test::fresh_data_base();
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, 320, 180));
  app.ui.reset();  // the ground alone
  frames(app, 3);
  ASSERT_TRUE(app.game);
  const test::Shot before = picture(app);

  // Deep craters around the player's mech, dug into the ground without a blast's flash or smoke.
  World& world = app.game->world;
  const Vec3 at = world.player().pos;
  for (float dx : {-8.0f, 0.0f, 8.0f})
    for (float dz : {-8.0f, 0.0f, 8.0f}) world.terrain.blast_crater(at.x + dx, at.z + dz, 5.0f, 3.0f);
  frames(app, 3);
  const test::Shot cratered = picture(app);

  app.check_device_lost("faked");
  ASSERT_TRUE(app.gpu);
  app.ui.reset();
  frames(app, 3);
  const test::Shot recovered = picture(app);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
    (void)platform::write_png(std::string(dir) + "/loss_before.png", 320, 180, before.rgba);
    (void)platform::write_png(std::string(dir) + "/loss_cratered.png", 320, 180, cratered.rgba);
    (void)platform::write_png(std::string(dir) + "/loss_recovered.png", 320, 180, recovered.rgba);
  }
  // Bare soil (redder than the grass) where the craters are, before and after the loss; the
  // title's camera drifts, so the share of such pixels is compared, not the pixels.
  const auto soil = [](int r, int g, int) { return r > g + 4; };
  const double none = share(before, soil), dug = share(cratered, soil), kept = share(recovered, soil);
  EXPECT_GT(dug, none + 0.015) << none << " " << dug;
  EXPECT_GT(kept, none + 0.75 * (dug - none)) << none << " " << dug << " " << kept;
}

}  // namespace
}  // namespace kor::app

namespace kor::app {
namespace {

TEST(HeadlessFailureDeathTest, AGpuErrorOutsideEveryScopeEndsInTheCrashHook) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        ::setenv("KOR_HEADLESS", "1", 1);
        unsupported::install_panic_hook();
        test::fresh_data_base();
        App app(std::nullopt);
        if (!test::start_headless(app, 64, 36)) return;
        // Map-read storage is no valid buffer: the device reports it outside any error scope.
        const auto bad = app.gpu->gpu.buffer("bad", gpu::abi::buffer_usage::kMapRead | gpu::abi::buffer_usage::kStorage, 16);
        for (int i = 0; i < 3; ++i) {
          app.gpu->gpu.poll();
          app.pacer.deadline.reset();
          app.frame();
        }
      },
      "VELMORA CRASHED(.|\n)*panicked: dawn error: uncaptured GPU error");
}

}  // namespace
}  // namespace kor::app
