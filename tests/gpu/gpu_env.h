#pragma once
// The software adapter shared by the headless tests of one process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "base/log.h"
#include "gpu/gpu.h"

namespace kor::gpu::test {

inline void use_surfaceless_egl() { setenv("EGL_PLATFORM", "surfaceless", 1); }

inline Result<Gpu> open_headless(Options options = {}) {
  use_surfaceless_egl();
  // The layer's errors and warnings show beside a failing test.
  log::install(log::make_stderr_logger(log::Filter::parse("warn"), log::Style::Never));
  return Gpu::open(options);
}

// Kept for the life of the process: tearing Dawn down from a static destructor is not worth it.
inline Gpu& shared_gpu() {
  static Gpu* gpu = [] {
    auto opened = open_headless();
    if (!opened) {
      ADD_FAILURE() << opened.error().message;
      std::abort();
    }
    return new Gpu(std::move(*opened));
  }();
  return *gpu;
}

template <class T>
std::span<const std::byte> bytes_of(const T& value) {
  return std::as_bytes(std::span(&value, 1));
}

}  // namespace kor::gpu::test
