#pragma once
// The cut camera: frames the player and the current moment from behind the player, looking
// across toward the action. It fits its distance to the points it must keep in view, leans in
// around the key moment, re-plans bearing, elevation and scale every 0.3 s from a scored grid,
// and cuts hard (a limited number of times) when the action stays hidden.
#include <cstdint>
#include <limits>
#include <optional>
#include <tuple>
#include <vector>

#include <glm/vec2.hpp>

#include "app/replay/rig.h"
#include "app/replay/visibility.h"

namespace kor::replay {

struct CutTune {
  float fov_landscape = 28.0f;  // degrees
  float fov_portrait = 46.0f;
  float bearing_landscape = 80.0f;  // away from straight behind
  float bearing_portrait = 35.0f;
  float elevation_base = 10.0f;
  float min_distance = 26.0f;  // m
  float max_distance = 60.0f;
  float margin = 0.72f;  // share of the fov tangent the framed points may fill
  std::uint32_t max_cuts = 1;
  float pivot_floor = 0.0f;  // least weight of the player in the pivot

  static CutTune standard() { return {}; }
  static CutTune twoshot_wide() { return {30, 50, 40, 15, 20, 32, 70, 0.7f, 0, 0.5f}; }
  static CutTune twoshot_close() { return {28, 46, 80, 35, 7, 26, 60, 0.72f, 0, 0.0f}; }
  // Clips of things coming down film wider and lower, whatever the tuning.
  CutTune for_kind(HighlightKind kind) const;
};

class CutCamera final : public ShotCamera {
 public:
  CutCamera(const HighlightClip& clip, const World& world, const CutTune& tune);

  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override { rig.shake(position, intensity); }
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return rig.eye; }
  Vec3 target() const override { return rig.target; }
  std::uint32_t cut_count() const override { return rig.cuts; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return rig.look_factors(); }

  // The keep test or the grid of placements; sets side and goals (and on the first frame the
  // placement itself).
  void search_placement(const World& world, const ShotContext& context, Vec3 player, Vec3 subject,
                        std::uint64_t tick, bool first);
  // Lower is better; false when the candidate eye is unusable, or once its score reaches `bound`
  // (a grid candidate that can no longer win is not scored further). A score that is not a number
  // reaches no bound: the first usable candidate is kept whatever its score.
  std::pair<bool, float> score_placement(const World& world, const ShotContext& context, float b, float e, float s,
                                         Vec3 player, Vec3 subject, std::uint64_t tick, float cost,
                                         float bound = std::numeric_limits<float>::infinity()) const;

  Vec3 pivot() const;
  // The eye for a bearing, an elevation and a scale of the distance, 3 m over the floor at least.
  Vec3 eye_for(const World& world, float b, float e, float s) const;
  Vec3 offset(float b, float e) const;
  std::optional<std::uint32_t> active_ignored(std::uint64_t tick) const;

  std::optional<std::uint32_t> ignored_building;
  std::vector<std::tuple<std::uint64_t, float, float, float>> lift_points;  // tick, x, height, z
  std::vector<Vec3> frame_points;
  CameraRig rig;
  replay_director::TreeGrid trees;  // the world's trees when the shot began
  CutTune tune;
  glm::vec2 direction{0.0f, 1.0f};
  float distance = 0.0f, distance_velocity = 0.0f;
  Vec3 torso{0.0f}, torso_velocity{0.0f};
  std::uint64_t key_tick = 0;
  Vec3 mid{0.0f}, mid_velocity{0.0f};
  float bearing = 0.0f, bearing_velocity = 0.0f, bearing_goal = 0.0f;
  float elevation = 0.0f, elevation_velocity = 0.0f, elevation_goal = 0.0f;
  float side = 1.0f;
  float recheck_timer = 0.0f;
  float blocked_time = 0.0f;
  float aspect = 16.0f / 9.0f;
  float spread = 0.0f;
  float scale = 1.0f, scale_velocity = 0.0f, scale_goal = 1.0f;
  Vec3 key_point{0.0f};
  bool side_locked = false;
  std::uint32_t scored = 0;  // placements scored by the last search
};

// The two-shot reel's camera: a wide cut camera, then, 0.7 s before the key moment, one switch
// to a closer one on the same side of the action.
class TwoShotCamera final : public ShotCamera {
 public:
  TwoShotCamera(const HighlightClip& clip, const World& world);

  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override { on_air().shake(position, intensity); }
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return on_air().eye(); }
  Vec3 target() const override { return on_air().target(); }
  std::uint32_t cut_count() const override { return wide.rig.cuts + switches + close.rig.cuts; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return on_air().grade(); }

  CutCamera& on_air() { return on_close ? close : wide; }
  const CutCamera& on_air() const { return on_close ? close : wide; }

  CutCamera wide;
  CutCamera close;
  std::uint64_t switch_tick = 0;
  std::uint32_t switches = 0;
  bool on_close = false;
  bool wide_used = false;
};

}  // namespace kor::replay
