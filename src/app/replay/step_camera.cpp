/*
 * Plays an edit back by turning the chosen candidate's sampled paths into one view per frame. Each
 * update finds the cut for the tick, reads eye, target and field of view at a fractional sample,
 * bends the aim and widens the view to fit the subject and player, moves the eye out of solid
 * things, and only then judges whether the picture is blocked. Eye, target and field of view start
 * afresh from the track in every such update, while zoom, offset, flash, stress, blocked time and
 * overrides carry over. What a shake does to eye and target therefore lasts until the next update.
 */
#include "app/replay/step_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/match/game.h"
#include "app/replay/rig.h"
#include "app/replay/shot_common.h"
#include "app/replay/shot_geometry.h"
#include "app/replay/visibility.h"
#include "app/settings/switches.h"
#include "base/error.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kLandscapeCap = 1.0821041f;  // 62 degrees
constexpr float kPortraitCap = 1.4660766f;   // 84 degrees
constexpr float kDegrees = 57.29578f;

// The view's right and up for a look direction.
std::pair<Vec3, Vec3> basis(Vec3 f) {
  // Looking straight up or down leaves no horizontal part to turn into a right vector, so the x
  // axis stands in.
  const Vec3 right = unit_or(Vec3{-f.z, 0.0f, f.x}, Vec3{1.0f, 0.0f, 0.0f});
  return {right, glm::cross(right, f)};
}

std::uint64_t sample_index(float t) {
  // The negated test also sends NaN to sample 0, and the next line saturates, because casting a
  // float beyond the integer's range is undefined.
  if (!(t > 0.0f)) return 0;
  if (t >= 1.8446744e19f) return ~0ull;
  return static_cast<std::uint64_t>(t);
}

CameraRig rig_of(Vec3 eye, Vec3 target, float fov, float flash, float stress) {
  CameraRig r;
  r.eye = eye;
  r.target = target;
  r.fov = fov;
  r.flash = flash;
  r.stress = stress;
  return r;
}

}  // namespace

namespace path {
Vec3 catmull_rom(const std::vector<Vec3>& p, float t) {
  if (p.empty()) return Vec3{0.0f};
  const auto last = static_cast<float>(p.size() - 1);
  const float u = std::min(std::max(t, 0.0f), last);
  const std::uint64_t k = sample_index(u);
  const float s = u - static_cast<float>(k);
  // Neighbours past either end repeat the end point, so the curve passes through the first and
  // last points too. At t = 1.5 the four points 0 to 3 weigh -1/16, 9/16, 9/16 and -1/16.
  auto at = [&](std::int64_t i) {
    return p[static_cast<std::size_t>(std::clamp<std::int64_t>(i, 0, static_cast<std::int64_t>(p.size()) - 1))];
  };
  const auto ki = static_cast<std::int64_t>(k);
  const Vec3 p0 = at(ki - 1), p1 = at(ki), p2 = at(ki + 1), p3 = at(ki + 2);
  return 0.5f * (2.0f * p1 + (p2 - p0) * s + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * (s * s) +
                 (-p0 + 3.0f * p1 - 3.0f * p2 + p3) * (s * s * s));
}
}  // namespace path

