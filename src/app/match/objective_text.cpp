/*
 * Words the contract's progress as one coloured line, taking the numbers from the contract state
 * and the distance from the active marker of objective_markers. Contracts that are not won by
 * holding a zone show a counter. Zone contracts go through three states in order: not yet reached,
 * left for the moment, and being held.
 */
#include "app/match/objective_text.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/lang/prompts.h"
#include "app/match/game.h"
#include "app/match/objective_markers.h"
#include "app/progress/contracts.h"
#include "sim/core/contract.h"

namespace kor::contracts {
namespace {

constexpr ui::Color kGold{255, 200, 87, 255}, kTeal{46, 230, 214, 255}, kRed{255, 107, 94, 255};

// Negative values, NaN and infinity become 0 before the cast, which is undefined for them; the
// rest is cut, not rounded.
std::uint32_t whole(float v) { return v > 0.0f && std::isfinite(v) ? static_cast<std::uint32_t>(v) : 0u; }

// 75.8 s is cut to 75 and reads 1:15.
std::string minutes(float seconds) {
  const std::uint32_t s = whole(seconds);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

}  // namespace

std::optional<ObjectiveText> objective_text(const game::Game& g) {
  const World& w = g.world;
  const ContractDef* def = contract::running(w);
  if (!def || w.mechs.empty()) return std::nullopt;
  const ContractState& s = *w.contract;
  const std::vector<ObjectiveMarker> markers = objective_markers(g);
  // Points into markers, so that vector has to outlive it. It stays null outside the countdown and
  // wave phases, and the distance is then 0.
  const ObjectiveMarker* active = nullptr;
  for (const ObjectiveMarker& m : markers)
    if (m.active) active = &m;
  const Vec3 p = w.player().pos;
  const std::uint32_t distance =
      active ? static_cast<std::uint32_t>(std::lround(std::hypot(active->pos.x - p.x, active->pos.z - p.z))) : 0u;

  if (def->win != WinRule::HoldZone) {
    const auto goal = def->win_target.u32();
    // The measure is capped at the goal: 7 of 5 reads as 5 of 5.
    std::string line = lang::objective_counter(progress::objective_kind(*def), progress::objective_target(*def),
                                               std::min(s.measure, goal), goal);
    if (active && !active->inside) line += fmt::format(" · {} m", distance);
    return ObjectiveText{std::move(line), kTeal};
  }
  if (s.entered_zone == 0)
    return ObjectiveText{lang::fill(lang::t("Reach the ridge · {d} m"), {{"d", distance}}), kGold};
  if (s.outside_time > 0.0f) {
    // Rounded up, so that 0 shows only once the grace is spent: a grace of 5 s with 3.2 s outside
    // leaves 1.8 and shows 2.
    const float left = std::ceil(std::max(def->grace - s.outside_time, 0.0f));
    return ObjectiveText{lang::fill(lang::t("Off the ridge · lost in {s} s"), {{"s", whole(left)}}), kRed};
  }
  return ObjectiveText{
      lang::fill(lang::t("Hold {t}/{of}"), {{"t", minutes(s.zone_time)}, {"of", minutes(def->win_target.f32())}}),
      kTeal};
}

}  // namespace kor::contracts
