#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sim/city/boxes_along.h"
#include "sim/city/city.h"
#include "sim/common/rng.h"

namespace kor {
namespace {

constexpr float kNoFeet = -std::numeric_limits<float>::infinity();

BuildingShape shape(float x0, float z0, float x1, float z1, std::uint8_t floors = 2) {
  return {{x0, 1.5f, z0}, {x1, (static_cast<float>(floors) * 3.2f + 1.0f) + 2.0f, z1}, {1, 1, 1}, 0.0f, floors};
}

// Buildings first, one box each, then any loose boxes.
City town(const std::vector<BuildingShape>& shapes, const std::vector<CityBox>& loose = {}) {
  City c;
  c.shapes = shapes;
  for (std::size_t i = 0; i < shapes.size(); ++i)
    c.boxes.push_back({shapes[i].min, shapes[i].max, static_cast<std::int32_t>(i)});
  c.boxes.insert(c.boxes.end(), loose.begin(), loose.end());
  city::rebuild_grid(c);
  c.walls = walls::build(shapes);
  return c;
}

glm::vec3 unit(glm::vec3 v) { return v / std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// Holes through the middle of the min-z face (and the max-z face) of building b.
void hole(City& c, std::uint32_t b, float x, float y, bool both_sides) {
  const BuildingShape& s = c.shapes[b];
  walls::blast_face(c.walls, b, s, {x, y, s.min.z}, 3.0f, 2.0f, 1, true);
  if (both_sides) walls::blast_face(c.walls, b, s, {x, y, s.max.z}, 3.0f, 2.0f, 2, true);
}

TEST(CityQuery, RepeatedBox) {
  const CityBox b{{1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}, 7};
  const auto three = city::repeated_box(b, 2, 5);
  ASSERT_EQ(three.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(three[k].first, b);
    EXPECT_EQ(three[k].second, 2 + k);
  }
  EXPECT_TRUE(city::repeated_box(b, 4, 4).empty());
  EXPECT_TRUE(city::repeated_box(b, 5, 2).empty());
  EXPECT_EQ(city::repeated_box(b, 254, 255).size(), 1u);
}

TEST(CityQuery, ClearanceOfPoints) {
  const City c = town({shape(0, 0, 10, 10)}, {{{20, 1.5f, 0}, {30, 3.0f, 10}, -1}, {{40, 8.0f, 0}, {50, 30, 10}, -1}});
  EXPECT_TRUE(city::is_clear(c, {13.0f, 5.0f, 5.0f}, 3.0f));  // exactly r from the face
  EXPECT_FALSE(city::is_clear(c, {12.9f, 5.0f, 5.0f}, 3.0f));
  EXPECT_FALSE(city::is_clear(c, {5.0f, 5.0f, 5.0f}, 0.1f));
  EXPECT_FALSE(city::is_clear(c, {25.0f, 3.5f, 5.0f}, 1.0f));  // rubble counts here
  EXPECT_TRUE(city::is_clear(c, {150.0f, 5.0f, 5.0f}, 3.0f));
  // A walker on the low box is not blocked by it; the raised box never blocks walkers.
  EXPECT_FALSE(city::building_within(c, 25.0f, 5.0f, 2.0f, 2.0f));
  EXPECT_TRUE(city::building_within(c, 25.0f, 5.0f, 2.0f, 1.0f));
  EXPECT_TRUE(city::building_within(c, 25.0f, 5.0f, 2.0f, kNoFeet));
  EXPECT_FALSE(city::building_within(c, 45.0f, 5.0f, 2.0f, kNoFeet));
  EXPECT_TRUE(city::building_within(c, 11.0f, 5.0f, 1.5f, 2.0f));
  EXPECT_FALSE(city::building_within(c, 11.0f, 5.0f, 1.0f, 2.0f));  // exactly r away
  EXPECT_EQ(city::sphere_hits_building(c, {11.0f, 5.0f, 5.0f}, 1.0f), 0u);
  EXPECT_FALSE(city::sphere_hits_building(c, {25.0f, 2.0f, 5.0f}, 1.0f));  // rubble is no building
  EXPECT_FALSE(city::sphere_hits_building(c, {5.0f, 11.0f, 5.0f}, 1.0f));  // above the roof
}

TEST(CityQuery, RoofsAndStreets) {
  City c = town({shape(0, 0, 10, 10, 2), shape(10, 0, 20, 10, 3)});
  EXPECT_EQ(city::roof_height_at(c, 10.0f, 5.0f, 100.0f), 12.6f);  // the higher of two touching roofs
  EXPECT_EQ(city::roof_height_at(c, 10.0f, 5.0f, 10.0f), 9.4f);     // a roof above the limit is ignored
  EXPECT_FALSE(city::roof_height_at(c, 30.0f, 5.0f, 100.0f));
  EXPECT_EQ(city::max_roof_near(c, 100.0f, 100.0f, 5.0f), 2.0f);
  EXPECT_EQ(city::max_roof_near(c, 11.0f, 12.0f, 3.0f), 12.6f);
  EXPECT_EQ(city::max_roof_near(c, 11.0f, 12.0f, 2.0f), 2.0f);
  c.streets_x = {0.0f};
  c.streets_z = {0.0f};
  EXPECT_EQ(city::snap_to_street(c, 3.0f, 3.0f), glm::vec2(3.0f, 0.0f));  // a tie snaps in z
  EXPECT_EQ(city::snap_to_street(c, 2.0f, 3.0f), glm::vec2(0.0f, 3.0f));
  c.is_static = true;
  EXPECT_FALSE(city::roof_height_at(c, 5.0f, 5.0f, 100.0f));
  EXPECT_EQ(city::max_roof_near(c, 11.0f, 12.0f, 3.0f), 12.6f);

  const City real = city::generate();
  EXPECT_EQ(city::snap_to_street(real, 30.0f, 60.0f), glm::vec2(30.0f, 58.0f));
}

TEST(CityQuery, RayHitsFacadesFloorsAndCeilings) {
  City c = town({shape(0, 0, 20, 10), shape(0, 20, 20, 30)}, {{{0, 1.5f, -3}, {20, 9, -2}, -1}});
  // Solid facade, through the rubble in front of it.
  auto h = city::raycast(c, {10, 5.5f, -5}, {0, 0, 1}, 100);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->building, 0u);
  EXPECT_FLOAT_EQ(h->distance, 5.0f);
  EXPECT_EQ(h->normal, glm::vec3(0, 0, -1));
  // From inside a building its own box is not hit.
  EXPECT_EQ(city::raycast(c, {10, 5.5f, 5}, {0, 0, 1}, 100)->building, 1u);
  EXPECT_FALSE(city::raycast(c, {10, 5.5f, 5}, {0, 0, 1}, 10));

  hole(c, 0, 10.0f, 5.2f, true);
  // Down through the hole onto the floor of storey 1, 0.15 m above its line.
  const glm::vec3 down = unit({0, -0.1f, 1});
  h = city::raycast(c, {10, 6.0f, -5}, down, 100);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->normal, glm::vec3(0, 1, 0));
  EXPECT_NEAR(6.0f + down.y * h->distance, 1 * 3.2f + 2.0f + 0.15f, 1e-4f);
  // Up through the hole under the ceiling of storey 0.
  const glm::vec3 up = unit({0, 0.1f, 1});
  h = city::raycast(c, {10, 4.5f, -5}, up, 100);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->normal, glm::vec3(0, -1, 0));
  EXPECT_NEAR(4.5f + up.y * h->distance, 1 * 3.2f + 2.0f - 0.15f, 1e-4f);
  // Level through both holes, on to the next building.
  h = city::raycast(c, {10, 5.5f, -5}, {0, 0, 1}, 100);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->building, 1u);
  EXPECT_NEAR(h->distance, 25.0f, 1e-4f);
  EXPECT_EQ(h->normal, glm::vec3(0, 0, -1));
  EXPECT_FALSE(city::raycast(c, {10, 5.5f, -5}, {0, 0, 1}, 20));
  // Roofs are never open; a static city has no holes.
  h = city::raycast(c, {10, 20, 5}, {0, -1, 0}, 100);
  ASSERT_TRUE(h);
  EXPECT_FLOAT_EQ(h->distance, 20 - 9.4f);
  EXPECT_EQ(h->normal, glm::vec3(0, 1, 0));
  c.is_static = true;
  EXPECT_EQ(city::raycast(c, {10, 5.5f, -5}, {0, 0, 1}, 100)->building, 0u);
}

