// The running contract: its step in place of the wave step, the arrival of its
// stages, and the counters read from the tick's events. Every random draw comes
// from the world generator in the order written, so a recorded contract replays.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "base/error.h"
#include "sim/core/clear_ground.h"
#include "sim/core/contract.h"
#include "sim/core/waves.h"
#include "sim/core/world.h"

namespace kor::contract {
namespace {

constexpr float kDegToRad = kPi / 180.0f;
constexpr float kLullLimit = 8.0f;      // s without a contract bot before a stage is hurried
constexpr float kHurryWindow = 40.0f;   // s: how far ahead a stage may be brought forward
// Limit on both coordinates of a spawn point that had to be placed without finding clear ground.
constexpr float kFallbackEdge = 215.0f;
// Holds the bits 0 to 7 once each. A bit left out of this list would still be set in the medals by
// award, but without an event to announce it.
constexpr std::array<std::uint8_t, 8> kMedalOrder = {7, 6, 1, 3, 2, 5, 0, 4};
// Indexed by the value of BotKind, so the order must follow the enum. A kind past the listed
// values would get a hull of 0, because the rest of the array is zero-filled.
constexpr std::array<float, kBotKindCount> kStageHulls = {210.0f, 110.0f, 130.0f, 260.0f, 32.0f, 24.0f};
constexpr float kToughArtilleryHull = 208.0f;

// An id that is no longer in w.mechs counts as dead, just like a mech whose alive flag is off.
// Clearing a stage and counting kills both rely on this.
bool lives(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.alive && m.id == id) return true;
  return false;
}

// False for an empty list, so a stage that spawned nothing counts as cleared at the next check.
bool any_lives(const World& w, const std::vector<std::int32_t>& ids) {
  return std::any_of(ids.begin(), ids.end(), [&](std::int32_t id) { return lives(w, id); });
}

std::uint32_t kind_bit(BotKind k) { return 1u << static_cast<unsigned>(k); }

// Sets the bits and raises one event per bit that is new, in the medal order.
void award(World& w, ContractState& s, std::uint16_t bits) {
  // Must be worked out before the next line merges the bits, or nothing would look new. With
  // medals 0b01000000 and bits 0b11000000, fresh is 0b10000000 and one event goes out, for bit 7.
  const auto fresh = static_cast<std::uint16_t>(bits & ~s.medals);
  s.medals = static_cast<std::uint16_t>(s.medals | bits);
  for (const std::uint8_t bit : kMedalOrder)
    if ((fresh >> bit) & 1u) w.events.push_back(WorldEvent::notice(notice::kMedalBit).put_u8(5, bit));
}

std::uint16_t medal(std::uint8_t bit) { return static_cast<std::uint16_t>(1u << bit); }

// Gives bot k's bearing in radians. A list shorter than the stage wraps around: with three
// bearings, bot 4 takes entry 1. Flanks puts even bots a quarter turn to one side of the heading
// and odd bots a quarter turn to the other.
float bearing_of(const ContractStage& st, std::size_t k, float heading) {
  switch (st.bearing_mode) {
    case BearingMode::Heading: return heading;
    case BearingMode::Fixed: return st.bearing_deg * kDegToRad;
    case BearingMode::List:
      // An empty list would make the modulo below divide by zero.
      if (st.bearings_deg.empty()) panic("contract: a listed bearing stage without bearings");
      return st.bearings_deg[k % st.bearings_deg.size()] * kDegToRad;
    case BearingMode::Flanks: return k % 2 == 0 ? heading + kPi * 0.5f : heading - kPi * 0.5f;
  }
  return heading;
}

// Spawns stage i, stores its ids, points the wave bearing at it and raises the arrival event. The
// stage loop in run calls this once a trigger is met; lull_step calls it early, or again for a
// stage already sent. A repeat replaces the stored ids and resets the status, so the stage has to
// be cleared anew.
void arrive(World& w, ContractState& s, const ContractDef& def, std::size_t i) {
  const ContractStage& st = def.stages[i];
  const Mech& player = w.player();
  const float px = player.pos.x, pz = player.pos.z;
  // Spawn distances are measured from the zone's centre when the contract has a zone, otherwise
  // from the player.
  const float cx = def.zone ? def.zone->x : px;
  const float cz = def.zone ? def.zone->z : pz;
  const float heading = player.legs_yaw;

  std::vector<std::int32_t> ids;
  // A stage made up of tethers alone comes as one group at one spot. all_of is also true for an
  // empty list, so a stage without kinds takes this branch too.
  const bool all_tethers =
      std::all_of(st.kinds.begin(), st.kinds.end(), [](BotKind k) { return k == BotKind::Tether; });
  if (all_tethers) {
    // Flanks would put the whole group a quarter turn to one side, as bot 0, so the plain heading
    // is used instead.
    const float theta = st.bearing_mode == BearingMode::Flanks ? heading : bearing_of(st, 0, heading);
    const float fx = math::sin(theta), fz = math::cos(theta);
    const float d = st.min_dist + (st.max_dist - st.min_dist) * w.rng.next_f32();
    float x = cx + d * fx, z = cz + d * fz;
    // With no clear spot nearby, the group keeps the point first drawn.
    if (const std::optional<glm::vec2> spot = world::clear_spot_near(w, x, z)) {
      x = spot->x;
      z = spot->y;
    }
    // The direction handed over is reversed, so it points from the group back toward the centre.
    ids = w.spawn_group(static_cast<std::uint32_t>(st.kinds.size()), x, z, -fx, -fz, 1.0f, 1.0f);
  } else {
    for (std::size_t k = 0; k < st.kinds.size(); ++k) {
      const BotKind kind = st.kinds[k];
      const float theta = bearing_of(st, k, heading);
      const float extra = kind == BotKind::Artillery ? 10.0f : 0.0f;
      float fx = 0.0f, fz = 1.0f;
      std::optional<glm::vec2> found;
      // Up to 12 directions with 30 tries apiece. The spread widens with every failed direction,
      // from 0.12 rad either side of the bearing at a = 0 to 1.44 rad at a = 11, so a bot strays
      // far from its bearing only when the ground near it is blocked.
      for (int a = 0; a < 12 && !found; ++a) {
        const float spread = 0.12f * static_cast<float>(a) + 0.12f;
        const float t = theta + spread * (2.0f * w.rng.next_f32() - 1.0f);
        fx = math::sin(t);
        fz = math::cos(t);
        // Unit vector at right angles to the direction of approach; the second draw of a try
        // shifts the point up to 10 units along it.
        const float sx = -fz, sz = fx;
        for (int tries = 0; tries < 30 && !found; ++tries) {
          const float d = st.min_dist + (st.max_dist - st.min_dist) * w.rng.next_f32() + extra;
          const float l = 20.0f * w.rng.next_f32() - 10.0f;
          const std::optional<glm::vec2> spot = world::clear_spot_near(w, cx + d * fx + l * sx, cz + d * fz + l * sz);
          if (!spot) continue;
          // Measured from the player even when the stage is laid out around a zone, so a player
          // standing away from the centre does not get a bot within 50 units through this search.
          const float dx = spot->x - px, dz = spot->y - pz;
          if (dx * dx + dz * dz > 50.0f * 50.0f) found = spot;
        }
      }
      // After all tries fail, the last direction is used at full distance, with no test for clear
      // ground or for distance to the player. For example, cx = 100, max_dist = 150 and fx = 1
      // give 250, which is clamped to 215.
      const glm::vec2 at = found ? *found
                                 : glm::vec2{std::clamp(cx + st.max_dist * fx, -kFallbackEdge, kFallbackEdge),
                                             std::clamp(cz + st.max_dist * fz, -kFallbackEdge, kFallbackEdge)};
      float hull = kStageHulls[static_cast<std::size_t>(kind)];
      if (kind == BotKind::Artillery && def.tough_artillery) hull = kToughArtilleryHull;
      const float spawn_heading = kTau * w.rng.next_f32();
      ids.push_back(w.spawn_mech(kind, at.x, at.y, spawn_heading, true, 1.0f, hull));
    }
  }

  std::uint32_t bits = 0;
  for (const BotKind k : st.kinds) bits |= kind_bit(k);
  // Sums the offsets from the player to the new bots; normalised, the sum is the direction of the
  // group as a whole.
  float sx = 0.0f, sz = 0.0f;
  for (const Mech& m : w.mechs) {
    if (std::find(ids.begin(), ids.end(), m.id) == ids.end()) continue;
    sx += m.pos.x - px;
    sz += m.pos.z - pz;
  }
  const float len = std::sqrt(sx * sx + sz * sz);
  // The length is 0 when no bot was found or when the offsets cancel out, as with two bots on
  // exactly opposite sides. The fixed direction avoids a division by zero.
  w.wave_bearing = len > 0.0f && std::isfinite(len) ? std::array{sx / len, sz / len} : std::array{0.0f, 1.0f};
  // Has to come before the move below, which leaves ids without its contents.
  w.wave_ids.insert(w.wave_ids.end(), ids.begin(), ids.end());
  s.stage_ids[i] = std::move(ids);
  s.stage_status[i] = StageStatus{};
  // Waves count from 1, so stage 0 is wave 1. When a lull brings stages out of order, the number
  // is that of the latest arrival, not a count of arrivals.
  w.wave = static_cast<std::uint32_t>(i + 1);
  w.wave_started_at = w.run_clock;
  // The first byte carries the kinds not met before, so kinds_seen may be updated only after this
  // event is built.
  w.events.push_back(WorldEvent::notice(notice::kWaveArrived)
                         .put_u8(5, static_cast<std::uint8_t>(bits & ~w.kinds_seen))
                         .put_u32(8, static_cast<std::uint32_t>(i + 1))
                         .put_u32(12, static_cast<std::uint32_t>(def.stages.size()))
                         .put_f32(16, w.wave_bearing[0])
                         .put_f32(20, w.wave_bearing[1]));
  w.kinds_seen |= bits;
}

// True once the stage is cleared and a further at seconds have passed. A stage cleared at clock 42
// with at = 5 passes from 47 on.
bool cleared_by(const ContractState& s, std::uint32_t stage, float at) {
  if (stage >= s.stage_status.size()) panic(fmt::format("contract: stage {} out of range", stage));
  const StageStatus& st = s.stage_status[stage];
  return st.status == 1 && s.clock >= at + st.clock;
}

// The combined trigger reads its own pair of fields, after2 and zone_at, and shares at with the
// others as the delay after the clear.
bool triggered(const ContractState& s, const ContractStage& st) {
  switch (st.trigger) {
    case StageTrigger::AtZoneTime: return s.zone_time >= st.at;
    case StageTrigger::AfterStage: return cleared_by(s, st.after, st.at);
    case StageTrigger::AfterStageOrZoneTime: return cleared_by(s, st.after2, st.at) || s.zone_time >= st.zone_at;
    case StageTrigger::AtClock: return s.clock >= st.at;
  }
  return false;
}

// Time left until a stage's own trigger; AfterStage stages have none.
std::optional<float> remaining(const ContractState& s, const ContractStage& st) {
  switch (st.trigger) {
    case StageTrigger::AtZoneTime: return st.at - s.zone_time;
    // Only the timed half can be forecast; when the other stage will be cleared is unknown.
    case StageTrigger::AfterStageOrZoneTime: return st.zone_at - s.zone_time;
    case StageTrigger::AtClock: return st.at - s.clock;
    case StageTrigger::AfterStage: return std::nullopt;
  }
  return std::nullopt;
}

// A quiet spell hurries the next stage, or, holding a zone, sends the latest again.
void lull_step(World& w, ContractState& s, const ContractDef& def) {
  bool any = false;
  for (const auto& ids : s.stage_ids) any = any || (ids && any_lives(w, *ids));
  // While a zone is to be held, quiet time starts to count only after the player has first entered
  // it.
  const bool counts = def.win != WinRule::HoldZone || s.entered_zone;
  s.lull = !any && counts ? s.lull + kDt : 0.0f;
  if (!(s.lull >= kLullLimit) || def.stages.empty()) return;

  std::optional<std::size_t> pick;
  float best = 0.0f;
  // Among stages not yet sent, takes the one due soonest within the window. The strict comparison
  // leaves a tie with the earlier stage.
  for (std::size_t i = 0; i < def.stages.size(); ++i) {
    if (s.stage_ids[i]) continue;
    const std::optional<float> r = remaining(s, def.stages[i]);
    if (!r || !(*r <= kHurryWindow)) continue;
    if (!pick || *r < best) {
      pick = i;
      best = *r;
    }
  }
  // Reached when no unsent stage is near enough. The largest remaining time marks the stage that
  // was due last: at zone time 100, stages due at 30 and 90 have -70 and -10, so the second is
  // sent again. A tie goes to the later stage.
  if (!pick && def.win == WinRule::HoldZone) {
    for (std::size_t i = 0; i < def.stages.size(); ++i) {
      if (!s.stage_ids[i]) continue;
      const std::optional<float> r = remaining(s, def.stages[i]);
      if (!r) continue;
      if (!pick || *r >= best) {
        pick = i;
        best = *r;
      }
    }
  }
  // The lull is not reset here, so the search repeats on every quiet tick until a stage comes
  // within the window.
  if (!pick) return;
  arrive(w, s, def, *pick);
  s.lull = 0.0f;
}

// Pairs ids[k] with kinds[k], which holds because arrive spawns bots in the order of kinds.
// Sending a stage again would replace its ids and lose its kills from this count, but lull_step
// does that only for HoldZone, which does not use the count.
std::uint32_t destroyed_of_kind(const World& w, const ContractState& s, const ContractDef& def) {
  std::uint32_t n = 0;
  for (std::size_t i = 0; i < def.stages.size(); ++i) {
    if (!s.stage_ids[i]) continue;
    const std::vector<std::int32_t>& ids = *s.stage_ids[i];
    const std::span<const BotKind> kinds = def.stages[i].kinds;
    for (std::size_t k = 0; k < kinds.size() && k < ids.size(); ++k)
      if (kinds[k] == def.win_kind && !lives(w, ids[k])) ++n;
  }
  return n;
}

// The target is read as a float for HoldZone and as an unsigned count for the other rules. The
// measure is recounted from scratch on every call, so it cannot drift from the world's state.
bool win_test(const World& w, ContractState& s, const ContractDef& def) {
  switch (def.win) {
    case WinRule::HoldZone: return s.zone_time >= def.win_target.f32();
    case WinRule::DestroyKind: s.measure = destroyed_of_kind(w, s, def); break;
    case WinRule::Salvage:
      s.measure = 0;
      if (w.desert)
        for (const DesertProp& p : w.desert->props) s.measure += p.collected ? 1u : 0u;
      break;
  }
  return s.measure >= def.win_target.u32();
}

void stand_down_bots(World& w) {
  // Starts at 1 because slot 0 is the player. Alert 2 also takes the bots out of the engaged count
  // in highlight::sample_of, which looks for alert 1.
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    if (!w.mechs[i].role) continue;
    w.mechs[i].role->wanders = false;
    w.mechs[i].role->alert = 2;
  }
}

