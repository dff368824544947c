/*
 * Keeps a set of points in frame from an eye that orbits a pivot, its placement easing on springs.
 * CutCamera::update runs in a fixed order, since later steps read what earlier ones set: frame
 * points, heading, smoothed centres, fitted distance, search_placement for new goals, and last the
 * eye, which glides or jumps. Candidates and the real eye both go through eye_for, so both follow
 * the current distance and pivot. TwoShotCamera holds two such cameras and updates just the one on
 * air.
 */
#include "app/replay/cut.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include <fmt/format.h>

#include "app/replay/shot_geometry.h"
#include "app/replay/shot_common.h"
#include "app/match/game.h"
#include "app/replay/lift_points.h"
#include "app/replay/visibility.h"
#include "app/settings/switches.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kRad = 0.017453292f;

bool wide_kind(HighlightKind k) {
  return k == HighlightKind::Collapse || k == HighlightKind::Topple || k == HighlightKind::CraneDrop ||
         k == HighlightKind::Felled;
}

std::string vec_text(Vec3 v) { return fmt::format("Vec3({:.1f}, {:.1f}, {:.1f})", v.x, v.y, v.z); }

}  // namespace

// Margin and max_cuts stay as given; the rest is replaced. For these kinds the two halves of a
// two-shot thus get the same framing, apart from margins of 0.7 and 0.72.
CutTune CutTune::for_kind(HighlightKind kind) const {
  if (!wide_kind(kind)) return *this;
  CutTune t = *this;
  t.fov_landscape = 40.0f;
  t.fov_portrait = 56.0f;
  t.bearing_landscape = 70.0f;
  t.bearing_portrait = 40.0f;
  t.elevation_base = 4.0f;
  t.min_distance = 24.0f;
  t.max_distance = 55.0f;
  t.pivot_floor = 0.0f;
  return t;
}

CutCamera::CutCamera(const HighlightClip& clip, const World& world, const CutTune& given)
    : trees(replay_director::tree_grid(world)), tune(given.for_kind(clip.kind)) {
  const HighlightMoment& key = key_moment(clip);
  key_tick = key.tick;
  key_point = key.position;
  const Vec3 at = player_at(clip, world, key.tick);
  direction = unit_or(glm::vec2{key_point.x - at.x, key_point.z - at.z}, glm::vec2{0.0f, 1.0f});
  ignored_building = collapse_building(clip, world);
  for (const replay_director::LiftPoint& p : replay_director::lift_points(clip.moments, world)) lift_points.emplace_back(p.tick, p.x, p.height, p.z);
  distance = tune.min_distance;
  elevation = elevation_goal = tune.elevation_base * kRad;
  frame_points.reserve(16);
}

// The torso's weight is 0 up to a spread of 35 m and 1 from 70 m, with pivot_floor as its minimum,
// so a far subject can't drag the orbit centre off the player.
Vec3 CutCamera::pivot() const {
  const float w = std::max(tune.pivot_floor, smooth01(std::clamp((spread - 35.0f) / 35.0f, 0.0f, 1.0f)));
  return mid * (1.0f - w) + torso * w;
}

Vec3 CutCamera::offset(float b, float e) const {
  const glm::vec2 h = turn(-direction, b) * std::cos(e);
  return {h.x, std::sin(e), h.y};
}

Vec3 CutCamera::eye_for(const World& world, float b, float e, float s) const {
  Vec3 eye = pivot() + offset(b, e) * (s * distance);
  eye.y = std::max(eye.y, floor_at(world, eye) + 3.0f);
  return eye;
}

// For 120 ticks (2 s) past the key tick the sight tests are told to ignore the collapsing
// building; after that it counts again.
std::optional<std::uint32_t> CutCamera::active_ignored(std::uint64_t tick) const {
  return tick < key_tick + 120 ? ignored_building : std::nullopt;
}

