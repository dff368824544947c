#pragma once
// What the world hands out about its weather front between ticks: the storm
// parameters the renderer takes each frame, the HUD's question whether the bots
// have lost the player in the sandstorm, and starting the fronts at once.
#include <array>
#include <cstdint>

#include "sim/common/transform.h"

namespace kor {

struct World;

// The renderer's storm parameters.
struct StormView {
  static constexpr std::uint32_t kInactive = 0, kActive = 1, kNoFront = 2;

  std::uint32_t state = kNoFront;
  float lead = 0.0f;   // leading edge along the front axis, m; only while active
  float trail = 0.0f;  // lead less the band width
  float camera_density = 0.0f;
  float player_density = 0.0f;
  // Desert: the first four sand basins (x, z, radius, phase). Lake: the four
  // cracking floes nearest the player (x, z, progress, crack angle). Zeros past the end.
  std::array<std::array<float, 4>, 4> spots{};
};

namespace desert {

StormView storm_render_params(const World& w, float time, Vec3 camera);
// True while the bots that hunt the player have all lost sight of it inside the sandstorm.
bool storm_hud_state(const World& w);
// Starts the map's front now, its leading edge reaching the player after
// `lead_seconds`, for the current wave.
void start_storm(World& w, float lead_seconds, float band_width);

}  // namespace desert
}  // namespace kor
