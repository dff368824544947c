#pragma once
// The benchmark: each chosen map played for a fixed time by the autopilot, its frame times kept,
// one "BENCH" line a map and one for all maps. This part holds the settings, the running values
// and the result line; the frame drives the game (shell/bench_stage.cpp).
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/perf/perfrun.h"
#include "render/look.h"
#include "sim/camera/drone.h"
#include "sim/common/map.h"

namespace kor::bench {

inline constexpr std::string_view kTarget = "kor_app::bench";
// The free run's seed, so that every bench plays the same waves.
inline constexpr std::uint64_t kSeed = 3192651845u;
inline constexpr double kLeadIn = 4.0;  // s on a map before frames count

// A named setting by its key (korBench, korBenchMaps, ...).
using Lookup = std::function<std::optional<std::string>(std::string_view)>;

struct Settings {
  std::optional<std::uint32_t> preset;  // at most 4
  std::vector<Map> maps;
  std::optional<std::string> look_text;
  std::optional<std::uint32_t> fps;
  float duration = 30.0f;  // s measured on each map
  CameraStyle camera = CameraStyle::Cinema;
};

// Seconds a map: absent none; unreadable or below 5, 30.
std::optional<float> parse_duration(const std::optional<std::string>& text);
// Map keys separated by commas, each taken as it stands (a blank beside a key makes it none),
// unknown keys skipped; all eight in id order when nothing is left.
std::vector<Map> parse_maps(const std::optional<std::string>& text);
// An unsigned decimal with an optional leading "+"; none otherwise.
std::optional<std::uint32_t> parse_count(const std::optional<std::string>& text);
// The settings that do not depend on a recorded run: preset, look, frame rate and camera.
void read_common(Settings& s, const Lookup& get);
// A plain benchmark's settings; none without korBench.
std::optional<Settings> read_settings(const Lookup& get);

// What the frame knows of the picture, for the result line.
struct Context {
  std::string adapter;
  render::Look look;
  std::uint32_t width = 0, height = 0;
  float scale = 1.0f;  // effective render scale
  double target = 60.0;
};

struct Bench {
  Settings settings;
  std::size_t map_index = 0;
  bool started = false;
  double elapsed = 0.0, warmup = 0.0;
  std::uint32_t frames = 0, restarts = 0;
  std::vector<float> samples, all_samples;  // ms
  float min_scale = 1.0f;
  std::uint64_t rss_peak = 0, footprint_peak = 0;  // nothing samples them on this platform
  std::optional<render::Look> look;  // merged from the look text, once
  std::optional<perfrun::PerfRun> perf;  // a recorded run played again in place of the maps
};

// Logs the start line and sets the running values to their start.
Bench make(Settings settings);
// The bench of a recorded run (korPerfRun): its map, look, frame rate and camera unless the
// bench's own settings name them.
Bench make_perf(perfrun::PerfRun run, const Lookup& get);

// A result line for scripts: logged under `target` and written to the standard output.
void announce(std::string_view target, const std::string& line);

// Index of the q-th fraction of n sorted values, rounded half away from zero.
std::size_t rank(double q, std::size_t n);
// "very-low" .. "ultra", or "custom(high)" for a look that is no preset.
std::string preset_text(const render::Look& look);
std::string report_line(std::string_view label, std::span<const float> samples, std::uint64_t rss_peak,
                        std::uint64_t footprint_peak, const Context& ctx, float min_scale, std::uint32_t restarts);

// A line of no samples (`label` a map, or "all") warned of beside it, so that no one takes its
// zeros for a measurement; `frames` were run for it.
void warn_unmeasured(std::string_view label, std::size_t samples, std::uint32_t frames);

// One frame's measurement once the map is under way: false until the map's time is up.
// `frame_ms` is the frame's measured wall time.
bool record(Bench& b, double dt, double frame_ms, float scale);

}  // namespace kor::bench
