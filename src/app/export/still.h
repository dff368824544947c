#pragma once
// The held picture of a paused game: the world drawn once into a texture of the frame's size and
// format, and every later paused frame drawn from it by one full-screen triangle instead of the
// world, until the size, the format or the look changes.
#include <cstdint>
#include <optional>

#include "base/error.h"
#include "gpu/gpu.h"
#include "render/look.h"

namespace kor::video {

struct StillPipeline {
  gpu::ShaderModule module;
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::RenderPipeline pipeline;
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::Undefined;
};

struct Still {
  gpu::Texture texture;
  gpu::TextureView view;
  gpu::BindGroup bind;
  std::uint32_t width = 0, height = 0;
  gpu::abi::TextureFormat format = gpu::abi::TextureFormat::Undefined;
  std::optional<render::Look> look;  // the look its picture was drawn with; none before the first
};

Result<StillPipeline> still_pipeline(const gpu::Gpu& gpu, gpu::abi::TextureFormat format);
// A texture of at least 1 x 1 in the pipeline's format, without a picture.
Still still_bind(const StillPipeline& pipeline, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height);
// Whether the held picture can be shown as it is: drawn, at this size and format, with exactly
// this look (a NaN field never matches).
bool still_params(const Still& still, std::uint32_t width, std::uint32_t height, gpu::abi::TextureFormat format,
                  const render::Look& look);
// The held picture drawn over `target`, cleared first; `stamps`: the pass timer's writes for it.
void still_pass(const Still& still, const StillPipeline& pipeline, gpu::abi::CommandEncoder encoder,
                gpu::abi::TextureView target, const gpu::abi::PassTimestampWrites* stamps = nullptr);

}  // namespace kor::video
