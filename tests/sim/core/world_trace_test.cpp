#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <optional>
#include <vector>

#include "sim/common/num.h"
#include "sim/common/rng.h"
#include "sim/core/world.h"
#include "sim/maps/lake.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// A valley copy without trees, so that only what a test places stands in the way.
World bare_valley() {
  World w = built(Map::Valley).clone();
  for (auto& cell : w.trees.grid) cell.clear();
  return w;
}

// The smallest |distance to centre - radius| over the mech's spheres: 0 for a point on one.
float off_surface(const Mech& m, Vec3 p) {
  float best = INFINITY;
  for (const HitSphere& s : m.hit_spheres()) best = std::min(best, std::fabs(length(p - s.centre) - s.radius));
  return best;
}

TEST(WorldTrace, NothingHit) {
  const World& w = built(Map::Valley);
  const SegmentHit none = w.trace_segment({0.0f, 200.0f, 0.0f}, {10.0f, 210.0f, 5.0f}, 0);
  EXPECT_EQ(none.kind, SegmentHit::kNothing);
  EXPECT_FALSE(none.hit());
  const Vec3 p{24.0f, 0.0f, 58.0f};
  EXPECT_EQ(w.trace_segment(p, p + Vec3{0.000005f, 0.0f, 0.0f}, 0).kind, SegmentHit::kNothing);
  EXPECT_FALSE(w.trace_segment(p, Vec3{NAN, 0.0f, 0.0f}, 0).hit());
  EXPECT_FALSE(w.trace_segment(p, Vec3{INFINITY, 0.0f, 0.0f}, 0).hit());
}

TEST(WorldTrace, MechSpheresBeforeTheGround) {
  World w = bare_valley();
  const Mech& player = w.player();
  const Vec3 top = player.pos + Vec3{0.0f, 30.0f, 0.0f};
  const Vec3 below = player.pos - Vec3{0.0f, 5.0f, 0.0f};
  const SegmentHit h = w.trace_segment(top, below, 0);
  ASSERT_TRUE(h.is(HitKind::Mech));
  EXPECT_EQ(h.info1, 0u);
  EXPECT_EQ(h.info2, 0u);
  EXPECT_LT(off_surface(player, h.point), 0.001f);
  EXPECT_FLOAT_EQ(h.dir.y, -1.0f);
  bool tag_seen = false;
  for (const HitSphere& s : player.hit_spheres())
    tag_seen |= s.tag == h.part && std::fabs(length(h.point - s.centre) - s.radius) < 0.001f;
  EXPECT_TRUE(tag_seen);

  // The shooter's own spheres are skipped, and so are dead mechs: the ground is next.
  EXPECT_TRUE(w.trace_segment(top, below, world::kPlayerId).is(HitKind::Ground));
  w.player().alive = false;
  EXPECT_TRUE(w.trace_segment(top, below, 0).is(HitKind::Ground));
  w.player().alive = true;

  // Starting inside a sphere never hits that sphere.
  const HitSphere hull = player.hit_spheres()[0];
  const SegmentHit out = w.trace_segment(hull.centre, hull.centre + Vec3{0.0f, 60.0f, 0.0f}, 0);
  EXPECT_FALSE(out.is(HitKind::Mech) && out.part == hull.tag &&
               std::fabs(length(out.point - hull.centre) - hull.radius) < 0.001f);
}

TEST(WorldTrace, NearestOfTwoMechsWins) {
  World w = bare_valley();
  w.clear_enemies();
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Standard, p.x + 12.0f, p.z, 0.0f, false, 1.0f, 210.0f);
  w.spawn_mech(BotKind::Standard, p.x + 24.0f, p.z, 0.0f, false, 1.0f, 210.0f);
  const float y = w.mechs[1].hit_spheres()[0].centre.y;
  const Vec3 west{p.x + 4.0f, y, p.z}, east{p.x + 34.0f, y, p.z};
  const SegmentHit there = w.trace_segment(west, east, 0);
  ASSERT_TRUE(there.is(HitKind::Mech));
  EXPECT_EQ(there.info1, 1u);
  const SegmentHit back = w.trace_segment(east, west, 0);
  ASSERT_TRUE(back.is(HitKind::Mech));
  EXPECT_EQ(back.info1, 2u);
  // A segment that stops short of a mech does not reach it.
  EXPECT_FALSE(w.trace_segment(west, west + Vec3{2.0f, 0.0f, 0.0f}, 0).is(HitKind::Mech));
}

// A dry point of the valley away from the player and with no tree near.
Vec3 dry_point(const World& w) {
  for (float x = -150.0f; x < 150.0f; x += 7.0f)
    for (float z = -150.0f; z < 150.0f; z += 7.0f)
      if (w.terrain.height(x, z) > 2.0f && std::hypot(x - 24.0f, z - 58.0f) > 40.0f) return {x, w.terrain.height(x, z), z};
  ADD_FAILURE() << "no dry point";
  return {};
}

TEST(WorldTrace, GroundAndWater) {
  const World w = bare_valley();
  const Vec3 g = dry_point(w);
  const SegmentHit ground = w.trace_segment(g + Vec3{0.0f, 10.0f, 0.0f}, g - Vec3{0.0f, 10.0f, 0.0f}, 0);
  ASSERT_TRUE(ground.is(HitKind::Ground));
  EXPECT_NEAR(ground.point.y, g.y, 0.01f);
  EXPECT_EQ(ground.info1, 0u);

  Vec3 wet{};
  bool found = false;
  for (float x = -250.0f; x < 250.0f && !found; x += 5.0f)
    for (float z = -250.0f; z < 250.0f && !found; z += 5.0f)
      if (w.terrain.height(x, z) < -1.0f) {
        wet = {x, 0.0f, z};
        found = true;
      }
  ASSERT_TRUE(found);
  // The water surface counts as ground while stepping, so the hit is at the water line.
  const SegmentHit water = w.trace_segment(wet + Vec3{0.0f, 5.0f, 0.0f}, wet - Vec3{0.0f, 5.0f, 0.0f}, 0);
  ASSERT_TRUE(water.is(HitKind::Water));
  EXPECT_NEAR(water.point.y, 0.0f, 0.01f);
}

