/*
 * Runs a replay shot frame by frame: update asks place_shot for a placement, moves the eye and
 * target there by spring or by cut, then tests what the camera sees. The spring state lives in
 * eye_ and target_; sway derives shown_eye from it, and the sight tests, the zoom and view read
 * shown_eye. A view that stays blocked sends update into set_up_again, which drops the stored
 * framing or searches a new bearing and jumps there. The const view only draws on the state the
 * last update left, so update has to run first.
 */
#include "app/replay/reel_camera.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/match/game.h"
#include "app/replay/rig.h"
#include "app/replay/shot_common.h"
#include "app/replay/visibility.h"
#include "base/log.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kRad = 0.017453292f;
constexpr float kMaxFov = 1.3613569f;  // 78 degrees

// The framed kinds follow a smoothed centre, distance and direction of the subjects; the others
// depend on orbit_search and the ring.
bool framed(ShotKind k) { return k == ShotKind::Shoulder || k == ShotKind::Side; }

}  // namespace

std::string_view shot_kind_name(ShotKind kind) {
  static constexpr std::array<std::string_view, 5> kNames{"Shoulder", "Side", "Ground", "Orbit", "Up"};
  // The table follows the enum's order. The modulo keeps an out-of-range value inside the array,
  // so 5 would read as "Shoulder".
  return kNames[static_cast<std::size_t>(kind) % kNames.size()];
}

float base_fov_degrees(ShotKind kind) {
  switch (kind) {
    case ShotKind::Shoulder: case ShotKind::Side: return 34.0f;
    case ShotKind::Ground: case ShotKind::Up: return 46.0f;
    case ShotKind::Orbit: return 40.0f;
  }
  return 34.0f;
}

// These four are defined here because the header only declares TreeGrid, and destroying or moving
// a unique_ptr to it needs the complete type.
ReelCamera::ReelCamera() = default;
ReelCamera::~ReelCamera() = default;
ReelCamera::ReelCamera(ReelCamera&&) noexcept = default;
ReelCamera& ReelCamera::operator=(ReelCamera&&) noexcept = default;

// The sight test ends this many metres before the target, so whatever stands around the target
// does not count as blocking it. A Ground shot from 20 m is tested over its first 12 m.
float ReelCamera::stop_short() const {
  switch (kind) {
    case ShotKind::Ground: return 8.0f;
    case ShotKind::Orbit:
      return highlight == HighlightKind::Topple ? 3.0f : highlight == HighlightKind::CraneDrop ? 4.5f : 6.0f;
    default: return 3.0f;
  }
}

std::uint64_t ReelCamera::tick_at(float t) const {
  if (shot_ticks.empty()) return start_tick;
  // Each table entry covers 0.1 s of the shot, so t = 0.25 falls into slot 2. Times before the
  // start use the first entry and times past the end the last.
  const float slot = std::floor(std::max(t, 0.0f) / 0.1f);
  const std::size_t last = shot_ticks.size() - 1;
  // The comparison is made in float, before the cast, so a very large t never reaches an integer
  // conversion it would overflow.
  const std::size_t i = slot >= static_cast<float>(last) ? last : static_cast<std::size_t>(slot);
  return shot_ticks[i];
}

void ReelCamera::shake(Vec3 position, float intensity) {
  const float d = glm::length(position - eye_);
  // The blast's share halves at 20 m: intensity 1 adds 0.7 at the eye and 0.35 at 20 m. The sum
  // stops at 1.
  stress = std::min(stress + 0.7f * intensity / (d / 20.0f + 1.0f), 1.0f);
}