namespace step_camera {
std::pair<glm::vec2, float> frame_points(Vec3 eye, const std::vector<Vec3>& points, Vec3 target, float fov,
                                         float aspect) {
  const Vec3 f = (target - eye) / std::max(glm::length(target - eye), 1.0f);
  const auto [right, up] = basis(f);
  float min_x = 0.0f, max_x = 0.0f, min_y = 0.0f, max_y = 0.0f;
  bool any = false;
  for (const Vec3& p : points) {
    const Vec3 d = p - eye;
    const float z = glm::dot(f, d);
    // Dividing by a depth near zero or behind the eye would give wild tangents, so points less
    // than 1 m ahead have no say in the framing.
    if (!(z >= 1.0f)) continue;
    const float x = glm::dot(right, d) / z, y = glm::dot(up, d) / z;
    if (!any) {
      min_x = max_x = x;
      min_y = max_y = y;
      any = true;
    } else {
      if (x < min_x) min_x = x;
      if (x > max_x) max_x = x;
      if (y < min_y) min_y = y;
      if (y > max_y) max_y = y;
    }
  }
  if (!any) return {glm::vec2{0.0f}, 1.0f};
  const float h = std::tan(fov / 2.0f);
  // The share of the picture height kept free for bars: 0.15 for upright or square views, about
  // 0.256 at 16:9, nothing from 2.39 on.
  const float m = aspect <= 1.0f ? 0.15f : 2.0f * std::min(std::max((1.0f - aspect / 2.39f) * 0.5f, 0.0f), 0.13f);
  const float hv = (1.0f - m) * h * 0.84f, hh = aspect * h * 0.84f;
  const float range_x = max_x - min_x, range_y = max_y - min_y;
  const float zx = range_x / (2.0f * hh), zy = range_y / (2.0f * hv);
  float zoom = std::isnan(zy) ? zx : std::max(zy, zx);
  zoom = std::max(zoom, 1.0f);
  // The smallest move that brings the span inside [-half, half]; a span too wide for that is
  // centred and left to the zoom. With half 0.5, a span from 0.2 to 0.7 shifts by 0.2.
  auto shift = [](float lo, float hi, float range, float half) {
    if (range > 2.0f * half) return (hi + lo) / 2.0f;
    if (hi > half) return hi - half;
    if (lo < -half) return lo + half;
    return 0.0f;
  };
  return {glm::vec2{shift(min_x, max_x, range_x, hh), shift(min_y, max_y, range_y, hv)}, zoom};
}
}  // namespace step_camera

StepCamera::StepCamera(SharedEdit edit) : edit_(std::move(edit)) {}

std::optional<std::pair<std::uint64_t, std::uint64_t>> StepCamera::cut_at_sample(float t, float aspect) const {
  const std::uint64_t o = aspect < 1.0f ? 1 : 0;
  const std::vector<Cut>& list = edit_->cuts[o];
  if (list.empty()) return std::nullopt;
  const std::uint64_t s = sample_index(t);
  // Past the end of the last cut the search finds nothing and that last cut stays on.
  std::uint64_t i = list.size() - 1;
  for (std::uint64_t k = 0; k < list.size(); ++k)
    if (list[k].end > s) {
      i = k;
      break;
    }
  // Overrides are keyed by orientation as well as cut, so a change made in portrait leaves the
  // landscape cut alone.
  const auto over = overrides_.find({o, i});
  return std::pair{i, over != overrides_.end() ? over->second : list[i].cand};
}

