// Frame pacing: the target snapped to the display, the paced period and the due test.
#include <gtest/gtest.h>

#include <cmath>

#include "app/shell/pacer.h"

namespace kor::app {
namespace {

TEST(Pacer, TargetAndPeriod) {
  struct Case {
    double target;
    std::optional<double> rate;
    double want_target, want_hold;  // the held rate, 0 when every refresh
  };
  const Case cases[] = {
      {60, 60, 60, 0},     {30, 60, 30, 30}, {60, 144, 60, 72},  // 144 Hz holds 72 at a 60 target
      {60, 50, 50, 0},     {30, 144, 28.8, 28.8}, {60, {}, 60, 0},
      {60, 10, 60, 0},  // a rate outside 20..500 is ignored
  };
  for (const Case& c : cases) {
    const double target = snap_target(c.target, c.rate);
    EXPECT_NEAR(target, c.want_target, 1e-9) << c.target << " at " << c.rate.value_or(0);
    const double period = pace_period_for(target, c.rate ? 1.0 / *c.rate : 1.0 / 60.0);
    EXPECT_NEAR(period > 0 ? 1.0 / period : 0, c.want_hold, 1e-6) << c.target << " at " << c.rate.value_or(0);
  }
}

TEST(Pacer, TheFramesTargetAndItsWholeRefreshes) {
  struct Case {
    std::uint32_t fps;
    bool battery;
    std::optional<double> rate;
    double target;
    int refreshes;  // the paced period in display refreshes, 0 when every refresh
  };
  const Case cases[] = {
      {0, false, std::nullopt, 60, 0}, {0, false, 60, 60, 0}, {0, false, 75, 60, 0},
      {0, false, 144, 60, 2},          {0, false, 165, 55, 3}, {0, true, 60, 30, 2},
      {1000, false, 144, 144, 0},      {30, false, 60, 30, 2},
  };
  for (const Case& c : cases) {
    const double target = frame_target(c.fps, false, c.battery, c.rate);
    EXPECT_NEAR(target, c.target, 1e-9) << c.fps << " at " << c.rate.value_or(0);
    const double display = 1.0 / c.rate.value_or(60.0);
    EXPECT_NEAR(pace_period_for(target, display), c.refreshes * display, 1e-12) << c.rate.value_or(0);
  }
  // Automatic quality's 30 fps flag counts only for the automatic setting.
  EXPECT_EQ(frame_target(0, true, false, 60), 30);
  EXPECT_EQ(frame_target(60, true, false, 60), 60);
}

TEST(Pacer, TheDisplayRateTakesTwentyToFiveHundredHertz) {
  struct Case {
    std::optional<double> rate;
    std::optional<double> known;  // the rate the pacer reports after it
  };
  const Case cases[] = {{19.0, std::nullopt}, {20.0, 20.0},   {500.0, 500.0},          {501.0, std::nullopt},
                        {0.0, std::nullopt},  {std::nullopt, std::nullopt}, {std::nan(""), std::nullopt}};
  for (const Case& c : cases) {
    Pacer p;
    pacer::set_display_rate(p, c.rate);
    ASSERT_EQ(pacer::display_rate(p).has_value(), c.known.has_value()) << c.rate.value_or(-1);
    if (c.known) {
      EXPECT_NEAR(*pacer::display_rate(p), *c.known, 1e-9);
    } else {
      EXPECT_EQ(p.display_period, 1.0 / 60.0) << "left as it was";
    }
  }
  // A rate once known stays known through a bad reading; a later good one replaces it.
  Pacer p;
  pacer::set_display_rate(p, 144.0);
  pacer::set_display_rate(p, 10.0);
  EXPECT_NEAR(*pacer::display_rate(p), 144.0, 1e-9);
  pacer::set_display_rate(p, 75.0);
  EXPECT_NEAR(*pacer::display_rate(p), 75.0, 1e-9);
}

TEST(Pacer, NoTimedWaitUnderAMillisecond) {
  using namespace std::chrono;
  Pacer p;
  const auto now = Pacer::Clock::now();
  EXPECT_TRUE(pacer::frame_due(p, now));  // unpaced: every frame is due
  EXPECT_FALSE(pacer::wait_deadline(p, now));

  p.pace_period = 1.0 / 30;
  EXPECT_TRUE(pacer::frame_due(p, now));
  ASSERT_TRUE(p.deadline);
  EXPECT_FALSE(pacer::frame_due(p, now + milliseconds(10)));
  EXPECT_EQ(pacer::wait_deadline(p, now + milliseconds(10)), p.deadline);
  // Half a millisecond before the deadline counts as reached.
  const auto almost = *p.deadline - microseconds(500);
  EXPECT_FALSE(pacer::wait_deadline(p, almost));
  const auto first = *p.deadline;
  EXPECT_TRUE(pacer::frame_due(p, almost));
  EXPECT_EQ(*p.deadline - first, duration_cast<Pacer::Clock::duration>(duration<double>(1.0 / 30)));
  // A frame far behind starts the count again from now.
  const auto late = *p.deadline + seconds(1);
  EXPECT_TRUE(pacer::frame_due(p, late));
  EXPECT_GT(*p.deadline, late);
}

TEST(Pacer, ALateFrameKeepsTheCadenceUnlessAWholePeriodLate) {
  using namespace std::chrono;
  const auto period = duration_cast<Pacer::Clock::duration>(duration<double>(1.0 / 30));
  struct Case {
    double late;     // periods after the deadline
    bool restarted;  // the next deadline is now + one period, not the old one + one period
  };
  for (const Case c : {Case{-0.02, false}, {0.0, false}, {0.5, false}, {0.99, false}, {1.0, true}, {1.5, true}}) {
    Pacer p;
    p.pace_period = 1.0 / 30;
    const auto start = Pacer::Clock::now();
    ASSERT_TRUE(pacer::frame_due(p, start));
    const auto deadline = *p.deadline;
    const auto now = deadline + duration_cast<Pacer::Clock::duration>(c.late * period);
    ASSERT_TRUE(pacer::frame_due(p, now)) << c.late;
    EXPECT_EQ(*p.deadline, c.restarted ? now + period : deadline + period) << c.late;
  }
}

}  // namespace
}  // namespace kor::app