// The ground walk one step at a time: where the ray first goes under ground or water within len,
// bisected.
std::optional<float> ground_step_by_step(const Terrain& t, Vec3 a, Vec3 dir, float len) {
  const auto under = [&](float d) {
    const Vec3 p = a + dir * d;
    return std::max(t.height(p.x, p.z), 0.0f) > p.y;
  };
  const int steps = sat_cast<int>(std::ceil(len / 1.2f));
  float lo = 0.0f;
  for (int i = 1; i <= steps; ++i) {
    float hi = std::min(len, 1.2f * static_cast<float>(i));
    if (!under(hi)) {
      lo = hi;
      continue;
    }
    for (int k = 0; k < 8; ++k) {
      const float m = 0.5f * (lo + hi);
      (under(m) ? hi : lo) = m;
    }
    return hi;
  }
  return std::nullopt;
}

// The same along the segment a..b.
std::optional<float> ground_step_by_step(const Terrain& t, Vec3 a, Vec3 b) {
  const float len = length(b - a);
  return ground_step_by_step(t, a, (b - a) / len, len);
}

// The trace walks the ground four steps at a time: it meets the ground where the walk one step at a
// time does, to the bit, over hills, craters and water, from under the ground, off the map's edge,
// across NaN heights, for segments of every step count up to a hundred and a few.
TEST(WorldTrace, GroundFourStepsAtATime) {
  World w = bare_valley();
  w.clear_enemies();
  w.cars.list.clear();
  w.terrain.blast_crater(40.0f, 30.0f, 9.0f, 3.0f);
  w.terrain.blast_crater(-60.0f, 80.0f, 6.0f, 2.0f);
  terrain::Layer& h = w.terrain.write_layer(terrain::kHeight);
  for (int i = 300; i < 312; ++i)
    for (int j = 250; j < 262; ++j) h[terrain::cell_index(i, j)] = NAN;
  const Vec3 nan_place{(306.0f * 1.25f) - 260.0f, 0.0f, (256.0f * 1.25f) - 260.0f};
  Pcg32 rng = Pcg32::from_seed(5);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  int grounded = 0, clear = 0;
  for (int k = 0; k < 4000; ++k) {
    const Vec3 c = k % 9 == 0 ? nan_place + Vec3{in(-8, 8), 0.0f, in(-8, 8)}
                   : k % 13 == 0 ? Vec3{in(250, 270), 0.0f, in(-300, 300)}
                   : k % 2 == 0   ? Vec3{in(30, 50), 0.0f, in(20, 40)}
                                  : Vec3{in(-250, 250), 0.0f, in(-250, 250)};
    const float ground = w.terrain.height(c.x, c.z);
    // Over the NaN heights only the water surface lies below: segments just under it stay there.
    const bool unknown = std::isnan(ground);
    const Vec3 a = c + Vec3{0.0f, unknown ? in(-2.0f, 1.0f) : ground + in(-1.0f, 6.0f), 0.0f};
    const float len = k % 3 == 0 ? 1.2f * static_cast<float>(k % 40 + 1) : in(0.3f, 130.0f);
    const float up = k % 17 == 0 ? -0.99f : unknown ? in(-0.2f, 0.0f) : in(-0.3f, 0.15f);
    const Vec3 b = a + normalize_or(Vec3{in(-1, 1), up, in(-1, 1)}, Vec3{1.0f, 0.0f, 0.0f}) * len;
    const SegmentHit hit = w.trace_segment(a, b, w.player().id);
    const std::optional<float> want = ground_step_by_step(w.terrain, a, b);
    ASSERT_EQ(hit.hit(), want.has_value()) << k;
    if (!want) {
      ++clear;
      continue;
    }
    ASSERT_TRUE(hit.is(HitKind::Ground) || hit.is(HitKind::Water)) << k;
    const Vec3 at = a + (b - a) / length(b - a) * *want;
    using Bits = std::array<std::uint32_t, 3>;
    ASSERT_EQ(std::bit_cast<Bits>(hit.point), std::bit_cast<Bits>(at)) << k;
    ++grounded;
  }
  EXPECT_GT(grounded, 1000);
  EXPECT_GT(clear, 1000);
}

