/*
 * Runs world::weather_stage on copies of the cached desert world and reads the results back from
 * the world itself: particles in fx.billow, entries in events, and the desert and sand records.
 * Each particle effect is told from the others by its exact colour. A test starts from
 * quiet_desert, changes the wind, storm, ground or player, then runs the stage. Where one call's
 * output matters, the lists are cleared first, so earlier entries are not counted again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/weather/weather_stage.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

std::size_t count_colour(const World& w, Vec3 colour) {
  return static_cast<std::size_t>(std::count_if(w.fx.billow.particles.begin(), w.fx.billow.particles.end(),
                                                [&](const fx::Particle& p) { return p.color == colour; }));
}

// These have to equal the stage's own colours exactly, since count_colour compares with ==; a
// shade changed on one side only makes the counts read 0.
constexpr Vec3 kDust{0.8f, 0.68f, 0.5f};
constexpr Vec3 kDirt{0.62f, 0.48f, 0.32f};
constexpr Vec3 kSandKick{0.74f, 0.62f, 0.45f};
constexpr Vec3 kBeacon{1.5f, 6.0f, 4.5f};
constexpr Vec3 kSparkle{1.0f, 5.0f, 3.6f};

World quiet_desert() {
  World w = built(Map::Desert);
  w.clear_enemies();
  w.run_phase = RunPhase::Idle;
  w.player_control = 1;
  return w;
}

std::size_t count_notice(const World& w, std::uint8_t code) {
  return static_cast<std::size_t>(std::count_if(w.events.begin(), w.events.end(), [&](const WorldEvent& e) {
    return e.kind() == event_kind::kNotice && e.code() == code;
  }));
}

TEST(WeatherStage, DustRisesOffRidgesInStrongWind) {
  struct Case {
    float wind;
    bool flat;
    bool dust;
  };
  // Wind of 4.1 over the same ridges raises nothing, so the threshold lies above it. Wind of 12
  // over level ground raises nothing either: strong wind and uneven ground are both needed.
  for (const Case c : {Case{12.0f, false, true}, Case{4.1f, false, false}, Case{12.0f, true, false}}) {
    World w = quiet_desert();
    w.air.base_wind = {c.wind, 0.0f};
    if (c.flat) {
      terrain::Layer& h = w.terrain.write_layer(terrain::kHeight);
      std::fill(h.begin(), h.end(), 3.0f);
    }
    for (int n = 0; n < 60; ++n) world::weather_stage(w);
    EXPECT_EQ(count_colour(w, kDust) > 0, c.dust) << c.wind;
    for (const fx::Particle& p : w.fx.billow.particles) {
      if (p.color != kDust) continue;
      // Dust drifts at 0.8 of the wind, so 12 gives 9.6 along x, with a fixed rise of 0.32.
      EXPECT_EQ(p.velocity, (Vec3{0.8f * c.wind, 0.32f, 0.0f}));
      EXPECT_EQ(p.position.y, w.terrain.height(p.position.x, p.position.z) + 0.3f);
      EXPECT_LE(std::fabs(p.position.x - w.camera_target.x), 55.0f);
    }
  }
}

TEST(WeatherStage, StormDirtByDetail) {
  // Per tick in a fully dense storm: 0 or 1 at detail 0, always 2 at detail 4 and up.
  for (const std::uint8_t detail : {0, 4, 7}) {
    World w = quiet_desert();
    w.air.base_wind = {0.0f, 0.0f};
    w.detail = detail;
    // The lead starts at 200 at time -10 and moves 9 per second, so at time 0 the band reaches
    // from 200 + 90 = 290 back to 290 - 600 = -310. The camera target must lie well inside it,
    // past the soft edge, which the assertion confirms.
    w.desert->storm = StormFront{1, -10.0f, 200.0f, 600.0f, 1, 1};
    ASSERT_EQ(w.desert->storm.density_at(w.camera_target.x, w.camera_target.z, 0.0f), 1.0f);
    std::size_t total = 0;
    for (int n = 0; n < 300; ++n) {
      w.fx.billow.particles.clear();
      world::weather_stage(w);
      const std::size_t puffs = count_colour(w, kDirt);
      total += puffs;
      if (detail == 0) {
        ASSERT_LE(puffs, 1u);
      } else {
        ASSERT_EQ(puffs, 2u);
      }
      for (const fx::Particle& p : w.fx.billow.particles) {
        if (p.color != kDirt) continue;
        // Dirt flies along the storm's axis, so dividing the x part by the axis's x part gives
        // back the speed along it.
        const float s = p.velocity.x / StormFront::kAxisX;
        EXPECT_TRUE(s >= 9.0f && s < 15.0f) << s;
        EXPECT_EQ(p.velocity.y, 0.3f);
        EXPECT_GE(p.position.y, w.terrain.height(p.position.x, p.position.z) + 0.3f);
      }
    }
    if (detail == 0) {
      // Over 300 ticks these bounds allow an average between 0.2 and 0.4 puffs a tick.
      EXPECT_GT(total, 60u);
      EXPECT_LT(total, 120u);
    }
  }
}

TEST(WeatherStage, SlidingSandKicksUpWhereItSlid) {
  World w = quiet_desert();
  w.air.base_wind = {0.0f, 0.0f};
  w.sand->crater(w.camera_target.x, w.camera_target.z, 1.5f, 0.8f);
  std::size_t kicked = 0;
  for (int n = 0; n < 60; ++n) {
    w.fx.billow.particles.clear();
    world::weather_stage(w);
    for (const fx::Particle& p : w.fx.billow.particles) {
      if (p.color != kSandKick) continue;
      ++kicked;
      // A puff takes its x and z unchanged from a slide, so exact float equality is meant. The
      // slides must be read after the same call that made the puffs.
      const auto at = std::find_if(w.sand->slides.begin(), w.sand->slides.end(), [&](const Sand::Slide& s) {
        return s.x == p.position.x && s.z == p.position.z;
      });
      ASSERT_NE(at, w.sand->slides.end());
      EXPECT_EQ(p.position.y, w.terrain.height(at->x, at->z) + w.sand->depth_at(at->x, at->z) + 0.05f);
      EXPECT_EQ(p.size, 0.2f);
      EXPECT_EQ(p.alpha, 0.25f);
    }
  }
  EXPECT_GT(kicked, 0u);
}

TEST(WeatherStage, FootfallsOnSteepGroundSettleTheSand) {
  World w = quiet_desert();
  // A ramp rising 2 m per metre along x everywhere.
  terrain::Layer& h = w.terrain.write_layer(terrain::kHeight);
  constexpr auto n = static_cast<std::size_t>(terrain::kGrid);
  // Grid points are 1.25 m apart, so 2.5 more height per point makes the slope of 2.
  for (std::size_t j = 0; j < n; ++j)
    for (std::size_t i = 0; i < n; ++i) h[j * n + i] = 2.5f * static_cast<float>(i);
  w.desert->settle.clear();
  // Two of these four leave a region to settle, one in mid-map and one at the low x edge; the
  // other two add nothing. The list is emptied whichever way each one goes.
  w.sand->footfalls = {{0.0f, 0.0f, 1.0f}, {-259.5f, 0.0f, 0.5f}, {-262.0f, 0.0f, 0.5f}, {500.0f, 0.0f, 1.0f}};
  world::weather_stage(w);
  EXPECT_TRUE(w.sand->footfalls.empty());
  ASSERT_EQ(w.desert->settle.size(), 2u);
  EXPECT_EQ(w.desert->settle[0].min_i, 205u);
  EXPECT_EQ(w.desert->settle[0].max_i, 210u);
  EXPECT_EQ(w.desert->settle[0].min_j, 205u);
  EXPECT_EQ(w.desert->settle[0].max_j, 210u);
  EXPECT_EQ(w.desert->settle[0].timer, 0.6f);
  EXPECT_EQ(w.desert->settle[1].min_i, 1u);  // clamped at the map's edge
  EXPECT_EQ(w.desert->settle[1].max_i, 2u);

  // On flat ground nothing slides.
  World flat = quiet_desert();
  terrain::Layer& g = flat.terrain.write_layer(terrain::kHeight);
  std::fill(g.begin(), g.end(), 1.0f);
  flat.desert->settle.clear();
  flat.sand->footfalls = {{0.0f, 0.0f, 1.0f}};
  world::weather_stage(flat);
  EXPECT_TRUE(flat.desert->settle.empty());
  EXPECT_TRUE(flat.sand->footfalls.empty());
}

TEST(WeatherStage, DesertGroundMovesAndTheFrontArms) {
  World w = quiet_desert();
  w.run_phase = RunPhase::Wave;
  w.wave = 2;
  desert::crater(*w.desert, w.terrain, 10.0f, 10.0f, 3.0f, 1.5f);
  desert::queue_settle(*w.desert, 10.0f, 10.0f, 3.0f, 1.0f);
  // Digging and queueing may already have marked the height field, so the flag is lowered here and
  // can be raised again only by the stage.
  w.terrain.heightfield_dirty = false;
  world::weather_stage(w);
  EXPECT_TRUE(w.terrain.heightfield_dirty);
  EXPECT_TRUE(w.desert->storm.active());
  EXPECT_EQ(w.desert->storm.wave, 2u);
}

TEST(WeatherStage, CachesAnnouncedOnceAndCollectedTogether) {
  World w = quiet_desert();
  ASSERT_GE(w.desert->props.size(), 2u);
  w.air.base_wind = {0.0f, 0.0f};
  Mech& p = w.player();
  DesertProp& a = w.desert->props[0];
  DesertProp& b = w.desert->props[1];
  b.x = a.x + 300.0f;
  p.pos = Vec3{a.x + 20.0f, p.pos.y, a.z};
  world::weather_stage(w);
  EXPECT_EQ(a.announced, 1);
  ASSERT_EQ(count_notice(w, notice::kCacheApproached), 1u);
  const auto ann = std::find_if(w.events.begin(), w.events.end(), [](const WorldEvent& e) { return e.code() == 16; });
  EXPECT_EQ(ann->f32_at(8), a.x);
  EXPECT_EQ(ann->f32_at(12), a.y);
  EXPECT_EQ(ann->f32_at(16), a.z);
  // Away and back: no second notice.
  p.pos.x = a.x + 200.0f;
  world::weather_stage(w);
  p.pos.x = a.x + 20.0f;
  w.events.clear();
  world::weather_stage(w);
  EXPECT_EQ(count_notice(w, notice::kCacheApproached), 0u);

  // Dug free, a cache blinks in the first half of each 0.4 s.
  a.progress = 1.0f;
  // 0.0 and 0.1 fall in the lit half, 0.2 and 0.3 in the dark one. The player is still 20 m away,
  // too far to collect the cache and end the blinking.
  for (const double t : {0.0, 0.1, 0.2, 0.3}) {
    w.fx.billow.particles.clear();
    w.time = t;
    world::weather_stage(w);
    EXPECT_EQ(count_colour(w, kBeacon), t < 0.2 ? 1u : 0u) << t;
  }

  // Two caches reached in one tick are both taken; the reward comes once, at the later one.
  b.progress = 1.5f;
  b.x = a.x + 3.0f;
  b.z = a.z;
  p.pos = Vec3{a.x + 1.5f, p.pos.y, a.z};
  p.hull = 100.0f;
  p.heat = 0.7f;
  w.events.clear();
  w.fx.billow.particles.clear();
  w.time = 0.3;
  world::weather_stage(w);
  EXPECT_EQ(a.collected, 1);
  EXPECT_EQ(b.collected, 1);
  EXPECT_EQ(p.hull, 100.0f + 0.25f * p.hull_max);
  EXPECT_EQ(p.heat, 0.0f);
  EXPECT_EQ(count_notice(w, notice::kCacheCollected), 1u);
  EXPECT_EQ(count_colour(w, kSparkle), 10u);
  // b follows a in props, so the one sound comes from b's marker.
  const Vec3 m = b.marker_point();
  EXPECT_EQ(std::count(w.events.begin(), w.events.end(), WorldEvent::sound(20, m.x, m.y, m.z)), 1);
  // Collected caches neither blink nor pay again.
  w.events.clear();
  w.fx.billow.particles.clear();
  // Time 0 is in the lit half, so a missing beacon is due to the collection and not to the blink.
  w.time = 0.0;
  world::weather_stage(w);
  EXPECT_EQ(count_colour(w, kBeacon), 0u);
  EXPECT_EQ(count_notice(w, notice::kCacheCollected), 0u);

  // The hull bonus stops at the maximum; no control, no caches.
  World full = quiet_desert();
  full.desert->props[0].progress = 1.0f;
  full.player().pos = Vec3{full.desert->props[0].x, 0.0f, full.desert->props[0].z};
  // The player already stands on a cache that is dug free, so control is the only thing changed
  // between the two calls.
  full.player_control = 0;
  world::weather_stage(full);
  EXPECT_EQ(full.desert->props[0].collected, 0);
  full.player_control = 1;
  world::weather_stage(full);
  EXPECT_EQ(full.desert->props[0].collected, 1);
  EXPECT_EQ(full.player().hull, full.player().hull_max);
}

}  // namespace
}  // namespace kor
