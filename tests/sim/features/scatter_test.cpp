// Boulders, bird flocks, the desert's, the lake's and the wind farm's features.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "sim/fixtures/scatter_fixtures.h"
#include "sim/features/birds.h"
#include "sim/features/trees.h"
#include "sim/maps/boulders.h"
#include "sim/maps/desert.h"
#include "sim/maps/farm_features.h"
#include "sim/maps/lake_features.h"
#include "sim/maps/lake.h"

namespace kor {
namespace {

using namespace terrain;

TEST(Boulders, TriesDrawsAndRock) {
  // No rock: every try is kept with chance 0.01, all 4,000 tries run.
  Pcg32 rng = rng_start::kWorld;
  const auto bare = scatter_boulders(test::uniform_terrain(Map::Valley, {{kHeight, 1.0f}}), rng);
  // With 4,000 tries at a chance of 0.01 about 40 boulders are expected, so the limits of 15 and
  // 75 sit well out on both sides.
  EXPECT_GT(bare.size(), 15u);
  EXPECT_LT(bare.size(), 75u);
  // The generator is passed by reference, so its end state counts the draws: four for each of the
  // 4,000 tries and six more for each boulder kept, which makes 16,240 for 40 boulders. One draw
  // more or less would shift whatever is drawn from the same generator next.
  EXPECT_EQ(rng, test::after_draws(rng_start::kWorld, 4000 * 4 + 6 * bare.size()));

  // Dense rock: the list fills to 220 long before the tries run out.
  Pcg32 dense = rng_start::kWorld;
  const auto rocks = scatter_boulders(test::uniform_terrain(Map::Volcano, {{kHeight, 1.0f}, {kRock, 1.0f}}), dense);
  ASSERT_EQ(rocks.size(), 220u);
  for (const DrawInstance& b : rocks) {
    EXPECT_EQ(b.id, 0);
    EXPECT_EQ(b.mesh.tag, 7);
    EXPECT_EQ(b.material, 14);
    EXPECT_EQ(b.color[0], 0.42f);
    // Sunk by 35 % of a size of 0.8 to 2.6 m.
    EXPECT_LE(b.pos[1], 1.0f - 0.35f * 0.8f);
    // The smallest boulder, 0.8 m, has its centre at 1 - 0.28 = 0.72 m and the largest, 2.6 m, at
    // 1 - 0.91 = 0.09 m.
    EXPECT_GE(b.pos[1], 1.0f - 0.35f * 2.6f);
    EXPECT_NEAR(b.rot[0] * b.rot[0] + b.rot[1] * b.rot[1] + b.rot[2] * b.rot[2] + b.rot[3] * b.rot[3], 1.0f, 1e-5f);
  }

  // Ground at -0.8 m is taken, at -0.81 m not.
  Pcg32 a = rng_start::kWorld, b = rng_start::kWorld;
  // Both generators start in the same state, so the height alone makes the difference between the
  // two results.
  EXPECT_FALSE(scatter_boulders(test::uniform_terrain(Map::Desert, {{kHeight, -0.8f}, {kRock, 1.0f}}), a).empty());
  EXPECT_TRUE(scatter_boulders(test::uniform_terrain(Map::Desert, {{kHeight, -0.81f}, {kRock, 1.0f}}), b).empty());

  // No draws at all on the city and the port.
  for (const Map m : {Map::City, Map::Port}) {
    Pcg32 g = rng_start::kWorld;
    EXPECT_TRUE(scatter_boulders(test::uniform_terrain(m, {{kRock, 1.0f}}), g).empty());
    // An unchanged generator shows that the map is ruled out before the first draw; an empty list
    // alone could also come from tries that all failed.
    EXPECT_EQ(g, rng_start::kWorld);
  }
}

// Sets x and z and leaves the rest at its defaults, which is enough for filters that are tested by
// place.
DrawInstance rock_at(float x, float z) {
  DrawInstance d;
  d.pos[0] = x;
  d.pos[2] = z;
  return d;
}

TEST(Boulders, FilterDropsClashes) {
  // A basin of radius 10 whose edge wobbles out to 11.55 m at 30 degrees and in to 8.45 m at
  // -30 degrees: the edge decides, not the plain radius, for boulders and trees alike.
  Desert desert;
  desert.basins.push_back({50.0f, 50.0f, 10.0f, 0.0f});
  struct Case {
    float distance, bearing;
    bool dropped;
  };
  // At bearing 0 the edge lies at the plain radius, so 9.9 m is dropped and 10.1 m kept. The other
  // bearings tell the edge from the radius: 11 m at 30 degrees is dropped although it is beyond 10
  // m, and 9 m at -30 degrees is kept although it is within it.
  const Case cases[] = {{5.0f, 0.0f, true},   {9.9f, 0.0f, true},    {10.1f, 0.0f, false}, {11.0f, kPi / 6.0f, true},
                        {9.0f, -kPi / 6.0f, false}, {8.0f, -kPi / 6.0f, true}, {13.0f, kPi / 6.0f, false}};
  for (const Case c : cases) {
    const float x = 50.0f + c.distance * math::cos(c.bearing), z = 50.0f + c.distance * math::sin(c.bearing);
    std::vector<DrawInstance> one{rock_at(x, z)};
    // The predicate accepts every point, so the basin alone decides whether the rock stays.
    boulders::filter(one, Map::Desert, &desert, [](float, float) { return true; });
    EXPECT_EQ(one.empty(), c.dropped) << c.distance << " m at " << c.bearing;
    Trees trees;
    trees.trees.push_back(TreeRecord{});
    trees.trees[0].x = x;
    trees.trees[0].z = z;
    // The same point goes through the tree pass and must get the same verdict, which keeps the two
    // passes on one edge formula.
    desert::clear_trees(trees, desert);
    EXPECT_EQ(trees.trees.empty(), c.dropped) << c.distance << " m at " << c.bearing;
  }
  std::vector<DrawInstance> list{rock_at(55.0f, 50.0f), rock_at(61.0f, 50.0f), rock_at(-100.0f, 0.0f)};
  // Each rock meets a different rule: the first is 5 m from the basin's centre and clashes, the
  // second is 11 m out at bearing 0 and stays, and the third is clear of the basin but refused by
  // the predicate.
  boulders::filter(list, Map::Desert, &desert, [](float x, float) { return x > -50.0f; });
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].pos[0], 61.0f);

