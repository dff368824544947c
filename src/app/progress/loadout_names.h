#pragma once
// The words the screens use for a loadout: the names of the legs and guns, the perk lines their
// garage cards list, and the one-part loadout text "part:key" of the scripted runs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sim/mech/loadout.h"

namespace kor {

// One line of a garage card: a plus line when `positive`, else a minus line.
struct PerkLine {
  std::string text;
  bool positive = true;
  bool operator==(const PerkLine&) const = default;
};

namespace legs {
// In the language in effect; a value outside 1-3 reads as Walker.
std::string_view display_name(Legs legs);
std::vector<PerkLine> perk_lines(Legs legs);
}  // namespace legs

namespace gun {
// A value outside 1-3 reads as the Autocannon.
std::string_view display_name(Gun gun);
std::vector<PerkLine> perk_lines(Gun gun);
}  // namespace gun

namespace loadout {
// A factor against Walker as a signed whole percent: "+25 %", "−20 %" (U+2212).
std::string signed_percent(float factor);
inline constexpr std::uint8_t kPartLegs = 0, kPartGun = 1, kPartPaint = 2;
}  // namespace loadout

namespace replay {
// One loadout part from "part:key": "legs:stompers" is (part 0, item 2), "gun:lance" (1, 3),
// "paint:ivory" (2, 8); none for any other text.
std::optional<std::pair<std::uint8_t, std::uint8_t>> parse_loadout(std::string_view text);
}  // namespace replay

}  // namespace kor
