// Automatic quality: probes, trials, climbs and lateness at the floor, driven frame by frame.
#include <gtest/gtest.h>

#include "app/perf/autoq.h"
#include "app/settings/look_text.h"

namespace kor::autoq {
namespace {

Input playing_at(double dt, double target = 60) {
  Input in;
  in.dt = dt;
  in.target = target;
  in.active = true;
  in.running = true;
  in.playing = true;
  return in;
}

struct Player {
  Record r;
  Look look = Look::for_quality(Look{}, 3);
  std::optional<std::uint64_t> cap;
  int told = 0;
  void frames(const Input& in, double seconds) {
    for (double t = 0; t < seconds; t += in.dt) told += step(r, in, look, cap);
  }
};

TEST(AutoQuality, TheProbeDropsOrThinsByTheMeasuredRate) {
  struct Case {
    double fps;
    std::optional<std::uint32_t> preset;  // none: a custom, thinned look
    Phase next;  // a first change to a look that is not lite is probed again
  } cases[] = {{11, 0, Phase::Settled}, {20, 1, Phase::Probe}, {30, std::nullopt, Phase::Probe}, {40, 3, Phase::Settled}};
  for (const Case& c : cases) {
    Player run;
    run.frames(playing_at(1.0 / c.fps), 7.5);  // 3 s hold, then a 4 s window
    EXPECT_EQ(tune::exact_quality(run.look), c.preset) << c.fps;
    EXPECT_EQ(run.r.state->phase, c.next) << c.fps;
  }
}

TEST(AutoQuality, AClimbThatDoesNotHoldGoesBackAndCapsTheNext) {
  Player run;
  run.r.state->phase = Phase::Settled;
  run.look = Look::for_quality(Look{}, 2);
  Input in = playing_at(1.0 / 60);
  run.frames(in, 25.1);
  ASSERT_EQ(tune::exact_quality(run.look), 3u);
  EXPECT_EQ(run.r.state->phase, Phase::Trial);
  in.dt = 1.0 / 51;  // 0.85 x target
  run.frames(in, 5.5);
  EXPECT_EQ(tune::exact_quality(run.look), 2u);
  EXPECT_EQ(run.cap, 3u);
  EXPECT_EQ(run.r.state->phase, Phase::Settled);
}

TEST(AutoQuality, LateAtTheFloorStepsDownOrTellsOnce) {
  Player run;
  run.r.state->phase = Phase::Settled;
  Input in = playing_at(1.0 / 40);
  in.at_floor = true;
  EXPECT_FALSE(step_down(run.r, in, run.look));
  run.frames(in, 2.1);
  const auto next = step_down(run.r, in, run.look);
  ASSERT_TRUE(next);
  EXPECT_EQ(tune::exact_quality(*next), 2u);
  run.frames(in, 3.0);  // 5 s below 0.75 x target
  EXPECT_EQ(tune::exact_quality(run.look), 2u);
  EXPECT_EQ(run.r.failures[3], 1);

  // A look the player chose is only watched: told once per run of the app.
  Player watched;
  in.active = false;
  in.watch = true;
  watched.frames(in, 30);
  EXPECT_EQ(watched.told, 1);
  EXPECT_EQ(tune::exact_quality(watched.look), 3u);
}

TEST(AutoQuality, Windows) {
  EXPECT_NEAR(hitch_limit(60, true, 144), 1.0 / 60 + 0.0125, 1e-9);
  EXPECT_NEAR(hitch_limit(30, true, 60), 1.0 / 30 + 0.5 / 60, 1e-9);
  EXPECT_NEAR(hitch_limit(60, false, 0), 1.75 / 60, 1e-9);
  Window w;
  for (int i = 0; i < 10; ++i) w.add(i < 5 ? 0.1f : 0.01f);  // one slow half
  EXPECT_NEAR(window_fps(w), 100.0, 1e-3);
  EXPECT_DOUBLE_EQ(late_share(w, 0.05), 0.0);
  Window one;
  one.add(2.0f);
  EXPECT_DOUBLE_EQ(window_fps(one), 0.5);
  // Frames of a second or more never enter a window.
  Window late;
  EXPECT_FALSE(late_check(late, 1.0, 60, true, false, 0));
  EXPECT_EQ(late.frames.size(), 0u);
}

}  // namespace
}  // namespace kor::autoq
