#pragma once
// The end of a contract run, won or lost: its stars, salvage and medals made lasting, and the
// result the contract debrief shows.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/progress/progress.h"

namespace kor {
struct ContractState;
}

namespace kor::progress {

struct ObjectiveLine {
  std::string text;  // the progress counter, as "Brawlers 4/6"
  bool met = false;  // in this run
};

struct ContractResult {
  std::array<ObjectiveLine, 3> lines;  // the primary objective, goal 1, goal 2
  std::vector<Medal> new_medals;       // first earned in this run, in display order
  std::optional<std::string> closest;  // the missed objective that came closest
  float closest_shortfall = 0.0f;      // 0..1
  bool closest_near = false;
  std::uint8_t next_map = 255;         // the next map still locked, 255 when all are open
  std::uint32_t stars_needed = 0;      // to open it
  std::uint32_t star_pay = 0;          // salvage paid for stars (at least 30)
  std::uint32_t salvage_now = 0;       // the balance after the contract
  float clock = 0.0f;                  // s
  bool won = false;
  bool left_zone = false;
  std::array<bool, 3> got{};           // primary, goal 1, goal 2 met in this run
  std::array<bool, 3> new_stars{};     // star bits this run set for the first time
  std::uint8_t contract = 0;
};

// Pays a finished contract run into progress and builds its result. `dodges` is the world's
// salvo-dodge count. Saves only with `save` set and progress on; the cache changes either way.
ContractResult contract_end(const ContractState& tracker, std::uint32_t dodges, bool save);

}  // namespace kor::progress
