// A headless export of the staged kill at 720 x 1280 on the software adapter: frames a second
// from the export's own summary line, with its per-stage line as the label.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Each iteration forks the game with its settings in the environment, waits for it to exit, then
// takes the time from the log it left, so process start and loading stay out of the result unless
// the game's own figure counts them. The scratch folder, named by process id, holds log and video
// until the end.
void BM_ExportRun720x1280(benchmark::State& state) {
  const auto dir = std::filesystem::temp_directory_path() / ("kor-export-bench-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const auto log = dir / "run.log";
  for (auto _ : state) {
    const pid_t pid = fork();
    if (pid == 0) {
      setenv("XDG_DATA_HOME", dir.c_str(), 1);
      setenv("KOR_SIZE", "320x180", 1);
      setenv("KOR_SCALE", "1", 1);
      setenv("KOR_LOG_STYLE", "never", 1);
      setenv("KOR_REPLAY", "kill", 1);
      setenv("KOR_BOT", "7", 1);
      setenv("KOR_DT", "0.0333333333", 1);
      setenv("KOR_EXPORT", (dir / "v.mp4").c_str(), 1);
      setenv("KOR_EXPORT_FRAMES", std::to_string(state.range(0)).c_str(), 1);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // A file, unlike a pipe, can't fill up and block the child while the parent sits in waitpid.
      dup2(fd, 2);
      execl(KOR_VELMORA_PATH, KOR_VELMORA_PATH, static_cast<char*>(nullptr));
      // Reached only when execl fails; 127 then fails the exit status check below.
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string out = text.str();
    std::smatch m;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        !std::regex_search(out, m, std::regex(R"(export: (\d+) frames \([0-9.]+ s\) in ([0-9.]+) s)"))) {
      state.SkipWithError("the export run failed");
      break;
    }
    // The matches point into `out` and `m` is reused below, so both numbers are copied out first;
    // 60 frames in 12.0 s give 5 fps.
    const double frames = std::stod(m[1].str()), seconds = std::stod(m[2].str());
    state.SetIterationTime(seconds);
    state.counters["fps"] = frames / seconds;
    if (std::regex_search(out, m, std::regex(R"(export: per frame \(ms\): ([^\n]*))"))) state.SetLabel(m[1].str());
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ExportRun720x1280)->Arg(60)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
