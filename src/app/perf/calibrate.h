#pragma once
// Graphics calibration: the cost of one frame of a fixed busy scene at each quality level,
// measured on this machine, the picks for 30 and 60 frames a second, and a check of the pick on
// the live scene. One call a frame on the event-loop thread; the scene's world is built by the
// frame (shell/calibration_stage.cpp) and animated here.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/perf/quality.h"
#include "app/settings/switches.h"
#include "app/settings/tune.h"
#include "render/look.h"
#include "sim/common/transform.h"

namespace kor {
struct World;
}

namespace kor::calibrate {

inline constexpr std::string_view kTarget = "kor_app::calibrate";

enum Phase : std::uint8_t { kScene = 0, kMeasure = 1, kVerify = 2, kDone = 3 };

struct Record {
  std::uint32_t draws = 1;
  float ms = 0.0f;  // a draw
  bool valid = false;
};

// A reading of the renderer's pass timer: the frame it belongs to and its milliseconds.
struct GpuReading {
  std::uint64_t frame = 0;
  float ms = 0.0f;
};

using Point = std::array<float, 3>;

struct Run {
  std::uint8_t phase = kScene;
  float elapsed = 0.0f, phase_time = 0.0f;
  float sample_time = 0.0f;
  std::uint32_t sample_frames = 0;
  std::optional<std::uint64_t> last_gpu;
  std::vector<float> samples;  // ms
  std::uint64_t level = 0;
  std::uint64_t passes = 0;
  std::array<std::uint32_t, quality::kLevels> draws{1, 1, 1, 1, 1, 1, 1, 1};
  std::array<std::vector<Record>, quality::kLevels> records;
  std::optional<tune::Calib> result;
  quality::Pick verify;
  std::uint32_t down_steps = 0;
  float countdown = 0.0f;  // s, in the done phase
  // Fixed when the run is built.
  float target = 60.0f;
  bool on_battery = false;
  quality::Order order = quality::Order::Standard;
  bool gpu_timed = false;
  // The scene: its centre (y the ground there), smoke, embers and explosions.
  Point centre{0, 0, 0};
  std::array<Point, 3> smoke{};
  float smoke_clock = 0.0f;
  float explosion_timer = 1.0f;
  std::uint32_t explosions = 0;
  // Restored when the run ends.
  render::Look saved_look;
  std::uint8_t saved_map = 0;
};

// A run set up for measuring, before its scene is placed.
Run make(const render::Look& look, bool gpu_timed, float target, bool on_battery, quality::Order order);

// Adds the frame to the sample window; true when the window is complete.
bool sample(Run& run, double frame_time, std::optional<GpuReading> gpu);
float level_cost(const Run& run, std::uint64_t level);
// Each cost raised to the largest of the levels below it (no higher preset, no multisampling
// the other lacks).
std::array<float, quality::kLevels> monotone(std::array<float, quality::kLevels> costs);
// One verification step down: the factor by a tenth, or the row's previous level below 0.85.
quality::Pick step_down(quality::Pick pick, quality::Order order);
// The level measured after `level`, none after the last.
std::optional<std::uint64_t> next_level(std::uint64_t level, quality::Order order);

// The game's scripted camera: while set, the view looks from `eye` at `target` in place of the
// drone.
struct Camera {
  Vec3 eye{0.0f};
  Vec3 target{0.0f};
};

// What the scene's animation moves: the run's world and the game's scripted camera.
struct Scene {
  World& world;
  std::optional<Camera>& camera;
};

// One frame of a run: the frame time added to the elapsed and phase times, the scene animated
// (nothing without one: the camera path, smoke every 1/6 s, an explosion every 3 s), then the
// phases. `refresh` is the display's period in s.
void step(Run& run, const Scene* scene, double frame_time, std::optional<GpuReading> gpu, double refresh,
          std::uint32_t width, std::uint32_t height, std::string_view adapter);

// The look the frame is drawn with; `look_text` (KOR_CALIB_LOOK) is merged over each measured level.
render::Look apply_env_look(const Run& run, const std::optional<std::string>& look_text = env::text("KOR_CALIB_LOOK"));
// How many times the frame draws the world: more than once only while frame times measure a level.
std::uint32_t draws_of(const Run* run);

// The status line, the progress bar's share and the closing card's texts, for the screen.
std::string status(const Run& run);
float progress(const Run& run);
std::string cost_line(const tune::Calib& calib, quality::Order order);

}  // namespace kor::calibrate
