#pragma once
// The performance monitor: a ring of the last 256 frames, per-scene frame statistics, and the
// detectors of trouble worth a look (a hitch, a sustained slowdown, uneven pacing, the device's
// health). Event-loop thread only; fixed sizes, nothing allocated a frame.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "report/messages.h"

namespace kor::perfmon {

inline constexpr std::string_view kTarget = "kor_app::perfmon";
inline constexpr std::size_t kRing = 256;
inline constexpr std::size_t kStages = 8;
inline constexpr std::size_t kStates = 6;
inline constexpr std::size_t kBuckets = 8 * kStates;
inline constexpr std::size_t kBins = 251;

enum class SceneState : std::uint8_t { Title = 0, Play, Collapse, Storm, Replay, Debrief };
std::string_view state_key(SceneState s);

struct Scene {
  std::uint8_t map = 0;
  SceneState state = SceneState::Title;
  bool operator==(const Scene&) const = default;
};
// "Scene { map: Valley, state: Play }".
std::string scene_text(const Scene& s);

struct FrameSample {
  std::optional<float> gpu_ms;
  double dt = 0.0;  // s
  double hold_hz = 60.0;
  double display_interval = 1.0 / 60.0;  // s
  std::uint64_t step = 0;
  std::array<float, kStages> stage_ms{};
  float cpu_ms = 0.0f;
  float wait_ms = 0.0f;
  std::optional<Scene> scene;
};

struct FrameRecord {
  double clock = 0.0;
  std::uint64_t step = 0;
  std::array<std::uint16_t, kStages> stages{};  // tenths of a millisecond
  float frame_ms = 0.0f, effective_ms = 0.0f, cpu_ms = 0.0f, gpu_ms = 0.0f, wait_ms = 0.0f;
  bool warming = false;
};

enum class AlertKind : std::uint8_t { Hitch = 0, Sustained, Pacing, Thermal, Memory };
std::string_view kind_name(AlertKind k);  // "Hitch" ..
std::string_view report_kind(AlertKind k);  // "hitch" ..

struct PerfAlert {
  std::uint64_t step = 0;
  float value = 0.0f;  // ms
  AlertKind kind = AlertKind::Hitch;
};

struct Histogram {
  std::array<std::uint32_t, kBins> bins{};
  std::uint32_t count = 0;
  float max = 0.0f;
  void add(float ms);
  float percentile(double q) const;
};
std::size_t bin_of(float ms);
float bin_value(std::size_t bin);

struct SceneBucket {
  double seconds = 0.0;
  Histogram frame, cpu, gpu;
  std::uint32_t dropped = 0, hitches = 0, late = 0;
};

struct PerfSummary {
  std::uint32_t frames = 0;
  double seconds = 0.0;
  float ms_p50 = 0, ms_p95 = 0, ms_p99 = 0, ms_max = 0, cpu_p95 = 0;
  std::optional<float> gpu_p95;
  std::uint32_t dropped = 0, hitches = 0, late = 0;
  Scene scene;
};

// The device's health reading; this platform has none to give. The sampler that keeps it is
// the app's (`signals::start`, shell/signals.h): the monitor is handed its reading.
struct Signals {
  std::int32_t thermal = -1;
  std::uint64_t rss_mb = 0, avail_mb = 0;
  bool low_memory = false;
};

// A report of an alert, kept until the frames after it are in its series.
struct Pending {
  PerfAlert alert;
  report::Report report;
  std::uint32_t countdown = 0;
};

struct Monitor {
  std::array<SceneBucket, kBuckets> buckets{};
  float prev_frame_ms = std::numeric_limits<float>::infinity();
  bool pending_late = false;
  std::array<FrameRecord, kRing> ring{};
  std::size_t ring_pos = 0, ring_count = 0;
  double clock = 0, since_flush = 0, scene_s = 0, last_check = 0, over_s = 0, ok_s = 0, pacing_s = 0;
  std::array<double, 5> last_alert{-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                   -std::numeric_limits<double>::infinity()};
  std::uint32_t countdown = 60;
  std::uint32_t load_stalls = 0;
  float load_max_ms = 0.0f;
  std::int32_t highest_thermal = 1;
  std::optional<Scene> last_scene;
  bool sustained_armed = true;
  bool memory_sent = false;
  std::optional<Pending> pending;
};

// Records the frame and runs the detectors; an alert past its kind's 30 s cooldown.
std::optional<PerfAlert> detect(Monitor& m, const FrameSample& s, const Signals& health = {});
// The bucket of a scene and its summary.
SceneBucket& bucket(Monitor& m, const Scene& s);
PerfSummary percentiles(const Monitor& m, const Scene& s);
// After the frame: the buckets due for a summary (all with 1 s once the interval is up, or the
// scene just left once it held 10 s), each cleared. `closing` is the scene the frame left.
std::vector<PerfSummary> tick(Monitor& m, double flush_interval, std::optional<Scene> closing);

// What a "perf" event says beside the summary's own figures: the settings in force.
struct SummaryContext {
  float scale = 1.0f;         // the adaptive render scale
  float render_scale = 1.0f;  // the look's own
  std::string_view preset = "custom";
  std::uint32_t msaa = 1;
  double target_fps = 60.0;
  std::string_view drone = "cinema";
  std::string_view pacer = "timer";
  Signals health;
};
// The "perf" event of one summary, its keys in a fixed order; a figure that is not finite is null.
nlohmann::ordered_json perf_summary(const PerfSummary& s, const SummaryContext& c);

// Keeps a report for 30 frames; a second one while one is pending is dropped.
void arm_report(Monitor& m, const PerfAlert& alert, report::Report r);
// Counts the pending report down; on the 30th call after it was armed, hands it on with its
// frame series and health signals.
std::optional<std::pair<PerfAlert, report::Report>> take_report(Monitor& m, const Signals& health);
// The frames of the last 3 s, oldest first, and the health signals with the load stalls.
void fill_frames(const Monitor& m, report::Report& r, const Signals& health);

// KOR_HITCH ("seconds,ms"): once a process, a stall of the event-loop thread for testing.
struct HitchPlan {
  double at = 8.0;   // s of run time
  double ms = 120.0;
};
std::optional<HitchPlan> hitch_plan(const std::optional<std::string>& text);

}  // namespace kor::perfmon
