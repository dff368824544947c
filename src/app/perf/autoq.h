#pragma once
// Automatic quality: while neither a calibration nor the player chose the look, measures the
// frame rate after each change, drops or thins the look when frames are far too slow, climbs a
// preset after a long stretch of room, goes back when the climb does not hold, and lowers the
// preset when frames keep coming late with the render scale at its floor. Otherwise it only
// watches, and asks once for the player to be told.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "render/look.h"

namespace kor::autoq {

using render::Look;

struct Input {
  bool refresh_known = false;
  double refresh = 0;
  bool gpu_known = false;
  float gpu_ms = 0;
  double dt = 0;
  double target = 60;
  std::uint32_t cap = 3;
  bool active = false;
  bool watch = false;
  bool running = false;
  bool playing = false;
  bool at_floor = false;
  bool scale_full = true;
  bool no_msaa = false;
  bool fixed_rate = false;
  bool hold = false;
};

struct Window {
  std::vector<float> frames;
  double total = 0;
  void add(float s) {
    frames.push_back(s);
    total += s;
  }
  void clear() {
    frames.clear();
    total = 0;
  }
};

enum class Phase : std::uint8_t { Probe, Trial, Settled };

// The measuring part; dropping it keeps the record's other fields.
struct Measure {
  Phase phase = Phase::Probe;
  std::uint32_t back_to = 0;  // the preset a trial returns to
  Window probe;
  double hold_timer = 3.0;
};

struct Record {
  std::optional<Measure> state = Measure{};
  bool fps30 = false;  // the frame rate held at 30
  bool hold = false;   // the floor keeps half the look's scale
  bool touched = false;
  Window late, out_of_play;
  double climb_time = 0;
  std::uint32_t climb_frames = 0, late_climb_frames = 0;
  bool told = false;
  std::array<std::uint8_t, 5> failures{};
};

float median(std::vector<float> values);
double window_fps(const Window& w);
double hitch_limit(double target, bool refresh_known, double refresh);
double late_share(const Window& w, double limit);
std::uint32_t preset_for_custom(const Look& look);

// Returns true once, when the player should be told that the game runs slow.
bool step(Record& r, const Input& in, Look& look, std::optional<std::uint64_t>& auto_cap);
// The look the next drop for lateness would set, for building its pipelines ahead.
std::optional<Look> step_down(const Record& r, const Input& in, const Look& look);
bool late_check(Window& w, double dt, double target, bool at_floor, bool refresh_known, double refresh);
bool trial_ok(const Window& w, double target, bool refresh_known, double refresh);

}  // namespace kor::autoq