void special_rule(World& w, ContractState& s) {
  if (s.index == 2 && w.desert && !w.desert->storm.active() && s.clock >= 18.0f) {
    StormFront& f = w.desert->storm;
    const Vec3 p = w.player().pos;
    f.flags |= 1u;
    f.start_time = static_cast<float>(w.time);
    // The two factors form a unit vector, so this is the player's position along that direction
    // less 108: the front starts 108 units behind the player on that axis. A player at the origin
    // gives -108.
    f.offset = 0.82110924f * p.x - 0.57077104f * p.z - 108.0f;
    f.band_width = 260.0f;
    f.wave = w.wave;
  } else if (s.index == 4) {
    const bool spotter = std::any_of(w.mechs.begin() + 1, w.mechs.end(),
                                     [](const Mech& m) { return m.alive && m.kind == BotKind::Spotter; });
    if (spotter)
      s.spotted = std::min(s.spotted + kDt / 35.0f, 1.0f);
    else
      s.spotted = std::max(s.spotted - kDt / 25.0f, std::min(s.spotted, 0.25f));
  }
}

// The step proper, on the state taken out of the world.
void run(World& w, ContractState& s, const ContractDef& def) {
  w.run_clock += kDt;
  s.clock += kDt;
  const Mech& p = w.player();
  // Until the delay has passed, the rest of the step goes on with a dead player, and the contract
  // can still be won.
  if (!p.alive && p.dead_time > world::kDefeatDelay) {
    s.hull_left = 0.0f;
    w.run_phase = RunPhase::Lost;
    w.events.push_back(WorldEvent::notice(notice::kRunLost));
    return;
  }

  if (def.win != WinRule::HoldZone) {
    // Without a zone to hold, zone time is simply the clock, so stages with zone-time triggers
    // work under every win rule.
    s.zone_time = s.clock;
  } else if (def.zone) {
    const float dx = p.pos.x - def.zone->x, dz = p.pos.z - def.zone->z;
    if (dx * dx + dz * dz <= def.zone->radius * def.zone->radius) {
      // Leaving the zone pauses zone_time without lowering it. The grace applies to one unbroken
      // spell outside, since returning resets outside_time.
      s.entered_zone = 1;
      s.outside_time = 0.0f;
      s.zone_time += kDt;
    } else if (s.entered_zone) {
      s.outside_time += kDt;
      if (s.outside_time >= def.grace) s.zone_lost = 1;
    }
  }

  // Stages are visited in index order, so one that waits on a lower-numbered stage with no delay
  // can arrive in the same pass that marks that stage cleared.
  for (std::size_t i = 0; i < def.stages.size(); ++i) {
    if (!s.stage_ids[i]) {
      if (triggered(s, def.stages[i])) arrive(w, s, def, i);
    } else if (s.stage_status[i].status == 0 && !any_lives(w, *s.stage_ids[i])) {
      s.stage_status[i] = StageStatus{1, s.clock};
    }
  }

  lull_step(w, s, def);

  // Tested ahead of zone_lost, so reaching the target on the tick the grace runs out is a win.
  const bool won = win_test(w, s, def);
  if (!won && !s.zone_lost) return;
  const Mech& player = w.player();
  // Stored before the medal test below and for goal_met, which reads it later. The floor on
  // hull_max prevents a division by zero.
  s.hull_left = std::clamp(player.hull / std::max(player.hull_max, 0.001f), 0.0f, 1.0f);
  s.won = won ? 1 : 0;
  if (won) {
    std::uint16_t bits = 0;
    // Hull and overheats can change until the end, so these two medals are decided only at the
    // win.
    if (s.hull_left >= 0.9f) bits |= medal(7);
    if (s.overheats == 0) bits |= medal(6);
    award(w, s, bits);
    w.run_phase = RunPhase::Won;
    w.events.push_back(WorldEvent::notice(notice::kRunWon));
  } else {
    w.run_phase = RunPhase::Lost;
    w.events.push_back(WorldEvent::notice(notice::kRunLost));
  }
  stand_down_bots(w);
}

