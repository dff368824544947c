#pragma once
// The shown World handed to the renderer before its frame, as the game's frame hands it.
#include <array>
#include <vector>

#include "render/frame_input.h"

namespace kor {
struct World;
}

namespace kor::render {

class Renderer;

struct WorldView {
  std::array<float, 3> eye{};  // the camera's position
  float time = 0.0f;           // the effects' clock
  float since = 0.0f;          // seconds since the last tick
  float alpha = 1.0f;          // between the last two ticks
};

// Writes the billows and glows `since` the last tick into the lists, then hands the renderer the
// ground's changes, the trees, the sand, the floodlights, the weather front, the map's sky, vents
// and plumes, steps the air field and sets the events, marking "s.billow", "s.glow", "s.world",
// "s.maps", "s.air" and "s.events" into the renderer's stage times. Returns the six flash lights.
std::array<FrameLight, 6> hand_world(Renderer& renderer, World& world, const WorldView& view,
                                     std::vector<ParticleInstance>& billows, std::vector<ParticleInstance>& glows);

}  // namespace kor::render
