#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/core/clear_ground.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

bool spot_clear(const World& w, float x, float z) { return world::clear_spot_near(w, x, z).has_value(); }

TEST(ClearGround, FloesMustBeThickAndSound) {
  World w = built(Map::Lake);
  IceSlab& f = w.ice->slabs[8];  // 0.74 m thick, inside the map, on open ice
  const float x = f.seed[0], z = f.seed[1];
  ASSERT_LE(w.terrain.height(x, z), 0.3f);
  EXPECT_TRUE(world::is_clear_ground(w, x, z));
  EXPECT_EQ(world::clear_spot_near(w, x, z), (glm::vec2{x, z}));

  auto pit = [&]() -> std::uint8_t& {
    const auto i = static_cast<std::size_t>(std::lround((x + 260.0f) / 0.3125f));
    const auto j = static_cast<std::size_t>(std::lround((z + 260.0f) / 0.3125f));
    return w.terrain.pits->cells[j * pits::kGrid + i];
  };
  struct Case {
    const char* what;
    float thickness, stress;
    std::uint32_t state;
    std::uint8_t pit;
    bool clear;
  };
  for (const Case c : {Case{"sound", 0.45f, 0.19f, ice::kIntact, 127, true},
                       Case{"thin", 0.44f, 0.0f, ice::kIntact, 0, false},
                       Case{"stressed", 0.7f, 0.2f, ice::kIntact, 0, false},
                       Case{"cracking", 0.7f, 0.0f, ice::kCracking, 0, false},
                       Case{"open water", 0.7f, 0.0f, ice::kOpen, 0, false},
                       Case{"holed", 0.7f, 0.0f, ice::kIntact, 128, false}}) {
    f.thickness = c.thickness;
    f.damage = c.stress;
    f.state.tag = c.state;
    pit() = c.pit;
    EXPECT_EQ(world::is_clear_ground(w, x, z), c.clear) << c.what;
    EXPECT_EQ(spot_clear(w, x, z), c.clear) << c.what;
  }
  // Without a sheet low ground is water.
  w.ice.reset();
  EXPECT_FALSE(world::is_clear_ground(w, x, z));
  EXPECT_FALSE(spot_clear(w, x, z));
}

TEST(ClearGround, TheTwoTestsKeepDifferentLimits) {
  World w = built(Map::Valley);
  // Ground 0.67 m up is dry enough for a spawn, too low for a spot.
  ASSERT_NEAR(w.terrain.height(-19.3f, -131.1f), 0.672f, 0.001f);
  EXPECT_TRUE(world::is_clear_ground(w, -19.3f, -131.1f));
  EXPECT_FALSE(spot_clear(w, -19.3f, -131.1f));
  // Woods of density 0.47: thin enough for a spawn, not for a spot.
  ASSERT_NEAR(terrain::height_at(w.terrain.layer(terrain::kForest), -145.4f, -200.0f), 0.468f, 0.001f);
  EXPECT_TRUE(world::is_clear_ground(w, -145.4f, -200.0f));
  EXPECT_FALSE(spot_clear(w, -145.4f, -200.0f));

  // Crater circles: r + 2 for a spawn, r + 5 for a spot; exactly r + 2 away is clear.
  const float x = -100.0f, z = -180.0f;
  ASSERT_TRUE(spot_clear(w, x, z));
  struct Case {
    float offset;
    bool spawn, spot;
  };
  for (const Case c : {Case{4.0f, false, false}, Case{5.0f, true, false}, Case{7.9f, true, false},
                       Case{8.0f, true, true}}) {
    w.terrain.towers = {Circle{x + c.offset, z, 3.0f}};
    EXPECT_EQ(world::is_clear_ground(w, x, z), c.spawn) << c.offset;
    EXPECT_EQ(spot_clear(w, x, z), c.spot) << c.offset;
  }
  w.terrain.towers.clear();

  // The map's edge: the spawn test refuses it, the spot test clamps to it.
  EXPECT_FALSE(world::is_clear_ground(w, 215.0f, -110.0f));
  EXPECT_TRUE(world::is_clear_ground(w, -214.9f, -110.0f));
  EXPECT_EQ(world::clear_spot_near(w, -400.0f, -110.0f), (glm::vec2{-215.0f, -110.0f}));
  EXPECT_FALSE(world::is_clear_ground(w, NAN, -110.0f));
}

TEST(ClearGround, VolcanoCraterAndLava) {
  World w = built(Map::Volcano);
  w.time = 200.0;
  const float x = -150.0f, z = -100.0f;
  ASSERT_TRUE(world::is_clear_ground(w, x, z));
  ASSERT_TRUE(spot_clear(w, x, z));
  EXPECT_FALSE(world::is_clear_ground(w, -20.0f + 33.9f, -205.0f));
  EXPECT_FALSE(spot_clear(w, -20.0f + 33.9f, -205.0f));

  // Lava cooled to about 0.07 blocks a spawn but not a spot; hotter lava blocks both.
  struct Case {
    float heat;
    bool spawn, spot;
  };
  for (const Case c : {Case{0.07f, false, true}, Case{0.2f, false, false}, Case{0.04f, true, true}}) {
    terrain::Layer& lava = w.terrain.write_layer(terrain::kWaterDistance);
    const int i = static_cast<int>((x + 260.0f) / 1.25f), j = static_cast<int>((z + 260.0f) / 1.25f);
    for (int dj = 0; dj <= 1; ++dj)
      for (int di = 0; di <= 1; ++di) lava[terrain::cell_index(i + di, j + dj)] = 200.0f + 40.0f * std::log(c.heat);
    ASSERT_NEAR(volcano::lava_at(w.terrain, x, z, 200.0f), c.heat, 1e-4f);
    EXPECT_EQ(world::is_clear_ground(w, x, z), c.spawn) << c.heat;
    EXPECT_EQ(spot_clear(w, x, z), c.spot) << c.heat;
  }
}

TEST(ClearGround, CitySpotsMoveOntoTheNearerStreet) {
  World w = built(Map::City);
  const City& city = *w.terrain.city;
  ASSERT_TRUE(city::building_within(city, -59.0f, -150.0f, 5.0f, -INFINITY));
  ASSERT_TRUE(city::building_within(city, -66.0f, -150.0f, 5.0f, -INFINITY));
  // Street x = -36 lies 23 m off, street z = -122 28 m: the x line wins; at -66 the x
  // lines are 30 m off and the z line wins.
  EXPECT_EQ(world::clear_spot_near(w, -59.0f, -150.0f), (glm::vec2{-36.0f, -150.0f}));
  EXPECT_EQ(world::clear_spot_near(w, -66.0f, -150.0f), (glm::vec2{-66.0f, -122.0f}));
  // The spawn test keeps 2 m from buildings and never moves a point.
  EXPECT_TRUE(world::is_clear_ground(w, -59.0f, -150.0f));
  const auto box = std::find_if(city.boxes.begin(), city.boxes.end(),
                                [](const CityBox& b) { return b.building >= 0 && b.standing(); });
  ASSERT_NE(box, city.boxes.end());
  EXPECT_FALSE(world::is_clear_ground(w, (box->min.x + box->max.x) / 2.0f, (box->min.z + box->max.z) / 2.0f));

  // A street line that still passes within 5 m of a building gives no spot.
  w.terrain.city->streets_x = {-60.0f};
  w.terrain.city->streets_z = {500.0f};
  ASSERT_TRUE(city::building_within(*w.terrain.city, -60.0f, -150.0f, 5.0f, -INFINITY));
  EXPECT_FALSE(spot_clear(w, -66.0f, -150.0f));
}

}  // namespace
}  // namespace kor
