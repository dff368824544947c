// A bug report's encoding off the frame: a 1440 x 810 frame reduced (here it fits), made a JPEG
// and packed with zstd; and base64url of 24 MiB, the largest body an outbox line holds.
#include <benchmark/benchmark.h>

#include <cmath>

#include "app/net/base64url.h"
#include "app/telemetry/bug.h"

namespace kor::bug {
namespace {

// Smooth gradients with some texture, nearer a game frame than noise.
Picture frame(std::uint32_t w, std::uint32_t h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgb.resize(std::size_t{w} * h * 3);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* px = p.rgb.data() + (std::size_t{y} * w + x) * 3;
      px[0] = static_cast<std::uint8_t>(x * 255 / w);
      px[1] = static_cast<std::uint8_t>(y * 255 / h);
      px[2] = static_cast<std::uint8_t>(128 + 60 * std::sin(static_cast<double>(x * y) * 0.001));
    }
  return p;
}

void BM_BugEncode1440x810(benchmark::State& state) {
  const Picture shot = frame(1440, 810);
  std::size_t bytes = 0;
  for (auto _ : state) {
    PendingBugReport r;
    r.text = "the mech fell through the bridge";
    r.log = std::string(200'000, 'l');
    r.picture = shot;
    bytes = encode(std::move(r)).bytes.size();
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["kB"] = static_cast<double>(bytes) / 1000.0;
}
BENCHMARK(BM_BugEncode1440x810)->Unit(benchmark::kMillisecond);

// The reduction alone, from a frame larger than the cap.
void BM_BugReduce2560x1440(benchmark::State& state) {
  const Picture shot = frame(2560, 1440);
  for (auto _ : state) benchmark::DoNotOptimize(reduce(shot).rgb.data());
}
BENCHMARK(BM_BugReduce2560x1440)->Unit(benchmark::kMillisecond);

void BM_Base64Url24MiB(benchmark::State& state) {
  std::vector<std::uint8_t> bytes(std::size_t{24} << 20);
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 7));
  for (auto _ : state) {
    const std::string text = base64url::encode(bytes);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_Base64Url24MiB)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kor::bug
