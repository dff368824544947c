#pragma once
// Far ground drawn with coarser grids: the software rasteriser spends most of a grazing view on
// slivers of cells much smaller than a pixel, so tiles of 16 x 16 cells take a grid step of 1, 2, 4
// or 8 cells by their distance from the eye.
#include <cstdint>
#include <vector>

#include "render/ground/footprint.h"

namespace kor::render::frame {

inline constexpr int kTileCells = 16;
inline constexpr int kTiles = 416 / kTileCells;
inline constexpr int kLevels = 4;  // grid steps 1, 2, 4, 8

// One indexed draw on the index grid of a level: quads in rows of 416 >> level.
struct GroundDraw {
  std::uint8_t level = 0;
  std::uint32_t first = 0, count = 0;  // indices
  bool operator==(const GroundDraw&) const = default;
};

// Six indices a quad of the grid with `step` cells a side, rows outer.
std::vector<std::uint32_t> terrain_grid_step(std::uint32_t step);

// The level of a tile whose nearest point is `distance` metres from the eye, for a picture whose
// focal length is `focal_px` pixels: a quad stays some 32 pixels wide or more. The software
// rasteriser's cost grows with the triangles a view holds far more than with its pixels.
int tile_level(float distance, float focal_px);

// The tiles the rows touch, each at its level, merged along rows and ordered nearest first so the
// depth test rejects hidden ground before it is shaded.
std::vector<GroundDraw> ground_draws(const std::vector<CellRow>& rows, float eye_x, float eye_z, float focal_px);

}  // namespace kor::render::frame
