#pragma once
// A mech part's outline on screen: the convex hull of the eight corners of the part's oriented
// box as the frame camera projects them, in UI points. The HUD's mech tag outlines a tagged mech
// part by part with it.
#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ui/geometry.h"
#include "sim/draw/draw_instance.h"

namespace kor::game {
struct Game;
}

namespace kor::hud {

struct Projection {
  const game::Game* game = nullptr;
  std::uint32_t width = 0, height = 0;  // the viewport, physical pixels
  float pixels_per_point = 1;
};

// The box's local half extents by the instance's shape, before its scale.
std::array<float, 3> part_half_extents(const DrawInstance& d);
std::optional<ui::Vec2> part_corner(std::uint32_t corner, float hx, float hy, float hz, const DrawInstance& d,
                                    const Projection& proj);
// None unless all eight corners lie in front of the camera; else 2 to 8 points, clockwise on
// screen from the leftmost (highest of equals), the first not repeated.
std::optional<std::vector<ui::Vec2>> part_outline(const Projection& proj, const DrawInstance& d);
// The hull of points as the outline takes it (sorted by x then y, Andrew's monotone chain).
std::vector<ui::Vec2> convex_hull(std::vector<ui::Vec2> points);

}  // namespace kor::hud
