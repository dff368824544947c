#pragma once
// A colour target the frame's post step writes and the caller reads back.
#include <cstdint>

#include "gpu/gpu.h"

namespace kor::render::test {

struct ReadableTarget {
  gpu::Texture texture;
  gpu::TextureView view;
};

inline ReadableTarget readable_target(const gpu::Gpu& gpu, std::uint32_t w, std::uint32_t h) {
  namespace tex = gpu::abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "output";
  d.size = {w, h, 1};
  d.format = gpu::abi::TextureFormat::RGBA8Unorm;
  d.usage = tex::kRenderAttachment | tex::kCopySrc;
  ReadableTarget t{gpu.texture(d), {}};
  t.view = gpu.view(t.texture.get());
  return t;
}

}  // namespace kor::render::test
