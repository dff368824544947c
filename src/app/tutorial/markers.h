#pragma once
// The tutorial in the HUD: its step panel placed in the top-left corner, and the lesson's goals
// drawn into the 3D view (ground and air rings, the landing pad, a target marker over the
// dummy to shoot, and an arrow at the screen edge towards a goal off screen).
#include <cstdint>
#include <optional>
#include <vector>

#include "app/hud/hud.h"
#include "app/ui/geometry.h"

namespace kor {
struct World;
}
namespace kor::ui {
class Painter;
}
namespace kor::game {
struct Game;
}

namespace kor::hud {

struct Frame;
class Projector;

// The panel stage of the HUD frame: draws the panel, keeps later texts off it and hands its skip
// button on as the HUD's tutorial card.
void tutorial_panel(Frame& f);
// The tour's highlight around the readout the co-pilot is explaining, pulsing; nothing when no
// tour line plays or its readout has no place this frame. On a desktop the heat and jet rows
// hang under the mech where `status_rows` places them, off the caption and the darts, so their
// ring waits for `tour_highlight_rows` with the rows' place (none: no rows), and goes under the
// rows and the darts, painted after it.
void tour_highlight(Frame& f);
void tour_highlight_rows(Frame& f, const std::optional<StatusRows>& rows);

// n points of a circle in the world, projected to UI points; none when any point does not
// project. On the ground each point sits 0.2 m above the ground there (never below 0), else at
// `height`.
std::optional<std::vector<ui::Vec2>> circle_points(const World& w, float x, float z, float radius, bool on_ground,
                                                   float height, const Projector& project, int n = 40);
// 36 points 0.15 m above the ground.
std::optional<std::vector<ui::Vec2>> ring_points(const World& w, float x, float z, float radius, const Projector& project);

void world_markers(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale,
                   ui::Rect screen, double time);

}  // namespace kor::hud