bool ReelCamera::sway(const World& world, float t) {
  bool usable = false;
  // Pushing eye_ itself out of an obstacle lets the next spring step start from a clear place.
  if (const std::optional<Vec3> p = nearest_clear_spot(world, eye_, target_, 0.5f)) {
    eye_ = *p;
    usable = true;
  }
  const float s = stress * stress;
  // A slow sway of a few centimetres is always there; the fast shake goes with the square of
  // stress, so stress 0.5 gives a quarter of the full swing. The result goes to shown_eye and not
  // to eye_, otherwise the wobble would feed back into the spring.
  const Vec3 q = eye_ +
                 Vec3{0.06f * std::sin(0.71f * t), 0.036f * std::sin(0.53f * t + 1.0f), 0.06f * std::sin(0.37f * t + 2.0f)} +
                 0.35f * s *
                     Vec3{0.6f * std::sin(17.0f * t) + 0.4f * std::sin(31.0f * t),
                          0.6f * std::sin(17.0f * t + 1.7f) + 0.4f * std::sin(31.0f * t + 3.91f),
                          0.6f * std::sin(17.0f * t + 3.1f) + 0.4f * std::sin(31.0f * t + 7.13f)};
  if (spot_clear(world, q, 0.5f)) shown_eye = q;
  else shown_eye = nearest_clear_spot(world, q, target_, 0.5f).value_or(eye_);
  return usable;
}

void ReelCamera::set_up_again(const World& world, const ShotContext& context, const ShotFrame& f, bool was_first) {
  blocked_time = 0.0f;
  since_setup = 0.0f;
  ring.reset();
  if (framed(kind)) {
    framing.reset();
  } else {
    // The bearing search gets the shot's clock as well as the tick. When it finds nothing, the
    // shot falls back to the raised view.
    const bool found = orbit_search(*this, world, context, f.tick, clock, f.subject);
    from_above = !found;
    // The search settled for a smoky view. Probe 32 raised spots, 18 m out on eight bearings at
    // four heights, and keep only the lowest smoke value among those with a clear line and open
    // sides.
    if (smoke_compromise && *smoke_compromise > 0.6f) {
      const Vec3 s = f.subject;
      float best = 1.0f;
      for (const float h : {8.0f, 13.0f, 19.0f, 27.0f})
        for (int k = 0; k < 8; ++k) {
          const float b = static_cast<float>(k) * 3.14159265f / 4.0f;
          Vec3 spot{s.x + 18.0f * std::cos(b), 0.0f, s.z + 18.0f * std::sin(b)};
          spot.y = std::max(s.y + h, floor_at(world, spot) + 2.0f);
          if (!spot_clear(world, spot, 0.9f) || !sight_clear(world, spot, s, ignored_building, 3.0f) ||
              side_blockage(world, spot, s, ignored_building, std::clamp(0.35f * glm::length(spot - s), 3.0f, 16.0f)) >
                  0.25f)
            continue;
          best = std::min(best, shot_smoke(*this, context, spot, s));
        }
      // The raised view must be better by more than 0.1: with a compromise of 0.7 the best probe
      // has to come in under 0.6. If no probe passed, best is still 1 and nothing changes.
      if (best < *smoke_compromise - 0.1f) {
        from_above = true;
        ring.reset();
      }
    }
    log::info(kTarget, "replay: shot set up again at {:.1f} s: bearing {:.2f} {:.1f} m off, {:.1f} m up{}{}", clock,
              bearing, offset, lift, from_above ? ", from above" : "",
              smoke_compromise ? fmt::format(", none clear of smoke ({:.2f})", *smoke_compromise) : std::string{});
  }
  // Placement is asked for again only now, because it reads the ring, framing and from_above state
  // changed above. The eye then jumps there with zero velocity, so no old motion carries over the
  // cut.
  const Placed p = place_shot(*this, world, context, f.pose.position, f.player, f.subject, f.tick);
  placement = {p.eye, p.target};
  eye_ = p.eye;
  target_ = p.target;
  eye_velocity = target_velocity = Vec3{0.0f};
  first_frame = false;
  if (!was_first) ++cuts;
  // shown_eye still belongs to the old place until sway runs again, and the zoom that follows in
  // update reads it.
  sway(world, f.play_time);
}

