#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sim/fixtures/mech_yard.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

using test::hspeed;
float hdist(Vec3 a, float x, float z) { return std::hypot(a.x - x, a.z - z); }

struct TreeCase {
  const char* name;
  float girth;
  float speed;
  bool smashed;
  float keep;  // share of the speed kept by a smash
};

TEST(MechPushOut, TreesSlowOrBreak) {
  const TreeCase cases[] = {
      {"thick tree at 3 m/s holds", 20.0f, 3.0f, false, 0.0f},
      {"thick tree at 4 m/s breaks", 20.0f, 4.0f, true, 0.5f},
      {"thin tree at 1.5 m/s breaks", 10.0f, 1.5f, true, 0.72f},
  };
  for (const TreeCase& c : cases) {
    Yard y;
    const std::size_t tree = y.add_tree(0.0f, 6.0f, c.girth);
    Mech& m = y.add(0.0f, 0.0f);
    m.model = 0;
    m.speed = c.speed;
    m.vel = Vec3{0.0f, 0.0f, c.speed};
    const float reach = 1.92f + 0.55f;
    float closest = 100.0f;
    float after_smash = -1.0f;
    for (int k = 0; k < 240 && after_smash < 0.0f; ++k) {
      y.tick({moving(0.0f, 1.0f)});
      closest = std::min(closest, hdist(y.mechs[0].pos, 0.0f, 6.0f));
      if (y.trees.trees[tree].fallen) after_smash = hspeed(y.mechs[0]);
    }
    EXPECT_EQ(after_smash >= 0.0f, c.smashed) << c.name;
    if (c.smashed) {
      EXPECT_NEAR(after_smash, c.keep * c.speed, 0.02f * c.speed) << c.name;
      ASSERT_FALSE(y.trees.falling.empty()) << c.name;
      EXPECT_EQ(y.trees.falling.back().last_crushed, std::optional<std::uint32_t>(1u)) << c.name;
    } else {
      EXPECT_GT(closest, 0.85f * reach) << c.name;  // a soft push, a little each tick
      EXPECT_LT(closest, reach) << c.name;
    }
  }
}

TEST(MechPushOut, TowersKeepMechsOut) {
  Yard y;
  y.ground.towers.push_back(Circle{0.3f, 12.0f, 2.5f});
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  float closest = 100.0f;
  for (int k = 0; k < 300; ++k) {
    y.tick({moving(0.0f, 1.0f)});
    closest = std::min(closest, hdist(y.mechs[0].pos, 0.3f, 12.0f));
  }
  EXPECT_GT(closest, 2.5f + 2.04f - 0.11f);  // at most one tick's slide inside the rim
  EXPECT_GT(y.mechs[0].pos.z, 12.0f);         // it slid around
}

TEST(MechPushOut, MechsShareTheOverlap) {
  Yard y;
  y.add(0.0f, 0.0f, 0.0f, false, 0);
  y.add(3.08f, 0.0f, 0.0f, false, 0);  // 1 m inside the 4.08 m contact distance
  y.tick();
  EXPECT_NEAR(y.mechs[1].pos.x - y.mechs[0].pos.x, 4.08f, 1e-3f);
  EXPECT_NEAR(y.mechs[0].pos.x, -0.5f, 1e-3f);

  Yard t;
  t.add(0.0f, 0.0f, 0.0f, false, 0);
  t.add(1.8f, 0.0f, 0.0f, false, 5);  // a tether against a standard bot
  t.tick();
  EXPECT_EQ(t.mechs[0].pos.x, 0.0f);  // the tether does not push it
  EXPECT_GT(t.mechs[1].pos.x, 1.8f);  // it pushes the tether
}

// A tether walking at a trunk is held out at the trunk's radius + 0.42 m (less the one tick of
// walking that follows the push-out), and slips round it; the trunk stands across the cell
// border at x = 0 from where the tether starts.
TEST(MechPushOut, TetherKeepsOffTrunks) {
  Yard y;
  const std::size_t tree = y.add_tree(0.3f, 4.0f, 20.0f);
  y.add(-0.3f, 0.0f, 0.0f, false, 5);
  const float keep = trees::trunk_radius(y.trees, tree, 0.1f) + 0.42f;
  const float tick_walk = y.mechs[0].speed * kDt;
  float closest = 100.0f;
  for (int k = 0; k < 300; ++k) {
    y.tick({moving(0.0f, 1.0f)});
    closest = std::min(closest, hdist(y.mechs[0].pos, 0.3f, 4.0f));
  }
  EXPECT_GE(closest, keep - tick_walk - 1e-4f);
  EXPECT_LT(closest, keep);                   // it came right up to the trunk
  EXPECT_GT(y.mechs[0].pos.z, 4.0f + keep);  // and went on past it
}

TEST(MechPushOut, PositionStaysInTheSquare) {
  Yard y;
  Mech& m = y.add(238.0f, -238.0f);
  m.model = 0;
  y.run(200, {moving(1.0f, -1.0f)});
  EXPECT_EQ(y.mechs[0].pos.x, 240.0f);
  EXPECT_EQ(y.mechs[0].pos.z, -240.0f);
}

// A tall building of the city whose -z face has open ground in front of it.
std::optional<CityBox> open_front(const City& city) {
  const float any = -std::numeric_limits<float>::infinity();
  for (const CityBox& b : city.boxes) {
    if (b.building < 0 || !b.standing() || b.max.y < 12.0f || b.max.x - b.min.x < 12.0f) continue;
    const float cx = 0.5f * (b.min.x + b.max.x);
    if (std::fabs(cx) > 200.0f || std::fabs(b.min.z) > 200.0f) continue;
    if (!city::building_within(city, cx, b.min.z - 7.0f, 4.5f, any)) return b;
  }
  return std::nullopt;
}

