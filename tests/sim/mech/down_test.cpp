/*
 * Checks the states in which a mech is not walking under its own control: a hop, sinking under
 * ice, getting up, death, and the smoke of a damaged hull. Most tests put one mech in a yard,
 * force the state by writing its fields, run fixed ticks and read the mech back. The ice test
 * needs a whole world, because the haul-out and the drowning show up with the world loop and the
 * ice update run in turn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/features/ice.h"
#include "sim/fixtures/mech_yard.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

TEST(MechDown, HopArcsOverOneSecondAndEnds) {
  Yard y([](float x, float) { return 0.05f * x; });
  Mech& m = y.add(0.0f, 0.0f);
  m.hop = MechHop{m.pos, Vec3{10.0f, 0.5f, 4.0f}, 0.0f};
  m.sink_time = 0.0f;
  float top = 0.0f;
  int ended = -1;
  for (int k = 0; k < 90 && ended < 0; ++k) {
    // Remember the event count, so that the landing and impact events must come from the very tick
    // that ends the hop.
    const std::size_t before = y.events.size();
    y.tick({moving(1.0f, 0.0f)});  // the hop takes the tick: the move is ignored
    const Mech& s = y.mechs[0];
    if (k == 29) top = s.pos.y - 0.25f;  // 0.5 s: the line is halfway up to 0.5 m
    if (!s.hop) {
      ended = k;
      bool landed = false, shook = false;
      for (std::size_t e = before; e < y.events.size(); ++e) {
        landed = landed || y.events[e].kind() == 24;
        shook = shook || y.events[e].kind() == event_kind::kImpact;
      }
      EXPECT_TRUE(landed);
      EXPECT_TRUE(shook);
    }
  }
  // Ticks count from 0, so 59 is the 60th tick, one second in. A hop that never ends leaves -1 and
  // fails here.
  EXPECT_NEAR(ended, 59, 1);
  EXPECT_NEAR(top, 3.5f, 0.05f);
  const Mech& s = y.mechs[0];
  EXPECT_NEAR(s.pos.x, 10.0f, 1e-4f);
  EXPECT_NEAR(s.pos.z, 4.0f, 1e-4f);
  EXPECT_NEAR(s.pos.y, 0.5f, 1e-4f);  // on the terrain, not the hop's end height
  EXPECT_EQ(s.vel, Vec3(0.0f));
  EXPECT_EQ(s.fall, MechFall::Standing);
  // Once out, the mech can be knocked down again.
  Mech after = s;
  EXPECT_TRUE(after.knock_down(1.0f, 0.0f));
}

TEST(MechDown, SinkingAdvancesTheUnderIceTimer) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  // Any time above zero means the mech is already sinking; the hauled-out player below is back at
  // exactly 0.
  m.sink_time = 0.001f;
  m.fall = MechFall::Rising;  // forced back to standing while sinking
  y.run(48);
  const Mech& s = y.mechs[0];
  EXPECT_EQ(s.fall, MechFall::Standing);
  // 48 ticks are 0.8 s, so t is 0.801 and the expected height about -2.41 m.
  const float t = 0.001f + 48.0f * kDt;
  EXPECT_NEAR(s.sink_time, t, 1e-5f);
  EXPECT_NEAR(s.pos.y, -1.6f * t * t - 1.1f * t - 0.5f, 1e-4f);
  // In all 148 ticks, about 2.47 s, run well past the 1.8 s limit, so the burst count is final.
  y.run(100);
  EXPECT_EQ(y.fx.ripples.next, 8u);  // eight bursts, one every 0.2 s while under 1.8 s
}

TEST(MechDown, UnderTheIceThePlayerIsHauledOutAndABotDrowns) {
  World w = built(Map::Lake);
  ASSERT_TRUE(w.ice);
  w.spawn_mech(BotKind::Standard, 60.0f, 60.0f, 0.0f, false, 1.0f, 200.0f);
  for (Mech& m : w.mechs) {
    m.sink_time = 0.001f;
    m.vel = Vec3{0.0f};
  }
  test::WorldLoop loop;
  bool hopped = false;
  for (int k = 0; k < 300; ++k) {
    loop.tick(w);
    ice::update(w);
    // The hop starts and ends within the 300 ticks, so it has to be caught while it runs.
    hopped = hopped || w.player().hop.has_value();
  }
  EXPECT_TRUE(hopped);
  EXPECT_FALSE(w.player().hop);  // the hop played out and ended
  EXPECT_EQ(w.player().sink_time, 0.0f);
  EXPECT_TRUE(w.player().alive);
  EXPECT_FALSE(w.mechs[1].alive);  // drowned
}

TEST(MechDown, GettingUpBlendsToTheStance) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  ASSERT_TRUE(m.knock_down(1.0f, 0.0f));
  m.begin_rise(Vec3{0.0f, 0.0f, 2.0f}, 0.3f);
  m.salvo_left = 3;
  m.heat = 0.5f;
  int standing = -1;
  for (int k = 0; k < 90 && standing < 0; ++k) {
    y.tick();
    if (y.mechs[0].fall == MechFall::Standing) standing = k;
  }
  EXPECT_NEAR(static_cast<float>(standing + 1) * kDt, 1.1f, 2.0f * kDt);
  const Mech& s = y.mechs[0];
  EXPECT_EQ(s.knock_guard, 4.0f);
  EXPECT_EQ(s.salvo_left, 0);     // a running salvo is lost
  EXPECT_LT(s.heat, 0.5f);        // it kept cooling
  // The stance is posed on a copy, which leaves the mech under test as the rise left it.
  Mech stand = s;
  const BonePose want = mech::stance_pose(stand, y.ground_q(), false);
  for (std::size_t b = 0; b < kBoneCount; ++b) test::expect_vec_near(s.bones[b].pos, want[b].pos, 1e-3f);
}

TEST(MechDown, ADeadMechOnlyCountsItsDeathTime) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.mark_dead();
  // At 3 m/s the ten ticks would carry a live mech half a metre; here speed and place must both
  // stay put.
  m.vel = Vec3{3.0f, 0.0f, 0.0f};
  const Mech before = m;
  y.run(10, {moving(1.0f, 0.0f)});
  const Mech& s = y.mechs[0];
  EXPECT_NEAR(s.dead_time, 10.0f * kDt, 1e-5f);
  EXPECT_EQ(s.pos, before.pos);
  EXPECT_EQ(s.vel, before.vel);
  EXPECT_TRUE(y.events.empty());
}

TEST(MechDown, WearSmokesADamagedHull) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.hull = 0.1f * m.hull_max;  // k = 0.8: a puff every 0.098 s
  const std::size_t puffs_before = y.fx.billow.particles.size() + y.fx.glow.particles.size();
  y.run(60);
  EXPECT_GT(y.fx.billow.particles.size() + y.fx.glow.particles.size(), puffs_before + 10u);
  // The timer can be anywhere in its 0.098 s interval after 60 ticks, hence the wide tolerance.
  EXPECT_NEAR(y.mechs[0].smoke_timer, 0.25f - 0.19f * 0.8f, 0.1f);
}

}  // namespace
}  // namespace kor