TEST(CityQuery, RayGivesUpAfterSixOpenings) {
  // Each holed building takes one pass; a solid one behind them is hit in the sixth pass, not the seventh.
  for (std::uint32_t holed : {5u, 6u}) {
    std::vector<BuildingShape> row;
    for (std::uint32_t i = 0; i <= holed; ++i) row.push_back(shape(0, 20.0f * i, 20, 20.0f * i + 10));
    City c = town(row);
    for (std::uint32_t b = 0; b < holed; ++b) hole(c, b, 10.0f, 5.2f, true);
    const auto h = city::raycast(c, {10, 5.5f, -5}, {0, 0, 1}, 200);
    if (holed == 5) {
      ASSERT_TRUE(h);
      EXPECT_EQ(h->building, 5u);
    } else {
      EXPECT_FALSE(h);
    }
  }
}

// The first box entered, taken plainly box by box over the ray's rectangle in the walk's order
// (ties: the earlier box), with the face the ray came through.
std::optional<city::RayHit> plain_ray(const City& c, glm::vec3 o, glm::vec3 d, float length) {
  const glm::vec3 inv = 1.0f / d, e = o + d * length;
  std::optional<city::RayHit> best;
  for (std::uint16_t i :
       city::boxes_in_rect(c, std::min(o.x, e.x), std::min(o.z, e.z), std::max(o.x, e.x), std::max(o.z, e.z))) {
    const CityBox& b = c.boxes[i];
    if (b.building == -1) continue;
    const glm::vec3 t1 = (b.min - o) * inv, t2 = (b.max - o) * inv;
    const glm::vec3 enter = glm::min(t1, t2), leave = glm::max(t1, t2);
    const float near = std::max(std::max(enter.x, enter.y), enter.z);
    const float far = std::min(std::min(leave.x, leave.y), leave.z);
    if (!(0.0f <= near && near <= length && near <= far && far >= 0.0f)) continue;
    if (best && !(near < best->distance)) continue;
    const glm::vec3 n = near == enter.x   ? glm::vec3{std::copysign(1.0f, -d.x), 0, 0}
                        : near == enter.y ? glm::vec3{0, std::copysign(1.0f, -d.y), 0}
                                          : glm::vec3{0, 0, std::copysign(1.0f, -d.z)};
    best = city::RayHit{static_cast<std::uint32_t>(b.building), near, n};
  }
  return best;
}