void ReelCamera::update(const World& world, const ShotContext& context, const ShotFrame& f) {
  // Kept aside because both the cut branch and set_up_again clear first_frame, while the cut count
  // and the zoom still need to know.
  const bool was_first = first_frame;
  const float dt = f.dt;
  aspect = f.aspect;
  subjects.clear();
  if (f.subjects) subjects.assign(f.subjects->begin(), f.subjects->end());
  clock += dt;

  if (framed(kind)) {
    const std::array<Vec3, 2> two{f.player, f.subject};
    // Without a subject list the framing uses the player and the subject. The list itself stays
    // empty, so the zoom loop further down has nothing to widen for.
    const std::span<const Vec3> list = subjects.empty() ? std::span<const Vec3>(two) : std::span<const Vec3>(subjects);
    const Vec3 c = bounds_centre(subjects, f.player, f.subject);
    float extent = 0.0f;
    for (const Vec3& p : list) {
      const float d = glm::length(glm::vec2{p.x - c.x, p.z - c.z});
      if (d > extent) extent = d;
    }
    const float h = 17.0f * kRad;
    // The distance at which the farthest subject plus 4 m fits in 78% of the half width of a 34
    // degree, 16:9 picture. An extent of 10 m gives 14 / 0.424, about 33 m.
    const float d = std::clamp((extent + 4.0f) / std::tan(std::atan(std::tan(h) * 16.0f / 9.0f * 0.78f)), 30.0f, 60.0f);
    if (!centre || first_frame) {
      centre = c;
      distance = d;
    } else {
      // The exponential form makes the smoothing independent of the frame rate: two half steps
      // move as far as one whole step.
      const float k = 1.0f - std::exp(-1.5f * dt);
      centre = *centre * (1.0f - k) + c * k;
      distance += (1.0f - std::exp(-dt)) * (d - distance);
    }

    glm::vec2 n;
    if (kind == ShotKind::Side && side_direction) {
      n = *side_direction;
    } else {
      const glm::vec2 v{f.subject.x - f.pose.position.x, f.subject.z - f.pose.position.z};
      const float l = glm::length(v);
      const float yaw = world.player().legs_yaw;
      // Within 2 m of the subject the direction would swing wildly, so the player's leg yaw stands
      // in; yaw 0 points along +z.
      n = l > 2.0f ? v / l : glm::vec2{std::sin(yaw), std::cos(yaw)};
    }
    if (!direction || first_frame) {
      direction = n;
    } else {
      const glm::vec2 o = *direction;
      // acos gives only the size of the angle; the sign of the cross product tells which way round
      // is shorter. Turning by a share of it keeps the direction's length, which blending the two
      // vectors would not.
      const float a = std::acos(std::clamp(glm::dot(o, n) / std::sqrt(glm::dot(o, o) * glm::dot(n, n)), -1.0f, 1.0f)) *
                      (o.x * n.y - o.y * n.x < 0.0f ? -1.0f : 1.0f);
      direction = turn(o, (1.0f - std::exp(-0.7f * dt)) * a);
    }
    since_search += dt;
  }
  since_setup += dt;
  since_side_change += dt;

  const Placed placed = place_shot(*this, world, context, f.pose.position, f.player, f.subject, f.tick);
  placement = {placed.eye, placed.target};
  const Vec3 e = placed.eye, t = placed.target;

  const float d = glm::length(eye_ - e);
  bool cut = first_frame || d > 45.0f;
  if (!cut && d > 1.0f) {
    // Samples the way about every half metre, so 10 m gives 19 inner points. One obstructed point
    // makes it a cut, which keeps the camera from flying through a wall.
    const int n = std::max(static_cast<int>(std::ceil(2.0f * d)), 1);
    for (int i = 1; i < n && !cut; ++i) {
      const float u = static_cast<float>(i) / static_cast<float>(n);
      cut = !spot_clear(world, eye_ * (1.0f - u) + e * u, 0.3f);
    }
  }
  if (cut) {
    eye_ = e;
    target_ = t;
    eye_velocity = target_velocity = Vec3{0.0f};
    if (!was_first) ++cuts;
    first_frame = false;
  } else {
    const bool near = framed(kind);
    // The target is followed at a higher rate than the eye, so the aim settles before the camera
    // body does.
    std::tie(eye_, eye_velocity) = spring_step(eye_, eye_velocity, e, near ? 1.9f : 3.0f, dt);
    std::tie(target_, target_velocity) = spring_step(target_, target_velocity, t, near ? 3.2f : 3.5f, dt);
  }
  stress = std::max(stress - 1.4f * dt, 0.0f);

  const bool usable = sway(world, f.play_time);
  const bool clear = sight_clear(world, shown_eye, target_, ignored_building, stop_short());
  // A blocked line counts as full smoke, which saves the smoke test.
  const float m = clear ? smoke_opacity(*context.smoke, shown_eye, target_) : 1.0f;
  // One good frame resets the timer, so only an unbroken spell of bad view adds up.
  blocked_time = clear && m <= 0.6f ? 0.0f : blocked_time + dt;
  // An eye without any clear spot is set up again at once. A blocked view or a bad placement waits
  // until the last setup is 1.2 s old, which stops the shot from jumping every few frames.
  if (!usable || ((blocked_time > 0.4f || placed.bad) && since_setup > 1.2f)) set_up_again(world, context, f, was_first);

  float fov = base_fov_degrees(kind) * kRad * (aspect < 1.0f ? 1.5f : 1.0f);
  const Vec3 fw = unit_or(target_ - shown_eye, Vec3{0.0f, 0.0f, 1.0f});
  const Vec3 r = unit_or(Vec3{-fw.z, 0.0f, fw.x}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 u = glm::cross(r, fw);
  float mm = std::tan(fov / 2.0f) * 0.78f;
  for (const Vec3& p : subjects) {
    const Vec3 q = p - shown_eye;
    const float z = glm::dot(fw, q);
    // A subject behind the eye or less than 2 m ahead is left out, as its tangent would be
    // meaningless or huge.
    if (!(z > 2.0f)) continue;
    const float a = std::abs(glm::dot(u, q)) / z, b = std::abs(glm::dot(r, q)) / z / aspect;
    if (a > mm) mm = a;
    if (b > mm) mm = b;
  }
  // mm is the largest tangent that must lie within 78% of the half picture. For a 34 degree base,
  // a subject at tangent 0.4 needs about 54 degrees, a goal of about 1.6.
  const float needed = std::min(2.0f * std::atan(mm / 0.78f), std::max(fov, kMaxFov));
  const float goal = std::max(needed / fov, 1.0f);
  // The picture widens quickly to catch a leaving subject and narrows slowly. The first frame
  // takes the goal directly, so a shot does not open with a zoom.
  if (was_first) zoom = goal;
  else zoom += (1.0f - std::exp(-(goal > zoom ? 4.0f : 1.2f) * dt)) * (goal - zoom);
}

game::CameraView ReelCamera::view(float a, float w, float t) const {
  const float s = stress * stress;
  const Vec3 shaken = target_ + 0.5f * s *
                                    Vec3{0.6f * std::sin(17.0f * t + 5.3f) + 0.4f * std::sin(31.0f * t + 12.19f),
                                         0.6f * std::sin(17.0f * t + 7.1f) + 0.4f * std::sin(31.0f * t + 16.33f),
                                         0.6f * std::sin(17.0f * t + 9.7f) + 0.4f * std::sin(31.0f * t + 22.31f)};
  // The same portrait factor as in update has to be applied here, because zoom is a ratio to that
  // base and not an angle.
  const float phi = std::min(base_fov_degrees(kind) * (a < 1.0f ? 1.5f : 1.0f) * kRad * zoom, kMaxFov);
  return camera_view_at(shown_eye, shaken, shaken, phi, a, w, t);
}

}  // namespace kor::replay
