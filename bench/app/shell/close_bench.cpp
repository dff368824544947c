// How fast a termination request ends a headless run: from the signal to the process's exit,
// with the run ended, the log's last lines written and the player's place saved.
#include <benchmark/benchmark.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

void BM_CloseOnSignal(benchmark::State& state) {
  const int sig = static_cast<int>(state.range(0));
  state.SetLabel(sig == SIGTERM ? "SIGTERM" : "SIGINT");
  const auto dir = std::filesystem::temp_directory_path() / ("kor-close-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (auto _ : state) {
    int fds[2];
    if (pipe(fds) != 0) {
      state.SkipWithError("no pipe");
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("APPDATA", dir.c_str(), 1);
      setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
      setenv("KOR_HEADLESS", "1", 1);
      setenv("KOR_SIZE", "320x180", 1);
      setenv("KOR_SCALE", "1", 1);
      setenv("KOR_LOG_STYLE", "never", 1);
      setenv("KOR_START", "1", 1);
      dup2(fds[1], 2);
      close(fds[0]);
      execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    // The run is under way once its first frame is logged; the log is read to its end so that the
    // game never blocks on a full pipe.
    std::string out;
    bool started = false;
    std::optional<Clock::time_point> asked;
    pollfd p{fds[0], POLLIN, 0};
    for (;;) {
      if (poll(&p, 1, 100) <= 0) {
        if (waitpid(pid, nullptr, WNOHANG) == pid) break;
        continue;
      }
      char buf[4096];
      const ssize_t n = read(fds[0], buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
      if (!started && out.find("first frame ") != std::string::npos) {
        started = true;
        asked = Clock::now();
        kill(pid, sig);
      }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const auto ended = Clock::now();
    close(fds[0]);
    if (!asked || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the run did not start or did not close cleanly");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(ended - *asked).count());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CloseOnSignal)->Arg(SIGTERM)->Arg(SIGINT)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
