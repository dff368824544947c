#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/scatter_fixtures.h"
#include "sim/features/birds.h"
#include "sim/maps/boulders.h"
#include "sim/features/trees.h"

namespace kor {
namespace {

using namespace terrain;

// Ground where every test of the placement passes.
Terrain meadow(Map map = Map::Valley) {
  return test::uniform_terrain(map, {{kHeight, 1.0f}, {kGrass, 1.0f}, {kForest, 1.0f}});
}

Trees one_tree(std::uint8_t kind, float x, float z, float spacing) {
  Trees t;
  t.grid.resize(Trees::kGridCells);
  TreeRecord r;
  r.kind = kind;
  r.x = x;
  r.z = z;
  r.spacing = spacing;
  r.height = 10.0f;
  r.girth = 5.0f;
  t.trees.push_back(r);
  t.grid[trees::grid_cell(x, z)].push_back(0);
  return t;
}

TEST(TreeRecords, PlacementTest) {
  const Terrain ground = meadow();
  const Trees none = one_tree(0, 100.0f, 100.0f, 0.55f);
  EXPECT_FALSE(trees::place(ground, none, 24.0f + 14.0f, 58.0f));  // strictly more than 14 m
  EXPECT_TRUE(trees::place(ground, none, 24.0f + 14.01f, 58.0f));
  // Exactly spacing + 1.6 away is accepted; closer is not.
  const Trees near = one_tree(0, 100.0f, 100.0f, 0.4f);
  EXPECT_TRUE(trees::place(ground, near, 102.0f, 100.0f));
  EXPECT_TRUE(trees::place(ground, near, 100.0f, 98.0f));
  EXPECT_FALSE(trees::place(ground, near, 101.99f, 100.0f));
  EXPECT_FALSE(trees::place(ground, near, 101.4f, 101.4f));

  struct Layer {
    int layer;
    float value;
  };
  for (const Layer bad : {Layer{kHeight, 0.7f}, {kGrass, 0.3f}, {kTrack, 0.15f}, {kRock, 0.35f}, {kWaterDistance, 1.25f}}) {
    Terrain t = meadow();
    t.write_layer(bad.layer).fill(bad.value);
    EXPECT_FALSE(trees::place(t, none, 0.0f, 0.0f)) << bad.layer;
  }
}

TEST(TreeRecords, GridAndColliders) {
  const TreeGridQuery q = trees::grid_query(400.0f, -300.0f, 3.0f);
  EXPECT_EQ(q.x0, 52);
  EXPECT_EQ(q.x1, 52);
  EXPECT_EQ(q.z0, 0);
  EXPECT_EQ(q.z1, 0);
  EXPECT_EQ(trees::grid_cell(-1e9f, 1e9f), 52u);
  EXPECT_EQ(trees::grid_cell(1e9f, 1e9f), 2808u);
  EXPECT_EQ(trees::grid_cell(NAN, 0.0f), 26u);

  // A kind-2 trunk stops at 35 % of the height.
  Trees t = one_tree(2, 5.0f, 6.0f, 0.7f);
  t.trees[0].y = 1.0f;
  const auto c = trees::trunk_collider(t, 0, 1.0f);
  ASSERT_TRUE(c.has_value());
  const float r = (0.5f * (0.045f - 0.06f) + 0.06f) * 5.0f;
  EXPECT_FLOAT_EQ(c->radius, r);
  EXPECT_FLOAT_EQ(c->pos.y, 1.0f + 3.5f / 2.0f);
  EXPECT_FLOAT_EQ(c->half_height, 3.5f / 2.0f - r);
  EXPECT_EQ(c->shape, FixedCollider::Shape::Capsule);
  EXPECT_EQ(c->id, 0u);
  EXPECT_EQ(c->tag, 2u);
  EXPECT_EQ(c->memberships, 2u);
  EXPECT_EQ(c->filter, 8u);
  // A stump under 0.3 m after the r / 2 cut has none.
  EXPECT_FALSE(trees::trunk_collider(t, 0, 0.04f).has_value());
  EXPECT_TRUE(trees::trunk_collider(t, 0, 0.1f).has_value());

  // Kind 4 reads kind 1's row.
  Trees odd = one_tree(4, 0.0f, 0.0f, 0.55f);
  EXPECT_EQ(trees::trunk_radius(odd, 0, 0.0f), 0.035f * 5.0f);
  EXPECT_EQ(trees::kind_of(4).block_count, 2);

  int inserted = 0;
  trees::add_trunk_colliders(t, [&](const FixedCollider&) { return ColliderId{7, static_cast<std::uint32_t>(++inserted)}; });
  EXPECT_EQ(t.trees[0].collider, (ColliderId{7, 1}));
  t.trees[0].collider = trees::spawn_body(t, 0, 0.04f, [&](const FixedCollider&) { return ColliderId{7, 9}; });
  EXPECT_FALSE(t.trees[0].collider.has_value());
  EXPECT_EQ(inserted, 1);
}

TEST(TreeRecords, GridQueriesWalkColumnsThenRows) {
  Trees t;
  t.grid.resize(Trees::kGridCells);
  // Cell (c, r) spans -260 + 10 c .. -250 + 10 c.
  const auto at = [](int c) { return -255.0f + 10.0f * static_cast<float>(c); };
  const auto put = [&](int cx, int cz) {
    t.grid[static_cast<std::size_t>(cx * 53 + cz)].push_back(static_cast<std::uint32_t>(t.trees.size()));
    t.trees.push_back({});
  };
  put(4, 2);   // 0
  put(3, 7);   // 1
  put(3, 7);   // 2
  put(52, 0);  // 3
  const TreeGridQuery wide = trees::grid_query(at(3), at(4), 30.0f);
  EXPECT_EQ(trees::collect_near(t, wide), (std::vector<std::uint32_t>{1, 2, 0}));
  EXPECT_EQ(trees::collect_near(t, trees::grid_query(at(3), at(7), 0.0f)), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(trees::collect_near(t, trees::grid_query(1000.0f, -1000.0f, 1.0f)), std::vector<std::uint32_t>{3});
  const std::vector<std::uint32_t> none = trees::collect_near(t, trees::grid_query(0.0f, 0.0f, 4.0f));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.capacity(), 0u);
  EXPECT_TRUE(trees::collect_near(t, TreeGridQuery{5, 4, 0, 52}).empty());
  // The visiting form walks the same trees in the same order, with no list.
  const auto visited = [](const Trees& in, const TreeGridQuery& q) {
    std::vector<std::uint32_t> seen;
    trees::collect_near(in, q, [&](std::uint32_t i) { seen.push_back(i); });
    return seen;
  };
  for (const TreeGridQuery& q : {wide, trees::grid_query(at(3), at(7), 0.0f), trees::grid_query(1000.0f, -1000.0f, 1.0f),
                                 trees::grid_query(0.0f, 0.0f, 4.0f), TreeGridQuery{5, 4, 0, 52},
                                 TreeGridQuery{0, 52, 0, 52}})
    EXPECT_EQ(visited(t, q), trees::collect_near(t, q)) << q.x0 << ".." << q.x1 << " " << q.z0 << ".." << q.z1;
  // A set whose grid was never laid out holds no trees to find.
  const Trees bare;
  EXPECT_TRUE(visited(bare, wide).empty());
  EXPECT_TRUE(trees::collect_near(bare, wide).empty());
}

TEST(TreeParts, FiveShapesWithIds) {
  std::vector<DrawInstance> out;
  trees::part_instances(kIdentityQuat, {1.0f, 2.0f, 3.0f}, 2.0f, 0.25f, 500, out);
  ASSERT_EQ(out.size(), 5u);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i].id, 500 + i);
  EXPECT_EQ(out[0].mesh.tag, 2);
  EXPECT_EQ(out[0].mesh.a, 9);
  EXPECT_EQ(out[0].mesh.d0, 400u);
  EXPECT_EQ(out[0].mesh.d1, 1940u);
  EXPECT_EQ(out[0].mesh.d2, 1800u);
  EXPECT_FLOAT_EQ(out[0].pos[1], 2.0f + 0.6f);
  EXPECT_EQ(out[1].mesh.tag, 1);
  EXPECT_EQ(out[1].mesh.d0, 440u);
  EXPECT_EQ(out[1].mesh.d2, 240u);
  EXPECT_EQ(out[1].material, 16);
  // Blob 0's angle is 40 b = 10 rad.
  EXPECT_NEAR(out[1].pos[0], 1.0f + 1.2f * std::cos(10.0f), 1e-5f);
  EXPECT_NEAR(out[1].pos[2], 3.0f + 1.2f * std::sin(10.0f), 1e-5f);

