/*
 * Holds the six contract definitions as a table built at compile time, and starts or looks up the
 * running one. Small builders turn triggers and bearings into ContractStage records, the stage
 * arrays gather these, and make_defs joins each array with its win rule and goals. At run time,
 * new_state sizes a ContractState to the chosen definition, begin installs it in the world, and
 * running finds the definition again through the stored index. The definitions never change;
 * progress lives in World::contract.
 */
#include "sim/core/contract.h"

#include <fmt/core.h>

#include "base/error.h"
#include "sim/core/world.h"

namespace kor::contract {
namespace {

using enum BotKind;

// Carries a trigger's values until stage() copies them into the fields its kind uses. The builders
// take the stage number first, but here the time comes first.
struct Trigger {
  StageTrigger kind;
  float at = 0.0f;
  std::uint32_t after = 0;
  float zone_at = 0.0f;
};
constexpr Trigger at_zone_time(float s) { return {StageTrigger::AtZoneTime, s}; }
constexpr Trigger at_clock(float s) { return {StageTrigger::AtClock, s}; }
constexpr Trigger after_stage(std::uint32_t stage, float s) { return {StageTrigger::AfterStage, s, stage}; }
// `s` after the stage is cleared, or once the zone time reaches `zone`.
constexpr Trigger after_or_zone(std::uint32_t stage, float s, float zone) {
  // after_or_zone(0, 4, 10) means 4 s after stage 0 is cleared, or zone time 10, whichever comes
  // first.
  return {StageTrigger::AfterStageOrZoneTime, s, stage, zone};
}

// Values a mode doesn't use stay 0 or empty.
struct Bearing {
  BearingMode mode;
  float deg = 0.0f;
  std::span<const float> list{};
};
constexpr Bearing heading() { return {BearingMode::Heading}; }
constexpr Bearing flanks() { return {BearingMode::Flanks}; }
constexpr Bearing fixed(float deg) { return {BearingMode::Fixed, deg}; }
constexpr Bearing listed(std::span<const float> list) { return {BearingMode::List, 0.0f, list}; }

constexpr ContractStage stage(Trigger t, Bearing b, std::span<const BotKind> kinds, float lo, float hi) {
  ContractStage s;
  s.trigger = t.kind;
  s.at = t.at;
  // The stage number goes to after or after2 depending on the trigger. The unused one stays 0,
  // which is also a valid stage number, so check the trigger before reading either.
  if (t.kind == StageTrigger::AfterStage) s.after = t.after;
  if (t.kind == StageTrigger::AfterStageOrZoneTime) {
    s.after2 = t.after;
    s.zone_at = t.zone_at;
  }
  s.bearing_mode = b.mode;
  s.bearing_deg = b.deg;
  s.bearings_deg = b.list;
  s.kinds = kinds;
  s.min_dist = lo;
  s.max_dist = hi;
  return s;
}

// The kind is stored for all counters but matters only for the per-kind ones; elsewhere the
// default is just filler.
constexpr Goal counter_at_least(std::uint8_t counter, std::uint32_t n, BotKind kind = Standard) {
  return {GoalKind::CounterAtLeast, counter, static_cast<std::uint8_t>(kind), Threshold::of_u32(n)};
}
// The threshold is stored as a float here, unlike the whole-number counts of counter_at_least.
constexpr Goal time_at_most(float s) { return {GoalKind::TimeAtMost, 0, 0, Threshold::of_f32(s)}; }

constexpr float kSouthWest[] = {250.0f, 160.0f};

// The letters give the members in order, with P for Spotter and T for Tether: kPAA is a Spotter
// and two Artillery. Stages hold only spans into these arrays, so the arrays must have static
// storage.
constexpr BotKind kA[] = {Artillery};
constexpr BotKind kB[] = {Brawler};
constexpr BotKind kH[] = {Heavy};
constexpr BotKind kS[] = {Standard};
constexpr BotKind kAA[] = {Artillery, Artillery};
constexpr BotKind kBB[] = {Brawler, Brawler};
constexpr BotKind kBS[] = {Brawler, Standard};
constexpr BotKind kHB[] = {Heavy, Brawler};
constexpr BotKind kHS[] = {Heavy, Standard};
constexpr BotKind kPS[] = {Spotter, Standard};
constexpr BotKind kSB[] = {Standard, Brawler};
constexpr BotKind kSS[] = {Standard, Standard};
constexpr BotKind kBBS[] = {Brawler, Brawler, Standard};
constexpr BotKind kBSS[] = {Brawler, Standard, Standard};
constexpr BotKind kPAA[] = {Spotter, Artillery, Artillery};
constexpr BotKind kT3[] = {Tether, Tether, Tether};
constexpr BotKind kT4[] = {Tether, Tether, Tether, Tether};

// Stage numbers in triggers are row positions, counted from 0, so inserting a row means
// renumbering the references after it. Rows 2 to 4 form a chain: each later Artillery waits 8 s
// after the one before is cleared. The first row uses the clock because zone time counts toward
// the hold.
constexpr ContractStage kRidge[] = {
    stage(at_clock(8.0f), fixed(270.0f), kSS, 70.0f, 90.0f),
    stage(after_or_zone(0, 4.0f, 10.0f), fixed(300.0f), kBS, 95.0f, 115.0f),
    stage(at_zone_time(20.0f), fixed(200.0f), kA, 150.0f, 165.0f),
    stage(after_stage(2, 8.0f), fixed(160.0f), kA, 150.0f, 165.0f),
    stage(after_stage(3, 8.0f), fixed(230.0f), kA, 150.0f, 165.0f),
    stage(at_zone_time(65.0f), listed(kSouthWest), kBSS, 100.0f, 120.0f),
    stage(at_zone_time(110.0f), fixed(300.0f), kSB, 95.0f, 115.0f),
    stage(at_zone_time(150.0f), listed(kSouthWest), kBBS, 100.0f, 120.0f),
};
// The rows bring 1 + 1 + 1 + 2 + 1 = 6 Brawlers, exactly the win target, so taking one out of a
// row also means lowering the target. Rows 1 and 2 both wait on row 0 and arrive from the same
// bearing at different distances.
constexpr ContractStage kBrawlerPack[] = {
    stage(at_zone_time(5.0f), heading(), kB, 110.0f, 125.0f),
    stage(after_stage(0, 20.0f), fixed(200.0f), kB, 130.0f, 145.0f),
    stage(after_stage(0, 20.0f), fixed(200.0f), kS, 145.0f, 160.0f),
    stage(after_or_zone(1, 20.0f, 85.0f), flanks(), kB, 130.0f, 150.0f),
    stage(after_stage(3, 22.0f), flanks(), kBB, 130.0f, 150.0f),
    stage(after_or_zone(4, 20.0f, 150.0f), heading(), kBS, 135.0f, 155.0f),
};
// Two pairs of Artillery make up the win target of 4. The second pair waits on the first being
// cleared, or on zone time 70.
constexpr ContractStage kStormFront[] = {
    stage(at_zone_time(1.0f), heading(), kAA, 140.0f, 160.0f),
    stage(at_zone_time(3.0f), heading(), kSS, 90.0f, 110.0f),
    stage(at_zone_time(40.0f), flanks(), kT4, 80.0f, 95.0f),
    stage(after_or_zone(1, 12.0f, 90.0f), flanks(), kSB, 100.0f, 120.0f),
    stage(after_or_zone(0, 6.0f, 70.0f), flanks(), kAA, 140.0f, 160.0f),
};
// The win rule counts salvage, not kills, so these rows only add pressure. They bring 3 + 4 + 4 =
// 11 Tethers, against the 4 that the goal asks to shed.
constexpr ContractStage kSalvageRights[] = {
    stage(at_zone_time(10.0f), heading(), kT3, 70.0f, 85.0f),
    stage(at_zone_time(40.0f), flanks(), kSS, 110.0f, 130.0f),
    stage(after_or_zone(0, 10.0f, 90.0f), flanks(), kT4, 80.0f, 95.0f),
    stage(at_zone_time(120.0f), heading(), kBS, 110.0f, 130.0f),
    stage(at_zone_time(170.0f), flanks(), kT4, 80.0f, 95.0f),
};
// Rows 1 and 4 bring two Artillery each, the 4 that the win rule needs.
constexpr ContractStage kEyesInTheSky[] = {
    stage(at_zone_time(1.0f), heading(), kPS, 70.0f, 90.0f),
    stage(at_zone_time(3.0f), heading(), kAA, 140.0f, 160.0f),
    stage(after_or_zone(0, 10.0f, 70.0f), flanks(), kSB, 100.0f, 120.0f),
    stage(at_zone_time(120.0f), flanks(), kSS, 100.0f, 120.0f),
    stage(after_or_zone(1, 6.0f, 90.0f), flanks(), kPAA, 140.0f, 160.0f),
};
// Rows 0, 1, 3 and 4 bring one Heavy each, matching the target of 4. They are chained by clearing,
// so quick kills bring the next Heavy sooner than its zone time.
constexpr ContractStage kIronWall[] = {
    stage(at_zone_time(1.0f), heading(), kHS, 100.0f, 120.0f),
    stage(after_or_zone(0, 12.0f, 60.0f), flanks(), kH, 100.0f, 120.0f),
    stage(at_zone_time(60.0f), flanks(), kBB, 110.0f, 130.0f),
    stage(after_or_zone(1, 15.0f, 150.0f), heading(), kHS, 100.0f, 120.0f),
    stage(after_or_zone(3, 10.0f, 210.0f), flanks(), kHB, 100.0f, 120.0f),
};

constexpr ContractDef def(std::uint8_t index, Map map, std::span<const ContractStage> stages, WinRule win,
                          BotKind win_kind, Threshold target, Goal a, Goal b) {
  ContractDef d;
  d.goal_a = a;
  d.goal_b = b;
  d.stages = stages;
  d.win = win;
  d.win_kind = win_kind;
  // The bits are a float for HoldZone and a count for the other rules. Reading the 180 s of
  // contract 0 as a count would give 1127481344.
  d.win_target = target;
  d.index = index;
  d.map = map;
  // Both flags follow from the index: contracts 2 and 4 get the first, contract 4 alone the
  // second. Reordering the table would hand them to other contracts.
  d.tough_artillery = index == 2 || index == 4 ? 1 : 0;
  d.spotter_guided = index == 4 ? 1 : 0;
  return d;
}

constexpr std::array<ContractDef, kCount> make_defs() {
  using goal_counter::kCollapses, goal_counter::kEarlySpotter, goal_counter::kKnockdowns,
      goal_counter::kOverheats, goal_counter::kRearKills, goal_counter::kSalvoDodges,
      goal_counter::kStormKills, goal_counter::kTethersShed;
  constexpr Threshold kNoneLeft = Threshold::of_u32(0);
  // Each entry's position must equal its index argument and the place of its id in kIds, because
  // lookups go by position.
  std::array<ContractDef, kCount> d = {
      def(0, Map::Valley, kRidge, WinRule::HoldZone, Standard, Threshold::of_f32(180.0f),
          {GoalKind::HullAtLeast, 0, 0, Threshold::of_f32(0.5f)}, counter_at_least(kSalvoDodges, 3)),
      def(1, Map::Valley, kBrawlerPack, WinRule::DestroyKind, Brawler, Threshold::of_u32(6),
          counter_at_least(kKnockdowns, 2, Brawler), {GoalKind::CounterAtMost, kOverheats, 0, kNoneLeft}),
      def(2, Map::Desert, kStormFront, WinRule::DestroyKind, Artillery, Threshold::of_u32(4),
          counter_at_least(kStormKills, 3), time_at_most(95.0f)),
      def(3, Map::Desert, kSalvageRights, WinRule::Salvage, Standard, Threshold::of_u32(3),
          counter_at_least(kTethersShed, 4), time_at_most(65.0f)),
      def(4, Map::City, kEyesInTheSky, WinRule::DestroyKind, Artillery, Threshold::of_u32(4),
          counter_at_least(kEarlySpotter, 1), time_at_most(80.0f)),
      def(5, Map::City, kIronWall, WinRule::DestroyKind, Heavy, Threshold::of_u32(4),
          counter_at_least(kRearKills, 1, Heavy), counter_at_least(kCollapses, 3)),
  };
  // Only the hold contract has a zone and a grace time; the others keep an empty zone.
  d[0].zone = ContractZone{129.0f, 155.0f, 18.0f};
  d[0].grace = 10.0f;
  return d;
}

constexpr std::array<ContractDef, kCount> kDefs = make_defs();

}  // namespace

std::span<const ContractDef, kCount> defs() { return kDefs; }

// Gives null both without a contract and for an index outside the table. The pointer leads into
// static data, so it outlives the contract.
const ContractDef* running(const World& w) {
  return w.contract && w.contract->index < kCount ? &kDefs[w.contract->index] : nullptr;
}

float fraction(const World& w) { return w.contract ? w.contract->spotted : 0.0f; }

// Ids must match exactly. An unknown one gives kNone, which new_state rejects, so callers have to
// check for it before begin.
std::uint8_t index_of(std::string_view id) {
  for (std::size_t i = 0; i < kCount; ++i)
    if (kIds[i] == id) return static_cast<std::uint8_t>(i);
  return kNone;
}

ContractState new_state(std::uint8_t index) {
  if (index >= kCount) panic(fmt::format("contract: index {} out of range", index));
  ContractState s;
  const std::size_t n = kDefs[index].stages.size();
  // Both lists get one entry per stage, so a stage number indexes them directly. The new entries
  // are an empty optional, meaning not arrived, and a status of 0.
  s.stage_ids.resize(n);
  s.stage_status.resize(n);
  s.index = index;
  return s;
}

void begin(World& w, std::uint8_t index) {
  // Built before the world is touched, so a bad index panics with the old run still in place.
  ContractState state = new_state(index);
  // The full reset of a wave run also zeroes the run counters, so a contract begun
  // on a world that has been played starts its goals from nothing.
  w.clear_enemies();
  w.run_phase = RunPhase::Wave;
  w.wave_countdown = 0.0f;
  // Replaces the state of any earlier contract as a whole, so none of its counters carry over.
  w.contract = std::move(state);
}

}  // namespace kor::contract
