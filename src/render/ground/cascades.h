#pragma once
// Fitting the sun's two shadow cascades: the sharp near map over the fight and the coarse far map
// towards the horizon.
#include <array>
#include <cstdint>

#include "render/frame_input.h"
#include "render/globals.h"

namespace kor::render::cascades {

inline constexpr float kNearHalf = 75.0f;
inline constexpr float kFarHalf = 240.0f;

// Texels a side of both maps: the look's size as a power of two from 512 to 4096, halved while it
// exceeds three times the scene's larger side (1024 at least); 4 without comparison samplers.
std::uint32_t map_size(std::uint32_t look_size, bool compare, std::uint32_t width, std::uint32_t height);

// `sun` is the unit direction towards the sun; `size` the maps' texels a side.
Mat4 near_cascade(const Camera& camera, const std::array<float, 3>& sun, std::uint32_t size);
Mat4 far_cascade(const Camera& camera, const std::array<float, 3>& sun, std::uint32_t size);

}  // namespace kor::render::cascades
