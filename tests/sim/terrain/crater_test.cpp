/*
 * Checks the edits that reshape terrain: craters and dents that lower the height layer, and mounds
 * that raise it. Each test starts from flat, fully grassed ground, applies its edits and reads
 * nodes back by index. Nodes lie 1.25 m apart, so node 208 + n is n * 1.25 m from the origin, and
 * the expected heights follow from that distance.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/terrain/terrain.h"

namespace kor {
namespace {

using terrain::cell_index;

// Given as a crater's lowest allowed height, this never limits the digging.
constexpr float kNoFloor = -std::numeric_limits<float>::infinity();

Terrain grassy_terrain(float level) {
  Terrain t = Terrain::make(Map::Valley);
  t.write_layer(terrain::kHeight).fill(level);
  t.write_layer(terrain::kGrass).fill(1.0f);
  return t;
}

// Node 208 lies at 0 m.
float at(const Terrain& t, int layer, int i, int j) { return t.layer(layer)[cell_index(i, j)]; }

TEST(Crater, BlastProfile) {
  Terrain t = grassy_terrain(0.0f);
  t.blast_crater(0.0f, 0.0f, 2.0f, 1.0f);
  // The bowl takes the full depth off the centre and the rim adds its tail there: ((0 - 1.05) /
  // 0.2)^2 = 27.5625, with the crest at 1.05 radii.
  EXPECT_FLOAT_EQ(at(t, terrain::kHeight, 208, 208), static_cast<float>(-1.0 + 0.35 * std::exp(-27.5625)));
  EXPECT_EQ(at(t, terrain::kBlast, 208, 208), 1.0f);
  EXPECT_EQ(at(t, terrain::kGrass, 208, 208), 0.0f);
  EXPECT_EQ(at(t, terrain::kDent, 208, 208), 0.0f);
  // The rectangle below is one node wider than the reach on each side: 205 - 1 to 211 + 1.
  EXPECT_TRUE(t.heightfield_dirty);
  // Reach 1.4 r = 2.8 m: columns from floor(257.2 / 1.25) = 205 to ceil(262.8 / 1.25) = 211.
  EXPECT_EQ(t.dirty_rect, (terrain::Rect{204, 204, 212, 212}));

  // A node 1.25 m out at s = 1.05 sits on the rim's crest.
  Terrain rim = grassy_terrain(0.0f);
  rim.blast_crater(0.0f, 0.0f, 1.25f / 1.05f, 1.0f);
  EXPECT_NEAR(at(rim, terrain::kHeight, 209, 208), 0.35f, 1e-5f);
}

TEST(Crater, FloorsAndSunkenGround) {
  auto weight1 = [](float, float) { return 1.0f; };
  Terrain high = grassy_terrain(2.0f);
  // Digging 5 m into ground at 2 m would end at -3 m; the floor of 0.3 m stops it.
  high.crater_weighted(0.0f, 0.0f, 4.0f, 5.0f, 0.06f, 0.3f, weight1);
  Terrain low = grassy_terrain(0.1f);
  low.crater_weighted(0.0f, 0.0f, 4.0f, 5.0f, 0.06f, 0.3f, weight1);
  for (int j = 200; j <= 216; ++j) {
    for (int i = 200; i <= 216; ++i) {
      EXPECT_GE(at(high, terrain::kHeight, i, j), 0.3f);
      EXPECT_GE(at(low, terrain::kHeight, i, j), 0.1f);
    }
  }
  EXPECT_EQ(at(high, terrain::kHeight, 208, 208), 0.3f);

  Terrain sunk = grassy_terrain(-0.25f);
  sunk.blast_crater(0.0f, 0.0f, 3.0f, 1.0f);
  // Ground at -0.25 m is not dug, though the same depth takes 0 m down to -1 m in BlastProfile.
  // Clearing the grass does not depend on digging.
  EXPECT_EQ(at(sunk, terrain::kHeight, 208, 208), -0.25f);
  EXPECT_EQ(at(sunk, terrain::kGrass, 208, 208), 0.0f);
}

TEST(Crater, WeightAndDentFlavour) {
  Terrain t = grassy_terrain(1.0f);
  t.dent(0.0f, 0.0f, 2.0f, 1.0f, [](float x, float) { return x < 0.0f ? 0.0f : 0.5f; });
  EXPECT_FLOAT_EQ(at(t, terrain::kHeight, 208, 208), 0.5f);  // half depth under weight 0.5
  EXPECT_EQ(at(t, terrain::kHeight, 207, 208), 1.0f);        // weight 0 leaves the height
  EXPECT_EQ(at(t, terrain::kGrass, 207, 208), 0.0f);         // but clears the cover
  EXPECT_FLOAT_EQ(at(t, terrain::kDent, 208, 208), 0.5f);
  EXPECT_EQ(at(t, terrain::kBlast, 208, 208), 0.0f);
  // Reach 1.8 r = 3.6 m.
  EXPECT_EQ(t.dirty_rect, (terrain::Rect{204, 204, 212, 212}));
}

TEST(Crater, EdgesEmptyRangesAndPasses) {
  Terrain edge = grassy_terrain(1.0f);
  edge.blast_crater(-260.0f, 0.0f, 3.0f, 1.0f);
  // Node 0 is on the map's edge and keeps its height even at the blast's centre.
  EXPECT_EQ(at(edge, terrain::kHeight, 0, 208), 1.0f);
  EXPECT_LT(at(edge, terrain::kHeight, 1, 208), 1.0f);
  EXPECT_EQ(edge.dirty_rect->min_i, 0u);

  Terrain untouched = grassy_terrain(1.0f);
  // The copy shares its layers, so equal layer pointers below show that the height layer was never
  // opened for writing.
  const Terrain before = untouched;
  untouched.blast_crater(std::numeric_limits<float>::quiet_NaN(), 0.0f, 3.0f, 1.0f);
  untouched.blast_crater(600.0f, 0.0f, 3.0f, 1.0f);
  EXPECT_FALSE(untouched.heightfield_dirty);
  EXPECT_FALSE(untouched.dirty_rect);
  EXPECT_EQ(untouched.layers[terrain::kHeight], before.layers[terrain::kHeight]);

  auto weight1 = [](float, float) { return 1.0f; };
  Terrain twice = grassy_terrain(1.0f);
  // The second pass must work on the heights the first one left, as a second call does.
  twice.crater(3.0f, 4.0f, 2.5f, 0.4f, 0.3f, kNoFloor, 2, weight1, false);
  Terrain again = grassy_terrain(1.0f);
  again.crater(3.0f, 4.0f, 2.5f, 0.4f, 0.3f, kNoFloor, 1, weight1, false);
  again.crater(3.0f, 4.0f, 2.5f, 0.4f, 0.3f, kNoFloor, 1, weight1, false);
  for (int l = 0; l < terrain::kLayerCount; ++l) EXPECT_EQ(twice.layer(l), again.layer(l)) << "layer " << l;
}

TEST(Mound, RaiseBox) {
  Terrain t = grassy_terrain(1.0f);
  t.raise_box(-5.0f, -5.0f, 5.0f, 5.0f, 3.0f, 4.0f);
  EXPECT_EQ(at(t, terrain::kHeight, 208, 208), 3.0f);
  EXPECT_EQ(at(t, terrain::kHeight, 212, 208), 3.0f);     // on the box's edge at 5 m
  // q runs from 1 at the box to 0 at 4 m out: 1 - 2.5 / 4 = 0.375. Smoothstep gives 0.316 of the 2
  // m rise, so about 1.63 m.
  const float slope = at(t, terrain::kHeight, 214, 208);  // 2.5 m out: q = 0.375
  EXPECT_FLOAT_EQ(slope, 1.0f + 2.0f * (3.0f - 2.0f * 0.375f) * 0.375f * 0.375f);
  EXPECT_EQ(at(t, terrain::kHeight, 216, 208), 1.0f);
  EXPECT_EQ(at(t, terrain::kGrass, 214, 208), 0.0f);
  EXPECT_EQ(at(t, terrain::kGrass, 216, 208), 1.0f);

  Terrain high = grassy_terrain(4.0f);
  high.raise_box(-5.0f, -5.0f, 5.0f, 5.0f, 3.0f, 4.0f);
  EXPECT_EQ(at(high, terrain::kHeight, 208, 208), 4.0f);
  EXPECT_EQ(at(high, terrain::kGrass, 208, 208), 0.0f);
  EXPECT_TRUE(high.heightfield_dirty);
}

TEST(Mound, RaiseRidge) {
  Terrain t = grassy_terrain(0.0f);
  t.raise_ridge({-10.0f, 2.0f, 0.0f}, {10.0f, 4.0f, 0.0f}, 1.5f, 2.0f);
  EXPECT_FLOAT_EQ(at(t, terrain::kHeight, 208, 208), 3.0f);  // halfway up the top line
  EXPECT_EQ(at(t, terrain::kGrass, 208, 208), 0.0f);
  // The cross-section is an arc of radius 1.5 m, which 1.25 m out has dropped by about 0.67 m.
  EXPECT_FLOAT_EQ(at(t, terrain::kHeight, 208, 209),
                  3.0f - (1.0f - std::sqrt(1.0f - (1.25f / 1.5f) * (1.25f / 1.5f))) * 1.5f);
  EXPECT_EQ(at(t, terrain::kHeight, 208, 211), 0.0f);  // 3.75 m out, beyond the reach

  // Equal end points make a round mound.
  Terrain round = grassy_terrain(0.0f);
  // The line has no length, so finding the place along it must not divide 0 by 0.
  round.raise_ridge({0.0f, 2.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 2.0f, 2.0f);
  EXPECT_EQ(at(round, terrain::kHeight, 208, 208), 2.0f);
  EXPECT_EQ(at(round, terrain::kHeight, 210, 208), at(round, terrain::kHeight, 208, 206));
  EXPECT_EQ(at(round, terrain::kHeight, 209, 209), at(round, terrain::kHeight, 207, 207));
}

}  // namespace
}  // namespace kor