TEST(MechPushOut, CityWallRecordsOneHardHit) {
  World w = built(Map::City);
  const std::optional<CityBox> box = open_front(*w.terrain.city);
  ASSERT_TRUE(box);
  const float cx = 0.5f * (box->min.x + box->max.x);
  w.place_player(cx, box->min.z - 7.0f, 0.0f);
  Mech& m = w.player();
  m.model = 0;
  m.speed = 5.0f;
  m.vel = Vec3{0.0f, 0.0f, 5.0f};
  w.terrain.city->impacts.clear();
  test::WorldLoop loop;
  for (int k = 0; k < 120; ++k) loop.tick(w, {moving(0.0f, 1.0f)});
  const std::vector<CityImpact>& hits = w.terrain.city->impacts;
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].strength, 0.4f + 1.25f + 0.3f, 0.02f);
  EXPECT_EQ(hits[0].normal, glm::vec3(0.0f, 0.0f, -1.0f));
  EXPECT_EQ(hits[0].damage, 1.0f);
  EXPECT_NEAR(hits[0].push, 5.0f, 0.05f);
  EXPECT_NEAR(hits[0].point.z, box->min.z, 0.05f);
  EXPECT_LT(w.player().pos.z, box->min.z - 2.0f);  // held outside the wall
}

// Through the tick the hit is taken by the impacts stage the same tick: the facade opens,
// bricks fly and the list is empty again for the next tick.
TEST(MechPushOut, AHardRunIntoAFacadeOpensItThroughTheTick) {
  World w = built(Map::City);
  const std::optional<CityBox> box = open_front(*w.terrain.city);
  ASSERT_TRUE(box);
  const float cx = 0.5f * (box->min.x + box->max.x);
  w.clear_enemies();
  w.player_control = 1;
  w.place_player(cx, box->min.z - 9.0f, 0.0f);
  Mech& m = w.player();
  m.speed = 9.0f;
  m.vel = Vec3{0.0f, 0.0f, 9.0f};
  const City& city = *w.terrain.city;
  const std::size_t panels = city.walls.damaged_panels.size();
  TickInput in;
  in.move_z = 1.0f;
  std::size_t hits = 0;
  for (int k = 0; k < 90; ++k) {
    const std::size_t events = w.events.size();
    w.step(in, 0.0f);
    EXPECT_TRUE(city.impacts.empty()) << "tick " << k;
    for (std::size_t e = events; e < w.events.size(); ++e) hits += w.events[e].kind() == 6;
  }
  EXPECT_GE(hits, 1u);
  EXPECT_GT(city.walls.damaged_panels.size(), panels) << "the facade opened";
  EXPECT_FALSE(w.debris_pools[bodies::kBricks].items.empty());
}

TEST(MechPushOut, WalkingOffARoofFallsAndLands) {
  World w = built(Map::City);
  const std::optional<CityBox> box = open_front(*w.terrain.city);
  ASSERT_TRUE(box);
  w.terrain.roof_ground = true;
  Mech& m = w.player();
  const float cx = 0.5f * (box->min.x + box->max.x), cz = 0.5f * (box->min.z + box->max.z);
  w.place_player(cx, cz, kPi);  // facing -z, toward the open front
  m.model = 0;
  m.jets = true;
  const float top = box->max.y;
  m.pos.y = top;
  m.body_height = top + 4.3f;
  for (Foot& f : m.feet) f.planted.y = f.drawn.y = top;
  test::WorldLoop loop;
  bool fell = false;
  std::optional<MechLanding> landing;
  for (int k = 0; k < 600 && !landing; ++k) {
    loop.tick(w, {moving(0.0f, -1.0f)});
    fell = fell || w.player().airborne;
    if (w.player().landing) landing = w.player().landing;
    if (!fell) {
      EXPECT_NEAR(w.player().pos.y, top, 1e-3f);  // walking on the roof
    }
  }
  EXPECT_TRUE(fell);
  ASSERT_TRUE(landing);
  EXPECT_GT(landing->impact_speed, std::sqrt(2.0f * 20.0f * (top - 2.0f)) * 0.8f);
  EXPECT_NEAR(w.player().pos.y, w.terrain.height(w.player().pos.x, w.player().pos.z), 0.05f);
  EXPECT_LT(w.player().pos.z, box->min.z);
}

TEST(MechPushOut, SoftSandSlows) {
  Yard y;
  y.sand = Sand::make(0.0f, 0.0f, 0.62f);
  y.sand->soft_spots.push_back(Sand::SoftSpot{0.0f, 0.0f, 60.0f, 0.0f});
  Mech& m = y.add(0.0f, -5.0f);
  m.model = 0;
  y.run(300, {moving(0.0f, 0.1f)});  // creep into the soft middle
  EXPECT_NEAR(hspeed(y.mechs[0]), 0.1f * 6.4f * (1.0f - 0.62f), 0.01f);
  EXPECT_NEAR(y.mechs[0].zone_time, 4.0f, 1e-4f);
  Mech& heavy = y.mechs[0];
  heavy.mass = 1.5f;  // a full soft factor of 1.5 floors the share at 0.25
  y.run(300, {moving(0.0f, 0.1f)});
  EXPECT_NEAR(hspeed(y.mechs[0]), 0.1f * 6.4f * 0.25f, 0.01f);
}

}  // namespace
}  // namespace kor