// Returns how many of the rays hit.
int expect_plain_rays(const City& c, const std::vector<std::pair<glm::vec3, glm::vec4>>& rays) {
  int hits = 0;
  for (std::size_t k = 0; k < rays.size(); ++k) {
    const auto& [o, dl] = rays[k];
    const glm::vec3 d{dl.x, dl.y, dl.z};
    const std::optional<city::RayHit> got = city::raycast(c, o, d, dl.w), want = plain_ray(c, o, d, dl.w);
    EXPECT_EQ(got.has_value(), want.has_value()) << k;
    if (!got || !want) continue;
    ++hits;
    EXPECT_EQ(got->building, want->building) << k;
    EXPECT_EQ(got->distance, want->distance) << k;
    EXPECT_EQ(got->normal, want->normal) << k;
  }
  return hits;
}

// On a static town a ray stops at the first box entered, as the plain walk finds it. Rays from
// inside boxes, along the axes (infinite steps), up and down, and loose boxes, which never stop a ray.
TEST(CityQuery, RayPicksTheFirstBoxEnteredAsThePlainSlabTestDoes) {
  Pcg32 rng = Pcg32::from_seed(21);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  std::vector<BuildingShape> shapes;
  for (int i = 0; i < 120; ++i) {
    const float x = in(-240, 220), z = in(-240, 220);
    shapes.push_back(shape(x, z, x + in(2, 20), z + in(2, 20), static_cast<std::uint8_t>(1 + i % 6)));
  }
  City c = town(shapes, {{{0, 1.5f, 0}, {30, 9.0f, 30}, -1}});
  c.is_static = true;
  std::vector<std::pair<glm::vec3, glm::vec4>> rays;
  for (int k = 0; k < 20000; ++k) {
    const glm::vec3 o{in(-250, 250), in(0, 24), in(-250, 250)};
    glm::vec3 d = unit({in(-1, 1), in(-0.4f, 0.4f), in(-1, 1)});
    if (k % 4 == 1) d = {k % 8 == 1 ? 1.0f : -1.0f, 0.0f, 0.0f};
    if (k % 4 == 2) d = {0.0f, k % 8 == 2 ? -1.0f : 1.0f, 0.0f};
    rays.push_back({o, {d, in(0, 120)}});
  }
  EXPECT_GT(expect_plain_rays(c, rays), 1000);
}

