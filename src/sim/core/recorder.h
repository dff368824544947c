#pragma once
// Recorder: follows a run tick by tick and keeps what the replay needs: shared
// keyframe copies of the world, the recent inputs, wind snapshots, the player's
// trail and the highlight clips, and it owns the run's log.
//
// Per tick the match flow calls `record` before the input is applied and
// `record_tick_samples` after the step; both see the same `tick`.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <vector>

#include "sim/core/highlight.h"
#include "sim/core/runlog.h"
#include "sim/core/tick_input.h"

namespace kor {

struct World;

namespace recorder {
inline constexpr std::uint64_t kKeyframeEvery = 150;
inline constexpr std::size_t kKeyframesHeld = 2;
inline constexpr std::size_t kInputsHeld = 1200;  // 20 s
inline constexpr std::uint64_t kWindEvery = 20;
inline constexpr std::uint64_t kTrailEvery = 30;
inline constexpr std::uint64_t kTrailSpan = 1200;
}  // namespace recorder

struct Recorder {
  std::deque<Keyframe> keyframes;  // oldest first
  std::deque<TickInput> inputs;    // oldest first; the first is for `first_tick`
  std::vector<HighlightClip> clips;     // open
  std::vector<HighlightClip> finished;  // at most highlight::kMaxFinished
  std::vector<StompMark> stomped;
  std::deque<TrailPoint> trail;
  std::deque<IntensitySample> samples;  // one per input, dropped with it
  std::deque<WindEntry> winds;
  std::optional<RunLog> log;  // absent when the run keeps none
  std::uint64_t tick = 0;     // the tick being recorded
  std::uint64_t first_tick = 0;
  std::uint32_t finished_count = 0;
  float last_hull = std::numeric_limits<float>::quiet_NaN();
  std::uint8_t force_keyframe = 0;

  // Before the tick's input is applied. Keyframe ticks drop the world's physics
  // engine, which the replay drops at the same ticks.
  void record(World& world, const TickInput& input);
  // After the step; the world's events from `first_event` on are this tick's.
  void record_tick_samples(const World& world, std::size_t first_event);
  // Finishes one clip into `finished`, or drops it when the rings no longer cover it.
  void collect_events(HighlightClip clip);
  // At the end of a run: every open clip finishes at the current tick.
  void drain_events();
  // Starts recording afresh from the current tick; the log stops as "rebase".
  void rebase();

  // The intensity sample of a tick, when the ring still has one.
  const IntensitySample* sample_at(std::uint64_t t) const;

 private:
  void open_clip(const World& world, const HighlightMoment& m);
  void extend_busy_clips();
};

}  // namespace kor
