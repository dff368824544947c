#pragma once
// The billows' tileable 64^3 RGBA8 noise volume: Perlin-Worley shape, Worley detail and two
// gradient warps, filled on the CPU a few slices at a time, with its 32^3 second level.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace kor::render::particles {

inline constexpr std::uint32_t kVolumeSide = 64;
inline constexpr std::size_t kVolumeBytes = std::size_t{64} * 64 * 64 * 4;
inline constexpr std::size_t kVolumeMipBytes = std::size_t{32} * 32 * 32 * 4;

// Tileable gradient and cellular noise over p in [0, 1)^3.
float gradient_noise(std::array<float, 3> p, int period, std::uint32_t seed);
float cellular_noise(std::array<float, 3> p, int period, std::uint32_t seed);
// Fills the z slices [first, end) of `bytes` (kVolumeBytes long); nothing when first >= end.
void fill_noise_volume(std::uint32_t first, std::uint32_t end, std::span<std::uint8_t> bytes);
std::vector<std::uint8_t> noise_volume_mip(std::span<const std::uint8_t> bytes);
// The whole volume, filled four slices a step: the build bakes it so (the game starts with those
// bytes) and the shot tool fills it so.
std::vector<std::uint8_t> noise_volume();

}  // namespace kor::render::particles
