#pragma once
// The camera that plays a director's edit back: it follows the chosen candidate's paths through
// the cut that covers the current sample, keeps the subject (and the player when near) in a safe
// frame, keeps the eye out of things, and moves a cut to an alternate candidate when its view has
// been blocked on screen for more than half a second.
#include <cstdint>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "app/replay/director.h"
#include "app/replay/reel.h"

namespace kor::replay {

class StepCamera final : public ShotCamera {
 public:
  explicit StepCamera(SharedEdit edit);

  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override;
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return eye_; }
  Vec3 target() const override { return target_; }
  std::uint32_t cut_count() const override { return cuts_; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override;

  // The cut that covers sample position t (at least 0) and its candidate, overrides applied.
  std::optional<std::pair<std::uint64_t, std::uint64_t>> cut_at_sample(float t, float aspect) const;

  float fov() const { return fov_; }
  float blocked_time() const { return blocked_time_; }
  std::optional<std::uint64_t> current() const { return current_; }
  const std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t>& overrides() const { return overrides_; }

 private:
  std::optional<std::uint64_t> current_;
  SharedEdit edit_;
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::uint64_t> overrides_;
  float flash_ = 0.0f;
  float stress_ = 0.0f;
  Vec3 eye_{0.0f};
  Vec3 target_{0.0f, 0.0f, 1.0f};
  float fov_ = 0.7f;
  float blocked_time_ = 0.0f;
  std::uint32_t cuts_ = 0;
  glm::vec2 offset_{0.0f};
  float zoom_ = 1.0f;
};

namespace step_camera {
// The aim offset (horizontal, vertical, in tangent units) and the zoom that fit the points into
// the safe frame of a view from `eye` toward `target`.
std::pair<glm::vec2, float> frame_points(Vec3 eye, const std::vector<Vec3>& points, Vec3 target, float fov,
                                         float aspect);
}  // namespace step_camera

namespace path {
// Uniform Catmull-Rom through the points at position t, the end points repeated.
Vec3 catmull_rom(const std::vector<Vec3>& points, float t);
}  // namespace path

}  // namespace kor::replay
