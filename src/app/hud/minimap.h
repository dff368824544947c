#pragma once
// The square map panel of the HUD: a player-centred window 400 m across, turned with the camera,
// over a shaded relief of the whole map kept in a UI texture, with the view's footprint, the
// canyon's and the port's features, the mechs, the danger zones, the contract's markers, the
// player's arrow and the north mark on top.
#include <array>
#include <cstdint>
#include <vector>

namespace kor {
struct World;
}
namespace kor::ui {
class Painter;
class TextureRegistry;
}  // namespace kor::ui
namespace kor::game {
struct Game;
}

namespace kor::hud {

struct HudInput;

inline constexpr std::uint32_t kReliefSide = 160;
inline constexpr float kReliefCell = 3.25f;  // m a pixel

// The relief of the world's map: 160 x 160 premultiplied RGBA8, row i at z = (i + 0.5) 3.25 - 260.
std::vector<std::uint8_t> relief_image(const World& w);

// Builds the relief into `textures` when the cache in `in` holds none for the world's map (the
// old one released first); without a registry the cache is left alone and no relief is drawn.
void minimap(ui::TextureRegistry* textures, ui::Painter& p, const game::Game& g, HudInput& in, float left, float bottom,
             float size);

}  // namespace kor::hud
