// The dark-yard scene staged for scripted shots: the lamps around the player and the point
// ahead go out, and a cool bot waits at that point facing the player.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port_live.h"

namespace kor {
namespace {

float flat(Vec3 a, float x, float z) { return std::hypot(a.x - x, a.z - z); }

TEST(PortStaging, TheLampsNearbyGoOutAndABotWaitsAhead) {
  World w = built(Map::Port);
  w.clear_enemies();
  w.mechs.resize(1);
  Mech& p = w.player();
  p.heat = 0.7f;
  const Vec3 at = p.pos;
  const float h = p.heading;
  const float ax = at.x + std::sin(h) * 85.0f, az = at.z + std::cos(h) * 85.0f;
  std::size_t far_on = 0;
  for (const Lamp& l : w.port->lamps)
    if (l.on && flat(l.pos, at.x, at.z) > 145.0f && flat(l.pos, ax, az) > 60.0f) ++far_on;

  const auto [staged, index] = port::clear_ahead(w, 85.0f);
  ASSERT_TRUE(staged);
  ASSERT_EQ(index, w.mechs.size() - 1);
  std::size_t still_on = 0;
  for (const Lamp& l : w.port->lamps) {
    const bool near = flat(l.pos, at.x, at.z) <= 145.0f || flat(l.pos, ax, az) <= 60.0f;
    EXPECT_FALSE(near && l.on) << l.pos.x << " " << l.pos.z;
    still_on += l.on ? 1 : 0;
  }
  EXPECT_EQ(still_on, far_on);  // lamps further off keep burning

  const Mech& bot = w.mechs[index];
  EXPECT_EQ(bot.kind, BotKind::Standard);
  EXPECT_NEAR(bot.pos.x, ax, 1e-3f);
  EXPECT_NEAR(bot.pos.z, az, 1e-3f);
  const float facing = std::atan2(at.x - ax, at.z - az);
  EXPECT_FLOAT_EQ(bot.heading, facing);
  EXPECT_FLOAT_EQ(bot.legs_yaw, facing);
  ASSERT_TRUE(bot.role.has_value());
  EXPECT_EQ(bot.role->pause, 1.0e9f);
  EXPECT_EQ(bot.heat, 0.0f);
  EXPECT_EQ(bot.since_shot, 0.0f);
  EXPECT_EQ(w.player().heat, 0.0f);

  // Once the knocked-out lamps have flickered out, no light reaches the bot.
  for (int t = 0; t < 40; ++t) w.step(TickInput{}, 0.0f);
  EXPECT_EQ(port::light_at(*w.port, w.mechs[index].pos), 0.0f);
}

// From a start by the quay the crane and ship floodlights are in reach; no knock puts them out,
// so the staging passes them over and still finishes.
TEST(PortStaging, LampsThatCannotGoOutAreLeftBurning) {
  struct Case {
    float x, z, heading;
  };
  for (const Case& c : {Case{-40.0f, -120.0f, kPi}, Case{50.0f, -140.0f, 0.0f}, Case{-130.0f, -100.0f, 0.5f * kPi}}) {
    World w = built(Map::Port);
    w.clear_enemies();
    w.mechs.resize(1);
    w.place_player(c.x, c.z, c.heading);
    const Vec3 at = w.player().pos;
    const float h = w.player().heading;
    const float ax = at.x + std::sin(h) * 85.0f, az = at.z + std::cos(h) * 85.0f;
    const auto near = [&](const Lamp& l) { return flat(l.pos, at.x, at.z) <= 145.0f || flat(l.pos, ax, az) <= 60.0f; };
    std::vector<bool> lasting;
    for (const Lamp& l : w.port->lamps) lasting.push_back(near(l) && l.health > 1.0e6f);
    ASSERT_NE(std::find(lasting.begin(), lasting.end(), true), lasting.end())
        << "a floodlight in reach from " << c.x << ", " << c.z;
    const auto [staged, index] = port::clear_ahead(w, 85.0f);
    ASSERT_TRUE(staged);
    EXPECT_EQ(index, w.mechs.size() - 1);
    for (std::size_t i = 0; i < lasting.size(); ++i) {
      const Lamp& l = w.port->lamps[i];
      if (!near(l)) continue;
      EXPECT_EQ(l.on, lasting[i]) << l.pos.x << " " << l.pos.z;
    }
  }
}

TEST(PortStaging, NothingIsStagedOffThePort) {
  World w = built(Map::Valley);
  const std::size_t mechs = w.mechs.size();
  EXPECT_EQ(port::clear_ahead(w, 85.0f), (std::pair<bool, std::size_t>{false, 0}));
  EXPECT_EQ(w.mechs.size(), mechs);
}

}  // namespace
}  // namespace kor
