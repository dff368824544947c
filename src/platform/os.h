#pragma once
// The system the game runs on, as its statistics and reports name it.
#include <string_view>

namespace kor::platform {

inline constexpr std::string_view kOsName = "linux";
inline constexpr std::string_view kArch = "x86_64";
inline constexpr std::string_view kLibm = "glibc";

}  // namespace kor::platform
