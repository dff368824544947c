#pragma once
// The running contract's pieces of the HUD, drawn from its objective markers: the dashed ring of
// the zone on the ground with its beacon, a marker over each target or cache, and the arrow at
// the screen's edge towards the objective when it is off the screen.
#include <cstdint>
#include <span>

#include "app/ui/geometry.h"

namespace kor::ui {
class Painter;
}
namespace kor::game {
struct Game;
}

namespace kor::contracts {

// `width` and `height` are the viewport's pixels, `scale` its pixels a point.
void hud_zone_ring(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale);
void hud_point_markers(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale);
// The arrow sits on the border of `edge` (points), slid clear of the `occupied` rects.
void hud_edge_arrow(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale,
                    ui::Rect edge, float label_size, std::span<const ui::Rect> occupied);

}  // namespace kor::contracts