  const auto sites = farm::route_posts();
  // The two rocks bracket the 12 m kept free around a turbine site. The wind map has no desert,
  // hence the null pointer in the call.
  std::vector<DrawInstance> farm{rock_at(sites[0].x + 11.9f, sites[0].z), rock_at(sites[0].x + 12.1f, sites[0].z)};
  boulders::filter(farm, Map::Wind, nullptr, [](float, float) { return true; });
  ASSERT_EQ(farm.size(), 1u);

  std::vector<DrawInstance> lake{rock_at(0.0f, -20.0f), rock_at(-82.0f, -54.0f), rock_at(0.0f, 200.0f)};
  boulders::filter(lake, Map::Lake, nullptr, [](float, float) { return true; });
  EXPECT_EQ(lake.size(), 2u);  // the island and the shore keep theirs
}

TEST(Birds, BareMapStillHasTheFirstFlock) {
  Pcg32 rng = rng_start::kWorld;
  const Birds b = build_features(test::uniform_terrain(Map::Valley, {{kHeight, 2.0f}}), rng);
  ASSERT_EQ(b.flocks.size(), 1u);
  ASSERT_EQ(b.birds.size(), 26u);
  // Without grass all 600 tries for further flocks fail at two draws each, and the 26 birds of the
  // first flock take five each: 1,200 + 130 = 1,330 draws.
  EXPECT_EQ(rng, test::after_draws(rng_start::kWorld, 600 * 2 + 26 * 5));
  EXPECT_EQ(b.chirp_timer, 2.0f);
  for (std::size_t i = 0; i < b.birds.size(); ++i) {
    const Bird& bird = b.birds[i];
    EXPECT_EQ(b.flocks[0].members[i], i);
    // The first flock has a fixed centre at (46, 28), and its birds are scattered less than 6 m
    // from it on each axis.
    EXPECT_LT(std::fabs(bird.position.x - 46.0f), 6.0f);
    EXPECT_LT(std::fabs(bird.position.z - 28.0f), 6.0f);
    EXPECT_EQ(bird.position.y, 2.0f);
    // The previous position starts equal to the current one, so blending between the two shows no
    // jump before the first step.
    EXPECT_EQ(bird.prev_position, bird.position);
    EXPECT_LT(bird.idle_timer, 3.0f);
    EXPECT_EQ(bird.state, 0);
  }
  std::vector<DrawInstance> out;
  birds::emit_instances(b, out);
  ASSERT_EQ(out.size(), 26u);
  // The id is 1,000,000 plus the bird's index, so the last of 26 birds gets 1000025.
  EXPECT_EQ(out[25].id, 1000025);
  EXPECT_EQ(out[3].extra[0], b.birds[3].wing_phase);
  EXPECT_EQ(out[3].scale[1], 1.9f);
  EXPECT_EQ(out[3].mesh.tag, 9);
  EXPECT_EQ(out[3].material, 15);
}

