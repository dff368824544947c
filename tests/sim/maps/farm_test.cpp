/*
 * Checks the farm map's turbine posts, its generated terrain and its lightning bolts. The posts
 * are first tested against route legs written out here, then serve as the expected positions of
 * rotors and towers. A walk over the grid bounds the layers, using the same leg distances to find
 * nodes that must be free of forest and rock. The bolt test needs no terrain, only a seeded
 * generator.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/maps/farm.h"
#include "sim/fixtures/terrain_layers.h"

namespace kor {
namespace {

using terrain::cell_index;
using test::node_coord;

const Terrain& farm_map() {
  static const Terrain t = *Terrain::generate(Map::Wind);
  return t;
}

// Distance to the nearest of the six route legs.
float route_distance(float x, float z) {
  // Rows are x0, z0, x1, z1 and pair up into three routes: the second leg of a pair starts where
  // the first ends.
  const float legs[6][4] = {{-212, -150, -40, -122}, {-40, -122, 214, -156}, {-214, -24, -60, 4},
                            {-60, 4, 212, -30},      {-206, 158, 10, 136},   {10, 136, 212, 170}};
  float best = INFINITY;
  for (const auto& l : legs) {
    const float dx = l[2] - l[0], dz = l[3] - l[1];
    // Projection onto the leg as a fraction of its length; the clamp below makes points past an
    // end measure to that end. At (-222, -150) the first leg gives a negative t, clamped to 0, and
    // so a distance of 10.
    float t = ((x - l[0]) * dx + (z - l[1]) * dz) / (dx * dx + dz * dz);
    t = std::fmin(std::fmax(t, 0.0f), 1.0f);
    best = std::fmin(best, std::hypot(x - l[0] - t * dx, z - l[1] - t * dz));
  }
  return best;
}

TEST(FarmPosts, TwentyStaggeredSites) {
  const auto posts = farm::route_posts();
  ASSERT_EQ(posts.size(), 20u);
  for (const farm::Post p : posts) {
    EXPECT_LT(std::fabs(p.x), 222.0f);
    EXPECT_LT(std::fabs(p.z), 222.0f);
    EXPECT_GT(std::hypot(p.x - 24.0f, p.z - 58.0f), 48.0f);
    EXPECT_LT(route_distance(p.x, p.z), 1e-3f);
  }
  // Route order: 7 on the first route (south), 6 on the middle one, 7 on the last.
  auto route_of = [](farm::Post p) { return p.z < -60.0f ? 0 : (p.z < 80.0f ? 1 : 2); };
  // The cuts at z = -60 and 80 fall between the routes, whose legs span z -156 to -122, -30 to 4
  // and 136 to 170, so a post on a leg has one clear route.
  int per_route[3] = {};
  for (std::size_t i = 0; i < posts.size(); ++i) {
    ++per_route[route_of(posts[i])];
    if (i > 0) {
      EXPECT_LE(route_of(posts[i - 1]), route_of(posts[i]));
    }
  }
  EXPECT_EQ(per_route[0], 7);
  EXPECT_EQ(per_route[1], 6);
  EXPECT_EQ(per_route[2], 7);
  EXPECT_EQ(farm::route_posts().size(), posts.size());
}

TEST(FarmGenerate, LayersTurbinesAndCircles) {
  const Terrain& t = farm_map();
  test::expect_identical(t, *Terrain::generate(Map::Wind));
  EXPECT_EQ(test::layer_hash(t), 0x32269523a9a29fdbULL) << std::hex << test::layer_hash(t);

  const auto posts = farm::route_posts();
  ASSERT_EQ(t.rotors.size(), 20u);
  // One tower per post in post order, plus a last, wider one that stands at no post.
  ASSERT_EQ(t.towers.size(), 21u);
  for (std::size_t i = 0; i < posts.size(); ++i) {
    EXPECT_EQ(t.rotors[i].x, posts[i].x);
    EXPECT_EQ(t.rotors[i].z, posts[i].z);
    EXPECT_EQ(t.rotors[i].radius, 27.0f);
    EXPECT_NEAR(t.rotors[i].hub_height, t.height(posts[i].x, posts[i].z) + 72.0f, 1e-3f);
    EXPECT_EQ(t.towers[i].x, posts[i].x);
    EXPECT_EQ(t.towers[i].radius, 2.5f);
    // Levelled within 7 m and tracked within 5 m.
    EXPECT_NEAR(t.height(posts[i].x + 4.0f, posts[i].z - 3.0f), t.rotors[i].hub_height - 72.0f, 1e-3f);
    EXPECT_EQ(terrain::height_at(t.layer(terrain::kTrack), posts[i].x + 3.0f, posts[i].z), 1.0f);
  }
  EXPECT_EQ(t.towers.back().x, -96.0f);
  EXPECT_EQ(t.towers.back().z, 74.0f);
  EXPECT_EQ(t.towers.back().radius, 9.0f);

  const terrain::Layer& h = t.layer(terrain::kHeight);
  int pad_cells = 0;
  for (int j = 0; j < terrain::kGrid; ++j) {
    const float z = node_coord(j);
    for (int i = 0; i < terrain::kGrid; ++i) {
      const float x = node_coord(i);
      const std::size_t k = cell_index(i, j);
      ASSERT_EQ(t.layer(terrain::kWaterDistance)[k], 9.0f);
      ASSERT_EQ(t.layer(terrain::kBlast)[k], 0.0f);
      ASSERT_EQ(t.layer(terrain::kDent)[k], 0.0f);
      const float grass = t.layer(terrain::kGrass)[k], forest = t.layer(terrain::kForest)[k];
      const float track = t.layer(terrain::kTrack)[k], rock = t.layer(terrain::kRock)[k];
      ASSERT_TRUE(grass >= 0.0f && grass <= 1.0f) << grass;
      ASSERT_TRUE(forest >= 0.0f && forest <= 0.8f) << forest;
      ASSERT_TRUE(track >= 0.0f && track <= 1.0f) << track;
      ASSERT_TRUE(rock >= 0.0f && rock <= 1.0f) << rock;
      ASSERT_TRUE(h[k] > -10.0f && h[k] < 60.0f) << h[k];
      const float r = route_distance(x, z), o = std::hypot(x - 24.0f, z - 58.0f);
      // Rock may come closer to a route than forest: between 13.9 and 29.9 m only forest is ruled
      // out.
      if (r < 29.9f || o < 30.0f) {
        ASSERT_EQ(forest, 0.0f) << x << ", " << z;
      }
      if (r < 13.9f || o < 30.0f) {
        ASSERT_EQ(rock, 0.0f) << x << ", " << z;
      }
      if (std::hypot(x + 96.0f, z - 74.0f) < 11.0f) {
        ++pad_cells;
        ASSERT_EQ(h[k], 5.0f);
        ASSERT_EQ(track, 1.0f);
        ASSERT_EQ(rock, 0.0f);
      }
    }
  }
  // At 1.25 m spacing a circle of 11 m radius covers about 380 / 1.5625 = 243 nodes, so this bound
  // shows that the exact pad checks really ran.
  EXPECT_GT(pad_cells, 230);
}

TEST(LightningBolt, ShapeAndDraws) {
  const glm::vec3 target{12.0f, 7.5f, -30.0f};
  Pcg32 rng = Pcg32::from_seed(77);
  // Copied before the first draw, so both start from the state that rng had.
  Pcg32 again = rng, counter = rng;
  const auto bolt = farm::lightning_bolt(rng, target);
  // Comparing states pins the number of draws: one more or less would shift what later users of
  // the same generator get.
  for (int n = 0; n < 273; ++n) counter.next_u32();
  EXPECT_EQ(rng, counter);

  ASSERT_EQ(bolt.size(), farm::kBoltSegments);
  const auto repeat = farm::lightning_bolt(again, target);
  for (std::size_t k = 0; k < bolt.size(); ++k) {
    EXPECT_EQ(bolt[k].a, repeat[k].a);
    EXPECT_EQ(bolt[k].b, repeat[k].b);
  }

  EXPECT_EQ(bolt[0].a.y, target.y + 150.0f);
  EXPECT_LE(std::fabs(bolt[0].a.x - target.x), 40.0f);
  EXPECT_LE(std::fabs(bolt[0].a.z - target.z), 40.0f);
  EXPECT_EQ(bolt[63].b, target);
  for (std::size_t k = 1; k < 64; ++k) EXPECT_EQ(bolt[k].a, bolt[k - 1].b);
  for (const std::size_t first : {64u, 74u}) {
    // A branch starts on the channel and runs on in 2 to 5 m steps.
    bool on_channel = false;
    // Only segment starts are compared, so a branch may not begin at the target itself.
    for (std::size_t k = 0; k < 64; ++k) on_channel = on_channel || bolt[k].a == bolt[first].a;
    EXPECT_TRUE(on_channel);
    for (std::size_t k = first; k < first + 10; ++k) {
      if (k > first) {
        EXPECT_EQ(bolt[k].a, bolt[k - 1].b);
      }
      const glm::vec3 d = bolt[k].b - bolt[k].a;
      const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      // The length is recomputed from rounded end points, hence the 0.001 of slack.
      EXPECT_GE(len, 1.999f);
      EXPECT_LE(len, 5.001f);
    }
  }
}

}  // namespace
}  // namespace kor
