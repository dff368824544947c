/*
 * Turns explosions, hull loss and the player's death into at most one pad rumble a frame.
 * haptics_input gathers the frame's facts from the match, haptics_kick weighs them against the
 * state kept between frames, and haptics plays the outcome. A blast waits in the pending list
 * until its sound would have reached the player. The state has to be fed every frame, even out of
 * play, because hull loss and death are found by comparing with the frame before.
 */
#include "app/match/haptics.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "app/shell/pads.h"

namespace kor::game {
namespace {

constexpr float kSoundSpeed = 343.0f;  // m/s
// At 343 m/s a blast reaches 686 m in this time; one farther away is dropped unfelt.
constexpr double kBlastLife = 2.0;     // s

struct Kick {
  float strength = 0.0f;
  float duration = 0.0f;  // s
};

// A later candidate wins only when strictly stronger.
void offer(std::optional<Kick>& kick, Kick candidate) {
  if (!kick || candidate.strength > kick->strength) kick = candidate;
}

// Negative durations become 0 and huge ones the largest value. The negated comparison also catches
// NaN, which becomes 0; 0.35 s gives 350.
std::uint32_t to_ms(float seconds) {
  const double ms = std::round(static_cast<double>(std::max(seconds, 0.0f)) * 1000.0);
  if (!(ms < static_cast<double>(std::numeric_limits<std::uint32_t>::max())))
    return std::isnan(ms) ? 0u : std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(ms);
}

}  // namespace

HapticsInput haptics_input(const Game& g, bool pad_in_use, bool overlay_shown) {
  const Mech& p = g.world.player();
  HapticsInput in;
  // A view of the match's list, not a copy, so the input has to be used before that list changes.
  in.blasts = g.blasts;
  in.now = g.world.time + g.world.tick_accumulator;
  in.player = p.pos;
  in.hull_ratio = p.alive ? p.hull / p.hull_max : 0.0f;
  in.live = g.run_active && !g.summary && !g.paused && !overlay_shown;
  in.alive = p.alive;
  in.pad_in_use = pad_in_use;
  return in;
}

std::optional<Rumble> haptics_kick(HapticsState& state, const HapticsInput& in) {
  // The world's clock starts again with each run; the plot's runs on, by the same steps.
  const bool new_world = in.now < state.last_now;
  state.plot_time += new_world ? 0.0 : in.now - state.last_now;
  state.last_now = in.now;
  if (new_world) state.pending.clear();  // blasts of the world before
  for (const Blast& b : in.blasts) state.pending.push_back(PendingBlast{in.now, b.pos, b.strength, false});

  std::optional<Kick> kick;
  for (PendingBlast& b : state.pending) {
    const float d = glm::length(b.pos - in.player);
    const float travelled = static_cast<float>(in.now - b.time) * kSoundSpeed;
    // A blast 34.3 m away is felt 0.1 s after it was queued. It is marked felt even when too weak
    // for a kick, so it is judged once.
    if (travelled < d || b.felt) continue;
    b.felt = true;
    // Strength halves at 12 m: a blast of 1 gives p = 0.5, hence a kick of 0.6 for 0.325 s.
    const float p = b.strength / (std::pow(d / 12.0f, 1.4f) + 1.0f);
    const float s = std::min(1.2f * p, 1.0f);
    if (s > 0.1f) offer(kick, Kick{s, 0.35f * std::min(p, 1.0f) + 0.15f});
  }
  std::erase_if(state.pending, [&](const PendingBlast& b) { return b.felt || in.now - b.time >= kBlastLife; });

  // The small margin ignores rounding. Losing a tenth of the hull gives 0.85, and from 0.13 on the
  // kick is full. Death is left to the next check.
  if (in.alive && state.last_alive && state.last_hull - 0.0001f > in.hull_ratio) {
    const float drop = state.last_hull - in.hull_ratio;
    offer(kick, Kick{std::min(0.35f + 5.0f * drop, 1.0f), 0.12f});
  }
  if (!in.alive && state.last_alive && in.live) offer(kick, Kick{1.0f, 0.6f});
  // Updated out of play too, so a loss during a pause does not kick when play resumes.
  state.last_hull = in.hull_ratio;
  state.last_alive = in.alive;

  // The plot shows what play asks for, with a pad or without.
  HapticFrame asked;
  if (kick && state.enabled && in.live) {
    asked.pulse = std::clamp(kick->strength, 0.0f, 1.0f);
    state.rumbling = asked.pulse;
    state.rumble_until = state.plot_time + std::max(kick->duration, 0.0f);
  }
  // The last kick's strength holds until its time runs out, then drops to 0.
  asked.body = state.plot_time < state.rumble_until ? state.rumbling : 0.0f;
  state.history.push_back(asked);
  if (state.history.size() > kHapticHistory) state.history.pop_front();

  // The pad is tested only here, after the history has been written.
  if (!kick || !state.enabled || !in.live || !in.pad_in_use) return std::nullopt;
  return Rumble{std::clamp(kick->strength, 0.0f, 1.0f), to_ms(kick->duration)};
}

void haptics(HapticsState& state, const HapticsInput& in) {
  if (const auto r = haptics_kick(state, in)) gamepad::backend_poll(r->strength, r->duration_ms);
}

}  // namespace kor::game