// Boxes on the grid's lines and sharing faces, hit by rays along diagonals through their edges
// and corners: equal entries, where the box walked first must win, and boxes that start right
// on a row's or column's first line, where the walk may stop early.
TEST(CityQuery, RayTiesOnTheGridsLinesGoToTheBoxWalkedFirst) {
  std::vector<BuildingShape> shapes;
  for (int gz = -4; gz < 4; ++gz)
    for (int gx = -4; gx < 4; ++gx) {
      if ((gx * 7 + gz * 3) % 5 == 0) continue;
      const float x = 10.0f * static_cast<float>(gx), z = 10.0f * static_cast<float>(gz);
      const float w = (gx + gz) % 2 == 0 ? 10.0f : 20.0f;  // the wide ones overlap their neighbours
      shapes.push_back(shape(x, z, x + w, z + 10.0f, static_cast<std::uint8_t>(1 + (gx + 8) % 3)));
    }
  City c = town(shapes);
  c.is_static = true;
  std::vector<std::pair<glm::vec3, glm::vec4>> rays;
  const glm::vec3 dirs[] = {unit({1, 0, 1}),  unit({1, 0, -1}), unit({-1, 0, 1}), unit({-1, 0, -1}),
                            unit({2, 0, 1}),  unit({1, 0, 2}),  unit({1, 0.1f, 1}), unit({-2, -0.05f, 1}),
                            unit({1, 0, 0.05f}), unit({0.05f, 0, 1}), unit({-1, 0, 0.05f}), unit({0.05f, 0, -1}),
                            {1, 0, 0},        {0, 0, 1},        {-1, 0, 0},       {0, 0, -1}};
  // From on the lines and just short of them: shallow rays cross into the next row or column
  // early and meet a box there before the one they would reach in their own.
  for (int z = -60; z <= 60; z += 5)
    for (int x = -60; x <= 60; x += 5)
      for (const float short_by : {0.0f, 0.1f})
        for (const glm::vec3& d : dirs)
          rays.push_back(
              {{static_cast<float>(x) - short_by, 4.0f, static_cast<float>(z) - short_by}, {d, 90.0f}});
  EXPECT_GT(expect_plain_rays(c, rays), 10000);
}

// Moves of a falling piece ending at a building's face, short of it by nothing up to a little more
// than the clear test's spare, and through it, from the sides and along the axes, some not at all.
std::vector<std::pair<glm::vec3, glm::vec3>> moves_at_faces(const City& c, Pcg32& rng, int count) {
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  const float gaps[] = {-0.3f, -1e-3f, 0.0f, 1e-6f, 1e-4f, 0.01f, city::kSegmentSpare - 1e-4f, city::kSegmentSpare,
                        city::kSegmentSpare + 1e-4f, 0.02f, 0.1f, 1.0f};
  const float lengths[] = {0.0f, 1e-7f, 1e-3f, 0.05f, 0.3f, 1.0f, 3.0f, 60.0f, 600.0f, 6000.0f};
  std::vector<std::pair<glm::vec3, glm::vec3>> moves;
  for (int k = 0; k < count; ++k) {
    const CityBox& b = c.boxes[rng.next_u32() % c.boxes.size()];
    const int axis = static_cast<int>(rng.next_u32() % 3);
    const bool high = rng.next_u32() % 2 == 1;
    const float out = high ? 1.0f : -1.0f;
    glm::vec3 t{in(b.min.x - 1, b.max.x + 1), in(b.min.y - 1, b.max.y + 1), in(b.min.z - 1, b.max.z + 1)};
    t[axis] = (high ? b.max[axis] : b.min[axis]) + out * gaps[rng.next_u32() % std::size(gaps)];
    glm::vec3 d{in(-1, 1), in(-1, 1), in(-1, 1)};
    d[axis] = -out * in(0.05f, 1.0f);
    for (int a = 0; a < 3; ++a)
      if (a != axis && rng.next_u32() % 3 == 0) d[a] = 0.0f;
    moves.push_back({t - unit(d) * lengths[rng.next_u32() % std::size(lengths)], t});
  }
  return moves;
}

