/*
 * Glides after the player and widens its lens when subjects would leave the frame. The constructor
 * takes a first heading from the key moment; update turns it toward the subject, has search pick
 * goals for side, distance and height, eases the last two on springs and passes eye, target and
 * field of view to rig. The turn comes before search because candidates are placed along the
 * heading.
 */
#include "app/replay/chase.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "app/match/game.h"
#include "app/replay/shot_geometry.h"
#include "app/replay/shot_common.h"
#include "app/replay/visibility.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

// Metres, and the vertical field of view in radians: 0.8028514 is 46 degrees, 1.1170107 is 64.
struct Orientation {
  float lat, distance, height, fov;
};
constexpr Orientation kLandscape{3.5f, 13.0f, 6.5f, 0.8028514f};
constexpr Orientation kPortrait{1.5f, 15.0f, 8.5f, 1.1170107f};
// Extra distance and height, in order of preference, since search charges 0.6 per index. Index 3
// in landscape stands 10 m back and 21.5 m up.
constexpr std::array<glm::vec2, 5> kOffsets{{{0.0f, 0.0f}, {-1.0f, 4.0f}, {-2.0f, 9.0f}, {-3.0f, 15.0f}, {4.0f, 6.0f}}};
constexpr float kMaxFov = 1.2566371f;  // 72 degrees

const Orientation& orientation(float aspect) { return aspect < 1.0f ? kPortrait : kLandscape; }

}  // namespace

ChaseCamera::ChaseCamera(const HighlightClip& clip, const World& world) : trees(replay_director::tree_grid(world)) {
  const HighlightMoment& key = key_moment(clip);
  const Vec3 at = player_at(clip, world, key.tick);
  chase_dir = unit_or(glm::vec2{key.position.x - at.x, key.position.z - at.z}, glm::vec2{0.0f, 1.0f});
  ignored_building = collapse_building(clip, world);
}

void ChaseCamera::search(const World& world, const ShotContext& context, const ShotFrame& frame, bool fresh) {
  search_timer = 0.3f;
  const Orientation& o = orientation(frame.aspect);
  const glm::vec2 perp{-chase_dir.y, chase_dir.x};
  const Vec3 a = frame.player, b = frame.subject, p0 = frame.pose.position;
  const Vec3 mid = (a + b) * 0.5f;
  const bool far_subject = glm::length(b - a) > 3.0f;
  std::optional<std::pair<float, std::pair<float, std::size_t>>> best;  // cost, (side, offset)
  for (const float s : {side, -side}) {
    for (std::size_t k = 0; k < kOffsets.size(); ++k) {
      const float d = o.distance + kOffsets[k].x;
      const glm::vec2 h = glm::vec2{p0.x, p0.z} - d * chase_dir + s * o.lat * perp;
      Vec3 c{h.x, p0.y + o.height + kOffsets[k].y, h.y};
      c.y = std::max(c.y, floor_at(world, c) + 3.0f);
      if (!replay_director::camera_spot_clear(world, trees, c)) continue;
      // Preferences add up to at most 0.6 * 4 + 1.5 = 3.9, so a hidden player (10) or subject (6)
      // outweighs them: the camera climbs or changes side before it gives up a sight line.
      float cost = 0.6f * static_cast<float>(k) + (s != side ? 1.5f : 0.0f);
      if (!sight_clear(world, c, a, ignored_building, 2.5f)) cost += 10.0f;
      if (far_subject && !sight_clear(world, c, b, ignored_building, 2.5f)) cost += 6.0f;
      cost += 8.0f * std::max(smoke_opacity(*context.smoke, c, mid) - 0.2f, 0.0f);
      if (!best || cost < best->first) best = {cost, {s, k}};
    }
  }
  // With no clear spot the old side and goals stay.
  if (!best) return;
  side = best->second.first;
  const glm::vec2 off = kOffsets[best->second.second];
  distance_goal = o.distance + off.x;
  height_goal = o.height + off.y;
  if (fresh) {
    distance = distance_goal;
    height = height_goal;
  }
}

void ChaseCamera::update(const World& world, const ShotContext& context, const ShotFrame& frame) {
  const bool fresh = rig.fresh;
  const float dt = frame.dt;
  const Vec3 a = frame.player, b = frame.subject, p0 = frame.pose.position;
  const glm::vec2 d{b.x - a.x, b.z - a.z};
  const float dl = glm::length(d);
  if (dl > 4.0f) {
    const glm::vec2 u = d / dl;
    if (fresh) {
      chase_dir = u;
    } else {
      const float angle = signed_angle(chase_dir, u);
      // Capped at 0.42 rad/s: at dt 1/60 an error of 1 rad would turn 0.0198 but is held to 0.007.
      // Errors under about 0.35 rad ease in uncapped.
      const float step = std::clamp((1.0f - std::exp(-1.2f * dt)) * angle, -0.42f * dt, 0.42f * dt);
      chase_dir = turn(chase_dir, step);
    }
  }
  search_timer -= dt;
  if (fresh || search_timer <= 0.0f) search(world, context, frame, fresh);

  std::tie(distance, distance_velocity) = spring_step(distance, distance_velocity, distance_goal, 1.2f, dt);
  std::tie(height, height_velocity) = spring_step(height, height_velocity, height_goal, 1.2f, dt);

  const Orientation& o = orientation(frame.aspect);
  const glm::vec2 perp{-chase_dir.y, chase_dir.x};
  const glm::vec2 h = glm::vec2{p0.x, p0.z} - distance * chase_dir + side * o.lat * perp;
  Vec3 e{h.x, p0.y + height, h.y};
  e.y = std::max(e.y, floor_at(world, e) + 3.0f);

  Vec3 v = b - a;
  const float vl = glm::length(v);
  // Keeps the look-at point within 0.45 * 40 = 18 m of the player.
  if (vl > 40.0f) v *= 40.0f / vl;
  const Vec3 t = a + 0.45f * v;

  const float l = glm::length(e - t);
  const Vec3 f = unit_or(e - t, Vec3{0.0f, 0.0f, 1.0f});
  const float tan_half = std::tan(o.fov * 0.5f);
  const float k = tan_half * 0.8f;
  const Vec3 r = unit_or(Vec3{f.z, 0.0f, -f.x}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 up = glm::cross(f, r);
  // n is the distance from t at which the most demanding point fits in 80 % of the default lens.
  // If the eye is nearer, the lens widens by n / l: landscape with n 30 and l 20 gives about 65
  // degrees.
  float n = 0.0f;
  if (frame.subjects)
    for (const Vec3& p : *frame.subjects) {
      const Vec3 q = p - t;
      n = std::max(n, std::max(std::abs(glm::dot(q, r)) / (k * frame.aspect), std::abs(glm::dot(q, up)) / k) +
                          glm::dot(q, f));
    }
  const float fov = n > l ? std::min(2.0f * std::atan(tan_half * n / std::max(l, 1.0f)), kMaxFov) : o.fov;
  rig.follow(world, e, t, fov, 3.0f, 3.5f, dt);
}

game::CameraView ChaseCamera::view(float aspect, float time, float play_time) const {
  return rig.view(aspect, time, play_time);
}

}  // namespace kor::replay
