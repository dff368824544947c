// An offscreen frame through every part a scene pass uses: vertex buffer, uniform block at a
// dynamic offset, sampled texture, depth test, an indirect draw, a texture copy. The expected image is computed here; rectangle
// edges lie on pixel edges, so every pixel is decided.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "gpu_env.h"
#include "platform/png.h"

namespace kor::gpu {
namespace {

constexpr std::uint32_t kWidth = 256;
constexpr std::uint32_t kHeight = 144;
constexpr std::uint32_t kSlot = 256;  // uniform slots apart, a multiple of any offset alignment

// The corner, 0 or 1 on each axis, picks a point between the rectangle's minimum and maximum. The
// texture coordinate comes from the clip position, not from the corner, so the texture spans the
// whole frame: clip (-1, 1) gives uv (0, 0) and clip (1, -1) gives (1, 1). The base rectangle
// therefore crops the image without shifting its quadrants. The texture is sampled before the
// select, which keeps the sample out of any branch.
constexpr const char* kDrawShader = R"(
struct Draw { rect: vec4f, color: vec4f, depth: f32, textured: f32 }
@group(0) @binding(0) var<uniform> draw: Draw;
@group(0) @binding(1) var tex: texture_2d<f32>;
@group(0) @binding(2) var samp: sampler;

struct VOut { @builtin(position) pos: vec4f, @location(0) uv: vec2f }

@vertex fn vs_main(@location(0) corner: vec2f) -> VOut {
  let xy = mix(draw.rect.xy, draw.rect.zw, corner);
  var out: VOut;
  out.pos = vec4f(xy, draw.depth, 1.0);
  out.uv = vec2f(xy.x + 1.0, 1.0 - xy.y) * 0.5;
  return out;
}

@fragment fn fs_main(in: VOut) -> @location(0) vec4f {
  let t = textureSample(tex, samp, in.uv);
  return select(draw.color, t, draw.textured > 0.5);
}
)";

struct Draw {  // 48 bytes, as the shader's uniform block
  std::array<float, 4> rect;  // min x, min y, max x, max y in clip space
  std::array<float, 4> color;
  float depth;
  float textured;
  // The members before this end at byte 40. The shader's struct has the 16-byte alignment of
  // vec4f, so its size rounds up to 48 and the C++ side must match.
  float pad[2];
};
static_assert(sizeof(Draw) == 48);

struct PixelRect {
  std::uint32_t x0, y0, x1, y1;  // top-left origin, half open
  bool contains(std::uint32_t x, std::uint32_t y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
  // Pixel rows count downwards while clip y points up, so the bottom edge y1 yields the minimum y
  // and y0 the maximum. For kFront, x runs from 16/128 - 1 = -0.875 to 80/128 - 1 = -0.375, and y
  // from 1 - 64/72 = 0.111 to 1 - 16/72 = 0.778.
  std::array<float, 4> clip() const {
    auto cx = [](std::uint32_t x) { return static_cast<float>(x) / (kWidth / 2.0f) - 1.0f; };
    auto cy = [](std::uint32_t y) { return 1.0f - static_cast<float>(y) / (kHeight / 2.0f); };
    return {cx(x0), cy(y1), cx(x1), cy(y0)};
  }
};

using Rgba = std::array<std::uint8_t, 4>;
constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255};
// 0.25 * 255 is 63.75, which rounds to 64.
constexpr Rgba kClear{0, 0, 64, 255};      // 0.25 blue
constexpr Rgba kNear{51, 102, 153, 255};   // 0.2, 0.4, 0.6

constexpr PixelRect kBase{0, 0, kWidth, 136};   // textured, depth 0.5
constexpr PixelRect kBehind{64, 36, 192, 108};  // yellow at depth 0.75: hidden
constexpr PixelRect kFront{16, 16, 80, 64};     // kNear at depth 0.25

// The order of the tests stands in for the depth test: the front rectangle wins, then the base,
// then the clear colour. kBehind is left out because it lies wholly inside kBase at a greater
// depth, so a yellow pixel counts as wrong. Rows 136 to 143 are below the base and keep the clear
// colour.
Rgba expected(std::uint32_t x, std::uint32_t y) {
  if (kFront.contains(x, y)) return kNear;
  if (!kBase.contains(x, y)) return kClear;
  // The 2x2 texture changes texel at the middle of the frame, x = 128 and y = 72. Pixel 127 has
  // its centre at 127.5 and still takes the left texel.
  const bool right = x >= kWidth / 2;
  const bool bottom = y >= kHeight / 2;
  return bottom ? (right ? kWhite : kBlue) : (right ? kGreen : kRed);
}

TEST(Render, OffscreenFrameMatchesExpectedPixels) {
  const Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  using namespace abi::buffer_usage;
  namespace tu = abi::texture_usage;
  constexpr abi::Flags kVs = abi::shader_stage::kVertex, kFs = abi::shader_stage::kFragment;

  auto module = gpu.shader("frame.wgsl", kDrawShader);
  ASSERT_TRUE(module) << module.error().message;

  // The group layout is handed out with the pipeline because the bind group further down is made
  // from it. The pipeline layout is needed just to create the pipeline and is released when the
  // lambda returns.
  auto built = gpu.checked([&] {
    const abi::BindGroupLayoutEntry entries[] = {
        layout::uniform(0, kVs | kFs, true, sizeof(Draw)),
        layout::texture(1, kFs),
        layout::sampler(2, kFs),
    };
    BindGroupLayout group_layout = gpu.bind_group_layout("frame", entries);
    const abi::BindGroupLayout groups[] = {group_layout.get()};
    PipelineLayout pipeline_layout = gpu.pipeline_layout("frame", groups);

    RenderPipelineDesc desc;
    desc.label = "frame";
    desc.layout = pipeline_layout.get();
    desc.module = module->get();
    desc.buffers.push_back({8, abi::VertexStepMode::Vertex,
                            {{nullptr, abi::VertexFormat::Float32x2, 0, 0}}});
    abi::DepthStencilState depth{};
    depth.format = abi::TextureFormat::Depth32Float;
    depth.depth_write_enabled = abi::OptionalBool::True;
    // Depth is cleared to 1.0 and the draws arrive at 0.5, 0.75 and 0.25. The first passes, the
    // second fails against 0.5, and the third passes, so both outcomes of the test are exercised.
    depth.depth_compare = abi::CompareFunction::Less;
    desc.depth_stencil = depth;
    desc.targets.push_back({.format = abi::TextureFormat::RGBA8Unorm});
    RenderPipeline pipeline = gpu.render_pipeline(desc);
    return std::pair(std::move(group_layout), std::move(pipeline));
  });
  ASSERT_TRUE(built) << built.error().message;
  auto& [group_layout, pipeline] = *built;

  // Resources.
  const float corners[] = {0, 0, 1, 0, 0, 1, 0, 1, 1, 0, 1, 1};
  Buffer vertices = gpu.buffer("corners", kVertex | kCopyDst, sizeof corners);
  gpu.write_buffer(vertices.get(), 0, std::as_bytes(std::span(corners)));

  const Draw draws[] = {
      {kBase.clip(), {0, 0, 0, 1}, 0.5f, 1.0f, {}},
      {kBehind.clip(), {1, 1, 0, 1}, 0.75f, 0.0f, {}},
      {kFront.clip(), {0.2f, 0.4f, 0.6f, 1}, 0.25f, 0.0f, {}},
  };
  // Three slots of 256 bytes make 768, with the draws at offsets 0, 256 and 512. They cannot be
  // packed 48 bytes apart, because dynamic offsets have to be aligned.
  Buffer uniforms = gpu.buffer("draws", kUniform | kCopyDst, kSlot * std::size(draws));
  for (std::size_t i = 0; i < std::size(draws); ++i)
    gpu.write_buffer(uniforms.get(), i * kSlot, test::bytes_of(draws[i]));

  Texture quads = gpu.texture({.label = "quadrants", .size = {2, 2, 1},
                               .usage = tu::kTextureBinding | tu::kCopyDst,
                               .binding_view = abi::TextureViewDimension::D2});
  // Row by row from the top left: red and green above, blue and white below, the same arrangement
  // that expected() returns.
  const std::array<Rgba, 4> texels = {kRed, kGreen, kBlue, kWhite};
  gpu.write_texture(quads.get(), 2, 2, 4, std::as_bytes(std::span(texels)));
  TextureView quads_view = gpu.view(quads.get());
  Sampler nearest = gpu.sampler({.label = sv("nearest")});

  // The uniform binding covers one Draw, not the whole buffer, because the dynamic offset moves
  // this window along. At offset 512 it ends at byte 560, still inside the 768.
  const abi::BindGroupEntry bindings[] = {
      bind::buffer(0, uniforms.get(), 0, sizeof(Draw)),
      bind::texture(1, quads_view.get()),
      bind::sampler(2, nearest.get()),
  };
  BindGroup group = gpu.bind_group("frame", group_layout.get(), bindings);

  // No format is given, so the default has to agree with the RGBA8Unorm target the pipeline was
  // built for.
  Texture color = gpu.texture({.label = "frame", .size = {kWidth, kHeight, 1},
                               .usage = tu::kRenderAttachment | tu::kCopySrc});
  Texture depth = gpu.texture({.label = "frame depth", .size = {kWidth, kHeight, 1},
                               .format = abi::TextureFormat::Depth32Float,
                               .usage = tu::kRenderAttachment});
  Texture copy = gpu.texture({.label = "frame copy", .size = {kWidth, kHeight, 1},
                              .usage = tu::kCopyDst | tu::kCopySrc});
  const std::uint32_t draw_args[] = {6, 1, 0, 0};  // vertices, instances, first vertex, first instance
  Buffer indirect = gpu.buffer("draw args", kIndirect | kCopyDst, sizeof draw_args);
  gpu.write_buffer(indirect.get(), 0, std::as_bytes(std::span(draw_args)));
  TextureView color_view = gpu.view(color.get());
  TextureView depth_view = gpu.view(depth.get());

  // The frame.
  CommandEncoder enc = gpu.encoder("frame");
  abi::RenderPassColorAttachment target{};
  target.view = color_view.get();
  target.clear_value = {0, 0, 0.25, 1};
  abi::RenderPassDepthStencilAttachment depth_target{};
  depth_target.view = depth_view.get();
  depth_target.depth_load_op = abi::LoadOp::Clear;
  depth_target.depth_store_op = abi::StoreOp::Store;
  depth_target.depth_clear_value = 1.0f;
  abi::RenderPassDescriptor pass_desc{};
  pass_desc.label = sv("frame");
  pass_desc.color_attachment_count = 1;
  pass_desc.color_attachments = &target;
  pass_desc.depth_stencil_attachment = &depth_target;
  {
    RenderPass pass = begin_render_pass(enc.get(), pass_desc);
    api().render_pass_set_pipeline(pass.get(), pipeline.get());
    api().render_pass_set_vertex_buffer(pass.get(), 0, vertices.get(), 0, sizeof corners);
    for (std::uint32_t i = 0; i < std::size(draws); ++i) {
      const std::uint32_t offset = i * kSlot;
      // The single offset matches the one binding declared dynamic in the group layout; a
      // different count would be a validation error.
      api().render_pass_set_bind_group(pass.get(), 0, group.get(), 1, &offset);
      // The last draw goes through the indirect buffer, which holds the same arguments as the
      // direct calls. If it failed, the front rectangle would be missing from the image.
      if (i + 1 < std::size(draws))
        api().render_pass_draw(pass.get(), 6, 1, 0, 0);
      else
        api().render_pass_draw_indirect(pass.get(), indirect.get(), 0);
    }
    // The pass must be ended before the encoder can record the copy that follows.
    api().render_pass_end(pass.get());
  }
  // Read back through a copy, as captures do.
  abi::TexelCopyTextureInfo from{};
  from.texture = color.get();
  abi::TexelCopyTextureInfo to{};
  to.texture = copy.get();
  const abi::Extent3D extent{kWidth, kHeight, 1};
  api().command_encoder_copy_texture_to_texture(enc.get(), &from, &to, &extent);
  gpu.submit(std::move(enc));

  auto image = gpu.read_texture(copy.get(), kWidth, kHeight);
  ASSERT_TRUE(image) << image.error().message;
  if (const char* dir = std::getenv("KOR_GPU_TEST_PNG")) {
    auto written = platform::write_png(std::string(dir) + "/offscreen.png", kWidth, kHeight, image->rgba);
    EXPECT_TRUE(written) << written.error().message;
  }

  int wrong = 0;
  for (std::uint32_t y = 0; y < kHeight; ++y) {
    for (std::uint32_t x = 0; x < kWidth; ++x) {
      const std::uint8_t* p = &image->rgba[(std::size_t{y} * kWidth + x) * 4];
      const Rgba want = expected(x, y);
      bool same = true;
      // One step of difference is allowed per channel, since a value such as 63.75 may be stored
      // as 63 or 64.
      for (int c = 0; c < 4; ++c) same &= std::abs(int{p[c]} - int{want[c]}) <= 1;
      // The increment runs for each mismatch, but a message is added for the first five alone, so
      // a wholly wrong frame does not flood the output.
      if (!same && ++wrong <= 5)
        ADD_FAILURE() << "pixel " << x << "," << y << ": " << int{p[0]} << " " << int{p[1]} << " "
                      << int{p[2]} << " " << int{p[3]};
    }
  }
  EXPECT_EQ(wrong, 0);
  // Much of the frame is recorded outside checked(), so errors raised there would show up in this
  // counter.
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::gpu