// The clear test answers only where the slabs and the ray find nothing: no building box holds the
// start, the ray along the move meets none, and the piece's hit test says so. On a static town the
// piece's hit test is the ray's answer, clear or not. Towns with buildings on the grid's lines,
// sharing faces, a box with its bounds swapped and one far out near the test's limit; holed walls.
TEST(CityQuery, MovesCalledClearMeetNoBuilding) {
  Pcg32 rng = Pcg32::from_seed(7);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  std::vector<BuildingShape> shapes;
  for (int i = 0; i < 80; ++i) {
    const float x = in(-240, 220), z = in(-240, 220);
    shapes.push_back(shape(x, z, x + in(2, 20), z + in(2, 20), static_cast<std::uint8_t>(1 + i % 5)));
  }
  for (int g = -3; g < 3; ++g) {
    const float x = -260.0f + 20.0f * static_cast<float>(g + 13);
    shapes.push_back(shape(x, x, x + 20.0f, x + 10.0f));
    shapes.push_back(shape(x + 20.0f, x, x + 30.0f, x + 10.0f));
  }
  shapes.push_back(shape(4000.0f, 4000.0f, 4090.0f, 4090.0f));
  const std::vector<CityBox> loose = {{{0, 1.5f, 0}, {30, 9.0f, 30}, -1}, {{60, 8, 60}, {50, 1.5f, 70}, 0}};
  for (const bool is_static : {true, false}) {
    City c = town(shapes, loose);
    c.is_static = is_static;
    if (!is_static)
      for (std::uint32_t b = 0; b < 40; b += 3) {
        const BuildingShape& s = c.shapes[b];
        hole(c, b, 0.5f * (s.min.x + s.max.x), 5.2f, b % 2 == 0);
      }
    std::vector<std::pair<glm::vec3, glm::vec3>> moves = moves_at_faces(c, rng, 60000);
    for (int k = 0; k < 5000; ++k) {
      const glm::vec3 f{in(-280, 280), in(-2, 30), in(-280, 280)};
      moves.push_back({f, f + glm::vec3{in(-1, 1), in(-1, 1), in(-1, 1)}});
    }
    int clear = 0, hits = 0, near_misses = 0;
    for (const auto& [f, t] : moves) {
      const ChunkHit got = city::chunk_hit(c, f, t);
      const glm::vec3 d = t - f;
      const float m = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
      const bool moved = m >= 1e-6f;
      std::optional<city::RayHit> ray;
      if (moved) ray = city::raycast(c, f, d / m, m);
      const bool held = std::any_of(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) {
        return b.building != -1 && glm::all(glm::lessThan(b.min, f)) && glm::all(glm::lessThan(f, b.max));
      });
      if (is_static) {
        EXPECT_EQ(got.hit, moved && ray.has_value());
        if (got.hit && ray) {
          EXPECT_EQ(got.point, f + d / m * ray->distance);
          EXPECT_EQ(got.normal, ray->normal);
        }
      }
      if (got.hit) ++hits;
      if (!city::clear_of_buildings(c, f, t)) {
        if (!got.hit && !held) ++near_misses;
        continue;
      }
      ++clear;
      EXPECT_FALSE(got.hit) << f.x << " " << f.y << " " << f.z << " to " << t.x << " " << t.y << " " << t.z;
      EXPECT_FALSE(ray) << f.x << " " << f.y << " " << f.z << " to " << t.x << " " << t.y << " " << t.z;
      EXPECT_FALSE(held);
    }
    EXPECT_GT(clear, 20000);
    EXPECT_GT(hits, 4000);
    EXPECT_GT(near_misses, 10000);
  }

  // Never clear: a NaN at either end, an end past the limit, an end within the spare of a box.
  const City c = town(shapes);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::pair<glm::vec3, glm::vec3> never[] = {
      {{nan, 5, 150}, {0, 5, 150}},          {{0, 5, 150}, {0, nan, 150}},
      {{0, 5, 150}, {inf, 5, 150}},          {{-inf, 5, 150}, {0, 5, 150}},
      {{0, 5, 150}, {0, 5, 4100}},           {{0, -4100, 150}, {0, 5, 150}},
      {{3990, 5, 3990}, {3999.99f, 5, 3999.99f}},
  };
  for (const auto& [f, t] : never) EXPECT_FALSE(city::clear_of_buildings(c, f, t)) << f.x << " " << t.x;
  EXPECT_TRUE(city::clear_of_buildings(c, {3990, 5, 3990}, {3999.98f, 5, 3999.98f}));
}

