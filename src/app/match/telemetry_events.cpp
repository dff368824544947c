#include "app/match/telemetry_events.h"

#include <cmath>
#include <limits>

#include "app/match/game.h"
#include "app/telemetry/telemetry.h"
#include "sim/core/contract.h"

namespace kor::game {

void run_start_event(const Game& g) {
  const World& w = g.world;
  if (w.tutorial) return;
  const bool contract = g.contract < contract::kIds.size();
  const std::optional<std::string_view> id =
      contract ? std::optional<std::string_view>(contract::kIds[g.contract]) : std::nullopt;
  // The stock part of each slot is left out of the report.
  auto part = [](auto keys, std::uint8_t v) { return v == 0 || v >= keys.size() ? std::string_view() : keys[v]; };
  telemetry::run_start(map_key(w.map()), g.contract == kNoContract, camera_style::key(g.drone.style), id,
                       part(kLegsKeys, w.legs), part(kGunKeys, w.gun), part(kPaintKeys, w.paint));
  if (id) telemetry::contract_flow(*id);
}

void exit_run_end_event(const Game& g) {
  const World& w = g.world;
  if (!g.run_active || g.summary || w.tutorial || w.mechs.empty()) return;
  const Mech& p = w.player();
  std::array<std::uint32_t, 6> left{};
  float nearest = std::numeric_limits<float>::infinity();
  for (const Mech& m : w.mechs) {
    if (m.is_player || !m.alive) continue;
    ++left[static_cast<std::size_t>(m.kind) % left.size()];
    nearest = std::min(nearest, std::hypot(m.pos.x - p.pos.x, m.pos.z - p.pos.z));
  }
  const std::optional<float> near_m = std::isfinite(nearest) ? std::optional<float>(nearest) : std::nullopt;
  telemetry::run_context(w.run_phase == RunPhase::Countdown, left, near_m, static_cast<float>(w.time) - w.wave_started_at,
                         p.hull / std::max(p.hull_max, 0.001f), w.kills_by_kind);
  telemetry::close_run(w.run_kills, w.wave);
}

}  // namespace kor::game