void CutCamera::update(const World& world, const ShotContext& context, const ShotFrame& f) {
  const bool first = rig.fresh;
  const float dt = f.dt;
  const Vec3 player = f.player, subject = f.subject;
  aspect = f.aspect;
  frame_points.clear();

  const Vec3 c = (player + subject) * 0.5f;
  spread = glm::length(glm::vec2{subject.x - player.x, subject.z - player.z});
  const float reach = std::max(0.5f * spread + 10.0f, 25.0f);
  if (f.subjects)
    for (const Vec3& p : *f.subjects)
      if (p == subject || p == player || glm::length(glm::vec2{p.x - c.x, p.z - c.z}) < reach) frame_points.push_back(p);
  frame_points.push_back(player + Vec3{0.0f, 4.0f, 0.0f});
  frame_points.push_back(player - Vec3{0.0f, 4.0f, 0.0f});
  for (const auto& [t, x, h, z] : lift_points) {
    // Framed from 2 s before the point's tick until 3 s after. Both ticks become floats first, as
    // an unsigned difference would wrap for a past tick.
    const float ahead = (static_cast<float>(t) - static_cast<float>(f.tick)) / 60.0f;
    if (ahead >= -3.0f && ahead <= 2.0f) frame_points.push_back(Vec3{x, h, z});
  }
  Vec3 m = subject;
  for (const Vec3& p : frame_points) m += p;
  m /= static_cast<float>(frame_points.size() + 1);

  // Under 12 m the heading holds, so a close subject circling the player doesn't spin the shot.
  // The 2 m limit on the first frame keeps the divisor away from zero.
  if (spread > 12.0f || (first && spread > 2.0f)) {
    const glm::vec2 u = glm::vec2{subject.x - player.x, subject.z - player.z} / spread;
    if (first) {
      direction = u;
    } else {
      const float a = signed_angle(direction, u);
      direction = turn(direction, std::clamp((1.0f - std::exp(-0.8f * dt)) * a, -0.21f * dt, 0.21f * dt));
    }
  }

  const float base_bearing = (aspect < 1.0f ? tune.bearing_portrait : tune.bearing_landscape) * kRad;
  if (first) {
    torso = player;
    mid = m;
    torso_velocity = mid_velocity = Vec3{0.0f};
    // Full bearing up to a spread of 25 m, a fifth of it from 61 m: a wide pair is filmed from
    // nearer straight behind. At 47.5 m, 80 degrees become 40.
    const float k = std::clamp((70.0f - spread) / 45.0f, 0.2f, 1.0f);
    bearing = bearing_goal = side * k * base_bearing;
  } else {
    const bool late = f.tick > key_tick + 30;
    std::tie(torso, torso_velocity) = spring_step(torso, torso_velocity, player, late ? 0.8f : 2.2f, dt);
    std::tie(mid, mid_velocity) = spring_step(mid, mid_velocity, m, late ? 0.6f : 1.6f, dt);
  }

  const float v = (aspect < 1.0f ? tune.fov_portrait : tune.fov_landscape) * kRad;
  {
    const Vec3 pv = pivot();
    const Vec3 o = offset(bearing, elevation);
    const float t = std::tan(v * 0.5f) * tune.margin;
    const Vec3 r = unit_or(Vec3{o.z, 0.0f, -o.x}, Vec3{1.0f, 0.0f, 0.0f});
    const Vec3 u = glm::cross(o, r);
    // n is the distance from the pivot at which the most demanding point fits: its offset across
    // the view over the usable tangent, plus its depth toward the eye. At 28 degrees and margin
    // 0.72 the tangent is about 0.18, so a point 5 m above the axis and 3 m toward the eye asks
    // for about 31 m.
    float n = 0.0f;
    for (const Vec3& p : frame_points) {
      const Vec3 q = p - pv;
      n = std::max(n, std::max(std::abs(glm::dot(q, u)) / t, std::abs(glm::dot(q, r)) / (t * aspect)) + glm::dot(q, o));
    }
    n = std::clamp(n, tune.min_distance, tune.max_distance);
    const float rel = (static_cast<float>(f.tick) - static_cast<float>(key_tick)) / 60.0f;
    // The lean-in builds from 1.2 to 0.2 s before the key tick and lets go between 1.5 and 3 s
    // after. It is applied after the clamp, so 26 m can become 20.8, below min_distance.
    const float p_in = smooth01(std::clamp(rel + 1.2f, 0.0f, 1.0f));
    const float p_out = smooth01(std::clamp((rel - 1.5f) / 1.5f, 0.0f, 1.0f));
    const float goal = n * (1.0f - 0.2f * p_in * (1.0f - p_out));
    if (first) {
      distance = goal;
      distance_velocity = 0.0f;
    } else {
      std::tie(distance, distance_velocity) =
          spring_step(distance, distance_velocity, goal, goal > distance ? 1.4f : 0.7f, dt);
    }
  }

  // The sprung, clamped distance can fall short, so this finds the lens that would hold the points
  // from the current placement. Points behind the eye or under 2 m ahead are left out, as a tiny
  // depth would blow the angle up.
  float needed = 0.0f;
  {
    const Vec3 e = eye_for(world, bearing, elevation, scale);
    const Vec3 fw = unit_or(mid - e, Vec3{0.0f, 0.0f, 1.0f});
    const Vec3 r = unit_or(Vec3{-fw.z, 0.0f, fw.x}, Vec3{1.0f, 0.0f, 0.0f});
    const Vec3 u = glm::cross(r, fw);
    float mm = 0.0f;
    for (const Vec3& p : frame_points) {
      const Vec3 q = p - e;
      const float z = glm::dot(q, fw);
      if (z > 2.0f) mm = std::max(mm, std::max(std::abs(glm::dot(q, u)), std::abs(glm::dot(q, r)) / aspect) / z);
    }
    needed = 2.0f * std::atan(mm / tune.margin);
  }
  // 52 degrees, or the tuned lens if wider.
  const float cap = std::max(v, 0.907571197f);

  recheck_timer -= dt;
  if (first || recheck_timer <= 0.0f) {
    recheck_timer = 0.3f;
    search_placement(world, context, player, subject, f.tick, first);
  }

  std::tie(bearing, bearing_velocity) = spring_step(bearing, bearing_velocity, bearing_goal, 1.1f, dt);
  std::tie(elevation, elevation_velocity) = spring_step(elevation, elevation_velocity, elevation_goal, 1.1f, dt);
  std::tie(scale, scale_velocity) = spring_step(scale, scale_velocity, scale_goal, 0.9f, dt);
  bearing_velocity = std::clamp(bearing_velocity, -0.26f, 0.26f);
  elevation_velocity = std::clamp(elevation_velocity, -0.2f, 0.2f);

  const float fov = std::min(std::max(v, needed), cap);
  Vec3 goal = eye_for(world, bearing, elevation, scale);
  if (!first) {
    if (!replay_director::camera_spot_clear(world, trees, goal)) {
      goal = rig.eye;
      recheck_timer = std::min(recheck_timer, 0.05f);
    }
    // Climbs over obstacles: the straight path from the present eye is sampled at steps of 1 m or
    // less (7.3 m gives 8 samples, the last at the goal), and the lowest clear lift wins. If none
    // is clear, the goal stays unlifted.
    for (const float lift : {0.0f, 2.0f, 4.0f, 7.0f, 11.0f}) {
      const Vec3 g = goal + Vec3{0.0f, lift, 0.0f};
      const float length = glm::length(g - rig.eye);
      const int n = std::max(static_cast<int>(std::min(std::ceil(length), 1.0e6f)), 1);
      bool clear = true;
      for (int i = 1; i <= n && clear; ++i)
        clear = spot_clear(world, rig.eye + (g - rig.eye) * (static_cast<float>(i) / static_cast<float>(n)), 0.9f);
      if (clear && !replay_director::in_tree_crown_box(trees, world, g)) {
        goal = g;
        break;
      }
    }
  }

  const std::optional<std::uint32_t> ignored = active_ignored(f.tick);
  const auto seen = [&](Vec3 p) {
    return sight_clear(world, rig.eye, p, ignored, 2.5f) && !replay_director::mechs_between(world.mechs, rig.eye, p);
  };
  const bool fine = first || (seen(player) && (glm::length(subject - player) < 3.0f || seen(subject)));
  blocked_time = fine ? 0.0f : blocked_time + dt;

  // Velocities are zeroed so that the old motion doesn't run on past the cut; scale and distance
  // keep easing. Both two-shot tunes have max_cuts 0, so their cameras never get here.
  if (!first && blocked_time > 1.4f && rig.cuts < tune.max_cuts) {
    bearing = bearing_goal;
    elevation = elevation_goal;
    bearing_velocity = elevation_velocity = 0.0f;
    rig.eye = eye_for(world, bearing_goal, elevation_goal, scale);
    rig.target = mid;
    rig.eye_velocity = rig.target_velocity = Vec3{0.0f};
    rig.fov = fov;
    rig.fov_velocity = 0.0f;
    ++rig.cuts;
    rig.keep_clear(world);
    blocked_time = 0.0f;
  } else {
    rig.follow(world, goal, mid, fov, 3.0f, 4.0f, dt);
  }
}