void StepCamera::update(const World& world, const ShotContext& context, const ShotFrame& frame) {
  const HighlightEdit& e = *edit_;
  // One sample spans six ticks: with first_tick 100, tick 113 gives t = 2. The signed casts keep
  // ticks before the start negative instead of wrapping; the path lookups then clamp them to the
  // first sample.
  const auto t = static_cast<float>(static_cast<std::int64_t>(frame.tick) - 1 - static_cast<std::int64_t>(e.first_tick)) /
                 6.0f;
  const std::uint64_t o = frame.aspect < 1.0f ? 1 : 0;
  const auto found = cut_at_sample(std::max(t, 0.0f), frame.aspect);
  if (!found) return;
  const auto [i, c] = *found;
  if (c >= e.tracks.size()) panic("step camera: a candidate past the edit's tracks");
  const CandTrack& track = e.tracks[static_cast<std::size_t>(c)];
  const Vec3 ep = path::catmull_rom(track.eyes, t);
  const Vec3 tp = path::catmull_rom(track.targets, t);
  const std::vector<float>& fl = o == 0 ? track.fov_landscape : track.fov_portrait;
  float f0 = 0.7f;
  if (!fl.empty()) {
    const auto last = static_cast<float>(fl.size() - 1);
    const float u = std::min(std::max(t, 0.0f), last);
    const auto k = static_cast<std::size_t>(sample_index(u));
    f0 = fl[k] + (fl[std::min(k + 1, fl.size() - 1)] - fl[k]) * (u - static_cast<float>(k));
  }
  // Counts changes of candidate, not of cut: two neighbouring cuts with the same candidate pass as
  // one shot. Both tests must run before current_ is overwritten.
  if (current_ && *current_ != c) ++cuts_;
  const bool snap = !current_ || *current_ != c;
  current_ = c;
  eye_ = ep;
  target_ = tp;
  fov_ = f0;

  if (world.mechs.empty()) panic("step camera: a world without the player's mech");
  const Mech& me = world.mechs.front();
  const bool present = me.alive || me.dying;
  std::vector<Vec3> points{frame.subject};
  if (present && glm::length(frame.player - frame.subject) < 45.0f) points.push_back(frame.player);
  auto [shift, z] = step_camera::frame_points(ep, points, tp, f0, frame.aspect);
  // Holding both would turn or widen the view too far, so the player is dropped and the subject,
  // always the first point, is framed alone.
  if (glm::length(shift) > 0.35f || z > 1.3f) {
    points.resize(1);
    std::tie(shift, z) = step_camera::frame_points(ep, points, tp, f0, frame.aspect);
  }
  if (const float n = glm::length(shift); n > 0.6f) shift *= 0.6f / n;
  // Easing that does not depend on the frame rate: at 1/60 s about 9.5% of the gap closes per
  // frame. A new candidate takes its framing at once, so no drift from the old shot shows.
  const float a = snap ? 1.0f : 1.0f - std::exp(-6.0f * frame.dt);
  zoom_ += a * (z - zoom_);
  offset_ = a * shift + (1.0f - a) * offset_;

  const float length = std::max(glm::length(tp - ep), 1.0f);
  const Vec3 f = (tp - ep) / length;
  const auto [right, up] = basis(f);
  const Vec3 n = f + offset_.x * right + offset_.y * up;
  // The offset lengthens the direction, so it is normalised again to keep the target at its former
  // distance.
  target_ = ep + length * n / glm::length(n);
  const float fc = o == 0 ? kLandscapeCap : kPortraitCap;
  // The cap limits the widening only; a track whose own angle is wider keeps it.
  const float cap = std::isnan(f0) ? fc : std::max(fc, f0);
  // Zoom scales the tangent, the unit frame_points measures in, and values above 1 widen: 0.7 rad
  // at zoom 1.5 becomes about 1.0 rad.
  const float zoomed = 2.0f * std::atan(std::tan(f0 / 2.0f) * zoom_);
  fov_ = std::isnan(cap) ? zoomed : std::min(zoomed, cap);

  if (env::reel_debug() && frame.tick % 30 == 0) {
    const Vec3 look = unit_or(target_ - ep, Vec3{0.0f, 0.0f, 1.0f});
    std::string depths = "[";
    for (const Vec3& p : points) depths += fmt::format("{}{:.1f}", depths.size() > 1 ? ", " : "", glm::dot(p - ep, look));
    depths += "]";
    const std::string line = fmt::format(
        "director hold: shot {} shift [{:.3f}, {:.3f}] wide {:.2f} fov {:.0f}° → {:.0f}°, depths {}, b-torso {:.0f} m\n",
        shot_name(e.cands[static_cast<std::size_t>(c)].shot), shift.x, shift.y, z, f0 * kDegrees, fov_ * kDegrees,
        depths, glm::length(frame.subject - frame.player));
    std::fputs(line.c_str(), stderr);
  }

  const float floor = std::max(world.terrain.height(eye_.x, eye_.z), 0.0f) + 0.5f;
  const bool buried = eye_.y < floor || (world.terrain.city && !city::is_clear(*world.terrain.city, eye_, 0.5f)) ||
                      !world.physics.sphere_clear(eye_, 0.5f, 0.6f);
  // When no clear spot turns up the eye stays where the track put it. The target is not moved
  // along, so the look direction turns slightly.
  if (buried)
    if (const std::optional<Vec3> spot = nearest_clear_spot(world, eye_, target_, 0.5f)) eye_ = *spot;

  flash_ *= std::exp(-2.0f * frame.dt);
  stress_ = std::max(stress_ - 1.6f * frame.dt, 0.0f);

  auto blocked = [&] {
    // The last 2.5 m before the player are left out of the test. The subject gets its own line
    // only from 3 m away, as nearer than that the two lines nearly coincide.
    if (present && !sight_clear(world, eye_, frame.player, std::nullopt, 2.5f)) return true;
    if (glm::length(frame.subject - frame.player) >= 3.0f && !sight_clear(world, eye_, frame.subject, std::nullopt, 2.5f))
      return true;
    float smoke = 0.0f;
    if (context.smoke)
      for (const SmokePuff& p : *context.smoke) {
        // Distance in puff radii. A puff counts with its full density up to 0.4 and fades to
        // nothing at its rim: at 0.7 with density 0.5 it adds 0.25.
        const float d = glm::length(eye_ - Vec3{p.x, p.y, p.z}) / std::max(p.radius, 0.1f);
        if (d < 1.0f) smoke += std::min(1.0f - d, 0.6f) * p.density / 0.6f;
      }
    if (smoke > 0.45f) return true;
    // Needed before the ray count, which returns 0 for an eye this close and would pass the view
    // as good.
    if (glm::length(eye_ - target_) < 1.0f) return true;
    // Seven of the nine frame rays running 300 m without meeting ground or buildings means the
    // picture shows next to nothing.
    return replay_director::open_rays(world, eye_, target_, fov_, frame.aspect, 300.0f) >= 7;
  };
  if (!blocked()) {
    blocked_time_ = 0.0f;
    return;
  }
  blocked_time_ += frame.dt;
  if (!(blocked_time_ > 0.5f)) return;
  // Restarted even if no alternate fits, so the search repeats after another half second of
  // blocked view rather than every frame.
  blocked_time_ = 0.0f;
  const Cut& cut = e.cuts[o][static_cast<std::size_t>(i)];
  const auto over = overrides_.find({o, i});
  const std::uint64_t s = sample_index(t);
  for (const std::uint64_t alt : cut.alternates) {
    // Neither the cut's first candidate nor the one now playing is eligible, so a cut never
    // returns to its first choice.
    if (alt == cut.cand || (over != overrides_.end() && alt == over->second)) continue;
    if (alt >= e.tracks.size()) panic("step camera: an alternate past the edit's tracks");
    const std::vector<std::uint8_t>& clear = e.tracks[static_cast<std::size_t>(alt)].clear;
    // An alternate must be marked clear at the current sample; one whose table ends earlier counts
    // as hidden. The override shows from the next update, which snaps to it.
    if (s < clear.size() && clear[static_cast<std::size_t>(s)] != 0) {
      overrides_[{o, i}] = alt;
      if (env::reel_debug()) {
        const std::string line = fmt::format("director: shot {} hidden on screen, over to {}\n", i,
                                             cand_debug(e.cands[static_cast<std::size_t>(alt)]));
        std::fputs(line.c_str(), stderr);
      }
      break;
    }
  }
}

void StepCamera::shake(Vec3 position, float intensity) {
  CameraRig r = rig_of(eye_, target_, fov_, flash_, stress_);
  r.shake(position, intensity);
  eye_ = r.eye;
  target_ = r.target;
  flash_ = r.flash;
  stress_ = r.stress;
}

game::CameraView StepCamera::view(float aspect, float time, float play_time) const {
  return rig_of(eye_, target_, fov_, flash_, stress_).view(aspect, time, play_time);
}

std::pair<float, float> StepCamera::grade() const {
  // Both factors are 1 without a flash and fall as it grows, the first no lower than 0.7. A flash
  // of 0.5 gives about 0.77 and 0.4.
  return {std::max(1.0f / (1.0f + 0.6f * flash_), 0.7f), 1.0f / (1.0f + 3.0f * flash_)};
}

}  // namespace kor::replay
