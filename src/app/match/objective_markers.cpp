/*
 * Turns the running contract into a list of places by one of three routes: a single zone, the
 * living target mechs, or the uncollected caches. Two small helpers decide which mechs belong to
 * the contract and measure distance over the ground. Whichever route fills the list, exactly one
 * entry of a non-empty result ends up active.
 */
#include "app/match/objective_markers.h"

#include <algorithm>

#include "app/lang/lang.h"
#include "app/lang/prompts.h"
#include "app/match/game.h"
#include "app/progress/contracts.h"
#include "sim/core/contract.h"

namespace kor::contracts {
namespace {

// The lists of all stages count, and a stage without a list is passed over.
bool targeted(const ContractState& s, std::int32_t id) {
  for (const auto& ids : s.stage_ids)
    if (ids && std::find(ids->begin(), ids->end(), id) != ids->end()) return true;
  return false;
}

// Height is ignored. The result is squared, so a radius must be squared before it is compared: 6 m
// and 8 m off gives 100, which is inside a zone of radius 10.
float flat_distance_sq(Vec3 a, Vec3 b) { return (a.x - b.x) * (a.x - b.x) + (a.z - b.z) * (a.z - b.z); }

}  // namespace

std::vector<ObjectiveMarker> objective_markers(const game::Game& g) {
  std::vector<ObjectiveMarker> out;
  const World& w = g.world;
  const ContractDef* def = contract::running(w);
  if (!def || w.mechs.empty() || (w.run_phase != RunPhase::Countdown && w.run_phase != RunPhase::Wave)) return out;
  const ContractState& s = *w.contract;
  const Vec3 player = w.player().pos;
  const std::string_view noun = progress::objective_noun(def->index);

  if (def->zone) {
    const ContractZone& z = *def->zone;
    const Vec3 at{z.x, w.terrain.height(z.x, z.z), z.z};
    out.push_back({.label = noun,
                   .pos = at,
                   .radius = z.radius,
                   .inside = flat_distance_sq(player, at) <= z.radius * z.radius,
                   .active = true});
    return out;
  }
  if (def->win == WinRule::DestroyKind) {
    // Pushed first and already active, the spotter keeps the nearest-marker choice below from
    // running, and frame_cues finds it at the front of the list.
    if (def->spotter_guided != 0) {
      for (std::size_t i = 1; i < w.mechs.size(); ++i) {
        const Mech& m = w.mechs[i];
        if (m.alive && m.kind == BotKind::Spotter && targeted(s, m.id)) {
          out.push_back({.label = lang::drone_label(), .pos = m.pos, .active = true});
          break;
        }
      }
    }
    for (std::size_t i = 1; i < w.mechs.size(); ++i) {
      const Mech& m = w.mechs[i];
      if (m.alive && m.kind == def->win_kind && targeted(s, m.id)) out.push_back({.label = noun, .pos = m.pos});
    }
  } else if (def->win != WinRule::HoldZone && w.desert) {
    for (const DesertProp& c : w.desert->props) {
      if (c.collected != 0) continue;
      const bool buried = c.progress < 1.0f;
      out.push_back({.kind = buried ? 1 : 0,
                     .progress = c.progress,
                     .label = buried ? noun : lang::t("Cache: walk over it"),
                     .pos = Vec3{c.x, c.y, c.z}});
    }
  }
  // On a tie the strict comparison keeps the earlier marker.
  if (!out.empty() && std::none_of(out.begin(), out.end(), [](const ObjectiveMarker& m) { return m.active; })) {
    auto nearest = out.begin();
    for (auto it = out.begin() + 1; it != out.end(); ++it)
      if (flat_distance_sq(player, it->pos) < flat_distance_sq(player, nearest->pos)) nearest = it;
    nearest->active = true;
  }
  return out;
}

}  // namespace kor::contracts
