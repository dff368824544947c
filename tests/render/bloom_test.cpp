// The bloom prefilter on its own: a broken pixel (infinity or NaN) must not spread.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "render/pipelines.h"
#include "render_env.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;

// Widens a 16-bit float. Exponent 0 (zero and subnormals) scales the bare mantissa by 2^-24;
// exponent 31 is infinity or NaN; the rest add the implicit leading 1024. For 0x5400 the exponent
// is 21 and the mantissa 0, giving 1024 * 2^-4 = 64.
float from_half(std::uint16_t h) {
  const std::uint32_t sign = (h >> 15) & 1, exp = (h >> 10) & 31, man = h & 1023;
  float v;
  if (exp == 0)
    v = std::ldexp(static_cast<float>(man), -24);
  else if (exp == 31)
    v = man == 0 ? INFINITY : NAN;
  else
    v = std::ldexp(static_cast<float>(man + 1024), static_cast<int>(exp) - 25);
  return sign ? -v : v;
}

TEST(Bloom, BrokenPixelsCountAsBlack) {
  const gpu::Gpu& gpu = test::shared_gpu();
  // The device is shared, so only errors counted after this point may fail the test.
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  const Layouts layouts = make_layouts(gpu, Caps{});
  auto set = build_set_scoped(gpu, layouts, ShaderLibrary::make(), {abi::TextureFormat::RGBA8Unorm, 1, false, true, false});
  ASSERT_TRUE(set) << set.error().message;

  // 32 x 32 source: an infinity at (4, 4), a NaN at (4, 20), a bright pixel of 64 at (20, 12).
  constexpr std::uint32_t kSrc = 32, kDst = 16;
  std::vector<std::uint16_t> texels(kSrc * kSrc * 4, 0);
  // Sets the three colour channels to the same half and alpha to 0x3c00, which is 1.
  auto put = [&](std::uint32_t x, std::uint32_t y, std::uint16_t v) {
    for (int c = 0; c < 3; ++c) texels[(y * kSrc + x) * 4 + c] = v;
    texels[(y * kSrc + x) * 4 + 3] = 0x3c00;
  };
  put(4, 4, 0x7c00);
  put(4, 20, 0x7e00);
  put(20, 12, 0x5400);
  namespace tex = abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "bloom source";
  d.size = {kSrc, kSrc, 1};
  d.format = abi::TextureFormat::RGBA16Float;
  d.usage = tex::kTextureBinding | tex::kCopyDst;
  gpu::Texture src = gpu.texture(d);
  gpu.write_texture(src.get(), kSrc, kSrc, 8, std::as_bytes(std::span(texels)));
  // The descriptor is reused and keeps its RGBA16Float format, so an infinity or NaN written by
  // the shader would survive to the read-back.
  d.label = "bloom 0";
  d.size = {kDst, kDst, 1};
  d.usage = tex::kRenderAttachment | tex::kCopySrc;
  gpu::Texture dst = gpu.texture(d);
  gpu::TextureView src_view = gpu.view(src.get()), dst_view = gpu.view(dst.get());

  namespace buf = abi::buffer_usage;
  // Nothing is written to this buffer here, and WebGPU zeroes new buffers, so the prefilter runs
  // with all-zero globals.
  gpu::Buffer globals = gpu.buffer("globals", buf::kUniform | buf::kCopyDst, 2080);
  abi::SamplerDescriptor s{};
  s.mag_filter = s.min_filter = abi::FilterMode::Linear;
  gpu::Sampler linear = gpu.sampler(s);
  const abi::BindGroupEntry e[] = {gpu::bind::buffer(0, globals.get()), gpu::bind::texture(1, src_view.get()),
                                   gpu::bind::sampler(2, linear.get())};
  gpu::BindGroup group = gpu.bind_group("bloom", layouts.bloom.get(), e);

  gpu::CommandEncoder enc = gpu.encoder("bloom");
  {
    abi::RenderPassColorAttachment color{};
    color.view = dst_view.get();
    color.load_op = abi::LoadOp::Clear;
    color.store_op = abi::StoreOp::Store;
    abi::RenderPassDescriptor desc{};
    desc.color_attachment_count = 1;
    desc.color_attachments = &color;
    gpu::RenderPass pass = gpu::begin_render_pass(enc.get(), desc);
    gpu::api().render_pass_set_pipeline(pass.get(), set->bloom_prefilter.get());
    gpu::api().render_pass_set_bind_group(pass.get(), 0, group.get(), 0, nullptr);
    gpu::api().render_pass_draw(pass.get(), 3, 1, 0, 0);
    gpu::api().render_pass_end(pass.get());
  }
  gpu::Buffer staging = gpu.buffer("staging", buf::kMapRead | buf::kCopyDst, 256 * kDst);
  abi::TexelCopyTextureInfo from{};
  from.texture = dst.get();
  abi::TexelCopyBufferInfo to{};
  to.buffer = staging.get();
  // WebGPU wants rows in such a copy aligned to 256 bytes; 16 texels of 8 bytes fill 128, and the
  // rest is padding.
  to.layout.bytes_per_row = 256;
  to.layout.rows_per_image = kDst;
  const abi::Extent3D extent{kDst, kDst, 1};
  gpu::api().command_encoder_copy_texture_to_buffer(enc.get(), &from, &to, &extent);
  gpu.submit(std::move(enc));
  auto bytes = gpu.read_buffer(staging.get(), 0, 256 * kDst);
  ASSERT_TRUE(bytes) << bytes.error().message;

  // Steps by the padded row of 256 bytes and 8 bytes a texel; red is the first half.
  auto red = [&](std::uint32_t x, std::uint32_t y) {
    std::uint16_t h;
    std::memcpy(&h, bytes->data() + y * 256 + x * 8, 2);
    return from_half(h);
  };
  // The whole target is checked, as filtering could carry a broken texel into its neighbours.
  for (std::uint32_t y = 0; y < kDst; ++y)
    for (std::uint32_t x = 0; x < kDst; ++x) ASSERT_TRUE(std::isfinite(red(x, y))) << x << ", " << y;
  // The target is half the source's size, so source (4, 4) lands on (2, 2), (4, 20) on (2, 10) and
  // (20, 12) on (10, 6). Exactly zero is asked for: a broken pixel clamped to some large finite
  // value would fail here.
  EXPECT_EQ(red(2, 2), 0.0f);   // round the infinity
  EXPECT_EQ(red(2, 10), 0.0f);  // round the NaN
  EXPECT_GT(red(10, 6), 0.1f);  // the bright pixel still blooms

  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
