/*
 * Moves the graphics preset to suit the measured frame rate, keeping its memory in the caller's
 * Record. A step first probes the look and may lower it, then settles. Once settled it climbs one
 * preset after a long stretch of room and puts that climb on trial, or drops when frames stay slow
 * with the render scale at its floor. The sections run in order and each reads the preset afresh,
 * since an earlier one may have changed the look. The late window that the last section fills also
 * serves the read-only query for a lower look.
 */
#include "app/perf/autoq.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "app/settings/look_text.h"
#include "base/log.h"

namespace kor::autoq {
namespace {

constexpr std::string_view kTarget = "kor_app::autoq";

void set_preset(Look& look, std::uint32_t preset, bool no_msaa) {
  look = Look::for_quality(look, preset);
  if (no_msaa) look.msaa = 1;
}

void clear_climb(Record& r) {
  r.climb_time = 0;
  r.climb_frames = 0;
  r.late_climb_frames = 0;
}

void count_failure(Record& r, std::uint32_t preset) {
  // Stops at 255 instead of wrapping to 0, which would open the preset to climbs again.
  auto& f = r.failures[std::min<std::uint32_t>(preset, 4)];
  if (f < 255) ++f;
}

// The preset a drop for slowness goes to, or none.
std::optional<std::uint32_t> drop_target(double fps, double target, std::uint32_t cur) {
  // At a target of 60, under 12 fps goes to preset 0, under 24 to preset 1 (or 0 from there), and
  // 24 or more asks for no drop.
  if (fps < 0.2 * target) return 0u;
  if (fps < 0.4 * target) return cur > 1 ? 1u : 0u;
  return std::nullopt;
}

// Cheapens single settings instead of taking a whole preset, with bounds on how far: a
// render_scale of 1.0 becomes 0.8, one of 0.6 stops at 0.5.
void thin_out(Look& l) {
  const Look medium = Look::for_quality(l, 2);
  l.grass_k = std::max(l.grass_k / 2, 20u);
  l.meadow_steps = std::max(l.meadow_steps * 2 / 3, 4u);
  l.render_scale = std::max(l.render_scale * 0.8f, 0.5f);
  l.msaa = 1;
  l.tree_detail = l.tree_detail > 0 ? l.tree_detail - 1 : 0;
  l.lod_distance = std::max(l.lod_distance * 0.75f, 0.4f);
  l.shadow_taps = std::max(l.shadow_taps / 2, 4u);
  l.shadow_taps_far = std::max(l.shadow_taps_far / 2, 1u);
  l.smoke_detail = 0;
  l.puff_scale = std::min(l.puff_scale, medium.puff_scale);
  l.puff_cap = medium.puff_cap;
  l.puff_lens = true;
}

std::string optional_preset(std::optional<std::uint32_t> p) {
  return p ? fmt::format("Some({})", *p) : std::string("None");
}

}  // namespace

float median(std::vector<float> values) {
  if (values.empty()) return 0.0f;
  std::sort(values.begin(), values.end());
  // For an even count this is the upper of the two middle values.
  return values[values.size() / 2];
}

double window_fps(const Window& w) {
  const std::size_t n = w.frames.size();
  if (n < 2) return w.total == 0 ? 0.0 : static_cast<double>(n) / w.total;
  const auto half = static_cast<std::ptrdiff_t>(n / 2);
  const float a = median({w.frames.begin(), w.frames.begin() + half});
  const float b = median({w.frames.begin() + half, w.frames.end()});
  // The faster half counts, so a slow stretch within one half does not pull the rate down: medians
  // of 10 and 25 ms give 100 fps. The lower bound prevents a division by zero.
  return 1.0 / std::max(static_cast<double>(std::min(a, b)), 0.0001);
}

double hitch_limit(double target, bool refresh_known, double refresh) {
  if (refresh_known && refresh >= 20 && refresh <= 500 && 0.95 * refresh > target) {
    const double period = 1.0 / refresh;
    // On a display faster than the target, a frame is late half a refresh past its time: target 30
    // at 60 Hz gives 33.3 + 8.3 = 41.7 ms, not 58.3.
    if (period >= 0.0125) return 1.0 / target + 0.5 / refresh;
    return std::min(1.0 / target + 0.0125, 1.75 / target);
  }
  return 1.75 / target;
}

double late_share(const Window& w, double limit) {
  const std::size_t n = w.frames.size();
  if (n < 2) return n == 1 && w.frames[0] > limit ? 1.0 : 0.0;
  const std::size_t half = n / 2;
  auto share = [&](std::size_t from, std::size_t to) {
    std::size_t late = 0;
    for (std::size_t i = from; i < to; ++i) late += w.frames[i] > limit;
    return static_cast<double>(late) / static_cast<double>(to - from);
  };
  // The lower share counts, so late frames must turn up in both halves.
  return std::min(share(0, half), share(half, n));
}

std::uint32_t preset_for_custom(const Look& look) {
  // Finds the highest preset that renders no finer than this look; ending at 1 keeps the unsigned
  // counter from wrapping.
  for (std::uint32_t p = 4; p >= 1; --p)
    if (Look::for_quality(look, p).render_scale <= look.render_scale + 0.001f) return p;
  return 0;
}

bool late_check(Window& w, double dt, double target, bool at_floor, bool refresh_known, double refresh) {
  if (!at_floor) {
    // Only an unbroken stay at the floor is judged.
    w.clear();
    return false;
  }
  if (dt < 1.0) w.add(static_cast<float>(dt));
  // Clear cases end after 5 s: under 45 fps at a target of 60. The rest wait for 10 s and fail
  // under 51 fps or with over 4 % late.
  if (w.total >= 5.0 && window_fps(w) < 0.75 * target) {
    w.clear();
    return true;
  }
  if (w.total < 10.0) return false;
  const bool late = window_fps(w) < 0.85 * target || late_share(w, hitch_limit(target, refresh_known, refresh)) > 0.04;
  w.clear();
  return late;
}

bool trial_ok(const Window& w, double target, bool refresh_known, double refresh) {
  if (window_fps(w) < 0.9 * target) return false;
  return late_share(w, hitch_limit(target, refresh_known, refresh)) < 0.05;
}

// True only when section 5 sets `told`; other results show in look, auto_cap and r.
bool step(Record& r, const Input& in, Look& look, std::optional<std::uint64_t>& auto_cap) {
  if (!r.state) r.state = Measure{};
  Measure& m = *r.state;
  const double hitch = hitch_limit(in.target, in.refresh_known, in.refresh);

  // 1 and 2: measuring after a change.
  if (!in.active) {
    // Ends a probe or trial without a verdict; the look stays.
    m.phase = Phase::Settled;
    m.probe.clear();
  } else if (in.running && m.phase != Phase::Settled) {
    // Frames right after a change are left out until the hold has run down.
    m.hold_timer = std::max(m.hold_timer - in.dt, 0.0);
    if (m.hold_timer == 0.0 && in.dt < 1.0) m.probe.add(static_cast<float>(in.dt));
    const double fps = window_fps(m.probe);
    // A verdict takes over 4 s of frames, but a trial below half the target fails after one.
    const bool decide =
        m.probe.total > 4.0 || (m.phase == Phase::Trial && m.probe.total >= 1.0 && fps < 0.5 * in.target);
    if (decide) {
      const Look before = look;
      if (m.phase == Phase::Trial) {
        if (!trial_ok(m.probe, in.target, in.refresh_known, in.refresh)) {
          // Must read the failed preset before the next line replaces the look.
          auto_cap = tune::exact_quality(look).value_or(m.back_to + 1);
          set_preset(look, m.back_to, in.no_msaa);
          log::info(kTarget, "{:.0f} fps: back to preset {}", fps, m.back_to);
        }
      } else {
        const auto cur = tune::exact_quality(look);
        const auto to = drop_target(fps, in.target, cur.value_or(preset_for_custom(look)));
        // Only ever downwards; a look that matches no preset takes whichever one the rate asks
        // for.
        if (to && !look.lite && (!cur || *cur > *to)) {
          set_preset(look, *to, in.no_msaa);
          log::info(kTarget, "{:.0f} fps: preset {}", fps, *to);
        } else if (fps < std::min(0.85 * in.target, 34.0) && !r.touched) {
          // For rates short of the target but not bad enough for a preset: 24 to 34 fps at a
          // target of 60. Also reached when the drop above was barred.
          thin_out(look);
          log::info(kTarget, "{:.0f} fps: lowering quality", fps);
        }
      }
      // A first change earns one more probe. This must be worked out before `touched` is set
      // below.
      const bool again = m.phase == Phase::Probe && !r.touched && !(look == before) && !look.lite;
      m.phase = again ? Phase::Probe : Phase::Settled;
      m.probe.clear();
      m.hold_timer = 3.0;
      r.touched = true;
      clear_climb(r);
    }
  }

  // 3: a climb after a long stretch of room.
  const auto cur = tune::exact_quality(look);
  if (cur && m.phase == Phase::Settled && in.active && in.running && !in.hold && *cur < in.cap && in.dt < 1.0 &&
      r.failures[std::min<std::uint32_t>(*cur + 1, 4)] < 2) {
    // One failure on record at the next preset lengthens the wait from 25 s to 120; two bar the
    // climb above.
    const double needed = r.failures[std::min<std::uint32_t>(*cur + 1, 4)] >= 1 ? 120.0 : 25.0;
    // Room means full scale and, where known, a GPU time within half the frame: 8.3 ms at 60. One
    // frame without it starts the count again.
    if (in.scale_full && (!in.gpu_known || in.gpu_ms <= 0.5 * 1000.0 / in.target)) {
      r.climb_time += in.dt;
      ++r.climb_frames;
      if (in.dt > hitch) ++r.late_climb_frames;
    } else {
      clear_climb(r);
    }
    if (r.climb_time >= needed) {
      const double rate = r.climb_frames / r.climb_time;
      const bool room = rate >= 0.95 * in.target && r.late_climb_frames < 0.02 * r.climb_frames;
      // Cleared whatever the verdict, so a refused climb waits the full time again.
      clear_climb(r);
      if (room) {
        set_preset(look, *cur + 1, in.no_msaa);
        log::info(kTarget, "room held at preset {}: preset {}", *cur, *cur + 1);
        m.phase = Phase::Trial;
        // The trial returns here if it fails.
        m.back_to = *cur;
        m.probe.clear();
        m.hold_timer = 1.0;
        r.touched = true;
      }
    }
  }

  // 4: slow out of play with the scale at its floor.
  const auto now = tune::exact_quality(look);
  const std::uint32_t preset = now.value_or(preset_for_custom(look));
  if (!in.playing && in.active && in.running && in.at_floor && m.phase == Phase::Settled) {
    if (in.dt < 1.0) r.out_of_play.add(static_cast<float>(in.dt));
    if (r.out_of_play.total >= 5.0) {
      const double fps = window_fps(r.out_of_play);
      r.out_of_play.clear();
      if (const auto to = drop_target(fps, in.target, preset); to && !look.lite && preset > *to) {
        // Counted against the preset being left, before the look changes.
        count_failure(r, preset);
        set_preset(look, *to, in.no_msaa);
        clear_climb(r);
        log::info(kTarget, "{:.1f} fps out of play at the floor at preset {}: preset {}", fps, preset, *to);
      }
    }
  } else {
    r.out_of_play.clear();
  }

  // 5: frames late at the floor.
  const auto at = tune::exact_quality(look);
  const bool custom = !at && !look.lite;
  const std::uint32_t p = at.value_or(preset_for_custom(look));
  if (in.active && m.phase == Phase::Settled && in.playing && (custom || (at && *at > 0))) {
    if (late_check(r.late, in.dt, in.target, in.at_floor, in.refresh_known, in.refresh)) {
      // A custom look first moves to its nearest preset, a preset to the one below; the condition
      // above keeps p - 1 from wrapping at 0.
      const std::uint32_t to = custom ? p : p - 1;
      count_failure(r, p);
      clear_climb(r);
      log::info(kTarget, "late at the floor at preset {}: preset {}", p, to);
      set_preset(look, to, in.no_msaa);
    }
  } else if (in.watch && in.playing && !r.told && (!at || *at > 0)) {
    // Nothing is changed here, only reported, and `told` keeps it to one report.
    if (late_check(r.late, in.dt, in.target, in.at_floor, in.refresh_known, in.refresh)) {
      r.told = true;
      log::info(kTarget, "late at the floor at a look chosen ({}): told", optional_preset(at));
      return true;
    }
  } else {
    // Both branches above share this window, so frames outside them must empty it.
    r.late.clear();
  }
  return false;
}

std::optional<Look> step_down(const Record& r, const Input& in, const Look& look) {
  // Answers from 2 s of late-window frames, before section 5 reaches its own verdict, and leaves
  // the record untouched.
  if (!in.active || !r.state || r.state->phase != Phase::Settled || !in.playing || !in.at_floor ||
      r.late.total < 2.0)
    return std::nullopt;
  if (window_fps(r.late) >= 0.85 * in.target) return std::nullopt;
  const auto cur = tune::exact_quality(look);
  std::uint32_t to;
  if (cur) {
    if (*cur == 0) return std::nullopt;
    to = *cur - 1;
  } else {
    if (look.lite) return std::nullopt;
    to = preset_for_custom(look);
  }
  Look out = look;
  set_preset(out, to, in.no_msaa);
  return out;
}

}  // namespace kor::autoq
