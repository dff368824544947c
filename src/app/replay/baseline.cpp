/*
 * Plans the camera for one highlight clip. `baseline_shot` turns the kind of highlight into a kind
 * of shot, then derives pivot, bearing and distance from the clip's moments and the player's
 * position. Wide shots go on to `orbit_search`, which tries other bearings, distances and lifts
 * around that plan until the view is unblocked and low in smoke; the rest only choose a side. The
 * search reads the pivot, tree grid, `base_offset` and ignored building from the camera, so these
 * must be set before it runs.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/replay/reel_camera.h"
#include "app/replay/shot_common.h"
#include "app/replay/visibility.h"
#include "base/log.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kPi = 3.14159265f;
// Caps the sampled ticks, so the sampling loop ends even if playback hardly advances.
constexpr std::size_t kMaxTicks = 4000;

ShotKind kind_of(HighlightKind k) {
  using K = HighlightKind;
  switch (k) {
    case K::Kill: case K::MultiKill: case K::BackKill: return ShotKind::Shoulder;
    case K::DashKill: case K::Stomp: case K::Dodge: case K::CloseCall: case K::Kick: case K::TearFree:
    case K::Knockdown: return ShotKind::Side;
    case K::Collapse: return ShotKind::Ground;
    case K::Spotter: return ShotKind::Up;
    default: return ShotKind::Orbit;
  }
}

// These shots are placed around the pivot by `orbit_search`; the others are framed from the player
// and the event.
bool wide(ShotKind k) { return k == ShotKind::Ground || k == ShotKind::Orbit || k == ShotKind::Up; }

// The order is a preference: `orbit_search` takes the first clean view, and near ties keep the
// earlier candidate.
std::vector<float> lifts_for(const ReelCamera& c, const World& world) {
  using K = HighlightKind;
  const bool port = world.port.has_value();
  switch (c.kind) {
    case ShotKind::Ground: return {0, 6, 12};
    case ShotKind::Orbit:
      if (c.highlight == K::Topple && port) return {10, 15, 5, 0};
      if (c.highlight == K::CraneDrop && port) return {6, 11, 0, 16};
      if (c.highlight == K::Felled) return {12, 22, 6, 32};
      if (c.highlight == K::BridgeDown) return {6, 12, 18, 2};
      return {0, 5, 9, 14, 20};
    default: return {0, 6};
  }
}

}  // namespace

bool orbit_search(ReelCamera& c, const World& world, const ShotContext& context, std::uint64_t tick, float t0,
                  std::optional<Vec3> second) {
  using K = HighlightKind;
  const float entry_lift = c.lift;
  const std::vector<float> lifts = lifts_for(c, world);
  const bool short_list = c.highlight == K::Topple || c.highlight == K::CraneDrop;
  const std::vector<float> factors =
      short_list ? std::vector<float>{1.0f, 0.75f, 0.55f} : std::vector<float>{1.0f, 0.75f, 0.55f, 1.35f, 0.4f};
  // Degrees added to the planned bearing, alternating sides. The planned bearing itself is not
  // among them.
  static constexpr std::array<float, 12> kTurns{40, -40, 65, -65, 15, -15, 95, -95, 130, -130, 165, -165};
  const float stop = c.stop_short();
  const glm::vec2 w = air::wind_at(world.air, c.pivot.x, c.pivot.z);
  // For these two kinds, wind above 0.8 splits the search into two passes, so that upwind bearings
  // are tried first.
  const bool windy = (c.highlight == K::Collapse || c.highlight == K::CarChain) && glm::length(w) > 0.8f;
  const glm::vec2 wu = windy ? w / glm::length(w) : glm::vec2{0.0f};
  const float planned = c.bearing;

  struct Best {
    float score, bearing, offset, lift;
  };
  std::optional<Best> best;
  int scored = 0;
  const auto smoke_at = [&](float t, Vec3 eye, Vec3 target) {
    return smoke_opacity(smoke_in_force(context, c.tick_at(t)), eye, target);
  };
  for (int pass = 0; pass < (windy ? 2 : 1); ++pass)
    for (const float lift : lifts)
      for (const float factor : factors)
        for (const float turn_deg : kTurns) {
          const float b = planned + turn_deg * kPi / 180.0f;
          if (windy) {
            // With `wu` at (1, 0), a bearing of 90 degrees gives 0 and belongs to the first pass,
            // while 40 degrees gives 0.77 and waits for the second. Together the passes cover each
            // combination once.
            const bool upwind = std::cos(b) * wu.x + std::sin(b) * wu.y <= 0.3f;
            if (upwind != (pass == 0)) continue;
          }
          const float d = factor * c.base_offset;
          // `pivot_placement` gets the camera but no lift argument, so the lift under trial is
          // written into the camera first. That is why a failed search has to restore it.
          c.lift = lift;
          const auto [eye, target] = pivot_placement(c, world, b, d, t0, tick);
          float o0 = smoke_at(t0, eye, target);
          if (second) o0 = std::max(o0, smoke_opacity(smoke_in_force(context, c.tick_at(t0)), eye, *second));
          // The score further down is never below `o0`, so such a candidate could not replace the
          // best one and the sight tests are spared. With a best of 0.50, 0.49 is skipped and 0.47
          // goes on.
          if (best && o0 >= best->score - 0.02f) continue;

          bool clear = true;
          // The view must be open now and also two and four seconds on, since the placement
          // depends on time.
          for (const float dt : {0.0f, 2.0f, 4.0f}) {
            const auto [e, t] = pivot_placement(c, world, b, d, t0 + dt, tick);
            const float length = glm::length(e - t);
            if (!eye_clear(world, *c.trees, e, t, c.ignored_building, stop, std::nullopt) ||
                side_blockage(world, e, t, c.ignored_building, std::clamp(0.35f * length, 3.0f, 16.0f)) > 0.25f) {
              clear = false;
              break;
            }
            const bool falling = c.highlight == K::Topple || (c.highlight == K::CraneDrop && t.y < c.pivot.y + 5.0f);
            // A falling load gets a second test with a longer reach but a looser limit: at a
            // length of 40 and a stop of 10 it passes 28 instead of 14. The negated comparison
            // also rejects a NaN.
            if (falling &&
                !(side_blockage(world, e, t, c.ignored_building, std::max(length - stop - 2.0f, 3.0f)) < 0.5f)) {
              clear = false;
              break;
            }
          }
          if (!clear) continue;
          if (second && !sight_clear(world, eye, *second, c.ignored_building, 3.0f)) continue;

          // Smoke one to four seconds ahead. Only the first two samples decide whether the view is
          // clean; the last two count in the score alone.
          std::array<float, 4> ahead{};
          for (int k = 0; k < 4; ++k) {
            const float at = t0 + static_cast<float>(k + 1);
            const auto [e, t] = pivot_placement(c, world, b, d, at, tick);
            ahead[static_cast<std::size_t>(k)] = smoke_at(at, e, t);
          }
          bool clean = o0 < 0.45f && ahead[0] < 0.45f && ahead[1] < 0.45f;
          // Quarter-second steps catch a puff between the whole seconds, and run only for a view
          // that passed those.
          for (const float at : {0.25f, 0.5f, 0.75f, 1.25f, 1.5f, 1.75f}) {
            if (!clean) break;
            const auto [e, t] = pivot_placement(c, world, b, d, t0 + at, tick);
            clean = smoke_at(t0 + at, e, t) < 0.45f;
          }
          if (clean) {
            // `c.lift` already holds the winning lift. Clearing the compromise drops a value left
            // by an earlier search.
            c.bearing = b;
            c.offset = d;
            c.smoke_compromise.reset();
            return true;
          }
          // With `o0` 0.5 and 0.8, 0.6, 0.2, 0.2 ahead, the weighted future is 0.56 and the score
          // 0.53. The outer max keeps smoke that soon clears from hiding a bad start.
          const float score = std::max(
              o0, 0.5f * o0 + 0.5f * (0.4f * ahead[0] + 0.3f * ahead[1] + 0.15f * ahead[2] + 0.15f * ahead[3]));
          if (!best || score < best->score - 0.02f) best = Best{score, b, d, lift};
          // Only candidates that passed the sight tests count toward the 60, and the jump leaves
          // all four loops at once.
          if (++scored >= 60) goto done;
        }
done:
  if (best) {
    c.bearing = best->bearing;
    c.offset = best->offset;
    c.lift = best->lift;
    c.smoke_compromise = best->score;
    return true;
  }
  // No candidate had a clear view. Bearing and offset were never touched, so restoring the lift
  // leaves the plan as it came in.
  c.lift = entry_lift;
  return false;
}

ReelCamera baseline_shot(const HighlightClip& clip, const World& world, const ShotContext& context) {
  ReelCamera c;
  c.kind = kind_of(clip.kind);
  c.highlight = clip.kind;
  c.trees = std::make_unique<replay_director::TreeGrid>(replay_director::tree_grid(world));
  const HighlightMoment& subject = key_moment(clip);
  c.start_tick = subject.tick;
  c.event_point = subject.position;
  for (const HighlightMoment& m : clip.moments) c.moments.emplace_back(m.tick, m.position);

  glm::vec2 mean{0.0f};
  for (const HighlightMoment& m : clip.moments) mean += glm::vec2{m.position.x, m.position.z};
  // The lower bound of 1 avoids dividing by zero when the clip has no moments.
  mean /= static_cast<float>(std::max<std::size_t>(clip.moments.size(), 1));
  const glm::vec2 centre = c.kind == ShotKind::Orbit ? mean : glm::vec2{subject.position.x, subject.position.z};
  const float ground = world.terrain.height(centre.x, centre.y);
  // Ground below zero is lifted to 0, so the pivot never sinks under that level.
  c.pivot = Vec3{centre.x, std::max(ground, 0.0f), centre.y};
  float spread = 0.0f;
  for (const HighlightMoment& m : clip.moments)
    spread = std::max(spread, glm::length(glm::vec2{m.position.x, m.position.z} - mean));

  const Vec3 p = player_at(clip, world, subject.tick);
  c.top_y = subject.position.y + 6.0f;
  // The first collapse or topple with a building nearby decides which building the sight tests
  // leave out, and its top replaces the guess of 6 above the event.
  for (const HighlightMoment& m : clip.moments) {
    if (m.kind != HighlightKind::Collapse && m.kind != HighlightKind::Topple) continue;
    const NearBuilding b = nearest_building(world, m.position);
    if (!b.near || !b.index) continue;
    c.ignored_building = b.index;
    c.top_y = building_top(world, *b.index).value_or(c.top_y);
    break;
  }
  // The bearing points from the centre to the player; the fallback direction covers a player
  // standing exactly on the centre.
  const glm::vec2 to_p = unit_or(glm::vec2{p.x - centre.x, p.z - centre.y}, glm::vec2{0.0f, 1.0f});
  c.bearing = std::atan2(to_p.y, to_p.x);

  // One sample per tenth of a second of replay: at speed 1 the step is about 6 ticks, at 0.5 about
  // 3.
  for (double m = static_cast<double>(clip.start); m < static_cast<double>(clip.end) && c.shot_ticks.size() < kMaxTicks;
       m += playback_speed(clip, m) * static_cast<double>(0.1f) / (1.0 / 60.0))
    c.shot_ticks.push_back(m > 0.0 ? static_cast<std::uint64_t>(m) : 0);

  if (!clip.trail.empty()) {
    // The player's heading over 80 ticks around the event. The test keeps the subtraction from
    // wrapping early in a run, and a move of 3 or less sets no direction.
    const Vec3 a = player_at(clip, world, subject.tick >= 40 ? subject.tick - 40 : 0);
    const Vec3 b = player_at(clip, world, subject.tick + 40);
    const glm::vec2 d{b.x - a.x, b.z - a.z};
    if (glm::length(d) > 3.0f) c.side_direction = d / glm::length(d);
  }

  using K = HighlightKind;
  switch (c.kind) {
    case ShotKind::Ground:
      // A top 30 above ground gives 54; one 10 above gives 18, raised to 34.
      c.offset = std::clamp((c.top_y - std::max(ground, 0.0f)) * 1.8f, 34.0f, 64.0f);
      break;
    case ShotKind::Orbit: {
      // Only some kinds use the capped spread. With a spread of 30, Topple stands at 37, CraneDrop
      // at 70 and the default at 52.
      const float capped = std::min(spread, 20.0f);
      switch (clip.kind) {
        case K::Topple: c.offset = spread * 0.5f + 22.0f; break;
        case K::CraneDrop: c.offset = spread + 40.0f; break;
        case K::Felled: c.offset = 75.0f; break;
        case K::BridgeDown: c.offset = 40.0f; break;
        case K::Lightning: c.offset = capped + 40.0f; break;
        case K::Eruption: c.offset = capped + 46.0f; break;
        default: c.offset = capped + 32.0f; break;
      }
      // Half a turn puts the planned bearing on the far side of the centre from the player.
      c.bearing += kPi;
      break;
    }
    case ShotKind::Up:
      c.offset = 26.0f;
      c.bearing += kPi / 2.0f;
      break;
    default: c.offset = 1.0f; break;
  }
  // The search scales `base_offset` and overwrites `offset`, so the plan is copied before it
  // starts.
  c.base_offset = c.offset;

  if (wide(c.kind)) {
    if (!orbit_search(c, world, context, c.start_tick, 0.0f, std::nullopt)) c.from_above = true;
  } else {
    const auto r = framing_candidate(c, world, p, p + Vec3{0.0f, 4.5f, 0.0f}, c.event_point, 1.0f, 1.0f, 0.0f);
    // The other side is taken when this one has no framing or too much smoke; it is not tested
    // itself here.
    c.side = r && smoke_opacity(*context.smoke, r->first, r->second) < 0.45f ? 1.0f : -1.0f;
  }

  log::info(kTarget, "replay: {} shot {} round [{:.1f}, {:.1f}, {:.1f}] bearing {:.2f} {:.1f} m off, {:.1f} m up{}",
            kind_name(clip.kind), shot_kind_name(c.kind), c.pivot.x, c.pivot.y, c.pivot.z, c.bearing, c.offset, c.lift,
            c.from_above ? ", from above" : "");
  return c;
}

}  // namespace kor::replay
