#include "app/shell/still.h"

#include "base/log.h"
#include "gpu/cleared_pass.h"

namespace kor::app {
namespace {

namespace abi = gpu::abi;

// A triangle over the whole target; each pixel reads its own texel, so no sampler is needed.
constexpr std::string_view kShader = R"(
@group(0) @binding(0) var picture: texture_2d<f32>;

@vertex fn vs_main(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
  let p = vec2f(f32((i << 1u) & 2u), f32(i & 2u));
  return vec4f(p * 2.0 - 1.0, 0.0, 1.0);
}

@fragment fn fs_main(@builtin(position) at: vec4f) -> @location(0) vec4f {
  return textureLoad(picture, vec2i(at.xy), 0);
}
)";

bool make_pipeline(Still& s, const gpu::Gpu& gpu, abi::TextureFormat format) {
  if (!s.module) {
    auto module = gpu.shader("held picture", kShader);
    if (!module) {
      log::warn("kor_app", "held picture: {}", module.error().message);
      return false;
    }
    s.module = std::move(*module);
  }
  auto made = gpu.checked([&] {
    const abi::BindGroupLayoutEntry entries[] = {
        gpu::layout::texture(0, abi::shader_stage::kFragment, abi::TextureSampleType::UnfilterableFloat)};
    s.layout = gpu.bind_group_layout("held picture", entries);
    const abi::BindGroupLayout groups[] = {s.layout.get()};
    s.pipeline_layout = gpu.pipeline_layout("held picture", groups);
    gpu::RenderPipelineDesc d;
    d.label = "held picture";
    d.layout = s.pipeline_layout.get();
    d.module = s.module.get();
    d.targets = {gpu::ColorTargetDesc{format}};
    s.pipeline = gpu.render_pipeline(d);
    return true;
  });
  if (!made) {
    log::warn("kor_app", "held picture: {}", made.error().message);
    s.pipeline = {};
    return false;
  }
  s.pipeline_format = format;
  s.bind_format = abi::TextureFormat::Undefined;  // the bind group follows the new layout
  return true;
}

}  // namespace

bool still_ready(const Still& s, std::uint32_t width, std::uint32_t height, abi::TextureFormat format,
                 const render::Look& look) {
  return s.drawn && s.look == look && s.pipeline && s.pipeline_format == format && s.bind && s.width == width &&
         s.height == height && s.bind_format == format;
}

bool still_prepare(Still& s, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height,
                   abi::TextureFormat format) {
  if ((!s.pipeline || s.pipeline_format != format) && !make_pipeline(s, gpu, format)) return false;
  if (s.bind && s.width == width && s.height == height && s.bind_format == format) return true;
  s.drawn = false;
  gpu::TextureDesc td;
  td.label = "held picture";
  td.size = {width, height, 1};
  td.format = format;
  td.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kTextureBinding;
  s.texture = gpu.texture(td);
  s.view = gpu.view(s.texture.get());
  const abi::BindGroupEntry entries[] = {gpu::bind::texture(0, s.view.get())};
  s.bind = gpu.bind_group("held picture", s.layout.get(), entries);
  s.width = width;
  s.height = height;
  s.bind_format = format;
  return true;
}

void still_pass(const Still& s, abi::CommandEncoder encoder, abi::TextureView target,
                const abi::PassTimestampWrites* stamps) {
  gpu::RenderPass pass = gpu::begin_cleared_pass(encoder, target, "held picture", stamps);
  const auto& api = gpu::api();
  api.render_pass_set_pipeline(pass.get(), s.pipeline.get());
  api.render_pass_set_bind_group(pass.get(), 0, s.bind.get(), 0, nullptr);
  api.render_pass_draw(pass.get(), 3, 1, 0, 0);
  api.render_pass_end(pass.get());
}

bool still_remake(Still& s, const gpu::Gpu& gpu, abi::TextureFormat format) {
  s = Still{};
  return make_pipeline(s, gpu, format);
}

void still_drop(Still& s) {
  s.texture = {};
  s.view = {};
  s.bind = {};
  s.width = s.height = 0;
  s.bind_format = abi::TextureFormat::Undefined;
  s.drawn = false;
  s.counts = {0, 0};
}

}  // namespace kor::app