// Segments longer than the map's diagonal, from over the map, off its edges and far beyond them,
// steep, level and along the edges, over craters and NaN heights: the walk meets the ground where
// the walk one step at a time does, to the bit.
TEST(WorldTrace, LongSegmentsMeetTheGroundWhereTheWalkOneStepAtATimeDoes) {
  World w = bare_valley();
  w.terrain.blast_crater(40.0f, 30.0f, 9.0f, 3.0f);
  terrain::Layer& h = w.terrain.write_layer(terrain::kHeight);
  for (int i = 300; i < 312; ++i)
    for (int j = 250; j < 262; ++j) h[terrain::cell_index(i, j)] = NAN;
  Pcg32 rng = Pcg32::from_seed(11);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  // The walk meets the ground where the walk one step at a time does, to the bit, or meets none
  // where that meets none; each segment counts among those that meet it or those that do not.
  const auto walks_alike = [&](Vec3 a, Vec3 dir, float len, int& grounded, int& clear) {
    const std::optional<float> got = world::ground_crossing(w.terrain, a, dir, len).distance;
    const std::optional<float> want = ground_step_by_step(w.terrain, a, dir, len);
    ++(want ? grounded : clear);
    const auto bits = [](std::optional<float> d) {
      return d ? std::optional{std::bit_cast<std::uint32_t>(*d)} : std::nullopt;
    };
    if (bits(got) == bits(want)) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "met at " << got.value_or(-1.0f) << ", the plain walk at "
                                       << want.value_or(-1.0f);
  };
  int grounded = 0, clear = 0;
  for (int k = 0; k < 600; ++k) {
    const float reach = k % 3 == 0 ? 1200.0f : 255.0f;
    const Vec3 c{in(-reach, reach), 0.0f, in(-reach, reach)};
    const Vec3 a = c + Vec3{0.0f, std::max(w.terrain.height(c.x, c.z), 0.0f) + in(-1.0f, k % 4 == 0 ? 300.0f : 30.0f), 0.0f};
    const float len = in(770.0f, 6000.0f);
    const float up = k % 5 == 0 ? in(-1.0f, -0.9f) : in(-0.04f, 0.01f);
    Vec3 d{in(-1, 1), up, in(-1, 1)};
    if (k % 7 == 0) d.z = 0.0f;  // along x, level in z
    const Vec3 dir = normalize_or(d, Vec3{1.0f, 0.0f, 0.0f});
    ASSERT_TRUE(walks_alike(a, dir, len, grounded, clear)) << k;
  }
  EXPECT_GT(grounded, 150);
  EXPECT_GT(clear, 100);

  // Rays that run level with the edge heights beyond the map's edges, within rounding: from the
  // ground of one cell of the edge, nudged an ulp or two, out to the ground farther along the same
  // cell, some level, and on past it. Under such a ray the ground's rounding flickers above and
  // below it from step to step.
  const auto nudged = [&](float y) {
    for (int n = static_cast<int>(in(-2.99f, 2.99f)); n != 0; n += n > 0 ? -1 : 1)
      y = std::nextafter(y, n > 0 ? INFINITY : -INFINITY);
    return y;
  };
  const auto ground = [&](Vec3 p) { return std::max(w.terrain.height(p.x, p.z), 0.0f); };
  int grazing_grounded = 0, grazing_clear = 0;
  for (int k = 0; k < 3000; ++k) {
    const int across = k % 2 == 0 ? 0 : 2, along = 2 - across;
    const float side = k % 4 < 2 ? 1.0f : -1.0f;
    const float cell = std::floor(in(0.0f, 415.99f));
    Vec3 p{0.0f}, q{0.0f};
    p[across] = side * in(261.0f, 900.0f);
    q[across] = p[across] + side * in(800.0f, 6000.0f);
    p[along] = -260.0f + 1.25f * (cell + in(0.02f, 0.98f));
    q[along] = k % 5 == 0 ? p[along] : -260.0f + 1.25f * (cell + in(0.02f, 0.98f));
    p.y = nudged(ground(p));
    q.y = k % 3 == 0 ? p.y : nudged(ground(q));
    const Vec3 dir = normalize_or(q - p, Vec3{1.0f, 0.0f, 0.0f});
    const float len = length(q - p) * in(1.0f, 1.6f);
    ASSERT_TRUE(walks_alike(p, dir, len, grazing_grounded, grazing_clear)) << k;
  }
  EXPECT_GT(grazing_grounded, 300);
  EXPECT_GT(grazing_clear, 300);
}

// A segment of two million kilometres costs what its stretch over the map does, and its stretch
// level with the ground within rounding past the edge, not 1.7e9 steps, and meets the ground where
// a walk that ends once past the crossing does (nothing lies beyond the end of that walk for those
// that meet none: they rise, or stay over all the ground).
TEST(WorldTrace, FarSegmentsCostTheirStretchOverTheMap) {
  World w = bare_valley();
  w.clear_enemies();
  const Terrain& t = w.terrain;
  const float g = std::max(t.height(0.0f, 0.0f), 0.0f), edge = std::max(t.height(250.0f, -100.0f), 0.0f);
  // Rays from the ground of a cell past the edge to its ground 15 km out, across the cell: each step
  // lies within rounding of the ground for as long as the ray stays over that cell.
  const auto ground_at = [&](float x, float cell) {
    const float z = -260.0f + 1.25f * cell;
    return Vec3{x, std::max(t.height(x, z), 0.0f), z};
  };
  const Vec3 graze_a = ground_at(-300.0f, 158.1f), graze_b = ground_at(-15300.0f, 158.9f);
  const Vec3 rise_a = ground_at(300.0f, 150.1f) + Vec3{0.0f, 1.0e-5f, 0.0f};
  const Vec3 rise_b = ground_at(15300.0f, 150.9f) + Vec3{0.0f, 1.0e-5f, 0.0f};
  struct Case {
    const char* what;
    Vec3 a, d;
    float walked;  // how far the walk one step at a time goes
    bool meets;
  };
  const Case cases[] = {
      {"down across the valley", {0.0f, g + 40.0f, 0.0f}, {1.0f, -0.05f, 0.3f}, 3000.0f, true},
      {"level, over all the ground", {0.0f, 300.0f, 0.0f}, {0.6f, 0.0f, 0.8f}, 3000.0f, false},
      {"up and away", {0.0f, g + 2.0f, 0.0f}, {-0.3f, 0.2f, 0.5f}, 3000.0f, false},
      {"straight down from a thousand kilometres", {10.0f, 1.0e6f, -20.0f}, {0.0f, -1.0f, 0.0f}, 1.0e6f + 100.0f, true},
      {"out past the edge, down onto its heights", {200.0f, g + 10.0f, 0.0f}, {1.0f, -0.002f, 0.0f}, 1.0e5f, true},
      {"out past a corner", {200.0f, g + 30.0f, 230.0f}, {0.7f, -0.004f, 0.7f}, 1.0e5f, true},
      {"out along an edge", {250.0f, edge + 1.5f, -100.0f}, {1.0f, -2.0e-5f, 1.0e-4f}, 2.0e6f, true},
      {"out along an edge's cell, on its heights", graze_a, graze_b - graze_a, 1.0e5f, true},
      {"out along an edge's cell, a few ulps over its heights", rise_a, rise_b - rise_a, 1.0e5f, true},
  };
  for (const Case& c : cases) {
    const Vec3 dir = normalize_or(c.d, Vec3{1.0f, 0.0f, 0.0f});
    const world::GroundCrossing far = world::ground_crossing(t, c.a, dir, 2.0e9f);
    EXPECT_LT(far.steps, 30000u) << c.what;
    const std::optional<float> want = ground_step_by_step(t, c.a, dir, c.walked);
    ASSERT_EQ(want.has_value(), c.meets) << c.what;
    ASSERT_EQ(far.distance.has_value(), c.meets) << c.what;
    if (want) {
      EXPECT_EQ(std::bit_cast<std::uint32_t>(*far.distance), std::bit_cast<std::uint32_t>(*want)) << c.what;
    }
  }
  // Through the trace: the far shot down across the valley strikes the ground.
  const Vec3 a = cases[0].a, b = a + normalize_or(cases[0].d, Vec3{0.0f}) * 2.0e9f;
  const SegmentHit hit = w.trace_segment(a, b, w.player().id);
  ASSERT_TRUE(hit.is(HitKind::Ground)) << int(hit.kind);
  EXPECT_NEAR(hit.point.y, t.height(hit.point.x, hit.point.z), 0.05f);
}