std::uint32_t counter(const ContractState& s, const Goal& g, std::uint32_t dodges) {
  // Only these two counters index an array by bot kind; the others ignore counter_index, so its
  // value does not matter for them.
  if ((g.counter == goal_counter::kKnockdowns || g.counter == goal_counter::kRearKills) &&
      g.counter_index >= kBotKindCount)
    panic(fmt::format("contract: counter index {} out of range", g.counter_index));
  switch (g.counter) {
    case goal_counter::kSalvoDodges: return dodges;
    case goal_counter::kOverheats: return s.overheats;
    case goal_counter::kKnockdowns: return s.knockdowns[g.counter_index];
    case goal_counter::kStormKills: return s.storm_kills;
    case goal_counter::kTethersShed: return s.tethers_shed;
    case goal_counter::kRearKills: return s.rear_kills[g.counter_index];
    case goal_counter::kFelledKills: return s.felled_kills;
    case goal_counter::kTimesShelled: return s.times_shelled;
    case goal_counter::kEarlySpotter: return s.early_spotter;
    case goal_counter::kCollapses: return s.collapses;
    default: panic(fmt::format("contract: counter {} out of range", g.counter));
  }
}

// Once the contract is won or lost the phase has moved on, and later events leave the counters as
// they were.
bool counted_phase(const World& w) {
  return w.contract && (w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave);
}

}  // namespace

