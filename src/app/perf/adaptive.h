#pragma once
// The adaptive render scale: lowers and raises the resolution the world is drawn at, in steps of
// 0.1 between a floor and 1.0, so that frames keep within the budget of the frame-rate target.
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "render/look.h"

namespace kor::adaptive {

struct State {
  float scale = 1.0f;
  float floor = 0.6f;
  float frame_ema_ms = 16.666666f;
  std::optional<float> gpu_ema_ms;
  float lowest_gpu_ms = std::numeric_limits<float>::max();
  std::array<std::uint8_t, 128> late_ring{};
  std::uint64_t ring_pos = 0;
  std::uint64_t window_count = 0;
  std::uint64_t late_count = 0;
  float prev_frame_ms = std::numeric_limits<float>::infinity();
  bool pending_late = false;
  float since_step_s = 0.0f;
  float up_cooldown_s = 2.0f;
  float target_ms = 16.666666f;
  std::uint32_t title_steps = 0;
  float last_pixels = 0.0f;
  bool last_step_up = false;
  bool in_play = false;
  bool warm = true;  // printed in the down line; the frame sets it false
  bool operator==(const State&) const = default;

  bool at_floor() const { return scale <= floor + 0.001f; }
};

// The frame's GPU sample from the pass timer: `timing` when a timer runs and has read a result,
// `ms` its total when that result is newer than `seen` (which moves on) and the GPU is not Apple's.
struct GpuSample {
  bool timing = false;
  std::optional<float> ms;
};
GpuSample gpu_sample(bool timer_on, std::uint64_t reads, float total_ms, bool apple, std::uint64_t& seen);
// The eight pass times and their sum, with the scale: "gpu 0.10 … 0.40 = 2.10 ms, scale 85%".
std::string gpu_text(const std::array<float, 8>& passes, float total_ms, float scale);

// The floor from the look and the device; `hold` keeps at least half the look's scale.
// d is min(1.5 / scale factor, 1), m the device's budget factor.
void set_floor(State& s, const render::Look& look, bool gpu_timing, bool hold, float d, float m);
void at_play(State& s, bool in_play);
void at_start(State& s, const render::Look& look, float d, float pixels);
void update(State& s, bool enabled, float dt, std::optional<float> gpu_ms, float target_ms);
float late_fraction(const State& s);
// Bloom levels for the frame: 6, or KOR_BLOOM_FLOOR's (default 3, 1..6) at the floor.
std::uint64_t bloom_levels(bool at_floor);

}  // namespace kor::adaptive
