/*
 * Re-runs recorded ticks on a World along two paths. ReplayWorld::step drives a copied keyframe
 * world itself, taking input and wind by tick; Playback only hands out stored inputs through
 * next_input and compares checkpoints, leaving the stepping to its caller. Both clear the physics
 * pipeline cache every kClearEvery ticks, before that tick's input takes effect. The remaining
 * functions choose which finished clips to show and how far the replay slows around their moments.
 */
#include "sim/core/replay.h"

#include <algorithm>
#include <bit>
#include <utility>

#include "sim/features/cars.h"
#include "sim/destruction/collapse.h"
#include "sim/core/recorder.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::replay {

void apply_event(const TickEvent& event, World& world) {
  switch (event.kind) {
    case tick_event::kWin:
      world.run_phase = RunPhase::Won;
      world.events.push_back(WorldEvent::notice(notice::kRunWon));
      break;
    case tick_event::kLose:
      world.run_phase = RunPhase::Lost;
      world.events.push_back(WorldEvent::notice(notice::kRunLost));
      break;
    case tick_event::kCollapse:
      // The topple is the player's doing.
      world.damage_source = DamageSource{1, world.player().id};
      collapse::topple_nearest(world, event.args[0], event.args[1]);
      // Ends the attribution with this one call, so that later damage in the tick is not tagged as
      // the player's; the id stays behind.
      world.damage_source.tag = 0;
      break;
    case tick_event::kCarBoom: cars::explode_nearest(world, event.args[0], event.args[1]); break;
    case tick_event::kTopple:
      port::push_stack(world, event.args[0], event.args[1], 3, {event.args[2], 0.0f, event.args[3]});
      break;
    case tick_event::kCraneDrop: port::drop_nearest(world, event.args[0], event.args[1]); break;
    default: break;
  }
}

void apply_and_step(const TickInput& input, World& world) {
  world.camera_target = input.cam_target;
  world.camera_pos = input.cam_pos;
  world.detail = input.detail;
  world.speeds = input.speeds;
  if (input.clear_heat == 1) world.player().heat = 0.0f;
  if (input.event.present()) apply_event(input.event, world);
  world.step(input, input.yaw);
}

}  // namespace kor::replay