TEST(CityQuery, BlockAndPlotUnderAPoint) {
  City c;
  c.blocks = {{0, 0, 40, 40, 0}, {40, 0, 80, 40, 2}};
  c.plots = {{10, 10, 20, 30, 1}, {20, 10, 30, 30, 2}};
  struct Case {
    float x, z;
    std::optional<std::size_t> block, plot;  // indices into the lists
  };
  const Case cases[] = {
      {5, 5, 0, std::nullopt},     // built up, no plot
      {0, 40, 0, std::nullopt},    // a corner counts as inside
      {40, 20, 0, std::nullopt},   // on the shared edge the first block wins
      {10, 30, 0, 0},              // the plot's far corner
      {20, 20, 0, 0},              // on the plots' shared edge the first plot wins
      {25, 30, 0, 1},
      {60, 20, 1, std::nullopt},
      {80.001f, 20, std::nullopt, std::nullopt},
      {-1, -1, std::nullopt, std::nullopt},
  };
  for (const Case& k : cases) {
    const std::optional<CityBlock> b = city::block_at(c, k.x, k.z);
    const std::optional<Plot> p = city::plot_at(c, k.x, k.z);
    EXPECT_EQ(b, k.block ? std::optional(c.blocks[*k.block]) : std::nullopt) << k.x << ", " << k.z;
    EXPECT_EQ(p, k.plot ? std::optional(c.plots[*k.plot]) : std::nullopt) << k.x << ", " << k.z;
  }
  EXPECT_FALSE(city::plot_at(City{}, 0, 0));
}

TEST(CityQuery, PushOut) {
  const City c = town({shape(0, 0, 10, 10)}, {{{20, 10, 0}, {30, 20, 10}, -1}, {{40, 1.5f, 0}, {50, 3.0f, 10}, -1}});
  glm::vec3 p{25, 10.5f, 5};  // deep in a floating box: out through the bottom
  EXPECT_TRUE(city::push_camera_out(c, p, 1.0f));
  EXPECT_FLOAT_EQ(p.y, 9.0f);
  glm::vec3 q{5, 2.0f, 5};  // a standing box keeps its bottom shut
  EXPECT_TRUE(city::push_camera_out(c, q, 1.0f));
  EXPECT_EQ(q, glm::vec3(-1, 2, 5));
  glm::vec3 near_wall{10.5f, 5, 5};
  EXPECT_TRUE(city::push_camera_out(c, near_wall, 1.0f));
  EXPECT_FLOAT_EQ(near_wall.x, 11.0f);
  glm::vec3 free_point{100, 5, 5};
  EXPECT_FALSE(city::push_camera_out(c, free_point, 1.0f));

  glm::vec3 corner{0, 2, 0};  // equal depths: out through min x
  MechPush m = city::push_mech_out(c, corner, 1.5f, 2.0f);
  EXPECT_TRUE(m.pushed);
  EXPECT_EQ(m.direction, glm::vec2(-1, 0));
  EXPECT_EQ(corner, glm::vec3(-1.5f, 2, 0));
  glm::vec3 on_step{45, 2, 5};  // the low box is a step, except for the variant that ignores feet
  EXPECT_FALSE(city::push_mech_out(c, on_step, 1.0f, 2.0f).pushed);
  EXPECT_TRUE(city::push_mech_out(c, on_step, 1.0f, kNoFeet).pushed);
}

