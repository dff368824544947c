#pragma once
// The replay player: plays a reel of highlights after a run. Each highlight's world is rebuilt
// from its keyframe, caught up to the clip's start, re-simulated at the style's speed, checked
// against the player's recorded places and filmed by one shot camera, then faded out. A second
// copy runs a few seconds ahead so that cameras can see smoke coming. Event-loop thread only;
// nothing of the live game changes while it plays.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "app/replay/reel.h"
#include "sim/core/replay.h"
#include "sim/draw/draw_instance.h"

namespace kor::replay_director {
class Director;
}
namespace kor::render {
struct Look;
}

namespace kor::replay {

// The director's finished cut list of one highlight; the director fills it.
struct HighlightEdit;
using SharedEdit = std::shared_ptr<const HighlightEdit>;

// Where the audio listener stands in a replay.
struct Listener {
  Vec3 center{0.0f};
  Vec3 right{1.0f, 0.0f, 0.0f};
  float speed = 0.0f;
};

enum class Phase : std::uint8_t { Loading, Playing, Closing };

class Replay {
 public:
  Replay(std::unique_ptr<ReelStyle> style, std::vector<HighlightClip> highlights, std::uint64_t revision);

  // One frame of playback, `dt` real seconds.
  void step(float dt);
  // Starts loading highlight `index`; at or past the count the reel is over.
  void seek(std::uint64_t index);
  void next() { seek(index + 1); }
  // The previous highlight early in a shot, else the current one again.
  void previous();
  // A highlight takes one vote, and none in the first second of its shot.
  std::pair<bool, std::uint64_t> vote(std::uint8_t value);
  // The director's results while it works, else the edits the player was made with.
  std::vector<SharedEdit> cuts() const;

  std::optional<Listener> view_center() const;
  // The replay world's draw instances, blended between its last two ticks.
  void collect_draw(std::vector<DrawInstance>& out) const;
  std::optional<game::CameraView> camera_view(float aspect) const;
  // The shot camera's exposure and bloom factors on the look; none without a camera or while
  // loading.
  void apply_grade(render::Look& look) const;
  float progress() const;
  float caption_ramp() const;
  bool over() const { return index >= highlights.size(); }
  // The interpolated play position in ticks.
  double position() const;
  const HighlightClip* current() const { return over() ? nullptr : &highlights[static_cast<std::size_t>(index)]; }

  // Framing: the blended pose of a mech (zero for an unknown id), the current moment's point.
  Pose mech_pose(std::uint32_t id) const;
  std::optional<Vec3> current_subject(const HighlightClip& h, double position) const;
  void frame_subjects(const HighlightClip& h, double position);
  void keep_previous();

  std::unique_ptr<ShotCamera> camera;
  std::shared_ptr<replay_director::Director> director;
  InstancePoses prev_instances;
  std::map<std::uint32_t, Pose> prev_mechs;
  std::unique_ptr<ReelStyle> style;
  std::optional<ReplayWorld> world;
  std::optional<ReplayWorld> ahead_world;
  std::uint64_t index = 0;
  double speed = 0.0;
  std::uint64_t revision = 0;
  std::vector<HighlightClip> highlights;
  std::vector<std::pair<std::uint64_t, std::vector<SmokePuff>>> ahead_smoke;
  std::vector<SmokePuff> smoke;
  std::vector<WorldEvent> events;  // sound and effect events since the match flow took them
  std::vector<Vec3> subjects;
  std::vector<std::uint8_t> votes;  // 2: no vote
  std::vector<SharedEdit> edits;
  std::optional<std::pair<std::uint64_t, float>> last_vote;
  float timer = 0.0f;
  float fraction = 0.0f;
  float fade = 1.0f;
  float play_time = 0.0f;
  float aspect = 16.0f / 9.0f;
  Vec3 player_point{0.0f};
  Vec3 subject_point{0.0f};
  float shown = 0.0f;
  Phase phase = Phase::Loading;
  bool diverged = false;
  bool paused = false;
  bool overlay_hidden = false;  // the reel overlay's hold hides it

 private:
  void load(const HighlightClip& h);
  void play(const HighlightClip& h, float dt);
  void begin_shot();
  void after_tick(const HighlightClip& h);
  void frame(const HighlightClip& h, float dt);
  ShotContext context() const;
  void ahead_step();
};

// The world's smoke, puff by puff, for the cameras' sight tests.
std::vector<SmokePuff> smoke_puffs(const World& world);
// Entry i is 1 below n, clamp(x, 0, 1) at n and 0 above.
std::vector<float> fill_levels(std::size_t count, std::size_t n, float x);
float smoothstep(float a, float b, float x);

}  // namespace kor::replay