// Adds penalties to the cost passed in and stops once the sum reaches bound. That is valid only
// while no penalty is negative, so a new term must not lower the score.
std::pair<bool, float> CutCamera::score_placement(const World& world, const ShotContext& context, float b, float e,
                                                  float s, Vec3 player, Vec3 subject, std::uint64_t tick,
                                                  float cost, float bound) const {
  if (cost >= bound) return {false, cost};
  const Vec3 eye = eye_for(world, b, e, s);
  if (!replay_director::camera_spot_clear(world, trees, eye)) return {false, 0.0f};
  for (const Mech& m : world.mechs) {
    if (!(m.alive || m.dying) || m.kind == BotKind::Spotter || m.id == world.player().id) continue;
    if (glm::length(glm::vec2{m.pos.x - eye.x, m.pos.z - eye.z}) < 12.0f * std::max(m.size, 1.0f)) return {false, 0.0f};
  }
  float score = cost;
  const std::optional<std::uint32_t> ignored = active_ignored(tick);
  if (!sight_clear(world, eye, player, ignored, 2.5f) || replay_director::mechs_between(world.mechs, eye, player)) score += 10.0f;
  if (score >= bound) return {false, score};
  if (glm::length(subject - player) > 3.0f &&
      (!sight_clear(world, eye, subject, ignored, 2.5f) || replay_director::mechs_between(world.mechs, eye, subject) ||
       mech_in_line(world.player(), eye, subject)))
    score += 10.0f;
  if (score >= bound) return {false, score};
  const float since = (static_cast<float>(tick) - static_cast<float>(key_tick)) / 60.0f;
  if (since >= -1.5f && since < 3.0f && glm::length(eye - key_point) < 20.0f) score += 6.0f;
  // The worst of the smoke now, in 0.5 s and in 1 s counts, so the eye isn't sent where smoke is
  // about to be. Opacity 0.55 costs 15 * 0.4 = 6.
  const float o = std::max({smoke_opacity(smoke_in_force(context, tick), eye, mid),
                            smoke_opacity(smoke_in_force(context, tick + 30), eye, mid),
                            smoke_opacity(smoke_in_force(context, tick + 60), eye, mid)});
  score += 15.0f * std::max(o - 0.15f, 0.0f);
  if (score >= bound) return {false, score};
  Vec3 half = pivot() + offset((b + bearing) * 0.5f, (e + elevation) * 0.5f) * (distance * (s + 1.0f) * 0.5f);
  half.y = std::max(half.y, floor_at(world, half) + 3.0f);
  score += 8.0f * std::max(smoke_opacity(smoke_in_force(context, tick + 30), half, mid) - 0.3f, 0.0f);
  if (score >= bound) return {false, score};
  score += 8.0f * side_blockage_near(world, eye, mid, ignored);
  if (world.terrain.city) score += 4.0f * std::max(e - tune.elevation_base * kRad, 0.0f);
  return {true, score};
}

