#pragma once
// The pit grid: a byte raster over the whole map of how far the paved ground or
// the ice has been broken open (0 intact, 255 fully open). Only the city, port
// and lake terrains hold one.
//
// Other names met for the same things:
//   pits::carve (depth, passes, weight) = pits::carve once a pass, the depth as its strength
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/common/fn_ref.h"

namespace kor::pits {

inline constexpr int kGrid = 1665;  // points per side, 0.3125 m apart from -260 m
inline constexpr std::size_t kCells = 2772225;
inline constexpr double kSpacing = 0.3125;

struct Rect {  // inclusive cell indices
  std::uint64_t min_i = 0, min_j = 0, max_i = 0, max_j = 0;
  bool operator==(const Rect&) const = default;
};

struct PitGrid {
  std::optional<Rect> dirty_rect;   // what changed since the renderer last took it
  std::vector<std::uint8_t> cells;  // row-major, index = row * 1665 + column
  bool dirty = true;                // the whole grid must be uploaded

  static PitGrid zeroed() { return PitGrid{std::nullopt, std::vector<std::uint8_t>(kCells, 0), true}; }
};

// The value 0..1 of the grid point nearest to (x, z); points off the map read the edge.
float depth_at(const PitGrid& grid, float x, float z);

// Grows the changed rectangle by a box of cells.
void merge_dirty(PitGrid& grid, const Rect& box);

// Weight of a carve at a grid point, given the point and its distance from the
// centre relative to the wobbled radius.
using CarveWeight = FnRef<float(float x, float z, float t)>;

// Raise the cells of a disc of about radius r around (x, z), its edge wobbled by
// noise over the bearing; `phase` picks the wobble. The strength caps the level
// (1 opens the centre fully). Cells only ever rise. Grows `dirty_rect` by the
// stamp's box whenever the box meets the grid.
void carve(PitGrid& grid, float x, float z, float r, float phase, float strength, CarveWeight weight);
// `carve` at strength 1, whose pits open fully at their centre, and at 0.44, whose shallow
// scars (112 at most) never count as open; the weight any callable of (x, z, t).
template <class W>
void carve_open(PitGrid& grid, float x, float z, float r, float phase, W&& weight) {
  carve(grid, x, z, r, phase, 1.0f, weight);
}
template <class W>
void carve_shallow(PitGrid& grid, float x, float z, float r, float phase, W&& weight) {
  carve(grid, x, z, r, phase, 0.44f, weight);
}

}  // namespace kor::pits
