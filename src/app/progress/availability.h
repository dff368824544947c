#pragma once
// Which medals the screens list: those the player holds and those an open contract can still
// award. Three medals need an enemy of one kind in the contract's waves (a heavy for Back Door, a
// brawler for Down Goes, a spotter for Eyes First); the others every contract can award.
#include <cstdint>
#include <span>
#include <vector>

#include "app/progress/progress.h"

namespace kor::progress {

// The contracts open to the player: every contract off the maps that open with stars, and those
// on such a map once the star total reaches it.
std::vector<std::uint8_t> open_contracts(const Progress& p);
// Whether one of `open` can award `medal` (a byte in the medal order). The list of the medals on
// show, each held or available, is `medals_in_reach` (contracts.h).
bool medal_available(std::uint8_t medal, std::span<const std::uint8_t> open, const Progress& p);

}  // namespace kor::progress
