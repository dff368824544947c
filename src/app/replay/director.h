#pragma once
// The replay director: for every highlight of a reel it re-simulates the highlight in a world of
// its own, scores 138 camera candidates every tenth of a second, once for landscape and once for
// portrait pictures, and edits the scores into cuts. The work runs on a worker thread (inline in
// the frame when the thread cannot run) and each finished edit is published, immutable, to the
// player through a slot list.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/replay/lift_points.h"
#include "app/replay/player.h"
#include "app/replay/visibility.h"
#include "sim/core/highlight.h"
#include "sim/core/replay.h"

namespace kor::replay {

// The kinds of camera shot a candidate uses, in their stored order.
enum class Shot : std::uint8_t { Wide, Track, Reverse, Low, Long, Hero, Crane, Orbit, Behind };
inline constexpr std::size_t kShotCount = 9;
std::string_view shot_name(Shot shot);

// One camera candidate: a shot kind, the side of the line of action, a distance factor, a turn of
// the eye about its target and an extra height.
struct Cand {
  Shot shot = Shot::Wide;
  float side = 1.0f;
  float scale = 1.0f;
  float turn = 0.0f;
  float lift = 0.0f;
  bool operator==(const Cand&) const = default;
};
// "Cand { shot: Wide, side: 1.0, scale: 1.0, turn: 0.0, lift: 0.0 }"
std::string cand_debug(const Cand& cand);

// A candidate's camera at every sample.
struct CandTrack {
  std::vector<Vec3> eyes;
  std::vector<Vec3> targets;
  std::vector<float> fov_landscape;
  std::vector<float> fov_portrait;
  std::vector<std::uint8_t> clear;  // 1: the camera stood somewhere usable
  bool operator==(const CandTrack&) const = default;
};

// One candidate at one sample in one framing.
struct ShotSample {
  float score = 0.0f;
  std::uint8_t spoiled = 0;
  std::uint8_t too_wide = 0;
  std::uint8_t off_centre = 0;
  bool operator==(const ShotSample&) const = default;
};

// One shot of an edit: candidate `cand` over the samples [start, end).
struct Cut {
  std::vector<std::uint64_t> alternates;  // at most four, best first
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::uint64_t cand = 0;
  bool operator==(const Cut&) const = default;
};

using HiddenCounts = std::array<std::uint32_t, replay_director::kHiddenByCount>;

// A highlight's published edit; never changed once published.
struct HighlightEdit {
  std::vector<Cand> cands;
  std::vector<CandTrack> tracks;
  std::array<std::vector<Cut>, 2> cuts;  // landscape, portrait
  std::uint64_t cand_count = 0;
  std::uint64_t sample_count = 0;
  std::array<HiddenCounts, 2> hidden_by{};
  std::array<float, 4> shares{};  // relaxed landscape, portrait; hidden landscape, portrait
  std::uint32_t evaluations = 0;
  float evaluate_seconds = 0.0f;
  float stepping_seconds = 0.0f;
  std::array<bool, 2> relaxed{};
  std::uint64_t first_tick = 0;
};

// A damped follow of one point from sample to sample.
struct PointSpring {
  Vec3 position{0.0f};
  Vec3 velocity{0.0f};
  bool reset = true;
};

struct EditState;

// Everything one highlight's direction works on, owned by one thread at a time.
struct HighlightJob {
  HighlightJob();
  ~HighlightJob();
  HighlightJob(HighlightJob&&) noexcept;
  HighlightJob& operator=(HighlightJob&&) noexcept;

  std::optional<ReplayWorld> world;  // none only in jobs made up by tests
  HighlightClip highlight;
  HighlightMoment key;
  glm::vec2 line{0.0f, 1.0f};  // (x, z) from the subject toward the key moment
  glm::vec2 side_axis{-1.0f, 0.0f};
  glm::vec2 travel{0.0f, 1.0f};
  bool structural = false;
  std::vector<replay_director::LiftPoint> lift_points;
  std::vector<Vec3> building_points;
  std::vector<Cand> cands;
  std::uint64_t cand_count = 0;
  std::vector<CandTrack> tracks;
  std::array<std::vector<std::vector<ShotSample>>, 2> samples;  // per framing, per candidate
  std::vector<std::uint64_t> sample_ticks;
  std::uint64_t sample_count = 0;
  std::vector<SmokePuff> smoke;
  std::vector<Shot> history;
  std::array<HiddenCounts, 2> hidden_by{};
  std::array<float, 4> shares{};
  std::uint32_t evaluations = 0;
  float evaluate_seconds = 0.0f;
  float stepping_seconds = 0.0f;
  std::array<bool, 2> relaxed{};
  std::vector<std::vector<Cut>> cut_lists;
  std::unique_ptr<EditState> edit_state;
  std::optional<replay_director::TreeGrid> tree_grid;  // built at the first sample
  std::array<PointSpring, 3> springs;  // player, focus, mid
  std::optional<std::chrono::steady_clock::time_point> started;
};

}  // namespace kor::replay

