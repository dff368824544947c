/*
 * Checks the fine grid of pit depths, and the weights that hold carving back near boxes and on the
 * lake. A pit grid stores one byte per point, 0.3125 m apart from -260 m to 260 m, where 255 means
 * a depth of 1. carve asks its weight callback about positions, raises cells and grows the dirty
 * rectangle, and depth_at reads the nearest cell back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/maps/carve.h"
#include "sim/maps/lake.h"
#include "sim/terrain/pits.h"

namespace kor {
namespace {

using pits::PitGrid;

// Row-major with j as the row; column and row 832 lie at 0 m.
std::size_t index_of(int i, int j) { return static_cast<std::size_t>(j) * pits::kGrid + static_cast<std::size_t>(i); }

constexpr auto one = [](float, float, float) { return 1.0f; };

TEST(Pits, DepthReadsTheNearestPoint) {
  PitGrid g = PitGrid::zeroed();
  g.cells[0] = 255;
  g.cells[pits::kCells - 1] = 51;
  g.cells[index_of(0, 832)] = 102;
  EXPECT_EQ(pits::depth_at(g, -260.0f, -260.0f), 1.0f);
  EXPECT_FLOAT_EQ(pits::depth_at(g, 260.0f, 260.0f), 0.2f);
  EXPECT_FLOAT_EQ(pits::depth_at(g, -300.0f, 0.0f), 0.4f);   // clamped to column 0 of row 832
  EXPECT_EQ(pits::depth_at(g, -260.15f, -260.0f), 1.0f);     // rounds to column 0
  EXPECT_EQ(pits::depth_at(g, NAN, -260.0f), 1.0f);          // not a number reads column 0
  EXPECT_EQ(pits::depth_at(g, 1e30f, 0.0f), 0.0f);
}

TEST(Pits, CarveLevelsAndRepeats) {
  struct Case {
    float strength, weight;
    std::uint8_t centre;
  };
  // The centre cell is strength * weight * 255 as a whole number: 0.44 gives 112.2 and so 112,
  // 0.88 gives 224.4 and so 224. A strength that is not a number carves as 1 does.
  for (const Case c : {Case{1.0f, 1.0f, 255}, Case{0.44f, 1.0f, 112}, Case{1.0f, 0.88f, 224}, Case{NAN, 1.0f, 255}}) {
    PitGrid g = PitGrid::zeroed();
    auto w = [&](float, float, float) { return c.weight; };
    pits::carve(g, 0.0f, 0.0f, 2.0f, 7.0f, c.strength, w);
    EXPECT_EQ(g.cells[index_of(832, 832)], c.centre) << c.strength << " " << c.weight;
    const auto first = g.cells;
    // A cell keeps the larger of its old and new value rather than their sum, so carving again
    // changes nothing.
    pits::carve(g, 0.0f, 0.0f, 2.0f, 7.0f, c.strength, w);
    EXPECT_EQ(g.cells, first);
  }

  // A weaker carve over a deep pit changes nothing; cells never fall.
  PitGrid g = PitGrid::zeroed();
  pits::carve(g, 0.0f, 0.0f, 2.0f, 3.0f, 1.0f, one);
  const auto deep = g.cells;
  pits::carve(g, 0.3f, -0.2f, 1.5f, 9.0f, 0.44f, one);
  EXPECT_EQ(g.cells, deep);
}

// The two fixed-strength entry points carve as carve does at 1 and at 0.44, from any callable.
TEST(Pits, FixedStrengthEntryPoints) {
  // The weight differs from place to place, so comparing all cells also shows that both paths
  // apply it at the same positions.
  struct Ring {  // a function object with state: full weight out to a radius from the origin
    float r;
    float operator()(float x, float z, float) const { return x * x + z * z < r * r ? 1.0f : 0.5f; }
  };
  struct Case {
    bool open;
    float strength;
    std::uint8_t centre;
  };
  for (const Case c : {Case{true, 1.0f, 255}, Case{false, 0.44f, 112}}) {
    PitGrid by_entry = PitGrid::zeroed(), by_carve = PitGrid::zeroed();
    const Ring ring{1.0f};
    if (c.open)
      pits::carve_open(by_entry, 0.0f, 0.0f, 2.0f, 5.0f, ring);
    else
      pits::carve_shallow(by_entry, 0.0f, 0.0f, 2.0f, 5.0f, ring);
    pits::carve(by_carve, 0.0f, 0.0f, 2.0f, 5.0f, c.strength, ring);
    EXPECT_EQ(by_entry.cells[index_of(832, 832)], c.centre);
    EXPECT_EQ(by_entry.cells, by_carve.cells);
    EXPECT_EQ(by_entry.dirty_rect, by_carve.dirty_rect);
  }
}

TEST(Pits, CarveReachAndRectangle) {
  PitGrid g = PitGrid::zeroed();
  // The reach is 1.6 radii, and the rectangle follows it with no extra margin.
  pits::carve(g, 0.0f, 0.0f, 2.0f, 11.0f, 1.0f, one);
  // Reach 3.2 m: columns floor(256.8 / 0.3125) = 821 to ceil(263.2 / 0.3125) = 843.
  EXPECT_EQ(g.dirty_rect, (pits::Rect{821, 821, 843, 843}));
  for (int j = 800; j < 865; ++j) {
    for (int i = 800; i < 865; ++i) {
      const double d = std::hypot((i - 832) * 0.3125, (j - 832) * 0.3125);
      // The slack of 1e-4 allows for rounding between carving with float arguments and the double
      // distance here.
      if (d > 3.2 + 1e-4) {
        EXPECT_EQ(g.cells[index_of(i, j)], 0) << i << " " << j;
      }
    }
  }

  // A zero weight changes no cell but still grows the rectangle.
  PitGrid z = PitGrid::zeroed();
  pits::carve(z, 10.0f, 10.0f, 1.0f, 0.0f, 1.0f, [](float, float, float) { return 0.0f; });
  EXPECT_EQ(z.cells, PitGrid::zeroed().cells);
  ASSERT_TRUE(z.dirty_rect.has_value());
  // The first carve covers 858 to 870 and this one 821 to 843 on both axes, so their union is 821
  // to 870.
  pits::carve(z, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, [](float, float, float) { return 0.0f; });
  EXPECT_EQ(z.dirty_rect, (pits::Rect{821, 821, 870, 870}));

  // Wholly beyond either edge: nothing, not even the rectangle.
  for (const float x : {280.0f, -280.0f}) {
    PitGrid off = PitGrid::zeroed();
    pits::carve(off, x, 0.0f, 2.0f, 0.0f, 1.0f, one);
    EXPECT_FALSE(off.dirty_rect.has_value()) << x;
    EXPECT_EQ(off.cells, PitGrid::zeroed().cells);
  }
  // Partly beyond the low edge: clamped to column 0.
  PitGrid edge = PitGrid::zeroed();
  // Unclamped, the range would start at (0.5 - 3.2) / 0.3125 = -8.64.
  pits::carve(edge, -259.5f, 0.0f, 2.0f, 0.0f, 1.0f, one);
  EXPECT_EQ(edge.dirty_rect->min_i, 0u);
  EXPECT_EQ(edge.cells[index_of(0, 832)], 255);
}

TEST(CarveWeights, ClearOfBoxes) {
  const GroundRect r{0.0f, 0.0f, 10.0f, 4.0f};
  const GroundRect rects[] = {r, {100.0f, 100.0f, 101.0f, 101.0f}};
  EXPECT_EQ(carve::clear_of_boxes(rects, 5.0f, 2.0f), 0.0f);
  // Measured from the rectangle's edge, 0.7 m still gives 0, 1.55 m gives half and 2.4 m gives 1.
  // The far rectangle must not lift the weight near the first.
  EXPECT_EQ(carve::clear_of_boxes(rects, 10.7f, 2.0f), 0.0f);
  EXPECT_NEAR(carve::clear_of_boxes(rects, 11.55f, 2.0f), 0.5f, 1e-5f);
  EXPECT_NEAR(carve::clear_of_boxes(rects, 5.0f, -1.55f), 0.5f, 1e-5f);
  EXPECT_EQ(carve::clear_of_boxes(rects, 12.4f, 2.0f), 1.0f);
  EXPECT_EQ(carve::clear_of_boxes({}, 0.0f, 0.0f), 1.0f);
  EXPECT_EQ(carve::full(3.0f, 4.0f), 1.0f);
}

TEST(CarveWeights, LakeIceAndShape) {
  // basin_at is 0 in the middle of the lake, about 1 at 175 m to the side, and above 1 on land.
  EXPECT_EQ(lake::basin_at(0.0, -20.0), 0.0);
  EXPECT_NEAR(lake::basin_at(175.0, -20.0), 1.0, 0.25);
  EXPECT_GT(lake::basin_at(0.0, 150.0), 1.0);

  const auto core = lake::island_at(-82.0, -54.0);
  EXPECT_EQ(core.weight, 1.0);
  EXPECT_EQ(core.height, 6.5);
  EXPECT_EQ(lake::island_at(-82.0 + 15 * 1.25 * 1.11 + 0.1, -54.0).weight, 0.0);
  EXPECT_EQ(lake::island_at(0.0, -20.0).height, 0.0);

  EXPECT_TRUE(lake::on_causeway(-30.0f, 6.0f, 0.0f));
  // (0.581, 0.814) and (0.814, -0.581) are perpendicular unit vectors, so the offsets are plain
  // metres. 3.5 m along the second is just outside, but a margin of 0.3 m takes it in.
  EXPECT_FALSE(lake::on_causeway(-30.0f + 11.0f * 0.58103514f, 6.0f + 11.0f * 0.8138785f, 0.0f));
  EXPECT_FALSE(lake::on_causeway(-30.0f + 3.5f * 0.8138785f, 6.0f - 3.5f * 0.58103514f, 0.0f));
  EXPECT_TRUE(lake::on_causeway(-30.0f + 3.5f * 0.8138785f, 6.0f - 3.5f * 0.58103514f, 0.3f));

  EXPECT_EQ(carve::lake_ice(0.88f, -30.0f, 6.0f), 0.0f);   // causeway
  EXPECT_EQ(carve::lake_ice(0.88f, 0.0f, -20.0f), 0.88f);  // open ice
  EXPECT_EQ(carve::lake_ice(0.88f, -82.0f, -54.0f), 0.0f); // island
  EXPECT_EQ(carve::lake_ice(0.88f, 0.0f, 150.0f), 0.0f);   // ashore
}

}  // namespace
}  // namespace kor
