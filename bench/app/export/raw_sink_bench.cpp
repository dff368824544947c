// The raw-file sink's conversion of one 720 x 1280 BGRA frame with padded rows, alone and
// through the sink into a file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>

#include "app/export/sink.h"

namespace {

using namespace kor::video;

// A row holds 720 * 4 = 2880 bytes of pixels, so 192 bytes of padding follow in each 3072.
constexpr std::uint32_t kW = 720, kH = 1280, kRow = 3072;

std::vector<std::uint8_t> frame() {
  std::vector<std::uint8_t> f(std::size_t{kRow} * kH);
  // The pattern repeats every 256 bytes, and 3072 is a multiple of that, so all rows are alike.
  for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i * 7);
  return f;
}

void BM_RawSinkConvert(benchmark::State& state) {
  const std::vector<std::uint8_t> in = frame();
  std::vector<std::uint8_t> row(std::size_t{kW} * 4);
  for (auto _ : state) {
    // The source advances by the padded row while the width passed is in pixels; each row
    // overwrites the last in the one output buffer.
    for (std::uint32_t y = 0; y < kH; ++y) convert_row(in.data() + std::size_t{y} * kRow, row.data(), kW, true);
    // Together these make the compiler treat the buffer as read, so the conversion isn't dropped.
    benchmark::DoNotOptimize(row.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
}
BENCHMARK(BM_RawSinkConvert);

void BM_RawSinkPushFrame(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("kor-sink-bench-" + std::to_string(getpid()));
  const std::vector<std::uint8_t> in = frame();
  auto sink = RawFileSink::open(dir / "v.mp4");
  if (!sink) {
    state.SkipWithError(sink.error().message.c_str());
    return;
  }
  std::uint64_t n = 0;
  for (auto _ : state) {
    if (!(*sink)->push_frame(n++, VideoFrame{in, kRow, kW, kH, true})) state.SkipWithError("write failed");
    // Kept short: the file starts again every 64 frames.
    if (n % 64 == 0) {
      (*sink)->cancel();
      // Starting the file again happens inside the timed loop, so its cost is spread over 64
      // frames.
      sink = RawFileSink::open(dir / "v.mp4");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * kW * kH * 4);
  (*sink)->cancel();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RawSinkPushFrame);

}  // namespace
