// The frame's keys through the window's events: Space and Enter start a run from the title,
// Numpad Enter never does, Enter after a run's end goes back to the title, M mutes.
#include <gtest/gtest.h>

#include "app/input/keys.h"
#include "app/match/game.h"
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

}  // namespace
}  // namespace kor::app