bool goal_met(const ContractState& s, const Goal& g, std::uint32_t dodges) {
  switch (g.kind) {
    case GoalKind::HullAtLeast: return s.hull_left >= g.threshold.f32();
    case GoalKind::TimeAtMost: return s.clock <= g.threshold.f32();
    case GoalKind::CounterAtLeast: return counter(s, g, dodges) >= g.threshold.u32();
    case GoalKind::CounterAtMost: return g.threshold.u32() >= counter(s, g, dodges);
  }
  return false;
}

// Returns the same pair that goal_met compares, current value first and threshold second.
std::pair<float, float> goal_value(const ContractState& s, const Goal& g, std::uint32_t dodges) {
  switch (g.kind) {
    case GoalKind::HullAtLeast: return {s.hull_left, g.threshold.f32()};
    case GoalKind::TimeAtMost: return {s.clock, g.threshold.f32()};
    case GoalKind::CounterAtLeast:
    case GoalKind::CounterAtMost:
      return {static_cast<float>(counter(s, g, dodges)), static_cast<float>(g.threshold.u32())};
  }
  return {0.0f, 0.0f};
}

// Progress is capped at the target, so a zone time of 63 against a target of 60 reads as 60 of 60.
std::pair<float, float> objective(const ContractState& s) {
  const ContractDef& def = defs()[s.index];
  if (def.win == WinRule::HoldZone) {
    const float target = def.win_target.f32();
    return {std::min(s.zone_time, target), target};
  }
  const auto target = static_cast<float>(def.win_target.u32());
  return {std::min(static_cast<float>(s.measure), target), target};
}