TEST(WorldTrace, LooseBodies) {
  World w = bare_valley();
  const Vec3 g = dry_point(w);
  BodyDesc d;
  d.pose.translation = g + Vec3{0.0f, 5.0f, 0.0f};
  const BodyHandle body = w.physics.insert_body(d);
  Collider c;
  c.shape = physics::cuboid(Vec3{0.5f});
  c.parent = body;
  c.memberships = physics::group::kMoving;
  c.user = UserData{77, 12, 0};
  const ColliderHandle box = w.physics.insert_collider(c);
  const SegmentHit h = w.trace_segment(g + Vec3{0.0f, 10.0f, 0.0f}, g - Vec3{0.0f, 5.0f, 0.0f}, 0);
  ASSERT_TRUE(h.is(HitKind::Body));
  EXPECT_EQ(h.info0, box.index);
  EXPECT_EQ(h.info1, box.generation);
  EXPECT_EQ(h.info2, 5u);  // kinds 11 and up read 5
  EXPECT_EQ(h.info3, 77u);
  EXPECT_NEAR(h.point.y, g.y + 5.5f, 0.001f);
}

TEST(WorldTrace, HolesInTheIce) {
  World w = built(Map::Lake).clone();
  ASSERT_TRUE(w.ice && w.terrain.pits);
  Vec3 on_ice{};
  bool found = false;
  for (float x = -200.0f; x < 200.0f && !found; x += 3.0f)
    for (float z = -200.0f; z < 200.0f && !found; z += 3.0f)
      if (lake::is_ice(x, z) && w.terrain.height(x, z) >= 0.0f) {
        on_ice = {x, w.terrain.height(x, z), z};
        found = true;
      }
  ASSERT_TRUE(found);
  const Vec3 from = on_ice + Vec3{0.0f, 3.0f, 0.0f}, to = on_ice - Vec3{0.0f, 3.0f, 0.0f};
  const SegmentHit solid = w.trace_segment(from, to, 0);
  ASSERT_TRUE(solid.is(HitKind::Ground));
  // Deepen the pit grid all round the point past a half.
  const auto cell = [](float v) { return static_cast<std::size_t>(std::lround((v + 260.0f) / 0.3125f)); };
  for (std::size_t j = cell(on_ice.z) - 2; j <= cell(on_ice.z) + 2; ++j)
    for (std::size_t i = cell(on_ice.x) - 2; i <= cell(on_ice.x) + 2; ++i) w.terrain.pits->cells[j * 1665 + i] = 140;
  EXPECT_TRUE(w.trace_segment(from, to, 0).is(HitKind::Water));
  for (std::size_t j = cell(on_ice.z) - 2; j <= cell(on_ice.z) + 2; ++j)
    for (std::size_t i = cell(on_ice.x) - 2; i <= cell(on_ice.x) + 2; ++i) w.terrain.pits->cells[j * 1665 + i] = 120;
  EXPECT_TRUE(w.trace_segment(from, to, 0).is(HitKind::Ground));
}

TEST(WorldTrace, Trees) {
  World w = built(Map::Valley).clone();
  std::size_t index = 0;
  while (index < w.trees.trees.size() && w.trees.trees[index].height < 5.0f) ++index;
  ASSERT_LT(index, w.trees.trees.size());
  const TreeRecord& t = w.trees.trees[index];
  const Vec3 base{t.x, t.y + 1.5f, t.z};
  const Vec3 from = base - Vec3{3.0f, 0.0f, 0.0f}, to = base + Vec3{3.0f, 0.0f, 0.0f};
  const SegmentHit h = w.trace_segment(from, to, 0);
  ASSERT_TRUE(h.is(HitKind::Tree));
  EXPECT_EQ(h.info0, index);
  EXPECT_EQ(h.info1, index);
  EXPECT_NEAR(h.point.x, t.x - std::max(0.55f * t.crown, 0.6f), 0.001f);

  // Straight down through the crown: only the ground beneath.
  EXPECT_TRUE(w.trace_segment(base + Vec3{0.0f, 40.0f, 0.0f}, base - Vec3{0.0f, 10.0f, 0.0f}, 0).is(HitKind::Ground));

  // A stump under 0.3 m is never hit; a taller one is hit at its trunk radius.
  w.trees.trees[index].fallen = 1;
  w.trees.trees[index].standing = 0.2f / t.height;
  const Vec3 low{t.x, t.y + 0.1f, t.z};
  EXPECT_FALSE(w.trace_segment(low - Vec3{3.0f, 0.0f, 0.0f}, low + Vec3{3.0f, 0.0f, 0.0f}, 0).is(HitKind::Tree));
  w.trees.trees[index].standing = 0.5f;
  const SegmentHit stump = w.trace_segment(from, to, 0);
  ASSERT_TRUE(stump.is(HitKind::Tree));
  EXPECT_NEAR(stump.point.x, t.x - trees::trunk_radius(w.trees, index, 0.5f), 0.001f);

  // With no trees listed the tree stage asks no grid: every trace is the one through an emptied grid,
  // across, along and down through where the trees stood.
  const World bare = bare_valley();
  World none = bare;
  none.trees.trees.clear();
  for (std::size_t i = 0; i < bare.trees.trees.size(); i += 7) {
    const TreeRecord& r = bare.trees.trees[i];
    const Vec3 at{r.x, r.y + 1.5f, r.z};
    for (const Vec3 d : {Vec3{3.0f, 0.0f, 0.0f}, Vec3{2.0f, -1.0f, 5.0f}, Vec3{0.0f, -30.0f, 0.0f}, Vec3{0.001f, -9.0f, 0.0f}})
      ASSERT_EQ(none.trace_segment(at - d, at + d, 0), bare.trace_segment(at - d, at + d, 0)) << i;
  }
}

