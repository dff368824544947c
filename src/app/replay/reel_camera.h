#pragma once
// The baseline reel's camera. Each frame it asks the shot placement where to stand, flies there
// on critically damped springs (or cuts when the way is long or blocked), sways a little by
// hand, shakes on blasts, sets the shot up again when its view stays blocked or smoky, and
// widens its field of view so that every subject stays in the frame.
#include <cstdint>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include <glm/vec2.hpp>

#include "app/replay/reel.h"
#include "app/replay/shot_geometry.h"

namespace kor::replay_director {
struct TreeGrid;
}

namespace kor::replay {

enum class ShotKind : std::uint8_t { Shoulder = 0, Side = 1, Ground = 2, Orbit = 3, Up = 4 };

std::string_view shot_kind_name(ShotKind kind);
// The kind's base vertical field of view, degrees.
float base_fov_degrees(ShotKind kind);

struct ReelCamera final : public ShotCamera {
  ReelCamera();
  ~ReelCamera() override;
  ReelCamera(ReelCamera&&) noexcept;
  ReelCamera& operator=(ReelCamera&&) noexcept;

  void update(const World& world, const ShotContext& context, const ShotFrame& frame) override;
  void shake(Vec3 position, float intensity) override;
  game::CameraView view(float aspect, float time, float play_time) const override;
  Vec3 eye() const override { return eye_; }
  Vec3 target() const override { return target_; }
  std::uint32_t cut_count() const override { return cuts; }
  std::any as_any() const override { return this; }
  std::pair<float, float> grade() const override { return {1.0f, 1.0f}; }

  // The sight tests' stop short for this shot.
  float stop_short() const;
  // The tick shown at shot time t: the table's entry, or the subject's tick without a table.
  std::uint64_t tick_at(float t) const;

  // The plan.
  IgnoredBuilding ignored_building;
  ShotKind kind = ShotKind::Shoulder;
  HighlightKind highlight = HighlightKind::Kill;
  std::vector<std::uint64_t> shot_ticks;
  std::uint64_t start_tick = 0;
  Vec3 event_point{0.0f};
  std::vector<std::pair<std::uint64_t, Vec3>> moments;
  Vec3 pivot{0.0f};
  float top_y = 0.0f;
  float bearing = 0.0f;
  float offset = 0.0f;
  float base_offset = 0.0f;
  float lift = 0.0f;
  float side = 1.0f;
  std::optional<glm::vec2> side_direction;
  std::optional<float> smoke_compromise;
  std::unique_ptr<replay_director::TreeGrid> trees;  // the world's trees at the plan, for the eye tests

  // Per frame.
  std::vector<Vec3> subjects;
  std::optional<Vec3> centre;
  float distance = 30.0f;
  std::optional<glm::vec2> direction;
  std::optional<std::tuple<float, float, float>> framing;  // side, lift, scale
  std::optional<std::pair<float, float>> ring;            // bearing, height
  std::pair<Vec3, Vec3> placement{Vec3{0.0f}, Vec3{0.0f}};
  Vec3 eye_{0.0f}, target_{0.0f};
  Vec3 eye_velocity{0.0f}, target_velocity{0.0f};
  Vec3 shown_eye{0.0f};
  float clock = 0.0f;
  float stress = 0.0f;
  float blocked_time = 0.0f;
  float since_setup = 0.0f;
  float since_side_change = 1.5f;
  float since_search = 0.0f;
  std::uint32_t cuts = 0;
  float aspect = 16.0f / 9.0f;
  float zoom = 1.0f;
  bool first_frame = true;
  bool from_above = false;

 private:
  // The eye with sway and shake, kept clear; false when the spring eye has no clear spot near.
  bool sway(const World& world, float t);
  void set_up_again(const World& world, const ShotContext& context, const ShotFrame& frame, bool was_first);
};

// The shot placement: where the reel camera's eye and target go this frame, and whether no clear
// eye was found.
struct Placed {
  Vec3 eye{0.0f};
  Vec3 target{0.0f};
  bool bad = false;
};
Placed place_shot(ReelCamera& camera, const World& world, const ShotContext& context, Vec3 pose_position,
                  Vec3 player, Vec3 subject, std::uint64_t tick);
// The centre of the points' box; of a and b when there are none.
Vec3 bounds_centre(std::span<const Vec3> points, Vec3 a, Vec3 b);
// The worst smoke of the view over the next 1.5 s of the shot.
float shot_smoke(const ReelCamera& camera, const ShotContext& context, Vec3 eye, Vec3 target);
std::optional<std::pair<Vec3, Vec3>> framing_candidate(const ReelCamera& camera, const World& world, Vec3 pose_position,
                                                       Vec3 player, Vec3 subject, float side, float scale, float lift);
std::pair<Vec3, Vec3> pivot_placement(const ReelCamera& camera, const World& world, float bearing, float distance,
                                      float shot_time, std::uint64_t tick);
std::optional<std::pair<Vec3, Vec3>> find_ring(ReelCamera& camera, const World& world, const ShotContext& context,
                                               Vec3 subject);
std::pair<Vec3, Vec3> raised_placement(ReelCamera& camera, const World& world, const ShotContext& context, Vec3 subject);

// The baseline reel's plan of a clip's shot, and the search for a wide shot's clear bearing.
ReelCamera baseline_shot(const HighlightClip& clip, const World& world, const ShotContext& context);
bool orbit_search(ReelCamera& camera, const World& world, const ShotContext& context, std::uint64_t tick, float t0,
                  std::optional<Vec3> second);

}  // namespace kor::replay
