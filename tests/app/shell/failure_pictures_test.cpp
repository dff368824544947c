// The failure paths' pictures, headless: the unsupported-GPU screen as the capture writes it, and
// a crater that outlives a device loss.
#include <gtest/gtest.h>

#include <png.h>

#include <cmath>
#include <cstdlib>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/support.h"
#include "platform/png.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::app {
namespace {

using namespace std::chrono_literals;

std::optional<gpu::Image> read_png(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return std::nullopt;
  image.format = PNG_FORMAT_RGBA;
  gpu::Image out{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return std::nullopt;
  return out;
}

// The share of pixels whose colour passes `test`.
template <class F>
double share(const gpu::Image& image, F test) {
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
  ASSERT_EQ(child->wait_exit(90s), 0) << child->output();
  const auto image = read_png(path);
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
