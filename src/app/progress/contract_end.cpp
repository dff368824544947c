/*
 * Turns the final state of a contract run into lasting progress and a result to show. Stars,
 * salvage and medals are changed together inside one commit; progress is then loaded again, so the
 * closest miss, the next locked map and the balance all reflect what this run earned.
 */
#include "app/progress/contract_end.h"

#include <algorithm>
#include <bit>

#include "app/lang/prompts.h"
#include "app/progress/contracts.h"
#include "base/log.h"
#include "sim/core/contract.h"

namespace kor::progress {
namespace {

// A first win with both goals pays 100 + 60 + 60 = 220; a run with no new star pays 30. Medals pay
// on top and are not part of star_pay.
constexpr std::uint32_t kWinPay = 100, kGoalPay = 60, kLeastPay = 30, kMedalPay = 100;

// How far one missed objective fell short.
struct Miss {
  float value = 0.0f, target = 0.0f;
  bool at_most = false;  // the value must stay at or under the target
  bool counted = false;  // whole counts, so one short is near as well
  bool primary = false;
};

// The shortfall 0..1 and the near flag; none when the objective drops out.
std::optional<std::pair<float, bool>> shortfall(const Miss& m) {
  float r = 0.0f;
  bool one_off = false;
  if (m.at_most) {
    if (m.value <= m.target) return std::nullopt;
    // The added 4 softens small limits and keeps a target of 0 from dividing by zero: 6 against a
    // limit of 4 gives 2 / 8 = 0.25, which is still near.
    r = std::min(1.0f, (m.value - m.target) / (m.target + 4.0f));
    one_off = m.value - m.target <= 1.0f;
  } else {
    if (m.target <= 0.0f || m.value >= m.target) {
      if (!m.primary) return std::nullopt;
      // A primary objective stays in the running with no shortfall even when its counter is full,
      // since the run can still be lost.
      return std::pair{0.0f, false};
    }
    r = std::clamp((m.target - m.value) / m.target, 0.0f, 1.0f);
    one_off = m.target - m.value <= 1.0f;
  }
  if (r == 0.0f && !m.primary) return std::nullopt;
  // Counted goals are also near when one short: 1 of 2 is a shortfall of 0.5, yet near.
  return std::pair{r, (r > 0.0f && r <= 0.25f) || (m.counted && one_off)};
}

Miss goal_miss(const Goal& g, std::pair<float, float> vt) {
  const auto kind = static_cast<std::uint8_t>(g.kind);
  // Kinds 1 and 3 are limits to stay under; kinds 2 and 3 are whole counts.
  return Miss{vt.first, vt.second, kind == 1 || kind == 3, kind == 2 || kind == 3, false};
}

}  // namespace

ContractResult contract_end(const ContractState& s, std::uint32_t dodges, bool save) {
  ContractResult out;
  // An unknown contract returns the empty result before any table is indexed, with nothing paid.
  if (s.index >= contract::kCount) return out;
  const ContractDef& def = contract::defs()[s.index];
  const std::string_view id = contract::kIds[s.index];
  const bool won = s.won != 0;
  // Goals count only in a won run, so a loss earns no star whatever its counters say.
  const bool g1 = won && contract::goal_met(s, def.goal_a, dodges);
  const bool g2 = won && contract::goal_met(s, def.goal_b, dodges);
  const auto run_bits = static_cast<std::uint8_t>((won ? kStarWon : 0) | (g1 ? kStarGoal1 : 0) | (g2 ? kStarGoal2 : 0));

  std::array<bool, 3> fresh{};
  std::uint32_t pay = 0;
  std::vector<Medal> medals;
  commit(save && enabled(), [&](Progress& p) {
    // The old bits must be read before set_stars, or no star would look new. With the win already
    // held, winning again with goal 1 pays 60, and the OR keeps stars from earlier runs.
    const std::uint8_t old = stars_of(p, s.index);
    fresh = {won && (old & kStarWon) == 0, g1 && (old & kStarGoal1) == 0, g2 && (old & kStarGoal2) == 0};
    set_stars(p, id, static_cast<std::uint8_t>(old | run_bits));
    pay = (fresh[0] ? kWinPay : 0) + (fresh[1] ? kGoalPay : 0) + (fresh[2] ? kGoalPay : 0);
    if (pay == 0) pay = kLeastPay;
    p.salvage = add_salvage(p.salvage, pay);
    // Each call of this function starts its outputs afresh, so medals from an earlier call would
    // not linger in the list.
    medals.clear();
    for (const Medal m : kMedalDisplayOrder) {
      if (((s.medals >> static_cast<unsigned>(m)) & 1u) == 0 || has_medal(p, m)) continue;
      medals.push_back(m);
      p.medals.push_back(m);
      p.salvage = add_salvage(p.salvage, kMedalPay);
    }
  });

  // The lines of the primary objective and the two goals.
  const auto [held, limit] = contract::objective(s);
  const std::uint8_t objective = objective_kind(def);
  // Met follows the win and not the counter, so a lost run can show a full counter as unmet.
  out.lines[0] = {lang::objective_counter(objective, objective_target(def), held, limit), won};
  const std::array<const Goal*, 2> goals = {&def.goal_a, &def.goal_b};
  std::array<std::pair<float, float>, 2> goal_vt{};
  for (std::size_t i = 0; i < 2; ++i) {
    goal_vt[i] = contract::goal_value(s, *goals[i], dodges);
    out.lines[i + 1] = {lang::objective_counter_extra(static_cast<std::uint8_t>(goals[i]->kind), goals[i]->counter,
                                                      goal_vt[i].first, goal_vt[i].second),
                        i == 0 ? g1 : g2};
  }

  // The closest miss among what is still open on this contract.
  const Progress now = load();
  // Includes the stars just earned; an objective whose star was won in an earlier run is no longer
  // offered as a miss, even after a loss.
  const std::uint8_t bits = stars_of(now, s.index);
  std::optional<std::size_t> best;
  float best_r = 0.0f;
  bool best_near = false;
  const auto consider = [&](std::size_t line, const Miss& m) {
    const auto r = shortfall(m);
    // Only a strictly smaller shortfall replaces the best, so on a tie the earlier line stays, the
    // primary objective first.
    if (!r || (best && r->first >= best_r)) return;
    best = line;
    best_r = r->first;
    best_near = r->second;
  };
  if ((bits & kStarWon) == 0) consider(0, Miss{held, limit, false, objective != 0, true});
  if ((bits & kStarGoal1) == 0 && !g1) consider(1, goal_miss(def.goal_a, goal_vt[0]));
  if ((bits & kStarGoal2) == 0 && !g2) consider(2, goal_miss(def.goal_b, goal_vt[1]));
  if (best) {
    out.closest = out.lines[*best].text;
    out.closest_shortfall = best_r;
    out.closest_near = best_near;
  }

  const std::uint32_t total = total_stars(now);
  for (const auto& [map, needed] : kMapUnlocks) {
    // Takes the first entry above the total, so the table's order decides which map is next: 10
    // stars against a need of 12 leaves 2.
    if (total < needed) {
      out.next_map = map;
      out.stars_needed = needed - total;
      break;
    }
  }
  out.new_medals = std::move(medals);
  out.star_pay = pay;
  out.salvage_now = now.salvage;
  out.clock = s.clock;
  out.won = won;
  out.left_zone = s.zone_lost != 0;
  out.got = {won, g1, g2};
  out.new_stars = fresh;
  out.contract = s.index;
  // The star count is what the contract holds over all runs, not this run's. The medal count is
  // read from the result because the local list has been moved from.
  log::info(kLogTarget, "contract {} {}: stars {} of 3, +{} salvage, {} new medal(s)", id, won ? "won" : "lost",
            std::popcount(bits), pay, out.new_medals.size());
  return out;
}

}  // namespace kor::progress
