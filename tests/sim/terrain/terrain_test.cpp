/*
 * Checks the terrain record itself and the questions asked of it. The first tests cover what a new
 * record holds, how features are removed, how dirty state grows and how copies share layers until
 * one of them writes. The rest fill the height layer with simple shapes and read back heights,
 * normals, ray hits and sphere clearance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using terrain::cell_index;

Terrain level_terrain(float level) {
  Terrain t = Terrain::make(Map::Valley);
  t.write_layer(terrain::kHeight).fill(level);
  return t;
}

TEST(TerrainRecord, EmptyRecordOfAMap) {
  const Terrain t = Terrain::make(Map::Wind);
  EXPECT_EQ(t.map, 5);
  for (int l = 0; l < terrain::kLayerCount; ++l) {
    const float want = l == terrain::kWaterDistance ? 9.0f : 0.0f;
    for (float v : t.layer(l)) ASSERT_EQ(v, want) << "layer " << l;
  }
  EXPECT_TRUE(t.marks_dirty);
  EXPECT_FALSE(t.heightfield_dirty);
  EXPECT_FALSE(t.roof_ground);
  EXPECT_FALSE(t.dirty_rect);
  EXPECT_FALSE(t.pits);
  EXPECT_EQ(t.marks.size(), 2u * 512 * 512);
  EXPECT_EQ(t.burn_floor.size(), 512u * 512);
  EXPECT_EQ(t.mark_clock, 0.0f);
}

TEST(TerrainRecord, RemovingTowersAndRotorsKeepsOrder) {
  Terrain t = Terrain::make(Map::Wind);
  // The second tower is exactly 0.5 m off and goes; the last is 0.51 m off and stays, so the
  // tolerance is 0.5 m inclusive.
  t.towers = {{0.0f, 0.0f, 2.5f}, {10.5f, 0.0f, 2.5f}, {20.0f, 0.0f, 2.5f}, {10.0f, 0.51f, 2.5f}};
  t.remove_towers_at(10.0f, 0.0f);
  ASSERT_EQ(t.towers.size(), 3u);
  EXPECT_EQ(t.towers[0].x, 0.0f);
  EXPECT_EQ(t.towers[1].x, 20.0f);
  EXPECT_EQ(t.towers[2].z, 0.51f);
  t.rotors = {{5.0f, 5.0f, 27.0f, 72.0f}, {5.0f, 5.5f, 27.0f, 72.0f}};
  t.remove_rotors_at(5.0f, 5.0f);
  EXPECT_TRUE(t.rotors.empty());
}

TEST(TerrainRecord, DirtyRectangleGrowsAndInvalidates) {
  std::optional<terrain::Rect> r;
  terrain::grow_dirty_rect(r, 5, 6, 7, 8);
  EXPECT_EQ(r, (terrain::Rect{5, 6, 7, 8}));
  // Each side moves outwards only: min(5, 1), min(6, 10), max(7, 6), max(8, 20).
  terrain::grow_dirty_rect(r, 1, 10, 6, 20);
  EXPECT_EQ(r, (terrain::Rect{1, 6, 7, 20}));

  Terrain t = Terrain::make(Map::Lake);
  t.pits = pits::PitGrid::zeroed();
  t.pits->dirty = false;
  t.marks_dirty = false;
  t.invalidate_all();
  EXPECT_EQ(t.dirty_rect, (terrain::Rect{0, 0, 416, 416}));
  EXPECT_TRUE(t.marks_dirty);
  EXPECT_TRUE(t.pits->dirty);
}

TEST(TerrainRecord, CopiesShareLayersUntilTheirFirstWrite) {
  Terrain a = level_terrain(1.0f);
  const Terrain b = a;
  for (int l = 0; l < terrain::kLayerCount; ++l) EXPECT_EQ(a.layers[l], b.layers[l]);
  a.blast_crater(0.0f, 0.0f, 3.0f, 1.0f);
  // A raw pointer, because holding another shared pointer would raise the use count and make the
  // next crater copy the layer again.
  const auto* height_after_first = a.layers[terrain::kHeight].get();
  // The crater writes height, grass and the blast mark; the rest stays shared.
  for (int l = 0; l < terrain::kLayerCount; ++l) {
    // Grass is already 0 everywhere here, so its copy comes from being opened for writing, not
    // from a changed value.
    const bool written = l == terrain::kHeight || l == terrain::kGrass || l == terrain::kBlast;
    EXPECT_EQ(a.layers[l] != b.layers[l], written) << "layer " << l;
  }
  EXPECT_EQ(b.height(0.0f, 0.0f), 1.0f);
  EXPECT_LT(a.height(0.0f, 0.0f), 0.5f);
  a.blast_crater(10.0f, 0.0f, 3.0f, 1.0f);
  EXPECT_EQ(a.layers[terrain::kHeight].get(), height_after_first);  // private now: no second copy
  EXPECT_EQ(a.layers[terrain::kHeight].use_count(), 1);
}

TEST(TerrainQuery, BilinearHeight) {
  Terrain t = Terrain::make(Map::Valley);
  terrain::Layer& h = t.write_layer(terrain::kHeight);
  // Whole numbers this small, and their halves, are exact in float, so the interpolated heights
  // can be compared exactly.
  for (int j = 0; j < terrain::kGrid; ++j)
    for (int i = 0; i < terrain::kGrid; ++i) h[cell_index(i, j)] = static_cast<float>(i * 3 + j * 7 % 11);
  const terrain::Layer& l = t.layer(terrain::kHeight);
  // Node (10, 20) is x = -247.5, z = -235.
  EXPECT_EQ(terrain::height_at(l, -247.5f, -235.0f), l[cell_index(10, 20)]);
  EXPECT_EQ(terrain::height_at(l, -246.875f, -235.0f),
            (l[cell_index(10, 20)] + l[cell_index(11, 20)]) * 0.5f);
  // Far beyond the edge the column is held at 415.999 and not 416, so the right-hand neighbour is
  // still node 416.
  EXPECT_FLOAT_EQ(terrain::height_at(l, 1000.0f, -235.0f),
                  0.001f * l[cell_index(415, 20)] + 0.999f * l[cell_index(416, 20)]);
  EXPECT_EQ(terrain::height_at(l, -1000.0f, -235.0f), l[cell_index(0, 20)]);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN passes through the clamp instead of turning into an edge column; surface_height answers 0
  // for the same input.
  EXPECT_TRUE(std::isnan(terrain::height_at(l, nan, 0.0f)));
  EXPECT_TRUE(std::isnan(terrain::height_at(l, 0.0f, nan)));
  EXPECT_EQ(terrain::height_at(l, -std::numeric_limits<float>::infinity(), -235.0f), l[cell_index(0, 20)]);
}

TEST(TerrainQuery, SurfaceAndWater) {
  const Terrain bed = level_terrain(-4.0f);
  EXPECT_EQ(bed.surface_height(3.0f, 7.0f), 0.0f);
  EXPECT_TRUE(bed.is_underwater(3.0f, 7.0f));
  const Terrain land = level_terrain(2.5f);
  EXPECT_EQ(land.surface_height(3.0f, 7.0f), 2.5f);
  EXPECT_FALSE(land.is_underwater(3.0f, 7.0f));
  EXPECT_EQ(land.surface_height(std::numeric_limits<float>::quiet_NaN(), 0.0f), 0.0f);
}

TEST(TerrainQuery, CellNormals) {
  Terrain t = level_terrain(0.0f);
  for (int i : {0, 200, 416})
    for (int j : {0, 416}) EXPECT_EQ(t.cell_normal(i, j), glm::vec3(0.0f, 1.0f, 0.0f));
  // A slope rising 0.5 m per metre along x: central inside, one-sided at the edges.
  terrain::Layer& h = t.write_layer(terrain::kHeight);
  for (int j = 0; j < terrain::kGrid; ++j)
    for (int i = 0; i < terrain::kGrid; ++i) h[cell_index(i, j)] = static_cast<float>(i) * 0.625f;
  // The slope is 0.625 / 1.25 = 0.5, so the normal is (-0.5, 1, 0) over sqrt(1.25). At the edges
  // the difference spans one cell, and dividing by two cells would halve the slope.
  const float k = 1.0f / std::sqrt(1.25f);
  for (int i : {0, 100, 416}) {
    const glm::vec3 n = t.cell_normal(i, 50);
    EXPECT_FLOAT_EQ(n.x, -0.5f * k);
    EXPECT_FLOAT_EQ(n.y, k);
    EXPECT_EQ(n.z, 0.0f);
  }
}

TEST(TerrainQuery, RayMarch) {
  const Terrain t = level_terrain(3.0f);
  const auto down = t.raycast({10.0f, 50.0f, 20.0f}, {0.0f, -1.0f, 0.0f});
  ASSERT_TRUE(down);
  EXPECT_NEAR(down->y, 3.0f, 0.02f);
  EXPECT_EQ(down->x, 10.0f);
  EXPECT_FALSE(t.raycast({0.0f, 10.0f, 0.0f}, {0.0f, 1.0f, 0.0f}));
  // Starting under the ground every bisection keeps the lower half.
  const auto buried = t.raycast({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f});
  ASSERT_TRUE(buried);
  // The march's first step of 0.8 m is halved ten times: 0.8 / 1024 = 0.00078 m.
  EXPECT_FLOAT_EQ(buried->x, 0.8f / 1024.0f);
  // Water is a surface too.
  const Terrain lake = level_terrain(-5.0f);
  // The direction has length 1, so the surface is met 20 / 0.8 = 25 m along, at y = 0 and not at
  // the bed's -5.
  const auto splash = lake.raycast({0.0f, 20.0f, 0.0f}, {0.6f, -0.8f, 0.0f});
  ASSERT_TRUE(splash);
  EXPECT_NEAR(splash->y, 0.0f, 0.02f);
}

TEST(TerrainQuery, SphereClearance) {
  const Terrain t = level_terrain(3.0f);
  int asked = 0;
  auto rest = [&] {
    ++asked;
    return true;
  };
  // The lowest point, 3.5 - 1 = 2.5, is under the ground at 3, so the callback is not run.
  // Touching, at 4 - 1 = 3, counts as clear and leaves the answer to the callback.
  EXPECT_FALSE(t.sphere_clear(0.0f, 3.5f, 0.0f, 1.0f, rest));
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(t.sphere_clear(0.0f, 4.0f, 0.0f, 1.0f, rest));
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(t.sphere_clear(0.0f, 9.0f, 0.0f, 1.0f, [] { return false; }));
}

}  // namespace
}  // namespace kor
