// The adaptive render scale: its floor, window, steps and the start and play adjustments.
#include <gtest/gtest.h>

#include <cmath>

#include "app/perf/adaptive.h"

namespace kor::adaptive {
namespace {

// The budget of a 60 fps frame, about 16.67 ms, and the default t of run below.
constexpr float k60 = 1000.0f / 60.0f;

// Feeds equal frames with the scaling switched on. The frame time reaches update in seconds, hence
// the division, while the GPU time and the budget stay in milliseconds.
void run(State& s, int frames, float ms, std::optional<float> gpu = std::nullopt, float t = k60) {
  for (int i = 0; i < frames; ++i) update(s, true, ms / 1000.0f, gpu, t);
}

TEST(AdaptiveScale, WindowLengthFollowsTheBudget) {
  struct Case {
    float fps;
    // These follow two seconds of frames held between 8 and 128: 60 fps gives 120, 144 fps would
    // give 288 and stops at 128, 1 fps would give 2 and is raised to 8.
    std::uint64_t window;
  } cases[] = {{60, 120}, {30, 60}, {144, 128}, {240, 128}, {1, 8}};
  for (const Case& c : cases) {
    State s;
    run(s, 300, 1.0f, std::nullopt, 1000.0f / c.fps);
    EXPECT_EQ(s.window_count, c.window) << c.fps;
  }
}

TEST(AdaptiveScale, SlowFramesStepDownToTheFloorAndFastOnesClimbBack) {
  State s;
  s.floor = 0.6f;
  run(s, 20, 30.0f);  // the average passes 1.12 t before the window fills
  EXPECT_FLOAT_EQ(s.scale, 0.9f);
  run(s, 600, 30.0f);
  EXPECT_FLOAT_EQ(s.scale, 0.6f);
  EXPECT_TRUE(s.at_floor());
  run(s, 2000, 10.0f);
  EXPECT_NEAR(s.scale, 1.0f, 1e-5f);
}

TEST(AdaptiveScale, SplitPairsAreNotLate) {
  State s;
  // A 25 ms frame alone is over the 16.7 ms budget, but with its 5 ms neighbour it makes 30 ms,
  // under the 33.3 ms of two budgets.
  for (int i = 0; i < 200; ++i) run(s, 1, i % 2 ? 25.0f : 5.0f);
  EXPECT_EQ(s.late_count, 0u);
  EXPECT_FLOAT_EQ(s.scale, 1.0f);
}

TEST(AdaptiveScale, AStepUndoneSoonDoublesTheWaitUpToThirtySeconds) {
  State s;
  float want[] = {4, 8, 16, 30, 30};
  // The wait carries over from pass to pass, so s stays outside the loop and only the other fields
  // are set again. Each pass replays a step up made 1 s ago that a 30 ms average, above 1.12 t =
  // 18.7 ms, takes back. The fifth wait stays at 30.
  for (float w : want) {
    s.scale = 0.8f;
    s.last_step_up = true;
    s.since_step_s = 1.0f;
    s.frame_ema_ms = 30.0f;
    update(s, true, 0.03f, std::nullopt, k60);
    EXPECT_FLOAT_EQ(s.up_cooldown_s, w);
  }
}

TEST(AdaptiveScale, GpuTimesPredictTheStepUp) {
  // At 0.5 the step grows the pixels by 1.44: a GPU time of 8 ms predicts 11.5 < 12.5.
  State s;
  s.scale = 0.5f;
  s.floor = 0.5f;
  run(s, 300, 10.0f, 8.0f);
  EXPECT_GT(s.scale, 0.55f);
  // 9 ms predicts 13 ms: no step, the lowest GPU time never fell below the budget either.
  State held;
  held.scale = 0.5f;
  held.floor = 0.5f;
  run(held, 300, 10.0f, 9.0f);
  EXPECT_FLOAT_EQ(held.scale, 0.5f);
}

TEST(AdaptiveScale, FloorFromTheLookAndTheDevice) {
  render::Look look;
  // Without hold, the cases follow the larger of 0.6 and m over the render scale: 0.4 / 0.5 = 0.8.
  // The lite look with a GPU time has m raised by 1.25 first, giving 0.83. With hold, 0.5 replaces
  // 0.6, and 0.4 / 0.4 gives 1.
  struct Case {
    float render_scale;
    bool lite, gpu, hold;
    float d, m, floor;
  } cases[] = {
      {1.0f, false, true, false, 1.0f, 0.4f, 0.6f},
      {1.0f, false, false, false, 1.0f, 0.4f, 0.6f},
      {0.5f, false, false, false, 1.0f, 0.4f, 0.8f},  // keeps the final scale at m
      {0.6f, true, true, false, 1.0f, 0.4f, 0.4f * 1.25f / 0.6f},
      {1.0f, false, true, true, 1.0f, 0.4f, 0.5f},
      {0.4f, false, true, true, 1.0f, 0.4f, 1.0f},
  };
  for (const Case& c : cases) {
    look.render_scale = c.render_scale;
    look.lite = c.lite;
    State s;
    // Below every floor in the table, so the last check fails unless set_floor itself raises the
    // scale.
    s.scale = 0.3f;
    set_floor(s, look, c.gpu, c.hold, c.d, c.m);
    EXPECT_NEAR(s.floor, c.floor, 1e-5f) << c.render_scale << c.lite << c.gpu << c.hold;
    EXPECT_FLOAT_EQ(s.scale, s.floor);  // lifted at once
  }
}

TEST(AdaptiveScale, StartCapsLargeWindowsAndPlayGivesTheTitlesStepsBack) {
  render::Look look = render::Look::for_quality(render::Look{}, 4);
  State s;
  s.floor = 0.6f;
  // The window has 8.2944 million pixels. Pixels go with the square of the scale, so a cap of 4.5
  // million gives the root of the ratio, about 0.74, still above the floor of 0.6.
  at_start(s, look, 1.0f, 3840.0f * 2160.0f);
  EXPECT_NEAR(s.scale, std::sqrt(4.5f / 8.2944f), 1e-4f);
  const float first = s.scale;
  at_start(s, look, 1.0f, 3840.0f * 2160.0f);  // the same window: no new cap
  EXPECT_FLOAT_EQ(s.scale, first);

  State t;
  t.scale = 0.9f;
  t.floor = 0.5f;
  t.title_steps = 3;
  // Three steps of 0.1 come off 0.9, and the result stays clear of the 0.5 floor.
  at_play(t, true);
  EXPECT_NEAR(t.scale, 0.6f, 1e-5f);
  EXPECT_EQ(t.title_steps, 0u);
}

TEST(AdaptiveScale, DisabledResetsEverything) {
  State s;
  s.scale = 0.7f;
  s.title_steps = 2;
  update(s, false, 0.016f, std::nullopt, k60);
  EXPECT_FLOAT_EQ(s.scale, 1.0f);
  EXPECT_EQ(s.title_steps, 0u);
  EXPECT_EQ(bloom_levels(false), 6u);
}

}  // namespace
}  // namespace kor::adaptive

