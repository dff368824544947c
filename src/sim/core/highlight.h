#pragma once
// Highlights: the moments of a run worth showing again (a kill, a collapse, a near
// miss), grouped into scored clips. A finished clip carries its keyframe, inputs,
// wind snapshots, trail and intensity samples, so the replay can re-simulate and
// film it without the live world.
//
// Names used elsewhere for the same things:
//   Highlight                               = HighlightClip
//   HighlightEvent                          = HighlightMoment
//   Highlight::events                       = HighlightClip::moments
//   Highlight::checkpoints (player places)  = HighlightClip::trail
//   Highlight::keyframes (tick, snapshot)   = HighlightClip::winds
//   Highlight::run_time                     = HighlightClip::run_clock
//   HighlightEvent::subject_kind / mech     = HighlightMoment::killed / value
//   HighlightEvent::point                   = HighlightMoment::position
//   Highlight::chain                        = HighlightClip::kind_count
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sim/weather/air.h"
#include "sim/core/tick_input.h"
#include "sim/common/transform.h"
#include "sim/common/world_event.h"

namespace kor {

struct World;

// Shared by the recorder, the replay's pacing and its kill feed; the order is stored.
enum class HighlightKind : std::uint8_t {
  Kill, MultiKill, BackKill, DashKill, Spotter, Crushed, Stomp, Collapse, Topple, CraneDrop,
  CarChain, Dodge, CloseCall, Sank, Felled, Lightning, Kick, Lava, Eruption, BridgeDown, Fell,
  TearFree, Knockdown,
};
inline constexpr std::size_t kHighlightKindCount = 23;

// A shared, immutable copy of the whole world (its event list empty) and its tick.
struct Keyframe {
  std::shared_ptr<const World> world;
  std::uint64_t tick = 0;
};

struct HighlightMoment {  // 40 bytes (3 of them tail padding)
  std::uint32_t killed = 0;  // 1 when a mech's death made it
  std::uint32_t value = 0;   // the dead mech's id; else the event's value word (a count, an id, f32 bits)
  std::uint64_t tick = 0;
  Vec3 position{0.0f};
  float weight = 0.0f;
  float distance = 0.0f;  // m from the player's body point, or by how much a miss missed
  HighlightKind kind = HighlightKind::Kill;

  bool operator==(const HighlightMoment&) const = default;
};
static_assert(sizeof(HighlightMoment) == 40);

// How much is going on around the player in one tick.
struct IntensitySample {
  float motion = 0.0f;
  float threat = 0.0f;
  float hurt = 0.0f;
  bool operator==(const IntensitySample&) const = default;
};

struct TrailPoint {
  std::uint64_t tick = 0;
  Vec3 position{0.0f};
  bool operator==(const TrailPoint&) const = default;
};

struct WindEntry {
  std::uint64_t tick = 0;
  air::SharedSnapshot snapshot;
};

// A brawler whose stomp the player got away from, remembered for a later kill.
struct StompMark {
  std::int32_t mech_id = 0;
  std::uint64_t tick = 0;
};

struct HighlightClip {
  std::vector<HighlightMoment> moments;
  std::vector<TickInput> inputs;         // keyframe tick up to `end`, filled on finishing
  std::vector<TrailPoint> trail;         // filled on finishing
  std::vector<IntensitySample> samples;  // one per input, zeros where the ring had none
  std::vector<WindEntry> winds;
  Keyframe keyframe;
  std::uint64_t start = 0;  // never before the keyframe
  std::uint64_t end = 0;    // the clip covers the ticks before it
  std::int32_t kills = 0;
  std::int32_t kind_count = 1;
  float score = 0.0f;
  float base_score = 0.0f;
  float motion_bonus = 0.0f;  // 0 until finished
  float action_bonus = 0.0f;
  std::uint32_t wave = 0;  // when the clip opened
  float run_clock = 0.0f;
  HighlightKind kind = HighlightKind::Kill;

  // Appends a moment and scores the clip again; the end moves to 150 ticks past it.
  void add_moment(const HighlightMoment& m);
  // The motion and action bonuses over the samples from `start` to `end`.
  void score_samples();
  // The heaviest moment (the later on a tie); in a multi-kill the last death.
  const HighlightMoment* key_moment() const;
};

namespace highlight {

inline constexpr std::uint64_t kTail = 150;        // a clip runs on past its last moment
inline constexpr std::uint64_t kGrace = 120;       // an open clip finishes this long after its end
inline constexpr std::uint64_t kMaxJoinSpan = 540;  // a moment joins no clip it would stretch past this
inline constexpr std::uint64_t kMaxLength = 720;    // busy play extends a clip up to this
inline constexpr std::uint64_t kBusyWindow = 24;
inline constexpr std::uint64_t kStompMemory = 480;
inline constexpr std::size_t kMaxFinished = 5;

inline float activity(const IntensitySample& s) { return 0.5f * s.motion + s.threat + s.hurt; }

// What a moment rule reads of the recorder and the player at the tick.
struct MomentContext {
  std::uint64_t tick = 0;
  bool player_alive = false;
  Vec3 body_point{0.0f};  // the player's
  bool in_action = false;  // the player is dashing or has just dashed
  bool slowmo = false;     // the last recorded input asked for slow motion
  std::vector<StompMark>* stomped = nullptr;  // a dodged stomp is added here
};

// The moment one world event makes, if any.
std::optional<HighlightMoment> moment_of(const WorldEvent& e, const MomentContext& ctx);

// Whether the player is dashing or dashed less than 0.5 s ago.
bool in_action(const World& w);
// The player's intensity this tick; `last_hull` is the player's hull a tick ago.
IntensitySample sample_of(const World& w, float last_hull);

}  // namespace highlight
}  // namespace kor