TEST(WorldTrace, PlatformsAndTies) {
  World w = bare_valley();
  Platform p;
  p.cx = 0.0f;
  p.cz = 0.0f;
  p.half_length = 4.0f;
  p.half_width = 2.0f;
  p.top = 100.0f;
  p.full_height = 2.0f;
  p.active = 1;
  w.terrain.platforms = {p, p};
  const SegmentHit h = w.trace_segment({1.0f, 110.0f, 1.0f}, {1.0f, 90.0f, 1.0f}, 0);
  ASSERT_TRUE(h.is(HitKind::Platform));
  EXPECT_EQ(h.info1, 0u);  // equal distances: the first keeps the hit
  EXPECT_FLOAT_EQ(h.point.y, 100.0f);
  // Ending exactly on the top is not a hit.
  EXPECT_EQ(w.trace_segment({1.0f, 105.0f, 1.0f}, {1.0f, 100.0f, 1.0f}, 0).kind, SegmentHit::kNothing);
  w.terrain.platforms[0].active = 0;
  EXPECT_EQ(w.trace_segment({1.0f, 110.0f, 1.0f}, {1.0f, 90.0f, 1.0f}, 0).info1, 1u);
}

TEST(WorldTrace, PlatformRayHit) {
  Platform p;
  p.cx = 10.0f;
  p.cz = 0.0f;
  p.half_length = 4.0f;
  p.half_width = 1.0f;
  p.cos_heading = 0.0f;  // length axis along z
  p.sin_heading = 1.0f;
  p.top = 3.0f;
  p.full_height = 2.0f;
  p.active = 1;
  // Across the narrow side: enters at x = 9.
  const std::optional<float> d = world::platform_ray_hit(p, {0.0f, 2.0f, 3.0f}, {1.0f, 0.0f, 0.0f}, 50.0f);
  ASSERT_TRUE(d);
  EXPECT_FLOAT_EQ(*d, 9.0f);
  EXPECT_FALSE(world::platform_ray_hit(p, {0.0f, 2.0f, 5.0f}, {1.0f, 0.0f, 0.0f}, 50.0f));  // beside it
  EXPECT_FALSE(world::platform_ray_hit(p, {0.0f, 3.5f, 0.0f}, {1.0f, 0.0f, 0.0f}, 50.0f));  // above it
  EXPECT_FALSE(world::platform_ray_hit(p, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 8.0f));   // short of it
  const std::optional<float> inside = world::platform_ray_hit(p, {10.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 8.0f);
  ASSERT_TRUE(inside);
  EXPECT_FLOAT_EQ(*inside, 0.0f);
  p.active = 0;
  EXPECT_FALSE(world::platform_ray_hit(p, {0.0f, 2.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 50.0f));
}

TEST(WorldTrace, CityBuilding) {
  const World& w = built(Map::City);
  ASSERT_TRUE(w.terrain.city);
  const City& c = *w.terrain.city;
  for (const CityBox& b : c.boxes) {
    if (b.building < 0 || !b.standing() || b.max.y < 8.0f) continue;
    const Vec3 centre = (b.min + b.max) * 0.5f;
    const SegmentHit h = w.trace_segment(Vec3{centre.x, b.max.y + 20.0f, centre.z}, Vec3{centre.x, -5.0f, centre.z}, 0);
    ASSERT_TRUE(h.is(HitKind::Building));
    EXPECT_GE(h.point.y, b.max.y - 0.001f);
    const std::optional<city::RayHit> r = city::raycast(c, Vec3{centre.x, b.max.y + 20.0f, centre.z}, {0.0f, -1.0f, 0.0f}, 200.0f);
    ASSERT_TRUE(r);
    EXPECT_EQ(h.info3, r->building);
    EXPECT_EQ(h.info1, std::bit_cast<std::uint32_t>(r->normal.y));
    return;
  }
  FAIL() << "no standing building";
}

TEST(WorldTrace, Cars) {
  World w = bare_valley();
  w.clear_enemies();
  const Vec3 p = w.player().pos + Vec3{10.0f, 0.0f, 10.0f};
  Car car;
  car.pos = Vec3{p.x, w.terrain.height(p.x, p.z), p.z};
  w.cars.list = {car, car};
  w.cars.list[0].pos.x += 40.0f;  // out of the way
  const Vec3 c = cars::centre(w.cars.list[1]);
  // The ellipsoid at 0.9 of the half extents: 0.81 m across, 2.0475 m along the car.
  struct Case {
    Vec3 from, to;
    float entry;  // along the segment, or -1 for no car hit
  };
  const Case cases[] = {
      {c - Vec3{5.0f, 0.0f, 0.0f}, c + Vec3{5.0f, 0.0f, 0.0f}, 5.0f - 0.81f},
      {c + Vec3{0.0f, 0.0f, 6.0f}, c - Vec3{0.0f, 0.0f, 6.0f}, 6.0f - 2.0475f},
      {c, c + Vec3{5.0f, 0.0f, 0.0f}, 0.0f},                                   // from inside
      {c + Vec3{1.0f, 0.0f, 0.0f}, c + Vec3{6.0f, 0.0f, 0.0f}, -1.0f},         // moving away
      {c - Vec3{5.0f, 0.0f, 0.0f}, c - Vec3{0.9f, 0.0f, 0.0f}, -1.0f},         // ends short
      {c + Vec3{-5.0f, 0.0f, 1.2f}, c + Vec3{5.0f, 0.0f, 1.2f}, 5.0f - 0.6563f},  // off the middle
  };
  for (const Case& k : cases) {
    const SegmentHit h = w.trace_segment(k.from, k.to, 0);
    if (k.entry < 0.0f) {
      EXPECT_FALSE(h.is(HitKind::Car));
      continue;
    }
    ASSERT_TRUE(h.is(HitKind::Car));
    EXPECT_EQ(h.info1, 1u);
    EXPECT_EQ(h.info0 | h.info2, 0u);
    EXPECT_NEAR(length(h.point - k.from), k.entry, 1e-3f);
  }
  // A car on its side: its centre lies beside its origin, and short segments about that centre
  // meet it or pass it as the ellipsoid says.
  {
    World tipped = w;
    tipped.cars.list[1].rot = glm::angleAxis(0.5f * kPi, Vec3{0.0f, 0.0f, 1.0f});
    tipped.cars.list[1].pos.y += 1.5f;  // clear of the ground
    const Vec3 side = cars::centre(tipped.cars.list[1]);
    ASSERT_GT(length(side - c), 0.5f);
    EXPECT_TRUE(tipped.trace_segment(side + Vec3{0.0f, 0.0f, 2.5f}, side, 0).is(HitKind::Car));
    EXPECT_TRUE(tipped.trace_segment(side - Vec3{1.2f, 0.0f, 0.0f}, side - Vec3{0.4f, 0.0f, 0.0f}, 0).is(HitKind::Car));
    EXPECT_FALSE(tipped.trace_segment(side + Vec3{0.0f, 0.0f, 3.0f}, side + Vec3{0.0f, 0.0f, 2.2f}, 0).is(HitKind::Car));
  }
  // A car before a mech is struck first, though the mechs are tested earlier: the
  // segment runs through the car's centre up to the bot's hull.
  w.spawn_mech(BotKind::Standard, c.x + 20.0f, c.z, 0.0f, false, 1.0f, 210.0f);
  const Vec3 hull = w.mechs[1].hit_spheres()[0].centre;
  const Vec3 from = c - normalize_or(hull - c, Vec3{1.0f, 0.0f, 0.0f}) * 1.5f;
  EXPECT_TRUE(w.trace_segment(from, hull, 0).is(HitKind::Car));
  w.cars.list.clear();
  EXPECT_TRUE(w.trace_segment(from, hull, 0).is(HitKind::Mech));

  // A parked car's own box lies outside its ellipsoid, so on the city map the
  // body stage reports it first, tagged as a car's collider.
  const World& city = built(Map::City);
  const Car& parked = city.cars.list[7];
  const Vec3 mid = cars::centre(parked);
  const glm::vec2 f = cars::forward(parked);
  const Vec3 side{f.y, 0.0f, -f.x};
  const SegmentHit body = city.trace_segment(mid + side * 4.0f, mid - side * 4.0f, 0);
  ASSERT_TRUE(body.is(HitKind::Body));
  EXPECT_EQ(body.info2, 8u);
  EXPECT_EQ(body.info3, 7u);
  EXPECT_NEAR(length(body.point - mid), parked.dims().half_width, 1e-3f);
}

// With the spheres made once and the later stages skipped behind another mech, whether a trace
// reaches a mech must be the full trace's answer: in the yard among sixteen bots, a dead one and
// the stacks, to and past the mechs' bodies, from above and along the ground, skipping each.
TEST(WorldTrace, ReachesMechAsTheTraceSays) {
  World w = built(Map::Port);
  w.clear_enemies();
  const Vec3 p = w.player().pos;
  for (int i = 0; i < 16; ++i) {
    const float a = w.player().heading + (static_cast<float>(i) - 7.5f) * 0.12f;
    const float d = 25.0f + 2.3f * static_cast<float>(i);
    w.spawn_enemy(i % 2 == 0 ? BotKind::Standard : BotKind::Heavy, p.x + d * std::sin(a), p.z + d * std::cos(a));
  }
  w.mechs[5].alive = false;
  std::vector<SphereRows> spheres(w.mechs.size());
  for (std::size_t i = 0; i < w.mechs.size(); ++i)
    if (w.mechs[i].alive) spheres[i] = SphereRows::of(w.mechs[i].hit_spheres());
  Pcg32 rng = Pcg32::from_seed(3);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  int reached = 0, behind_other = 0;
  for (int k = 0; k < 3000; ++k) {
    const Mech& from = w.mechs[static_cast<std::size_t>(k) % w.mechs.size()];
    const std::size_t target = static_cast<std::size_t>(k / 7) % w.mechs.size();
    Vec3 a = from.body_point() + Vec3{0.0f, 0.5f, 0.0f};
    Vec3 b = w.mechs[target].body_point() + Vec3{in(-2, 2), in(-2, 2), in(-2, 2)};
    if (k % 5 == 0) b = a + (b - a) * 1.6f;                       // on past the target
    if (k % 11 == 0) a = Vec3{in(-200, 200), in(0, 40), in(-200, 200)};  // from anywhere
    const std::int32_t skip = k % 4 == 0 ? -1 : from.id;
    const SegmentHit h = w.trace_segment(a, b, skip);
    const bool want = h.is(HitKind::Mech) && h.info1 == target;
    ASSERT_EQ(w.trace_reaches_mech(a, b, skip, target, spheres), want) << k;
    reached += want ? 1 : 0;
    behind_other += h.is(HitKind::Mech) && h.info1 != target ? 1 : 0;
  }
  EXPECT_GT(reached, 300);
  EXPECT_GT(behind_other, 100);
}

// A trace to a mech passes over the mechs whose spheres' ball lies well off the segment. The ball
// holds every sphere, and the answer is the one without balls and the full trace's, for segments
// that graze each sphere on the ball's side from deep inside to beyond the ball's margin, past
// mechs big and small, one hit in the legs, one with a sphere at a NaN place.
TEST(WorldTrace, ReachesMechPastTheBalls) {
  World w = built(Map::Port);
  w.clear_enemies();
  const Vec3 p = w.player().pos;
  constexpr BotKind kinds[] = {BotKind::Standard, BotKind::Heavy, BotKind::Brawler, BotKind::Spotter,
                               BotKind::Tether, BotKind::Artillery};
  for (int i = 0; i < 6; ++i)
    w.spawn_enemy(kinds[i], p.x + 12.0f * static_cast<float>(i) - 30.0f, p.z + 30.0f + 4.0f * static_cast<float>(i));
  w.mechs[3].part_health[2] = 0.0f;
  const auto make = [&]() {
    std::vector<SphereRows> rows(w.mechs.size());
    for (std::size_t i = 0; i < w.mechs.size(); ++i) rows[i] = SphereRows::of(w.mechs[i].hit_spheres());
    return rows;
  };
  std::vector<SphereRows> balls = make();
  for (std::size_t i = 0; i < w.mechs.size(); ++i) {
    const HitSphereList s = w.mechs[i].hit_spheres();
    ASSERT_GT(s.size(), 0u);
    for (std::size_t k = 0; k < s.size(); ++k)
      EXPECT_LE(length(s[k].centre - balls[i].centre) + s[k].radius, balls[i].reach) << i << " " << k;
    EXPECT_LT(balls[i].reach, 6.0f) << i;
  }
  {
    // A sphere at a NaN place, which no trace enters, drops out of the ball; one out at infinity
    // leaves none, as do rows made by hand.
    HitSphereList s = w.mechs[1].hit_spheres();
    s.items[2].centre.y = NAN;
    const SphereRows nan = SphereRows::of(s);
    for (std::size_t k = 0; k < s.size(); ++k) {
      if (k == 2) continue;
      EXPECT_LE(length(s[k].centre - nan.centre) + s[k].radius, nan.reach) << k;
    }
    s.items[2].centre.y = INFINITY;
    EXPECT_EQ(SphereRows::of(s).reach, INFINITY);
    s.items[2].centre.y = 1.0f;
    s.items[2].radius = INFINITY;
    EXPECT_EQ(SphereRows::of(s).reach, INFINITY);
    EXPECT_EQ(SphereRows::of(HitSphereList{}).reach, INFINITY);
    EXPECT_EQ(SphereRows{}.reach, INFINITY);
  }
  std::vector<SphereRows> plain = balls;
  for (SphereRows& r : plain) r.reach = INFINITY;

  Pcg32 rng = Pcg32::from_seed(11);
  int reached = 0, blocked = 0;
  for (std::size_t j = 1; j < w.mechs.size(); ++j) {
    const HitSphereList s = w.mechs[j].hit_spheres();
    for (std::size_t k = 0; k < s.size(); ++k) {
      // Lines on to mech 0 that pass sphere k on its side away from the ball's centre, at its
      // radius plus e cm.
      const Vec3 to = w.mechs[0].body_point();
      const Vec3 v = normalize_or(to - s[k].centre, Vec3{0.0f, 0.0f, 1.0f});
      const Vec3 out = s[k].centre - balls[j].centre;
      const Vec3 side = normalize_or(out - v * dot(out, v), normalize_or(cross(v, Vec3{0.0f, 1.0f, 0.0f}), Vec3{1.0f, 0.0f, 0.0f}));
      for (int e = -20; e <= 120; ++e) {
        const Vec3 at = s[k].centre + side * (s[k].radius + 0.01f * static_cast<float>(e));
        const Vec3 from = at + (at - to) * (0.2f + 0.6f * rng.next_f32());
        for (const std::int32_t skip : {-1, w.mechs[j].id}) {
          const SegmentHit h = w.trace_segment(from, to, skip);
          const bool want = h.is(HitKind::Mech) && h.info1 == 0;
          ASSERT_EQ(w.trace_reaches_mech(from, to, skip, 0, plain), want) << j << " " << k << " " << e;
          ASSERT_EQ(w.trace_reaches_mech(from, to, skip, 0, balls), want) << j << " " << k << " " << e;
          reached += want ? 1 : 0;
          blocked += h.is(HitKind::Mech) && h.info1 == j ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(reached, 500) << blocked;
  EXPECT_GT(blocked, 500) << reached;
}

TEST(WorldRoster, EnemyNearPlayer) {
  World w = built(Map::Valley).clone();
  w.mech_links = {{101, 500}};
  w.run_kills = 3;
  const Vec3 centre = w.player().pos;
  const std::optional<std::size_t> index = w.spawn_enemy_near_player(30.0f, BotKind::Heavy);
  ASSERT_TRUE(index);
  ASSERT_EQ(w.mechs.size(), 2u);
  EXPECT_EQ(*index, 1u);
  EXPECT_EQ(w.mech_links.size(), 1u);  // dropped bots keep their links
  EXPECT_EQ(w.run_kills, 0u);
  EXPECT_EQ(w.run_phase, RunPhase::Countdown);
  EXPECT_EQ(w.wave_countdown, 1.0e9f);
  const Mech& bot = w.mechs[1];
  EXPECT_EQ(bot.kind, BotKind::Heavy);
  EXPECT_NEAR(std::hypot(bot.pos.x - centre.x, bot.pos.z - centre.z), 30.0f, 0.01f);
  EXPECT_FLOAT_EQ(bot.heading, math::atan2(centre.x - bot.pos.x, centre.z - bot.pos.z));
  ASSERT_TRUE(bot.role);
  EXPECT_EQ(bot.role->alert, 1);
  EXPECT_EQ(bot.role->pause, 1.0e9f);
  EXPECT_EQ(bot.role->rocket_cooldown, 0.0f);
  // It stands where the player can be hit from 6 m above its ground.
  const SegmentHit sight =
      w.trace_segment(Vec3{bot.pos.x, w.terrain.height(bot.pos.x, bot.pos.z) + 6.0f, bot.pos.z},
                      w.player().body_point(), bot.id);
  EXPECT_TRUE(sight.is(HitKind::Mech) && sight.info1 == 0);

  World f = built(Map::Valley).clone();
  const std::optional<std::size_t> faced = f.spawn_enemy_facing_player(30.0f);
  ASSERT_TRUE(faced);
  const Vec3 b = f.mechs[*faced].pos, p = f.player().pos;
  EXPECT_EQ(f.mechs[*faced].kind, BotKind::Standard);
  EXPECT_FLOAT_EQ(f.player().heading, math::atan2(b.x - p.x, b.z - p.z));
}

TEST(WorldRoster, EnemyNearPlayerAllUnderWater) {
  World w = built(Map::Valley).clone();
  // A spot in the water whose ring of 5 m is wet all round.
  const auto wet_ring = [&](float x, float z) {
    for (int i = 0; i < 24; ++i) {
      const float a = static_cast<float>(i) / 24.0f * kTau;
      if (w.terrain.height(x + 5.0f * math::sin(a), z + 5.0f * math::cos(a)) > 0.8f) return false;
    }
    return true;
  };
  bool found = false;
  for (float x = -250.0f; x < 250.0f && !found; x += 5.0f)
    for (float z = -250.0f; z < 250.0f && !found; z += 5.0f)
      if (wet_ring(x, z)) {
        w.place_player(x, z, 0.0f);
        found = true;
      }
  ASSERT_TRUE(found);
  const std::uint32_t next_id = w.next_id;
  EXPECT_FALSE(w.spawn_enemy_near_player(5.0f, BotKind::Standard));
  EXPECT_EQ(w.mechs.size(), 1u);
  EXPECT_EQ(w.wave_countdown, 1.0e9f);
  EXPECT_EQ(w.next_id, next_id);
}

TEST(DirtBurst, PiecesDustAndEvents) {
  struct Case {
    std::uint8_t detail;
    std::uint32_t amount;
    std::size_t pieces, puffs;
  };
  // s = sqrt(0.043 n): n = 100 gives s = 2.07 (16 pieces at full detail, 12 puffs);
  // n = 1 gives the floor of 2 pieces and 4 puffs.
  const Case cases[] = {{3, 100, 16, 12}, {0, 100, 4, 12}, {2, 100, 10, 12}, {9, 100, 16, 12}, {3, 1, 2, 4}};
  for (const Case& c : cases) {
    World w = built(Map::Valley).clone();
    w.detail = c.detail;
    w.events.clear();
    const Pcg32 world_rng = w.rng;
    const Pcg32 fx_rng = w.fx.rng;
    const std::size_t debris_before = w.debris_pools[bodies::kBricks].items.size();
    const std::size_t billow_before = w.fx.billow.particles.size();
    const Vec3 p{5.0f, 3.0f, -7.0f};
    fx::dirt_burst(w, fx::BurstSource{77, c.amount, p}, {1.0f, 0.0f, 0.0f});

    const auto& items = w.debris_pools[bodies::kBricks].items;
    ASSERT_EQ(items.size() - debris_before, c.pieces) << int(c.detail) << " " << c.amount;
    for (std::size_t i = debris_before; i < items.size(); ++i) {
      EXPECT_EQ(items[i].kind, 1);
      EXPECT_FLOAT_EQ(items[i].life, 40.0f);
      EXPECT_GE(items[i].size, 1.3f);
      EXPECT_LE(items[i].size, 3.0f);
    }
    ASSERT_EQ(w.fx.billow.particles.size() - billow_before, c.puffs);
    const fx::Particle& puff = w.fx.billow.particles.back();
    EXPECT_FLOAT_EQ(puff.alpha, 0.75f);
    EXPECT_FLOAT_EQ(puff.growth, 2.0f);
    EXPECT_FLOAT_EQ(puff.color.x / puff.color.z, 0.52f / 0.32f);
    // Sideways is z for a burst along x: the puff sits 0.4 m out along x.
    EXPECT_FLOAT_EQ(puff.position.x, p.x + 0.4f);
    EXPECT_FLOAT_EQ(puff.position.y, p.y);

    EXPECT_EQ(w.rng, world_rng);  // only the effects generator is drawn
    EXPECT_NE(w.fx.rng, fx_rng);

    const float s = std::sqrt(0.043f * static_cast<float>(c.amount));
    ASSERT_EQ(w.events.size(), 2u);
    const WorldEvent& sound = w.events[0];
    EXPECT_EQ(sound.u8_at(0), 6);
    EXPECT_EQ(sound.u8_at(1), 1);
    EXPECT_FLOAT_EQ(sound.f32_at(4), p.x);
    EXPECT_FLOAT_EQ(sound.f32_at(16), std::min(1.0f, 0.45f + 0.25f * s));
    EXPECT_FLOAT_EQ(sound.f32_at(20), std::min(1.0f, 0.4f + 0.2f * s));
    EXPECT_EQ(w.events[1], WorldEvent::impact(p.x, p.y, p.z, std::min(0.08f, 0.015f * s + 0.02f), 40.0f));
  }
}

}  // namespace
}  // namespace kor
