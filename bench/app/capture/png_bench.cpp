// The capture's picture file: a 1440x810 frame written as PNG.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png.h"

namespace {

// A frame with the structure of a rendered one: smooth sky and ground, fine grain, hard edges.
std::vector<std::uint8_t> frame(std::uint32_t w, std::uint32_t h) {
  // Widening w first makes the whole product std::size_t, so a large frame can't overflow 32 bits.
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4);
  std::uint32_t seed = 12345;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits give a grain of 0 to 15; the low bits of such a generator repeat after a
      // few steps.
      const std::uint8_t grain = static_cast<std::uint8_t>(seed >> 28);
      std::uint8_t* p = rgba.data() + (std::size_t{y} * w + x) * 4;
      // The horizon steps every 37 columns, 0 to 22 rows below the middle: at x = 74 with h = 810
      // the ground starts at y = 408.
      const bool ground = y > h / 2 + (x / 37) % 23;
      // At 1440x810 no channel wraps: the brightest is the sky's blue, at most 200 + 15.
      p[0] = static_cast<std::uint8_t>((ground ? 70 : 120) + y / 16 + grain);
      p[1] = static_cast<std::uint8_t>((ground ? 90 : 150) + x / 32 + grain);
      p[2] = static_cast<std::uint8_t>((ground ? 50 : 200) + grain);
      p[3] = 255;
    }
  return rgba;
}

void BM_CapturePng1440x810(benchmark::State& state) {
  constexpr std::uint32_t kW = 1440, kH = 810;
  const std::vector<std::uint8_t> rgba = frame(kW, kH);
  const std::string path =
      (std::filesystem::temp_directory_path() / ("kor-png-bench-" + std::to_string(getpid()) + ".png")).string();
  for (auto _ : state) {
    if (auto written = kor::platform::write_png(path, kW, kH, rgba); !written) {
      state.SkipWithError(written.error().message.c_str());
      break;
    }
  }
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  // Counts the raw pixels, 4,665,600 bytes a frame, not the compressed file.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rgba.size()));
  std::filesystem::remove(path);
}
BENCHMARK(BM_CapturePng1440x810)->Unit(benchmark::kMillisecond);

}  // namespace
