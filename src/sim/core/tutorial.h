#pragma once
// The training run's simulation side: its progress record in the world, the log of
// the player's shots it may keep, and its start.
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "sim/common/transform.h"

namespace kor {

struct World;

enum class TutorialStage : std::uint8_t { Intro = 0, Walk, Run, Aim, Fire, Salvo, Dodge, Jump, Jet, Done };

struct TutorialProgress {
  std::vector<std::int32_t> dummies;  // the stage's dummies, by slot
  float kill_due = 0.0f;              // a total_time: when kill_list is blown up
  std::optional<std::vector<std::int32_t>> kill_list;
  std::optional<std::int32_t> gunner;  // the artillery dummy of the dodge lesson
  float stage_time = 0.0f;             // s in the current stage
  float total_time = 0.0f;             // s since the training began
  std::uint32_t dodges = 0;            // the gunner's shells dodged
  std::uint32_t shelled = 0;           // the gunner's shells that came within 9 m
  float progress_time = 0.0f;          // s: run time, or the aim hold time
  std::uint32_t rocket_hits_at_start = 0;
  float next_salvo_at = 0.0f;          // a total_time
  float respawn_timer = 0.0f;          // s since a dummy went missing
  float dummy_hint_at = -std::numeric_limits<float>::infinity();  // a total_time
  float step_started = 0.0f;           // the stage_time the sub-step began
  float quiet_time = 0.0f;             // s the co-pilot has been silent in this sub-step
  std::uint16_t skipped = 0;           // bit s: stage s was skipped
  std::uint8_t skip_held = 0;
  std::uint8_t fuel_hint_given = 0;
  TutorialStage stage = TutorialStage::Intro;
  std::uint8_t step = 0;               // sub-step 0 or 1

  bool operator==(const TutorialProgress&) const = default;
};

// What a shot's trace struck: a segment hit without its point and direction.
struct TraceInfo {  // 24 bytes
  std::uint8_t kind = 255;
  std::uint8_t part = 0;
  std::uint32_t info0 = 0;
  std::uint32_t info1 = 0;
  std::uint32_t info2 = 0;
  std::uint64_t info3 = 0;

  bool operator==(const TraceInfo&) const = default;
};
static_assert(sizeof(TraceInfo) == 24);

// One counted shot of the player, as the tutorial logs it.
struct ShotRecord {
  std::vector<std::int32_t> hits;  // ids of the mechs it hit
  TraceInfo hit{};
  std::uint32_t shot = 0;
  Vec3 end{0.0f};
  std::uint8_t guided = 0;

  bool operator==(const ShotRecord&) const = default;
};

namespace tutorial {

// Clears the bots and the run state, puts a fresh player at the start and begins
// the training at its first stage.
void begin(World& w);

// The dummy the firing stage has the player shoot at: its first, while the stage runs.
std::optional<std::int32_t> target(const World& w);

}  // namespace tutorial
}  // namespace kor
