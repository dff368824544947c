/*
 * Looks up the words for a medal or paint by its number and translates them. Numbers out of range
 * read as entry 0, so the lookups stay inside their tables, and rule_text fills in the numbers
 * that two of the rules name.
 */
#include "app/progress/medal_names.h"

#include <array>

#include "app/lang/lang.h"

namespace kor {
namespace {

constexpr std::array<std::string_view, 8> kMedalNames = {"Back Door", "Last Second", "Bootprint",  "Down Goes",
                                                         "Eyes First", "Timber",     "Cool Head", "Untouchable"};
constexpr std::array<std::string_view, 8> kMedalRules = {
    "Destroy a heavy through its rear armour",
    "Dash out of {n} salvos in one contract",
    "Finish a mech with a kick",
    "Kick a brawler to the ground",
    "Down the spotter before any other kill",
    "Crush a mech under a tree, building or container",
    "Win a contract without overheating",
    "Win a contract with {n} % hull or more"};
// Entry 0 is the factory finish; entry n from 1 to 8 belongs to medal n - 1, the pairing the
// garage rows use.
constexpr std::array<std::string_view, 9> kPaintNames = {"Field Grey", "Night Ops", "Hazard", "Mud",  "Brick",
                                                         "Arctic",     "Forest",    "Glacier", "Ivory"};

}  // namespace

std::string_view medals::name(std::uint8_t medal) { return lang::t(kMedalNames[medal <= 7 ? medal : 0]); }

std::string medals::rule_text(std::uint8_t medal) {
  const std::uint8_t m = medal <= 7 ? medal : 0;
  const std::string_view rule = lang::t(kMedalRules[m]);
  // Only rules 1 and 7 contain {n}; another rule that gains one needs its own fill here.
  if (m == 1) return lang::fill(rule, {{"n", kLastSecondDodges}});
  if (m == 7) return lang::fill(rule, {{"n", kUntouchablePercent}});
  return std::string(rule);
}

std::string_view garage::paint_name(std::uint8_t paint) { return lang::t(kPaintNames[paint >= 1 && paint <= 8 ? paint : 0]); }

}  // namespace kor
