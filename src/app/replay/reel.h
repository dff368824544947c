#pragma once
// Reel styles and the interface of every replay camera. A style decides which highlights a
// reel shows (its plan), how each is filmed (its shot) and how fast the replay runs (its
// speed); `KOR_REEL` picks one, the director style being the default.
#include <any>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/common/transform.h"
#include "sim/core/highlight.h"

namespace kor {
struct Recorder;
struct ReplayWorld;
struct World;
}  // namespace kor

namespace kor::game {
struct CameraView;
}

namespace kor::replay {

// The reel's log target.
inline constexpr std::string_view kTarget = "kor_app::replay";

// One smoke sample of a replay world, for the sight tests of the cameras.
struct SmokePuff {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  float radius = 0.0f;
  float density = 0.0f;
  float threshold = 0.0f;
  bool operator==(const SmokePuff&) const = default;
};

// The scene handed to a style's shot and to the camera each frame.
struct ShotContext {
  const std::vector<SmokePuff>* smoke = nullptr;
  const std::vector<std::pair<std::uint64_t, std::vector<SmokePuff>>>* ahead = nullptr;  // every fifth tick ahead
  std::uint64_t tick = 0;
};

// A mech's place as drawn: its position and its body point.
struct Pose {
  Vec3 position{0.0f};
  Vec3 body{0.0f};
};

// What a camera is told each frame, after the replay world has advanced.
struct ShotFrame {
  Pose pose;          // the player mech's, blended
  Vec3 player{0.0f};  // its body point
  Vec3 subject{0.0f};  // where the current moment is
  const std::vector<Vec3>* subjects = nullptr;  // the group kept in frame
  std::uint64_t tick = 0;
  float dt = 0.0f;  // real seconds since the last update; 0 on the first
  float play_time = 0.0f;
  float aspect = 16.0f / 9.0f;
};

class ShotCamera {
 public:
  virtual ~ShotCamera() = default;
  virtual void update(const World& world, const ShotContext& context, const ShotFrame& frame) = 0;
  // A blast or impact at a position; the camera decides how much reaches it.
  virtual void shake(Vec3 position, float intensity) = 0;
  // `time` is only copied into the view; the sway's phase runs on `play_time`.
  virtual game::CameraView view(float aspect, float time, float play_time) const = 0;
  virtual Vec3 eye() const = 0;
  virtual Vec3 target() const = 0;
  virtual std::uint32_t cut_count() const = 0;
  // The concrete camera, for a caller that needs it: a const pointer to its own type, so that
  // `std::any_cast<const ReelCamera*>` (say) finds it, or finds nothing for another camera.
  virtual std::any as_any() const = 0;
  // Exposure and bloom factors for the frame's look.
  virtual std::pair<float, float> grade() const = 0;
};

class ReelStyle {
 public:
  virtual ~ReelStyle() = default;
  virtual std::string_view name() const = 0;
  virtual std::vector<HighlightClip> plan(const Recorder& recorder) const = 0;
  virtual std::unique_ptr<ShotCamera> shot(const HighlightClip& clip, const World& world,
                                           const ShotContext& context) const = 0;
  virtual double speed(const HighlightClip& clip, double position) const = 0;
  virtual bool uses_director() const = 0;
};

// "baseline", "steady", "chase", "drone", "twoshot", "fewer", "director": the whole text,
// case and spaces as they are.
std::unique_ptr<ReelStyle> reel_style_by_name(std::string_view name);
// KOR_REEL's style; anything else, or nothing, is the director's.
std::unique_ptr<ReelStyle> reel_style_from_env();

// The three plans: the clips from 8.0 up, weakest first; the strongest three trimmed to their
// moments; as many as fit 55 s of playing time, never fewer than three.
std::vector<HighlightClip> standard_plan(const Recorder& recorder);
std::vector<HighlightClip> fewer_plan(std::vector<HighlightClip> clips);
std::vector<HighlightClip> director_plan(std::vector<HighlightClip> clips);
// The seconds a clip takes to play at `highlight_speed`, with the wait before its shot.
float estimated_seconds(const HighlightClip& clip);

// The replay's time scale at a play position of every style but the baseline: 0.82, dipping to
// the key moment's floor and to 0.6 at the others. Also the depth of the dip.
std::pair<double, double> highlight_speed(const HighlightClip& clip, double position);

// The kind's name as the log prints it.
std::string_view kind_name(HighlightKind kind);

}  // namespace kor::replay
