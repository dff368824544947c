#pragma once
// Contracts: six scripted missions. Each has a static definition (its stages of
// bots, win rule and two goals) and, while it runs, a ContractState in the world.
//
// Other names met for the same things:
//   contract::ids               = contract::index_of (the id texts are contract::kIds)
//   a stage's "+ s" value       = ContractStage::at
//   a stage's "or" value        = ContractStage::zone_at
//   ContractDef::long_sight     = ContractDef::tough_artillery (flag B)
//   ContractDef::walking_fire   = ContractDef::spotter_guided (flag A)
//   World::contract_fraction    = contract::fraction
#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/mech/loadout.h"
#include "sim/common/map.h"

namespace kor {

struct World;

// A 32-bit threshold that is an f32 for some rules and a u32 count for others.
struct Threshold {
  std::uint32_t bits = 0;

  static constexpr Threshold of_f32(float v) { return {std::bit_cast<std::uint32_t>(v)}; }
  static constexpr Threshold of_u32(std::uint32_t v) { return {v}; }
  constexpr float f32() const { return std::bit_cast<float>(bits); }
  constexpr std::uint32_t u32() const { return bits; }
};

enum class GoalKind : std::uint8_t { HullAtLeast = 0, TimeAtMost = 1, CounterAtLeast = 2, CounterAtMost = 3 };

// Counters a goal may read.
namespace goal_counter {
inline constexpr std::uint8_t kSalvoDodges = 0;
inline constexpr std::uint8_t kOverheats = 1;
inline constexpr std::uint8_t kKnockdowns = 2;  // by counter_index
inline constexpr std::uint8_t kStormKills = 3;
inline constexpr std::uint8_t kTethersShed = 4;
inline constexpr std::uint8_t kRearKills = 5;  // by counter_index
inline constexpr std::uint8_t kFelledKills = 6;
inline constexpr std::uint8_t kTimesShelled = 7;
inline constexpr std::uint8_t kEarlySpotter = 8;
inline constexpr std::uint8_t kCollapses = 9;
}  // namespace goal_counter

struct Goal {
  GoalKind kind = GoalKind::HullAtLeast;
  std::uint8_t counter = 0;
  std::uint8_t counter_index = 0;  // a BotKind, for the two per-kind counters
  Threshold threshold;             // f32 for hull and time, u32 for counters
};

enum class StageTrigger : std::uint32_t { AtZoneTime = 0, AfterStage = 1, AfterStageOrZoneTime = 2, AtClock = 3 };
enum class BearingMode : std::uint32_t { Heading = 0, Fixed = 1, List = 2, Flanks = 3 };

struct ContractStage {
  StageTrigger trigger = StageTrigger::AtZoneTime;
  float at = 0.0f;           // s
  std::uint32_t after = 0;   // stage index, for AfterStage
  float zone_at = 0.0f;      // s, for AfterStageOrZoneTime
  std::uint32_t after2 = 0;  // stage index, for AfterStageOrZoneTime
  BearingMode bearing_mode = BearingMode::Heading;
  float bearing_deg = 0.0f;
  std::span<const float> bearings_deg;
  std::span<const BotKind> kinds;  // one per member
  float min_dist = 0.0f, max_dist = 0.0f;  // m
};

struct ContractZone {
  float x = 0.0f, z = 0.0f, radius = 0.0f;
};

enum class WinRule : std::uint8_t { HoldZone = 0, DestroyKind = 1, Salvage = 2 };

struct ContractDef {
  std::optional<ContractZone> zone;
  Goal goal_a, goal_b;
  std::span<const ContractStage> stages;
  WinRule win = WinRule::HoldZone;
  BotKind win_kind = BotKind::Standard;
  Threshold win_target;   // s for HoldZone, a count otherwise
  float grace = 0.0f;     // s out of the zone allowed after first entering it
  std::uint8_t spotter_guided = 0;
  std::uint8_t tough_artillery = 0;
  std::uint8_t index = 0;
  Map map = Map::Valley;

  // Artillery alerts and shells from farther out.
  constexpr bool long_sight() const { return tough_artillery != 0; }
  // Shells walk in on the player as the spotter meter fills.
  constexpr bool walking_fire() const { return spotter_guided != 0; }
};

struct StageStatus {
  std::uint32_t status = 0;  // 1 once cleared
  float clock = 0.0f;        // contract time it was cleared
  bool operator==(const StageStatus&) const = default;
};

// The running contract.
struct ContractState {
  std::vector<std::optional<std::vector<std::int32_t>>> stage_ids;  // the bots of each arrived stage
  std::vector<StageStatus> stage_status;
  std::array<std::uint32_t, kBotKindCount> knockdowns{};  // kicked to the ground by the player
  std::array<std::uint32_t, kBotKindCount> rear_kills{};
  float clock = 0.0f;         // s
  float zone_time = 0.0f;     // s toward the zone; the clock for contracts without a hold
  float outside_time = 0.0f;  // s out of the zone since last leaving it
  std::uint32_t measure = 0;  // the last DestroyKind or Salvage count
  std::uint32_t overheats = 0;
  float hull_left = 0.0f;     // 0..1, at the end
  float lull = 0.0f;          // s without a living contract bot
  std::uint32_t storm_kills = 0;
  std::uint32_t tethers_shed = 0;
  std::uint32_t felled_kills = 0;
  std::uint32_t times_shelled = 0;
  std::uint32_t collapses = 0;
  float spotted = 0.0f;       // 0..1, the spotter meter
  std::uint32_t salvo_count = 0;
  std::uint16_t medals = 0;   // bit n: Medal n
  std::uint8_t entered_zone = 0, won = 0, zone_lost = 0, any_kill = 0, early_spotter = 0;
  std::uint8_t index = 0;

  bool operator==(const ContractState&) const = default;
};

namespace contract {

inline constexpr std::size_t kCount = 6;
inline constexpr std::uint8_t kNone = 255;
inline constexpr std::array<std::string_view, kCount> kIds = {
    "valley.hold-the-ridge", "valley.brawler-pack", "desert.storm-front",
    "desert.salvage-rights", "city.eyes-in-the-sky", "city.iron-wall"};

std::span<const ContractDef, kCount> defs();
// The index of a contract id, or kNone.
std::uint8_t index_of(std::string_view id);
// A fresh state: no stage arrived, every counter 0.
ContractState new_state(std::uint8_t index);
// The running contract's definition, or none.
const ContractDef* running(const World& w);
// The running contract's spotter meter (0..1) that walks a guided barrage in; 0 without one.
float fraction(const World& w);
// Clears the bots and the run state and starts the contract in the Wave phase.
void begin(World& w, std::uint8_t index);

// Whether a goal is met; `dodges` is the run's salvo-dodge count.
bool goal_met(const ContractState& s, const Goal& g, std::uint32_t dodges);
// A goal's current value and its target.
std::pair<float, float> goal_value(const ContractState& s, const Goal& g, std::uint32_t dodges);
// The win rule's progress for display: (current, target).
std::pair<float, float> objective(const ContractState& s);

// Tick stage in place of the wave step while a contract runs: the clock, the zone,
// the stages' arrivals and clearing, the lull, the win rule and the end.
void step(World& w);
// Tick stage at the end of the tick: the counters and medals over the events
// appended since `from`.
void count_events(World& w, std::size_t from);

}  // namespace contract
}  // namespace kor
