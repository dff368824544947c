#pragma once
// The run report and the bug report as plain records, one member per Protobuf field in
// field order. Their wire form is written and read by hand (codec.cpp): the bytes follow
// proto3 with a few rules of our own (no negative zeros, no unknown fields kept, exact
// error texts), which a generated codec would not give.
//
// Names used elsewhere for the same things:
//   report::Look / report::Scene  = the "Look" / "Scene" messages (not the app's Look)
//   Check::to_sample's result     = a run log Checkpoint (RunSample)
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/error.h"

namespace kor {
struct RunSetup;
struct RunLog;
struct Checkpoint;
struct LoggedEvent;
struct TickEvent;
}  // namespace kor

namespace kor::report {

using Bytes = std::vector<std::uint8_t>;

struct Device {
  std::string os;
  std::string gpu;
  std::string backend;
  std::uint32_t w = 0;
  std::uint32_t h = 0;
  float scale = 0.0f;
  float hz = 0.0f;
  std::uint32_t cores = 0;
  bool phone = false;
  bool battery = false;
  bool timestamps = false;
  std::string arch;
  std::string libm;
  bool operator==(const Device&) const = default;
};

struct Look {
  std::string preset;
  std::string ron;  // the whole render settings record as text
  float render_scale = 0.0f;
  float adaptive = 0.0f;
  std::uint32_t msaa = 0;
  float target_fps = 0.0f;
  float period_ms = 0.0f;
  bool operator==(const Look&) const = default;
};

struct Scene {
  std::string map;
  std::string state;
  std::string highlight;
  bool operator==(const Scene&) const = default;
};

// How a run was set up; names, not numbers, for everything a later build may renumber.
struct Origin {
  std::string map;
  std::uint64_t seed = 0;
  double sim_time = 0.0;
  std::vector<float> player;  // x, y, z when the setup places the player
  bool robots = false;
  std::string drone;  // camera style name
  bool run = false;
  bool fly = false;
  bool tutorial = false;
  std::string contract;  // empty: none
  std::string legs;      // empty: the base item
  std::string gun;
  std::string paint;
  bool operator==(const Origin&) const = default;

  static Origin from_run(const RunSetup& setup);
  Result<RunSetup> to_run_setup() const;
};

struct Stage {
  std::uint64_t step = 0;
  std::string kind;  // "collapse", "car_boom", "topple", "crane_drop", "win", "lose"
  std::vector<float> args;
  bool operator==(const Stage&) const = default;

  static Stage from_event(std::uint64_t step, const TickEvent& event);
  Result<LoggedEvent> to_event() const;
};

struct Check {
  std::uint64_t step = 0;
  std::vector<std::uint32_t> player;  // bit patterns of x, y, z
  std::uint32_t dice = 0;
  std::uint32_t mechs = 0;
  std::uint32_t bodies = 0;
  std::uint32_t chunks = 0;
  std::uint64_t state = 0;
  bool operator==(const Check&) const = default;

  static Check from_sample(const Checkpoint& sample);
  Checkpoint to_sample() const;
};

struct InputLog {
  std::uint64_t steps = 0;
  std::vector<Bytes> columns;  // range-coded, 17 in a whole log
  std::vector<Stage> stages;
  std::vector<Check> checks;
  std::string broken;  // "", "full", "rebase" or "dropped"
  bool operator==(const InputLog&) const = default;

  // Copies the columns; the log itself is not changed.
  static InputLog from_run_log(const RunLog& log);
};

struct Counters {
  std::uint32_t mechs = 0;
  std::uint32_t mechs_alive = 0;
  std::uint32_t projectiles = 0;
  std::uint32_t lobs = 0;
  std::uint32_t loose = 0;
  std::uint32_t wrecks = 0;
  std::uint32_t rigid = 0;
  std::uint32_t awake = 0;
  std::uint32_t colliders = 0;
  std::uint32_t chunks = 0;
  std::uint32_t chunks_moving = 0;
  std::uint32_t heap = 0;
  std::uint32_t billow = 0;
  std::uint32_t glow = 0;
  float dust_use = 0.0f;
  std::uint32_t cars_moving = 0;
  std::uint32_t boxes_moving = 0;
  bool storm = false;
  std::uint32_t instances = 0;
  std::uint32_t lights = 0;
  std::uint32_t batches = 0;
  std::uint64_t triangles = 0;
  std::uint32_t steps = 0;
  bool operator==(const Counters&) const = default;
};

// One element per sampled frame in every series; eight `cpu_split` values per frame.
struct Frames {
  std::vector<float> interval_ms;
  std::vector<float> cpu_ms;
  std::vector<float> gpu_ms;
  std::vector<std::uint64_t> step;
  std::vector<float> wait_ms;
  std::vector<std::uint32_t> cpu_split;
  bool operator==(const Frames&) const = default;
};

struct Camera {
  std::vector<float> pos;
  std::vector<float> rot;
  std::vector<float> view;
  std::vector<float> proj;
  std::vector<float> focus;
  std::vector<float> subject;
  float time = 0.0f;
  float real_time = 0.0f;
  float stress = 0.0f;
  float cut = 0.0f;
  float film = 0.0f;
  float alpha = 0.0f;
  float ahead = 0.0f;
  std::string drone;  // camera style name
  bool operator==(const Camera&) const = default;
};

struct Signals {
  std::int32_t thermal = 0;  // the only signed varint: negatives take ten bytes
  std::uint32_t rss_mb = 0;
  std::uint32_t avail_mb = 0;
  bool low_memory = false;
  std::uint32_t load_stalls = 0;
  float load_max_ms = 0.0f;
  bool operator==(const Signals&) const = default;
};

struct Report {
  std::uint32_t schema = 0;
  std::string app;
  std::string commit;
  std::string platform;
  std::string kind;  // "run", "bug", "hitch", "sustained", "pacing", "thermal", "memory"
  float ms = 0.0f;
  std::uint64_t t = 0;  // ms since 1970
  std::string sid;
  std::optional<Device> device;
  std::optional<Look> look;
  std::optional<Scene> scene;
  std::optional<Origin> origin;
  std::optional<InputLog> inputs;
  std::uint64_t step = 0;
  std::optional<Counters> counters;
  std::optional<Frames> frames;
  std::optional<Camera> camera;
  std::optional<Signals> signals;
  bool operator==(const Report&) const = default;

  // Exact size first, one allocation, no regrowth.
  Bytes encode_to_vec() const;
  // Error texts begin "failed to decode Protobuf message: ".
  static Result<Report> decode(std::span<const std::uint8_t> bytes);
  // Camera style index 0 to 3 from the camera's or the origin's style name.
  std::uint8_t camera_style() const;
};

struct BugReport {
  std::string text;
  std::string email;
  std::uint64_t t_ms = 0;
  std::string app;  // "korvale" in a valid bug report
  std::string commit;
  std::string version;
  std::string platform;
  std::string device_json;
  std::string state_json;
  Bytes screenshot;
  std::string screenshot_type;
  std::string log;
  Bytes repro;  // an encoded Report of kind "bug", not compressed
  std::string aid;
  std::string iid;
  std::string sid;
  std::string lang;
  std::string trigger;
  bool operator==(const BugReport&) const = default;

  Bytes encode_raw() const;
  // Packed under the bug report cap when it can be, trimmed in steps; never fails.
  Bytes to_bytes() const;
  static Result<BugReport> from_bytes(std::span<const std::uint8_t> bytes);
};

// What `Report::decode` reports, innermost field first, without the common prefix.
inline constexpr std::string_view kDecodePrefix = "failed to decode Protobuf message: ";

}  // namespace kor::report
