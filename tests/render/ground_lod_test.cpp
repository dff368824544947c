// The ground's tiles: coarser grids with distance, every touched cell drawn once, nearest first.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "render/ground/lod.h"

namespace kor::render::frame {
namespace {

TEST(GroundTiles, LevelsGrowWithDistanceAndShrinkWithFocalLength) {
  struct Case {
    float distance, focal;
    int level;
  };
  // 32 d / (1.25 f) cells under 32 pixels: below 2 the full grid, then one level per doubling.
  for (const Case& c : {Case{0.0f, 156.0f, 0}, Case{12.0f, 156.0f, 0}, Case{13.0f, 156.0f, 1}, Case{25.0f, 156.0f, 2},
                        Case{49.0f, 156.0f, 3}, Case{5000.0f, 156.0f, 3}, Case{13.0f, 312.0f, 0},
                        Case{13.0f, 78.0f, 2}, Case{13.0f, 0.0f, 0}, Case{NAN, 156.0f, 0}, Case{INFINITY, 156.0f, 0}})
    EXPECT_EQ(tile_level(c.distance, c.focal), c.level) << c.distance << " m at " << c.focal << " px";
}

// Cells of the 416 x 416 grid each draw covers, counted per cell.
std::vector<int> coverage(const std::vector<GroundDraw>& draws) {
  std::vector<int> n(416 * 416, 0);
  for (const GroundDraw& d : draws) {
    const int step = 1 << d.level, per_row = 416 / step;
    EXPECT_EQ(d.first % 6, 0u);
    EXPECT_EQ(d.count % 6, 0u);
    EXPECT_LE(d.first + d.count, static_cast<std::uint32_t>(per_row * per_row * 6));
    for (std::uint32_t q = d.first / 6; q < (d.first + d.count) / 6; ++q) {
      const int row = static_cast<int>(q) / per_row, col = static_cast<int>(q) % per_row;
      EXPECT_EQ(row, static_cast<int>(d.first / 6) / per_row) << "a draw stays in one row";
      for (int j = 0; j < step; ++j)
        for (int i = 0; i < step; ++i) ++n[static_cast<std::size_t>((row * step + j) * 416 + col * step + i)];
    }
  }
  return n;
}

TEST(GroundTiles, TheWholeMapIsDrawnOnceWithCoarserGridsFarAway) {
  std::vector<CellRow> rows;
  for (int r = 0; r < 416; ++r) rows.push_back({r, 0, 416});
  const std::vector<GroundDraw> draws = ground_draws(rows, 0.0f, 150.0f, 156.0f);
  const std::vector<int> n = coverage(draws);
  EXPECT_TRUE(std::all_of(n.begin(), n.end(), [](int k) { return k == 1; }));
  ASSERT_FALSE(draws.empty());
  // The eye's own tile first, on the full grid; the far corner on the coarsest.
  EXPECT_EQ(draws.front().level, 0);
  EXPECT_EQ(std::max_element(draws.begin(), draws.end(), [](auto& a, auto& b) { return a.level < b.level; })->level, 3);
  // Far fewer triangles than the full grid.
  std::uint64_t indices = 0;
  for (const GroundDraw& d : draws) indices += d.count;
  EXPECT_LT(indices, 416u * 416u * 6u / 4u);
}

TEST(GroundTiles, OnlyTouchedTilesAreDrawn) {
  // One row's cells 40 to 60 touch tiles 2 and 3 of tile row 6.
  const std::vector<GroundDraw> draws = ground_draws({{100, 40, 60}}, -230.0f, -130.0f, 156.0f);
  const std::vector<int> n = coverage(draws);
  for (int j = 0; j < 416; ++j)
    for (int i = 0; i < 416; ++i) {
      const bool inside = j / 16 == 6 && (i / 16 == 2 || i / 16 == 3);
      ASSERT_EQ(n[static_cast<std::size_t>(j * 416 + i)], inside ? 1 : 0) << i << ", " << j;
    }
  EXPECT_TRUE(ground_draws({}, 0.0f, 0.0f, 156.0f).empty());
  EXPECT_TRUE(ground_draws({{500, 0, 10}, {-3, 0, 10}, {5, 9, 9}}, 0.0f, 0.0f, 156.0f).empty());
}

TEST(GroundTiles, TheStepGridsShareTheFullGridsVertices) {
  for (std::uint32_t step : {1u, 2u, 4u, 8u}) {
    const std::vector<std::uint32_t> g = terrain_grid_step(step);
    const std::uint32_t n = 416 / step;
    ASSERT_EQ(g.size(), std::size_t{n} * n * 6);
    EXPECT_EQ(g[0], 0u);
    EXPECT_EQ(g[1], 417u * step);
    EXPECT_EQ(g[2], step);
    EXPECT_EQ(g.back(), 173888u) << "the last quad ends on the grid's last vertex";
  }
}

}  // namespace
}  // namespace kor::render::frame
