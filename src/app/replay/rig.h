#pragma once
// The shared body of the replay cameras: eye, target and field of view moved by critically
// damped springs, kept above the ground, shaken and flashed by blasts, turned into a view.
#include <cstdint>
#include <utility>

#include "app/replay/reel.h"
#include "sim/common/transform.h"

namespace kor::replay {

// One implicit step of a critically damped spring of rate w toward g; returns (x, v).
std::pair<float, float> spring_step(float x, float v, float g, float w, float dt);
std::pair<Vec3, Vec3> spring_step(Vec3 x, Vec3 v, Vec3 g, float w, float dt);

struct CameraRig {
  Vec3 eye{0.0f};
  Vec3 target{0.0f, 0.0f, 1.0f};
  Vec3 eye_velocity{0.0f};
  Vec3 target_velocity{0.0f};
  float fov = 0.6f;
  float fov_velocity = 0.0f;
  std::uint32_t cuts = 0;
  float flash = 0.0f;   // 0..3, from blasts in view
  float stress = 0.0f;  // 0..1, the shake
  bool fresh = true;    // the next follow jumps to the goal

  float follow(const World& world, Vec3 goal_eye, Vec3 goal_target, float goal_fov, float eye_rate,
               float target_rate, float dt);
  // Lifts the eye to 2.5 m above the ground or the water, then out of buildings and bodies:
  // up to 6 m straight up, else to the nearest clear spot toward the target.
  void keep_clear(const World& world);
  game::CameraView view(float aspect, float time, float play_time) const;
  void shake(Vec3 position, float intensity);
  std::pair<float, float> look_factors() const;
};

// The view of a replay camera at `eye` looking at `look` with a vertical field of view of `fov`
// radians: an infinite far plane, near plane 0.3 m, no cut, stress or fade.
game::CameraView camera_view_at(Vec3 eye, Vec3 look, Vec3 focus, float fov, float aspect, float time,
                                float real_time);

// Films a highlight from the camera the player had live: the recorded camera of every tick.
class DroneCamera final : public ShotCamera {
 public:
  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override { rig_.shake(position, intensity); }
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return rig_.eye; }
  Vec3 target() const override { return rig_.target; }
  std::uint32_t cut_count() const override { return rig_.cuts; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return rig_.look_factors(); }

  const CameraRig& rig() const { return rig_; }
  // The field of view for a picture's aspect: 52 degrees in portrait, 36 to 52 in landscape.
  static float fov_for(float aspect);

 private:
  CameraRig rig_;
};

}  // namespace kor::replay
