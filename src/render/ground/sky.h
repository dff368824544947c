#pragma once
// The sky's light on diffuse surfaces: nine spherical-harmonic coefficients of the very sky the
// shaders draw, convolved with the cosine lobe (irradiance over pi).
#include <array>
#include <cstdint>

#include "render/globals.h"

namespace kor::render::sky {

std::array<Vec4, 9> ambient(const std::array<float, 3>& sun_dir, const std::array<float, 3>& sun_col, std::uint8_t map);

}  // namespace kor::render::sky