// Flock sizes and membership; returns whether the bird list hit its cap.
bool check_flocks(const Birds& b) {
  EXPECT_EQ(b.flocks.size(), 7u);
  EXPECT_LE(b.birds.size(), 150u);
  EXPECT_EQ(b.flocks[0].members.size(), 26u);
  std::size_t members = 0;
  // Set once the running total reaches 150; from then on each later flock must exist but be empty.
  bool full = false;
  for (std::size_t k = 0; k < b.flocks.size(); ++k) {
    const Flock& f = b.flocks[k];
    if (full) {
      EXPECT_TRUE(f.members.empty());
    } else if (k > 0 && members + 25 <= 150) {
      // The size range is checked just where 25 more birds would still fit. With 130 birds already
      // placed the cap may cut a flock to 20 or fewer, so nothing is asked of its size.
      EXPECT_GE(f.members.size(), 16u);
      EXPECT_LE(f.members.size(), 25u);
    }
    for (const std::uint64_t m : f.members) {
      EXPECT_LT(m, b.birds.size());
      EXPECT_EQ(b.birds[m].flock, k);
      // The running count doubles as the expected index: each flock's members carry on where the
      // last flock ended, so no bird is skipped or shared between flocks.
      EXPECT_EQ(m, members++);
    }
    // Updated after the flock's own checks, because the flock that reaches the cap is itself not
    // empty.
    full = members == 150;
  }
  EXPECT_EQ(members, b.birds.size());
  return full;
}

TEST(Birds, CapsOnFlocksAndBirds) {
  const Terrain meadow = test::uniform_terrain(Map::Valley, {{kHeight, 1.0f}, {kGrass, 1.0f}});
  Pcg32 rng = rng_start::kWorld;
  const Birds b = build_features(meadow, rng);
  check_flocks(b);
  Pcg32 again = rng_start::kWorld;
  const Birds c = build_features(meadow, again);
  // Equal end states show that both builds took the same number of draws; the headings below then
  // compare the values.
  EXPECT_EQ(again, rng);
  ASSERT_EQ(c.birds.size(), b.birds.size());
  for (std::size_t i = 0; i < b.birds.size(); ++i) EXPECT_EQ(c.birds[i].heading, b.birds[i].heading);

  // Other generator states: some reach the cap of 150 part-way through a flock.
  int capped = 0;
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    Pcg32 g = Pcg32::from_seed(seed);
    if (check_flocks(build_features(meadow, g))) ++capped;
  }
  // The first flock has 26 birds and six more have 16 to 25 each, so the sum runs from 122 to 176
  // and may or may not pass 150. Without one capped case the empty-flock branch of check_flocks
  // would go untested.
  EXPECT_GT(capped, 0);
}

TEST(DesertFeatures, BasinsAndProps) {
  Terrain t = test::uniform_terrain(Map::Desert, {{kHeight, 3.0f}, {kGrass, 1.0f}});
  const Desert d = build_desert(t);
  ASSERT_EQ(d.basins.size(), 4u);
  for (std::size_t k = 0; k < d.basins.size(); ++k) {
    const DesertBasin& b = d.basins[k];
    // The radius varies with the basin's index and stays within 10 to 15 m: 12.5 m for basin 0,
    // about 14.98 m for basin 1.
    EXPECT_FLOAT_EQ(b.radius, 10.0f + 2.5f * (std::sin(1.7f * static_cast<float>(k)) + 1.0f));
    EXPECT_FLOAT_EQ(b.phase, 1.3f + 2.1f * static_cast<float>(k));
    // The dip is cut into the terrain passed in, so the flat 3 m ground reads 2.7875 m at the
    // centre. The grass there is cleared as well.
    EXPECT_NEAR(t.height(b.x, b.z), 3.0f - 0.2125f, 1e-5f);
    EXPECT_EQ(height_at(t.layer(kGrass), b.x, b.z), 0.0f);
    const float c = std::hypot(b.x - 24.0f, b.z - 58.0f);
    EXPECT_GE(c, 45.0f);
    EXPECT_LT(c, 175.0f);
    // Comparing with the earlier basins covers each pair once.
    for (std::size_t j = 0; j < k; ++j)
      EXPECT_GT(std::hypot(b.x - d.basins[j].x, b.z - d.basins[j].z), 70.0f);
  }
  ASSERT_EQ(d.props.size(), 3u);
  for (std::size_t k = 0; k < d.props.size(); ++k) {
    const DesertProp& p = d.props[k];
    EXPECT_NEAR(p.y, 3.0f + 0.7f, 0.05f);  // on its mound
    // The scale may be negative, so its size is what has a lower limit.
    EXPECT_GE(std::fabs(p.scale), 0.85f);
    EXPECT_EQ(p.progress, 0.0f);
    // The gap is measured from the basin's own plain radius: a prop stays at least 24.5 m from the
    // centre of a 12.5 m basin.
    for (const DesertBasin& b : d.basins) EXPECT_GE(std::hypot(p.x - b.x, p.z - b.z), b.radius + 12.0f);
    for (std::size_t j = 0; j < k; ++j) EXPECT_GE(std::hypot(p.x - d.props[j].x, p.z - d.props[j].z), 55.0f);
  }
  // Compared with the layer after the build, so the stored heights must include the basins and
  // mounds, not the flat ground from before.
  EXPECT_EQ(d.base_height, t.layers[kHeight]);
  // Column 0 and row 0 are never edited.
  for (int i = 0; i < kGrid; ++i) EXPECT_EQ(t.layer(kHeight)[cell_index(i, 0)], 3.0f);

  // Rugged or rocky ground: no basin, no prop, no mound.
  Terrain rock = test::uniform_terrain(Map::Desert, {{kHeight, 3.0f}, {kRock, 1.0f}});
  const Desert none = build_desert(rock);
  EXPECT_TRUE(none.basins.empty());
  EXPECT_TRUE(none.props.empty());
  EXPECT_EQ(rock.height(30.0f, 30.0f), 3.0f);
}

