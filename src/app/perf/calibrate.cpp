/*
 * Measures what each quality level costs on this machine and picks the looks to play with. step
 * runs once a frame: it advances the clocks, moves the scene, and passes control through the
 * phases of scene, measure, verify and done. Measuring walks the levels and turns their samples
 * into a cost table, a first pick is made from it, and verifying lowers that pick while it is too
 * heavy. The state is kept in Run, from which apply_env_look and draws_of tell the renderer what
 * to draw for the current phase. Samples are cleared between windows, so that no two levels mix.
 */
#include "app/perf/calibrate.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <numeric>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/lang/lang.h"
#include "app/settings/look_text.h"
#include "base/log.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/fx/fx.h"

namespace kor::calibrate {
namespace {

constexpr float kWarmUp = 1.2f;      // s after each change of level or pick
constexpr float kSceneTime = 2.5f;   // s before the first level
constexpr float kVerifyTime = 2.25f; // s of samples in a check
constexpr float kCountdown = 4.0f;   // s the result shows

// Element n / 2 of the sorted values: the upper middle for an even count.
float median(std::vector<float> v) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The mean of the fastest nine tenths, the slowest frames being the ones the scene does not cause.
float fast_mean(std::vector<float> v) {
  if (v.empty()) return 0.0f;
  std::sort(v.begin(), v.end());
  // Rounds up, so fewer than ten samples are all kept: 9 keep 9, 10 keep 9, 20 keep 18.
  const std::size_t keep = std::max<std::size_t>((9 * v.size() + 9) / 10, 1);
  return static_cast<float>(std::accumulate(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(keep), 0.0) /
                            static_cast<double>(keep));
}

// Leaves phase_time alone: callers zero it only when the level or pick changes, so a repeated pass
// on the same level needs no second warm-up.
void reset_window(Run& run) {
  run.sample_time = 0.0f;
  run.sample_frames = 0;
  run.last_gpu.reset();
  run.samples.clear();
}

// A partial order: a level with antialiasing is never below one without, even when its preset is
// lower. Such pairs are not compared at all.
bool below(std::uint64_t lower, std::uint64_t upper) {
  return lower != upper && quality::preset_of(lower) <= quality::preset_of(upper) &&
         (!quality::antialiased(lower) || quality::antialiased(upper));
}

// Must follow the same walk as next_level: by number, except in the Fine order, which goes along
// its row.
std::size_t sequence_position(std::uint64_t level, quality::Order order) {
  if (order != quality::Order::Fine) return static_cast<std::size_t>(level);
  return quality::position(level, order);
}

void measure(Run& run, double frame_time, std::optional<GpuReading> gpu, double refresh, std::uint32_t width,
             std::uint32_t height, std::string_view adapter) {
  // The warm-up test comes first, so frames drawn while the new level settles never reach the
  // samples.
  if (run.phase_time < kWarmUp || !sample(run, frame_time, gpu)) return;
  const double period_ms = refresh * 1000.0;
  const std::uint64_t l = run.level;
  Record rec;
  float value = 0.0f;
  if (run.gpu_timed) {
    value = median(run.samples);
    rec = {1, value, true};
  } else {
    value = fast_mean(run.samples);
    // With vsync a frame cannot end before the display's period, so a time near it says nothing
    // about the load. At 60 Hz the period is 16.7 ms and only values above 20.8 ms are valid.
    rec = {run.draws[l], value / static_cast<float>(run.draws[l]), value > 1.25 * period_ms};
  }
  run.records[l].push_back(rec);
  log::info(kTarget, "calibration: {} × {} → {:.1f} ms a draw{}", quality::label(l, run.order), rec.draws, rec.ms,
            rec.valid ? "" : " (vsync)");
  // Frame times need a load well over one period, so the scene is drawn several times, aiming at
  // 2.5 periods. At 60 Hz that is 41.7 ms: 2 draws taking 20 ms lead to ceil(4.17) = 5. The count
  // stops at 12, and the 0.1 keeps the division finite.
  if (!run.gpu_timed && run.draws[l] <= 11 && value < 2.5 * period_ms) {
    const double n = std::ceil(2.5 * period_ms * run.draws[l] / std::max(static_cast<double>(value), 0.1));
    run.draws[l] = n > run.draws[l] ? static_cast<std::uint32_t>(std::min(n, 12.0)) : run.draws[l] + 1;
  }
  ++run.passes;
  bool done = false;
  if (run.gpu_timed) {
    done = run.passes >= 2;
  } else {
    // A count raised just above has no record yet, so another pass is needed before the level is
    // settled. Five passes end it in any case, as a very light level may never become valid.
    const bool settled = std::any_of(run.records[l].begin(), run.records[l].end(),
                                     [&](const Record& r) { return r.valid && r.draws == run.draws[l]; });
    done = (run.passes >= 2 && settled) || run.passes >= 5;
  }
  reset_window(run);
  if (!done) return;

  if (const auto next = next_level(l, run.order)) {
    // Starts from half the count, rounded up, so 5 becomes 3: fewer passes are needed to climb
    // than from a single draw.
    run.draws[*next] = std::max<std::uint32_t>((run.draws[l] + 1) / 2, 1);
    run.level = *next;
    // Starts the warm-up again, and the camera's path with it.
    run.phase_time = 0.0f;
    run.passes = 0;
    return;
  }
  std::array<float, quality::kLevels> costs{};
  for (std::uint64_t k = 0; k < quality::kLevels; ++k) costs[k] = level_cost(run, k);
  costs = monotone(costs);
  std::vector<std::string> parts;
  for (const float c : costs) parts.push_back(fmt::format("{:.1f}", c));
  log::info(kTarget, "calibration: {} ms per candidate ({})", fmt::join(parts, " · "),
            run.gpu_timed ? "GPU timestamps" : "frame times");
  run.verify = quality::pick_level(costs, run.target, run.order);
  run.down_steps = 0;
  tune::Calib c;
  c.rev = 3;
  c.gpu = std::string(adapter);
  c.costs.assign(costs.begin(), costs.end());
  c.size = {width, height};
  c.timed = run.gpu_timed;
  // Picks for both rates come from the same costs, so a result also serves a target other than the
  // one calibrated for.
  const quality::Pick at30 = quality::pick_level(costs, 30.0, run.order);
  const quality::Pick at60 = quality::pick_level(costs, 60.0, run.order);
  c.at30 = {at30.level, at30.factor};
  c.at60 = {at60.level, at60.factor};
  c.dense = run.order != quality::Order::Standard;
  c.fine = run.order == quality::Order::Fine;
  c.version = "1.0.0";
  // Must be set before the verify phase, which dereferences it.
  run.result = std::move(c);
  run.phase = kVerify;
  run.phase_time = 0.0f;
  reset_window(run);
}

void verify(Run& run, double frame_time, std::optional<GpuReading> gpu) {
  if (run.phase_time < kWarmUp || !sample(run, frame_time, gpu) || run.sample_time < kVerifyTime) return;
  const float m = run.gpu_timed ? median(run.samples) : fast_mean(run.samples);
  const double budget = 1000.0 / run.target;
  // Frame times sit near the budget under vsync even for a light look, so they get some slack,
  // while GPU times must leave room. At 60 fps the limits are 18.3 ms and 14.2 ms.
  const bool heavy = m > (run.gpu_timed ? 0.85 : 1.1) * budget;
  log::info(kTarget, "calibration: {} at {:.0f} fps: {:.1f} ms{}",
            quality::level_label(run.verify.level, run.verify.factor, run.order), run.target, m,
            heavy ? ", too heavy" : "");
  const bool lowest = run.verify.level == 0 && run.verify.factor <= quality::scale_floor();
  // At most three steps down, so four checks in all. After the last one, or at the lowest pick,
  // the result is taken even if it is still too heavy.
  if (heavy && run.down_steps < 3 && !lowest) {
    run.verify = step_down(run.verify, run.order);
    ++run.down_steps;
    run.phase_time = 0.0f;
    reset_window(run);
    return;
  }
  const quality::Pick v = run.verify;
  tune::Calib& c = *run.result;
  const quality::Pick at30{c.at30.first, c.at30.second}, at60{c.at60.first, c.at60.second};
  // The checked pick replaces the estimate for its own rate, then the other is brought in line. A
  // look that fits 16.7 ms also fits 33.3 ms, so the 30 fps pick may rise to it. After a check at
  // 30, the 60 fps pick must not ask for more than that check left.
  if (run.target >= 45.0f) {
    c.at60 = {v.level, v.factor};
    if (quality::safer_of(at30, v, run.order) == at30) c.at30 = {v.level, v.factor};
  } else {
    c.at30 = {v.level, v.factor};
    const quality::Pick safer = quality::safer_of(at60, v, run.order);
    c.at60 = {safer.level, safer.factor};
  }
  run.phase = kDone;
  run.countdown = kCountdown;
  reset_window(run);
}

}  // namespace

Run make(const render::Look& look, bool gpu_timed, float target, bool on_battery, quality::Order order) {
  Run run;
  // The base for the look of each level, and the look shown while the scene settles.
  run.saved_look = look;
  run.gpu_timed = gpu_timed;
  run.target = target;
  run.on_battery = on_battery;
  run.order = order;
  return run;
}

bool sample(Run& run, double frame_time, std::optional<GpuReading> gpu) {
  run.sample_time += static_cast<float>(frame_time);
  ++run.sample_frames;
  // Drops the start of each window: about a quarter of a second at high rates, the first three
  // frames at low ones.
  if (run.sample_frames < 4 || run.sample_time < 0.25f) return false;
  if (run.gpu_timed) {
    if (gpu) {
      if (!run.last_gpu) {
        // The first reading may belong to a frame from before the window, so it and the next
        // frame's are passed over: after frame 100, frame 102 is the first to count. The
        // comparison below also keeps a reading that is handed in twice from counting twice.
        run.last_gpu = gpu->frame + 1;
      } else if (gpu->frame > *run.last_gpu) {
        run.samples.push_back(gpu->ms);
        run.last_gpu = gpu->frame;
      }
    }
  } else {
    run.samples.push_back(static_cast<float>(frame_time * 1000.0));
  }
  // Normally ends after 1.05 s with six samples. Very slow frames or rare readings would take too
  // long for that, so past 4.25 s two are enough.
  return (run.sample_time >= 1.05f && run.samples.size() > 5) || (run.sample_time > 4.25f && run.samples.size() >= 2);
}

float level_cost(const Run& run, std::uint64_t level) {
  const auto& recs = run.records[std::min<std::uint64_t>(level, quality::kLevels - 1)];
  // A level without records counts as very expensive, so a pick cannot mistake it for a cheap one.
  if (recs.empty()) return 1000.0f;
  std::vector<float> ms;
  std::uint32_t d = 0;
  for (const Record& r : recs)
    if (r.valid) d = std::max(d, r.draws);
  // Only valid records at the highest draw count are used, as fixed frame costs weigh least there:
  // valid records of 9.0 ms at 3 draws and 8.4 ms at 5 give 8.4. If none is valid, d stays 0 and
  // all of them count.
  for (const Record& r : recs)
    if (d == 0 || (r.valid && r.draws == d)) ms.push_back(r.ms);
  return median(std::move(ms));
}

// Evens out noise: a level measured at 6.0 ms above one at 7.0 ms is raised to 7.0. Going upward
// matters, because each lower cost is final by the time it is compared.
std::array<float, quality::kLevels> monotone(std::array<float, quality::kLevels> costs) {
  for (std::uint64_t upper = 0; upper < quality::kLevels; ++upper)
    for (std::uint64_t lower = 0; lower < upper; ++lower)
      if (below(lower, upper)) costs[upper] = std::max(costs[upper], costs[lower]);
  return costs;
}

quality::Pick step_down(quality::Pick pick, quality::Order order) {
  const auto r = quality::row(order);
  const std::size_t k = quality::position(pick.level, order);
  const float dropped = pick.factor - 0.1f;
  // Each level gets one reduced scale before the next lower one is tried: 1.0, then 0.9, then the
  // level below at 1.0. At the lowest position only the scale can still fall, down to the floor.
  if (k > 0 && dropped < 0.85f) return {r[k - 1], 1.0f};
  return {pick.level, std::max(dropped, quality::scale_floor())};
}

std::optional<std::uint64_t> next_level(std::uint64_t level, quality::Order order) {
  if (order == quality::Order::Fine) {
    const auto r = quality::row(order);
    const auto it = std::find(r.begin(), r.end(), level);
    // A level that is not in the row ends the walk, like the last one.
    if (it == r.end() || it + 1 == r.end()) return std::nullopt;
    return *(it + 1);
  }
  if (level + 1 >= quality::kLevels) return std::nullopt;
  return level + 1;
}

namespace {

constexpr float kSmokeEvery = 1.0f / 6.0f;  // s
constexpr float kExplosionEvery = 3.0f;     // s

float ground(const World& w, float x, float z) { return w.terrain.height(x, z); }
float unit(fx::Fx& fx) { return fx.rng.next_f32(); }

// The camera's circle, the smoke and embers of the wrecks and an explosion every 3 s. The circle
// follows the phase time, so every level is measured along the same path.
void animate(Run& run, const Scene& scene, float dt) {
  World& w = scene.world;
  const auto [cx, cy, cz] = run.centre;
  const float t = run.phase_time;
  const float a = 2.0f * std::numbers::pi_v<float> * t / 24.0f + 0.6f;
  const float r = 50.0f + 4.0f * std::sin(0.37f * t);
  const float ex = cx + r * std::sin(a), ez = cz + r * std::cos(a);
  // Keeps the eye 20 above the ground, with ground under 0 taken as 0, and at least 18 above the
  // centre, before a sway of up to 2 either way.
  const float ey = std::max(std::max(ground(w, ex, ez), 0.0f) + 20.0f, cy + 18.0f) + 2.0f * std::sin(0.23f * t);
  const float hx = cx - ex, hz = cz - ez, len = std::max(std::hypot(hx, hz), 1e-6f);
  scene.camera = Camera{{ex, ey, ez}, {cx + 18.0f * hx / len, cy + 3.0f, cz + 18.0f * hz / len}};

  run.smoke_clock += dt;
  // A loop, so that a slow frame emits all the puffs that came due, three for 0.6 s. The smoke
  // then depends on time and not on frame rate, which keeps the load alike for fast and slow
  // levels.
  while (run.smoke_clock > kSmokeEvery) {
    run.smoke_clock -= kSmokeEvery;
    for (const Point& p : run.smoke) {
      const float ox = -1.2f + 2.4f * unit(w.fx), oz = -1.2f + 2.4f * unit(w.fx);
      fx::emit_smoke(w.fx, {p[0] + ox, p[1] + 0.6f, p[2] + oz}, 2.0f, 0.5f);
    }
    // The embers come from the third smoke point, so the scene must supply at least three.
    const Point& e = run.smoke[2];
    const float ox = -0.8f + 1.6f * unit(w.fx), oz = -0.8f + 1.6f * unit(w.fx);
    fx::emit_ember(w.fx, {e[0] + ox, e[1] + 0.4f, e[2] + oz});
  }

  run.explosion_timer -= dt;
  // Set anew and not added to, so a long frame sets off one blast at most. Steps of 2.4 radians
  // spread successive blasts around the circle.
  if (run.explosion_timer <= 0.0f && run.phase != kDone) {
    run.explosion_timer = kExplosionEvery;
    ++run.explosions;
    const float n = static_cast<float>(run.explosions);
    const float x = cx + 8.0f * std::cos(2.4f * n), z = cz + 8.0f * std::sin(2.4f * n);
    // The scene's blasts spare the player (mech 0) and leave game time at its rate.
    weapons::explode(w, {x, ground(w, x, z) + 0.5f, z}, 0.6f, {.skip = 0, .quiet_ice_b = 1, .style = 0});
  }
}

}  // namespace

void step(Run& run, const Scene* scene, double frame_time, std::optional<GpuReading> gpu, double refresh,
          std::uint32_t width, std::uint32_t height, std::string_view adapter) {
  // The clocks advance before the scene moves and the phase runs, so both see this frame's time.
  // elapsed runs through the whole calibration, phase_time from the last change.
  run.elapsed += static_cast<float>(frame_time);
  run.phase_time += static_cast<float>(frame_time);
  if (scene) animate(run, *scene, static_cast<float>(frame_time));
  switch (run.phase) {
    case kScene:
      if (run.elapsed >= kSceneTime) {
        run.phase = kMeasure;
        run.phase_time = 0.0f;
        reset_window(run);
      }
      break;
    case kMeasure: measure(run, frame_time, gpu, refresh, width, height, adapter); break;
    case kVerify: verify(run, frame_time, gpu); break;
    default: run.countdown -= static_cast<float>(frame_time); break;
  }
}

render::Look apply_env_look(const Run& run, const std::optional<std::string>& look_text) {
  switch (run.phase) {
    case kMeasure: {
      // Measured at full scale, so that the costs of different levels compare; the pick chooses
      // the scale factor later.
      const render::Look look = quality::look_for_level(run.saved_look, run.level, 1.0f);
      if (!look_text) return look;
      // Merged on every frame of the measure; a value that does not read is warned about once.
      static std::atomic<bool> warned{false};
      // exchange returns the old value, so only the first merge in the process asks for a warning,
      // even across several calibrations.
      return tune::merge_look_override(look, *look_text, "KOR_CALIB_LOOK", !warned.exchange(true));
    }
    case kVerify: return quality::look_for_level(run.saved_look, run.verify.level, run.verify.factor);
    case kDone:
      if (run.result) {
        // Picked afresh from the result and not taken from the last check, so that battery power
        // is taken into account too.
        const quality::Pick p = quality::pick_for_fps(*run.result, run.target, run.on_battery, run.order);
        return quality::look_for_level(run.saved_look, p.level, p.factor);
      }
      break;
    default: break;
  }
  return run.saved_look;
}

// measure divides the frame time by this same count, so the renderer has to draw the scene exactly
// this many times. GPU timing and the other phases use a single draw.
std::uint32_t draws_of(const Run* run) {
  if (!run || run->phase != kMeasure || run->gpu_timed) return 1;
  return run->draws[std::min<std::uint64_t>(run->level, quality::kLevels - 1)];
}

std::string status(const Run& run) {
  switch (run.phase) {
    case kScene: return std::string(lang::t("Setting the scene…"));
    case kMeasure: {
      const std::string name = quality::label(run.level, run.order);
      const std::string k = fmt::format("{}", sequence_position(run.level, run.order) + 1);
      const std::string of = fmt::format("{}", quality::row(run.order).size());
      return lang::fill(lang::t("Quality {name} · {k}/{of}"), {{"name", name}, {"k", k}, {"of", of}});
    }
    case kVerify: {
      const std::string name = quality::level_label(run.verify.level, run.verify.factor, run.order);
      const std::string fps = fmt::format("{:.0f}", run.target);
      return lang::fill(lang::t("Checking {name} · {fps} fps"), {{"name", name}, {"fps", fps}});
    }
    default: return std::string(lang::t("Done"));
  }
}

float progress(const Run& run) {
  const float s = run.order == quality::Order::Fine ? 20.0f : 30.5f;
  const float total = 1.2f + s + 2.0f;
  float t = total;
  switch (run.phase) {
    case kScene: t = run.elapsed; break;
    case kMeasure:
      // Each level has a 3.5 s share, and capping its time there keeps a slow level out of the
      // next one's. In the Standard order the third level after 1 s stands at 2.5 + 7 + 1 = 10.5
      // of 33.7, so 0.31.
      t = 2.5f + 3.5f * static_cast<float>(sequence_position(run.level, run.order)) + std::min(run.phase_time, 3.5f);
      break;
    case kVerify: t = s + run.phase_time; break;
    default: break;
  }
  // Held at 0.97 until the phase is done, since extra checks can outlast the estimate.
  return std::clamp(t / total, 0.0f, run.phase == kDone ? 1.0f : 0.97f);
}

std::string cost_line(const tune::Calib& calib, quality::Order order) {
  const std::string table = fmt::format("{}", fmt::join(quality::result_rows(calib.costs, 0, 4, order), " · "));
  // Only the other orders carry the legend on antialiasing, so only they go through the
  // translation.
  if (order == quality::Order::Fine) return table + " ms";
  return lang::fill(lang::t("{table} ms (no/with AA)"), {{"table", table}});
}

}  // namespace kor::calibrate
