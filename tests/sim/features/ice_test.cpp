/*
 * Checks the lake's shape and the floe sheet laid on it, calling the functions directly without
 * ticking a world. The tests go bottom up: the lake's shape decides where there is ice, a hash
 * puts one seed point in a 6.5 m cell, build_sheet makes a slab where that seed lies on ice, and
 * the queries lead from a point to the nearest seed and on to a slab index. Tests that need a
 * certain floe write its thickness, damage or state straight into a sheet of their own. Fixed
 * indices such as 8 or 700 depend on the build's order, so a change to seeds or to is_ice moves
 * them.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "sim/features/ice.h"
#include "sim/maps/lake.h"
#include "sim/common/noise.h"
#include "sim/terrain/pits.h"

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

  // The short form of the call uses a default margin, so the two forms can differ at the strip's
  // border.
  EXPECT_TRUE(lake::on_causeway(-30.0f, 6.0f, 0.0f));
  EXPECT_TRUE(lake::on_causeway(-30.0f, 6.0f));
  // 11 m along the axis the strip has no width of its own; only the margin holds.
  const float ax = -30.0f + 11.0f * 0.58103514f, az = 6.0f + 11.0f * 0.8138785f;
  EXPECT_FALSE(lake::on_causeway(ax, az, 0.0f));
  EXPECT_TRUE(lake::on_causeway(ax, az));
  // (0.8138785, -0.58103514) is at right angles to the strip's axis. The point is 3 m out that way
  // plus 0.5 m in x, about 3.4 m across, which is past the bare strip.
  EXPECT_FALSE(lake::on_causeway(-30.0f + 3.0f * 0.8138785f + 0.5f, 6.0f - 3.0f * 0.58103514f, 0.0f));

  EXPECT_TRUE(lake::is_ice(20.0f, -10.0f));
  EXPECT_FALSE(lake::is_ice(-30.0f, 6.0f));    // causeway
  EXPECT_FALSE(lake::is_ice(-82.0f, -54.0f));  // island
  EXPECT_FALSE(lake::is_ice(0.0f, 200.0f));    // shore
}

TEST(LakeShape, PolylineDistance) {
  // One point makes no segment, so the starting maximum comes back unchanged.
  const lake::Point one[] = {{3, 4}};
  EXPECT_EQ(lake::polyline_distance(one, 0.0, 0.0), DBL_MAX);
  // The zero-length first segment never wins with its NaN.
  const lake::Point line[] = {{0, 0}, {0, 0}, {10, 0}};
  EXPECT_DOUBLE_EQ(lake::polyline_distance(line, 5.0, 3.0), 3.0);
  // Past the line's end the distance runs to the end point (10, 0): 3 and 4 give 5.
  EXPECT_DOUBLE_EQ(lake::polyline_distance(line, 13.0, 4.0), 5.0);
}

TEST(IceSheet, HashAndSeedsAreBitExact) {
  // The hash yields a whole number over 2^24, which a float holds exactly, so equality is a fair
  // test here.
  EXPECT_EQ(ice::hash(0, 0, 1), 6006310.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(0, 0, 2), 14641413.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(-36, -26, 1), 11246904.0f / 16777216.0f);
  EXPECT_EQ(ice::hash(5, -3, 2), 5043727.0f / 16777216.0f);
  const auto s = ice::seed_point(0, 0);
  // A seed keeps within 0.15 to 0.85 of its cell: a hash of 0.358 gives 0.4006 of 6.5 m, about
  // 2.60 m. The order of the float operations must match the code's for the last bit to agree.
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
  // Only the noise term is left here: a noise of 0.5 would give 0.21 m. The sum is done in double
  // and narrowed once, as the exact comparison needs.
  EXPECT_EQ(ice::thickness_at(20.0f, -10.0f), static_cast<float>((fbm - 0.5) * 0.18 + 0.21));
  // Thicker on a ridge line and near the shore, thinner in a channel.
  EXPECT_GT(ice::thickness_at(-104.0f, 2.0f), ice::thickness_at(-104.0f, 30.0f));
  EXPECT_LT(ice::thickness_at(-107.0f, -95.0f), ice::thickness_at(-117.5f, -78.0f));
  // NaN has to end at the lower limit; a plain std::clamp would pass it through.
  EXPECT_FLOAT_EQ(ice::thickness_at(NAN, 0.0f), 0.15f);
}

TEST(IceSheet, BuildSheet) {
  // The variable shares the namespace's name, but a name before :: is looked up among namespaces
  // and types only, so ice:: still works below.
  const Ice ice = ice::build_sheet();
  ASSERT_EQ(ice.cells.size(), ice::kCellCount);
  EXPECT_EQ(ice.origin, (std::array<std::int32_t, 2>{-36, -26}));
  // 73 by 45 cells from (-36, -26) cover columns -36 to 36 and rows -26 to 18.
  EXPECT_EQ(ice.size, (std::array<std::int32_t, 2>{73, 45}));
  // The generator's state is pinned as well, so a build that takes one draw more or fewer fails
  // here.
  EXPECT_EQ(ice.rng.state, 0x783d080068d5b850ULL);
  EXPECT_EQ(ice.rng.increment, 0x39ca356bULL);
  EXPECT_EQ(ice.slabs.size(), 1441u);

  std::size_t edges = 0;
  for (std::size_t n = 0; n < ice.slabs.size(); ++n) {
    const IceSlab& s = ice.slabs[n];
    ASSERT_EQ(ice::slab_at_cell(ice, s.cell[0], s.cell[1]), n);
    if (n > 0) {
      const IceSlab& p = ice.slabs[n - 1];
      // Slabs run row by row, by z and then by x. The strict order also rules out two slabs for
      // one cell.
      ASSERT_TRUE(p.cell[1] < s.cell[1] || (p.cell[1] == s.cell[1] && p.cell[0] < s.cell[0]));
    }
    ASSERT_EQ(s.seed, ice::seed_point(s.cell[0], s.cell[1]));
    ASSERT_TRUE(lake::is_ice(s.seed[0], s.seed[1]));
    ASSERT_EQ(s.thickness, ice::thickness_at(s.seed[0], s.seed[1]));
    ASSERT_EQ(s.state.tag, 0u);
    ASSERT_EQ(s.damage, 0.0f);
    ASSERT_EQ(s.push, (std::array<float, 2>{1.0f, 0.0f}));
    // Starts above the 0.2 s between crack stamps, so the first load on a floe marks it at once.
    ASSERT_EQ(s.mark_timer, 1.0f);
    edges += s.edge ? 1 : 0;
  }
  EXPECT_EQ(edges, 145u);

  // The reverse check: a cell without a slab must have its seed off the ice, so no floe was left
  // out. 1441 slabs and 1844 empty cells make up the 3285.
  std::size_t empty = 0;
  for (std::int32_t j = -26; j < 19; ++j)
    for (std::int32_t i = -36; i < 37; ++i) {
      if (ice::slab_at_cell(ice, i, j)) continue;
      ++empty;
      const auto s = ice::seed_point(i, j);
      ASSERT_FALSE(lake::is_ice(s[0], s[1])) << i << ", " << j;
    }
  EXPECT_EQ(empty + ice.slabs.size(), ice::kCellCount);
  // The cell of the causeway's middle (-30, 6) and an island core hold no slab.
  EXPECT_FALSE(ice::slab_at_cell(ice, -5, 0));
  EXPECT_FALSE(ice::slab_at_cell(ice, -13, -9));
  // One column before the first and one row past the last: outside the grid means no slab, not a
  // wrapped index.
  EXPECT_FALSE(ice::slab_at_cell(ice, -37, 0));
  EXPECT_FALSE(ice::slab_at_cell(ice, 0, 19));
  EXPECT_FALSE(ice::slab_at_cell(Ice{}, 0, 0));
}

TEST(IceQueries, FloeAtTakesTheNearestSeed) {
  // Checked against a wider search of 5 x 5 cells; cell lines included.
  for (float z = -19.5f; z <= 19.5f; z += 1.625f)
    for (float x = -19.5f; x <= 19.5f; x += 1.3f) {
      const FloeCell c = ice::floe_at(x, z);
      // Both functions must pick the same cell, since one gives the border distance and the other
      // only the cell.
      ASSERT_EQ(ice::floe_cell_at(x, z), (std::array<std::int32_t, 2>{c.x, c.z})) << x << ", " << z;
      const auto own = ice::seed_point(c.x, c.z);
      const float own_d2 = (x - own[0]) * (x - own[0]) + (z - own[1]) * (z - own[1]);
      const int ix = static_cast<int>(std::floor(x / 6.5f)), iz = static_cast<int>(std::floor(z / 6.5f));
      for (int j = iz - 2; j <= iz + 2; ++j)
        for (int i = ix - 2; i <= ix + 2; ++i) {
          const auto s = ice::seed_point(i, j);
          ASSERT_LE(own_d2, (x - s[0]) * (x - s[0]) + (z - s[1]) * (z - s[1])) << x << ", " << z;
        }
      // The border distance is never negative in exact terms; the tolerance takes up float
      // rounding.
      ASSERT_GE(c.edge, -1e-4f);
    }
  // At a seed the border lies halfway to the nearest other seed.
  for (const auto& [i, j] : {std::pair{0, 0}, std::pair{-7, 3}, std::pair{12, -20}}) {
    const auto s = ice::seed_point(i, j);
    float half = std::numeric_limits<float>::max();
    for (int dj = -1; dj <= 1; ++dj)
      for (int di = -1; di <= 1; ++di) {
        if (di == 0 && dj == 0) continue;
        const auto q = ice::seed_point(i + di, j + dj);
        half = std::fmin(half, std::hypot(s[0] - q[0], s[1] - q[1]) / 2.0f);
      }
    const FloeCell c = ice::floe_at(s[0], s[1]);
    EXPECT_EQ(c.x, i);
    EXPECT_EQ(c.z, j);
    EXPECT_NEAR(c.edge, half, 1e-4f);
  }
  // Far and broken points still give a cell: NaN reads cell (0, 0), whose row-first
  // neighbour wins when every distance is NaN.
  EXPECT_EQ(ice::floe_at(NAN, NAN), (FloeCell{-1, -1, 3.4028235e38f}));
  EXPECT_EQ(ice::floe_cell_at(NAN, NAN), (std::array<std::int32_t, 2>{-1, -1}));
  const Ice ice = ice::build_sheet();
  // 1e30 / 6.5 does not fit a 32-bit cell index, while -3e9 / 6.5, about -4.6e8, does. Both must
  // end in no floe.
  EXPECT_FALSE(ice::floe_index_at(ice, 1e30f, -1e30f));
  EXPECT_FALSE(ice::floe_index_at(ice, -3e9f, 3e9f));
}

TEST(IceQueries, FloeUnderAPoint) {
  const Ice ice = ice::build_sheet();
  for (std::size_t n = 0; n < ice.slabs.size(); ++n)
    ASSERT_EQ(ice::floe_index_at(ice, ice.slabs[n].seed[0], ice.slabs[n].seed[1]), n);
  // Floe 0 reaches the shore: its cell counts only where the point is open ice.
  ASSERT_TRUE(ice.slabs[0].edge);
  const FloeCell shore = ice::floe_at(-44.559948f, -132.29071f);
  EXPECT_EQ(shore.x, ice.slabs[0].cell[0]);
  EXPECT_EQ(shore.z, ice.slabs[0].cell[1]);
  EXPECT_FALSE(ice::floe_index_at(ice, -44.559948f, -132.29071f));
  EXPECT_FALSE(ice::floe_index_at(ice, 300.0f, 0.0f));  // off the grid
  EXPECT_FALSE(ice::floe_index_at(ice, -30.0f, 6.0f));  // the causeway's cell has none
}

TEST(IceQueries, Weakness) {
  Ice ice = ice::build_sheet();
  const std::size_t n = 8;
  IceSlab& f = ice.slabs[n];
  ASSERT_FALSE(f.edge);
  f.thickness = 0.3f;
  const float x = f.seed[0], z = f.seed[1];
  pits::PitGrid grid = pits::PitGrid::zeroed();
  // Captures by reference, so the changes to the floe and the pit grid below show in the next
  // call. With skip set, the load counts for nothing.
  auto at = [&](float load, bool skip) { return ice::weakness_at(ice, &grid, x, z, load, skip); };

  // A smooth step at t = 1/3 is 3/9 - 2/27 = 7/27. A ramp over loads from 0.8 to 1.4 fits this and
  // the zero at 0.8.
  EXPECT_NEAR(at(1.0f, false), 7.0f / 27.0f, 1e-6f);  // t = 1/3
  EXPECT_EQ(at(1.0f, true), 0.0f);
  EXPECT_EQ(at(0.8f, false), 0.0f);
  // Fits a ramp from 0.3 to 0.65, whose middle is 0.475; a smooth step gives exactly 0.5 there.
  f.damage = 0.475f;  // halfway up the stress ramp
  EXPECT_FLOAT_EQ(at(0.0f, true), 0.5f);
  f.damage = 0.65f;
  EXPECT_EQ(at(0.0f, true), 1.0f);
  f.damage = 0.0f;
  f.thickness = 0.6f;  // twice as thick carries twice the load
  EXPECT_NEAR(at(2.0f, false), 7.0f / 27.0f, 1e-6f);

  // The pit cell is the one whose corner lies below and left of the point.
  auto& cell = grid.cells[static_cast<std::size_t>(std::floor((z + 260.0f) / 0.3125f)) * pits::kGrid +
                          static_cast<std::size_t>(std::floor((x + 260.0f) / 0.3125f))];
  // 229 / 255 is 0.898 and 230 / 255 is 0.902, so the step to full weakness lies between them, as
  // a limit of 0.9 would put it.
  cell = 229;
  EXPECT_EQ(at(0.0f, true), 0.0f);
  cell = 230;
  EXPECT_EQ(at(0.0f, true), 1.0f);
  // The pit is cleared first so that the cracking state alone accounts for the result.
  cell = 0;
  f.state.tag = ice::kCracking;
  EXPECT_EQ(at(0.0f, true), 1.0f);
  EXPECT_EQ(ice::weakness_at(ice, nullptr, 300.0f, 0.0f, 9.0f, false), 0.0f);  // no floe
}

TEST(IceQueries, CrackMarks) {
  pits::PitGrid grid = pits::PitGrid::zeroed();
  // The rectangle compared below must come from the marking alone.
  grid.dirty_rect.reset();
  auto cell = [&](int i, int j) -> std::uint8_t& { return grid.cells[static_cast<std::size_t>(j * pits::kGrid + i)]; };
  // Cell (832, 832) has its corner at (0, 0).
  cell(832, 832) = 113;  // still shallow: raised
  cell(832, 833) = 100;
  cell(832, 831) = 200;  // a real pit: left alone
  ice::mark_cracks(grid, 0.0f, 0.0f, 2.0f, 1.0f);
  EXPECT_EQ(cell(832, 832), 114);  // 0.45 x 255, truncated
  // The next cell is 0.3125 m out, 0.15625 of the 2 m radius. The falloff leaves 0.949 of the full
  // depth: 108.9, cut to 108.
  const auto one_cell = static_cast<std::uint8_t>(
      std::clamp(1.0f - std::pow(0.15625f, 1.6f), 0.0f, 1.0f) * 0.45f * 255.0f);
  EXPECT_EQ(one_cell, 108);
  EXPECT_EQ(cell(832, 833), one_cell);
  EXPECT_EQ(cell(833, 832), one_cell);
  EXPECT_EQ(cell(832, 831), 200);
  EXPECT_EQ(cell(832 + 7, 832), 0);  // 2.1875 m out
  std::uint8_t top = 0;
  // The real pit of 200 is left out of the maximum, which would otherwise hide a mark that is too
  // deep.
  for (std::uint8_t v : grid.cells) top = std::max(top, v == 200 ? std::uint8_t{0} : v);
  EXPECT_EQ(top, 114);
  // 2 m is 6.4 cells, so 825.6 to 838.4 around cell 832 rounds down to 825 and 838.
  EXPECT_EQ(grid.dirty_rect, (pits::Rect{825, 825, 838, 838}));

  ice::mark_cracks(grid, 0.0f, 0.0f, 2.0f, 0.5f);  // never lowers
  EXPECT_EQ(cell(832, 832), 114);
  pits::PitGrid half = pits::PitGrid::zeroed();
  ice::mark_cracks(half, 0.0f, 0.0f, 2.0f, 0.5f);
  EXPECT_EQ(half.cells[832 * pits::kGrid + 832], 57);
  // The rectangle must not grow when no cell is touched.
  ice::mark_cracks(half, 600.0f, 600.0f, 2.0f, 1.0f);  // wholly off the grid
  EXPECT_EQ(half.dirty_rect, (pits::Rect{825, 825, 838, 838}));
}

TEST(IceQueries, BreakingFloesAndNeighbours) {
  Ice ice = ice::build_sheet();
  EXPECT_EQ(ice::breaking_floes_near(ice, 0.0f, 0.0f), (std::array<std::array<float, 4>, 4>{}));
  // Index 700 comes last in the sheet but is nearest to the query point, so an answer in index
  // order would fail.
  for (const auto& [n, timer] : {std::pair{300u, 0.25f}, std::pair{10u, 1.0f}, std::pair{700u, 0.5f}}) {
    ice.slabs[n].state = {ice::kCracking, timer};
    // The default push (1, 0) has angle 0, the same as an unfilled entry; (0, 1) makes the angle
    // visible.
    ice.slabs[n].push = {0.0f, 1.0f};
  }
  ice.slabs[20].state = {ice::kOpen, 3.0f};  // gone, not breaking
  const IceSlab& near = ice.slabs[700];
  const auto found = ice::breaking_floes_near(ice, near.seed[0], near.seed[1]);
  // An entry holds the seed, the share of the 1.25 s of cracking that has passed (0.5 / 1.25 =
  // 0.4) and the push's angle.
  EXPECT_EQ(found[0], (std::array<float, 4>{near.seed[0], near.seed[1], 0.4f, std::atan2(1.0f, 0.0f)}));
  // Three floes are breaking, so the fourth entry stays zero; the open floe 20 must not fill it.
  EXPECT_EQ(found[3], (std::array<float, 4>{}));
  const float d300 = std::hypot(ice.slabs[300].seed[0] - near.seed[0], ice.slabs[300].seed[1] - near.seed[1]);
  const float d10 = std::hypot(ice.slabs[10].seed[0] - near.seed[0], ice.slabs[10].seed[1] - near.seed[1]);
  EXPECT_EQ(found[1][0], (d300 < d10 ? ice.slabs[300] : ice.slabs[10]).seed[0]);

  // An inner floe has eight neighbours in row order; a shore floe fewer.
  const IceSlab& inner = ice.slabs[700];
  const FloeList around = ice::neighbour_floes(ice, inner.cell[0], inner.cell[1]);
  ASSERT_EQ(around.count, 8u);
  EXPECT_EQ(around.items[0], ice::slab_at_cell(ice, inner.cell[0] - 1, inner.cell[1] - 1));
  // Items 3 and 4 lie on either side of the floe itself, which is not in its own list.
  EXPECT_EQ(around.items[3], ice::slab_at_cell(ice, inner.cell[0] - 1, inner.cell[1]));
  EXPECT_EQ(around.items[4], ice::slab_at_cell(ice, inner.cell[0] + 1, inner.cell[1]));
  EXPECT_EQ(around.items[7], ice::slab_at_cell(ice, inner.cell[0] + 1, inner.cell[1] + 1));
  EXPECT_LT(ice::neighbour_floes(ice, ice.slabs[0].cell[0], ice.slabs[0].cell[1]).count, 8u);
  // Stepping to a neighbour of the largest or smallest int would overflow, so such cells must give
  // an empty list. The smallest is written as a difference because 2147483648 does not fit an int.
  EXPECT_EQ(ice::neighbour_floes(ice, 2147483647, -2147483647 - 1).count, 0u);
}

}  // namespace
}  // namespace kor
