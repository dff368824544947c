#pragma once
// The words for medals and paints: each medal's name and the rule that earns it, and the names of
// the nine paints, each opened by one medal.
#include <cstdint>
#include <string>
#include <string_view>

namespace kor::medals {

// The numbers the rules name; the match's award rules use the same.
inline constexpr std::uint32_t kLastSecondDodges = 3;
inline constexpr std::uint32_t kUntouchablePercent = 90;

// In the language in effect; a byte outside 1-7 reads as medal 0.
std::string_view name(std::uint8_t medal);
std::string rule_text(std::uint8_t medal);

}  // namespace kor::medals

namespace kor::garage {

// A byte outside 1-8 reads as the factory finish, "Field Grey".
std::string_view paint_name(std::uint8_t paint);

}  // namespace kor::garage