TEST(LakeFeatures, PlanksPropsAndItems) {
  const Terrain t = test::uniform_terrain(Map::Lake, {{kHeight, -1.0f}});
  const Lake lake = build_lake(t);
  // Strictly more than planks and props, so that the item branch of the loop below runs at least
  // once.
  ASSERT_GT(lake.instances.size(), lake::kPlanks + lake::kProps);
  const float a = -1.6f;
  for (std::size_t i = 0; i < lake.instances.size(); ++i) {
    const DrawInstance& d = lake.instances[i];
    EXPECT_EQ(d.extra[2], 1.0f);
    EXPECT_EQ(d.extra[3], -1.0f);
    // Planks and props come first and share one run of ids. The items follow and count from zero
    // again on their own base, so the order of the list fixes the ids.
    if (i < lake::kPlanks + lake::kProps) {
      EXPECT_EQ(d.id, lake::kPlankBase + static_cast<std::int32_t>(i));
      EXPECT_EQ(d.extra[0], 0.25f);
      EXPECT_EQ(d.extra[1], a);
    } else {
      EXPECT_EQ(d.id, lake::kItemBase + static_cast<std::int32_t>(i - lake::kPlanks - lake::kProps));
      EXPECT_EQ(d.extra[1], -100.0f);
      EXPECT_EQ(d.material, 24);
      // An item has to lie within the lake's basin, off the island and clear of the causeway by a
      // margin of 0.3.
      EXPECT_LT(lake::basin_at(d.pos[0], d.pos[2]), 1.0);
      EXPECT_LT(lake::island_at(d.pos[0], d.pos[2]).weight, 0.05);
      EXPECT_FALSE(lake::on_causeway(d.pos[0], d.pos[2], 0.3f));
    }
  }
  // Plank heights: 3.3000002 up to the middle, rising toward about 3.61.
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lake.instances[i].scale[1], 3.3000002f);
  EXPECT_GT(lake.instances[5].scale[1], 3.3000002f);
  EXPECT_NEAR(lake.instances[8].scale[1], 3.61f, 0.01f);
  EXPECT_EQ(lake.instances[1].color[0], 0.26f);
  EXPECT_EQ(lake.instances[0].color[0], 0.52f);
  const DrawInstance& stove = lake.instances[lake::kPlanks + 9];
  EXPECT_EQ(stove.id, 0x7D000012);
  EXPECT_EQ(stove.mesh.tag, 3);
  EXPECT_EQ(stove.mesh.d0, 500u);
  EXPECT_FLOAT_EQ(stove.pos[1], a + 3.0978942f);
  EXPECT_EQ(lake.instances[lake::kPlanks + 5].rot[3], 0.77288485f);
  // The end state of the build's own generator fixes how many draws it took, so an added or lost
  // draw shows here even if the instances checked above still match.
  EXPECT_EQ(lake.rng, (Pcg32{0xfa8a028cf1a06a4eULL, 0xa00afULL}));

  const Lake again = build_lake(t);
  ASSERT_EQ(again.instances.size(), lake.instances.size());
  for (std::size_t i = 0; i < lake.instances.size(); ++i) test::expect_same_instance(again.instances[i], lake.instances[i]);
}

