/*
 * Checks how pooled particles become draw records at a time t after the last tick. Fading, growth,
 * turning and cooling are carried forward by t, while the position stays as stored and the
 * velocity is passed along beside it. Frozen particles skip that advance and are written as they
 * stand. The tests change one shared sample particle, so an expected number follows from its
 * fields and the few overrides.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/fx/fx.h"

namespace kor::fx {
namespace {

using glm::vec3;

// Half of its life is left, 2 of 4 s, and the fields have distinct values where a mix-up would
// otherwise go unseen.
Particle puff() {
  Particle p;
  p.color = {0.6f, 0.5f, 0.4f};
  p.alpha = 0.8f;
  p.position = {1.0f, 2.0f, 3.0f};
  p.velocity = {4.0f, 5.0f, 6.0f};
  p.size = 1.0f;
  p.growth = 2.0f;
  p.life = 2.0f;
  p.life_total = 4.0f;
  p.age = 2.0f;
  p.angle = 0.5f;
  p.spin = 1.0f;
  p.fade_power = 1.0f;
  p.erosion_start = 0.2f;
  p.erosion_end = 0.6f;
  p.streak = 0.5f;
  p.seed = 9.0f;
  p.emissive = 0.7f;
  p.anchor_velocity = {-1.0f, -2.0f, -3.0f};
  return p;
}

// Runs a pool of one particle through the writer; at() throws if no record comes out.
ParticleInstance one(const Particle& p, float t, bool billow = true) {
  ParticlePool pool(4, billow);
  pool.particles.push_back(p);
  std::vector<ParticleInstance> out;
  write_instances(pool, out, t);
  return out.at(0);
}

TEST(ParticleInstances, FadeGrowthAndTurn) {
  const ParticleInstance r = one(puff(), 0.5f);
  // 2 - 0.5 = 1.5 s are left, a fraction of 0.375, so alpha is 0.3 and erosion has come back from
  // 0.6 to 0.45.
  EXPECT_FLOAT_EQ(r.alpha, 0.8f * 1.5f / 4.0f);
  EXPECT_FLOAT_EQ(r.erosion, 0.6f + (0.2f - 0.6f) * 0.375f);
  // Size is 1 + 2 x 0.5 and rotation 0.5 + 1 x 0.5.
  EXPECT_EQ(r.size, 2.0f);
  EXPECT_EQ(r.rotation, 1.0f);
  EXPECT_EQ(r.seed, 9.0f);
  EXPECT_EQ(r.emissive, 0.7f);
  EXPECT_EQ(r.color[0], 0.6f);  // bright: never greyed
  EXPECT_EQ(r.position[2], 3.0f);  // not extrapolated
  EXPECT_EQ(r.motion[1], 5.0f);
  EXPECT_EQ(r.streak[0], 2.0f);  // no wind coupling: streak x velocity

  Particle fading = puff();
  fading.fade_in = 0.2f;
  fading.age = 0.0f;
  // An age of 0.1 is halfway through the fade-in of 0.2, and that factor multiplies the normal
  // fade.
  EXPECT_FLOAT_EQ(one(fading, 0.1f).alpha, 0.5f * 0.8f * 1.9f / 4.0f);

  Particle hot = puff();
  hot.heat = 0.5f;
  hot.cooling = 1.0f;
  EXPECT_FLOAT_EQ(one(hot, 0.1f).heat, 0.4f);
  hot.cooling = 0.0f;
  EXPECT_EQ(one(hot, 0.1f).heat, 0.5f);
}

TEST(ParticleInstances, FrozenDrawnAsStored) {
  Particle p = puff();
  p.frozen = 1;
  p.color = {0.05f, 0.05f, 0.05f};  // dark, yet not greyed when frozen
  const ParticleInstance r = one(p, 0.5f);
  EXPECT_EQ(r.alpha, 0.8f);
  EXPECT_EQ(r.size, 1.0f);
  EXPECT_EQ(r.rotation, 0.5f);
  EXPECT_EQ(r.color[0], 0.05f);
  // The stored life fraction of 2 / 4 is used, without taking off t.
  EXPECT_FLOAT_EQ(r.erosion, 0.6f + (0.2f - 0.6f) * 0.5f);
  // A frozen particle moves with its anchor, so the anchor's velocity is written instead of its
  // own.
  EXPECT_EQ(r.motion[0], -1.0f);
  EXPECT_EQ(r.motion[2], -3.0f);
}

TEST(ParticleInstances, LifeEnds) {
  Particle p = puff();
  // With no total life there is nothing to divide by; the particle counts as new, with full alpha
  // and the starting erosion.
  p.life_total = 0.0f;
  ParticleInstance r = one(p, 0.5f);
  EXPECT_EQ(r.alpha, 0.8f);
  EXPECT_FLOAT_EQ(r.erosion, 0.2f);

  p = puff();
  p.life = 0.01f;
  // t runs past the remaining life, and the fraction stops at zero instead of making alpha
  // negative.
  r = one(p, 0.02f);
  EXPECT_EQ(r.alpha, 0.0f);
  EXPECT_EQ(r.erosion, 0.6f);
}

TEST(ParticleInstances, DarkSmokeGreysWithAge) {
  Particle p = puff();
  p.color = {0.055f, 0.05f, 0.047f};
  p.life = 0.01f;
  const ParticleInstance r = one(p, 0.02f);  // lf = 0
  // At the end of its life the smoke has gone 55 % of the way to a lighter grey: 0.055 becomes
  // about 0.107.
  EXPECT_FLOAT_EQ(r.color[0], 0.15f * 0.55f + 0.055f * 0.45f);
  EXPECT_FLOAT_EQ(r.color[1], 0.142f * 0.55f + 0.05f * 0.45f);
  EXPECT_FLOAT_EQ(r.color[2], 0.135f * 0.55f + 0.047f * 0.45f);
  p.life = p.life_total;
  EXPECT_EQ(one(p, 0.0f).color[0], 0.055f);  // new smoke keeps its colour
}

TEST(ParticleInstances, StreakByAirOnlyForCoupledBillows) {
  Particle p = puff();
  p.wind_coupling = 0.5f;
  p.air_velocity = {1.0f, 2.0f};  // x, z
  const ParticleInstance billow = one(p, 0.0f, true);
  // The streak follows the motion relative to the air: 4 - 1 = 3 and 6 - 2 = 4, while the vertical
  // 5 is kept because the air has no vertical part.
  EXPECT_EQ(billow.streak[0], 3.0f);
  EXPECT_EQ(billow.streak[1], 5.0f);
  EXPECT_EQ(billow.streak[2], 4.0f);
  const ParticleInstance glow = one(p, 0.0f, false);
  // The same particle in a pool without billows ignores the air: 0.5 x 4 and 0.5 x 6.
  EXPECT_EQ(glow.streak[0], 2.0f);
  EXPECT_EQ(glow.streak[2], 3.0f);
}

TEST(ParticleInstances, AppendsInPoolOrder) {
  ParticlePool pool(8, true);
  for (int i = 0; i < 3; ++i) {
    Particle p = puff();
    p.position.x = static_cast<float>(i);
    pool.particles.push_back(p);
  }
  // Two records are there beforehand, so the three particles must land at 2 to 4.
  std::vector<ParticleInstance> out(2);
  write_instances(pool, out, 0.0f);
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(out[2].position[0], 0.0f);
  EXPECT_EQ(out[4].position[0], 2.0f);
}

}  // namespace
}  // namespace kor::fx
