/*
 * Checks the generated lake map by sorting its grid nodes into open ice, pressure ridges, islands
 * and the causeway bank. The lake's own basin, island and ridge functions decide the class of a
 * node, and the layers must agree with it. Heights of ridges and bank are gathered during the walk
 * and judged after it.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/maps/lake.h"
#include "sim/fixtures/terrain_layers.h"

namespace kor {
namespace {

using terrain::cell_index;
using test::node_coord;

// Distance to the nearest ridge line; INFINITY is the start value, so the first line always
// replaces it.
double ridge_distance(double x, double z) {
  double d = INFINITY;
  for (const auto& line : lake::kRidgeLines) d = std::fmin(d, lake::polyline_distance(line, x, z));
  return d;
}

TEST(LakeGenerate, Layers) {
  const auto generated = Terrain::generate(Map::Lake);
  ASSERT_TRUE(generated);
  const Terrain& t = *generated;
  test::expect_identical(t, *Terrain::generate(Map::Lake));
  EXPECT_EQ(test::layer_hash(t), 0x885958a587d8beeULL) << std::hex << test::layer_hash(t);
  EXPECT_TRUE(t.pits);

  const terrain::Layer& h = t.layer(terrain::kHeight);
  const terrain::Layer& forest = t.layer(terrain::kForest);
  const terrain::Layer& rock = t.layer(terrain::kRock);
  const terrain::Layer& basin = t.layer(terrain::kWaterDistance);
  int open_ice = 0;
  // Starting the maxima at zero is sound because each height is asserted to be at least 0.
  float ridge_top = 0.0f, bank_top = 0.0f;
  for (int j = 0; j < terrain::kGrid; ++j) {
    const float z = node_coord(j);
    for (int i = 0; i < terrain::kGrid; ++i) {
      const float x = node_coord(i);
      const std::size_t k = cell_index(i, j);
      for (const int l : {terrain::kGrass, terrain::kTrack, terrain::kBlast, terrain::kDent})
        ASSERT_EQ(t.layer(l)[k], 0.0f);
      ASSERT_TRUE(forest[k] >= 0.0f && forest[k] <= 1.0f) << forest[k];
      ASSERT_TRUE(rock[k] >= 0.0f && rock[k] <= 1.0f) << rock[k];
      ASSERT_TRUE(h[k] >= 0.0f && h[k] < 60.0f) << h[k];
      // Samples every eighth node both ways, 10 m apart; the double result is narrowed to float so
      // that exact equality can hold.
      if (j % 8 == 0 && i % 8 == 0) {
        ASSERT_EQ(basin[k], static_cast<float>(lake::basin_at(x, z)));
      }
      // Nodes at 1 or more skip the ice checks below.
      if (basin[k] >= 1.0f) continue;
      const bool near_bank = std::hypot(x + 30.0f, z - 6.0f) < 14.0f;
      const bool island = lake::island_at(x, z).weight > 0.0;
      if (!island) {
        ASSERT_EQ(forest[k], 0.0f);
      }
      if (!island && !near_bank) {
        if (ridge_distance(x, z) > 5.6) {
          ++open_ice;
          ASSERT_EQ(h[k], 0.0f) << x << ", " << z;
          ASSERT_EQ(rock[k], 0.0f);
        } else {
          ridge_top = std::fmax(ridge_top, h[k]);
        }
      }
      if (near_bank) bank_top = std::fmax(bank_top, h[k]);
    }
  }
  // Guards against an empty pass: if few nodes counted as open ice, the exact zero checks above
  // would prove little.
  EXPECT_GT(open_ice, 30000);
  // Ridges stand up to 1.25 (1 + 1/8) m; the causeway bank is 2.4 m.
  EXPECT_GT(ridge_top, 0.9f);
  EXPECT_LE(ridge_top, 1.40625f);
  EXPECT_EQ(bank_top, 2.4f);
  EXPECT_EQ(h[cell_index(184, 213)], 2.4f);  // (-30, 6.25) on the causeway
  // The islands rise out of the ice; the map's edge is mountains.
  EXPECT_GT(t.height(-82.0f, -54.0f), 4.0f);
  EXPECT_GT(t.height(-250.0f, 230.0f), 15.0f);
}

}  // namespace
}  // namespace kor