namespace kor {
namespace {

// How the replay slows around a moment: seconds of lead-in, seconds held after it
// and the lowest speed.
struct Dip {
  double lead, hold, depth;
};
constexpr double kSpeed = 0.82;
constexpr double kEaseOut = 48.0;  // ticks
constexpr Dip kPlainDip{0.45, 0.9, 0.25};
constexpr Dip kEarlyKillDip{0.3, 0.35, 0.5};

Dip dip_of(HighlightKind kind) {
  using K = HighlightKind;
  switch (kind) {
    case K::Stomp: case K::Dodge: case K::TearFree: return {0.9, 0.6, 0.25};
    case K::Collapse: return {0.4, 1.6, 0.4};
    case K::Topple: case K::CraneDrop: return {0.4, 1.2, 0.35};
    case K::CarChain: return {0.3, 0.8, 0.3};
    case K::CloseCall: return {0.5, 0.6, 0.3};
    case K::Kick: return {0.35, 0.8, 0.18};
    case K::Knockdown: return {0.35, 0.9, 0.22};
    default: return kPlainDip;
  }
}

// Eases from 0 at t = 0 to 1 at t = 1 with no slope at either end; callers clamp t to that range
// first.
double smooth(double t) { return (3.0 - 2.0 * t) * t * t; }

// Comparing bit patterns makes agreement exact: 0.0 and -0.0 differ, while identical NaNs match.
std::uint32_t bits(float f) { return std::bit_cast<std::uint32_t>(f); }

}  // namespace

bool ReplayWorld::step() {
  const std::uint64_t i = tick - first_tick;
  // A tick before first_tick wraps to a huge unsigned index, so it ends here as well.
  if (i >= inputs.size()) return false;
  const TickInput& input = inputs[static_cast<std::size_t>(i)];

  if (!winds.empty()) {
    // Finds the first snapshot after this tick; the one before it is the blend's start. With
    // snapshots at 20 and 40, tick 25 blends by 5/20 = 0.25. Before the first snapshot or after
    // the last, the nearest one is used unblended.
    const auto after = std::ranges::upper_bound(winds, tick, {}, &WindEntry::tick);
    const std::size_t p = static_cast<std::size_t>(after - winds.begin());
    const WindEntry& earlier = winds[p == 0 ? 0 : p - 1];
    const WindEntry* later = &earlier;
    float blend = 0.0f;
    if (p < winds.size() && winds[p].tick > earlier.tick && tick >= earlier.tick) {
      later = &winds[p];
      blend = static_cast<float>(tick - earlier.tick) / static_cast<float>(later->tick - earlier.tick);
    }
    world.air.set_snapshots(earlier.snapshot, later->snapshot, blend);
  }
  // The recording dropped the physics engine at its keyframe ticks; so does the replay.
  if (tick % replay::kClearEvery == 0) world.physics.clear_pipeline_cache();
  replay::apply_and_step(input, world);
  ++tick;
  return true;
}

Result<Playback> Playback::of(const RunLog& log) {
  Result<std::vector<TickInput>> inputs = log.decode_inputs();
  if (!inputs) return std::unexpected(inputs.error());
  Playback p;
  p.inputs = std::move(*inputs);
  p.checks = log.checks;
  return p;
}

namespace replay {

// Both tick fields start at the keyframe's tick, so the first step reads inputs[0]. The copied
// world's events predate the replay and are dropped.
ReplayWorld snapshot(const HighlightClip& clip) {
  ReplayWorld r{*clip.keyframe.world, clip.inputs, clip.winds, clip.keyframe.tick, clip.keyframe.tick};
  r.world.events.clear();
  mark_restored(r.world);
  return r;
}

void mark_restored(World& world) {
  world.air.reset = 1;
  world.invalidate_ground(world.revision);
}

double playback_speed(const HighlightClip& clip, double x) {
  if (clip.moments.empty()) return kSpeed;
  const HighlightMoment* last_death = nullptr;
  for (const HighlightMoment& m : clip.moments)
    if (m.killed == 1) last_death = &m;
  double deepest = 0.0;
  for (const HighlightMoment& m : clip.moments) {
    // In a multi-kill clip only the last death gets its kind's full dip; earlier ones use the
    // shorter, shallower one.
    const bool early_kill = clip.kind == HighlightKind::MultiKill && m.killed == 1 && &m != last_death;
    const Dip d = early_kill ? kEarlyKillDip : dip_of(m.kind);
    const auto g = static_cast<double>(m.tick);
    // Times are in ticks, 60 to the second. A plain dip at tick 600 starts at 573, is deepest from
    // 597.6 to 654 and is over at 702. The shortest lead is 18 ticks, so the divisor below stays
    // positive.
    const double h = g - 60.0 * d.lead;
    const double u = std::clamp((x - h) / ((g - 2.4) - h), 0.0, 1.0);
    const double v = std::clamp((x - (g + 60.0 * d.hold)) / kEaseOut, 0.0, 1.0);
    // Overlapping dips take the deepest instead of adding up. Dividing by kSpeed makes depth the
    // speed actually reached: 0.25 gives 0.82 * (0.25 / 0.82) = 0.25.
    deepest = std::max(deepest, (1.0 - d.depth / kSpeed) * std::min(smooth(u), 1.0 - smooth(v)));
  }
  return kSpeed * (1.0 - deepest);
}

std::vector<HighlightClip> sorted_events(const Recorder& recorder) {
  std::vector<HighlightClip> out;
  for (const HighlightClip& c : recorder.finished)
    if (c.score >= kMinScore) out.push_back(c);
  std::ranges::stable_sort(out, {}, &HighlightClip::score);
  return out;
}

}  // namespace replay

namespace playback {

bool agrees(const Checkpoint& stored, const World& world) {
  const Checkpoint now = runlog::checkpoint_of(world);
  return (stored.state == 0 || stored.state == now.state) && stored.dice == now.dice &&
         stored.mechs == now.mechs && stored.bodies == now.bodies && stored.chunks == now.chunks &&
         bits(stored.player.x) == bits(now.player.x) && bits(stored.player.y) == bits(now.player.y) &&
         bits(stored.player.z) == bits(now.player.z);
}

std::optional<TickInput> next_input(Playback& p, World& world) {
  if (p.position >= p.inputs.size()) return std::nullopt;
  const TickInput input = p.inputs[static_cast<std::size_t>(p.position)];
  if (p.position % replay::kClearEvery == 0) world.physics.clear_pipeline_cache();
  while (p.check_cursor < p.checks.size() && p.checks[p.check_cursor].step < p.position) ++p.check_cursor;
  // The test runs before the input is handed out, so a checkpoint at step n describes the world
  // after n inputs. The caller must therefore step the world once between calls. Only the first
  // mismatch is noted.
  if (p.diverged == 0 && p.check_cursor < p.checks.size() && p.checks[p.check_cursor].step == p.position &&
      !agrees(p.checks[p.check_cursor], world)) {
    p.diverged = 1;
    p.diverged_at = p.position;
  }
  ++p.position;
  return input;
}

}  // namespace playback
}  // namespace kor
