/*
 * Compares the player's star total with each map's need to find the open contracts, then searches
 * the waves of a given list of contracts for the enemy a medal depends on.
 */
#include "app/progress/availability.h"

#include <algorithm>

#include "sim/core/contract.h"

namespace kor::progress {
namespace {

// The star total a map needs, 0 for a map that is always open.
std::uint32_t stars_for(std::uint8_t map) {
  for (const auto& [m, stars] : kMapUnlocks)
    if (m == map) return stars;
  return 0;
}

}  // namespace

std::vector<std::uint8_t> open_contracts(const Progress& p) {
  const std::uint32_t total = total_stars(p);
  std::vector<std::uint8_t> open;
  for (std::uint8_t i = 0; i < contract::kCount; ++i)
    if (total >= stars_for(static_cast<std::uint8_t>(contract::defs()[i].map))) open.push_back(i);
  return open;
}

bool medal_available(std::uint8_t medal, std::span<const std::uint8_t> open, const Progress& p) {
  BotKind wanted{};
  switch (medal) {
    case 0: wanted = BotKind::Heavy; break;
    case 3: wanted = BotKind::Brawler; break;
    case 4: wanted = BotKind::Spotter; break;
    // Other medals depend on no enemy kind, so they count as available even when `open` is empty.
    default: return true;
  }
  const std::uint32_t total = total_stars(p);
  for (const std::uint8_t c : open) {
    // The list comes from the caller, so an index past the table is skipped before the lookup.
    if (c >= contract::kCount) continue;
    const ContractDef& def = contract::defs()[c];
    const bool holds = std::any_of(def.stages.begin(), def.stages.end(), [&](const ContractStage& s) {
      return std::find(s.kinds.begin(), s.kinds.end(), wanted) != s.kinds.end();
    });
    // The star need is checked again here, so a listed contract on a locked map does not count.
    if (holds && total >= stars_for(static_cast<std::uint8_t>(def.map))) return true;
  }
  return false;
}

}  // namespace kor::progress
