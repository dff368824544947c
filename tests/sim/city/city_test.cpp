/*
 * Checks the city's data at three levels: the 27 by 27 grid of 20 m cells that lists box indices,
 * the helpers that place streets and split parcels, and the whole cities made by generate and
 * from_blocks. Grid tests build tiny cities by hand, so the expected indices follow from the
 * coordinates. Tests of the generated layout read one shared const city, and one test generates
 * another to compare with it. Many checks compare counts and floats exactly, so a changed random
 * draw or a regrouped sum can fail them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "sim/city/boxes_along.h"
#include "sim/city/city.h"
#include "sim/common/map.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor {
namespace {

// Built on the first call and then shared by its callers for the rest of the run; const, since a
// change made by one test would leak into the others.
const City& the_city() {
  static const City c = city::generate();
  return c;
}

// Corners are stored as given, not sorted, so passing x0 > x1 makes an inverted box. The default
// building of -1 marks a loose box that belongs to no building.
CityBox box(float x0, float z0, float x1, float z1, float top = 20.0f, std::int32_t building = -1) {
  return {{x0, city::kBase, z0}, {x1, top, z1}, building};
}

// The grid holds indices into boxes, so it is rebuilt once they are in place. Nothing else is
// filled in: such a city suits grid and box queries.
City with_boxes(std::vector<CityBox> boxes) {
  City c;
  c.boxes = std::move(boxes);
  city::rebuild_grid(c);
  return c;
}

// Cells run along x first, then row by row: column 3 of row 13 is 13 * 27 + 3 = 354, and the last
// cell is 26 * 27 + 26 = 728.
std::size_t cell(int cx, int cz) { return static_cast<std::size_t>(cz * 27 + cx); }

TEST(CityMap, KeysByExactName) {
  // 255 is the answer for a name that matches no map; a capital letter, an extra letter or a
  // trailing space is enough to miss.
  const std::pair<const char*, std::uint8_t> cases[] = {
      {"valley", 0}, {"desert", 1}, {"city", 2}, {"port", 3},   {"lake", 4},    {"wind", 5},
      {"volcano", 6}, {"canyon", 7}, {"Canyon", 255}, {"canyonx", 255}, {"canyon ", 255}, {"", 255}};
  for (const auto& [name, id] : cases) EXPECT_EQ(map::from_name(name), id) << name;
}

// A column is floor((x + 260) / 20), held at 0 in the west. For x from -250 to -240 that gives
// columns 0 and 1, so a box ending right on a border is listed beyond it too.
TEST(CityGrid, CellsOfBoxesAndRectangles) {
  const City c = with_boxes({
      box(-250.0f, 0.0f, -240.0f, 5.0f),     // ends on the border of columns 0 and 1
      box(-300.0f, 0.0f, -270.0f, 5.0f),     // west of the map
      box(-200.0f, 0.0f, -230.0f, 5.0f),     // inverted across cells
      box(-181.0f, 0.0f, -185.0f, 5.0f),     // inverted within one cell
      box(-10.0f, -10.0f, 10.0f, 10.0f),     // over four cells
  });
  // One entry more than the 27 * 27 = 729 cells.
  ASSERT_EQ(c.grid.start.size(), 730u);
  const std::size_t row = 13;  // z 0..5
  EXPECT_EQ(std::vector<std::uint16_t>(c.grid.cell(cell(0, row)).begin(), c.grid.cell(cell(0, row)).end()),
            (std::vector<std::uint16_t>{0, 1}));
  EXPECT_EQ(c.grid.cell(cell(1, row)).size(), 1u);
  // The box from -200 to -230 would run from column 3 down to column 1, an empty range, so it is
  // not listed here. The one from -181 to -185 has both ends in column 3 and is kept.
  EXPECT_EQ(c.grid.cell(cell(3, row)).size(), 1u);  // only the box within one cell
  EXPECT_EQ(c.grid.cell(cell(3, row))[0], 3);
  EXPECT_EQ(c.grid.cell(cell(2, row)).size(), 0u);
  // Index order within cells, each once; the four-cell box is listed once by a query over all four.
  EXPECT_EQ(city::boxes_in_rect(c, -15.0f, -15.0f, 15.0f, 15.0f), (std::vector<std::uint16_t>{4}));
  // The query selects by cell and does not test the boxes themselves: -400 to -390 is held to
  // column 0, so both boxes listed there come back though neither reaches that far west.
  EXPECT_EQ(city::boxes_in_rect(c, -400.0f, 1.0f, -390.0f, 2.0f), (std::vector<std::uint16_t>{0, 1}));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN lands in cell 0, just as values west of the map do.
  EXPECT_EQ(city::boxes_in_rect(c, nan, 1.0f, nan, 2.0f), (std::vector<std::uint16_t>{0, 1}));
  EXPECT_TRUE(city::boxes_in_rect(c, 100.0f, 100.0f, 110.0f, 110.0f).empty());
  EXPECT_TRUE(city::boxes_in_rect(c, 10.0f, 0.0f, -30.0f, 5.0f).empty());  // an inverted query rectangle
}

// The cell numbers come from a table of where each column starts; they must be the rounded
// quotient's floor, held to 0 .. 27, for every float: the neighbourhood of every line to the
// last ulp, far values, zeros, infinities, NaN and a spread of others.
TEST(CityGrid, CellNumbersAreTheRoundedQuotientsFloor) {
  // The reference formula. sat_floor takes negatives and NaN to 0, where a plain cast to unsigned
  // would be undefined. The cap lets 280 and above give 27, one past the last column, 26.
  auto plain = [](float v) {
    volatile float w = v + 260.0f;  // as the division was asked at run time
    return std::min(sat_floor<std::uint32_t>(w / 20.0f), 27u);
  };
  std::vector<float> values = {0.0f, -0.0f, 1e-40f, -1e-40f, 260.0f, -260.0f, 280.0f, 1e30f, -1e30f,
                               std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                               std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                               std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
  for (int k = -3; k <= 31; ++k)
    for (const float line : {-260.0f + 20.0f * static_cast<float>(k), 20.0f * static_cast<float>(k)}) {
      // Goes 400 floats below the line, then collects 800 on the way up, so the line and its close
      // neighbours on both sides are covered. There the rounding of v + 260 can decide the cell.
      float v = line;
      for (int i = 0; i < 400; ++i) v = std::nextafter(v, -INFINITY);
      for (int i = 0; i < 800; ++i, v = std::nextafter(v, INFINITY)) values.push_back(v);
    }
  Pcg32 rng = Pcg32::from_seed(11);
  for (int i = 0; i < 200000; ++i) values.push_back(700.0f * rng.next_f32() - 350.0f);
  // Random bit patterns reach tiny, huge and NaN values that the even spread above would hardly
  // give.
  for (int i = 0; i < 20000; ++i) values.push_back(std::bit_cast<float>(rng.next_u32()));
  for (const float v : values) ASSERT_EQ(city::cell_of(v), plain(v)) << std::bit_cast<std::uint32_t>(v);
}

TEST(CityGrid, PortChangesAddedAndRemovedCancel) {
  City c = with_boxes({box(0, 0, 10, 10, 20.0f, 7), box(20, 0, 30, 10, 20.0f, 8), box(40, 0, 50, 10, 5.0f)});
  c.obstacles.push_back({40, 0, 50, 10});
  const ObstacleRect same{60, 0, 70, 10, 6.0f};
  const std::uint64_t hidden[] = {7};
  city::apply_port_changes(c, hidden, std::span(&same, 1), std::span(&same, 1));
  ASSERT_EQ(c.boxes.size(), 2u);
  // Building 8's box moves from index 1 to 0 but keeps its number: after a change, a box's index
  // and its building need not agree.
  EXPECT_EQ(c.boxes[0].building, 8);
  EXPECT_EQ(c.boxes[1].max.y, 5.0f);
  EXPECT_EQ(c.obstacles.size(), 1u);
  EXPECT_EQ(c.revision, 1u);
  // The grid must have been rebuilt as well, or it would still list the old indices.
  EXPECT_EQ(city::boxes_in_rect(c, 0, 0, 60, 10), (std::vector<std::uint16_t>{0, 1}));
}

TEST(CityGenerate, StreetsAndGaps) {
  // Lines are 60 apart and both end steps count: 24 - 4 * 60 = -216 up to 24 + 3 * 60 = 204.
  EXPECT_EQ(city::street_lines(24.0f, -4, 3),
            (std::vector<float>{-216, -156, -96, -36, 24, 84, 144, 204}));
  const std::vector<float> z = city::street_lines(58.0f, -4, 2);
  EXPECT_EQ(z, (std::vector<float>{-182, -122, -62, -2, 58, 118, 178}));
  const auto gaps = city::street_gaps(z);
  ASSERT_EQ(gaps.size(), 8u);
  // A street takes 10 m on each side of its line, so the first gap ends at -182 - 10 = -192. The
  // flag marks gaps that touch the map's edge.
  EXPECT_EQ(gaps.front(), (StreetGap{-260.0f, -192.0f, true}));
  EXPECT_EQ(gaps[1], (StreetGap{-172.0f, -132.0f, false}));
  EXPECT_EQ(gaps.back(), (StreetGap{188.0f, 260.0f, true}));
  EXPECT_EQ(city::street_gaps({}), (std::vector<StreetGap>{{-260.0f, 260.0f, true}}));
}

TEST(CityGenerate, SubdivisionRules) {
  Pcg32 g = Pcg32::from_seed(5);
  const Pcg32 before = g;
  std::vector<city::Parcel> small = {{0, 0, 21.9f, 21.9f}};
  city::subdivide(small, 3, g);
  EXPECT_EQ(small.size(), 1u);
  EXPECT_EQ(g, before);  // no draw for a parcel too small to split
  // Find a generator whose first draw splits, then check the axis rule.
  Pcg32 s = Pcg32::from_seed(1);
  while (static_cast<float>(s.peek() >> 8) * 5.9604645e-8f < 0.15f) s.next_u32();
  // peek does not advance, so s still holds the draw that passed the 0.15 test. The copy saves it
  // for the second split, as splitting the square moves s on.
  Pcg32 s2 = s;
  std::vector<city::Parcel> square = {{0, 0, 30, 30}};
  city::subdivide(square, 0, s);  // zero passes still make one
  ASSERT_EQ(square.size(), 2u);
  EXPECT_EQ(square[0].z1, 30.0f);  // split along x
  EXPECT_EQ(square[0].x1, square[1].x0);
  std::vector<city::Parcel> tall = {{0, 0, 21.9f, 40.0f}};
  city::subdivide(tall, 1, s2);
  ASSERT_EQ(tall.size(), 2u);
  EXPECT_EQ(tall[0].x1, 21.9f);  // its longer side counts: split along z
  // The cut falls between 0.38 and 0.62 of the side, here 15.2 to 24.8, with a little room for
  // rounding.
  EXPECT_GT(tall[0].z1, 40.0f * 0.38f - 0.001f);
  EXPECT_LT(tall[0].z1, 40.0f * 0.62f + 0.001f);
}

TEST(CityGenerate, BlocksBuildingsAndGrid) {
  const City& c = the_city();
  // Eight street lines one way and seven the other, as in StreetsAndGaps, leave 9 * 8 = 72 blocks;
  // 72 - 7 * 6 = 30 of them lie on the rim.
  ASSERT_EQ(c.blocks.size(), 72u);
  int edge = 0;
  for (const CityBlock& b : c.blocks) edge += b.kind == 3;
  EXPECT_EQ(edge, 30);
  const CityBlock square{-26, 8, 14, 48, 1}, park{34, 8, 74, 48, 2};
  EXPECT_EQ(city::block_at(c, -6, 28), square);
  EXPECT_EQ(city::block_at(c, 54, 28), park);
  EXPECT_FALSE(city::block_at(c, 24, 28));  // a street
  for (const CityBlock& b : {square, park}) {
    for (const BuildingShape& s : c.shapes)
      EXPECT_FALSE(s.min.x >= b.x0 && s.max.x <= b.x1 && s.min.z >= b.z0 && s.max.z <= b.z1);
    EXPECT_FALSE(city::plot_at(c, (b.x0 + b.x1) / 2, (b.z0 + b.z1) / 2));
  }
  ASSERT_EQ(c.boxes.size(), c.shapes.size());
  ASSERT_EQ(c.frames.size(), c.shapes.size());
  for (std::size_t i = 0; i < c.shapes.size(); ++i) {
    const BuildingShape& s = c.shapes[i];
    EXPECT_EQ(c.boxes[i], (CityBox{s.min, s.max, static_cast<std::int32_t>(i)}));
    EXPECT_EQ(s.min.y, 1.5f);
    // Two floors give 2 * 3.2 + 1 + 2 = 9.4. The grouping matters because the comparison is exact:
    // adding 3 at once could round differently.
    EXPECT_EQ(s.max.y, (static_cast<float>(s.floors) * 3.2f + 1.0f) + 2.0f);
    EXPECT_GE(s.floors, 2);
    EXPECT_LE(s.floors, 15);
    const auto b = city::block_at(c, (s.min.x + s.max.x) / 2, (s.min.z + s.max.z) / 2);
    ASSERT_TRUE(b);
    if (b->kind == 3) {
      EXPECT_GE(s.floors, 7);
      EXPECT_LE(s.floors, 14);
    }
  }
  // Every cell lists ascending box indices, each in range.
  for (std::size_t k = 0; k < city::kCellCount; ++k) {
    const auto items = c.grid.cell(k);
    for (std::size_t j = 0; j < items.size(); ++j) {
      ASSERT_LT(items[j], c.boxes.size());
      if (j > 0) {
        // Strictly ascending, so a box listed twice in one cell fails too.
        ASSERT_LT(items[j - 1], items[j]);
      }
    }
  }
  // Pinned: a change that moves the layout has to change these on purpose.
  EXPECT_EQ(c.shapes.size(), 235u);
  EXPECT_EQ(c.plots.size(), 50u);
  EXPECT_EQ(c.roof_props.size(), 242u);
  EXPECT_EQ(c.walls.panel_slot.size(), 48922u);
  EXPECT_EQ(c.nav->size(), 147u);
  EXPECT_FALSE(c.fine_nav);
  EXPECT_FALSE(c.is_static);
  EXPECT_TRUE(c.walls.refresh_all);
}

TEST(CityGenerate, TwoRunsAreBitIdentical) {
  const City a = city::generate();
  const City& b = the_city();
  EXPECT_EQ(a.shapes, b.shapes);
  EXPECT_EQ(a.boxes, b.boxes);
  EXPECT_EQ(a.plots, b.plots);
  ASSERT_EQ(a.roof_props.size(), b.roof_props.size());
  for (std::size_t i = 0; i < a.roof_props.size(); ++i) {
    const DrawInstance &x = a.roof_props[i].instance, &y = b.roof_props[i].instance;
    EXPECT_EQ(a.roof_props[i].building, b.roof_props[i].building);
    for (int k = 0; k < 4; ++k) {
      // Bits are compared because float equality would accept 0 against -0 and reject two
      // identical NaNs.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x.extra[k]), std::bit_cast<std::uint32_t>(y.extra[k]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x.place[k]), std::bit_cast<std::uint32_t>(y.place[k]));
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x.pos[k]), std::bit_cast<std::uint32_t>(y.pos[k]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x.scale[k]), std::bit_cast<std::uint32_t>(y.scale[k]));
      EXPECT_EQ(std::bit_cast<std::uint32_t>(x.color[k]), std::bit_cast<std::uint32_t>(y.color[k]));
    }
  }
  EXPECT_EQ(a.nav->dist, b.nav->dist);
  EXPECT_EQ(a.nav->next, b.nav->next);
}

TEST(CityGenerate, RoofPropsStandOnTheirRoofs) {
  const City& c = the_city();
  ASSERT_FALSE(c.roof_props.empty());
  for (const RoofProp& p : c.roof_props) {
    const BuildingShape& s = city::shape_of(c, p.building);
    const DrawInstance& d = p.instance;
    EXPECT_GE(d.pos[0], s.min.x);
    EXPECT_LE(d.pos[0], s.max.x);
    // pos is the prop's centre, so half its height below it must be the roof: a 2 m prop on a 9.4
    // m roof has its centre at 10.4.
    EXPECT_FLOAT_EQ(d.pos[1] - d.scale[1] * 0.5f, s.max.y);
    EXPECT_EQ(d.extra[1], d.scale[2]);
    EXPECT_EQ(d.extra[3], -1.0f);
    EXPECT_EQ(d.place[3], d.scale[0]);
    EXPECT_EQ(d.mesh.tag, 10);
    EXPECT_EQ(d.material, 18);
  }
}

TEST(CityGenerate, FromBlocksIsStatic) {
  std::vector<BuildingShape> shapes = {{{-50, 1.5f, -50}, {-30, 12, -30}, {1, 1, 1}, 0.5f, 3},
                                       {{30, 1.5f, 30}, {60, 12, 60}, {1, 1, 1}, 0.5f, 3}};
  const City c = city::from_blocks(shapes, {0.0f}, {0.0f}, {{100, 100}}, {});
  ASSERT_EQ(c.boxes.size(), 2u);
  EXPECT_EQ(c.boxes[1].building, 1);
  EXPECT_TRUE(c.frames.empty());
  EXPECT_TRUE(c.is_static);
  EXPECT_TRUE(c.walls.first_panel.empty());
  EXPECT_FALSE(c.walls.refresh_all);
  EXPECT_EQ(c.nav->size(), 2u);  // the crossing and the pad
  const ObstacleRect water{-260, -260, 260, -150, 1.0f};
  const City d = city::from_blocks(shapes, {}, {}, {}, std::span(&water, 1));
  ASSERT_EQ(d.boxes.size(), 3u);
  // The obstacle's box comes after the buildings' boxes, so box i still belongs to shape i, and it
  // carries building -1.
  EXPECT_EQ(d.boxes[2], box(-260, -260, 260, -150, 1.0f));
  EXPECT_EQ(d.obstacles, (std::vector<Footprint>{{-260, -260, 260, -150}}));
}

TEST(CityGenerate, TerrainOfTheCityMap) {
  const auto t = Terrain::generate(Map::City);
  ASSERT_TRUE(t);
  ASSERT_TRUE(t->city);
  EXPECT_EQ(t->city->blocks.size(), 72u);
  EXPECT_TRUE(t->pits);
  // The same 2 m that the roof heights above are counted from; building boxes start at 1.5, half a
  // metre below this ground.
  EXPECT_EQ(t->height(0.0f, 0.0f), 2.0f);
  // The square's tree band, 4 m inside its east edge.
  EXPECT_FLOAT_EQ(t->layer(terrain::kForest)[terrain::cell_index(216, 230)], 0.55f);
}

}  // namespace
}  // namespace kor
