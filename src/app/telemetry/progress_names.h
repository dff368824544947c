#pragma once
// The player's progress by name, as the contract, progress and purchase events carry it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace kor::telemetry {

struct Telemetry;

struct ProgressNames {
  std::vector<std::string> owned;  // owned mechs, then owned guns; the factory ones as ""
  std::string legs = "walker", gun = "autocannon";
  std::string paint = "walker";    // the factory finish is named after the factory mech
  std::uint32_t stars = 0, salvage = 0, medals = 0;
};

// Reads the progress (its own lock): never call with the telemetry lock held.
ProgressNames loadout_names();
// Adds "stars", "salvage", "medals", "owned", "legs", "gun" and "paint".
void progress_fields(const ProgressNames& names, nlohmann::json& data);
// {"cannon": first, "rockets": second}.
nlohmann::json weapon_hits(std::pair<std::uint32_t, std::uint32_t> counts);
// The session's one "progress" probe, at the first of its moments; lock held.
void progress_event(Telemetry& t, bool first, const ProgressNames& names);

}  // namespace kor::telemetry
