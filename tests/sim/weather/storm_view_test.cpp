#include <gtest/gtest.h>

#include <cmath>

#include "sim/weather/storm_view.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

TEST(StormView, RenderParametersByMap) {
  for (const Map m : {Map::Valley, Map::City, Map::Wind, Map::Volcano}) {
    const StormView v = desert::storm_render_params(built(m), 0.0f, Vec3{0.0f});
    EXPECT_EQ(v.state, StormView::kNoFront) << map_key(m);
  }

  // The desert: its basins as spots, and the moving band.
  World d = built(Map::Desert);
  StormView v = desert::storm_render_params(d, 0.0f, Vec3{0.0f});
  EXPECT_EQ(v.state, StormView::kInactive);
  ASSERT_GE(d.desert->basins.size(), 1u);
  const DesertBasin& b = d.desert->basins[0];
  EXPECT_EQ(v.spots[0], (std::array<float, 4>{b.x, b.z, b.radius, b.phase}));
  d.desert->storm = StormFront{1, 10.0f, -50.0f, 300.0f, 2, 0};
  const Vec3 camera{StormFront::kAxisX * 30.0f, 0.0f, StormFront::kAxisZ * 30.0f};
  v = desert::storm_render_params(d, 20.0f, camera);
  EXPECT_EQ(v.state, StormView::kActive);
  EXPECT_EQ(v.lead, 40.0f);
  EXPECT_EQ(v.trail, -260.0f);
  EXPECT_NEAR(v.camera_density, 10.0f / 28.0f, 1e-5f);
  EXPECT_EQ(v.player_density, d.desert->storm.density_at(d.player().pos.x, d.player().pos.z, 20.0f));

  // The lake without a blizzard still shows its cracking floes, nearest the player first.
  World l = built(Map::Lake);
  IceSlab& far = l.ice->slabs[40];
  IceSlab& near = l.ice->slabs[l.ice->slabs.size() - 40];
  far.state = {ice::kCracking, 0.5f};
  near.state = {ice::kCracking, 1.0f};
  near.push = {0.0f, 1.0f};
  l.player().pos = Vec3{near.seed[0] + 1.0f, 0.0f, near.seed[1]};
  v = desert::storm_render_params(l, 0.0f, Vec3{0.0f});
  EXPECT_EQ(v.state, StormView::kInactive);
  EXPECT_EQ(v.spots[0][0], near.seed[0]);
  EXPECT_EQ(v.spots[0][2], 0.8f);
  EXPECT_FLOAT_EQ(v.spots[0][3], 1.5707964f);
  EXPECT_EQ(v.spots[1][2], 0.4f);
  EXPECT_EQ(v.spots[2], (std::array<float, 4>{}));
}

TEST(StormView, HudSaysTheBotsLostThePlayer) {
  // Whether each bot sees the player; the density at the player.
  struct Case {
    std::vector<bool> sees;
    float density;
    bool alive;
    bool shown;
  };
  const Case cases[] = {
      {{false, false}, 1.0f, true, true}, {{true, false}, 1.0f, true, false}, {{false}, 0.09f, true, false},
      {{false}, 1.0f, false, false},      {{}, 1.0f, true, false},
  };
  for (const Case& c : cases) {
    World w = built(Map::Desert);
    w.clear_enemies();
    const Vec3 p = w.player().pos;
    const float a = StormFront::axis_position(p.x, p.z);
    // Started at 0, the band's leading soft edge at the player gives the density.
    w.desert->storm = StormFront{1, 0.0f, a + 28.0f * c.density, 500.0f, 2, 0};
    for (const bool sees : c.sees) {
      w.spawn_mech(BotKind::Standard, p.x + 30.0f, p.z, 0.0f, true, 1.0f, 210.0f);
      w.mechs.back().role->sees = sees;
    }
    w.player().alive = c.alive;
    EXPECT_EQ(desert::storm_hud_state(w), c.shown) << c.sees.size() << " " << c.density;
  }
  // Dead bots and bots without a target do not count; the lake's blizzard never shows it.
  World w = built(Map::Desert);
  w.clear_enemies();
  w.desert->storm = StormFront{1, 0.0f, 1000.0f, 2000.0f, 2, 0};
  w.spawn_mech(BotKind::Standard, 0.0f, 0.0f, 0.0f, true, 1.0f, 210.0f);
  w.mechs.back().role.reset();
  EXPECT_FALSE(desert::storm_hud_state(w));
  World l = built(Map::Lake);
  desert::start_storm(l, 0.0f, 300.0f);
  EXPECT_FALSE(desert::storm_hud_state(l));
}

TEST(StormView, StartingTheStormNow) {
  for (const Map m : {Map::Desert, Map::Lake}) {
    World w = built(m);
    w.time = 7.5;
    w.wave = 3;
    desert::start_storm(w, 6.0f, 300.0f);
    const StormFront* f = w.weather_front();
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(f->active());
    EXPECT_EQ(f->start_time, 7.5f);
    EXPECT_EQ(f->band_width, 300.0f);
    EXPECT_EQ(f->wave, 3u);
    // The leading edge reaches the player six seconds later.
    const Vec3 p = w.player().pos;
    EXPECT_NEAR(f->lead_at(13.5f), StormFront::axis_position(p.x, p.z), 1e-4f);
  }
  World v = built(Map::Valley);
  desert::start_storm(v, 6.0f, 300.0f);
  EXPECT_EQ(v.weather_front(), nullptr);
}

}  // namespace
}  // namespace kor
