// A match frame through the app, headless: the picture shows the world, not a flat fill.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "app/shell/app.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "app/shell/support.h"

namespace kor::app {
namespace {

TEST(HeadlessMatchPicture, AFrameShowsTheValley) {
  const auto base = test::fresh_data_base();
  platform::use_headless_gpu();
  App app(std::nullopt);
  app.headless_scale = 1.0;
  app.restore_state();
  GpuRequest request;
  request.width = 320;
  request.height = 180;
  auto made = bringup::init(std::move(request));
  ASSERT_TRUE(made) << made.error().text();
  app.device_recovered(std::move(*made));
  for (int i = 0; i < 4 && app.frame_count < 2; ++i) {
    app.pacer.deadline.reset();
    app.frame();
  }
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

}  // namespace
}  // namespace kor::app