namespace kor::adaptive {
namespace {

TEST(GpuSample, ANewerTimerResultGivesTheFramesMilliseconds) {
  struct Case {
    const char* what;
    bool on;
    std::uint64_t reads, seen;
    bool apple;
    bool timing;
    std::optional<float> ms;
    std::uint64_t seen_after;
  };
  const Case cases[] = {
      {"no timer", false, 0, 0, false, false, std::nullopt, 0},
      {"a timer that has read nothing counts as none", true, 0, 0, false, false, std::nullopt, 0},
      {"a newer result", true, 3, 2, false, true, 2.5f, 3},
      {"the same result again", true, 3, 3, false, true, std::nullopt, 3},
      {"an Apple GPU's result is not used", true, 4, 3, true, true, std::nullopt, 4},
  };
  for (const Case& c : cases) {
    // A copy, because gpu_sample writes the newest read count back through this argument, even
    // when it withholds the milliseconds as in the Apple case.
    std::uint64_t seen = c.seen;
    const GpuSample g = gpu_sample(c.on, c.reads, 2.5f, c.apple, seen);
    EXPECT_EQ(g.timing, c.timing) << c.what;
    EXPECT_EQ(g.ms, c.ms) << c.what;
    EXPECT_EQ(seen, c.seen_after) << c.what;
  }
}

TEST(GpuSample, TheTextListsThePassesTheirSumAndTheScale) {
  EXPECT_EQ(gpu_text({0.1f, 0.2f, 0.0f, 1.0f, 0.25f, 0.05f, 0.0f, 0.5f}, 2.1f, 0.85f),
            "gpu 0.10 0.20 0.00 1.00 0.25 0.05 0.00 0.50 = 2.10 ms, scale 85%");
}

}  // namespace
}  // namespace kor::adaptive