void CutCamera::search_placement(const World& world, const ShotContext& context, Vec3 player, Vec3 subject,
                                 std::uint64_t tick, bool first) {
  struct Best {
    float score, bearing, elevation, scale;
  };
  std::optional<Best> best;
  scored = 0;
  const std::optional<std::uint32_t> ignored = active_ignored(tick);
  // From half a second past the key moment, a placement scoring under 4 can be kept and the grid
  // skipped. Taking the current bearing and elevation as goals also stops a swing under way. The
  // extra tests use rig.eye, which may trail the computed eye.
  if (!first && tick > key_tick + 30) {
    const auto [ok, score] = score_placement(world, context, bearing, elevation, scale, player, subject, tick, 0.0f);
    ++scored;
    if (ok && score < 4.0f && side_blockage_near(world, rig.eye, mid, ignored) < 0.4f && spot_clear(world, rig.eye, 1.8f))
      best = Best{0.0f, bearing, elevation, scale_goal};
  }
  if (!best) {
    const float k = std::clamp((70.0f - spread) / 45.0f, 0.2f, 1.0f);
    const float base = (aspect < 1.0f ? tune.bearing_portrait : tune.bearing_landscape) * kRad;
    const float e0 = tune.elevation_base * kRad;
    const std::array<std::pair<float, float>, 4> elevations{{{e0, 0.0f}, {e0 + 0.12f, 0.36f}, {e0 + 0.25f, 0.75f},
                                                            {e0 + 0.4f, 1.2f}}};
    const std::array<float, 7> factors{0.0f, 0.35f, -0.35f, 0.7f, -0.7f, 1.1f, -1.1f};
    const std::array<float, 3> scales{1.0f, 0.8f, 1.3f};
    // Two sides, 7 bearings, 4 elevations and 3 scales make 168 candidates, 84 with the side
    // locked. The tuned placement comes first, so a low bound can be found early and prune the
    // rest.
    const int sides = side_locked ? 1 : 2;
    for (int si = 0; si < sides; ++si) {
      const float sigma = si == 0 ? side : -side;
      for (const float fa : factors)
        for (const auto& [e, extra] : elevations)
          for (const float c : scales) {
            const float b = sigma * (fa + k * base);
            // Charges for leaving the current placement and the tuned one. On the first frame the
            // tuned placement costs 0, its mirror image at 80 degrees 2 * 2.79 + 2, about 7.6.
            // Logs make scaling by 0.8 and 1.25 equally dear.
            const float cost = 2.0f * (std::abs(b - bearing) + std::abs(e - elevation)) + 1.2f * std::abs(fa) + extra +
                               1.5f * std::abs(std::log(c) - std::log(scale)) + (sigma != side ? 2.0f : 0.0f);
            const float bound = best ? best->score : std::numeric_limits<float>::infinity();
            const auto [ok, score] = score_placement(world, context, b, e, c, player, subject, tick, cost, bound);
            ++scored;
            if (ok && (!best || score < best->score)) best = Best{score, b, e, c};
          }
    }
  }
  if (env::reel_debug()) {
    const std::string best_text =
        best ? fmt::format("Some(({}, {}, {}, {}))", best->score, best->bearing, best->elevation, best->scale) : "None";
    const std::string line = fmt::format(
        "steady {}: best {} | now bear {:.2f} elev {:.2f} dist {:.1f} side {} | eye {} mid {} torso {} b {} | sees P {} "
        "B {} | n {}\n",
        tick, best_text, bearing, elevation, distance, side, vec_text(rig.eye), vec_text(mid), vec_text(player),
        vec_text(subject), sight_clear(world, rig.eye, player, ignored, 2.5f),
        sight_clear(world, rig.eye, subject, ignored, 2.5f), frame_points.size());
    std::fputs(line.c_str(), stderr);
  }
  if (!best) return;
  // A negative factor can carry the bearing past straight behind: 35 degrees is 0.61 rad, and
  // adding -1.1 leaves -0.49. So side follows the sign of the result, not sigma.
  if (best->bearing * side < 0.0f) side = -side;
  bearing_goal = best->bearing;
  elevation_goal = best->elevation;
  scale_goal = best->scale;
  if (first) {
    bearing = best->bearing;
    elevation = best->elevation;
    scale = best->scale;
  }
}

