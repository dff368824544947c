#pragma once
// The software adapter, opened once for the whole benchmark program.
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

}  // namespace kor::bench
