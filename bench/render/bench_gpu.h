#pragma once
// The software adapter, opened once for the whole benchmark program.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "gpu/gpu.h"
#include "platform/headless.h"

namespace kor::bench {

inline gpu::Gpu& headless_gpu() {
  static gpu::Gpu* gpu = [] {
    platform::use_headless_gpu();
    auto opened = gpu::Gpu::open(gpu::Options{});
    if (!opened) {
      std::fprintf(stderr, "%s\n", opened.error().message.c_str());
      std::abort();
    }
    return new gpu::Gpu(std::move(*opened));
  }();
  return *gpu;
}

// A colour target the frame's post step writes and the benchmark reads back.
struct Output {
  gpu::Texture texture;
  gpu::TextureView view;
};

inline Output readable_output(const gpu::Gpu& gpu, std::uint32_t w, std::uint32_t h) {
  namespace tex = gpu::abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "bench output";
  d.size = {w, h, 1};
  d.format = gpu::abi::TextureFormat::RGBA8Unorm;
  d.usage = tex::kRenderAttachment | tex::kCopySrc;
  Output o{gpu.texture(d), {}};
  o.view = gpu.view(o.texture.get());
  return o;
}

}  // namespace kor::bench