TwoShotCamera::TwoShotCamera(const HighlightClip& clip, const World& world)
    : wide(clip, world, CutTune::twoshot_wide()), close(clip, world, CutTune::twoshot_close()) {
  const std::uint64_t key = wide.key_tick;
  switch_tick = key >= 42 ? key - 42 : 0;
  // Opens on the close camera if the switch would fall within 90 ticks of the start. Start 1000
  // and key 1100 put it at 1058, before 1090, so there is no wide; key 1200 gives 1158 and the
  // wide runs first.
  on_close = switch_tick < clip.start + 90;
}

void TwoShotCamera::update(const World& world, const ShotContext& context, const ShotFrame& frame) {
  if (!on_close && frame.tick < switch_tick) {
    wide_used = true;
    wide.update(world, context, frame);
    return;
  }
  if (!on_close) {
    if (wide_used) ++switches;
    on_close = true;
  }
  wide_used = true;
  // Has to precede the first close update, which derives its opening bearing from side and
  // searches at once. The lock keeps that search off the mirrored half of the grid, and the flash
  // carries across the switch.
  if (close.rig.fresh) {
    close.side = wide.side;
    close.side_locked = true;
    close.rig.flash = wide.rig.flash;
  }
  close.update(world, context, frame);
}

game::CameraView CutCamera::view(float aspect, float time, float play_time) const {
  return rig.view(aspect, time, play_time);
}

game::CameraView TwoShotCamera::view(float aspect, float time, float play_time) const {
  return on_air().view(aspect, time, play_time);
}

}  // namespace kor::replay
