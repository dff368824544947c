// The frame's keys through the window's events: Space and Enter start a run from the title,
// Numpad Enter never does, Enter after a run's end goes back to the title, M mutes, F1 opens the
// settings window, F8 asks for a bug report.
#include <gtest/gtest.h>

#include <fmt/ranges.h>

#include "app/input/keys.h"
#include "app/match/game.h"
#include "app/settings/dev.h"
#include "app/shell/app.h"
#include "app/shell/support.h"
#include "audio/audio.h"
#include "platform/event_loop.h"

namespace kor::app {
namespace {

namespace key = input::key;

class HeadlessKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_data_base();
    auto made = platform::EventLoop::create();
    ASSERT_TRUE(made) << made.error().message;
    loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    ASSERT_TRUE(test::start_headless(app_, 320, 180));
    test::light_look(app_);  // the keys are what the tests check, not the world's picture
    frame();
    ASSERT_TRUE(app_.game);
  }
  void frame() {
    const std::uint64_t frames = app_.frame_count;
    for (int i = 0; i < 4 && app_.frame_count == frames; ++i) {
      app_.pacer.deadline.reset();
      app_.frame();
    }
  }
  // A press and its release as the window sends them, then a frame.
  void tap(std::uint8_t k) {
    for (const bool down : {true, false}) {
      platform::WindowEvent e{platform::WindowEventKind::Key};
      e.key = k;
      e.pressed = down;
      app_.window_event(*loop_, e);
    }
    frame();
  }
  test::ScopedEnv video_{"SDL_VIDEODRIVER", "dummy"};
  test::ScopedEnv onboard_{"KOR_ONBOARD", "0"};  // no new pilot's question before a key start
  std::unique_ptr<platform::EventLoop> loop_;
  App app_{std::nullopt};
};

TEST_F(HeadlessKeys, SpaceOrEnterStartsARunAndEnterGoesOnAfterItsEnd) {
  for (const std::uint8_t start : {key::kSpace, key::kEnter}) {
    tap(key::kNumpadEnter);
    EXPECT_FALSE(app_.game->run_active) << "Numpad Enter never starts a run";
    app_.options_at_start = true;
    tap(start);
    EXPECT_FALSE(app_.game->run_active) << "not while the options are open";
    app_.options_at_start = false;
    tap(start);
    ASSERT_TRUE(app_.game->run_active) << int(start);
    // A finished run goes back to the title on Enter once its end delay is over.
    app_.game->summary.emplace();
    app_.game->end_delay = 1.0f;
    tap(key::kEnter);
    EXPECT_TRUE(app_.game->run_active) << "not during the end delay";
    app_.game->end_delay = 0.0f;
    tap(key::kEnter);
    EXPECT_FALSE(app_.game->run_active);
  }
}

TEST_F(HeadlessKeys, MTogglesTheSound) {
  app_.audio = audio::Audio::offline(48000);
  ASSERT_FALSE(app_.audio->is_muted());
  tap(key::letter('M'));
  EXPECT_TRUE(app_.audio->is_muted());
  tap(key::letter('M'));
  EXPECT_FALSE(app_.audio->is_muted());
}

TEST_F(HeadlessKeys, F1TogglesTheSettingsWindowAnywhere) {
  ASSERT_FALSE(app_.dev_overlay);
  tap(key::function(1));
  EXPECT_TRUE(app_.dev_overlay) << "at the title too";
  tap(key::function(1));
  EXPECT_FALSE(app_.dev_overlay);
}

TEST_F(HeadlessKeys, F8AsksForOneBugReportAndNoneDuringACalibration) {
  test::ScopedEnv scripted("KOR_BUG_SEND", std::nullopt), timer("KOR_BUG", std::nullopt);
  const auto asked = [] { return test::count(fmt::format("{}", fmt::join(test::log_lines(), "\n")), "bug: a report asked for"); };
  // A calibration run owns the frame: F8 does nothing then.
  app_.calibration_request = true;
  frame();
  ASSERT_TRUE(app_.calibration);
  tap(key::function(8));
  EXPECT_EQ(asked(), 0);
  app_.calibration_skip = true;
  frame();
  frame();
  ASSERT_FALSE(app_.calibration);

  tap(key::function(8));
  EXPECT_TRUE(test::logged("bug: a report asked for (keyboard)"));
  EXPECT_TRUE(test::logged("bug: the form up (the game's)"));
  tap(key::function(8));
  EXPECT_EQ(asked(), 1) << "a second ask while the form is open changes nothing";
}

// KOR_BOOM gives every mech of the live world its handling model; a name it does not know none,
// and with none the run's own model is back.
TEST_F(HeadlessKeys, BoomGivesEveryMechItsHandlingModel) {
  tap(key::kSpace);
  ASSERT_TRUE(app_.game->run_active);
  const int own = app_.game->world.handling_option;
  for (const auto& [value, model] : std::initializer_list<std::pair<const char*, int>>{
           {"warp", -1}, {"  HOLLYWOOD ", 3}, {"space", 2}}) {
    test::ScopedEnv boom("KOR_BOOM", value);
    dev::start();
    EXPECT_EQ(dev::mech_model().has_value(), model >= 0) << value;
    for (int i = 0; i < 3; ++i) frame();
    for (const Mech& m : app_.game->world.mechs) EXPECT_EQ(m.model, model >= 0 ? model : own) << value;
  }
  test::ScopedEnv none("KOR_BOOM", std::nullopt);
  dev::start();
  EXPECT_FALSE(dev::mech_model());
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(app_.game->world.handling_override, 255);
  EXPECT_EQ(app_.game->world.handling_option, own);
  for (const Mech& m : app_.game->world.mechs) EXPECT_EQ(m.model, own) << "unset, the run's own model";
}

}  // namespace
}  // namespace kor::app
