/*
 * Checks how a blast beside buildings becomes damage samples on their walls, and how blast_city
 * applies those samples to a world. The sampling tests need only a city and compare points,
 * normals and damage; the last test runs the whole step and also watches the random generator,
 * which has to advance by one draw per sample.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/city_world.h"
#include "sim/city/blast_city.h"

namespace kor {
namespace {

// The shapes are moved into the city, so frames and walls are built from c.shapes. Frames are
// added in shape order, which keeps the indices of both lists matched.
City city_of(std::vector<BuildingShape> shapes) {
  City c = city::from_blocks(std::move(shapes), {}, {}, {}, {});
  c.is_static = false;
  for (const BuildingShape& s : c.shapes) c.frames.push_back(frame::from_shape(s.min, s.max, s.floors));
  c.walls = walls::build(c.shapes);
  return c;
}

TEST(BlastCity, SamplesFallOffWithDistance) {
  const City c = city_of({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3)});
  struct Case {
    float x, s;
    std::size_t count;
    float damage;  // of the first sample
  };
  const Case cases[] = {
      {94.0f, 1.0f, 1, std::pow(1.0f / 7.0f, 0.7f) * 0.7f},  // 6 m: 0.179, the samples 3.2 m up and down drop out
      {93.5f, 1.0f, 0, 0.0f},                                // 6.5 m: 0.110, dropped
      {99.0f, 1.0f, 2, 0.55f},                               // small blasts are capped
      {99.0f, 2.0f, 2, std::pow(1.0f - 1.0f / (7.0f * std::sqrt(2.0f)), 0.7f) * std::pow(2.0f, 1.5f) * 0.7f},
  };
  // Reach is 7 m times the square root of the strength. At 1 m and strength 1 the formula gives
  // (6/7)^0.7 x 0.7 = 0.628, which the cap lowers to 0.55.
  for (const Case& k : cases) {
    const auto samples = weapons::city_blast_samples(c, {k.x, 5.0f, 106.0f}, k.s, std::nullopt);
    ASSERT_EQ(samples.size(), k.count) << k.x;
    if (k.count == 0) continue;
    EXPECT_EQ(samples[0].point, glm::vec3(100.0f, 5.0f, 106.0f));
    EXPECT_EQ(samples[0].normal, glm::vec3(-1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(samples[0].damage, k.damage, 1e-5f) << k.x;
    // A sample 3.2 m below the blast would be at 1.8, under this bound.
    for (const auto& s : samples) EXPECT_GE(s.point.y, 2.3f);
  }
  // The wall blasted directly takes a third of its share.
  const BodyContact wall{{100.0f, 5.0f, 106.0f}, {-1.0f, 0.0f, 0.0f}};
  const auto direct = weapons::city_blast_samples(c, {99.0f, 5.0f, 106.0f}, 2.0f, wall);
  EXPECT_NEAR(direct[0].damage, 0.35f * cases[3].damage, 1e-5f);
  EXPECT_NEAR(direct[1].damage, weapons::city_blast_samples(c, {99.0f, 5.0f, 106.0f}, 2.0f, std::nullopt)[1].damage,
              1e-7f);
}

TEST(BlastCity, BuildingsBehindOthersAreSpared) {
  // The rear building starts 6 m from the blast, within the reach of 7, so only the thin one in
  // front can keep it out of the samples.
  const City c = city_of({test::storeys(96.0f, 100.0f, 1.0f, 13.6f, 3), test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3)});
  const auto samples = weapons::city_blast_samples(c, {94.0f, 5.0f, 106.0f}, 1.0f, std::nullopt);
  ASSERT_FALSE(samples.empty());
  for (const auto& s : samples) EXPECT_EQ(s.point.x, 96.0f);
}

TEST(BlastCity, HolesWallsAndDrawsOneSeedPerSample) {
  World w = test::city_world({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3)});
  const glm::vec3 p{99.0f, 5.0f, 106.0f};
  // Counted before the blast, because the blast changes the walls being sampled.
  const std::size_t n = weapons::city_blast_samples(*w.terrain.city, p, 1.0f, std::nullopt).size();
  Pcg32 expected = w.rng;
  for (std::size_t i = 0; i < n; ++i) expected.next_u32();
  weapons::blast_city(w, p, 1.0f, std::nullopt);
  EXPECT_EQ(w.rng, expected);
  EXPECT_FALSE(w.terrain.city->walls.dirty_slots.empty());
  EXPECT_FALSE(w.debris_pools[bodies::kBricks].items.empty());

  // Nothing on a map without a city, nor on a static one; no draws either.
  World valley = built(Map::Valley);
  // A blast without effect must leave the generator untouched, or later random results would
  // shift.
  const Pcg32 before = valley.rng;
  weapons::blast_city(valley, p, 1.0f, std::nullopt);
  EXPECT_EQ(valley.rng, before);
  World still = test::city_world({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3)});
  still.terrain.city->is_static = true;
  const Pcg32 still_before = still.rng;
  weapons::blast_city(still, p, 1.0f, std::nullopt);
  EXPECT_EQ(still.rng, still_before);
  EXPECT_TRUE(still.terrain.city->walls.dirty_slots.empty());
}

}  // namespace
}  // namespace kor
