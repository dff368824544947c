#pragma once
// The eight maps, ids 0 to 7 in this order, with their keys.
#include <array>
#include <cstdint>
#include <string_view>

namespace kor {

enum class Map : std::uint8_t { Valley = 0, Desert, City, Port, Lake, Wind, Volcano, Canyon };

inline constexpr int kMapCount = 8;
inline constexpr std::array<std::string_view, kMapCount> kMapKeys = {
    "valley", "desert", "city", "port", "lake", "wind", "volcano", "canyon"};

inline constexpr std::string_view map_key(Map m) { return kMapKeys[static_cast<std::size_t>(m)]; }

namespace map {
// The map id of an exact, case-sensitive key; 255 for anything else.
inline constexpr std::uint8_t from_name(std::string_view text) {
  for (std::size_t i = 0; i < kMapKeys.size(); ++i)
    if (kMapKeys[i] == text) return static_cast<std::uint8_t>(i);
  return 255;
}
}  // namespace map

}  // namespace kor
