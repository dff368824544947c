/*
 * Checks parked cars from placement to wreck, mostly by replaying random numbers. The usual
 * pattern copies a generator before a call, takes the expected draws from the copy, then compares
 * values and the final generator state, so an added, dropped or reordered draw fails even when the
 * visible result looks right. Placement tests run car_spots on tiny hand-made cities, and one test
 * inspects the cars of the built city map. The geometry, drawing and steering tests need only
 * plain Car values, while waking, blasts, hits and explosions change private copies of the cached
 * city world.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/features/cars.h"
#include "sim/city/city.h"
#include "sim/combat/weapons.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// One street line at x = 0 cut by crossings at z = 0 and z = gap.
City one_stretch(float gap) {
  City c;
  c.streets_x = {0.0f};
  c.streets_z = {0.0f, gap};
  // The streets are assigned by hand, so the grid has to be built after them and before the city
  // is handed to car_spots.
  city::rebuild_grid(c);
  return c;
}

// A generator advanced as the stretch of `slots` slots per side consumes it: one
// coin per side, four draws per slot on a side that the coin opens.
Pcg32 after_stretch(Pcg32 g, int slots) {
  // A closed side costs its coin and nothing more. With 4 slots the stretch takes 2 draws if both
  // sides stay closed, 18 if one opens and 34 if both do.
  for (int side = 0; side < 2; ++side)
    if (g.next_f32() <= 0.5f)
      for (int k = 0; k < 4 * slots; ++k) g.next_u32();
  return g;
}

// A seed whose stretch parks cars on both sides.
std::vector<CarSpot> both_sides(const City& c) {
  // The search has no upper limit and ends only at a seed that qualifies, so the city must have
  // room for cars on both sides of the street; a stretch without slots would loop forever.
  for (std::uint64_t seed = 1;; ++seed) {
    Pcg32 g = Pcg32::from_seed(seed);
    std::vector<CarSpot> s = city::car_spots(c, g);
    if (std::any_of(s.begin(), s.end(), [](const CarSpot& p) { return p.x > 0.0f; }) &&
        std::any_of(s.begin(), s.end(), [](const CarSpot& p) { return p.x < 0.0f; }))
      return s;
  }
}

// Runs city c with the seed that produced base. The seed is found again by regenerating the open
// 60 m street until its spots equal base, so base must come from one_stretch(60) and a seed
// counted up from 1, or the loop does not end. Any difference from base is then due to the layout
// of c and not to the dice.
std::vector<CarSpot> spots_of(const City& c, const std::vector<CarSpot>& base) {
  for (std::uint64_t seed = 1;; ++seed) {
    Pcg32 g = Pcg32::from_seed(seed);
    // The trial run consumes h, which leaves g at the start of the seed for the run on c.
    Pcg32 h = g;
    if (city::car_spots(one_stretch(60.0f), h) == base) return city::car_spots(c, g);
  }
}

TEST(ParkCars, SeedAndSlotsPerStretch) {
  EXPECT_EQ(Pcg32::from_seed(city::kParkingSeed), (Pcg32{0x4E6AEAB18AF53310ull, 103659}));
  struct Case {
    float gap;
    int slots;
  };
  // Slot centres start at 18.9 m and repeat every 5.8 m. The 60 m stretch has them at 18.9, 24.7,
  // 30.5 and 36.3, the 47.5 m stretch at 18.9 and 24.7, and the two short ones have none.
  for (const Case k : {Case{60.0f, 4}, Case{47.5f, 2}, Case{32.0f, 0}, Case{20.0f, 0}}) {
    const City c = one_stretch(k.gap);
    int opened = 0, closed = 0;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
      Pcg32 g = Pcg32::from_seed(seed);
      // Has to be worked out before car_spots, which advances g itself.
      const Pcg32 expected = after_stretch(g, k.slots);
      const std::vector<CarSpot> spots = city::car_spots(c, g);
      // Comparing whole generator states pins the number of draws, so a slot that ends up empty on
      // an open side must still consume its four.
      EXPECT_EQ(g, expected) << k.gap << " seed " << seed;
      EXPECT_LE(spots.size(), 2u * static_cast<std::size_t>(k.slots));
      // Replays just the first coin, the one for the first side. The two tallies show that the 40
      // seeds reach both outcomes, so neither branch of after_stretch goes untested.
      Pcg32 coins = Pcg32::from_seed(seed);
      (coins.next_f32() <= 0.5f ? opened : closed)++;
      for (const CarSpot& s : spots) {
        // Recovers the slot from the jittered position: z = 24.9 gives 6.0 / 5.8 = 1.03, hence
        // slot 1 with its centre at 24.7, and the 0.2 m left over is within the 0.4 m of jitter
        // allowed.
        const float slot = std::round((s.z - 18.9f) / 5.8f);
        EXPECT_GE(slot, 0.0f);
        EXPECT_LT(slot, static_cast<float>(k.slots));
        EXPECT_LE(std::fabs(s.z - (18.9f + 5.8f * slot)), 0.4001f);
        const float kerb = std::fabs(s.x);
        EXPECT_TRUE(kerb >= 5.2f - 1e-5f && kerb <= 5.5f + 1e-5f) << s.x;
        // Cars on the +x side head along +z and those on the -x side the opposite way, each within
        // 0.04 rad; the extra 0.0001 absorbs rounding.
        const float base = s.x > 0.0f ? 0.0f : kPi;
        EXPECT_LE(std::fabs(s.yaw - base), 0.0401f);
      }
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(closed, 0);
  }
}

TEST(ParkCars, StreetRejections) {
  const std::vector<CarSpot> base = both_sides(one_stretch(60.0f));
  // Filters base without reordering it, so the vector comparisons below also require the surviving
  // spots to keep their order.
  auto without = [&](auto drop) {
    std::vector<CarSpot> out;
    for (const CarSpot& s : base)
      if (!drop(s)) out.push_back(s);
    return out;
  };
  // Plots beside the +x kerb, grown 14 m across the street and 3.5 m along it.
  for (const std::uint8_t kind : {0, 1, 3}) {
    City c = one_stretch(60.0f);
    c.plots.push_back({10.0f, 20.0f, 30.0f, 40.0f, kind});
    // Growing the plot by 14 m moves its near edge from x = 10 to x = -4, which takes in the +x
    // kerb at 5.2 to 5.5 but stops short of the -x kerb. Along the street 20 to 40 becomes 16.5 to
    // 43.5. Kind 1 rejects nothing.
    const auto expected = kind == 1 ? base : without([](const CarSpot& s) { return s.x > 0.0f && s.z > 16.5f && s.z < 43.5f; });
    EXPECT_EQ(spots_of(c, base), expected) << int{kind};
  }
  // A road edge along the +x kerb, and the same nodes without a direct step.
  {
    City c = one_stretch(60.0f);
    NavGraph g;
    g.nodes = {{5.35f, 0.0f}, {5.35f, 60.0f}};
    // Both tables are 2 by 2, indexed by from * 2 + to. In next, entry 1 is the trip from node 0
    // to node 1, and holding 1 there means that the first step already reaches the target.
    g.dist = {0.0f, 60.0f, 60.0f, 0.0f};
    g.next = {0, 1, 0, 1};
    c.nav = std::make_shared<const NavGraph>(g);
    EXPECT_EQ(spots_of(c, base), without([](const CarSpot& s) { return s.x > 0.0f; }));
    // g is still the local graph; the city holds its own copy, so editing g takes effect only
    // through the new shared pointer below.
    g.dist = {0.0f, INFINITY, INFINITY, 0.0f};
    g.next = {0, kNoNode, kNoNode, 1};
    c.nav = std::make_shared<const NavGraph>(g);
    EXPECT_EQ(spots_of(c, base), base);
  }
  // A standing box drops the spots within 1.2 m of its footprint; a raised one none.
  for (const float bottom : {1.5f, 9.0f}) {
    City c = one_stretch(60.0f);
    c.boxes.push_back({{4.0f, bottom, 25.0f}, {8.0f, 12.0f, 26.0f}, -1});
    // The box arrived after one_stretch had built the grid, so the grid is built again.
    city::rebuild_grid(c);
    // Spots on the +x kerb lie within the box's x range of 4 to 8, so just the z distance counts
    // for them and the rejected band is 23.8 to 27.2. Slot 1, at 24.7 give or take 0.4, falls
    // inside it; slots 0 and 2 lie outside.
    const auto expected = bottom > 8.0f ? base : without([](const CarSpot& s) {
      const float dx = s.x - std::clamp(s.x, 4.0f, 8.0f), dz = s.z - std::clamp(s.z, 25.0f, 26.0f);
      return std::sqrt(dx * dx + dz * dz) < 1.2f;
    });
    EXPECT_EQ(spots_of(c, base), expected) << bottom;
  }
}

// An empty city with one 8 m square plaza of kind 2. Each seed asks for 0 to 2 cars and may place
// fewer, so the test replays the draws and bounds the spots instead of listing them.
TEST(ParkCars, Plazas) {
  constexpr float x0 = 10.0f, z0 = 20.0f, x1 = 18.0f, z1 = 28.0f;
  City c;
  c.plots.push_back({x0, z0, x1, z1, 2});
  city::rebuild_grid(c);
  int crowded = 0, none = 0;
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    Pcg32 g = Pcg32::from_seed(seed);
    Pcg32 expected = g;
    // Scales a 32-bit draw to 0, 1 or 2 by keeping the upper half of the product with 3: a draw of
    // 0x80000000 gives 1.5, which is cut to 1.
    const auto k = static_cast<std::uint32_t>((std::uint64_t{expected.next_u32()} * 3) >> 32);
    // Four draws per requested car, whether or not the car finds a place.
    for (std::uint32_t i = 0; i < 4 * k; ++i) expected.next_u32();
    const std::vector<CarSpot> spots = city::car_spots(c, g);
    EXPECT_EQ(g, expected);
    EXPECT_LE(spots.size(), k);
    none += k == 0 ? 1 : 0;
    crowded += spots.size() < k ? 1 : 0;
    for (const CarSpot& s : spots) {
      // The distance from the edge has no jitter, so exact comparison works: x is 11.5 or 16.5, or
      // z is 21.5 or 26.5. The free coordinate keeps 1.6 m from the corners instead.
      const bool on_x_side = s.x == x0 + 1.5f || s.x == x1 - 1.5f;
      const bool on_z_side = s.z == z0 + 1.5f || s.z == z1 - 1.5f;
      ASSERT_TRUE(on_x_side || on_z_side);
      if (on_x_side) {
        // Cars stand parallel to their edge, facing either way along it.
        EXPECT_TRUE(s.yaw == 0.0f || s.yaw == kPi);
        EXPECT_TRUE(s.z >= z0 + 1.6f - 1e-4f && s.z <= z0 + 6.4f + 1e-4f);
      } else {
        EXPECT_TRUE(s.yaw == kPi / 2.0f || s.yaw == kPi / 2.0f + kPi);
        EXPECT_TRUE(s.x >= x0 + 1.6f - 1e-4f && s.x <= x0 + 6.4f + 1e-4f);
      }
    }
    if (spots.size() == 2) {
      EXPECT_GT(std::hypot(spots[0].x - spots[1].x, spots[0].z - spots[1].z), 5.5f);
    }
  }
  EXPECT_GT(none, 0);
  EXPECT_GT(crowded, 0);

  // No spot closer than 6.5 m to a passage; a building over the plaza leaves it empty.
  const Plot strip{x0, z1 + 4.9f, x1, z1 + 8.0f, 3};
  City passage = c;
  passage.plots.push_back(strip);
  City built = c;
  built.boxes.push_back({{x0 - 2.0f, 1.5f, z0 - 2.0f}, {x1 + 2.0f, 2.0f + 3.2f, z1 + 2.0f}, 0});
  city::rebuild_grid(built);
  int dropped = 0;
  for (std::uint64_t seed = 1; seed <= 100; ++seed) {
    // Three copies of one generator state, so the lists for the three cities differ by layout
    // alone.
    Pcg32 g = Pcg32::from_seed(seed), h = g, open = g;
    const std::vector<CarSpot> near = city::car_spots(passage, g);
    const std::vector<CarSpot> all = city::car_spots(c, open);
    for (const CarSpot& s : near)
      EXPECT_GE(std::hypot(s.x - std::clamp(s.x, strip.x0, strip.x1), s.z - strip.z0), 6.5f);
    // Counts the seeds where the strip really cost a car; without one, the distance check above
    // would prove little.
    dropped += near.size() < all.size() ? 1 : 0;
    EXPECT_TRUE(city::car_spots(built, h).empty());
  }
  EXPECT_GT(dropped, 0);
}

// Pins the finished map: the exact number of cars, their state at rest, and the agreement between
// each car, its body and its collider. The valley serves as the counterexample with no cars.
TEST(ParkCars, TheCityMap) {
  const World& w = built(Map::City);
  const City& c = *w.terrain.city;
  const std::vector<Car>& cars = w.cars.list;
  ASSERT_EQ(cars.size(), 205u);
  EXPECT_TRUE(w.cars.pending.empty() && w.cars.recent_blasts.empty());
  EXPECT_TRUE(built(Map::Valley).cars.list.empty());
  std::array<int, 4> kinds{};
  for (std::size_t i = 0; i < cars.size(); ++i) {
    const Car& car = cars[i];
    ++kinds[car.kind];
    EXPECT_EQ(car.pos.y, 2.0f);
    EXPECT_TRUE(car.health == 22.0f && car.fuse == -1.0f && car.squash == 1.0f && car.scorch == 0.0f);
    EXPECT_FALSE(car.awake || car.wrecked);
    EXPECT_EQ(car.rot.x, 0.0f);
    EXPECT_EQ(car.rot.z, 0.0f);
    const Body& b = w.physics.body(car.body);
    EXPECT_EQ(b.type, BodyType::Fixed);
    EXPECT_EQ(b.pose.translation, car.pos);
    EXPECT_EQ(b.linear_damping, 0.05f);
    EXPECT_EQ(b.angular_damping, 0.4f);
    const Collider& col = w.physics.collider(car.collider);
    EXPECT_EQ(col.parent, car.body);
    // The collider carries the car's index in the list, so list order is part of the link between
    // physics and cars.
    EXPECT_EQ(col.user, (UserData{static_cast<std::uint32_t>(i), 8, 0}));
    const CarKind& k = kCarKinds[car.kind];
    EXPECT_EQ(col.shape->half_extents, (Vec3{k.half_width, 0.5f * k.height, k.half_length}));
    // Raising the box by half its height puts its underside at the body's origin, which is where
    // car.pos stands on the ground.
    EXPECT_EQ(col.local.translation, (Vec3{0.0f, 0.5f * k.height, 0.0f}));
    EXPECT_EQ(col.mass, 1.3f);
    EXPECT_TRUE(col.force_events && col.force_threshold == 52.0f);
    EXPECT_EQ(col.memberships, 8u);
    EXPECT_EQ(col.filter, 15u);
    EXPECT_FALSE(city::building_within(c, car.pos.x, car.pos.z, 1.15f, -std::numeric_limits<float>::infinity()));
    // Visits each pair once. Neighbouring slots are 5.8 m apart and each car may shift 0.4 m
    // towards the other, which leaves 5.0 m; 4.99 allows for rounding.
    for (std::size_t j = 0; j < i; ++j)
      EXPECT_GE(std::hypot(car.pos.x - cars[j].pos.x, car.pos.z - cars[j].pos.z), 4.99f) << i << " " << j;
  }
  for (int n : kinds) EXPECT_GT(n, 0);
  EXPECT_GT(kinds[0], kinds[2]);
  EXPECT_GT(kinds[1], kinds[3]);
  EXPECT_EQ(w.stats().cars_moving, 0u);
}

// A car standing at the origin, heading +z.
Car lone_car(std::uint8_t kind) {
  // No body or collider is set up, so this car suits only functions that work from the Car's own
  // fields.
  Car c;
  c.kind = kind;
  return c;
}

TEST(Cars, Geometry) {
  Car c = lone_car(2);
  c.pos = {1.0f, 2.0f, -3.0f};
  c.squash = 0.5f;
  // Kind 2 is 1.98 m high. Halved by the squash it measures 0.99, so the top is at 2 + 0.99 and
  // the centre at 2 + 0.495.
  EXPECT_FLOAT_EQ(cars::top_height(c), 2.99f);
  EXPECT_EQ(cars::centre(c).x, 1.0f);
  EXPECT_FLOAT_EQ(cars::centre(c).y, 2.495f);
  struct Case {
    float x, z;
    float nx, nz, distance;
  };
  // The footprint spans x from 0.025 to 1.975 and z from -5.475 to -0.525. A point inside maps to
  // itself at distance 0, the next two clamp on one axis, and the last clamps to a corner: offsets
  // 3.025 and 3.525 give 4.645.
  for (const Case k : {Case{1.5f, -2.0f, 1.5f, -2.0f, 0.0f}, Case{1.0f, 2.0f, 1.0f, -0.525f, 2.525f},
                       Case{-2.0f, -3.0f, 0.025f, -3.0f, 2.025f}, Case{5.0f, -9.0f, 1.975f, -5.475f, 4.645024f}}) {
    const cars::FootprintPoint p = cars::nearest_point(c, k.x, k.z);
    EXPECT_NEAR(p.x, k.nx, 1e-5f);
    EXPECT_NEAR(p.z, k.nz, 1e-5f);
    EXPECT_NEAR(p.distance, k.distance, 1e-4f);
  }
  // Turned a quarter about y, its length runs along x.
  c.rot = yaw_quat(kPi / 2.0f);
  // The half length of 2.475 now lies along x, so the near end is at 1 + 2.475.
  EXPECT_NEAR(cars::nearest_point(c, 9.0f, -3.0f).x, 3.475f, 1e-5f);
  // A broken rotation has no ground heading: +z stands in.
  c.rot = Quat{NAN, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(cars::forward(c), (glm::vec2{0.0f, 1.0f}));
}

TEST(Cars, DrawInstances) {
  std::vector<Car> list = {lone_car(2), lone_car(1)};
  list[0].pos = {10.0f, 2.0f, 0.0f};
  list[0].scorch = 0.3f;
  list[0].squash = 0.6f;
  list[0].colour = {0.1f, 0.2f, 0.3f};
  list[1].pos = {10.01f, 2.0f, 0.0f};
  std::vector<DrawInstance> out;
  // Range is measured on the ground: the eye is 48 m above the cars, yet the one exactly 10 m away
  // is drawn and the one at 10.01 m is left out.
  cars::emit_instances(list, Vec3{0.0f, 50.0f, 0.0f}, 10.0f, out);
  ASSERT_EQ(out.size(), 1u);
  const DrawInstance& d = out[0];
  EXPECT_EQ(d.id, 900000000);
  EXPECT_EQ(d.extra[0], 0.3f);
  EXPECT_EQ(d.extra[1], -100.0f);
  EXPECT_EQ(d.extra[2], 1.0f);
  EXPECT_EQ(d.pos[0], 10.0f);
  EXPECT_EQ(d.scale[0], 1.0f);
  EXPECT_EQ(d.scale[1], 0.6f);
  EXPECT_EQ(d.color[2], 0.3f);
  EXPECT_EQ(d.mesh, (MeshKey{11, 2, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(d.material, 22);
  out.clear();
  // Going from 0.6 to 0.7 switches extra[2] from 1 to 0. The wider range also lets in the second
  // car, whose id is the base plus its index.
  list[0].squash = 0.7f;
  cars::emit_instances(list, Vec3{0.0f}, 20.0f, out);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].extra[2], 0.0f);
  EXPECT_EQ(out[1].id, 900000001);
}

TEST(Cars, SteerAround) {
  // Kind 0 at the origin: its front bumper is at z = 2.275.
  struct Case {
    const char* what;
    float squash;
    Vec3 mech;
    glm::vec2 dir, expected;
  };
  // In the first row the result matches a push of 0.8 straight away from the car: (1.2, -1.6)
  // becomes (1.2, -0.8), which is scaled from length 1.442 back to 2. Head on, the push only
  // shortens the vector and the scaling restores it, so the direction is unchanged.
  const Case cases[] = {
      {"walking at it 3 m out", 1.0f, {0.0f, 2.0f, 5.275f}, {1.2f, -1.6f}, {1.6641006f, -1.1094004f}},
      {"head on: pushed back along its own line", 1.0f, {0.0f, 2.0f, 5.275f}, {0.0f, -3.0f}, {0.0f, -3.0f}},
      {"walking away", 1.0f, {0.0f, 2.0f, 5.275f}, {1.2f, 1.6f}, {1.2f, 1.6f}},
      {"flattened", 0.7f, {0.0f, 2.0f, 5.275f}, {1.2f, -1.6f}, {1.2f, -1.6f}},
      {"on the footprint", 1.0f, {0.0f, 2.0f, 2.275f}, {1.2f, -1.6f}, {1.2f, -1.6f}},
      {"4 m out", 1.0f, {0.0f, 2.0f, 6.3f}, {1.2f, -1.6f}, {1.2f, -1.6f}},
      {"standing still", 1.0f, {0.0f, 2.0f, 5.275f}, {0.0005f, 0.0f}, {0.0005f, 0.0f}},
  };
  for (const Case& k : cases) {
    Car c = lone_car(0);
    c.squash = k.squash;
    const glm::vec2 out = cars::steer_around({c}, k.mech, k.dir);
    EXPECT_NEAR(out.x, k.expected.x, 1e-5f) << k.what;
    EXPECT_NEAR(out.y, k.expected.y, 1e-5f) << k.what;
    // Steering may turn the walk but must not change its speed.
    EXPECT_NEAR(std::hypot(out.x, out.y), std::hypot(k.dir.x, k.dir.y), 1e-5f) << k.what;
  }
}

TEST(Cars, NearestAndOrdering) {
  // An empty list yields no index instead of a default one.
  EXPECT_FALSE(cars::nearest({}, 0.0f, 0.0f));
  std::vector<Car> list(3, lone_car(0));
  list[0].pos = {5.0f, 2.0f, 0.0f};
  list[1].pos = {0.0f, 2.0f, -3.0f};
  list[2].pos = {3.0f, 2.0f, 0.0f};
  EXPECT_EQ(cars::nearest(list, 0.0f, 0.0f), 1u);  // the earlier of two at 3 m
  // Compares by distance alone: 5 m against 3 m is greater, and equal distances compare equal
  // whatever the indices. Preferring the earlier car is the doing of nearest.
  EXPECT_EQ(cars::cmp_distance(list, 0.0f, 0.0f, 0, 2), std::strong_ordering::greater);
  EXPECT_EQ(cars::cmp_distance(list, 0.0f, 0.0f, 1, 2), std::strong_ordering::equal);
  EXPECT_EQ(cars::nearest(list, 5.0f, 1.0f), 0u);
  list[1].pos.x = NAN;  // never nearer than a real distance
  EXPECT_EQ(cars::nearest(list, 0.0f, 0.0f), 2u);
}

// The city world with only the first n cars in its list; the others' bodies stay
// fixed where they are.
World with_cars(std::size_t n) {
  World w = built(Map::City);
  // Cutting from the tail keeps the remaining indices equal to those stored in the colliders. w is
  // a copy, so the cached world stays as built.
  w.cars.list.resize(n);
  return w;
}

TEST(Cars, WakeSettleAndTheAwakeLimit) {
  World w = with_cars(20);
  for (std::size_t i = 0; i < 14; ++i) {
    // The time is written after waking because a newly woken car starts at 0. Cars 4 and 9 tie at
    // 30 s, and the others stay at 13 s or less.
    cars::wake(w, i);
    w.cars.list[i].awake_time = i == 4 || i == 9 ? 30.0f : static_cast<float>(i);
  }
  EXPECT_EQ(w.stats().cars_moving, 14u);
  // Cars 0 to 13 are all awake here, so the result shows that the end of the range is excluded.
  EXPECT_EQ(cars::awake_list(w.cars.list, 3, 6), (std::vector<std::size_t>{3, 4, 5}));
  // The fifteenth settles the longest awake, the later of the two at 30 s.
  cars::wake(w, 14);
  EXPECT_FALSE(w.cars.list[9].awake);
  EXPECT_TRUE(w.cars.list[4].awake && w.cars.list[14].awake);
  EXPECT_EQ(w.cars.list[14].awake_time, 0.0f);
  EXPECT_EQ(w.physics.body(w.cars.list[14].body).type, BodyType::Dynamic);
  EXPECT_EQ(w.physics.body(w.cars.list[9].body).type, BodyType::Fixed);
  // One car went to rest for the one that woke, so the count stays at the limit.
  EXPECT_EQ(w.stats().cars_moving, 14u);

  // Gives the body a speed first, so that the zero velocity below must come from settle.
  w.physics.body_mut(w.cars.list[4].body)->set_linvel({1.0f, 2.0f, 3.0f});
  cars::settle(w, 4);
  const Body& b = w.physics.body(w.cars.list[4].body);
  EXPECT_EQ(b.type, BodyType::Fixed);
  EXPECT_EQ(b.linvel, Vec3{0.0f});
  // Settling twice must not lower the count twice: it goes from 14 to 13 and stays there.
  cars::settle(w, 4);  // already at rest
  EXPECT_EQ(w.stats().cars_moving, 13u);

  w.cars.list[2].squash = 0.56f;
  // Writing squash does not touch the physics shape; the collider follows on this call. Half
  // height and centre shrink together, which keeps the underside on the ground.
  cars::fit_collider(w, 2);
  const Collider& col = w.physics.collider(w.cars.list[2].collider);
  const CarKind& k = kCarKinds[w.cars.list[2].kind];
  EXPECT_EQ(col.shape->half_extents, (Vec3{k.half_width, 0.5f * 0.56f * k.height, k.half_length}));
  EXPECT_EQ(col.local.translation.y, 0.5f * 0.56f * k.height);
}

TEST(Cars, Blast) {
  // Strength 1: lit within 7.2 m, drained within 11.7 m, woken within 9 m. The blast
  // stands beside the car, level with its underside.
  struct Case {
    float gap;  // from the car's side
    bool lit, woken;
    float health;
  };
  // With d = 9 the loss is 30 * (1.3 - gap / d). At 8 m that is 12.33, leaving 9.67; at 10 m it is
  // 5.67, leaving 16.33; at 3 m it would be 29, more than the 22 there is, so health stops at 0.
  for (const Case k : {Case{3.0f, true, true, 0.0f}, Case{8.0f, false, true, 22.0f - 30.0f * (1.3f - 8.0f / 9.0f)},
                       Case{10.0f, false, false, 22.0f - 30.0f * (1.3f - 10.0f / 9.0f)},
                       Case{12.0f, false, false, 22.0f}}) {
    World w = with_cars(1);
    Car& c = w.cars.list[0];
    const glm::vec2 f = cars::forward(c);
    const float out = c.dims().half_width + k.gap;
    // (f.y, -f.x) is the heading turned a quarter on the ground. Stepping out along it by the half
    // width plus gap makes gap the exact distance to the footprint.
    const Vec3 p = c.pos + Vec3{f.y * out, 0.0f, -f.x * out};
    Pcg32 dice = w.rng;
    cars::blast(w, p, 1.0f);
    EXPECT_NEAR(c.health, k.health, 1e-4f) << k.gap;
    EXPECT_EQ(c.awake, k.woken) << k.gap;
    EXPECT_EQ(c.fuse >= 0.0f, k.lit) << k.gap;
    if (k.lit) {
      EXPECT_NEAR(c.fuse, 0.6f * k.gap / 9.0f + 0.15f + 0.5f * dice.next_f32(), 1e-5f);
      EXPECT_EQ(c.burn, c.fuse + 0.5f);
    }
    // dice moved only in the lit case, so a blast that lights no fuse must take no draw.
    EXPECT_EQ(w.rng, dice);
  }

  World w = with_cars(1);
  Car& c = w.cars.list[0];
  const glm::vec2 f = cars::forward(c);
  const Vec3 side{f.y, 0.0f, -f.x};
  // A strong far blast drains it to nothing and lights a fuse of 0.8 to 2.2 s.
  Pcg32 dice = w.rng;
  // Strength 4 doubles d to 18. At 19 m the car is past the direct lighting range of 0.8 d, so the
  // fuse comes from the health running out and uses the longer formula.
  cars::blast(w, c.pos + side * (c.dims().half_width + 19.0f), 4.0f);
  EXPECT_EQ(c.health, 0.0f);
  EXPECT_FLOAT_EQ(c.fuse, 0.8f + 1.4f * dice.next_f32());
  EXPECT_FALSE(c.awake);  // 19 m is beyond d = 18 but within 1.3 d
  // A lit car keeps the shorter fuse.
  c.fuse = 0.1f;
  cars::blast(w, c.pos + side * (c.dims().half_width + 1.0f), 1.0f);
  EXPECT_EQ(c.fuse, 0.1f);
  // A wrecked car loses nothing and wakes only within 0.6 d.
  World v = with_cars(1);
  Car& wreck = v.cars.list[0];
  wreck.wrecked = true;
  // d is 9 again and 0.6 d is 5.4 m, so 6 m leaves the wreck asleep and 5 m wakes it. The vector
  // side is reused because both worlds copy the same map.
  cars::blast(v, wreck.pos + side * (wreck.dims().half_width + 6.0f), 1.0f);
  EXPECT_FALSE(wreck.awake);
  cars::blast(v, wreck.pos + side * (wreck.dims().half_width + 5.0f), 1.0f);
  EXPECT_TRUE(wreck.awake);
  EXPECT_EQ(wreck.health, 22.0f);
  EXPECT_LT(wreck.fuse, 0.0f);
}

TEST(Cars, DirectHits) {
  World w = with_cars(1);
  Car& c = w.cars.list[0];
  const Vec3 at = c.pos + Vec3{0.0f, 1.0f, 0.0f};
  const Vec3 dir{1.0f, 0.0f, 0.0f};
  const std::size_t glows = w.fx.glow.particles.size();
  // Sparks draw from the effects generator and fuses from the world's, so each is copied and
  // replayed separately.
  Pcg32 sparks = w.fx.rng;
  cars::damage(w, 0, at, dir, 20.0f);
  EXPECT_EQ(c.health, 2.0f);
  EXPECT_LT(c.fuse, 0.0f);
  ASSERT_EQ(w.fx.glow.particles.size(), glows + 4);
  const fx::Particle& p = w.fx.glow.particles[glows];
  // The order of these draws matters: k scales the recoil against the shot and comes first, then
  // the x, y and z scatter.
  const float k = sparks.next_f32(), a = sparks.next_f32(), b = sparks.next_f32(), z = sparks.next_f32();
  EXPECT_EQ(p.velocity, (Vec3{3.0f * a - 1.5f, 2.0f * b + 0.5f, 3.0f * z - 1.5f} - dir * (1.0f + 2.0f * k)));
  EXPECT_EQ(p.position, at);
  EXPECT_EQ(p.color, (glm::vec3{1.4f, 1.5f, 1.6f}));
  EXPECT_TRUE(p.size == 0.05f && p.life == 0.4f && p.gravity == 9.8f && p.bounce == 0.2f && p.ground_mode == 1);
  EXPECT_TRUE(p.fade_in == 0.08f && p.erosion_start == 0.05f && p.erosion_end == 0.45f);

  Pcg32 dice = w.rng;
  // 2 health minus 5 stops at 0 and lights a fuse of 0.5 to 1.1 s. Once lit, further hits do count
  // below zero, as the -5 after the next call shows.
  cars::damage(w, 0, at, dir, 5.0f);
  EXPECT_EQ(c.health, 0.0f);
  EXPECT_FLOAT_EQ(c.fuse, 0.5f + 0.6f * dice.next_f32());
  EXPECT_EQ(c.burn, c.fuse + 0.5f);
  const float fuse = c.fuse;
  cars::damage(w, 0, at, dir, 5.0f);  // already lit: the fuse stays
  EXPECT_EQ(c.health, -5.0f);
  EXPECT_EQ(c.fuse, fuse);
  // One draw in total, for the fuse; the hit on the burning car took none.
  EXPECT_EQ(w.rng, dice);

  c.wrecked = true;
  const std::size_t before = w.fx.glow.particles.size();
  cars::damage(w, 0, at, dir, 5.0f);
  EXPECT_EQ(c.health, -5.0f);
  EXPECT_EQ(w.fx.glow.particles.size(), before);
}

// Replays a whole explosion draw by draw, in this order: burn and smoulder times, the blast
// itself, the facade blasts, then the throw. After that it checks that a wreck cannot explode
// again and how chains are counted.
TEST(Cars, ExplosionsAndChains) {
  World w = with_cars(3);
  w.time = 10.0;
  Pcg32 dice = w.rng;
  // Copied before anything explodes, so the blast can be replayed on an untouched world; the city
  // below is copied for the same reason.
  World blown = w;
  const City city = *w.terrain.city;
  cars::explode(w, 0);
  const Car& c = w.cars.list[0];
  const Vec3 q = c.pos + Vec3{0.0f, 0.5f * c.height() + 0.3f, 0.0f};
  EXPECT_TRUE(c.wrecked && c.awake);
  EXPECT_EQ(c.health, 0.0f);
  EXPECT_EQ(c.fuse, -1.0f);
  EXPECT_EQ(c.scorch, 0.95f);
  EXPECT_EQ(c.squash, 0.86f);
  EXPECT_FLOAT_EQ(c.burn, 10.0f + 8.0f * dice.next_f32());
  EXPECT_FLOAT_EQ(c.smoulder, 45.0f + 25.0f * dice.next_f32());
  EXPECT_EQ(w.physics.collider(c.collider).shape->half_extents.y, 0.5f * 0.86f * c.dims().height);
  // The blast at q comes between the car's own draws: a copy blown up the same way
  // gives the draws that follow it.
  blown.rng = dice;
  // Marked by hand so that the replayed blast also meets car 0 as a wreck, which cannot be lit and
  // so takes no fuse draw.
  blown.cars.list[0].wrecked = true;
  weapons::explode(blown, q, 0.85f, {.no_city_blast = 1, .style = 4});
  dice = blown.rng;
  // Then two city blasts on every facade within 7.5 m, each with a seed.
  for (std::size_t i = 0; i < 2 * city::buildings_near(city, q, 7.5f).size(); ++i) dice.next_u32();
  // Thrown up and out, tumbling about the axis across its flight.
  float r[5];
  // The five draws are, in order, the direction, the climb of 4 to 6.5 m/s, the outward speed of
  // 0.5 to 2.2, the tumble of 1.5 to 3.5 rad/s and the spin about y between -1 and 1.
  for (float& v : r) v = dice.next_f32();
  const float a = kTau * r[0];
  const Body& b = w.physics.body(c.body);
  EXPECT_EQ(b.type, BodyType::Dynamic);
  EXPECT_NEAR(b.linvel.x, std::cos(a) * (0.5f + 1.7f * r[2]), 1e-5f);
  EXPECT_FLOAT_EQ(b.linvel.y, 4.0f + 2.5f * r[1]);
  EXPECT_NEAR(b.angvel.z, std::cos(a) * (1.5f + 2.0f * r[3]), 1e-5f);
  EXPECT_FLOAT_EQ(b.angvel.y, 2.0f * r[4] - 1.0f);
  // Equality here closes the replay: no draw is left over and none was skipped.
  EXPECT_EQ(w.rng, dice);
  const auto& plates = w.debris_pools[bodies::kPlates].items;
  EXPECT_EQ(std::count_if(plates.begin(), plates.end(), [](const bodies::Debris& d) { return d.life == 25.0f; }), 5);

  // Searches from the newest event backwards. At least one highlight must have been logged,
  // because the result is dereferenced directly.
  auto last_highlight = [&] {
    return *std::find_if(w.events.rbegin(), w.events.rend(),
                         [](const WorldEvent& v) { return v.kind() == event_kind::kHighlight; });
  };
  const WorldEvent e = last_highlight();
  EXPECT_EQ(e.kind(), event_kind::kHighlight);
  EXPECT_EQ(e.code(), highlight::kCarExplodes);
  EXPECT_NEAR(e.f32_at(12), q.y, 1e-4f);
  EXPECT_EQ(e.u32_at(20), 1u);

  // A wreck does not blow up again.
  const std::size_t events = w.events.size();
  cars::explode(w, 0);
  EXPECT_EQ(w.events.size(), events);

  // Chains: a neighbour within 9 m inside 3 s counts 2; later, 1 again.
  auto chain_of = [&](std::size_t i, double t) {
    w.time = t;
    w.cars.list[i].pos = w.cars.list[0].pos + Vec3{4.0f, 0.0f, 0.0f};
    cars::explode(w, i);
    return last_highlight().u32_at(20);
  };
  // 12.9 is 2.9 s after the first explosion and continues its chain; 16.0 is 3.1 s after the
  // second and starts afresh. The expired entries are dropped, which leaves one recent blast.
  EXPECT_EQ(chain_of(1, 12.9), 2u);
  EXPECT_EQ(chain_of(2, 16.0), 1u);
  EXPECT_EQ(w.cars.recent_blasts.size(), 1u);

  World v = with_cars(3);
  cars::explode_nearest(v, v.cars.list[2].pos.x, v.cars.list[2].pos.z);
  EXPECT_TRUE(v.cars.list[2].wrecked);
  EXPECT_FALSE(v.cars.list[0].wrecked || v.cars.list[1].wrecked);
}

}  // namespace
}  // namespace kor
