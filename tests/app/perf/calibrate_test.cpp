// The graphics calibration's measuring rules: sample windows, draws a frame, level costs, the
// monotone fix, the steps down and a whole run driven frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "app/perf/calibrate.h"
#include "sim/core/world.h"

namespace kor::calibrate {
namespace {

using quality::Order;
using quality::Pick;

constexpr double kPeriod = 1.0 / 60.0;

// Frames of `ms` without a scene until the run is in `phase` (or a frame limit).
int run_until(Run& run, std::uint8_t phase, double ms, int limit = 20000) {
  int frames = 0;
  while (run.phase != phase && frames < limit) {
    step(run, nullptr, ms / 1000.0, std::nullopt, kPeriod, 320, 180, "llvmpipe");
    ++frames;
  }
  return frames;
}

// A step counts the frame into the run's clocks and moves its scene: the camera along its
// circle, smoke and embers every 1/6 s, the first explosion at 1 s and then every 3 s, none once
// the run is done.
TEST(CalibrationStep, CountsTheFrameAndAnimatesTheScene) {
  Result<World> made = World::create(Map::Valley, true);
  ASSERT_TRUE(made) << made.error().message;
  World& w = *made;
  std::optional<Camera> camera;
  const Scene scene{w, camera};
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  run.centre = {10.0f, 2.0f, -20.0f};
  run.smoke = {Point{17, 2, -25}, Point{4, 2, -14}, Point{11, 2, -19}};
  const std::size_t particles = w.fx.billow.particles.size();
  // Frames of 1/8 s, which the clocks add up exactly.
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) step(run, &scene, 0.125, std::nullopt, kPeriod, 320, 180, "llvmpipe");
  };
  frames(7);
  EXPECT_EQ(run.elapsed, 0.875f);
  EXPECT_EQ(run.phase_time, 0.875f);
  EXPECT_EQ(run.explosions, 0u);
  ASSERT_TRUE(camera);
  // On the circle of about 50 m around the centre, looking past it.
  EXPECT_NEAR(std::hypot(camera->eye.x - 10.0f, camera->eye.z + 20.0f), 50.0f + 4.0f * std::sin(0.37f * 0.875f), 1e-3f);
  EXPECT_GT(w.fx.billow.particles.size(), particles) << "no smoke";
  frames(1);
  EXPECT_EQ(run.explosions, 1u);
  frames(23);
  EXPECT_EQ(run.explosions, 1u);
  frames(1);
  EXPECT_EQ(run.explosions, 2u);
  // From 2.5 s the levels are measured, the phase time starting again.
  EXPECT_EQ(run.phase, kMeasure);
  EXPECT_EQ(run.phase_time, 1.5f);
  run.phase = kDone;
  run.countdown = 4.0f;
  frames(32);
  EXPECT_EQ(run.explosions, 2u) << "an explosion under the closing card";
  EXPECT_LE(run.countdown, 0.0f);
}

// The scene's blasts spare the player and leave game time at its rate: a blast at the player's
// feet, seen from the camera's distance, takes nothing from its hull and asks for no dip.
TEST(CalibrationStep, TheScenesBlastsSpareThePlayerAndGameTime) {
  Result<World> made = World::create(Map::Valley, true);
  ASSERT_TRUE(made) << made.error().message;
  World& w = *made;
  ASSERT_FALSE(w.mechs.empty());
  const Mech& player = w.mechs[0];
  ASSERT_TRUE(player.is_player);
  const float hull = player.hull;
  std::optional<Camera> camera;
  const Scene scene{w, camera};
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  // The first blast, at 2.4 rad on the 8 m circle, lands where the player stands.
  run.centre = {player.pos.x - 8.0f * std::cos(2.4f), player.pos.y, player.pos.z - 8.0f * std::sin(2.4f)};
  run.smoke = {Point{run.centre[0], run.centre[1], run.centre[2]}, Point{run.centre[0], run.centre[1], run.centre[2]},
               Point{run.centre[0], run.centre[1], run.centre[2]}};
  w.camera_pos = player.pos + Vec3{0.0f, 20.0f, 45.0f};
  for (int i = 0; i < 8; ++i) step(run, &scene, 0.125, std::nullopt, kPeriod, 320, 180, "llvmpipe");
  ASSERT_EQ(run.explosions, 1u);
  EXPECT_TRUE(w.mechs[0].alive);
  EXPECT_EQ(w.mechs[0].hull, hull);
  EXPECT_EQ(w.slowmo_request, 1.0);
}

TEST(CalibrationSample, DropsTheFirstFramesAndCompletesAWindow) {
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  int n = 0;
  while (!sample(run, 0.1, std::nullopt)) ++n;
  EXPECT_EQ(n, 10);  // frames 1-3 dropped, then 1.1 s with 8 samples
  EXPECT_EQ(run.samples.size(), 8u);
  calibrate::Run gpu = make(render::Look{}, true, 60, false, Order::Standard);
  for (int i = 0; i < 4; ++i) sample(gpu, 0.1, GpuReading{7, 5.0f});
  EXPECT_TRUE(gpu.samples.empty());  // the first reading only marks where readings begin
  sample(gpu, 0.1, GpuReading{9, 5.0f});
  sample(gpu, 0.1, GpuReading{9, 5.0f});
  EXPECT_EQ(gpu.samples.size(), 1u);
  // Without readings a GPU window never completes.
  calibrate::Run dry = make(render::Look{}, true, 60, false, Order::Standard);
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(sample(dry, 0.1, std::nullopt));
}

