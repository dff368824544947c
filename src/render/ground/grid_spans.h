#pragma once
// The terrain's cell rows as index ranges of its two grids: every pass draws the same triangles
// over a border, so no crack can open between the rows it draws.
#include <cstdint>
#include <span>
#include <vector>

#include "render/ground/footprint.h"

namespace kor::render::grid {

inline constexpr std::uint32_t kRowIndices = 416 * 6;       // one row of the full grid
inline constexpr std::uint32_t kCoarseRowIndices = 208 * 6;  // one row of the coarse grid

struct IndexRange {
  std::uint32_t first = 0, end = 0;  // indices, end exclusive
  bool operator==(const IndexRange&) const = default;
};

// Rows of the 416 x 416-quad grid; a range that starts less than 145 indices past the previous
// one's end extends it.
std::vector<IndexRange> span_ranges(std::span<const frame::CellRow> spans);

// The same rows on the 208 x 208-quad coarse grid, the spans of one coarse row merged.
std::vector<IndexRange> coarse_spans(std::span<const frame::CellRow> spans);

// Ranges of a grid with `row_indices` indices a row, reordered by how far their rows lie from the
// eye's row, nearest first, so the depth test rejects hidden ground before it is shaded.
void nearest_first(std::vector<IndexRange>& ranges, float eye_z, std::uint32_t row_indices);

}  // namespace kor::render::grid