  std::vector<DrawInstance> anon;
  trees::part_instances(kIdentityQuat, {1.0f, 2.0f, 3.0f}, 0.0f, 0.7f, 0, anon);
  for (const DrawInstance& d : anon) {
    EXPECT_EQ(d.id, 0);
    EXPECT_EQ(d.mesh.d0 | d.mesh.d1 | d.mesh.d2, 0u);
    EXPECT_EQ(d.pos[0], 1.0f);
    EXPECT_EQ(d.pos[1], 2.0f);
  }
  std::vector<DrawInstance> again;
  trees::part_instances(kIdentityQuat, {1.0f, 2.0f, 3.0f}, 2.0f, 0.25f, 500, again);
  for (std::size_t i = 0; i < out.size(); ++i) test::expect_same_instance(out[i], again[i]);
}

TEST(TreeScatter, CountsDrawsAndCaps) {
  const Terrain ground = meadow();
  for (const bool lite : {false, true}) {
    Pcg32 rng = rng_start::kWorld;
    const Trees t = scatter_trees(ground, rng, lite);
    // Both groups have thousands of candidates here: each is cut at the cap.
    EXPECT_EQ(t.trees.size(), lite ? 1800u : 3400u);
    EXPECT_EQ(rng, test::after_draws(rng_start::kWorld, 44180 + 3 * t.trees.size()));
    // More bushes than the cap are thinned to about the cap.
    EXPECT_NEAR(static_cast<double>(t.shrubs.size()), lite ? 900.0 : 2000.0, lite ? 90.0 : 200.0);
    EXPECT_EQ(t.sway.size(), t.trees.size());
    EXPECT_EQ(t.shake_prev.size(), t.trees.size());
    EXPECT_EQ(t.grid.size(), Trees::kGridCells);
    std::size_t listed = 0;
    for (std::size_t c = 0; c < t.grid.size(); ++c) {
      for (const std::uint32_t i : t.grid[c]) {
        EXPECT_EQ(trees::grid_cell(t.trees[i].x, t.trees[i].z), c);
        ++listed;
      }
    }
    EXPECT_EQ(listed, t.trees.size());
    const std::size_t cap = lite ? 900 : 1700;
    for (std::size_t i = 0; i < t.trees.size(); ++i) {
      const TreeRecord& r = t.trees[i];
      const bool first = i < cap;
      EXPECT_EQ(r.few_leaves, first ? 1 : 0);
      EXPECT_EQ(r.spacing, first ? 0.55f : 0.7f);
      EXPECT_EQ(first, r.kind <= 1);
      EXPECT_EQ(r.y, 1.0f - 0.2f);
      EXPECT_LT(r.variant, 3);
      EXPECT_EQ(r.health, 30.0f);
      const float hf = std::array{1.0f, 1.05f, 1.05f, 1.2f}[r.kind];
      EXPECT_GE(r.height, (first ? 10.0f : 8.0f) * hf);
      EXPECT_LT(r.height, (first ? 18.0f : 13.0f) * hf);
    }
    for (const DrawInstance& b : t.shrubs) {
      EXPECT_EQ(b.id, 0);
      EXPECT_EQ(b.mesh.tag, 6);
      EXPECT_LT(b.mesh.a, 3);
      EXPECT_EQ(b.material, 13);
      EXPECT_FLOAT_EQ(b.pos[1], 1.0f - 0.08f);
    }
  }
}

