// The terrain's cell rows as index ranges of the full and the coarse grid.
#include <gtest/gtest.h>

#include <vector>

#include "render/ground/grid_spans.h"

namespace kor::render::grid {
namespace {

using frame::CellRow;

// Cell rows in, the index ranges wanted out.
struct Case {
  const char* name;
  std::vector<CellRow> spans;
  std::vector<IndexRange> want;
};

TEST(GridSpans, RowsBecomeRangesAndShortGapsMerge) {
  const Case cases[] = {
      {"one span", {{2, 10, 20}}, {{(2 * 416 + 10) * 6, (2 * 416 + 20) * 6}}},
      {"empty spans skipped", {{2, 10, 10}, {3, 9, 4}}, {}},
      // 24 cells (144 indices) apart extend the range, 25 (150) start a new one.
      {"gap of 144 merges", {{0, 0, 10}, {0, 34, 40}}, {{0, 240}}},
      {"gap of 150 does not", {{0, 0, 10}, {0, 35, 40}}, {{0, 60}, {210, 240}}},
      {"whole rows run on", {{5, 0, 416}, {6, 0, 416}}, {{5 * 2496, 7 * 2496}}},
      {"a span before the last end stands alone", {{4, 100, 200}, {4, 50, 60}}, {{(4 * 416 + 100) * 6, (4 * 416 + 200) * 6}, {(4 * 416 + 50) * 6, (4 * 416 + 60) * 6}}},
  };
  for (const Case& c : cases) EXPECT_EQ(span_ranges(c.spans), c.want) << c.name;
}

TEST(GridSpans, CoarseRowsHalveMergeAndDrop) {
  const Case cases[] = {
      {"halved, end rounded up", {{7, 3, 9}}, {{3 * 1248 + 1 * 6, 3 * 1248 + 5 * 6}}},
      {"two rows of one coarse row merge", {{6, 10, 20}, {7, 4, 12}}, {{3 * 1248 + 2 * 6, 3 * 1248 + 10 * 6}}},
      {"end capped at 208", {{0, 400, 416}}, {{200 * 6, 208 * 6}}},
      {"rows past the grid dropped", {{416, 0, 10}, {417, 0, 10}}, {}},
      {"empty after halving dropped", {{2, 7, 6}}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(coarse_spans(c.spans), c.want) << c.name;
}

// The rows on either side of the eye come first, then the ones beyond, each side in order.
TEST(GridSpans, NearestFirstOrdersByDistanceFromTheEyesRow) {
  std::vector<IndexRange> ranges;
  for (std::uint32_t row : {100u, 101u, 102u, 103u, 104u}) ranges.push_back({row * kRowIndices, row * kRowIndices + 60});
  // Row 102 covers z from -132.5 to -131.25.
  nearest_first(ranges, -131.9f, kRowIndices);
  std::vector<std::uint32_t> rows;
  for (const IndexRange& r : ranges) rows.push_back(r.first / kRowIndices);
  EXPECT_EQ(rows, (std::vector<std::uint32_t>{102, 101, 103, 100, 104}));
}

}  // namespace
}  // namespace kor::render::grid
