#pragma once
// The chase reel's camera: behind and above the player, a few metres off the line toward the
// action, looking 45 % of the way there. Every 0.3 s it re-plans side, distance and height from
// ten candidates; it never cuts.
#include <cstdint>
#include <optional>

#include <glm/vec2.hpp>

#include "app/replay/rig.h"
#include "app/replay/visibility.h"

namespace kor::replay {

class ChaseCamera final : public ShotCamera {
 public:
  ChaseCamera(const HighlightClip& clip, const World& world);

  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override { rig.shake(position, intensity); }
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return rig.eye; }
  Vec3 target() const override { return rig.target; }
  std::uint32_t cut_count() const override { return rig.cuts; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return rig.look_factors(); }

  std::optional<std::uint32_t> ignored_building;
  CameraRig rig;
  replay_director::TreeGrid trees;  // the world's trees when the shot began
  glm::vec2 chase_dir{0.0f, 1.0f};
  float side = 1.0f;
  float distance = 13.0f, distance_velocity = 0.0f, distance_goal = 13.0f;
  float height = 6.5f, height_velocity = 0.0f, height_goal = 6.5f;
  float search_timer = 0.0f;

 private:
  void search(const World& world, const ShotContext& context, const ShotFrame& frame, bool fresh);
};

}  // namespace kor::replay
