#pragma once
// The software adapter shared by the headless tests of one process.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "base/log.h"
#include "gpu/gpu.h"

namespace kor::gpu::test {

// Keeps every record for the tests to look at; warnings and errors also go to standard error.
class KeptLog final : public log::Logger {
 public:
  struct Line {
    log::Level level;
    std::string target;
    std::string message;
  };
  static KeptLog& get() {
    static KeptLog* kept = [] {
      auto owned = std::make_unique<KeptLog>();
      KeptLog* raw = owned.get();
      if (!log::install(std::move(owned))) std::abort();
      return raw;
    }();
    return *kept;
  }
  bool enabled(log::Level level, std::string_view) const override { return level <= log::Level::Info; }
  void log(const log::Record& r) override {
    std::lock_guard lock(mutex_);
    lines_.push_back({r.level, std::string(r.target), std::string(r.message)});
    if (r.level <= log::Level::Warn)
      std::fprintf(stderr, "%s %.*s: %.*s\n", log::level_name(r.level).data(),
                   static_cast<int>(r.target.size()), r.target.data(),
                   static_cast<int>(r.message.size()), r.message.data());
  }
  void flush() override {}
  std::vector<Line> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

inline void use_surfaceless_egl() { setenv("EGL_PLATFORM", "surfaceless", 1); }

inline Result<Gpu> open_headless(Options options = {}) {
  use_surfaceless_egl();
  KeptLog::get();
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
