#pragma once
// Performance runs: a recorded run from a run report file played again frame by frame with the
// real renderer, one statistics line a simulated second and a closing "PERFRUN-END" line. The
// benchmark driver holds the run; the frame feeds it (shell/bench_stage.cpp).
#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "render/look.h"
#include "sim/camera/drone.h"
#include "sim/common/map.h"
#include "sim/core/runlog.h"

namespace kor::perfrun {

inline constexpr std::string_view kTarget = "kor_app::perfrun";
inline constexpr double kStuckAfter = 20.0;  // s without a fed step
inline constexpr double kReelLongest = 240.0;  // s a reel may play
inline constexpr double kReelWait = 30.0;      // s to wait for a reel to start

using Clock = std::chrono::steady_clock;

// The frame's CPU time in its six phases (start to the game, the game, to the render's end, to
// the UI, the UI to the submit, the submit) and their total, in ms.
using Split = std::array<float, 7>;
// Six phase times and their sum.
Split split_of(std::span<const float, 6> phases);

struct Item {
  std::uint64_t step = 0;
  float frame_ms = 0, cpu_ms = 0, gpu_ms = 0, scale = 1;
  std::optional<std::vector<float>> passes;  // GPU pass times when the timer gave them
  Split split{};
};

// A named stage time's sum and how many frames it came in.
struct Part {
  std::string name;
  double sum = 0;
};

// The replay reel that follows the run when korPerfRunReel asks for it.
struct Reel {
  std::vector<float> frame_ms, cpu_ms;
  Clock::time_point began{};
  bool recording = false;  // a replay is playing: its frames count
  bool seen = false;       // a replay has played
};

struct PerfRun {
  std::string file;
  Map map = Map::Valley;
  RunSetup setup;
  std::vector<TickInput> inputs;
  std::vector<Checkpoint> checks;
  std::optional<render::Look> look;
  std::string preset;  // the report's preset text
  std::optional<CameraStyle> camera;
  std::uint32_t fps = 30;
  std::optional<std::uint64_t> secs;  // korPerfRunSecs
  bool reel_asked = false;            // korPerfRunReel
  std::optional<Reel> reel;           // the reel phase, once the run is done

  bool started = false;
  Clock::time_point started_at{}, progress_at{};
  std::uint64_t fed = 0;
  std::uint32_t frames_seen = 0;
  std::uint64_t second = 0;
  std::vector<Item> this_second;
  std::vector<Part> second_parts;
  std::vector<float> frame_ms, cpu_ms, gpu_ms;  // the whole run
  std::array<double, 7> split_sums{};
  std::vector<Part> parts;
};

// The path, a colon, a blank and the reason on failure.
Result<PerfRun> load(const std::string& path);
// korPerfRunSecs: whole seconds with an optional leading "+"; anything else is none.
std::optional<std::uint64_t> parse_secs(const std::optional<std::string>& text);

// One frame; the first 29 frames of a run count in no line.
void tick(PerfRun& run, std::uint64_t step, double dt, float cpu_ms, std::optional<float> gpu_ms,
          std::optional<std::vector<float>> passes, float scale, const Split& split, std::span<const Part> stages);
// The line of the second that just ended, logged; its data cleared.
void report(PerfRun& run);
// Whether the run is over now: the seconds asked for, every step fed, or no progress for 20 s.
struct Progress {
  bool done = false, stuck = false;
};
Progress check(PerfRun& run, std::uint64_t fed, Clock::time_point now);
// "PERFRUN-END file=... map=... ..."; diverged is the step the playback found it diverging at.
std::string end_line(const PerfRun& run, std::optional<std::uint64_t> diverged, Clock::time_point now, bool stuck);
// Why a run that got stuck fails: where it stalled.
std::string stuck_text(const PerfRun& run);

// korPerfRunReel: present and not "0".
bool parse_reel(const std::optional<std::string>& text);
// The reel phase's frame: whether to go on (a replay playing for at most 240 s, or none seen yet
// for 30 s).
bool reel_goes_on(Reel& reel, bool replay_playing, Clock::time_point now);
// "PERFRUN-REEL frames=... seen=... ..." over the reel's frames.
std::string reel_line(const Reel& reel, Clock::time_point now);

// The seven means of the split sums over `frames`, two decimals each, joined by "/".
std::string split_text(const std::array<double, 7>& sums, std::size_t frames);

// The value at (n - 1) q, rounded half away from zero, of the sorted values; 0 for none.
float percentile(std::vector<float> values, double q);

}  // namespace kor::perfrun
