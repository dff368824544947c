#pragma once
// Pad rumble when something hits the player: a blast's shock arriving at the speed of sound, a
// loss of hull, the player's death. At most one rumble a frame, the strongest.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "sim/common/transform.h"

namespace kor::game {

struct Blast;
struct Game;

// The frame's part, gathered by the app frame from the Game.
struct HapticsInput {
  std::span<const Blast> blasts;
  double now = 0.0;  // the world's time plus the tick remainder
  Vec3 player{0.0f};
  float hull_ratio = 0.0f;  // 0 once dead
  bool live = false;        // a run in play: no summary, not paused, no stats overlay
  bool alive = false;
  bool pad_in_use = false;
};

struct PendingBlast {
  double time = 0.0;
  Vec3 pos{0.0f};
  float strength = 0.0f;
  bool felt = false;
};

// One frame of what the haptics asked for, each 0..1: the continuous rumble, its sharpness (a
// pad's motors have none) and the kick started in the frame (0 none).
struct HapticFrame {
  float body = 0, sharpness = 0, pulse = 0;
};
inline constexpr std::size_t kHapticHistory = 240;

// Kept by the app from start to exit.
struct HapticsState {
  std::vector<PendingBlast> pending;
  float last_hull = 1.0f;
  bool last_alive = true;
  bool enabled = true;  // the opposite of the setting haptics_off, every frame
  // The settings window's plot: the last frames, oldest first, and the kick still rumbling, on
  // a clock of its own that no new run starts again.
  std::deque<HapticFrame> history;
  float rumbling = 0;
  double rumble_until = 0;
  double plot_time = 0, last_now = 0;
};

struct Rumble {
  float strength = 0.0f;  // 0..1
  std::uint32_t duration_ms = 0;
};

// The frame's input from the Game; the stats overlay counts as out of play.
HapticsInput haptics_input(const Game& g, bool pad_in_use, bool overlay_shown);
// The frame's rumble, or none; the state moves on either way.
std::optional<Rumble> haptics_kick(HapticsState& state, const HapticsInput& in);
// The same, played on the pads.
void haptics(HapticsState& state, const HapticsInput& in);

}  // namespace kor::game