namespace kor::replay_director {

using replay::Cand;
using replay::HighlightEdit;
using replay::HighlightJob;
using replay::SharedEdit;
using replay::Shot;
using Clock = std::chrono::steady_clock;
using Deadline = std::optional<Clock::time_point>;

// The slot list the worker publishes into; `failed` is raised when the worker ended on an error.
struct Slots {
  std::mutex mutex;
  std::vector<SharedEdit> slots;
  bool failed = false;
};

class Director {
 public:
  Director(std::vector<HighlightClip> highlights, const std::vector<SharedEdit>& prior);
  ~Director();
  Director(const Director&) = delete;
  Director& operator=(const Director&) = delete;

  // Inline work within the budget; nothing while the worker owns the work.
  void step(std::chrono::nanoseconds budget);
  bool threaded() const { return threaded_; }
  const std::vector<Shot>& history() const { return history_; }

  // Set before construction by tests: the worker thread is not started.
  static inline std::atomic<bool> refuse_threads{false};

  std::optional<std::pair<std::uint64_t, HighlightJob>> job;
  std::vector<HighlightClip> highlights;  // kept for the inline path, also while a worker runs
  std::shared_ptr<Slots> edits;
  std::shared_ptr<std::atomic<bool>> cancel;

 private:
  void fall_back();

  std::vector<Shot> history_;
  bool threaded_ = false;
};

SharedEdit cut_at(const Director& director, std::uint64_t index);
std::vector<SharedEdit> results(const Director& director);
// The worker thread's body; `history` and `highlights` are its own copies.
void worker(std::vector<HighlightClip> highlights, std::vector<Shot> history, std::shared_ptr<Slots> edits,
            std::shared_ptr<std::atomic<bool>> cancel);

// The stages of one highlight.
HighlightJob prepare(const HighlightClip& highlight, std::vector<Shot> history);
bool evaluate(HighlightJob& job, Deadline deadline);
bool edit(HighlightJob& job, Deadline deadline);
HighlightEdit finish(HighlightJob job);
void log_summary(std::uint64_t index, const HighlightClip& highlight, const HighlightEdit& edit);
// The summary line, as log_summary writes it, and the debug lines of finish.
std::string summary_line(std::uint64_t index, const HighlightClip& highlight, const HighlightEdit& edit);
std::string edit_debug_lines(const HighlightClip& highlight, const HighlightEdit& edit);

// The candidate table: 69 per side, 138 in all.
std::vector<Cand> candidate_table();
// The heaviest moment, NaN weights never winning and the later moment winning a tie; in a
// multi-kill, the last moment about a mech when there is one.
const HighlightMoment& key_event(const HighlightClip& highlight);
float shot_bias(const HighlightJob& job, std::uint64_t cand, std::uint64_t sample);

// The candidate cameras.
Vec3 spring_step(replay::PointSpring& spring, Vec3 target, float w);
struct ShotPoints {
  Vec3 key{0.0f};     // the key moment's point
  Vec3 player{0.0f};  // smoothed player, focus and mid points
  Vec3 focus{0.0f};
  Vec3 mid{0.0f};
  glm::vec2 travel{0.0f, 1.0f};
  std::optional<Vec3> lift;
  float since_key = 0.0f;
  float progress = 0.0f;
};
std::pair<Vec3, Vec3> shot_camera(const World& world, const Cand& cand, glm::vec2 line, glm::vec2 side_axis,
                                  const ShotPoints& points);

// NaN below everything, then the order of IEEE totalOrder.
bool nan_low_less(float a, float b);

}  // namespace kor::replay_director
