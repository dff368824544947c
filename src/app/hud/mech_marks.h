#pragma once
// HUD painters that read mechs: the paper-doll damage diagram, the lance's charge ring and the
// screen point ahead of the player where the third-person aim marks sit.
#include <optional>
#include <vector>

#include "app/ui/painter.h"

namespace kor {
struct Mech;
}
namespace kor::game {
struct Game;
}

namespace kor::hud {

void part_diagram(ui::Painter& p, const Mech& mech, float x, float y, float scale);
// The rect the diagram's pieces cover.
inline ui::Rect part_diagram_rect(float x, float y, float scale) {
  return {x - 3.8f * scale, y - 3 * scale, x + 3.8f * scale, y + 4 * scale};
}
// The player is mech 0 of the list; `clock` is the REC clock.
void lance_charge_ring(ui::Painter& p, const std::vector<Mech>& mechs, float x, float y, float clock);
// In UI points; none while the player is dead, in the first-person view or off the screen.
std::optional<ui::Vec2> mech_screen_pos(const game::Game& g, std::uint32_t width, std::uint32_t height, float ui_scale);

}  // namespace kor::hud
