#pragma once
// The six contracts as the player reads them: names, briefings, marker nouns and objective lines,
// which are open, which comes next, and which medals are still within reach. The definitions
// themselves are the simulation's (`contract::defs`).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/progress/progress.h"

namespace kor {
struct ContractDef;
}

namespace kor::progress {

// In the language in effect; an index past 5 reads as contract 0.
std::string_view contract_name(std::uint8_t contract);
std::string_view contract_blurb(std::uint8_t contract);
// The label of the contract's world markers.
std::string_view objective_noun(std::uint8_t contract);
// Column 0 is the primary objective, 1 and 2 the goals of the second and third star.
std::string goal_texts(std::uint8_t contract, std::uint8_t column);

// The objective byte (0 hold, 1 destroy, 2 dig out) and its target (for destroy: 0 targets,
// 1 brawlers, 2 guns, 3 heavies) as the texts and counters take them.
std::uint8_t objective_kind(const ContractDef& def);
std::uint8_t objective_target(const ContractDef& def);

bool contract_open(const Progress& p, std::uint8_t contract);
// The contract to offer after the one just played: the next open one not yet complete, else the
// next open one, else the same.
std::uint8_t next_contract(std::uint8_t played);
// Medals already earned or still to be won in an open contract (`medal_available`), in display
// order: the list the medal page, the garage and the contract debrief show (the garage's
// medals_on_show and the replay director's medals_earned are this list under other names).
std::vector<Medal> medals_in_reach(const Progress& p);

}  // namespace kor::progress
