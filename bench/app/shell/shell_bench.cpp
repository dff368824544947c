// Start-up to the first frame, headless and in a window, with a cold and a warm pipeline cache;
// a device made again after a loss; the shell's own frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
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

// The benchmarks' data folders live in one scratch folder of the process, removed when the
// program ends, whichever benchmark ran or stopped early.
const std::filesystem::path& scratch() {
  static const struct Folder {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("kor-app-bench-" + std::to_string(getpid()));
    Folder() { std::filesystem::create_directories(dir); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(dir, ignored);
    }
  } folder;
  return folder.dir;
}

// What one run of the game printed until `line` showed (or it ended), and when.
struct Seen {
  double seconds = -1;  // from the start of the process; -1 when the line never came
  std::string out;
};

// Runs the game with `env` until its standard error shows `line`, then ends it.
Seen run_until(const std::vector<std::pair<std::string, std::string>>& env, const std::string& line) {
  Seen seen;
  int fds[2];
  if (pipe(fds) != 0) return seen;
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
  pollfd p{fds[0], POLLIN, 0};
  while (Clock::now() - start < std::chrono::seconds(60)) {
    if (poll(&p, 1, 100) <= 0) continue;
    char buf[4096];
    const ssize_t n = read(fds[0], buf, sizeof buf);
    if (n <= 0) break;
    seen.out.append(buf, static_cast<std::size_t>(n));
    if (seen.out.find(line) != std::string::npos) {
      seen.seconds = std::chrono::duration<double>(Clock::now() - start).count();
      // The rest of the line, for the figure it carries.
      const auto after = seen.out.find(line);
      while (seen.out.find('\n', after) == std::string::npos && poll(&p, 1, 1000) > 0) {
        const ssize_t more = read(fds[0], buf, sizeof buf);
        if (more <= 0) break;
        seen.out.append(buf, static_cast<std::size_t>(more));
      }
      break;
    }
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(fds[0]);
  return seen;
}

// The number after `key` in the last line holding it: "first frame 812 ms" gives 812.
double figure(const std::string& out, const std::string& key) {
  const auto at = out.rfind(key);
  if (at == std::string::npos) return -1;
  return std::strtod(out.c_str() + at + key.size(), nullptr);
}

// The middle of `values` (the mean of the two middle ones for an even count), or 0 for none:
// a run slowed by the machine's other work moves it less than the mean.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t mid = values.size() / 2;
  return values.size() % 2 == 1 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The whole log line holding `key`, from `key` on.
std::string line_of(const std::string& out, const std::string& key) {
  const auto at = out.rfind(key);
  if (at == std::string::npos) return {};
  return out.substr(at, out.find('\n', at) - at);
}

// One run up to `key`'s line, the iteration timed by the figure after `key` (in `unit` seconds);
// `stages` takes the run's last stage line of the GPU's start. The wall time to the line, or none
// (the benchmark then stops with an error) when it never came.
std::optional<double> timed_by_figure(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& env,
                                      const std::string& key, double unit, std::string& stages,
                                      std::vector<double>& times) {
  const Seen seen = run_until(env, key);
  const double value = figure(seen.out, key);
  if (seen.seconds < 0 || value < 0) {
    // The run's last words, for why.
    const std::string tail = seen.out.substr(seen.out.size() - std::min<std::size_t>(seen.out.size(), 300));
    state.SkipWithError(("no \"" + key + "\" line; the run ended with: " + tail).c_str());
    return std::nullopt;
  }
  state.SetIterationTime(value * unit);
  times.push_back(value * unit);
  stages = line_of(seen.out, "gpu start: ");
  return seen.seconds;
}

// The game's environment: headless (0) or in a window of the X server in DISPLAY (1), 640 x 360
// pixels, its data folder `dir`. False without an X server for a window.
bool start_env(benchmark::State& state, const std::filesystem::path& dir,
               std::vector<std::pair<std::string, std::string>>& env) {
  env = {{"APPDATA", dir.string()},
         {"APP_SANDBOX_CONTAINER_ID", ""},
         {"KOR_SIZE", "640x360"},
         {"KOR_LOG_STYLE", "never"},
         {"SDL_AUDIODRIVER", "dummy"}};
  if (state.range(0) == 0) {
    env.push_back({"KOR_HEADLESS", "1"});
    env.push_back({"KOR_SCALE", "1"});
    return true;
  }
  if (std::getenv("DISPLAY") == nullptr) {
    state.SkipWithError("needs DISPLAY (an X server, such as Xvfb)");
    return false;
  }
  env.push_back({"KOR_WINDOW", "1"});
  return true;
}

std::string label(const benchmark::State& state) {
  std::string l = state.range(0) == 0 ? "headless" : "window";
  if (state.range(1) >= 0) l += state.range(1) == 0 ? ", cold cache" : ", warm cache";
  return l;
}

// A fresh data folder; with a warm cache one untimed start writes its pipeline cache first.
std::filesystem::path start_folder(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& env,
                                   const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  if (state.range(1) == 1) (void)run_until(env, "first frame ");
  return dir;
}

// From the process's start to the log's "first frame" line, a cold pipeline cache (none in the
// data folder; the driver's own shader cache stays as it is) or a warm one. The time is the
// log's own figure; the wall time to the line is beside it, and the label holds the last run's
// stage line of the GPU's start.
void BM_Start(benchmark::State& state) {
  const auto dir = scratch() / ("start-" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  std::vector<std::pair<std::string, std::string>> env;
  if (!start_env(state, dir, env)) return;
  start_folder(state, env, dir);
  std::string stages;
  std::vector<double> times, walls;
  for (auto _ : state) {
    if (state.range(1) == 0) std::filesystem::remove_all(dir / "Velmora" / "cache");
    const auto seconds = timed_by_figure(state, env, "first frame ", 0.001, stages, times);
    if (!seconds) return;
    walls.push_back(*seconds);
  }
  state.counters["median_ms"] = median(times) * 1000.0;
  state.counters["wall_median_ms"] = median(walls) * 1000.0;
  state.SetLabel(label(state) + "; " + stages);
}
BENCHMARK(BM_Start)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// From the process's start to the first frame's picture read back (a capture of the frame at
// 0 s, written as raw pixels): the first frame's own work included.
void BM_StartToFirstPicture(benchmark::State& state) {
  const auto dir = scratch() / ("picture-" + std::to_string(state.range(0)) + std::to_string(state.range(1)));
  std::vector<std::pair<std::string, std::string>> env;
  if (!start_env(state, dir, env)) return;
  start_folder(state, env, dir);
  const auto picture = dir / "first.rgba";
  env.push_back({"KOR_CAPTURE", picture.string()});
  env.push_back({"KOR_CAPTURE_AT", "0"});
  std::vector<double> times;
  for (auto _ : state) {
    if (state.range(1) == 0) std::filesystem::remove_all(dir / "Velmora" / "cache");
    std::filesystem::remove(picture);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 2);
      execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    std::optional<Clock::time_point> seen;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      std::error_code ec;
      if (!seen && std::filesystem::file_size(picture, ec) >= 640u * 360u * 4u && !ec) seen = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A picture written just before the exit is seen at the exit.
    std::error_code ec;
    if (!seen && std::filesystem::file_size(picture, ec) >= 640u * 360u * 4u && !ec) seen = Clock::now();
    if (!seen || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("no picture of the first frame");
      return;
    }
    times.push_back(std::chrono::duration<double>(*seen - start).count());
    state.SetIterationTime(times.back());
  }
  state.counters["median_ms"] = median(times) * 1000.0;
  state.SetLabel(label(state));
}
BENCHMARK(BM_StartToFirstPicture)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// A device lost on purpose two seconds in (KOR_LOSE) and made again: the log's "device made
// again in" figure, with the warm cache of the first device.
void BM_DeviceMadeAgain(benchmark::State& state) {
  const auto dir = scratch() / ("again-" + std::to_string(state.range(0)));
  std::vector<std::pair<std::string, std::string>> env;
  if (!start_env(state, dir, env)) return;
  std::filesystem::create_directories(dir);
  env.push_back({"KOR_LOSE", "2"});
  std::string stages;
  std::vector<double> times;
  for (auto _ : state)
    if (!timed_by_figure(state, env, "device made again in ", 1.0, stages, times)) return;
  state.counters["median_ms"] = median(times) * 1000.0;
  state.SetLabel(label(state) + "; " + stages);
}
BENCHMARK(BM_DeviceMadeAgain)
    ->ArgsProduct({{0, 1}, {-1}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
    state.SkipWithError(unsupported::error_text(made.error()).c_str());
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
