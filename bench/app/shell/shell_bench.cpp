// Start-up to the first frame, headless and in a window, and the shell's own frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/app.h"
#include "app/shell/pipecache.h"
#include "base/log.h"
#include "platform/headless.h"

namespace {

using namespace kor;
using Clock = std::chrono::steady_clock;

std::filesystem::path scratch() {
  const auto dir = std::filesystem::temp_directory_path() / ("kor-app-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return dir;
}

// Runs the game until its standard error shows `line`, then ends it; the seconds it took.
double seconds_to(const std::vector<std::pair<std::string, std::string>>& env, const std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  const auto start = Clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
    dup2(fds[1], 2);
    close(fds[0]);
    execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  pollfd p{fds[0], POLLIN, 0};
  double took = -1;
  while (took < 0 && Clock::now() - start < std::chrono::seconds(60)) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    out.append(buf, static_cast<std::size_t>(n));
    if (out.find(line) != std::string::npos) took = std::chrono::duration<double>(Clock::now() - start).count();
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return took;
}

void run_startup(benchmark::State& state, std::vector<std::pair<std::string, std::string>> env) {
  env.push_back({"APPDATA", scratch().string()});
  env.push_back({"APP_SANDBOX_CONTAINER_ID", ""});
  for (auto _ : state) {
    const double s = seconds_to(env, "first frame ");
    if (s < 0) {
      state.SkipWithError("no first frame");
      return;
    }
    state.SetIterationTime(s);
  }
}

// The second and later starts: the pipeline cache is warm.
void BM_StartupHeadless(benchmark::State& state) {
  run_startup(state, {{"KOR_HEADLESS", "1"}, {"KOR_SIZE", "320x180"}, {"KOR_SCALE", "1"}});
}
BENCHMARK(BM_StartupHeadless)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_StartupWindowed(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr) {
    state.SkipWithError("needs DISPLAY (an X server, such as Xvfb)");
    return;
  }
  run_startup(state, {{"KOR_SIZE", "640x360"}, {"SDL_AUDIODRIVER", "dummy"}});
}
BENCHMARK(BM_StartupWindowed)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One frame of the shell with a device built on the valley's terrain, off-screen at 640x360.
void BM_FrameCpu(benchmark::State& state) {
  platform::use_headless_gpu();
  setenv("APPDATA", scratch().c_str(), 1);
  setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
  app::App app(std::nullopt);
  app.headless_scale = 1.0;
  app::GpuRequest request;
  request.width = 640;
  request.height = 360;
  auto made = app::bringup::init(std::move(request));
  if (!made) {
    state.SkipWithError(made.error().text().c_str());
    return;
  }
  app.device_recovered(std::move(*made));
  for (auto _ : state) app.frame();
  state.counters["frames"] = static_cast<double>(app.frame_count);
}
BENCHMARK(BM_FrameCpu)->Unit(benchmark::kMicrosecond);

void BM_CacheHash(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0x5a);
  for (auto _ : state) benchmark::DoNotOptimize(app::fnv1a64(data));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_CacheHash)->Arg(4 << 20);

}  // namespace
