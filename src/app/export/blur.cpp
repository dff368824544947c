/*
 * Blurs an image on the GPU by shrinking it to a quarter and then an eighth of its size, and
 * running a separable Gaussian over the small copy. The pipelines are built once for one color
 * format and then reused; each blur allocates its own targets in that same format, since a
 * pipeline can draw only to the format it was made for. The passes are only recorded into the
 * caller's encoder, so nothing is blurred until the caller submits it.
 */
#include "app/export/blur.h"

#include <algorithm>

#include "gpu/cleared_pass.h"

namespace kor::video {
namespace {

namespace abi = gpu::abi;

// The vertex stage needs no buffer: indices 0, 1, 2 give corners (-1, 1), (3, 1), (-1, -3), one
// triangle covering the whole target. In a 4x shrink, the four taps of down each land where four
// texels meet, so linear filtering averages a 4x4 block. The Gaussian's fractional offsets
// likewise read two texels per tap, nine texels in five taps, and its weights sum to 1, which
// keeps brightness unchanged.
constexpr std::string_view kShader = R"(
struct Out {
  @builtin(position) position: vec4f,
  @location(0) uv: vec2f,
};

@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;

@vertex fn vs(@builtin(vertex_index) i: u32) -> Out {
  let uv = vec2f(f32((i << 1u) & 2u), f32(i & 2u));
  var o: Out;
  o.position = vec4f(uv.x * 2.0 - 1.0, 1.0 - uv.y * 2.0, 0.0, 1.0);
  o.uv = uv;
  return o;
}

fn texel() -> vec2f { return 1.0 / vec2f(textureDimensions(t)); }

@fragment fn down(in: Out) -> @location(0) vec4f {
  let d = texel();
  let c = textureSample(t, s, in.uv + vec2f(-d.x, -d.y)) + textureSample(t, s, in.uv + vec2f(d.x, -d.y)) +
          textureSample(t, s, in.uv + vec2f(-d.x, d.y)) + textureSample(t, s, in.uv + vec2f(d.x, d.y));
  return vec4f(c.rgb * 0.25, 1.0);
}

fn gauss(uv: vec2f, step: vec2f) -> vec4f {
  var c = textureSample(t, s, uv) * 0.227027;
  c += (textureSample(t, s, uv + step * 1.3846154) + textureSample(t, s, uv - step * 1.3846154)) * 0.3162162;
  c += (textureSample(t, s, uv + step * 3.2307692) + textureSample(t, s, uv - step * 3.2307692)) * 0.0702703;
  return vec4f(c.rgb, 1.0);
}

@fragment fn gauss_x(in: Out) -> @location(0) vec4f { return gauss(in.uv, vec2f(texel().x, 0.0)); }
@fragment fn gauss_y(in: Out) -> @location(0) vec4f { return gauss(in.uv, vec2f(0.0, texel().y)); }
)";

BlurTarget make_target(const gpu::Gpu& gpu, abi::TextureFormat format, std::pair<std::uint32_t, std::uint32_t> size) {
  BlurTarget t;
  t.width = size.first;
  t.height = size.second;
  gpu::TextureDesc td;
  td.label = "blur";
  td.size = {t.width, t.height, 1};
  td.format = format;
  // Copied from too: a timed run reads one texel back to know the passes are done.
  td.usage = abi::texture_usage::kRenderAttachment | abi::texture_usage::kTextureBinding | abi::texture_usage::kCopySrc;
  t.texture = gpu.texture(td);
  t.view = gpu.view(t.texture.get());
  return t;
}

}  // namespace

std::pair<std::uint32_t, std::uint32_t> quarter_size(std::uint32_t w, std::uint32_t h) {
  // At least 1 a side, as a texture cannot have a zero size: 1920x1080 gives 480x270, and 3x2
  // gives 1x1.
  return {std::max(w / 4, 1u), std::max(h / 4, 1u)};
}

std::pair<std::uint32_t, std::uint32_t> eighth_size(std::uint32_t w, std::uint32_t h) {
  return {std::max(w / 8, 1u), std::max(h / 8, 1u)};
}

