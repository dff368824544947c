#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/city/city.h"
#include "sim/mech/obstacles.h"
#include "sim/core/world.h"
#include "sim/fixtures/bot_control.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::add_bot;
using test::same;
using test::walking;

// A bot 5 m short of the first sand circle's clearance, walking (0, 1) straight at its centre.
struct SandScene {
  World w = built(Map::Desert);
  std::size_t bot = 0;
  SandScene(BotKind kind, std::uint8_t alert) {
    const Sand::SoftSpot s = w.sand->soft_spots.at(0);
    bot = add_bot(w, kind, 200, s.x, s.z - (1.2f * s.radius + 2.4f + 5.0f), alert);
  }
  const Mech& mech() const { return w.mechs[bot]; }
};

TEST(GroundEffects, SpottersAndTethersPassUnchanged) {
  const MechControl c = walking(0.0f, 1.0f);
  for (BotKind kind : {BotKind::Spotter, BotKind::Tether, BotKind::Standard}) {
    SCOPED_TRACE(static_cast<int>(kind));
    const bool passes = kind != BotKind::Standard;
    // In the crater's lava lake.
    World v = built(Map::Volcano);
    const std::size_t i = add_bot(v, kind, 200, volcano::kCrater.x, volcano::kCrater.z);
    EXPECT_EQ(same(v.ground_effects(i, c), c), passes);
    // Heading into a sand circle.
    const SandScene s(kind, 0);
    EXPECT_EQ(same(s.w.ground_effects(s.bot, c), c), passes);
  }
}

TEST(GroundEffects, SandCircles) {
  struct Case {
    const char* name;
    std::uint8_t alert;
    bool player_ahead;  // else the player stands off to the side
    bool bent;
  };
  const Case cases[] = {
      {"engaged, walking at the player", 1, true, false},
      {"roaming, walking at the player", 0, true, true},
      {"engaged, walking past the player", 1, false, true},
  };
  const MechControl c = walking(0.0f, 1.5f);
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    SandScene s(BotKind::Standard, t.alert);
    const Vec3 p = s.mech().pos;
    s.w.player().pos = t.player_ahead ? Vec3{p.x, p.y, p.z + 60.0f} : Vec3{p.x + 60.0f, p.y, p.z};
    const MechControl r = s.w.ground_effects(s.bot, c);
    if (!t.bent) {
      EXPECT_TRUE(same(r, c));
      continue;
    }
    std::vector<ObstacleCircle> circles;
    for (const Sand::SoftSpot& o : s.w.sand->soft_spots) circles.push_back({o.x, o.z, o.radius, o.phase});
    const obstacles::Velocity v = obstacles::steer_around(circles, p.x, p.z, c.move.x, c.move.z);
    EXPECT_EQ(r.move.x, v.x);
    EXPECT_EQ(r.move.z, v.z);
    EXPECT_GT(std::fabs(r.move.x), 1.0f);  // a hard turn
    EXPECT_NEAR(std::hypot(r.move.x, r.move.z), 1.5f, 1e-5f);
    EXPECT_EQ(r.fire, 1);
    EXPECT_EQ(r.dodge, 1);
  }
  // The lake's snow window has no circles.
  World lake = built(Map::Lake);
  ASSERT_TRUE(lake.sand);
  const std::size_t i = add_bot(lake, BotKind::Standard, 200, 100.0f, 100.0f);
  EXPECT_TRUE(same(lake.ground_effects(i, c), c));
}

TEST(GroundEffects, CarTurnsStopShortOfBuildings) {
  const World& city = built(Map::City);
  const City& c = *city.terrain.city;
  // A building's west face with open ground 4 m west of it.
  const CityBox* face = nullptr;
  float z = 0.0f;
  for (const CityBox& b : c.boxes) {
    z = 0.5f * (b.min.z + b.max.z);
    if (b.building >= 0 && b.standing() && b.max.y > 6.0f && b.max.z - b.min.z > 8.0f &&
        !city::building_within(c, b.min.x - 4.0f, z, 2.2f, -INFINITY)) {
      face = &b;
      break;
    }
  }
  ASSERT_NE(face, nullptr);
  Mech m = city.mechs[0];
  struct Case {
    float back;  // metres west of the wall
    XzPoint turned;
    float size;
    bool clear;
  };
  const Case cases[] = {
      {2.5f, {1.0f, 0.0f}, 1.0f, false},   // 1.5 m on lies 1 m from the wall, inside 0.9 x 2.4
      {3.5f, {1.0f, 0.0f}, 1.0f, false},   // 2 m from the wall: still inside 2.16
      {2.5f, {1.0f, 0.0f}, 0.45f, true},   // a small walker fits: 0.972 m
      {2.5f, {-1.0f, 0.0f}, 1.0f, true},   // away from the wall
  };
  for (const Case& t : cases) {
    m.pos = Vec3{face->min.x - t.back, 2.0f, z};
    m.size = t.size;
    EXPECT_EQ(world::car_turn_clear(city.terrain, m, t.turned), t.clear) << t.back << " " << t.size;
  }
  // Without a city every turn is taken.
  EXPECT_TRUE(world::car_turn_clear(built(Map::Valley).terrain, m, {1.0f, 0.0f}));
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// An engaged bot walking at the player with a parked car in between still turns for the car.
TEST(GroundEffects, ParkedCarsBendEvenAChargingBot) {
  World w = built(Map::City);
  ASSERT_FALSE(w.cars.list.empty());
  bool seen = false;
  for (const Car& car : w.cars.list) {
    const Vec3 c = cars::centre(car);
    const std::size_t i = test::add_bot(w, BotKind::Standard, 300, c.x, c.z - 4.0f, 1);
    w.player().pos = {c.x, w.player().pos.y, c.z + 30.0f};
    const MechControl in = test::walking(0.0f, 1.0f);
    const glm::vec2 turned = cars::steer_around(w.cars.list, w.mechs[i].pos, {0.0f, 1.0f});
    const MechControl out = w.ground_effects(i, in);
    const bool clear = world::car_turn_clear(w.terrain, w.mechs[i], {turned.x, turned.y});
    w.mechs.pop_back();
    if (turned == glm::vec2(0.0f, 1.0f) || !clear) {
      EXPECT_EQ(out.move.z, 1.0f);
      continue;
    }
    EXPECT_EQ(out.move.x, turned.x);
    EXPECT_EQ(out.move.z, turned.y);
    seen = true;
    break;
  }
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace kor
