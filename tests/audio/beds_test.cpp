// The beds under everything: the first gust, the motion levels, the turning motor and its
// thumps, the pose and turn one-shots, and the charge that resets once it has died away.
#include <gtest/gtest.h>

#include <limits>

#include "audio/engine.h"
#include "support.h"

namespace kor::audio {
namespace {

using test::kRate;

using test::engine;

std::size_t busy_slots(const Engine& e) {
  std::size_t n = 0;
  for (const auto& s : e.one_shots) n += s ? 1 : 0;
  return n;
}

TEST(Beds, SilentUntilTheFirstGustAfterSixSeconds) {
  auto e = engine();
  const std::vector<float> out = test::render(*e, 6 * kRate + 4800);
  const std::size_t first = test::first_sound(out);
  EXPECT_GE(first, 288000u);
  EXPECT_LT(first, 288100u);
  EXPECT_GE(e->gust_peak, 0.5f);
  EXPECT_LE(e->gust_peak, 1.0f);
  test::maybe_write_wav("first_gust", std::vector<float>(out.end() - 2 * 4800, out.end()), kRate);
}

TEST(Beds, MotionAndWeatherRaiseTheBeds) {
  auto e = engine();
  e->apply(cmd::Weather{0.5f, 0.2f});
  e->apply(cmd::Motion{0.3f, 9.0f, 0.0f});
  EXPECT_FLOAT_EQ(e->wind.target, 0.5f);
  EXPECT_FLOAT_EQ(e->wind_bed.target, 0.16f * 0.5f + 0.06f * 0.04f + 0.015f + 0.05f * 0.5f);
  EXPECT_FLOAT_EQ(e->speed_level.target, 1.0f);
  EXPECT_FLOAT_EQ(e->rumble_hz.target, 41.0f * (1.0f + 0.012f * 9.0f));
  const std::vector<float> out = test::render(*e, kRate);
  EXPECT_TRUE(test::all_finite(out));
  EXPECT_GT(test::rms_of(std::vector<float>(out.begin() + kRate, out.end())), 1e-3);
  EXPECT_LE(test::peak_of(out), 0.97f);
  test::maybe_write_wav("motion_beds", out, kRate);
  e->apply(cmd::Motion{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f});
  EXPECT_FLOAT_EQ(e->speed_level.target, 0.0f);
}

TEST(Beds, OpenGroundAirIsNoiseAndStaysFinite) {
  auto e = engine();
  e->apply(cmd::OpenGround{true});
  e->apply(cmd::Weather{1.0f, 1.0f});
  e->apply(cmd::Motion{1.0f, 3.0f, 0.0f});
  const std::vector<float> out = test::render(*e, kRate);
  EXPECT_TRUE(test::all_finite(out));
  EXPECT_GT(test::rms_of(out), 1e-3);
  EXPECT_LE(test::peak_of(out), 0.97f);
}

TEST(MotorTurn, LevelsEdgesAndThumps) {
  Motor m(48000.0f);
  m.turn(3.5f, 1.0f);
  EXPECT_FLOAT_EQ(m.level.target, 1.0f);
  EXPECT_EQ(m.edge, 1);  // the first turn after creation counts as rested
  EXPECT_GE(m.thump.freq, 85.5f);
  EXPECT_LT(m.thump.freq, 104.5f);
  EXPECT_GT(m.cooldown, 0u);

  Motor quiet(48000.0f);
  quiet.turn(0.06f, 1.0f);
  EXPECT_NEAR(quiet.level.target, 0.034f, 1e-3f);
  EXPECT_EQ(quiet.edge, 2);

  // A turn after only 24 quiet updates reports its start without a thump.
  Motor short_rest(48000.0f);
  short_rest.turn(1.75f, 1.0f);
  short_rest.cooldown = 0;
  short_rest.turn(0.0f, 1.0f);
  short_rest.edge = 2;
  for (int i = 0; i < 23; ++i) short_rest.turn(0.0f, 1.0f);
  short_rest.thump.amp = 0.0f;
  short_rest.turn(1.75f, 1.0f);
  EXPECT_EQ(short_rest.edge, 1);
  EXPECT_EQ(short_rest.thump.amp, 0.0f);

  // A turn that ends with a peak of 0.4 reports nothing.
  Motor gentle(48000.0f);
  gentle.turn(0.7f, 1.0f);
  gentle.edge = 2;
  gentle.turn(0.0f, 1.0f);
  EXPECT_EQ(gentle.edge, 2);
}

TEST(OneShots, TurnStartsAGrainUntilTheSlotsAreFull) {
  auto e = engine();
  for (int i = 0; i < 4; ++i) {
    e->apply(cmd::Motion{0.0f, 0.0f, 1.75f});
    e->apply(cmd::Motion{0.0f, 0.0f, 0.0f});  // peak 1: the end is a one-shot too
  }
  EXPECT_EQ(busy_slots(*e), 4u);
  const std::uint32_t rng = e->grain_rng;
  e->apply(cmd::Motion{0.0f, 0.0f, 1.75f});
  EXPECT_NE(e->grain_rng, rng);
  EXPECT_EQ(busy_slots(*e), 4u);
  const std::vector<float> out = test::render(*e, kRate);
  EXPECT_GT(test::peak_of(out), 0.0f);
  EXPECT_EQ(busy_slots(*e), 0u);  // every one-shot ran out
}

TEST(OneShots, FastPoseChangeWithCoolDown) {
  auto e = engine();
  e->apply(cmd::Pose{0, 0, 0, 0});
  test::render(*e, 4800);  // 0.1 s
  e->apply(cmd::Pose{0.1f, 0.1f, 0, 0});  // 0.2 in 0.1 s: 2 a second
  EXPECT_EQ(busy_slots(*e), 1u);
  test::render(*e, 4800);
  e->apply(cmd::Pose{0.3f, 0.3f, 0, 0});
  EXPECT_EQ(busy_slots(*e), 1u);  // within the 0.35 s cool-down
  const std::uint32_t age = e->pose_age;
  e->apply(cmd::Pose{std::numeric_limits<float>::quiet_NaN(), 0, 0, 0});
  EXPECT_EQ(e->pose_age, age);
  EXPECT_FLOAT_EQ(e->pose[0], 0.3f);
}

TEST(ChargeSound, FollowsTheLevelAndResetsWhenDead) {
  auto e = engine();
  e->apply(cmd::Charge{1.0f});
  const std::vector<float> up = test::render(*e, kRate / 2);
  EXPECT_GT(test::peak_of(up), 0.01f);
  EXPECT_GT(e->charge.clock, 0u);
  e->apply(cmd::Charge{0.0f});
  test::render(*e, kRate / 2);
  EXPECT_EQ(e->charge.value, 0.0f);
  EXPECT_EQ(e->charge.clock, 0u);
  EXPECT_FLOAT_EQ(e->charge.saw_b, 0.31f);
}

}  // namespace
}  // namespace kor::audio
