// A headless capture run at 320x180: frames a second while it writes a raw frame every frame.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// 64 frames from 1 s on at 1/32 s: the frames before are the run's start, timed apart.
void BM_CaptureRun320x180(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("kor-capture-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto log = dir / "run.log";
  constexpr int kFrames = 64;
  for (auto _ : state) {
    std::filesystem::remove(dir / "frames.rgba");
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("APPDATA", dir.c_str(), 1);
      setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
      setenv("KOR_SIZE", "320x180", 1);
      setenv("KOR_SCALE", "1", 1);
      setenv("KOR_LOG_STYLE", "never", 1);
      setenv("KOR_START", "1", 1);
      setenv("KOR_DT", "0.03125", 1);
      setenv("KOR_CAPTURE", (dir / "frames.rgba").c_str(), 1);
      setenv("KOR_CAPTURE_AT", "1..3@32", 1);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    // The first frame written starts the clock; the process's end stops it.
    std::optional<Clock::time_point> first;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
      if (!first && std::filesystem::exists(dir / "frames.rgba") && std::filesystem::file_size(dir / "frames.rgba") > 0)
        first = Clock::now();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!first || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the capture run failed");
      break;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - *first).count();
    state.SetIterationTime(seconds);
    state.counters["fps"] = (kFrames - 1) / seconds;
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CaptureRun320x180)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