TEST(CityQuery, ContactsWithBuildingSides) {
  const City c = town({shape(0, 0, 10, 10)}, {{{20, 1.5f, 0}, {30, 9, 10}, -1}});
  const auto near = city::buildings_near(c, {11, 5, 5}, 2);
  ASSERT_EQ(near.size(), 1u);
  EXPECT_EQ(near[0].point, glm::vec3(10, 5, 5));
  EXPECT_EQ(near[0].normal, glm::vec3(1, 0, 0));
  EXPECT_FLOAT_EQ(near[0].distance, 1.0f);
  EXPECT_TRUE(city::buildings_near(c, {5, 5, 5}, 2).empty());   // inside gives no contact
  EXPECT_EQ(city::buildings_near(c, {25, 5, 5}, 16).size(), 1u);  // the building, not the rubble
  EXPECT_EQ(city::buildings_near(c, {11, 1.0f, 5}, 2)[0].point.y, 2.3f);  // clamped 0.8 m above the bottom

  auto inside = city::body_contact(c, {5, 5, 9.5f}, 1);
  ASSERT_TRUE(inside);
  EXPECT_EQ(inside->point, glm::vec3(5, 5, 10));
  EXPECT_EQ(inside->normal, glm::vec3(0, 0, -1));  // from the side into the box
  auto outside = city::body_contact(c, {5, 5, -0.5f}, 1);
  ASSERT_TRUE(outside);
  EXPECT_EQ(outside->normal, glm::vec3(0, 0, -1));
  EXPECT_FALSE(city::body_contact(c, {5, 5, -1.5f}, 1));

  EXPECT_EQ(city::wall_owner_at(c, {10.03f, 5, 5}), 0u);
  EXPECT_FALSE(city::wall_owner_at(c, {10.1f, 5, 5}));
  EXPECT_FALSE(city::wall_owner_at(c, {20, 5, 5}));  // rubble has no walls
  const auto inner = city::building_box_at(c, {5, 5, 5});
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->second, 0u);
  EXPECT_FALSE(city::building_box_at(c, {10, 5, 5}));  // on the face is not inside
}

TEST(CityQuery, OccludersAlongASegment) {
  City c;
  Occluder o;
  // Turned a quarter about y: its long x side lies along z in the world.
  o.rotation = glm::quat(std::sqrt(0.5f), 0.0f, -std::sqrt(0.5f), 0.0f);
  o.centre = {0, 0, 10};
  o.half = {4, 1, 0.5f};
  c.occluders.push_back(o);
  auto hit = city::occluded(c, {0, 0, 0}, {0, 0, 1}, 20, false);
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.distance, 6.0f, 1e-4f);
  EXPECT_FALSE(city::occluded(c, {2, 0, 0}, {0, 0, 1}, 20, false).hit);  // the short side faces x
  EXPECT_FALSE(city::occluded(c, {0, 0, 0}, {0, 0, 1}, 5, false).hit);
  EXPECT_FALSE(city::occluded(c, {0, 0, 0}, {0, 0, 1}, -1, false).hit);
  o.centre = {0, 0, 4};
  o.rotation = glm::quat(1, 0, 0, 0);
  c.occluders.push_back(o);
  EXPECT_NEAR(city::occluded(c, {0, 0, 0}, {0, 0, 1}, 20, false).distance, 3.5f, 1e-4f);
  EXPECT_NEAR(city::occluded(c, {0, 0, 0}, {0, 0, 1}, 20, true).distance, 6.0f, 1e-4f);  // the first kept
}

}  // namespace
}  // namespace kor
