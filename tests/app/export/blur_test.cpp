// The backdrop blur: its target sizes, and a flat picture that stays flat through the six passes;
// the held picture of a pause: when it may be shown as it is, and what its pass draws.
#include <gtest/gtest.h>

#include <cmath>

#include "app/export/blur.h"
#include "app/export/still.h"
#include "app/shell/gpu_state.h"
#include "app/shell/support.h"
#include "gpu/cleared_pass.h"
#include "render/readable_target.h"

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

// The held picture shows only at its own size and format, once drawn, with exactly its look.
TEST(ExportStill, TheHeldPictureShowsOnlyAsItWasDrawn) {
  Still held;
  held.width = 320;
  held.height = 180;
  held.format = abi::TextureFormat::BGRA8Unorm;
  const render::Look look;
  EXPECT_FALSE(still_params(held, 320, 180, held.format, look)) << "no picture yet";
  held.look = look;
  held.look->bloom = -0.0f;
  render::Look zero_bloom = look, brighter = look;
  zero_bloom.bloom = 0.0f;
  brighter.exposure = 1.5f;
  struct Case {
    std::uint32_t width, height;
    abi::TextureFormat format;
    render::Look look;
    bool shown;
  };
  const Case cases[] = {
      {320, 180, abi::TextureFormat::BGRA8Unorm, *held.look, true},
      {320, 180, abi::TextureFormat::BGRA8Unorm, zero_bloom, true},  // 0.0 equals -0.0 as floats
      {321, 180, abi::TextureFormat::BGRA8Unorm, *held.look, false},
      {320, 181, abi::TextureFormat::BGRA8Unorm, *held.look, false},
      {320, 180, abi::TextureFormat::RGBA8Unorm, *held.look, false},
      {320, 180, abi::TextureFormat::BGRA8Unorm, brighter, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(still_params(held, c.width, c.height, c.format, c.look), c.shown)
        << c.width << "x" << c.height << " exposure " << c.look.exposure;
  // A look with a NaN field matches nothing, not even itself.
  held.look->fog_density = std::nanf("");
  EXPECT_FALSE(still_params(held, 320, 180, held.format, *held.look));
}

// A held picture of an empty size is 1 x 1; one of the frame's size, drawn once, is what every
// later pass puts on the screen.
TEST(HeadlessExportStill, TheStillPassDrawsTheHeldPicture) {
  auto state = app::test::headless_device(64, 64);
  ASSERT_TRUE(state);
  const gpu::Gpu& g = state->gpu;
  auto pipeline = still_pipeline(g, abi::TextureFormat::RGBA8Unorm);
  ASSERT_TRUE(pipeline) << pipeline.error().message;
  const Still empty = still_bind(*pipeline, g, 0, 0);
  EXPECT_EQ(std::pair(empty.width, empty.height), std::pair(1u, 1u));
  EXPECT_FALSE(empty.look);

  const Still held = still_bind(*pipeline, g, 16, 8);
  EXPECT_EQ(held.format, abi::TextureFormat::RGBA8Unorm);
  // The picture: a cleared pass of its own colour into the held texture.
  gpu::CommandEncoder enc = g.encoder("still test");
  {
    const gpu::RenderPass pass =
        gpu::begin_cleared_pass(enc.get(), held.view.get(), "held picture", nullptr, {0.8, 0.4, 0.2, 1.0});
    gpu::api().render_pass_end(pass.get());
  }
  const render::test::ReadableTarget screen = render::test::readable_target(g, 16, 8);
  still_pass(held, *pipeline, enc.get(), screen.view.get());
  g.submit(std::move(enc));
  auto image = g.read_texture(screen.texture.get(), 16, 8);
  ASSERT_TRUE(image) << image.error().message;
  for (std::size_t i = 0; i < image->rgba.size(); i += 4) {
    EXPECT_NEAR(image->rgba[i], 204, 2);
    EXPECT_NEAR(image->rgba[i + 1], 102, 2);
    EXPECT_NEAR(image->rgba[i + 2], 51, 2);
  }
}

}  // namespace
}  // namespace kor::video
