/*
 * Moves an eye, a target and a field of view toward goals with damped springs and turns the result
 * into a view matrix and projection. CameraRig::follow steps the springs, then corrects the eye
 * through keep_clear and lets flash and stress fade; shake raises those two, and view and
 * look_factors read them. DroneCamera drives a rig with the world's own camera as its goal.
 * camera_view_at builds the final view for the rig and for other replay cameras alike.
 */
#include "app/replay/rig.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include "app/match/game.h"
#include "app/replay/shot_common.h"
#include "app/replay/shot_geometry.h"
#include "sim/core/world.h"

namespace kor::replay {
namespace {

constexpr float kDrift = 0.0013962634f;  // 0.08 degrees, always there
constexpr float kShakeAngle = 0.010471975f;  // 0.6 degrees at full stress

}  // namespace

// The step solves for the new state, so it stays stable for a long dt and tends to g instead of
// overshooting. With x = 0, v = 0, g = 1, w = 2 and dt = 0.5 it returns x = 0.25 and v = 0.5.
std::pair<float, float> spring_step(float x, float v, float g, float w, float dt) {
  const float wd = w * dt;
  const float d = (1.0f + wd) * (1.0f + wd);
  return {((1.0f + 2.0f * wd) * x + dt * v + wd * wd * g) / d, (v + w * w * dt * (g - x)) / d};
}

std::pair<Vec3, Vec3> spring_step(Vec3 x, Vec3 v, Vec3 g, float w, float dt) {
  Vec3 nx, nv;
  for (int i = 0; i < 3; ++i) std::tie(nx[i], nv[i]) = spring_step(x[i], v[i], g[i], w, dt);
  return {nx, nv};
}

float CameraRig::follow(const World& world, Vec3 goal_eye, Vec3 goal_target, float goal_fov, float eye_rate,
                        float target_rate, float dt) {
  // The first call has no earlier state to spring from, so everything lands on the goal at rest.
  if (fresh) {
    eye = goal_eye;
    target = goal_target;
    eye_velocity = target_velocity = Vec3{0.0f};
    fov = goal_fov;
    fov_velocity = 0.0f;
    fresh = false;
  } else {
    std::tie(eye, eye_velocity) = spring_step(eye, eye_velocity, goal_eye, eye_rate, dt);
    std::tie(target, target_velocity) = spring_step(target, target_velocity, goal_target, target_rate, dt);
    std::tie(fov, fov_velocity) = spring_step(fov, fov_velocity, goal_fov, 1.6f, dt);
  }
  // This runs after the springs because a clear goal does not make the way to it clear.
  keep_clear(world);
  flash *= std::exp(-2.0f * dt);
  // Stress falls in a straight line, from 1 to 0 in 0.625 s, while flash fades exponentially and
  // never quite reaches 0.
  stress = std::max(stress - 1.6f * dt, 0.0f);
  return stress;
}

void CameraRig::keep_clear(const World& world) {
  const float floor = floor_at(world, eye.x, eye.z);
  if (eye.y < floor + 2.5f) {
    eye.y = floor + 2.5f;
    // Downward speed is dropped, otherwise the spring would press the eye into the floor again
    // next frame; upward speed is kept.
    eye_velocity.y = std::max(eye_velocity.y, 0.0f);
  }
  if (spot_clear(world, eye, 0.5f)) return;
  for (int i = 1; i <= 12; ++i) {
    const float lift = 0.5f * static_cast<float>(i);
    if (spot_clear(world, Vec3{eye.x, eye.y + lift, eye.z}, 0.5f)) {
      eye.y += lift;
      return;
    }
  }
  // If this finds nothing either, the eye stays where it is.
  if (const std::optional<Vec3> p = nearest_clear_spot(world, eye, target, 0.5f)) eye = *p;
}

game::CameraView CameraRig::view(float aspect, float time, float play_time) const {
  const float t = play_time, s2 = stress * stress;
  // a0 turns the aim sideways and a1 up or down. Squaring stress makes a weak blast barely visible
  // while a full one swings the aim by up to 0.6 degrees.
  const float a0 = kDrift * std::sin(0.41f * t) + s2 * kShakeAngle * (0.6f * std::sin(11.0f * t) + 0.4f * std::sin(23.0f * t));
  const float a1 = kDrift * std::sin(0.29f * t + 1.3f) +
                   s2 * kShakeAngle * (0.6f * std::sin(11.0f * t + 1.7f) + 0.4f * std::sin(23.0f * t + 3.91f));
  // The lower bound avoids dividing by zero when the target sits on the eye.
  const float length = std::max(glm::length(target - eye), 1.0f);
  const Vec3 f = (target - eye) / length;
  const Vec3 right = unit_or(Vec3{-f.z, 0.0f, f.x}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 up = glm::cross(right, f);
  const Vec3 d = unit_or(f + std::tan(a0) * right + std::tan(a1) * up, f);
  const Vec3 shaken = eye + d * length;

  // Only the look point shakes; the focus stays on the true target.
  return camera_view_at(eye, shaken, target, fov, aspect, time, play_time);
}

game::CameraView camera_view_at(Vec3 eye, Vec3 look, Vec3 focus, float fov, float aspect, float time,
                                float real_time) {
  game::CameraView v;
  // Needs a look point apart from the eye and not straight above or below it, since the up vector
  // is fixed to +y.
  v.view = glm::lookAtRH(eye, look, Vec3{0.0f, 1.0f, 0.0f});
  const float c = std::cos(fov * 0.5f) / std::sin(fov * 0.5f);
  // Depth comes out reversed as 0.3 / distance: 1 at the near plane, 0.01 at 30 m and toward 0 at
  // infinity.
  v.proj = glm::mat4{glm::vec4{c / aspect, 0.0f, 0.0f, 0.0f}, glm::vec4{0.0f, c, 0.0f, 0.0f},
                     glm::vec4{0.0f, 0.0f, 0.0f, -1.0f}, glm::vec4{0.0f, 0.0f, 0.3f, 0.0f}};
  v.rot = glm::normalize(glm::quat_cast(glm::mat3(glm::inverse(v.view))));
  v.pos = eye;
  v.focus = focus;
  v.time = time;
  v.real_time = real_time;
  v.subject = focus;
  v.cut = 0.0f;
  v.stress = 0.0f;
  v.film = 1.0f;
  return v;
}

void CameraRig::shake(Vec3 position, float intensity) {
  const Vec3 v = position - eye;
  const float d = std::max(glm::length(v), 1.0f);
  const Vec3 fwd = unit_or(target - eye, Vec3{0.0f, 0.0f, 1.0f});
  // The flash depends on where the blast lies in view: nothing beyond 60 degrees off the aim, full
  // within about 26, smoothed between. Stress below ignores the direction, so a blast behind the
  // camera still shakes it.
  float k = std::clamp((glm::dot(v / d, fwd) - 0.5f) / 0.4f, 0.0f, 1.0f);
  k = k * k * (3.0f - 2.0f * k);
  flash = std::min(flash + 3.0f * k * intensity / (d / 50.0f + 1.0f), 3.0f);
  stress = std::min(stress + 0.5f * intensity / (d / 25.0f + 1.0f), 1.0f);
}

std::pair<float, float> CameraRig::look_factors() const {
  // The first factor bottoms out at 0.7, the second drops to 0.1 at the highest flash of 3.
  // Without a flash both are 1.
  return {std::max(1.0f / (1.0f + 0.6f * flash), 0.7f), 1.0f / (1.0f + 3.0f * flash)};
}

float DroneCamera::fov_for(float aspect) {
  if (aspect < 1.0f) return 0.9075712f;
  // Holds the horizontal view near 60 degrees while the vertical angle lies between its limits:
  // 16:9 gives 36 degrees, 4:3 about 47. Wider pictures stay at 36.
  return std::min(0.9075712f, std::max(0.6283185f, 2.0f * std::atan(0.57763505f / aspect)));
}

void DroneCamera::update(const World& world, const ShotContext&, const ShotFrame& frame) {
  rig_.follow(world, world.camera_pos, world.camera_target, fov_for(frame.aspect), 6.0f, 6.0f, frame.dt);
}

game::CameraView DroneCamera::view(float aspect, float time, float play_time) const {
  return rig_.view(aspect, time, play_time);
}

}  // namespace kor::replay