TEST(TreeScatter, GroupsByMapAndLowGround) {
  for (const Map map : {Map::Lake, Map::City}) {
    Pcg32 rng = rng_start::kWorld;
    const Trees t = scatter_trees(meadow(map), rng, true);
    EXPECT_EQ(t.trees.size(), 900u);
    for (const TreeRecord& r : t.trees) EXPECT_EQ(r.kind <= 1, map == Map::Lake);
  }
  // Ground under 0.6 m carries no tree, whatever the density; the draws are made all the same.
  Pcg32 rng = rng_start::kWorld;
  const Trees low = scatter_trees(test::uniform_terrain(Map::Valley, {{kHeight, 0.59f}, {kForest, 1.0f}}), rng, false);
  EXPECT_TRUE(low.trees.empty());
  EXPECT_TRUE(low.shrubs.empty());
  EXPECT_EQ(rng, test::after_draws(rng_start::kWorld, 44180));
}

TEST(TreeScatter, SameMapSameScatter) {
  const auto valley = Terrain::generate(Map::Valley);
  ASSERT_TRUE(valley.has_value());
  Pcg32 a = rng_start::kWorld, b = rng_start::kWorld;
  const Trees ta = scatter_trees(*valley, a, false);
  const Trees tb = scatter_trees(*valley, b, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, test::after_draws(rng_start::kWorld, 44180 + 3 * ta.trees.size()));
  ASSERT_EQ(ta.trees.size(), tb.trees.size());
  EXPECT_GT(ta.trees.size(), 100u);
  EXPECT_GT(ta.shrubs.size(), 100u);
  for (std::size_t i = 0; i < ta.trees.size(); ++i) {
    EXPECT_EQ(ta.trees[i].x, tb.trees[i].x);
    EXPECT_EQ(ta.trees[i].height, tb.trees[i].height);
    EXPECT_EQ(ta.trees[i].yaw, tb.trees[i].yaw);
  }
  ASSERT_EQ(ta.shrubs.size(), tb.shrubs.size());
  for (std::size_t i = 0; i < ta.shrubs.size(); ++i) test::expect_same_instance(ta.shrubs[i], tb.shrubs[i]);
  // Every bush stands where the placement test allows.
  for (const DrawInstance& s : ta.shrubs) EXPECT_TRUE(trees::place(*valley, ta, s.pos[0], s.pos[2]));

  // Boulders and birds follow in the same generator; the same build gives the same draws.
  const auto ra = scatter_boulders(*valley, a), rb = scatter_boulders(*valley, b);
  ASSERT_EQ(ra.size(), rb.size());
  for (std::size_t i = 0; i < ra.size(); ++i) test::expect_same_instance(ra[i], rb[i]);
  Pcg32 shifted = test::after_draws(a, 1);
  const Birds ba = build_features(*valley, a), bb = build_features(*valley, b);
  EXPECT_EQ(a, b);
  ASSERT_EQ(ba.birds.size(), bb.birds.size());
  for (std::size_t i = 0; i < ba.birds.size(); ++i) EXPECT_EQ(ba.birds[i].position, bb.birds[i].position);
  // One draw more before them moves every bird.
  const Birds moved = build_features(*valley, shifted);
  for (std::size_t i = 0; i < std::min(moved.birds.size(), ba.birds.size()); ++i)
    EXPECT_NE(moved.birds[i].heading, ba.birds[i].heading);
}

}  // namespace
}  // namespace kor
