/*
 * Gathers figures from the game and its world and hands them to telemetry. `run_start_event` needs
 * the new run's log and loadout, so `begin_run` calls it at its end. For a run left early,
 * `exit_run_end_event` sends the statistics through `run_end_event`, adds the context, and returns
 * true to tell its caller to close the run.
 */
#include "app/match/telemetry_events.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "sim/core/contract.h"
#include "sim/core/runlog.h"

namespace kor::game {

std::pair<bool, std::int32_t> alive_and_listed(std::span<const std::int32_t> ids, const Mech& m) {
  return {m.alive && std::ranges::find(ids, m.id) != ids.end(), m.id};
}

void run_start_event(Game& g) {
  g.review = false;
  const World& w = g.world;
  if (w.tutorial) return;
  // An index beyond the table means no contract, which also keeps the lookup below in range.
  const bool contract = g.contract < contract::kIds.size();
  const std::optional<std::string_view> id =
      contract ? std::optional<std::string_view>(contract::kIds[g.contract]) : std::nullopt;
  // The stock part of each slot is left out of the report.
  auto part = [](auto keys, std::uint8_t v) { return v == 0 || v >= keys.size() ? std::string_view() : keys[v]; };
  // Taken from the recorded setup; without a log the run is reported as having no robots.
  const bool robots = g.recording.log && g.recording.log->setup.robots != 0;
  telemetry::run_start(map_key(w.map()), robots, camera_style::key(g.drone.style), id, part(kLegsKeys, w.legs),
                       part(kGunKeys, w.gun), part(kPaintKeys, w.paint));
  if (id) telemetry::contract_flow(*id);
}

void run_end_event(const Game& g) {
  const World& w = g.world;
  telemetry::run_stats(w.death_cause, g.overheat_count, g.slowmo_seconds, g.slowmo_count, {w.shots_fired, w.shot_base},
                       {w.shot_hit_counts[0], w.shot_hit_counts[1]});
}

bool exit_run_end_event(const Game& g) {
  const World& w = g.world;
  // The test for an empty mech list has to precede `w.player()` below.
  if (!g.run_active || g.summary || w.tutorial || w.mechs.empty()) return false;
  run_end_event(g);
  const Mech& p = w.player();
  // The current wave's enemies still standing, and the nearest of them.
  std::array<std::uint32_t, 6> left{};
  float nearest = std::numeric_limits<float>::infinity();
  for (const Mech& m : w.mechs) {
    if (m.is_player || !alive_and_listed(w.wave_ids, m).first) continue;
    // The remainder keeps the index inside the six counters: a kind of 6 would count in slot 0.
    ++left[static_cast<std::size_t>(m.kind) % left.size()];
    nearest = std::min(nearest, glm::length(m.pos - p.pos));
  }
  // With no enemy left the distance is still infinite and is reported as absent.
  const std::optional<float> near_m = std::isfinite(nearest) ? std::optional<float>(nearest) : std::nullopt;
  // Hull goes out as a fraction, 50 of 200 as 0.25; the lower bound avoids a division by zero.
  telemetry::run_context(w.run_phase == RunPhase::Countdown, left, near_m, w.run_clock - w.wave_started_at,
                         p.hull / std::max(p.hull_max, 0.001f), w.kills_by_kind);
  return true;
}

}  // namespace kor::game
