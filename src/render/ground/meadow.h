#pragma once
// The meadow's blade texture: a tiling top view of grass tufts, 2.5 m a tile, with the clouds'
// field in its alpha; built once when the renderer is made.
#include <cstdint>
#include <span>
#include <vector>

namespace kor::render::meadow {

inline constexpr int kSide = 256;
inline constexpr int kLevels = 9;
inline constexpr float kTile = 2.5f;
inline constexpr int kTufts = 1275;

// RGBA bytes of each mip level, level 0 first (256 x 256 down to 1 x 1): coverage, height factor,
// tint, cloud field. `clouds` holds 256 x 256 values in row order; a shorter span leaves alpha 0.
std::vector<std::vector<std::uint8_t>> build(std::span<const float> clouds);

}  // namespace kor::render::meadow
