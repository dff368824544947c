/*
 * Turns a contract number and the player's record into the words and choices the screens need.
 * Names, briefings, nouns and objective lines start from def_of, which falls back to contract 0
 * for a number out of range, and pass through lang::t to follow the language in effect. Objective
 * lines are built from the definition's win rule and goals. Whether a contract is open depends on
 * its map's lock and so on the stars in the record; next_contract and medals_in_reach build on
 * that.
 */
#include "app/progress/contracts.h"

#include <array>
#include <cmath>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/progress/availability.h"
#include "base/error.h"
#include "sim/core/contract.h"

namespace kor::progress {
namespace {

using lang::t;

// This table and the two below are indexed by the definition's own index field, so their order
// must follow it; an entry moved in one table alone would label a different contract.
constexpr std::array<std::string_view, contract::kCount> kNames = {
    "Hold the Ridge", "Brawler Pack", "Storm Front", "Salvage Rights", "Eyes in the Sky", "Iron Wall"};

constexpr std::array<std::string_view, contract::kCount> kBlurbs = {
    "Three minutes on that ridge and the valley is ours. They know it too.",
    "A pack of brawlers is loose in the valley. Put them all down.",
    "Two batteries dug in across the dunes. Their shells land where you stood: keep moving, and close in under "
    "the sandstorms.",
    "Three wrecks lie buried out there, caches and all. Shoot the sand off, walk over them. Tethers wire your "
    "legs: dash to snap them.",
    "A spotter drone calls their guns onto you, closer with each shell. Bring it down first, then find the guns.",
    "Four heavies hold the streets. Their shields turn the front; go round the block for their backs."};

constexpr std::array<std::string_view, contract::kCount> kNouns = {"Ridge", "Objective",    "Guns",
                                                                   "Buried wreck", "Guns", "Heavy"};

const ContractDef& def_of(std::uint8_t contract) { return contract::defs()[contract < contract::kCount ? contract : 0]; }

// win_target holds seconds for a hold and a count otherwise, so the kind has to be known before
// f32() or u32() reads it. A destroy rule with count 4 and target 3 gives "Destroy 4 heavies".
std::string primary_line(const ContractDef& d) {
  const std::uint8_t objective = objective_kind(d);
  if (objective == 0) return lang::fill(t("Hold the ridge for {t}"), {{"t", clock_text(d.win_target.f32())}});
  const std::uint32_t n = d.win_target.u32();
  if (objective == 2) return lang::fill(t("Dig out {n} buried wrecks"), {{"n", n}});
  switch (objective_target(d)) {
    case 1: return lang::fill(t("Destroy {n} brawlers"), {{"n", n}});
    case 2: return lang::fill(t("Silence {n} guns"), {{"n", n}});
    case 3: return lang::fill(t("Destroy {n} heavies"), {{"n", n}});
    default: return lang::fill(t("Destroy {n} targets"), {{"n", n}});
  }
}

// Kind 1 is a time limit, 2 a count to reach and 3 a count not to exceed; any other value reads as
// a share of the hull, where a threshold of 0.5 shows as 50. A counter without wording gives an
// empty string.
std::string goal_line(const Goal& g) {
  const auto kind = static_cast<std::uint8_t>(g.kind);
  if (kind == 0 || kind > 3) {
    const std::string p = fmt::format("{:.0f}", g.threshold.f32() * 100.0f);
    return lang::fill(t("Finish with {p} % hull or more"), {{"p", p}});
  }
  if (kind == 1) return lang::fill(t("Done within {t}"), {{"t", clock_text(g.threshold.f32())}});
  const std::uint32_t n = g.threshold.u32();
  const auto with_n = [&](std::string_view english) { return lang::fill(t(english), {{"n", n}}); };
  if (kind == 2) {
    switch (g.counter) {
      case goal_counter::kSalvoDodges: return with_n("Dash out of {n} salvos");
      case goal_counter::kKnockdowns: return with_n("Kick {n} brawlers down");
      case goal_counter::kStormKills:
        return n == 1 ? std::string(t("A kill inside a sandstorm")) : with_n("{n} kills inside a sandstorm");
      case goal_counter::kTethersShed: return with_n("Snap {n} tether wires with a dash");
      case goal_counter::kRearKills:
        // The heavy wording needs both a count of one and the heavy's counter_index; two kills, or
        // one of another kind, get the general line.
        return n == 1 && g.counter_index == static_cast<std::uint8_t>(BotKind::Heavy)
                   ? std::string(t("Destroy a heavy from behind"))
                   : with_n("{n} kills from behind");
      case goal_counter::kFelledKills: return with_n("Crush {n} under falling buildings");
      case goal_counter::kEarlySpotter: return std::string(t("Drone down before they zero in"));
      case goal_counter::kCollapses: return with_n("Bring down {n} buildings");
      default: return {};
    }
  }
  // Only kind 3 gets this far, as the others have returned. The threshold is a ceiling here, so 0
  // is a ban and has its own wording.
  switch (g.counter) {
    case goal_counter::kOverheats: return n == 0 ? std::string(t("Never overheat")) : with_n("Overheat {n} times at most");
    case goal_counter::kTimesShelled:
      if (n == 0) return std::string(t("Never caught under a shell"));
      if (n == 1) return std::string(t("Caught under one shell at most"));
      return with_n("Caught under {n} shells at most");
    default: return {};
  }
}

}  // namespace

std::string_view contract_name(std::uint8_t contract) { return t(kNames[def_of(contract).index]); }
std::string_view contract_blurb(std::uint8_t contract) { return t(kBlurbs[def_of(contract).index]); }
std::string_view objective_noun(std::uint8_t contract) { return t(kNouns[def_of(contract).index]); }

// A column above 2 panics, while a contract number out of range quietly reads as contract 0.
std::string goal_texts(std::uint8_t contract, std::uint8_t column) {
  const ContractDef& d = def_of(contract);
  switch (column) {
    case 0: return primary_line(d);
    case 1: return goal_line(d.goal_a);
    case 2: return goal_line(d.goal_b);
    default: panic(fmt::format("progress: contract goal column {} out of range", column));
  }
}

// The texts depend on the numeric values of WinRule, so reordering that enum changes which
// objective line a contract shows.
std::uint8_t objective_kind(const ContractDef& def) { return static_cast<std::uint8_t>(def.win); }

// 0 stands both for a rule other than destroy and for a bot kind without its own wording;
// primary_line then says "targets".
std::uint8_t objective_target(const ContractDef& def) {
  if (def.win != WinRule::DestroyKind) return 0;
  switch (def.win_kind) {
    case BotKind::Brawler: return 1;
    case BotKind::Artillery: return 2;
    case BotKind::Heavy: return 3;
    default: return 0;
  }
}

bool contract_open(const Progress& p, std::uint8_t contract) {
  return !map_lock(p, static_cast<std::uint8_t>(def_of(contract).map)).locked;
}

// With six contracts and 4 just played, each pass tries 5, 0, 1, 2, 3 and then 4 itself. The first
// pass passes over complete contracts, the second takes any open one, and the played number comes
// back only when nothing is open.
std::uint8_t next_contract(std::uint8_t played) {
  const Progress p = load();
  const std::uint8_t from = played < contract::kCount ? played : 0;
  for (const bool skip_complete : {true, false}) {
    for (std::uint8_t k = 1; k <= contract::kCount; ++k) {
      const auto c = static_cast<std::uint8_t>((from + k) % contract::kCount);
      if (contract_open(p, c) && !(skip_complete && stars_of(p, c) == kComplete)) return c;
    }
  }
  return from;
}

// An earned medal stays in the list even if medal_available turns it down, so what the player has
// won does not vanish from the page.
std::vector<Medal> medals_in_reach(const Progress& p) {
  const std::vector<std::uint8_t> open = open_contracts(p);
  std::vector<Medal> out;
  for (const Medal m : kMedalDisplayOrder)
    if (has_medal(p, m) || medal_available(static_cast<std::uint8_t>(m), open, p)) out.push_back(m);
  return out;
}

}  // namespace kor::progress
