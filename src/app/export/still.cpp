/*
 * Prepares a texture that can hold one drawn picture and copies it to a target pixel for pixel.
 * still_pipeline comes first, because still_bind takes its format and bind group layout from the
 * result. still_bind leaves the look empty, so still_params answers no until a look is stored
 * beside the picture; still_pass then records the copy.
 */
#include "app/export/still.h"

#include <algorithm>

#include "gpu/cleared_pass.h"

namespace kor::video {
namespace {

namespace abi = gpu::abi;

// A triangle over the whole target; each pixel reads its own texel, so no sampler is needed.
constexpr std::string_view kStillShader = R"(
@group(0) @binding(0) var t: texture_2d<f32>;

@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let p = vec2f(f32((i << 1u) & 2u), f32(i & 2u));
  return vec4f(p * 2.0 - 1.0, 0.0, 1.0);
}

@fragment fn fs(@builtin(position) at: vec4f) -> @location(0) vec4f {
  return textureLoad(t, vec2i(at.xy), 0);
}
)";

}  // namespace

Result<StillPipeline> still_pipeline(const gpu::Gpu& gpu, abi::TextureFormat format) {
  StillPipeline p;
  p.format = format;
  auto module = gpu.shader("still", kStillShader);
  if (!module) return std::unexpected(module.error());
  p.module = std::move(*module);
  auto made = gpu.checked([&] {
    // The shader uses textureLoad without a sampler, so the binding can be unfilterable, which
    // also admits float formats that cannot be filtered.
    const abi::BindGroupLayoutEntry entries[] = {
        gpu::layout::texture(0, abi::shader_stage::kFragment, abi::TextureSampleType::UnfilterableFloat)};
    p.layout = gpu.bind_group_layout("still", entries);
    const abi::BindGroupLayout groups[] = {p.layout.get()};
    p.pipeline_layout = gpu.pipeline_layout("still", groups);
    gpu::RenderPipelineDesc d;
    d.label = "still";
    d.layout = p.pipeline_layout.get();
    d.module = p.module.get();
    d.vertex_entry = "vs";
    d.fragment_entry = "fs";
    d.targets = {gpu::ColorTargetDesc{format}};
    p.pipeline = gpu.render_pipeline(d);
    return true;
  });
  if (!made) return kor::fail("still: {}", made.error().message);
  return p;
}

Still still_bind(const StillPipeline& pipeline, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height) {
  Still s;
  // WebGPU rejects a texture with a zero side, so 0 x 0 becomes 1 x 1.
  s.width = std::max(width, 1u);
  s.height = std::max(height, 1u);
  s.format = pipeline.format;
  gpu::TextureDesc td;
  td.label = "still";
  td.size = {s.width, s.height, 1};
  td.format = s.format;
  td.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kTextureBinding;
  s.texture = gpu.texture(td);
  s.view = gpu.view(s.texture.get());
  const abi::BindGroupEntry entries[] = {gpu::bind::texture(0, s.view.get())};
  s.bind = gpu.bind_group("still", pipeline.layout.get(), entries);
  return s;
}

bool still_params(const Still& still, std::uint32_t width, std::uint32_t height, abi::TextureFormat format,
                  const render::Look& look) {
  // The test for a look stands before the dereference, which is undefined on an empty optional.
  return still.width == width && still.height == height && still.format == format && still.look &&
         *still.look == look;
}

void still_pass(const Still& still, const StillPipeline& pipeline, abi::CommandEncoder encoder,
                abi::TextureView target, const abi::PassTimestampWrites* stamps) {
  gpu::RenderPass pass = gpu::begin_cleared_pass(encoder, target, "still", stamps);
  const auto& api = gpu::api();
  api.render_pass_set_pipeline(pass.get(), pipeline.pipeline.get());
  api.render_pass_set_bind_group(pass.get(), 0, still.bind.get(), 0, nullptr);
  // Vertices 0, 1 and 2 become (-1, -1), (3, -1) and (-1, 3) in clip space: one triangle whose
  // clipped part is the whole target, with no vertex buffer.
  api.render_pass_draw(pass.get(), 3, 1, 0, 0);
  api.render_pass_end(pass.get());
}

}  // namespace kor::video