TEST(FarmFeatures, SitesTurbinesAndFarmstead) {
  const auto sites = farm::route_posts();
  ASSERT_FALSE(sites.empty());
  const auto same = farm::route_posts();
  ASSERT_EQ(same.size(), sites.size());
  for (std::size_t i = 0; i < sites.size(); ++i) {
    EXPECT_EQ(same[i].x, sites[i].x);
    EXPECT_EQ(same[i].z, sites[i].z);
    EXPECT_LT(std::fabs(sites[i].x), 222.0f);
    EXPECT_LT(std::fabs(sites[i].z), 222.0f);
    // Sites keep more than 48 m from the point (24, 58), the same point the desert's basins are
    // measured from.
    EXPECT_GT(std::hypot(sites[i].x - 24.0f, sites[i].z - 58.0f), 48.0f);
  }

  const Terrain t = test::uniform_terrain(Map::Wind, {{kHeight, 2.0f}});
  std::vector<FixedCollider> inserted;
  // The callback records each collider and answers with an index counted after the push, so the
  // first collider gets 1. That lets the test match the ids a turbine stores with the order of
  // insertion.
  const Farm f = build_farm(t, [&](const FixedCollider& c) {
    inserted.push_back(c);
    return ColliderId{static_cast<std::uint32_t>(inserted.size()), 1};
  });
  ASSERT_EQ(f.turbines.size(), sites.size());
  ASSERT_EQ(inserted.size(), 2 * sites.size() + 1);
  for (std::size_t i = 0; i < f.turbines.size(); ++i) {
    const Turbine& tb = f.turbines[i];
    EXPECT_EQ(tb.rotor_angle, 0.77f * static_cast<float>(i));
    EXPECT_EQ(tb.health, 220.0f);
    EXPECT_EQ(tb.y, 2.0f);
    ASSERT_EQ(tb.colliders.size(), 2u);
    // Two colliders per turbine, tower first: turbine 0 holds 1 and 2, turbine 1 starts at 3.
    EXPECT_EQ(tb.colliders[0].index, 2 * i + 1);
    const FixedCollider& tower = inserted[2 * i];
    const FixedCollider& nacelle = inserted[2 * i + 1];
    EXPECT_EQ(tower.shape, FixedCollider::Shape::Cylinder);
    EXPECT_EQ(tower.pos.y, 25.0f);
    EXPECT_EQ(tower.id, i);
    EXPECT_EQ(tower.tag, 10u);
    EXPECT_EQ(nacelle.shape, FixedCollider::Shape::Cuboid);
    EXPECT_EQ(nacelle.tag, 10u);
    // The nacelle's bottom sits just under the tower's top.
    EXPECT_FLOAT_EQ(nacelle.pos.y - nacelle.half_extents.y, 2.0f + 45.6f);
    // The two shapes overlap, so there is no gap between tower and nacelle.
    EXPECT_LT(nacelle.pos.y - nacelle.half_extents.y, tower.pos.y + tower.half_height);
  }
  const FixedCollider& house = inserted.back();
  EXPECT_EQ(house.tag, 1u);
  EXPECT_EQ(house.pos.y, 2.0f + 1.8f);

  ASSERT_EQ(f.props.size(), 65u);
  for (std::size_t k = 0; k < f.props.size(); ++k) {
    EXPECT_EQ(f.props[k].id, 0x7E800000 + static_cast<std::int32_t>(k));
    EXPECT_EQ(f.props[k].extra[1], 2.0f);
    EXPECT_EQ(f.props[k].rot[3], 1.0f);
  }
  EXPECT_EQ(f.props[64].id, 0x7E800040);
  EXPECT_EQ(f.props[19].mesh.tag, 0);
  EXPECT_EQ(f.props[19].mesh.d3, 80u);
  EXPECT_EQ(f.props[3].mesh.tag, 2);
  // Local offsets are moved to the farmstead's place at (-96, 74): 4.2 - 96 gives x = -91.8, and
  // prop 60 comes to z = 77.96.
  EXPECT_FLOAT_EQ(f.props[13].pos[0], (5.0f - 0.8f) - 96.0f);
  EXPECT_FLOAT_EQ(f.props[60].pos[2], (9.900001f * 0.9f - 4.9500003f) + 74.0f);
  EXPECT_FALSE(f.pending);
  EXPECT_EQ(f.next_strike, 5.0f);
}

}  // namespace
}  // namespace kor
