#pragma once
// The tick's weather and ground stage: wind-blown dust, the sandstorm's dirt, the
// sand window, and the desert's front, sliding ground and buried caches. The
// map features' own updates (ice, wind farm, volcano) follow it in the tick.
#include <array>
#include <cstdint>

namespace kor {
struct World;
}

namespace kor::world {

void weather_stage(World& w);

// The greatest position along the front axis over every mech, alive or not.
float front_farthest(const World& w);

// Per-tick puffs of storm dirt or snow at effects detail 0 to 4 (and above), per unit density.
inline constexpr std::array<float, 5> kStormPuffRate = {0.3f, 0.5f, 0.9f, 1.4f, 2.0f};
float storm_puff_rate(std::uint8_t detail);

}  // namespace kor::world
