/*
 * Builds whole worlds and checks that trees and boulders stay off the ground each map keeps clear,
 * whatever order the build's passes ran in. The worlds come from a shared cache and are read as
 * const. The last part checks that the tree grid still matches the tree list.
 */
#include <gtest/gtest.h>

#include "sim/maps/desert.h"
#include "sim/maps/farm.h"
#include "sim/maps/lake.h"
#include "sim/common/math.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

TEST(TreeClearing, BuiltWorldsKeepTheirClearGroundFree) {
  const World& lake = built(Map::Lake);
  ASSERT_FALSE(lake.trees.trees.empty());
  for (const TreeRecord& t : lake.trees.trees) {
    EXPECT_FALSE(lake::is_ice(t.x, t.z)) << t.x << " " << t.z;
    EXPECT_FALSE(lake::on_causeway(t.x, t.z, 2.0f)) << t.x << " " << t.z;
  }

  const World& desert = built(Map::Desert);
  // The limit lies below the deepest inward wobble of a basin's edge, about 0.845 of its radius,
  // so it holds at any bearing.
  for (const TreeRecord& t : desert.trees.trees)
    for (const DesertBasin& c : desert.desert->basins)
      EXPECT_GE(math::hypot(t.x - c.x, t.z - c.z), 0.81f * c.radius) << t.x << " " << t.z;
  ASSERT_FALSE(desert.boulders.empty());
  for (const DrawInstance& b : desert.boulders)
    EXPECT_FALSE(desert::in_clear_circle(*desert.desert, b.pos[0], b.pos[2])) << b.pos[0] << " " << b.pos[2];

  const World& wind = built(Map::Wind);
  for (const TreeRecord& t : wind.trees.trees) {
    EXPECT_GT(math::hypot(t.x + 96.0f, t.z - 74.0f), 15.0f);
    for (const farm::Site& s : farm::route_posts()) EXPECT_GT(math::hypot(t.x - s.x, t.z - s.z), 12.0f);
  }
  // Every kept tree is filed in the grid cell of its base, once.
  for (const World* w : {&lake, &desert, &wind}) {
    std::size_t filed = 0;
    for (std::size_t c = 0; c < w->trees.grid.size(); ++c)
      for (const std::uint32_t i : w->trees.grid[c]) {
        ++filed;
        EXPECT_EQ(trees::grid_cell(w->trees.trees.at(i).x, w->trees.trees[i].z), c);
      }
    // With each entry in its right cell, equal totals rule out trees left unfiled.
    EXPECT_EQ(filed, w->trees.trees.size());
  }
}

}  // namespace
}  // namespace kor