void step(World& w) {
  if (!w.contract) panic("contract: step without a contract");
  if (w.mechs.empty()) panic("contract: step without a player");
  // Taking the state out lets run change it and the world side by side. Until it is put back
  // w.contract is empty, so code called from run must use the state it is passed.
  ContractState s = std::move(*w.contract);
  w.contract.reset();
  if (s.index >= kCount) panic(fmt::format("contract: index {} out of range", s.index));
  run(w, s, defs()[s.index]);
  w.contract = std::move(s);
  // Comes after the state is back in the world, and is skipped if this step has just ended the
  // contract.
  if (w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave) special_rule(w, *w.contract);
}

// Reads the events from index from onward; the caller must move that index on between calls, or
// events are counted twice.
void count_events(World& w, std::size_t from) {
  if (!counted_phase(w)) return;
  ContractState& s = *w.contract;
  const Mech& player = w.player();
  const StormFront* front = w.weather_front();
  std::uint16_t bits = 0;
  for (std::size_t i = from; i < w.events.size(); ++i) {
    const WorldEvent& e = w.events[i];
    if (e.kind() == event_kind::kNotice) {
      if (e.code() == notice::kOverheat) ++s.overheats;
      if (e.code() == notice::kShellNearPlayer) ++s.times_shelled;
      continue;
    }
    if (e.kind() != event_kind::kHighlight) continue;
    switch (e.code()) {
      case highlight::kMechDestroyed: {
        if (e.u8_at(8) == 0) {
          // A kill not credited to the player still counts as the first one, which rules out medal
          // 4 below.
          s.any_kill = 1;
          break;
        }
        const std::uint8_t cause = e.u8_at(5);
        const std::uint8_t kind = e.u8_at(6);
        const bool rear = e.u8_at(7) != 0;
        if (kind >= kBotKindCount) panic(fmt::format("contract: destroyed kind {} out of range", kind));
        if (rear) ++s.rear_kills[kind];
        if (cause == 2) ++s.felled_kills;
        // Judged by where the player stands when the event is read, not by where the bot fell.
        if (player.alive && front && front->active() &&
            front->density_at(player.pos.x, player.pos.z, static_cast<float>(w.time)) > 0.5f)
          ++s.storm_kills;
        const auto k = static_cast<BotKind>(kind);
        if (k == BotKind::Heavy && rear) bits |= medal(0);
        if (k == BotKind::Spotter && s.spotted < 1.0f) s.early_spotter = 1;
        if (cause == 2) bits |= medal(5);
        if (cause == 5) bits |= medal(2);
        // Must be tested before any_kill is set below; otherwise the spotter's own destruction
        // would rule the medal out.
        if (k == BotKind::Spotter && s.any_kill == 0) bits |= medal(4);
        s.any_kill = 1;
        break;
      }
      case highlight::kBuildingCollapse:
        // The first byte is the collapse's count toward the player.
        s.collapses += e.u8_at(5);
        break;
      case highlight::kWiresThrownOff: s.tethers_shed += e.u32_at(20); break;
      case highlight::kKnockedDown: {
        if (e.u8_at(6) != 0) break;
        const std::uint8_t kind = e.u8_at(5);
        if (kind >= kBotKindCount) panic(fmt::format("contract: knocked-down kind {} out of range", kind));
        ++s.knockdowns[kind];
        if (static_cast<BotKind>(kind) == BotKind::Brawler) bits |= medal(3);
        break;
      }
      default: break;
    }
  }
  if (w.salvo_dodges >= 3) bits |= medal(1);
  // Awarding waits until the loop is done because award appends to w.events, which could move the
  // storage that e refers to. Bits already held are filtered out there, so passing them again is
  // harmless.
  award(w, s, bits);
}

}  // namespace kor::contract
