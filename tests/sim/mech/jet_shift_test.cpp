/*
 * Checks that a jet shift puts a mech into flight at the asked height, and that the normal world
 * step then brings it down. The second test covers which flags the shift sets, depending on map,
 * jet option and whether the mech is the player.
 */
#include <gtest/gtest.h>

#include "sim/fixtures/mech_yard.h"
#include "sim/fixtures/world_cache.h"
#include "sim/mech/jet_shift.h"

namespace kor {
namespace {

TEST(MechJetShift, LiftsTheMechAndTheStepLandsIt) {
  World w = built(Map::Valley);
  const float ground = w.player().pos.y;
  jet::shift_mech(w, 0, 6.0f, Vec3{2.0f, 0.0f, 0.0f});
  Mech& m = w.player();
  EXPECT_TRUE(m.airborne);
  EXPECT_TRUE(m.jets);
  EXPECT_NEAR(m.pos.y, ground + 6.0f, 1e-4f);
  EXPECT_EQ(m.apex, m.pos.y);
  EXPECT_EQ(m.prev_bones, m.bones);
  EXPECT_FALSE(w.terrain.roof_ground);  // no city here
  test::WorldLoop loop;
  for (int k = 0; k < 120 && !w.player().landing; ++k) loop.tick(w);
  ASSERT_TRUE(w.player().landing);
  EXPECT_FALSE(w.player().airborne);
  // A free fall of 6 m at 20 m/s² ends at about 15.5 m/s, after some 0.8 s, well within the 120
  // ticks.
  EXPECT_NEAR(w.player().landing->impact_speed, std::sqrt(2.0f * 20.0f * 6.0f), 0.5f);
}

TEST(MechJetShift, CityFlightByMapAndJets) {
  struct Case {
    const char* name;
    Map map;
    std::uint8_t jets;
    bool player;
    bool roof, mech_jets;
  };
  // Solid roofs need the city and the jet option, whoever is shifted; the mech's own jets need the
  // option and the player.
  const Case cases[] = {
      {"city with jets", Map::City, 1, true, true, true},
      {"city without jets", Map::City, 0, true, false, false},
      {"a bot never gets jets", Map::City, 1, false, true, false},
      {"zero shift still flies", Map::Valley, 1, true, false, true},
  };
  for (const Case& c : cases) {
    World w = built(c.map);
    w.jet_option = c.jets;
    if (!c.player) w.spawn_mech(BotKind::Standard, 30.0f, 30.0f, 0.0f, false, 1.0f, 200.0f);
    // The new bot is the last in the list.
    const std::size_t i = c.player ? 0 : w.mechs.size() - 1;
    jet::shift_mech(w, i, 0.0f, Vec3{0.0f});
    EXPECT_EQ(w.terrain.roof_ground, c.roof) << c.name;
    EXPECT_EQ(w.mechs[i].jets, c.mech_jets) << c.name;
    EXPECT_TRUE(w.mechs[i].airborne) << c.name;
  }
}

}  // namespace
}  // namespace kor