// An sRGB format decodes when sampled and encodes when written, so passes between these targets
// average linear light. Formats other than the two listed are used unchanged.
abi::TextureFormat blur_format(abi::TextureFormat surface) {
  switch (surface) {
    case abi::TextureFormat::BGRA8Unorm: return abi::TextureFormat::BGRA8UnormSrgb;
    case abi::TextureFormat::RGBA8Unorm: return abi::TextureFormat::RGBA8UnormSrgb;
    default: return surface;
  }
}

Result<BlurPipelines> blur_pipeline(const gpu::Gpu& gpu, abi::TextureFormat format) {
  BlurPipelines p;
  p.format = format;
  auto module = gpu.shader("blur", kShader);
  if (!module) return std::unexpected(module.error());
  p.module = std::move(*module);
  // The lambda fills p by reference; an error caught while these objects are made discards the
  // whole set, so a caller never gets half of it.
  auto made = gpu.checked([&] {
    const abi::BindGroupLayoutEntry entries[] = {
        gpu::layout::texture(0, abi::shader_stage::kFragment),
        gpu::layout::sampler(1, abi::shader_stage::kFragment),
    };
    p.layout = gpu.bind_group_layout("blur", entries);
    const abi::BindGroupLayout groups[] = {p.layout.get()};
    p.pipeline_layout = gpu.pipeline_layout("blur", groups);
    abi::SamplerDescriptor sd{};
    sd.label = gpu::sv("blur");
    // Linear filtering is what the shader's taps between texels rely on; with nearest, each would
    // read a single texel.
    sd.mag_filter = abi::FilterMode::Linear;
    sd.min_filter = abi::FilterMode::Linear;
    p.sampler = gpu.sampler(sd);
    const auto pipeline = [&](const char* entry) {
      gpu::RenderPipelineDesc d;
      d.label = "blur";
      d.layout = p.pipeline_layout.get();
      d.module = p.module.get();
      d.vertex_entry = "vs";
      d.fragment_entry = entry;
      d.targets = {gpu::ColorTargetDesc{format}};
      return gpu.render_pipeline(d);
    };
    p.down = pipeline("down");
    p.gauss_x = pipeline("gauss_x");
    p.gauss_y = pipeline("gauss_y");
    return true;
  });
  if (!made) return fail("blur: {}", made.error().message);
  return p;
}

// Source and target must be different textures, since a pass cannot sample what it is drawing to.
void blur_pass(abi::CommandEncoder encoder, const BlurPipelines& p, const gpu::Gpu& gpu, abi::RenderPipeline pipeline,
               abi::TextureView source, abi::TextureView target) {
  const abi::BindGroupEntry entries[] = {gpu::bind::texture(0, source), gpu::bind::sampler(1, p.sampler.get())};
  const gpu::BindGroup group = gpu.bind_group("blur", p.layout.get(), entries);
  gpu::RenderPass pass = gpu::begin_cleared_pass(encoder, target, "blur");
  const auto& api = gpu::api();
  api.render_pass_set_pipeline(pass.get(), pipeline);
  api.render_pass_set_bind_group(pass.get(), 0, group.get(), 0, nullptr);
  api.render_pass_draw(pass.get(), 3, 1, 0, 0);
  // The pass has to end before the encoder can begin the next one.
  api.render_pass_end(pass.get());
}

BlurTargets blur_passes(const BlurPipelines& p, abi::CommandEncoder encoder, const gpu::Gpu& gpu,
                        abi::TextureView source, std::uint32_t width, std::uint32_t height) {
  BlurTargets t;
  t.quarter = make_target(gpu, p.format, quarter_size(width, height));
  t.eighth_a = make_target(gpu, p.format, eighth_size(width, height));
  t.eighth_b = make_target(gpu, p.format, eighth_size(width, height));
  blur_pass(encoder, p, gpu, p.down.get(), source, t.quarter.view.get());
  blur_pass(encoder, p, gpu, p.down.get(), t.quarter.view.get(), t.eighth_a.view.get());
  // Each round blurs across into eighth_b and then down into eighth_a, so the result is in
  // eighth_a and eighth_b is only scratch. Two rounds widen the blur by about 1.4 times over one.
  for (int i = 0; i < 2; ++i) {
    blur_pass(encoder, p, gpu, p.gauss_x.get(), t.eighth_a.view.get(), t.eighth_b.view.get());
    blur_pass(encoder, p, gpu, p.gauss_y.get(), t.eighth_b.view.get(), t.eighth_a.view.get());
  }
  return t;
}

}  // namespace kor::video
