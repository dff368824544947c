#pragma once
// Replays re-run the simulation rather than play back pictures. A tick input takes
// effect the same way live and in a replay; a highlight clip re-simulates from its
// keyframe with the recorded wind; a stored run is fed back to a fresh world with
// its checkpoints compared along the way.
//
// Names used elsewhere for the same things:
//   replay_winds / replay_blend  = Air::snapshot_a, snapshot_b / Air::snapshot_blend
//   the replay's highlights      = replay::sorted_events
#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.h"
#include "sim/core/highlight.h"
#include "sim/core/runlog.h"
#include "sim/core/tick_input.h"
#include "sim/core/world.h"

namespace kor {

struct Recorder;

namespace replay {
inline constexpr std::uint64_t kClearEvery = 150;  // the recorder's keyframe cadence
inline constexpr float kMinScore = 8.0f;           // clips below this are not shown

// Applies one scripted event before the step; unknown kinds change nothing.
void apply_event(const TickEvent& event, World& world);
// Camera, detail and speeds copied in, heat cleared, the event, then one tick.
void apply_and_step(const TickInput& input, World& world);
}  // namespace replay

// A world re-simulating one highlight clip from its keyframe.
struct ReplayWorld {
  World world;
  std::vector<TickInput> inputs;  // the first is for the keyframe's tick
  std::vector<WindEntry> winds;   // in tick order
  std::uint64_t tick = 0;         // the next tick to simulate
  std::uint64_t first_tick = 0;   // the keyframe's

  // Simulates the next recorded tick with the wind of the recording; false, with
  // nothing changed, once the inputs are used up.
  bool step();
};

// Feeds a stored run's inputs to a world and notes where it stops agreeing with
// the recording. Divergence is data, not an error.
struct Playback {
  std::uint64_t diverged = 0;  // 0 or 1; once set it stays
  std::uint64_t diverged_at = 0;
  std::vector<TickInput> inputs;
  std::vector<Checkpoint> checks;
  std::size_t check_cursor = 0;
  std::uint64_t position = 0;  // the next input to hand out

  // The decoded inputs and the checkpoints of a log, or its decoding error.
  static Result<Playback> of(const RunLog& log);
};

namespace replay {

// A replay of a finished clip: its keyframe world copied out, inputs and shared winds.
ReplayWorld snapshot(const HighlightClip& clip);
// After a keyframe is put back into a world: the renderer's air, ground, city and
// sand start afresh.
void mark_restored(World& world);
// The replay's time scale at a play position in ticks: 0.82, dipping around moments.
double playback_speed(const HighlightClip& clip, double tick);
// Copies of the finished clips worth showing, lowest score first.
std::vector<HighlightClip> sorted_events(const Recorder& recorder);

}  // namespace replay

namespace playback {
// The next stored input for `world`, after the checkpoint test; none at the end.
std::optional<TickInput> next_input(Playback& playback, World& world);
// Whether the world agrees with a stored checkpoint (a stored state of 0 is not compared).
bool agrees(const Checkpoint& stored, const World& world);
}  // namespace playback

}  // namespace kor
