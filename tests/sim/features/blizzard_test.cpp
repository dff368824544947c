#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "sim/features/ice.h"
#include "sim/control/bots.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port_live.h"
#include "sim/maps/volcano.h"

namespace kor {
namespace {

// Across the front axis: points along it share the front's density.
constexpr float kAcrossX = 0.57077104f, kAcrossZ = 0.82110924f;

// A lake world with only the player at the origin, at world time 100 s.
World lake_at_100() {
  World w = built(Map::Lake);
  w.clear_enemies();
  w.run_phase = RunPhase::Idle;
  w.time = 100.0;
  w.player().pos = Vec3{0.0f};
  w.camera_target = Vec3{0.0f};
  return w;
}

// Covers the origin (and 60 m around it) with the blizzard's dense band.
void full_blizzard(World& w) {
  w.ice->front = StormFront{1, 90.0f, 200.0f - 90.0f, 500.0f, 1, 1};
  ASSERT_EQ(w.ice->front.density_at(0.0f, 0.0f, 100.0f), 1.0f);
}

TEST(Blizzard, ArmsForTheWaveOnTheLake) {
  World w = lake_at_100();
  w.run_phase = RunPhase::Wave;
  w.wave = 2;
  ice::blizzard_update(w);
  EXPECT_TRUE(w.ice->front.active());
  EXPECT_EQ(w.ice->front.wave, 2u);
  EXPECT_EQ(w.weather_front(), &w.ice->front);
  EXPECT_EQ(built(Map::Desert).weather_front(), &built(Map::Desert).desert->storm);
  EXPECT_EQ(built(Map::Valley).weather_front(), nullptr);
}

TEST(Blizzard, CountsAsTheStormInTheWorldStats) {
  World w = lake_at_100();
  EXPECT_EQ(w.stats().storm, 0);
  full_blizzard(w);
  EXPECT_EQ(w.stats().storm, 1);
  w.ice->front.flags = 0;
  EXPECT_EQ(w.stats().storm, 0);
}

TEST(Blizzard, TracksLastLessInTheStorm) {
  struct Case {
    bool storm;
    float age;
    bool kept;
  };
  for (const Case c : {Case{false, 89.9f, true}, Case{false, 90.1f, false}, Case{true, 24.9f, true},
                       Case{true, 25.1f, false}}) {
    World w = lake_at_100();
    if (c.storm) full_blizzard(w);
    w.ice->tracks = {{50.0f, 0.0f, 100.0f - c.age}, {40.0f, 0.0f, 99.0f}};
    ice::blizzard_update(w);
    ASSERT_EQ(w.ice->tracks.size(), c.kept ? 3u : 2u) << c.age;
    EXPECT_EQ(w.ice->tracks.back(), (TrackPoint{0.0f, 0.0f, 100.0f}));
  }

  // A standing player adds nothing; a player 2 m on does; a dead one never.
  World w = lake_at_100();
  ice::blizzard_update(w);
  ice::blizzard_update(w);
  EXPECT_EQ(w.ice->tracks.size(), 1u);
  w.player().pos.x = 2.0f;
  ice::blizzard_update(w);
  EXPECT_EQ(w.ice->tracks.size(), 1u);
  w.player().pos.x = 2.01f;
  ice::blizzard_update(w);
  EXPECT_EQ(w.ice->tracks.size(), 2u);
  w.player().alive = false;
  w.player().pos.x = 30.0f;
  w.time = 195.0;
  ice::blizzard_update(w);
  EXPECT_TRUE(w.ice->tracks.empty());

  // At most 400 points, the oldest dropped.
  World full = lake_at_100();
  for (int n = 0; n < 400; ++n) full.ice->tracks.push_back({10.0f, 0.0f, 99.0f + 0.001f * static_cast<float>(n)});
  ice::blizzard_update(full);
  EXPECT_EQ(full.ice->tracks.size(), Ice::kMaxTracks);
  EXPECT_EQ(full.ice->tracks.front().time, 99.0f + 0.001f);
}

TEST(Blizzard, BotsSightThePlayerAtShortRangeInTheStorm) {
  struct Case {
    BotKind kind;
    float distance;
    bool storm;
    bool seen;
  };
  const Case cases[] = {
      {BotKind::Standard, 91.9f, false, true}, {BotKind::Standard, 92.1f, false, false},
      {BotKind::Heavy, 41.3f, true, true},     {BotKind::Heavy, 41.5f, true, false},
      {BotKind::Spotter, 300.0f, true, true},  {BotKind::Tether, 5.0f, false, false},
  };
  for (const Case& c : cases) {
    World w = lake_at_100();
    if (c.storm) full_blizzard(w);
    w.spawn_mech(c.kind, 0.0f, 0.0f, 0.0f, false, 1.0f, 100.0f);
    w.mechs.back().pos = Vec3{c.distance * kAcrossX, 0.0f, c.distance * kAcrossZ};
    w.player().pos.y = 0.0f;
    ice::blizzard_update(w);
    const bool seen = w.ice->last_seen.time == 100.0f;
    EXPECT_EQ(seen, c.seen) << static_cast<int>(c.kind) << " " << c.distance;
    if (!seen) {
      EXPECT_EQ(w.ice->last_seen, Sighting{});
    }
  }
  // A dense drifting cloud between them hides the player from a bot in plain range.
  {
    World w = lake_at_100();
    w.spawn_mech(BotKind::Standard, 0.0f, 0.0f, 0.0f, false, 1.0f, 100.0f);
    w.mechs.back().pos = Vec3{40.0f * kAcrossX, 0.0f, 40.0f * kAcrossZ};
    w.player().pos = Vec3{0.0f};
    volcano::AshCloud cloud;
    cloud.start_x = 20.0f * kAcrossX;
    cloud.start_z = 20.0f * kAcrossZ;
    cloud.born = 80.0f;  // full grown
    cloud.life = 200.0f;
    cloud.radius = 10.0f;
    cloud.base_y = -0.4675f * 11.2f;  // its centre on the line
    w.volcano.emplace().clouds.push_back(cloud);
    ice::blizzard_update(w);
    EXPECT_EQ(w.ice->last_seen, Sighting{}) << "behind the cloud";
    w.volcano->clouds.front().start_x += 40.0f;  // drifted off the line
    ice::blizzard_update(w);
    EXPECT_EQ(w.ice->last_seen.time, 100.0f);
  }
  // A dead bot sees nothing.
  World w = lake_at_100();
  w.spawn_mech(BotKind::Spotter, 0.0f, 0.0f, 0.0f, false, 1.0f, 32.0f);
  w.mechs.back().alive = false;
  ice::blizzard_update(w);
  EXPECT_EQ(w.ice->last_seen, Sighting{});
}

// A bot that lost the player in the blizzard follows the newest footprint near it that is at
// most 5 s older than the last sighting, else that sighting; port::bot_goal asks the same.
TEST(Blizzard, BotsWhoLostThePlayerFollowHisTracks) {
  const Vec3 mark{5.0f, 0.3f, 5.0f};
  struct Case {
    const char* name;
    bool storm = true;
    float distance = 60.0f;  // from the player, across the front
    float mark_time = 98.0f;
    std::vector<std::array<float, 3>> tracks;  // offsets x, z from the bot, and time; oldest first
    std::optional<std::array<float, 2>> want;  // offset of the footprint; none: the mark
    bool none = false;                         // no goal at all
  };
  const Case cases[] = {
      {"the newest near enough and recent enough", true, 60.0f, 98.0f,
       {{5, 0, 93.5f}, {40, 0, 97.0f}, {-10, 0, 92.9f}}, std::array{5.0f, 0.0f}},
      {"of two that qualify the newer", true, 60.0f, 98.0f, {{5, 0, 96.0f}, {0, 7, 97.0f}}, std::array{0.0f, 7.0f}},
      {"newer than the mark counts", true, 60.0f, 98.0f, {{0, 3, 99.5f}}, std::array{0.0f, 3.0f}},
      {"exactly 5 s older", true, 60.0f, 98.0f, {{3, 0, 93.0f}}, std::array{3.0f, 0.0f}},
      {"29.9 m away", true, 60.0f, 98.0f, {{29.9f, 0, 97.0f}}, std::array{29.9f, 0.0f}},
      {"30.1 m away: the mark", true, 60.0f, 98.0f, {{30.1f, 0, 97.0f}}, std::nullopt},
      {"5.1 s older: the mark", true, 60.0f, 98.0f, {{3, 0, 92.9f}}, std::nullopt},
      {"no tracks: the mark", true, 60.0f, 98.0f, {}, std::nullopt},
      {"no storm", false, 60.0f, 98.0f, {{5, 0, 97.0f}}, std::nullopt, true},
      {"within the storm's sight", true, 41.0f, 98.0f, {{5, 0, 97.0f}}, std::nullopt, true},
      {"seen less than 1 s ago", true, 60.0f, 99.2f, {{5, 0, 97.0f}}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    World w = lake_at_100();
    if (c.storm) full_blizzard(w);
    w.spawn_mech(BotKind::Standard, 0.0f, 0.0f, 0.0f, false, 1.0f, 100.0f);
    const Vec3 b{c.distance * kAcrossX, 0.0f, c.distance * kAcrossZ};
    w.mechs.back().pos = b;
    w.ice->last_seen = Sighting{mark, c.mark_time};
    w.ice->tracks.clear();
    for (const auto& t : c.tracks) w.ice->tracks.push_back({b.x + t[0], b.z + t[1], t[2]});
    const std::size_t bot = w.mechs.size() - 1;
    const std::optional<Vec3> goal = world::track_goal(w, bot);
    if (c.none) {
      EXPECT_FALSE(goal) << c.name;
      continue;
    }
    const Vec3 want = c.want ? Vec3{b.x + (*c.want)[0], 0.0f, b.z + (*c.want)[1]} : mark;
    ASSERT_TRUE(goal) << c.name;
    EXPECT_EQ(*goal, want) << c.name;
    EXPECT_EQ(port::bot_goal(w, bot), want) << c.name;
  }
  // Off the lake there is no blizzard to lose the player in.
  World valley = built(Map::Valley);
  valley.spawn_mech(BotKind::Standard, 60.0f, 0.0f, 0.0f, false, 1.0f, 100.0f);
  EXPECT_FALSE(world::track_goal(valley, valley.mechs.size() - 1));
}

TEST(Blizzard, SnowPuffsByDensityAndDetail) {
  // Without a front at detail 2: k = 0.15 x 0.9 = 0.135, a puff on that share of ticks.
  World w = lake_at_100();
  w.detail = 2;
  Pcg32 g = w.ice->puff_rng;
  std::size_t expected = 0;
  for (int n = 0; n < 1000; ++n) {
    if (g.next_f32() < 0.15f * 0.9f) {
      ++expected;
      for (int d = 0; d < 9; ++d) g.next_u32();
    }
    ice::blizzard_update(w);
  }
  EXPECT_EQ(w.fx.billow.particles.size(), expected);
  EXPECT_EQ(w.ice->puff_rng, g);
  EXPECT_GT(expected, 100u);
  EXPECT_LT(expected, 170u);

  // In the full storm at detail 4, k = 1.45 x 2 = 2.9: two or three a tick.
  World storm = lake_at_100();
  full_blizzard(storm);
  storm.detail = 9;
  for (int n = 0; n < 50; ++n) {
    const std::size_t before = storm.fx.billow.particles.size();
    ice::blizzard_update(storm);
    const std::size_t added = storm.fx.billow.particles.size() - before;
    EXPECT_TRUE(added == 2 || added == 3) << added;
  }
}

TEST(Blizzard, SnowFillsInOnceASecondInADenseFront) {
  struct Case {
    bool active;
    float density;
    bool fills;
  };
  for (const Case c : {Case{true, 1.0f, true}, Case{true, 0.04f, false}, Case{false, 1.0f, false}}) {
    World w = lake_at_100();
    full_blizzard(w);
    // The band's leading soft edge over the camera target gives the density.
    w.ice->front.offset = 28.0f * c.density - 90.0f;
    if (!c.active) w.ice->front.flags = 0;
    w.sand->depth[5] = -1.0f;
    w.sand->dirty.reset();
    w.sand->footfalls.push_back({1.0f, 2.0f, 0.5f});
    w.fx.scorch.entries[0] = {1.0f, 2.0f, 3.0f, 0.5f};
    w.fx.scorch.entries[1] = {1.0f, 2.0f, 3.0f, 0.021f};
    int ticks = 0;
    while (ticks < 70) {
      ++ticks;
      ice::blizzard_update(w);
      if (w.ice->fill_timer == 0.0f) break;
    }
    EXPECT_NEAR(ticks, 60, 1);
    EXPECT_TRUE(w.sand->footfalls.empty());
    const float e = static_cast<float>(ticks) * kDt;
    const float d = w.ice->front.density_at(0.0f, 0.0f, 100.0f);
    const float k = c.fills ? std::exp(-d * e / 9.0f) : 1.0f;
    EXPECT_NEAR(w.sand->depth[5], -k, 1e-4f) << c.density;
    EXPECT_EQ(w.sand->dirty.has_value(), c.fills);
    EXPECT_NEAR(w.fx.scorch.entries[0][3], 0.5f * k, 1e-4f);
    EXPECT_EQ(w.fx.scorch.entries[1][3], c.fills ? 0.0f : 0.021f);
  }
}

}  // namespace
}  // namespace kor
