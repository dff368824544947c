/*
 * Tests the lava map from its path and crater geometry through the generated terrain to lava
 * stamped on it later. Here the water distance layer carries lava, as three fixed codes after
 * generation and as stamp times once add_lava has run; lava_at turns either into a heat for a
 * given time. Tests that only read share the terrain from volcano_map, while those that stamp work
 * on a copy, whose lava layer is cloned on write.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <numbers>

#include "sim/maps/volcano.h"
#include "sim/fixtures/terrain_layers.h"

namespace kor {
namespace {

using terrain::cell_index;
using test::node_coord;

// Built on the first call and kept for the whole run, so the tests share one generation. It is
// const because a stamp on it would leak into the tests that follow.
const Terrain& volcano_map() {
  static const Terrain t = *Terrain::generate(Map::Volcano);
  return t;
}

TEST(VolcanoLayout, PathLengthsAndPasses) {
  const float lengths[] = {132.1f, 149.3f, 148.1f, 160.1f, 51.9f};
  const float passes[] = {68.7f, 85.6f, 84.5f, 91.0f};
  for (int i = 0; i < volcano::kPathCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(volcano::path_length(i), lengths[i], 0.05f);
    if (i < 4) {
      EXPECT_NEAR(volcano::pass_distance(i), passes[i], 0.05f);
      // A point on an interior vertex: distance 0 at the end of the earlier segment.
      const volcano::Point pass = volcano::kPasses[i];
      const auto at = volcano::distance_to_path(volcano::kPaths[static_cast<std::size_t>(i)], pass.x, pass.z);
      EXPECT_EQ(at.distance, 0.0);
      EXPECT_EQ(static_cast<float>(at.s), volcano::pass_distance(i));
    }
  }
  EXPECT_EQ(volcano::pass_distance(4), volcano::path_length(4));
}

TEST(VolcanoLayout, DistanceAtTheEnds) {
  const auto path = volcano::kPaths[2];
  // Behind the first point and past the last one.
  const auto before = volcano::distance_to_path(path, -30.0, 30.0);
  // The nearest point is clamped to the path. Behind the start, s stays 0 and the distance is
  // taken to the first point, (20, 10) away; past the end, s stays at the path's length, about
  // 148.1, though the point is 18 m off.
  EXPECT_EQ(before.s, 0.0);
  EXPECT_DOUBLE_EQ(before.distance, std::hypot(20.0, 10.0));
  const auto after = volcano::distance_to_path(path, -72.0, 200.0);
  EXPECT_DOUBLE_EQ(after.distance, 18.0);
  EXPECT_NEAR(after.s, volcano::path_length(2), 1e-4);
  EXPECT_GT(after.s, 148.0);
  const volcano::Point one[] = {{0, 0}};
  const auto none = volcano::distance_to_path(one, 1.0, 1.0);
  EXPECT_EQ(none.distance, DBL_MAX);
  EXPECT_EQ(none.s, 0.0);
}

TEST(VolcanoLayout, PointAtHoldsAtTheEnds) {
  // A NaN must land on the start just as a negative s does. The direction stays that of the first
  // segment, (-8, 30) over its length sqrt(64 + 900), so it is a unit vector even off the end.
  for (const float s : {-5.0f, NAN}) {
    const auto p = volcano::path_point_at(0, s);
    EXPECT_EQ(p.x, -80.0f);
    EXPECT_EQ(p.z, -125.0f);
    EXPECT_NEAR(p.dir_x, -8.0f / std::sqrt(964.0f), 1e-6f);
    EXPECT_NEAR(p.dir_z, 30.0f / std::sqrt(964.0f), 1e-6f);
  }
  const auto end = volcano::path_point_at(4, 500.0f);
  EXPECT_EQ(end.x, -6.0f);
  EXPECT_EQ(end.z, 240.0f);
  EXPECT_NEAR(end.dir_x, 8.0f / std::sqrt(740.0f), 1e-6f);
  EXPECT_NEAR(end.dir_z, 26.0f / std::sqrt(740.0f), 1e-6f);
  const auto mid = volcano::path_point_at(1, volcano::pass_distance(1));
  EXPECT_NEAR(mid.x, 85.0f, 1e-3f);
  EXPECT_NEAR(mid.z, -55.0f, 1e-3f);
}

TEST(VolcanoLayout, WidthsAndRim) {
  for (int i = 0; i < volcano::kPathCount; ++i) {
    // The bounds are 3 m at the start and 9 m from s = 120 on, give or take 15 percent: 3 * 0.85 =
    // 2.55, 9 * 1.15 = 10.35. The loop runs past the longest path, 160.1 m, so the width must hold
    // there too.
    const float w0 = volcano::path_width_at(i, 0.0f);
    EXPECT_GE(w0, 2.55f);
    EXPECT_LE(w0, 3.45f);
    for (float s = 120.0f; s < 400.0f; s += 7.0f) {
      const float w = volcano::path_width_at(i, s);
      ASSERT_GE(w, 7.65f);
      ASSERT_LE(w, 10.35f);
    }
  }
  for (double a = -std::numbers::pi; a <= std::numbers::pi; a += 0.001) {
    // 22 m give or take 4 percent; the lake bounds in the layer test are built on these two radii.
    const double r = volcano::crater_radius(a);
    ASSERT_GE(r, 21.12);
    ASSERT_LE(r, 22.88);
  }
  EXPECT_DEATH(volcano::path_length(5), "lava path index");
}

TEST(VolcanoGenerate, LayersAndTheirValues) {
  const Terrain& t = volcano_map();
  test::expect_identical(t, *Terrain::generate(Map::Volcano));
  EXPECT_EQ(test::layer_hash(t), 0xe64b97bd13bd8790ULL) << std::hex << test::layer_hash(t);
  EXPECT_FALSE(t.pits);

  const terrain::Layer& h = t.layer(terrain::kHeight);
  const terrain::Layer& lava = t.layer(terrain::kWaterDistance);
  const terrain::Layer& forest = t.layer(terrain::kForest);
  const terrain::Layer& rock = t.layer(terrain::kRock);
  int lake_cells = 0;
  for (int j = 0; j < terrain::kGrid; ++j) {
    const float z = node_coord(j);
    for (int i = 0; i < terrain::kGrid; ++i) {
      const float x = node_coord(i);
      const std::size_t k = cell_index(i, j);
      for (const int l : {terrain::kGrass, terrain::kTrack, terrain::kBlast, terrain::kDent})
        ASSERT_EQ(t.layer(l)[k], 0.0f);
      const float v = lava[k];
      ASSERT_TRUE(v == volcano::kLavaNone || v == volcano::kLavaChannel || v == volcano::kLavaLake) << v;
      const float dc = std::hypot(x + 20.0f, z + 205.0f);
      // No lake may lie beyond 22.88 - 9.9 = 12.98 m from the crater centre, and within 21.12 -
      // 9.9 = 11.22 m all of it must be lake. Between the two the rim's radius varies with the
      // angle, so either outcome is allowed.
      if (v == volcano::kLavaLake) {
        ++lake_cells;
        ASSERT_LT(dc, 22.88f - 9.9f);
      }
      if (dc < 21.12f - 9.9f) {
        ASSERT_EQ(v, volcano::kLavaLake);
      }
      ASSERT_GE(h[k], 5.0f);
      ASSERT_LE(h[k], 75.0f);
      ASSERT_GE(forest[k], 0.0f);
      ASSERT_LE(forest[k], 0.7f);
      ASSERT_GE(rock[k], 0.0f);
      ASSERT_LE(rock[k], 1.0f);
      // Trees may stand only beyond z = 150 and more than 40 m from (24, 58); rock stays at least
      // 26 m from that point.
      if (z <= 150.0f || std::hypot(x - 24.0f, z - 58.0f) <= 40.0f) {
        ASSERT_EQ(forest[k], 0.0f);
      }
      if (std::hypot(x - 24.0f, z - 58.0f) < 26.0f) {
        ASSERT_EQ(rock[k], 0.0f);
      }
    }
  }
  EXPECT_GT(lake_cells, 300);

  // The crater centre (-20, -205) is node (192, 44): lake, rock, a floor 24 m up.
  const std::size_t centre = cell_index(192, 44);
  EXPECT_EQ(lava[centre], volcano::kLavaLake);
  EXPECT_GE(rock[centre], 0.6f);
  // Vents and passes lie in the channels; a vent also holds its pit.
  for (const volcano::Point p : volcano::kVents) {
    const int i = static_cast<int>(std::lround((p.x + 260.0f) / 1.25f));
    const int j = static_cast<int>(std::lround((p.z + 260.0f) / 1.25f));
    EXPECT_EQ(lava[cell_index(i, j)], volcano::kLavaChannel) << p.x << ", " << p.z;
    EXPECT_LT(h[cell_index(i, j)], h[cell_index(i + 4, j)]);
  }
  for (const volcano::Point p : volcano::kPasses)
    EXPECT_TRUE(volcano::lava_cell_at(t, p.x, p.z)) << p.x << ", " << p.z;
}

TEST(VolcanoGenerate, RidgesStandAndPassesCutThem) {
  const Terrain& t = volcano_map();
  // Across ridge A at x = 40 (its line lies at z = -62) and across pass 1 at x = 85.
  auto rise = [&](float x, float z_line) {
    // Height over the mean of the ground 20 m to either side in z. An even slope cancels to 0, so
    // what remains is the ridge: over 8 m where it stands, under 3 m where the pass cuts it.
    return t.height(x, z_line) - 0.5f * (t.height(x, z_line - 20.0f) + t.height(x, z_line + 20.0f));
  };
  EXPECT_GT(rise(40.0f, -62.0f), 8.0f);
  EXPECT_LT(rise(85.0f, -55.0f), 3.0f);
}

TEST(Lava, HeatOfTheCodesAndOfAStamp) {
  Terrain t = volcano_map();
  EXPECT_EQ(volcano::lava_at(t, -20.0f, -205.0f, 100.0f), 1.0f);
  EXPECT_EQ(volcano::lava_at(t, 200.0f, -200.0f, 100.0f), 0.0f);
  const volcano::Point vent = volcano::kVents[2];
  // Heat fades as exp(-age / 40), and a channel at time 0 reads like lava 500 s old, about 3.7e-6.
  // The tolerance is tight enough to tell that from 0.
  EXPECT_NEAR(volcano::lava_at(t, vent.x, vent.z, 0.0f), std::exp(-500.0f / 40.0f), 1e-7f);

  // A stamp at t = 10 on open ground; the cell under (200, -200) is node (368, 48).
  const std::size_t k = cell_index(368, 48);
  volcano::add_lava(t, 200.0f, -200.0f, 3.0f, 10.0f);
  EXPECT_EQ(t.layer(terrain::kWaterDistance)[k], 10.0f);
  EXPECT_EQ(volcano::lava_at(t, 200.0f, -200.0f, 10.0f), 1.0f);
  EXPECT_NEAR(volcano::lava_at(t, 200.0f, -200.0f, 50.0f), std::exp(-1.0f), 1e-6f);
  // A stamp 0.1 s after the last leaves the old time in the cell; one 0.3 s after replaces it.
  volcano::add_lava(t, 200.0f, -200.0f, 3.0f, 10.1f);
  EXPECT_EQ(t.layer(terrain::kWaterDistance)[k], 10.0f);
  volcano::add_lava(t, 200.0f, -200.0f, 3.0f, 10.3f);
  EXPECT_EQ(t.layer(terrain::kWaterDistance)[k], 10.3f);
  // The lake is never overwritten.
  volcano::add_lava(t, -20.0f, -205.0f, 3.0f, 20.0f);
  EXPECT_EQ(t.layer(terrain::kWaterDistance)[cell_index(192, 44)], volcano::kLavaLake);
}

TEST(Lava, StampsCopyOnWriteAndMarkTheirBox) {
  Terrain t = volcano_map();
  // Holding this pointer keeps the old layer alive, so comparing pointers tells whether a stamp
  // cloned it, and its contents can still be read afterwards.
  const auto shared = t.layers[terrain::kWaterDistance];
  EXPECT_FALSE(t.dirty_rect);
  // So small that no cell centre lies inside: nothing written, nothing marked.
  volcano::add_lava(t, 200.6f, -200.6f, 0.05f, 5.0f);
  EXPECT_FALSE(t.dirty_rect);
  EXPECT_EQ(t.layers[terrain::kWaterDistance], shared);

  volcano::add_lava(t, 200.0f, -200.0f, 3.0f, 5.0f);
  EXPECT_NE(t.layers[terrain::kWaterDistance], shared);
  EXPECT_EQ((*shared)[cell_index(368, 48)], volcano::kLavaNone);
  // The box of x +- 4.5 m: columns floor(455.5 / 1.25) = 364 to floor(464.5 / 1.25) + 1 = 372.
  ASSERT_TRUE(t.dirty_rect);
  EXPECT_EQ(*t.dirty_rect, (terrain::Rect{364, 44, 372, 52}));
  // Beyond the edge the box collapses onto the border and still tests it.
  volcano::add_lava(t, 270.0f, -200.0f, 12.0f, 5.0f);
  // x = 270 is 10 m past the last column at 260 but within the 12 m radius, so the border cell
  // (416, 48) is stamped while the index stays inside the grid.
  EXPECT_EQ(t.dirty_rect->max_i, 416u);
  EXPECT_EQ(t.layer(terrain::kWaterDistance)[cell_index(416, 48)], 5.0f);
  // NaN times and points stamp nothing.
  const auto before = t.layers[terrain::kWaterDistance];
  const auto rect = t.dirty_rect;
  volcano::add_lava(t, 0.0f, 0.0f, 3.0f, NAN);
  volcano::add_lava(t, NAN, NAN, 3.0f, 6.0f);
  EXPECT_EQ(t.layers[terrain::kWaterDistance], before);
  EXPECT_EQ(t.dirty_rect, rect);
  EXPECT_EQ((*before)[0], volcano::kLavaNone);
}

TEST(Lava, OtherMapsHaveNone) {
  Terrain valley = Terrain::make(Map::Valley);
  // Even a layer full of the lake code must read as no lava here: the answer depends on the map,
  // not on the layer's values alone.
  valley.write_layer(terrain::kWaterDistance).fill(volcano::kLavaLake);
  EXPECT_EQ(volcano::lava_at(valley, 0.0f, 0.0f, 1.0f), 0.0f);
  EXPECT_FALSE(volcano::lava_cell_at(valley, 0.0f, 0.0f));
  EXPECT_FALSE(volcano::spawn_ok(Terrain::make(Map::Wind), 100.0f, 100.0f));
}

TEST(Lava, SpawnRules) {
  const Terrain& t = volcano_map();
  EXPECT_FALSE(volcano::spawn_ok(t, -20.0f, -172.0f));  // 33 m from the crater centre
  EXPECT_FALSE(volcano::spawn_ok(t, -20.0f, -205.0f));
  // Straight +x of vent 2, whose path heads off towards -x: the vent is the nearest path point.
  EXPECT_FALSE(volcano::spawn_ok(t, -36.0f, 40.0f));   // exactly 14 m
  // The 14 m from the vent at x = -50 is a strict limit: a spawn must be further away than that,
  // so exactly 14 fails.
  EXPECT_TRUE(volcano::spawn_ok(t, -35.999f, 40.0f));  // 14.001 m
  EXPECT_FALSE(volcano::spawn_ok(t, -42.0f, 40.0f));   // lava within 6 m
  EXPECT_TRUE(volcano::spawn_ok(t, 200.0f, -200.0f));
}

TEST(VolcanoQueries, GroundShape) {
  EXPECT_DOUBLE_EQ(volcano::ground_shape_at(-20.0, -205.0), 0.8);
  for (const volcano::Point v : volcano::kVents) EXPECT_EQ(volcano::ground_shape_at(v.x, v.z), 1.0);
  EXPECT_EQ(volcano::ground_shape_at(200.0, 0.0), 0.0);
}

TEST(VolcanoQueries, PlumeSegmentOverlap) {
  const glm::vec3 c{10.0f, 5.0f, -3.0f};
  constexpr float r = 2.0f;  // 1.1 m high
  // The wanted value is 1 minus the distance from the centre to the nearest point of the segment,
  // in radii, with height measured against 0.55 * r = 1.1 m. So 1 is the centre, 0 the surface and
  // below 0 outside: passing 3 m beside gives 1 - 3 / 2 = -0.5. Equal ends are valid input and
  // stand for a single point.
  struct Case {
    const char* name;
    glm::vec3 a, b;
    float want;
  };
  const Case cases[] = {
      {"through the centre", c - glm::vec3{4, 0, 0}, c + glm::vec3{4, 0, 0}, 1.0f},
      {"the centre past the segment's end", c + glm::vec3{0, 0, 1}, c + glm::vec3{0, 0, 5}, 0.5f},
      {"touching the flattened top", c + glm::vec3{-5, 1.1f, 0}, c + glm::vec3{5, 1.1f, 0}, 0.0f},
      {"touching the side", c + glm::vec3{2, -3, 0}, c + glm::vec3{2, 3, 0}, 0.0f},
      {"a point alone, half way up", c + glm::vec3{0, 0.55f, 0}, c + glm::vec3{0, 0.55f, 0}, 0.5f},
      {"a point alone, outside", c + glm::vec3{0, 0, 3}, c + glm::vec3{0, 0, 3}, -0.5f},
      {"passing beside", c + glm::vec3{-3, 0, 3}, c + glm::vec3{3, 0, 3}, -0.5f},
  };
  for (const Case& k : cases) EXPECT_NEAR(volcano::plume_segment_overlap(k.a, k.b, c, r), k.want, 1e-6f) << k.name;
}

}  // namespace
}  // namespace kor
