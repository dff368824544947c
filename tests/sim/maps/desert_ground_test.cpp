#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/scatter_fixtures.h"
#include "sim/maps/desert.h"

namespace kor {
namespace {

using terrain::cell_index;
using terrain::kHeight;
using terrain::kRock;

float height(const Terrain& t, int i, int j) { return t.layer(kHeight)[cell_index(i, j)]; }

Desert desert_of(const Terrain& t) {
  Desert d;
  d.base_height = t.layers[kHeight];
  return d;
}

TEST(DesertGround, CraterDigsSandNotRock) {
  Terrain t = test::uniform_terrain(Map::Desert, {{kHeight, 5.0f}});
  t.write_layer(kRock)[cell_index(208, 208)] = 0.5f;
  Desert d = desert_of(t);
  desert::crater(d, t, 0.0f, 0.0f, 3.0f, 1.0f);
  EXPECT_EQ(height(t, 208, 208), 5.0f);                      // rock
  EXPECT_FLOAT_EQ(height(t, 209, 208), 5.0f - (1.0f - (1.25f / 3) * (1.25f / 3)));
  EXPECT_EQ(height(t, 211, 208), 5.0f);                      // 3.75 m out
  EXPECT_TRUE(d.changed);
  // Cells nearest(257 / 1.25) = 206 to nearest(263 / 1.25) = 210, widened by one.
  EXPECT_EQ(t.dirty_rect, (terrain::Rect{205, 205, 211, 211}));
  EXPECT_EQ(d.base_height->at(cell_index(209, 208)), 5.0f);  // the base stays as built

  // A rectangle of a single column changes nothing.
  Terrain thin = test::uniform_terrain(Map::Desert, {{kHeight, 5.0f}});
  Desert e = desert_of(thin);
  desert::crater(e, thin, 0.0f, 0.0f, 0.5f, 1.0f);
  desert::crater(e, thin, NAN, 0.0f, 3.0f, 1.0f);
  EXPECT_FALSE(e.changed);
  EXPECT_FALSE(thin.dirty_rect.has_value());
  desert::queue_settle(e, 0.0f, 0.0f, 0.5f, 1.0f);
  EXPECT_TRUE(e.settle.empty());
}

TEST(DesertGround, SettlingExchangesTheExcess) {
  Terrain t = test::uniform_terrain(Map::Desert, {});
  t.write_layer(kHeight)[cell_index(209, 208)] = 1.0f;
  t.write_layer(kHeight)[cell_index(101, 100)] = 0.5f;
  Desert d = desert_of(t);
  // Columns and rows 208..209: one cell and its two far neighbours.
  desert::queue_settle(d, 0.6f, 0.6f, 0.3f, 1.0f);
  desert::queue_settle(d, -134.4f, -134.4f, 0.3f, 1.0f);
  ASSERT_EQ(d.settle.size(), 2u);
  EXPECT_EQ(d.settle[0].min_i, 208u);
  EXPECT_EQ(d.settle[0].max_i, 209u);
  EXPECT_TRUE(desert::update(d, t, 1.0f / 60.0f));
  EXPECT_FLOAT_EQ(height(t, 208, 208), 0.0153125f);  // 0.035 x the 0.4375 m excess
  EXPECT_FLOAT_EQ(height(t, 209, 208), 1.0f - 0.0153125f);
  EXPECT_EQ(height(t, 100, 100), 0.0f);  // 0.5 m is within the angle of repose
  EXPECT_EQ(height(t, 101, 100), 0.5f);
  ASSERT_EQ(d.settle.size(), 1u);  // the still one ended at once
  EXPECT_FALSE(d.changed);

  // Rock neither gives nor takes.
  Terrain r = test::uniform_terrain(Map::Desert, {});
  r.write_layer(kHeight)[cell_index(209, 208)] = 1.0f;
  r.write_layer(kRock)[cell_index(209, 208)] = 0.5f;
  Desert e = desert_of(r);
  desert::queue_settle(e, 0.6f, 0.6f, 0.3f, 1.0f);
  EXPECT_FALSE(desert::update(e, r, 1.0f / 60.0f));
  EXPECT_EQ(height(r, 209, 208), 1.0f);
  EXPECT_TRUE(e.settle.empty());
}

TEST(DesertGround, RefillEveryHalfSecond) {
  Terrain t = test::uniform_terrain(Map::Desert, {{kHeight, 2.0f}});
  Desert d = desert_of(t);
  t.write_layer(kHeight)[cell_index(208, 208)] = 1.0f;
  desert::queue_refill(d, 0.0f, 0.0f, 1.0f);
  ASSERT_EQ(d.refill.size(), 1u);
  EXPECT_EQ(d.refill[0].timer, 40.0f);
  EXPECT_FALSE(desert::update(d, t, 0.4f));
  EXPECT_EQ(height(t, 208, 208), 1.0f);
  EXPECT_TRUE(desert::update(d, t, 0.2f));
  EXPECT_EQ(d.refill_clock, 0.0f);
  EXPECT_FLOAT_EQ(d.refill[0].timer, 39.4f);
  // The hole lacks 1 m and its ring stands 1 m above it: it rises by 1 - e^(-0.6 / 40).
  EXPECT_FLOAT_EQ(height(t, 208, 208), 1.0f + (1.0f - std::exp(-0.6f / 40.0f)));
  EXPECT_EQ(t.dirty_rect, (terrain::Rect{206, 206, 210, 210}));
  // Never above the built ground.
  for (int k = 0; k < 200; ++k) desert::update(d, t, 0.5f);
  EXPECT_LE(height(t, 208, 208), 2.0f);
  EXPECT_GT(height(t, 208, 208), 1.5f);
  EXPECT_TRUE(d.refill.empty());

  // A rectangle touching column 1 keeps columns 0 and 1 as they are.
  Terrain edge = test::uniform_terrain(Map::Desert, {{kHeight, 2.0f}});
  auto& h = edge.write_layer(kHeight);
  Desert e = desert_of(edge);
  e.base_height = std::make_shared<terrain::Layer>(*e.base_height);
  for (int j = 0; j < 10; ++j)
    for (int i = 0; i < 10; ++i) h[cell_index(i, j)] = 1.0f;
  desert::queue_refill(e, -258.0f, -252.0f, 3.0f);
  ASSERT_EQ(e.refill[0].min_i, 1u);
  desert::update(e, edge, 0.5f);
  EXPECT_EQ(height(edge, 0, 8), 1.0f);
  EXPECT_EQ(height(edge, 1, 8), 1.0f);
}

}  // namespace
}  // namespace kor
