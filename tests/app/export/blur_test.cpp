// The backdrop blur: its target sizes, and a flat picture that stays flat through the six passes.
#include <gtest/gtest.h>

#include "app/export/blur.h"
#include "app/shell/gpu_state.h"
#include "app/shell/support.h"

namespace kor::video {
namespace {

namespace abi = gpu::abi;

TEST(ExportBlur, TargetsAreAQuarterAndAnEighthAndNeverEmpty) {
  using Size = std::pair<std::uint32_t, std::uint32_t>;
  struct Case {
    Size source, quarter, eighth;
  };
  const std::vector<Case> cases = {
      {{1, 1}, {1, 1}, {1, 1}}, {{3, 5}, {1, 1}, {1, 1}}, {{1920, 1080}, {480, 270}, {240, 135}}, {{320, 180}, {80, 45}, {40, 22}}};
  for (const Case& c : cases) {
    EXPECT_EQ(quarter_size(c.source.first, c.source.second), c.quarter);
    EXPECT_EQ(eighth_size(c.source.first, c.source.second), c.eighth);
  }
  EXPECT_EQ(blur_format(abi::TextureFormat::BGRA8Unorm), abi::TextureFormat::BGRA8UnormSrgb);
  EXPECT_EQ(blur_format(abi::TextureFormat::RGBA16Float), abi::TextureFormat::RGBA16Float);
}

TEST(HeadlessExportBlur, AFlatPictureComesOutFlatAtAnEighth) {
  auto state = app::test::headless_device(64, 64);
  ASSERT_TRUE(state);
  const gpu::Gpu& g = state->gpu;
  auto pipes = blur_pipeline(g, abi::TextureFormat::RGBA8Unorm);
  ASSERT_TRUE(pipes) << pipes.error().message;
  gpu::TextureDesc td;
  td.label = "source";
  td.size = {64, 48, 1};
  td.format = abi::TextureFormat::RGBA8Unorm;
  td.usage = abi::texture_usage::kTextureBinding | abi::texture_usage::kCopyDst;
  const gpu::Texture source = g.texture(td);
  std::vector<std::uint8_t> px(64 * 48 * 4);
  for (std::size_t i = 0; i < px.size(); i += 4) {
    px[i] = 200;
    px[i + 1] = 100;
    px[i + 2] = 40;
    px[i + 3] = 255;
  }
  g.write_texture(source.get(), 64, 48, 4, std::as_bytes(std::span(px)));
  const gpu::TextureView view = g.view(source.get());
  gpu::CommandEncoder enc = g.encoder("blur test");
  BlurTargets t = blur_passes(*pipes, enc.get(), g, view.get(), 64, 48);
  g.submit(std::move(enc));
  EXPECT_EQ(t.quarter.width, 16u);
  EXPECT_EQ(t.eighth_a.width, 8u);
  EXPECT_EQ(t.eighth_a.height, 6u);
  auto image = g.read_texture(t.eighth_a.texture.get(), 8, 6);
  ASSERT_TRUE(image) << image.error().message;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    EXPECT_NEAR(image->rgba[i], 200, 3);
    EXPECT_NEAR(image->rgba[i + 1], 100, 3);
    EXPECT_NEAR(image->rgba[i + 2], 40, 3);
    EXPECT_EQ(image->rgba[i + 3], 255);
  }
}

}  // namespace
}  // namespace kor::video
