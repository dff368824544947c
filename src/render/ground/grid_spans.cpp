/*
 * Turns spans of terrain cells into index ranges for drawing, at six indices a cell with the cells
 * stored row after row. span_ranges serves the full grid and coarse_spans the one of half
 * resolution; nearest_first can then reorder either list. Joining looks only at the previous
 * range, so spans should arrive in ascending order.
 */
#include "render/ground/grid_spans.h"

#include <algorithm>
#include <cmath>

namespace kor::render::grid {

std::vector<IndexRange> span_ranges(std::span<const frame::CellRow> spans) {
  std::vector<IndexRange> out;
  for (const frame::CellRow& s : spans) {
    if (s.first >= s.end) continue;
    const auto first = static_cast<std::uint32_t>((s.row * 416 + s.first) * 6);
    const auto end = static_cast<std::uint32_t>((s.row * 416 + s.end) * 6);
    // Bridges gaps of up to 144 indices, or 24 cells, even across a row's end. The first
    // comparison keeps the unsigned subtraction from wrapping.
    if (!out.empty() && first >= out.back().end && first - out.back().end < 145) {
      out.back().end = end;
      continue;
    }
    out.push_back({first, end});
  }
  return out;
}

std::vector<IndexRange> coarse_spans(std::span<const frame::CellRow> spans) {
  struct Row {
    int row, first, end;
  };
  std::vector<Row> rows;
  for (const frame::CellRow& s : spans) {
    // The start rounds down and the end up, so cells 5 to 9 become coarse cells 2 to 5 and nothing
    // is lost.
    const Row c{s.row / 2, s.first / 2, std::min((s.end + 1) / 2, 208)};
    const auto same = std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.row == c.row; });
    if (same == rows.end()) {
      rows.push_back(c);
    } else {
      same->first = std::min(same->first, c.first);
      same->end = std::max(same->end, c.end);
    }
  }
  std::vector<IndexRange> out;
  for (const Row& r : rows) {
    if (r.first >= r.end || r.row >= 208 || r.row < 0) continue;
    const auto base = static_cast<std::uint32_t>(r.row) * kCoarseRowIndices;
    out.push_back({base + static_cast<std::uint32_t>(r.first) * 6, base + static_cast<std::uint32_t>(r.end) * 6});
  }
  return out;
}

void nearest_first(std::vector<IndexRange>& ranges, float eye_z, std::uint32_t row_indices) {
  const float rows = static_cast<float>(row_indices / 6);  // a square grid
  // The grid spans 520 m from -260, so an eye at z = 0 sits at row 208 of 416.
  const float eye_row = (eye_z + 260.0f) / 520.0f * rows;
  const auto away = [&](const IndexRange& r) {
    // The end is exclusive, hence the - 1; the max keeps an empty range from stepping below its
    // first index. Rows 10 to 13 have their middle at 12.
    const std::uint32_t r0 = r.first / row_indices, r1 = (std::max(r.end, r.first + 1) - 1) / row_indices;
    return std::fabs(0.5f * static_cast<float>(r0 + r1 + 1) - eye_row);
  };
  std::stable_sort(ranges.begin(), ranges.end(), [&](const IndexRange& a, const IndexRange& b) { return away(a) < away(b); });
}

}  // namespace kor::render::grid
