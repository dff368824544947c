// The HUD through App::frame on the software adapter: a run with a bot locking on and a line
// of the co-pilot's shows the brackets, the lock-on ring and banner and the caption in the
// picture.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/support.h"
#include "platform/png.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

constexpr std::uint32_t kW = 640, kH = 360;

double mean(const gpu::Image& img, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x, ++n) {
      const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
      sum += (img.rgba[i] + img.rgba[i + 1] + img.rgba[i + 2]) / 3.0;
    }
  return n ? sum / static_cast<double>(n) : 0;
}

TEST(HeadlessHud, AFrameThroughTheAppPaintsTheHudOverTheWorld) {
  test::fresh_data_base();
  App app{std::nullopt};
  app.headless_scale = 1.0;
  app.restore_state();
  auto gpu = test::headless_device(kW, kH);
  ASSERT_TRUE(gpu);
  app.device_recovered(std::move(gpu));
  ASSERT_TRUE(app.gpu && app.game);
  auto frame = [&] {
    app.pacer.deadline.reset();
    app.frame();
  };
  frame();
  game::start(*app.game);
  for (int i = 0; i < 3; ++i) frame();

  World& w = app.game->world;
  Mech bot = w.player();
  bot.id = 100;
  bot.is_player = false;
  bot.pos.x += 12;
  bot.role.emplace();
  bot.role->charge_total = 2;
  bot.role->attack_timer = 1;
  w.mechs.push_back(bot);
  comms::Comms& radio = app.game->radio;
  radio.current.emplace();
  radio.current->text = "Lock on you. Move!";
  radio.current->priority = 3;
  radio.current->seconds = 30;
  radio.shown.emplace();
  radio.shown->text = radio.current->text;
  radio.shown->at = radio.clock - 1;
  frame();

  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), kW, kH);
  ASSERT_TRUE(image) << image.error().message;
  std::vector<std::uint8_t> rgba = image->rgba;  // the offscreen target is BGRA
  for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) (void)platform::write_png(std::string(dir) + "/hud_app_frame.png", kW, kH, rgba);
  const gpu::Image& img = *image;
  EXPECT_GT(mean(img, 26, 17, 46, 20), mean(img, 26, 23, 46, 26) + 30) << "the top-left bracket";
  // The urgent caption's red at 0.64 of the height, and the ring's around the player.
  int red = 0;
  for (std::uint32_t y = 200; y < 260; ++y)
    for (std::uint32_t x = 200; x < 440; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kW + x) * 4;
      red += rgba[i] > 200 && rgba[i + 1] < 140 && rgba[i + 2] < 140;
    }
  EXPECT_GT(red, 300);
  EXPECT_GT(mean(img, 594, 340, 614, 343), mean(img, 594, 333, 614, 336) + 30) << "the bottom-right bracket";
}

}  // namespace
}  // namespace kor::app
