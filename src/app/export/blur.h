#pragma once
// The backdrop of the export card: the picture on screen when an export began, brought down to
// an eighth of its size and blurred twice by a separable Gaussian. Three full-screen triangles
// of one WGSL module; it runs once per export, not every frame.
#include <cstdint>

#include "base/error.h"
#include "gpu/gpu.h"

namespace kor::video {

struct BlurPipelines {
  gpu::ShaderModule module;
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::Sampler sampler;
  gpu::RenderPipeline down, gauss_x, gauss_y;
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::Undefined;
};

struct BlurTarget {
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t width = 0, height = 0;
};
struct BlurTargets {
  BlurTarget quarter, eighth_a, eighth_b;  // eighth_a holds the result
};

// The sizes of the targets for a source of w x h: a quarter and an eighth, at least 1.
std::pair<std::uint32_t, std::uint32_t> quarter_size(std::uint32_t w, std::uint32_t h);
std::pair<std::uint32_t, std::uint32_t> eighth_size(std::uint32_t w, std::uint32_t h);

Result<BlurPipelines> blur_pipeline(const gpu::Gpu& gpu, gpu::abi::TextureFormat format);
// One pass: the source sampled by `pipeline` into the target, cleared first.
void blur_pass(gpu::abi::CommandEncoder encoder, const BlurPipelines& p, const gpu::Gpu& gpu,
               gpu::abi::RenderPipeline pipeline, gpu::abi::TextureView source, gpu::abi::TextureView target);
// Down twice, then horizontal and vertical twice.
BlurTargets blur_passes(const BlurPipelines& p, gpu::abi::CommandEncoder encoder, const gpu::Gpu& gpu,
                        gpu::abi::TextureView source, std::uint32_t width, std::uint32_t height);

// The format the blur samples and writes for a surface format: its sRGB form when it has one.
gpu::abi::TextureFormat blur_format(gpu::abi::TextureFormat surface);

}  // namespace kor::video
