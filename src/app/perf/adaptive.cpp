/*
 * Steers the render scale from frame times and, where present, GPU times, with all memory between
 * frames in the caller's State. The update smooths the times, marks late frames in a ring and
 * moves the scale by one step. The floor bounds those steps, the start cuts the scale to a pixel
 * budget, and entering play takes back steps gained before it. Steps and cuts empty the window, so
 * the next verdict rests on frames drawn after the change.
 */
#include "app/perf/adaptive.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <fmt/format.h>

#include "app/settings/switches.h"
#include "base/log.h"

namespace kor::adaptive {
namespace {

constexpr std::string_view kTarget = "kor_app::adaptive";
constexpr std::array<float, 5> kPixelBudget{10.0f, 8.0f, 6.0f, 4.5f, 4.5f};  // millions, by quality class

// The ring's marks can stay: with window_count at 0 none is read before it is written anew. The
// smoothed times are kept.
void clear_steps(State& s, bool up = false) {
  s.lowest_gpu_ms = std::numeric_limits<float>::max();
  s.since_step_s = 0.0f;
  s.last_step_up = up;
  s.window_count = 0;
  s.late_count = 0;
}

std::string gpu_field(const std::optional<float>& g) {
  return g ? fmt::format("Some({:.1f})", std::round(*g)) : std::string("None");
}

}  // namespace

GpuSample gpu_sample(bool timer_on, std::uint64_t reads, float total_ms, bool apple, std::uint64_t& seen) {
  GpuSample g;
  g.timing = timer_on && reads != 0;
  // Moving `seen` on keeps one result from entering the average twice.
  if (g.timing && reads > seen) {
    seen = reads;
    if (!apple) g.ms = total_ms;
  }
  return g;
}

std::string gpu_text(const std::array<float, 8>& passes, float total_ms, float scale) {
  std::string out = "gpu";
  for (const float p : passes) out += fmt::format(" {:.2f}", p);
  return out + fmt::format(" = {:.2f} ms, scale {:.0f}%", total_ms, 100.0f * scale);
}

void set_floor(State& s, const render::Look& look, bool gpu_timing, bool hold, float d, float m) {
  const float rs = std::max(look.render_scale, 0.05f);
  float base = 0.6f;
  // At a look's scale of 0.8 this gives 0.5 / 0.8 = 0.625, so that the product is 0.5.
  if (hold) base = std::min(0.5f / rs, 1.0f);
  else if (look.lite) base = std::clamp(std::min(m, 0.4f) * 1.25f / rs, 0.6f, 1.0f);
  if (gpu_timing) {
    s.floor = base;
  } else {
    // Without GPU times the floor may only rise above base; a NaN here falls back to base.
    const float q = m / (rs * std::clamp(d, 0.05f, 1.0f));
    s.floor = std::isnan(q) ? base : std::min(1.0f, std::max(base, q));
  }
  if (s.floor > s.scale) s.scale = s.floor;
}

void at_play(State& s, bool in_play) {
  // Acts only on the change into play: scale 0.9 with two title steps becomes 0.7, or the floor if
  // that is higher.
  if (in_play && !s.in_play && s.title_steps > 0) {
    const float fresh = std::max(s.scale - 0.1f * static_cast<float>(s.title_steps), s.floor);
    log::info(kTarget, "adaptive: {:.1f} at play's start (the title's {} steps up given back)", fresh,
              s.title_steps);
    s.scale = fresh;
    clear_steps(s);
  }
  if (in_play != s.in_play) s.title_steps = 0;
  s.in_play = in_play;
}

void at_start(State& s, const render::Look& look, float d, float pixels) {
  const float prev = s.last_pixels;
  s.last_pixels = pixels;
  const float budget = kPixelBudget[std::min<std::uint32_t>(render::Look::quality(look), 4)];
  const float sc = std::clamp(look.render_scale, 0.05f, 2.0f) * std::clamp(d, 0.05f, 1.0f);
  const float mpx = pixels * sc * sc / 1e6f;
  // Pixels grow with the square of the scale, hence the root: 8 M pixels against a budget of 4.5
  // give 0.75.
  const float c = std::max(std::sqrt(budget / std::max(mpx, 1e-6f)), s.floor);
  // Needs a pixel count grown since the last call, and only ever lowers the scale.
  if (pixels > prev + 0.5f && s.scale > c + 0.001f) {
    log::info(kTarget, "adaptive: {:.2f} at the start ({:.1f} M pixels at full scale, {} at most)", c, mpx, budget);
    s.scale = c;
    s.title_steps = 0;
    clear_steps(s);
  }
}

float late_fraction(const State& s) {
  return static_cast<float>(s.late_count) / static_cast<float>(std::max<std::uint64_t>(s.window_count, 1));
}

void update(State& s, bool enabled, float dt, std::optional<float> gpu_ms, float t) {
  if (!enabled) {
    const bool warm = s.warm;
    s = State{};
    s.warm = warm;
    return;
  }
  // Marks judged against another target no longer count.
  if (std::abs(t - s.target_ms) > 0.5f) {
    s.target_ms = t;
    s.window_count = 0;
    s.late_count = 0;
  }
  const float frame = 1000.0f * dt;
  // Capped at twice the target, so that one long stall barely moves the average.
  s.frame_ema_ms += (std::min(frame, 2.0f * t) - s.frame_ema_ms) * 0.1f;
  if (gpu_ms) {
    s.gpu_ema_ms = s.gpu_ema_ms ? *s.gpu_ema_ms + (*gpu_ms - *s.gpu_ema_ms) * 0.1f : *gpu_ms;
    s.lowest_gpu_ms = std::min(s.lowest_gpu_ms, *s.gpu_ema_ms);
  }

  // A long frame right after a short one is a split pair, not a miss.
  const bool late = frame > 1.2f * t;
  // With a target of 10 ms, 4 then 16 ms sum to 20, within 22: no mark. 10 then 18 sum to 28: a
  // mark, which a following 3 ms frame takes back (18 + 3 = 21).
  const float pair = s.prev_frame_ms + frame;
  s.prev_frame_ms = frame;
  std::uint8_t mark = 0;
  if (late && pair > 2.2f * t) {
    s.pending_late = true;
    mark = 1;
  } else if (!late && pair <= 2.2f * t && s.pending_late) {
    const std::uint64_t before = (s.ring_pos + 127) % 128;
    if (s.window_count > 0 && s.late_ring[before] == 1) {
      s.late_ring[before] = 0;
      s.late_count -= 1;
    }
    s.pending_late = false;
  } else {
    s.pending_late = false;
  }

  // About two seconds of frames, 120 at 16.67 ms, and never more than the ring holds.
  const auto n = static_cast<std::uint64_t>(std::clamp(std::round(2000.0f / std::max(t, 1.0f)), 8.0f, 128.0f));
  // The oldest mark must leave before the new one is written: with n at 128 both use the same
  // slot.
  if (s.window_count >= n) {
    s.late_count -= s.late_ring[(s.ring_pos + 128 - n) % 128];
    s.window_count -= 1;
  }
  s.late_ring[s.ring_pos] = mark;
  s.late_count += mark;
  s.ring_pos = (s.ring_pos + 1) % 128;
  s.window_count += 1;

  s.since_step_s += dt;
  const float missed = late_fraction(s);
  const bool full = s.window_count >= n;
  bool down = s.frame_ema_ms > 1.12f * t || (full && missed > 0.1f);
  bool up = full && missed <= 0.02f && s.frame_ema_ms <= 1.05f * t;
  if (const auto g = s.gpu_ema_ms) {
    // Steps down ahead of missed frames once the GPU nears the target.
    const bool rising = s.since_step_s > 2.0f && s.lowest_gpu_ms < t && *g > 0.88f * t;
    // Slow frames lower the scale only when the GPU is busy enough for fewer pixels to help.
    down = (down && *g > 0.8f * t) || rising;
    // Estimates the GPU time one step up: from 0.8 it grows by 1.125 squared, about 1.27, and must
    // stay under 75 % of the target.
    const float grow = (s.scale + 0.1f) / s.scale;
    up = up && (0.75f * t > grow * grow * *g ||
                (t <= s.lowest_gpu_ms && s.since_step_s > std::max(s.up_cooldown_s, 10.0f)));
  } else {
    up = up && s.since_step_s > s.up_cooldown_s;
  }

  if (s.since_step_s > 0.5f && down && s.scale > s.floor + 0.001f) {
    log::info(kTarget, "adaptive: {:.1f} down (frames {:.1f} ms, missed {:.0f} %, GPU {} ms, warm {})",
              s.scale - 0.1f, s.frame_ema_ms, missed * 100.0f, gpu_field(s.gpu_ema_ms), s.warm);
    s.scale = std::max(s.scale - 0.1f, s.floor);
    if (s.title_steps > 0) s.title_steps -= 1;
    // A raise undone within 4 s doubles the wait: 2, 4, 8, 16, then 30 s.
    if (s.last_step_up && s.since_step_s < 4.0f) s.up_cooldown_s = std::min(2.0f * s.up_cooldown_s, 30.0f);
    clear_steps(s);
  } else if (up && s.since_step_s > 1.5f && s.scale < 0.999f) {
    log::info(kTarget, "adaptive: {:.1f} up (frames {:.1f} ms, GPU {} ms, lowest {:.1f}, {:.0f} s since)",
              s.scale + 0.1f, s.frame_ema_ms, gpu_field(s.gpu_ema_ms), s.lowest_gpu_ms, s.since_step_s);
    s.scale = std::min(s.scale + 0.1f, 1.0f);
    if (!s.in_play) s.title_steps += 1;
    clear_steps(s, true);
  }
}

std::uint64_t bloom_levels(bool at_floor) {
  return at_floor ? std::clamp<std::uint64_t>(env::bloom_floor(), 1, 6) : 6;
}

}  // namespace kor::adaptive