TEST(CalibrationCosts, MedianOfTheLargestValidDrawsAndTheMonotoneFix) {
  calibrate::Run run;
  run.records[2] = {{1, 20.0f, false}, {3, 6.0f, true}, {3, 5.0f, true}, {3, 7.0f, true}, {2, 1.0f, true}};
  EXPECT_EQ(level_cost(run, 2), 6.0f);
  run.records[3] = {{1, 17.0f, false}, {1, 16.0f, false}};
  EXPECT_EQ(level_cost(run, 3), 17.0f);  // element n / 2
  EXPECT_EQ(level_cost(run, 4), 1000.0f);
  EXPECT_EQ(monotone({4, 3, 6, 5, 7, 9, 8, 12}), (std::array<float, 8>{4, 4, 6, 6, 7, 9, 8, 12}));
  // Never measured levels under Fine raise nothing below them.
  EXPECT_EQ(monotone({4, 5, 6, 1000, 7, 1000, 8, 1000}), (std::array<float, 8>{4, 5, 6, 1000, 7, 1000, 8, 1000}));
}

TEST(CalibrationSteps, DownTheRowAndThroughTheLevels) {
  EXPECT_EQ(step_down({6, 1.0f}, Order::Standard), (Pick{6, 0.9f}));
  EXPECT_EQ(step_down({6, 0.9f}, Order::Standard), (Pick{4, 1.0f}));
  EXPECT_EQ(step_down({0, 0.7f}, Order::Standard), (Pick{0, quality::scale_floor()}));
  EXPECT_EQ(next_level(2, Order::Fine), 4u);
  EXPECT_EQ(next_level(6, Order::Fine), std::nullopt);
  EXPECT_EQ(next_level(2, Order::Dense), 3u);
  EXPECT_EQ(next_level(7, Order::Standard), std::nullopt);
}

TEST(CalibrationRun, VsyncBoundFramesRaiseTheDraws) {
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  run.phase = kMeasure;
  // 16.7 ms frames at one draw on a 60 Hz display: invalid, and three draws next.
  run_until(run, kVerify, 16.7, 300);
  ASSERT_FALSE(run.records[0].empty());
  EXPECT_FALSE(run.records[0][0].valid);
  EXPECT_EQ(run.records[0][0].draws, 1u);
  EXPECT_EQ(run.records[0][1].draws, 3u);
  EXPECT_EQ(draws_of(&run), run.draws[run.level]);
  EXPECT_EQ(draws_of(nullptr), 1u);
}

TEST(CalibrationRun, MeasuresEveryLevelChecksThePickAndFinishes) {
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  EXPECT_EQ(status(run), "Setting the scene…");
  run_until(run, kMeasure, 100.0);
  EXPECT_EQ(status(run), "Quality VERY LOW · 1/8");
  run_until(run, kVerify, 100.0);
  ASSERT_TRUE(run.result);
  const tune::Calib& c = *run.result;
  EXPECT_EQ(c.rev, 3u);
  EXPECT_EQ(c.gpu, "llvmpipe");
  ASSERT_EQ(c.costs.size(), 8u);
  for (const float cost : c.costs) EXPECT_NEAR(cost, 100.0f, 0.01f);
  EXPECT_EQ(c.size, (std::pair<std::uint32_t, std::uint32_t>{320, 180}));
  EXPECT_FALSE(c.dense);
  EXPECT_EQ(run.verify, (Pick{0, quality::scale_floor()}));
  // The lowest pick is kept at once, heavy as it is.
  run_until(run, kDone, 100.0);
  EXPECT_EQ(run.down_steps, 0u);
  EXPECT_EQ(run.countdown, 4.0f);
  EXPECT_EQ(progress(run), 1.0f);
  EXPECT_EQ(apply_env_look(run, std::nullopt).render_scale, quality::look_for_level({}, 0, quality::scale_floor()).render_scale);
}

TEST(CalibrationRun, AHeavyCheckStepsDownAtMostThreeTimes) {
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Standard);
  run.result = tune::Calib{};
  run.phase = kVerify;
  run.verify = {6, 1.0f};
  run_until(run, kDone, 30.0);  // 30 ms against a 18.3 ms limit
  EXPECT_EQ(run.down_steps, 3u);
  EXPECT_EQ(run.verify.level, 4u);  // 6 at 0.9, then 4, then 4 at 0.9, kept heavy as it is
  EXPECT_NEAR(run.verify.factor, 0.9f, 1e-6f);
  EXPECT_EQ(run.result->at60.first, 4u);
  // 17 ms by frame times passes at 60 fps.
  calibrate::Run ok = make(render::Look{}, false, 60, false, Order::Standard);
  ok.result = tune::Calib{};
  ok.phase = kVerify;
  ok.verify = {7, 1.0f};
  run_until(ok, kDone, 17.0);
  EXPECT_EQ(ok.down_steps, 0u);
}

TEST(CalibrationScreen, StatusAndProgressUnderFine) {
  calibrate::Run run = make(render::Look{}, false, 60, false, Order::Fine);
  run.phase = kMeasure;
  run.level = 4;
  EXPECT_EQ(status(run), "Quality HIGH · 4/5");
  run.phase = kVerify;
  run.verify = {5, 0.85f};
  EXPECT_EQ(status(run), "Checking HIGH · 85 % · 60 fps");
  run.phase = kScene;
  run.elapsed = 23.2f;
  EXPECT_EQ(progress(run), 0.97f);
  tune::Calib c;
  c.costs = {4, 6, 9, 13, 14, 20, 22, 30};
  EXPECT_EQ(cost_line(c, Order::Standard), "VERY LOW 4 · LOW 6 · MEDIUM 9/13 · HIGH 14/20 · ULTRA 22/30 ms (no/with AA)");
  EXPECT_EQ(cost_line(c, Order::Fine), "VERY LOW 4 · LOW 6 · MEDIUM 9 · HIGH 14 · ULTRA 22 ms");
}

}  // namespace
}  // namespace kor::calibrate
