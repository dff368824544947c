/*
 * Runs falls inside a whole World and checks when a mech gets up, where it stands and which way it
 * faces. Most tests queue a hand-made Fall and call fall_stage, which ages the falls and removes
 * finished ones; the last test goes through the complete tick with real part bodies.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/fixtures/mech_ground.h"
#include "sim/common/num.h"
#include "sim/core/physics_stage.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// A fall without part bodies: every bone follows bone 0, which lies at `lying`.
Fall bare_fall(World& w, std::size_t index, Vec3 lying, Vec3 kicked, float time, float yaw = 0.0f) {
  Mech& m = w.mechs[index];
  m.fall = MechFall::Falling;
  // With no parts to follow, this pose alone decides where the mech lies and faces. The start
  // position matters when it lies in deep water and has to move toward where it was kicked.
  m.bones.fill(Transform{yaw_quat(yaw), lying});
  Fall f;
  f.mech_id = m.id;
  f.time = time;
  f.start_position = kicked;
  return f;
}

Vec3 on_ground(const World& w, float x, float z) { return Vec3{x, w.terrain.height(x, z), z}; }

TEST(GettingUp, StandsWhereItLiesFacingThePelvis) {
  World w = built(Map::Valley);
  const Vec3 lying = on_ground(w, 40.0f, 30.0f) + Vec3{0.0f, 0.8f, 0.0f};
  // 5.99 s plus one tick is about 6.007 s, so a single call passes the limit.
  w.falls.push_back(bare_fall(w, 1, lying, on_ground(w, 36.0f, 30.0f), 5.99f, 0.7f));
  world::fall_stage(w);  // the 6 s limit
  EXPECT_TRUE(w.falls.empty());
  const Mech& m = w.mechs[1];
  EXPECT_EQ(m.fall, MechFall::Rising);
  EXPECT_EQ(m.pos, on_ground(w, lying.x, lying.z));
  EXPECT_NEAR(m.legs_yaw, 0.7f, 1e-5f);
  EXPECT_EQ(m.heading, m.legs_yaw);
  EXPECT_EQ(m.vel, Vec3{0.0f});
  EXPECT_EQ(m.fall_feet[0], (m.bones[10].pos - Vec3{0.0f, 0.62f * m.size, 0.0f}));
}

// A round pond 5 m deep and 12 m across at (x, z).
void dig_pond(World& w, float x, float z) {
  terrain::Layer& h = w.terrain.write_layer(terrain::kHeight);
  for (int j = 0; j < terrain::kGrid; ++j)
    for (int i = 0; i < terrain::kGrid; ++i) {
      // Turns a grid index into metres: 240 * 1.25 - 260 = 40.
      const float cx = static_cast<float>(i) * 1.25f - 260.0f, cz = static_cast<float>(j) * 1.25f - 260.0f;
      if (std::hypot(cx - x, cz - z) < 12.0f) h[terrain::cell_index(i, j)] = -5.0f;
    }
}

TEST(GettingUp, OutOfDeepWaterTowardTheKick) {
  World w = built(Map::Valley);
  dig_pond(w, 40.0f, 30.0f);
  const Vec3 lying{40.0f, -4.0f, 30.0f};
  const Vec3 kicked = on_ground(w, 40.0f, 50.0f);
  ASSERT_GT(kicked.y, 0.0f);
  w.falls.push_back(bare_fall(w, 1, lying, kicked, 5.99f));
  world::fall_stage(w);
  const Vec3 p = w.mechs[1].pos;
  // One of the seven points from where it lay to where it was kicked, the first dry one.
  const float t = (p.z - lying.z) / (kicked.z - lying.z);
  // The points lie 20 / 6, about 3.33 m, apart. The dug cells reach less than 12 m from the
  // centre, so k = 4 at z = 43.33 is the first point beyond them.
  const float k = std::round(6.0f * t);
  EXPECT_GT(k, 0.0f);
  EXPECT_NEAR(6.0f * t, k, 1e-3f);
  EXPECT_NEAR(p.x, 40.0f, 1e-4f);
  EXPECT_GT(w.terrain.height(p.x, p.z), -2.4f);
  // The point one step nearer must still be too deep, which shows that a dry one was not passed
  // over there.
  const float before = lying.z + (k - 1.0f) / 6.0f * (kicked.z - lying.z);
  EXPECT_LE(w.terrain.height(40.0f, before), -2.4f);
}

TEST(GettingUp, EndsForDeadMechsAndSwapsInTheLast) {
  World w = built(Map::Valley);
  for (std::size_t i = 1; i <= 3; ++i) {
    const Vec3 high = on_ground(w, 10.0f * static_cast<float>(i), 20.0f) + Vec3{0.0f, 10.0f, 0.0f};
    w.falls.push_back(bare_fall(w, i, high, high, 1.0f));
  }
  const Vec3 where = w.mechs[2].pos;
  w.mechs[2].alive = false;
  world::fall_stage(w);
  ASSERT_EQ(w.falls.size(), 2u);
  EXPECT_EQ(w.falls[0].mech_id, w.mechs[1].id);
  EXPECT_EQ(w.falls[1].mech_id, w.mechs[3].id);  // moved into the dead one's place, and updated
  // Exactly one tick: the moved fall is neither skipped nor aged twice in the pass.
  EXPECT_EQ(w.falls[1].time, 1.0f + kDt);
  // The dead mech's fall is dropped without standing it up, so its position and state stay as they
  // were.
  EXPECT_EQ(w.mechs[2].pos, where);
  EXPECT_EQ(w.mechs[2].fall, MechFall::Falling);
}

TEST(GettingUp, LyingStillGetsUpAfterOnePointSixSeconds) {
  World w = built(Map::Valley);
  const Vec3 lying = on_ground(w, 40.0f, 30.0f) + Vec3{0.0f, 1.0f, 0.0f};
  w.falls.push_back(bare_fall(w, 1, lying, lying, 0.0f));
  int ticks = 0;
  while (!w.falls.empty() && ticks < 400) {
    world::fall_stage(w);
    ++ticks;
  }
  // 1.6 s are 96 ticks; one more is allowed for rounding in the summed time.
  EXPECT_GE(ticks, 96);
  EXPECT_LE(ticks, 97);
}

TEST(GettingUp, AKickedMechFallsAndRisesInTheTick) {
  World w = built(Map::Valley);
  Mech& m = w.mechs[1];
  ASSERT_TRUE(m.knock_down(0.0f, 1.0f));
  wreck::MechPieceSet parts = wreck::piece_bodies_for_mech(m, w.part_templates[0], w.physics);
  w.falls.push_back(fall::fall_body(std::move(parts), m, w.physics, Vec3{0.0f, 0.0f, 1.0f}, 9.0f));
  // Counted with the ten part bodies already in the world, hence the minus 10 once the mech is
  // rising.
  const std::size_t bodies = w.physics.bodies().size();
  int ticks = 0;
  while (!w.falls.empty() && ticks < 400) {
    w.step(TickInput{}, 0.0f);
    ++ticks;
  }
  EXPECT_GE(ticks, 96);   // at least 1.6 s down
  EXPECT_LE(ticks, 361);  // at most 6 s
  EXPECT_EQ(w.mechs[1].fall, MechFall::Rising);
  EXPECT_EQ(w.physics.bodies().size(), bodies - 10);
}

}  // namespace
}  // namespace kor
