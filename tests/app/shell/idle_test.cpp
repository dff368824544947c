// A paused game: the scene drawn once and then copied, the app asleep between polls, and the
// wake-ups that end the sleep.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/shell/signals.h"
#include "app/input/keys.h"
#include "app/shell/support.h"
#include "app/ui/ui.h"
#include "platform/png.h"

namespace kor::app {
namespace {

using test::frame_once;

using namespace std::chrono_literals;
constexpr std::uint32_t kW = 320, kH = 180;

std::vector<std::uint8_t> picture(App& app, const std::string& name) {
  auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), kW, kH);
  if (!image) {
    ADD_FAILURE() << image.error().message;
    return {};
  }
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name + ".png", kW, kH, image->rgba);
  return image->rgba;
}

double mean_difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 255.0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
  return sum / static_cast<double>(a.size());
}

class HeadlessIdle : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = test::fresh_data_base();
    ASSERT_TRUE(test::start_headless(app_, kW, kH));
    test::screens_look(app_);  // the checks compare the picture with itself, not with the world's look
    frame_once(app_);
    ASSERT_TRUE(app_.game && app_.gpu && app_.gpu->renderer);
    game::start(*app_.game);
    for (int i = 0; i < 3; ++i) frame_once(app_);
    app_.set_paused(true);
  }
  std::filesystem::path base_;
  App app_{std::nullopt};
};

TEST_F(HeadlessIdle, APausedGameDrawsOnceThenCopiesAndSleepsUntilInput) {
  frame_once(app_);
  EXPECT_EQ(app_.still.counts[0], 1u);
  EXPECT_EQ(app_.still.counts[1], 0u);
  const auto drawn = picture(app_, "idle_paused_drawn");
  ASSERT_TRUE(app_.idle) << "a paused game with its picture held goes idle";
  ASSERT_TRUE(app_.poll_background(App::Clock::now()).has_value());
  // The next frames copy the picture: it looks the same and the scene is not drawn again.
  app_.idle = false;
  frame_once(app_);
  frame_once(app_);
  EXPECT_EQ(app_.still.counts[0], 1u);
  EXPECT_EQ(app_.still.counts[1], 2u);
  EXPECT_LT(mean_difference(drawn, picture(app_, "idle_paused_copied")), 2.0);
  // A new size draws the scene once more.
  app_.gpu->config.width = kW / 2;
  frame_once(app_);
  EXPECT_EQ(app_.still.counts[0], 2u);
  app_.gpu->config.width = kW;
  // Leaving the pause drops the picture and both counts.
  app_.set_paused(false);
  EXPECT_FALSE(app_.idle);
  frame_once(app_);
  EXPECT_EQ(app_.still.counts, (std::array<std::uint64_t, 2>{0, 0}));
  EXPECT_FALSE(app_.idle);
  EXPECT_FALSE(app_.poll_background(App::Clock::now()).has_value());
}

TEST_F(HeadlessIdle, TheBackgroundPollRunsWhileIdleAndKorPerfLogsEveryTwoSeconds) {
  test::ScopedEnv perf("KOR_PERF", "1");
  frame_once(app_);
  ASSERT_TRUE(app_.idle);
  // Only the polls wake it here, and the frame's own KOR_PERF line is a while ago.
  app_.wake_at.reset();
  app_.perf_logged_at.reset();
  const auto start = app_.last_poll;
  EXPECT_EQ(app_.next_poll, start + 250ms);
  // Before the poll is due the loop sleeps until it.
  EXPECT_EQ(app_.poll_background(start + 100ms), start + 250ms);
  EXPECT_EQ(app_.idle_seconds, 0.0);
  test::clear_log();
  const auto later = start + 300ms;
  EXPECT_EQ(app_.poll_background(later), later + 250ms);
  EXPECT_NEAR(app_.idle_seconds, 0.3, 1e-6);
  EXPECT_EQ(app_.last_poll, later);
  EXPECT_TRUE(test::logged("paused, idle: scene drawn 1 times, picture copied 0 times"));
  test::clear_log();
  (void)app_.poll_background(later + 600ms);
  EXPECT_FALSE(test::logged("paused, idle")) << "one line in 2 s";
  (void)app_.poll_background(later + 2500ms);
  EXPECT_TRUE(test::logged("paused, idle"));
  // The idle time is not counted again as the next frame's active time.
  frame_once(app_);
  EXPECT_EQ(app_.idle_seconds, 0.0);
}

TEST_F(HeadlessIdle, AToastWakesTheAppAtItsEnd) {
  app_.toast = Toast{"saved", 0.1};
  const auto before = App::Clock::now();
  frame_once(app_);
  ASSERT_TRUE(app_.idle);
  ASSERT_TRUE(app_.wake_at);
  EXPECT_GT(*app_.wake_at, before);
  EXPECT_LE(*app_.wake_at, App::Clock::now() + 100ms);
  EXPECT_EQ(app_.poll_background(app_.last_poll + 10ms), app_.wake_at) << "the toast ends before the next poll";
  EXPECT_FALSE(app_.poll_background(*app_.wake_at).has_value());
  EXPECT_FALSE(app_.idle);
}

// A key's release waits in the toolkit's queue for the frame after its press: it does not wait for
// more input.
TEST_F(HeadlessIdle, NoSleepWhileTheToolkitHoldsInput) {
  frame_once(app_);
  ASSERT_TRUE(app_.idle);
  app_.idle = false;
  ASSERT_TRUE(app_.ui);
  app_.ui->on_key(input::key::kTab, true, 0);
  app_.ui->on_key(input::key::kTab, false, 0);
  frame_once(app_);
  EXPECT_EQ(app_.ui->queued(), 1u) << "the release is the next frame's";
  EXPECT_FALSE(app_.idle);
  frame_once(app_);
  EXPECT_EQ(app_.ui->queued(), 0u);
  EXPECT_TRUE(app_.idle);
}

TEST_F(HeadlessIdle, NoSleepWhileTheDeveloperOverlayShows) {
  app_.dev_overlay = true;
  frame_once(app_);
  EXPECT_FALSE(app_.idle);
}

// The frames start the device's health sampler: one thread named "signals", however often it is
// asked for, and its reading (this platform has none) is the one the monitor and the reports get.
TEST_F(HeadlessIdle, TheFramesStartTheSignalsSamplerOnce) {
  const auto sampler_threads = [] {
    int n = 0;
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (name == "signals") ++n;
    }
    return n;
  };
  EXPECT_EQ(sampler_threads(), 1) << "started by the frames so far";
  for (int i = 0; i < 3; ++i) frame_once(app_);
  const perfmon::Signals reading = signals::start();
  EXPECT_EQ(sampler_threads(), 1);
  EXPECT_EQ(reading.thermal, -1);
  EXPECT_EQ(reading.rss_mb, 0u);
  EXPECT_FALSE(reading.low_memory);
}

}  // namespace
}  // namespace kor::app
