#pragma once
// The port's lamps as the renderer lights them: the nearest lit ones to the camera, each with its
// lamp hung 0.8 m below the stored point and its colour scaled by its light output.
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "sim/maps/port.h"

namespace kor::world {

// Squared 3D distance to the camera, the lamp (x, y - 0.8, z), then colour x output.
using LightEntry = std::array<float, 7>;
// The lamp (x, y - 0.8, z), then colour x output.
using RenderLight = std::array<float, 6>;

// The entries of the lamps whose output exceeds 0.01, in lamp order.
std::vector<LightEntry> event_light_entries(std::span<const Lamp> lamps, Vec3 camera);
// At most `count` lit lamps, nearest the camera first; equal distances keep the lamps' order.
std::vector<RenderLight> sorted_render_entries(std::span<const Lamp> lamps, Vec3 camera, std::size_t count);

}  // namespace kor::world
