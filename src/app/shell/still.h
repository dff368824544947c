#pragma once
// The held picture of a paused game: the scene is drawn once into a texture of the frame's size
// and format, and every later paused frame copies that texture instead of drawing the scene.
#include <array>
#include <cstdint>

#include "gpu/gpu.h"
#include "render/look.h"

namespace kor::app {

struct Still {
  gpu::Texture texture;
  gpu::TextureView view;
  gpu::BindGroup bind;
  std::uint32_t width = 0, height = 0;
  gpu::abi::TextureFormat bind_format = gpu::abi::TextureFormat::Undefined;
  gpu::ShaderModule module;
  gpu::BindGroupLayout layout;
  gpu::PipelineLayout pipeline_layout;
  gpu::RenderPipeline pipeline;
  gpu::abi::TextureFormat pipeline_format = gpu::abi::TextureFormat::Undefined;
  bool drawn = false;  // the texture holds the scene
  render::Look look;   // the settings it was drawn with
  // How often the paused scene was drawn, and how often the held picture was copied instead.
  std::array<std::uint64_t, 2> counts{0, 0};
};

// True when the held picture can be copied as it is: drawn at this size and format with this look.
bool still_ready(const Still& still, std::uint32_t width, std::uint32_t height, gpu::abi::TextureFormat format,
                 const render::Look& look);
// Makes the pipeline and the texture when their format or size changed; false when they cannot
// be made (the frame then draws the scene as usual).
bool still_prepare(Still& still, const gpu::Gpu& gpu, std::uint32_t width, std::uint32_t height,
                   gpu::abi::TextureFormat format);
// One full-screen pass drawing the held picture into `target`.
// `stamps`: the pass timer's writes for it, when it measures.
void still_pass(const Still& still, gpu::abi::CommandEncoder encoder, gpu::abi::TextureView target,
                const gpu::abi::PassTimestampWrites* stamps = nullptr);
// Leaving the pause: the picture goes and both counters start again.
void still_drop(Still& still);
// A new device: everything made with the old one goes, and the pipeline is made again for the
// new device's target format; false when it cannot be made (the next paused frame tries again).
bool still_remake(Still& still, const gpu::Gpu& gpu, gpu::abi::TextureFormat format);

}  // namespace kor::app
