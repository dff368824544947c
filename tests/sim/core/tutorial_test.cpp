/*
 * Runs tutorial::begin on a Valley world whose contract, player position, hull and dodge count
 * were disturbed beforehand, and checks that it restores the opening state and reports exactly one
 * new notice.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/core/tutorial.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

TEST(Tutorial, BeginPutsAFreshPlayerAtTheStart) {
  World w = built(Map::Valley);
  w.contract = contract::new_state(0);
  w.place_player(-40.0f, 12.0f, 0.0f);
  w.player().hull = 3.0f;
  w.salvo_dodges = 2;
  const std::size_t events = w.events.size();

  tutorial::begin(w);

  EXPECT_EQ(w.mechs.size(), 1u);
  EXPECT_EQ(w.run_phase, RunPhase::Tutorial);
  EXPECT_EQ(w.wave_countdown, 0.0f);
  EXPECT_EQ(w.salvo_dodges, 0u);
  EXPECT_FALSE(w.contract);
  const Mech& p = w.player();
  EXPECT_EQ(p.id, 1);
  EXPECT_EQ(p.pos, (Vec3{24.0f, w.terrain.height(24.0f, 58.0f), 58.0f}));
  EXPECT_EQ(p.heading, 1.5707964f);
  EXPECT_EQ(p.hull, 520.0f);
  EXPECT_EQ(p.speed, 6.4f);
  // The player faces +x, so the aim point lies 35 m ahead at x 59, while the ground is sampled
  // only 25 m ahead at x 49. Ground below 0 counts as 0 before the 3 m are added.
  EXPECT_EQ(w.aim_point, (Vec3{59.0f, std::max(w.terrain.height(49.0f, 58.0f), 0.0f) + 3.0f, 58.0f}));
  ASSERT_TRUE(w.tutorial);
  EXPECT_EQ(*w.tutorial, TutorialProgress{});
  EXPECT_EQ(w.tutorial->stage, TutorialStage::Intro);
  EXPECT_TRUE(std::isinf(w.tutorial->dummy_hint_at) && w.tutorial->dummy_hint_at < 0.0f);
  EXPECT_FALSE(w.tutorial->gunner);
  EXPECT_FALSE(w.tutorial->kill_list);
  ASSERT_EQ(w.events.size(), events + 1);
  const WorldEvent& e = w.events.back();
  EXPECT_EQ(e.kind(), event_kind::kNotice);
  EXPECT_EQ(e.code(), notice::kTutorialStep);
  EXPECT_EQ(e.u8_at(5), 0);  // step
  EXPECT_EQ(e.u8_at(6), 0);  // stage
}

}  // namespace
}  // namespace kor
