/*
 * Runs the ground generators and holds their layers to reference numbers. Valley and Desert are
 * generated whole, compared with a few tabulated nodes, with a second run and with a layer hash,
 * then scanned for rules that tie one layer to another. The city and port passes are called
 * directly on a terrain from Terrain::make. Node i lies at 1.25 * i - 260 m on its axis, for
 * columns (x) and rows (z) alike.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/terrain/terrain.h"
#include "sim/fixtures/terrain_layers.h"

namespace kor {
namespace {

using terrain::cell_index;
using test::expect_identical;
using test::layer_hash;

// One node and what its layers must hold. The tables fill it by position, so reordering the floats
// would still compile but compare the wrong layers.
struct CellValues {
  int i, j;
  float height, grass, forest, water, track, rock;
};

// Values worked out by hand from the generators' formulas.
constexpr CellValues kValleyCells[] = {
    {0, 0, 32.033050537109375f, 0.3323418200016022f, 0.08408655226230621f, 6.0874481201171875f, 0.0f, 0.0f},
    {208, 208, 2.7141218185424805f, 1.0f, 0.0f, 1.2929989099502563f, 0.0f, 0.0f},
    {198, 157, -5.599409103393555f, 0.0f, 0.0f, 0.010659883730113506f, 0.0f, 0.0012630578130483627f},
    {184, 232, 3.6605162620544434f, 0.0f, 0.0f, 1.6461929082870483f, 1.0f, 0.0f},
    {416, 416, 22.067522048950195f, 0.15999029576778412f, 1.0f, 7.671514987945557f, 0.0f, 0.0f},
    {150, 260, 3.4342153072357178f, 0.1598326563835144f, 0.9055587649345398f, 2.2434329986572266f, 0.0f,
     0.0f},
};

constexpr CellValues kDesertCells[] = {
    {0, 0, 18.625795364379883f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f},
    {227, 254, 4.0f, 0.0f, 0.0f, 9.0f, 0.0f, 0.0f},
    {416, 416, 21.78104019165039f, 0.0f, 0.0f, 9.0f, 0.0f, 1.0f},
    {150, 260, 19.22008514404297f, 0.0f, 0.0f, 9.0f, 0.0f, 0.9597426652908325f},
    {46, 145, 16.557132720947266f, 0.2729702293872833f, 0.0f, 9.0f, 0.0f, 0.4837542176246643f},
    {207, 0, 37.669517517089844f, 0.3477154076099396f, 0.0f, 9.0f, 0.0f, 0.3671707212924957f},
};

// Heights get ten times the tolerance of the other layers, since they run to tens of metres and
// float rounding grows with size. The trace names the node, which the failing line alone would
// not.
void expect_cells(const Terrain& t, std::span<const CellValues> cells) {
  for (const CellValues& c : cells) {
    SCOPED_TRACE(testing::Message() << "cell " << c.i << ", " << c.j);
    const std::size_t k = cell_index(c.i, c.j);
    EXPECT_NEAR(t.layer(terrain::kHeight)[k], c.height, 1e-4f);
    EXPECT_NEAR(t.layer(terrain::kGrass)[k], c.grass, 1e-5f);
    EXPECT_NEAR(t.layer(terrain::kForest)[k], c.forest, 1e-5f);
    EXPECT_NEAR(t.layer(terrain::kWaterDistance)[k], c.water, 1e-5f);
    EXPECT_NEAR(t.layer(terrain::kTrack)[k], c.track, 1e-5f);
    EXPECT_NEAR(t.layer(terrain::kRock)[k], c.rock, 1e-5f);
  }
}

// Distance in metres from a node to the rise at (24, 58). Node (227, 254) is at (23.75, 57.5),
// which gives sqrt(0.0625 + 0.25), about 0.56.
float radius_from_rise(int i, int j) {
  const float x = static_cast<float>(i) * 1.25f - 260.0f - 24.0f;
  const float z = static_cast<float>(j) * 1.25f - 260.0f - 58.0f;
  return std::sqrt(x * x + z * z);
}

TEST(Generate, Valley) {
  auto t = Terrain::generate(Map::Valley);
  ASSERT_TRUE(t);
  expect_cells(*t, kValleyCells);
  expect_identical(*t, *Terrain::generate(Map::Valley));
  EXPECT_EQ(layer_hash(*t), 0xd0b374e2d3c3be2aULL) << std::hex << layer_hash(*t);
  EXPECT_EQ(t->map, 0);
  EXPECT_FALSE(t->pits);
  EXPECT_TRUE(t->marks_dirty);
  EXPECT_FALSE(t->heightfield_dirty);
  EXPECT_FALSE(t->dirty_rect);
  const terrain::Layer& blast = t->layer(terrain::kBlast);
  const terrain::Layer& dent = t->layer(terrain::kDent);
  for (std::size_t k = 0; k < terrain::kCells; ++k) ASSERT_TRUE(blast[k] == 0.0f && dent[k] == 0.0f);
  for (int j = 0; j < terrain::kGrid; ++j) {
    for (int i = 0; i < terrain::kGrid; ++i) {
      const std::size_t k = cell_index(i, j);
      if (radius_from_rise(i, j) < 25.0f) {
        ASSERT_EQ(t->layer(terrain::kRock)[k], 0.0f);
      }
      // The bed under water must lie on or below a parabola: -5.6 m at b = 0, rising to -0.4 m as
      // b nears 1. Table node (198, 157), with b = 0.0107, sits right on it at -5.5994 m, so the
      // 1e-5 leaves room for float rounding.
      const double b = t->layer(terrain::kWaterDistance)[k];
      if (b < 1.0) {
        ASSERT_LE(t->layer(terrain::kHeight)[k], (1.0 - b * b) * -5.2 - 0.4 + 1e-5);
      }
      // Full track clears both plant layers; nodes partly covered, below 1, are not held to this.
      if (t->layer(terrain::kTrack)[k] == 1.0f) {
        ASSERT_EQ(t->layer(terrain::kGrass)[k], 0.0f);
        ASSERT_EQ(t->layer(terrain::kForest)[k], 0.0f);
      }
    }
  }
}

TEST(Generate, Desert) {
  auto t = Terrain::generate(Map::Desert);
  ASSERT_TRUE(t);
  expect_cells(*t, kDesertCells);
  expect_identical(*t, *Terrain::generate(Map::Desert));
  EXPECT_EQ(layer_hash(*t), 0xe5c9ca52e83d4b1dULL) << std::hex << layer_hash(*t);
  EXPECT_EQ(t->map, 1);
  EXPECT_FALSE(t->pits);
  for (float w : t->layer(terrain::kWaterDistance)) ASSERT_EQ(w, 9.0f);
  // The rise at (24, 58) is node (227.2, 252.8): its neighbours sit between 4 and 5 m on sand.
  for (int j = 252; j <= 253; ++j) {
    for (int i = 227; i <= 228; ++i) {
      const std::size_t k = cell_index(i, j);
      EXPECT_GE(t->layer(terrain::kHeight)[k], 4.0f);
      EXPECT_LE(t->layer(terrain::kHeight)[k], 5.0f);
      EXPECT_EQ(t->layer(terrain::kRock)[k], 0.0f);
    }
  }
  // 24 m is column 227.2, so the query falls between nodes and tests height() itself, not just the
  // stored layer.
  const float h = t->height(24.0f, 58.0f);
  EXPECT_GE(h, 4.0f);
  EXPECT_LE(h, 5.0f);
}

TEST(Generate, UnknownMapsSayWhich) {
  const auto bad = Terrain::generate(static_cast<Map>(9));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "terrain: unknown map 9");
  EXPECT_TRUE(terrain::has_pit_grid(Map::City));
  EXPECT_TRUE(terrain::has_pit_grid(Map::Port));
  EXPECT_TRUE(terrain::has_pit_grid(Map::Lake));
  EXPECT_FALSE(terrain::has_pit_grid(Map::Wind));
  EXPECT_EQ(pits::PitGrid::zeroed().cells.size(), 2772225u);
}

TEST(Generate, CityGround) {
  Terrain t = Terrain::make(Map::City);
  // List order counts: (37.5, 37.5) lies in both the second and the third block and must come out
  // as the second. That block starts at x = -0.25, which puts the node at 3.75 m exactly 4 m
  // inside it, in the middle of the tree band.
  const GroundBlock blocks[] = {
      {-100.0f, -100.0f, -50.0f, -50.0f, 0},  // plain
      {-0.25f, 0.0f, 40.0f, 40.0f, 1},        // tree-lined
      {35.0f, 35.0f, 100.0f, 100.0f, 2},      // park, overlapped by the block before it
      {100.0f, -100.0f, 200.0f, 0.0f, 2},
  };
  terrain::city_ground_pass(t, blocks);
  for (float h : t.layer(terrain::kHeight)) ASSERT_EQ(h, 2.0f);
  // The cast cuts off the fraction rather than rounding. The probes below are multiples of 1.25 m,
  // so they hit nodes exactly: x = 3.75 gives 263.75 / 1.25 = 211.
  auto at = [&](int layer, float x, float z) {
    return t.layer(
        layer)[cell_index(static_cast<int>((x + 260.0f) / 1.25f), static_cast<int>((z + 260.0f) / 1.25f))];
  };
  EXPECT_EQ(at(terrain::kGrass, -75.0f, -75.0f), 0.0f);
  EXPECT_EQ(at(terrain::kForest, -75.0f, -75.0f), 0.0f);
  EXPECT_FLOAT_EQ(at(terrain::kForest, 3.75f, 20.0f), 0.55f);  // 4 m inside the edge
  EXPECT_EQ(at(terrain::kForest, 5.0f, 20.0f), 0.0f);          // past the band's 1.2 m half width
  EXPECT_EQ(at(terrain::kForest, 20.0f, 20.0f), 0.0f);
  EXPECT_EQ(at(terrain::kGrass, 37.5f, 37.5f), 0.0f);     // the first block decides
  EXPECT_EQ(at(terrain::kGrass, 101.25f, -50.0f), 0.0f);  // 1.25 m in: no park yet
  EXPECT_GT(at(terrain::kGrass, 150.0f, -50.0f), 0.55f * 0.99f);
  EXPECT_LE(at(terrain::kGrass, 150.0f, -50.0f), 0.9f);
  EXPECT_EQ(at(terrain::kGrass, 250.0f, 250.0f), 0.0f);
}

// Row 87 is z = -151.25 and row 88 is z = -150, so the step from -7 m to 2 m happens between
// neighbouring nodes with no slope, and z = -150 itself belongs to the high side.
TEST(Generate, PortGround) {
  Terrain t = Terrain::make(Map::Port);
  terrain::port_ground_pass(t);
  const terrain::Layer& h = t.layer(terrain::kHeight);
  EXPECT_EQ(h[cell_index(0, 0)], -7.0f);
  EXPECT_EQ(h[cell_index(200, 87)], -7.0f);
  EXPECT_EQ(h[cell_index(200, 88)], 2.0f);
  EXPECT_EQ(h[cell_index(416, 416)], 2.0f);
}

}  // namespace
}  // namespace kor
