/*
 * Pins the lake's shape and the ice sheet laid over it. The lake tests probe basin, islands and
 * causeway at chosen points. The ice tests then fix the cell hash, the seed point made from it and
 * the thickness at a point. The last test builds a whole sheet and recomputes seed and thickness
 * for each slab with those same functions, so a change in the hash or the shape also shows there.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "sim/ice.h"
#include "sim/lake.h"
#include "sim/noise.h"

namespace kor {
namespace {

TEST(LakeShape, BasinIslandsAndCauseway) {
  EXPECT_EQ(lake::basin_at(0.0, -20.0), 0.0);
  EXPECT_NEAR(lake::basin_at(175.0, -20.0), 1.0, 0.25);
  EXPECT_GT(lake::basin_at(240.0, 150.0), 1.0);

  const auto core = lake::island_at(-82.0, -54.0);
  EXPECT_EQ(core.weight, 1.0);
  EXPECT_EQ(core.height, 6.5);
  EXPECT_EQ(lake::island_at(6.0, -98.0).height, 5.0);
  const auto off = lake::island_at(64.0 + 1.4 * 10.0, -28.0);
  EXPECT_EQ(off.weight, 0.0);
  EXPECT_EQ(off.height, 0.0);

  EXPECT_TRUE(lake::on_causeway(-30.0f, 6.0f, 0.0f));
  EXPECT_TRUE(lake::on_causeway(-30.0f, 6.0f));
  // 11 m along the axis the strip has no width of its own; only the margin holds.
  const float ax = -30.0f + 11.0f * 0.58103514f, az = 6.0f + 11.0f * 0.8138785f;
  EXPECT_FALSE(lake::on_causeway(ax, az, 0.0f));
  EXPECT_TRUE(lake::on_causeway(ax, az));
  // 3 m along the normal of the axis and 0.5 m more in x come to about 3.4 m across, which is
  // outside when there is no margin.
  EXPECT_FALSE(lake::on_causeway(-30.0f + 3.0f * 0.8138785f + 0.5f, 6.0f - 3.0f * 0.58103514f, 0.0f));

  EXPECT_TRUE(lake::is_ice(20.0f, -10.0f));
  EXPECT_FALSE(lake::is_ice(-30.0f, 6.0f));    // causeway
  EXPECT_FALSE(lake::is_ice(-82.0f, -54.0f));  // island
  EXPECT_FALSE(lake::is_ice(0.0f, 200.0f));    // shore
}

TEST(LakeShape, PolylineDistance) {
  const lake::Point one[] = {{3, 4}};
  // A single point makes no segment, so the starting maximum comes back.
  EXPECT_EQ(lake::polyline_distance(one, 0.0, 0.0), DBL_MAX);
  // The zero-length first segment never wins with its NaN.
  const lake::Point line[] = {{0, 0}, {0, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(lake::polyline_distance(line, 5.0, 3.0), 3.0);
  // x = 13 is past the end at 10, so the distance runs to the end point: 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(lake::polyline_distance(line, 13.0, 4.0), 5.0);
}

TEST(IceSheet, HashAndSeedsAreBitExact) {
  // The divisor is 2^24 and a float holds 24 significant bits, so these quotients are exact and
  // can be compared with EXPECT_EQ.
  EXPECT_EQ(ice::hash(0, 0, 1), 6006310.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(0, 0, 2), 14641413.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(-36, -26, 1), 11246904.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(5, -3, 2), 5043727.0f / 16777216.0f);
  const auto s = ice::seed_point(0, 0);
  // The jitter keeps a seed between 15 % and 85 % of its 6.5 m cell. Here 0.358 gives 0.4006 of a
  // cell, about 2.6 m.
  EXPECT_EQ(s[0], (6006310.0f / 16777216.0f * 0.7f + 0.15f) * 6.5f);
  EXPECT_EQ(s[1], (14641413.0f / 16777216.0f * 0.7f + 0.15f) * 6.5f);
}

TEST(IceSheet, ThicknessRange) {
  for (float z = -200.0f; z <= 150.0f; z += 3.7f)
    for (float x = -250.0f; x <= 250.0f; x += 3.3f) {
      const float t = ice::thickness_at(x, z);
      ASSERT_GE(t, 0.15f);
      ASSERT_LE(t, 0.85f);
    }
  // Open middle: far from the islands, ridge lines, channels and the causeway.
  const double fbm = noise::fbm(20.0 * 0.018 + 3.0, -10.0 * 0.018 + 8.0, 3);
  EXPECT_EQ(ice::thickness_at(20.0f, -10.0f), static_cast<float>((fbm - 0.5) * 0.18 + 0.21));
  // Thicker on a ridge line and near the shore, thinner in a channel.
  EXPECT_GT(ice::thickness_at(-104.0f, 2.0f), ice::thickness_at(-104.0f, 30.0f));
  EXPECT_LT(ice::thickness_at(-107.0f, -95.0f), ice::thickness_at(-117.5f, -78.0f));
  // NaN must end at the lower bound, not pass through into a slab.
  EXPECT_FLOAT_EQ(ice::thickness_at(NAN, 0.0f), 0.15f);
}

TEST(IceSheet, BuildSheet) {
  const Ice ice = ice::build_sheet();
  ASSERT_EQ(ice.cells.size(), ice::kCellCount);
  EXPECT_EQ(ice.origin, (std::array<std::int32_t, 2>{-36, -26}));
  EXPECT_EQ(ice.size, (std::array<std::int32_t, 2>{73, 45}));
  // The generator's state after the build is part of the result: a random draw added or dropped
  // would change it.
  EXPECT_EQ(ice.rng.state, 0x783d080068d5b850ULL);
  EXPECT_EQ(ice.rng.increment, 0x39ca356bULL);
  EXPECT_EQ(ice.slabs.size(), 1441u);

  std::size_t edges = 0;
  for (std::size_t n = 0; n < ice.slabs.size(); ++n) {
    const IceSlab& s = ice.slabs[n];
    ASSERT_EQ(ice::slab_at_cell(ice, s.cell[0], s.cell[1]), n);
    if (n > 0) {
      const IceSlab& p = ice.slabs[n - 1];
      // Slabs go row by row, then by column. The strict order also rules out two slabs in one
      // cell.
      ASSERT_TRUE(p.cell[1] < s.cell[1] || (p.cell[1] == s.cell[1] && p.cell[0] < s.cell[0]));
    }
    ASSERT_EQ(s.seed, ice::seed_point(s.cell[0], s.cell[1]));
    ASSERT_TRUE(lake::is_ice(s.seed[0], s.seed[1]));
    ASSERT_EQ(s.thickness, ice::thickness_at(s.seed[0], s.seed[1]));
    ASSERT_EQ(s.state.tag, 0u);
    ASSERT_EQ(s.damage, 0.0f);
    ASSERT_EQ(s.push, (std::array<float, 2>{1.0f, 0.0f}));
    ASSERT_EQ(s.mark_timer, 1.0f);
    edges += s.edge ? 1 : 0;
  }
  EXPECT_EQ(edges, 145u);

  std::size_t empty = 0;
  for (std::int32_t j = -26; j < 19; ++j)
    for (std::int32_t i = -36; i < 37; ++i) {
      // Slab 0 must count as present here, so the test is for a result, not for a nonzero index.
      if (ice::slab_at_cell(ice, i, j)) continue;
      ++empty;
      const auto s = ice::seed_point(i, j);
      ASSERT_FALSE(lake::is_ice(s[0], s[1])) << i << ", " << j;
    }
  EXPECT_EQ(empty + ice.slabs.size(), ice::kCellCount);
  // The cell of the causeway's middle (-30, 6) and an island core hold no slab.
  EXPECT_FALSE(ice::slab_at_cell(ice, -5, 0));
  EXPECT_FALSE(ice::slab_at_cell(ice, -13, -9));
  // One step outside the grid on each axis: columns end at -36 + 73 = 37, rows at -26 + 45 = 19,
  // both exclusive.
  EXPECT_FALSE(ice::slab_at_cell(ice, -37, 0));
  EXPECT_FALSE(ice::slab_at_cell(ice, 0, 19));
  EXPECT_FALSE(ice::slab_at_cell(Ice{}, 0, 0));
}

}  // namespace
}  // namespace kor
