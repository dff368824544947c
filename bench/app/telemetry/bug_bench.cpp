// A bug report's encoding off the frame: a 1440 x 810 frame reduced (here it fits), made a JPEG
// and packed with zstd; base64url of 24 MiB, the largest body an outbox line holds; and the
// resident memory that a server's reply of 10 MiB, as wide as the sender reads, costs it: wide
// with padding, or one whose "id" is the 10 MiB.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>

#include "../data_folder.h"
#include "app/net/base64url.h"
#include "app/telemetry/bug.h"
#include "support/http_server.h"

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

// A line of /proc/self/status, in KiB.
long status_kib(std::string_view key) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with(key)) return std::stol(line.substr(key.size()));
  return 0;
}

// Empty objects with the number after them: nothing but the bound keeps the reply short.
std::string wide_reply(std::size_t width) {
  std::string body = R"({"pad":[)";
  while (body.size() < width - 64) body += "{},";
  body.back() = ']';
  body += R"(,"id":42})";
  return body;
}

// The number itself as wide as the reply.
std::string huge_id_reply(std::size_t width) { return R"({"id":)" + std::string(width - 7, '9') + "}"; }

// The loopback server in a process of its own, so that its copies of the reply stay out of the
// sender's memory: it answers one request with the reply `make` gives for `width`, and ends.
struct ServerProcess {
  pid_t pid = -1;
  int port = 0;
  ServerProcess(std::size_t width, std::string (*make)(std::size_t)) {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      test::Step reply(201);
      reply.body = make(width);
      {
        test::HttpServer server({reply}, 1);
        const int p = server.port();
        (void)!::write(fds[1], &p, sizeof p);
        // Its thread finishes the answer under way before the destructor's join returns.
        (void)server.seen(1, std::chrono::seconds(60));
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    if (pid < 0 || ::read(fds[0], &port, sizeof port) != sizeof port) port = 0;
    ::close(fds[0]);
  }
  ~ServerProcess() {
    if (pid > 0) ::waitpid(pid, nullptr, 0);
  }
};

// The peak of resident memory over one attempt whose reply is 10 MiB of JSON, above what was
// resident before it, and that peak against the reply's size; `toast` is what the attempt says.
void reply_peak(benchmark::State& state, std::string (*make)(std::size_t), std::string_view toast) {
  constexpr std::size_t kWidth = 10'485'760;
  bench::DataFolder folder("kor-bench-bug-");
  double peak_mib = 0;
  bool said = true;
  for (auto _ : state) {
    state.PauseTiming();
    ServerProcess server(kWidth, make);
    if (server.port == 0) {
      state.SkipWithError("no server process");
      break;
    }
    Sender sender("http://127.0.0.1:" + std::to_string(server.port) + "/api/bug", [] { return std::uint64_t{1000}; });
    PendingBugReport r;
    r.text = "it froze";
    sender.take(std::move(r));
    (void)sent_toast();
    ::malloc_trim(0);  // what earlier benchmarks freed is no longer resident to be reused
    const long before = status_kib("VmRSS:");
    std::ofstream("/proc/self/clear_refs") << "5";  // the high-water mark starts again from now
    state.ResumeTiming();
    sender.attempt();
    state.PauseTiming();
    peak_mib = std::max(peak_mib, static_cast<double>(status_kib("VmHWM:") - before) / 1024.0);
    said = said && sent_toast() == toast;
    state.ResumeTiming();
  }
  if (!said) state.SkipWithError("the reply gave another toast");
  state.counters["peak_MiB"] = peak_mib;
  state.counters["peak_per_reply"] = peak_mib / (static_cast<double>(kWidth) / (1 << 20));
}

void BM_BugReplyWide10MiB(benchmark::State& state) { reply_peak(state, wide_reply, "Thank you! Report #42 sent"); }
BENCHMARK(BM_BugReplyWide10MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

// An "id" of 10 MiB of digits is no report number, refused unread.
void BM_BugReplyHugeId10MiB(benchmark::State& state) { reply_peak(state, huge_id_reply, "Thank you! Report sent"); }
BENCHMARK(BM_BugReplyHugeId10MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace kor::bug
