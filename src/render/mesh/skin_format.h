#pragma once
// The built-in textured mech model's byte layout ("KORMECH1"), shared by its build tool and reader.
#include <array>
#include <cstddef>
#include <cstdint>

namespace kor::render::skin {

inline constexpr std::array<char, 8> kMagic{'K', 'O', 'R', 'M', 'E', 'C', 'H', '1'};
inline constexpr std::uint32_t kParts = 8;
inline constexpr std::size_t kHeaderBytes = 12;      // magic, part count
inline constexpr std::size_t kPartHeaderBytes = 32;  // V, I, bounds minimum, bounds maximum
inline constexpr std::size_t kVertexBytes = 14;      // u16 x 3 position, i8 x 3 normal, 0, u16 x 2 uv
inline constexpr std::uint32_t kAtlasWidth = 2048, kAtlasHeight = 1024;

// Each part's atlas region: a quarter of the width and half the height, parts 0-3 on top.
struct Region {
  float u0, u1, v0, v1;
};
constexpr Region region(std::uint32_t part) {
  const float u0 = 0.25f * static_cast<float>(part % 4);
  const float v0 = part < 4 ? 0.0f : 0.5f;
  return {u0, u0 + 0.25f, v0, v0 + 0.5f};
}

}  // namespace kor::render::skin
