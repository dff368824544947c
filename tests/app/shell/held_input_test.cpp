// Input held or given through the App's frame as a player gives it: a pad's button or the touch
// layout's Dodge held over frames of several ticks, the d-pad over the stick, and taps while the
// statistics question covers the title.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/input/gamepad.h"
#include "app/input/touch_layout.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "platform/event_loop.h"
#include "sim/core/world.h"
#include "support.h"

namespace kor::app {
namespace {

constexpr std::uint32_t kWidth = 320, kHeight = 180;

// A headless App on a device of its own, with the switches given, read afresh.
struct Play {
  std::vector<std::unique_ptr<test::ScopedEnv>> switches;
  std::unique_ptr<platform::EventLoop> loop;
  std::unique_ptr<App> app;

  explicit Play(std::initializer_list<std::pair<const char*, const char*>> given) {
    switches.push_back(std::make_unique<test::ScopedEnv>("SDL_VIDEODRIVER", "dummy"));
    switches.push_back(std::make_unique<test::ScopedEnv>("KOR_ONBOARD", "0"));
    for (const auto& [name, value] : given) switches.push_back(std::make_unique<test::ScopedEnv>(name, value));
    env::reset_for_tests();
    test::fresh_data_base();
    auto made = platform::EventLoop::create();
    if (made) loop = std::make_unique<platform::EventLoop>(std::move(*made));
    app = std::make_unique<App>(std::nullopt);
    if (!test::start_headless(*app, kWidth, kHeight)) app.reset();
    if (app) test::light_look(*app, test::skip::kParticles);
  }
  ~Play() {
    app.reset();
    env::reset_for_tests();
  }
  bool ready() const { return loop && app && app->gpu && app->game; }
  game::Game& game() { return *app->game; }
  void frame() {
    app->pacer.deadline.reset();
    app->frame();
  }
  void send(const platform::WindowEvent& e) { app->dispatch_event(*loop, {platform::LoopEventKind::Window, e, 0, 0}); }
  void touch(std::uint64_t id, std::uint8_t phase, float x, float y) { send(test::touch_event(id, phase, x, y)); }
  void tap(std::uint64_t id, float x, float y) {
    touch(id, 0, x, y);
    touch(id, 2, x, y);
  }
  // A run on the title's map, started as START starts it, the countdown let go by.
  void start_run() {
    app->title_start();
    for (int i = 0; i < 20; ++i) frame();
  }
};

gamepad::PadState pad_with(void (*set)(gamepad::PadState&)) {
  gamepad::PadState p;
  p.connected = 1;
  p.family = gamepad::PadFamily::Xbox;
  set(p);
  return p;
}

// Dodges started over `frames` frames while `hold` keeps the button down, before each frame.
int dodges_while_held(Play& play, int frames, const std::function<void()>& hold) {
  std::set<float> stamps;
  const float before = play.game().world.player().dodge_stamp;
  for (int i = 0; i < frames; ++i) {
    hold();
    play.frame();
    if (const float at = play.game().world.player().dodge_stamp; at != before) stamps.insert(at);
  }
  return static_cast<int>(stamps.size());
}

// A held button is one dodge however many ticks a frame runs: held past the 2.2 s cooldown at
// two and three ticks a frame, on the pad and on the touch layout.
TEST(HeldInput, AHeldDodgeButtonDodgesOnce) {
  for (const char* step : {"0.034", "0.05"}) {
    for (const bool touch : {false, true}) {
      Play play({{"KOR_DT", step}});
      ASSERT_TRUE(play.ready());
      play.start_run();
      ASSERT_TRUE(play.game().run_active);
      const int frames = static_cast<int>(3.2 / std::stod(step));
      int dodges = 0;
      if (touch) {
        const touch::TouchLayout l = touch::layout(kWidth, kHeight, play.app->safe_insets());
        play.touch(7, 0, l.dodge.x, l.dodge.y);  // the finger stays on the button
        dodges = dodges_while_held(play, frames, [] {});
        play.touch(7, 2, l.dodge.x, l.dodge.y);
      } else {
        const gamepad::PadState south = pad_with([](gamepad::PadState& p) { p.south = 1; });
        dodges = dodges_while_held(play, frames, [&] { play.app->pending_pads = std::vector<gamepad::PadState>{south}; });
      }
      EXPECT_EQ(dodges, 1) << (touch ? "touch" : "pad") << " at " << step << " s a frame";
    }
  }
}

// The d-pad held right while the stick is held left walks right: the pad's state takes the
// stick from the d-pad, and the run walks by the stick.
TEST(HeldInput, TheDpadWinsOverTheStick) {
  Play play({{"KOR_DT", "0.034"}});
  ASSERT_TRUE(play.ready());
  play.start_run();
  gamepad::RawPad raw;
  raw.name = "Xbox Wireless Controller";
  raw.dpad_right = true;
  raw.left_x = -1.0f;
  const gamepad::PadState pad = gamepad::pad_state(raw);
  for (int i = 0; i < 3; ++i) {
    play.app->pending_pads = std::vector<gamepad::PadState>{pad};
    play.frame();
  }
  ASSERT_FALSE(play.game().recording.inputs.empty());
  EXPECT_EQ(play.game().recording.inputs.back().move_x, 1.0f);
  EXPECT_EQ(play.game().recording.inputs.back().move_z, 0.0f);
}

// The pads are read at the frame's start, before its gates: a frame that stops at one (here the
// one of a headless App without its scale) reads none of their record, and a press polled then
// counts in the next frame that runs. A run has jets: their button's press lights them in the
// ticks of that frame, though the button is up again.
TEST(HeldInput, APadsPressPolledByAFrameThatStopsAtItsGatesCountsInTheNext) {
  Play play({{"KOR_DT", "0.034"}});
  ASSERT_TRUE(play.ready());
  play.start_run();
  ASSERT_TRUE(play.game().run_active);
  ASSERT_NE(play.game().world.jet_option, 0);
  const gamepad::PadState rest = pad_with([](gamepad::PadState&) {});
  const gamepad::PadState east = pad_with([](gamepad::PadState& p) { p.east = 1; });
  play.app->pending_pads = std::vector<gamepad::PadState>{rest};
  play.frame();
  const auto& inputs = play.game().recording.inputs;
  const std::size_t before = inputs.size();
  const std::optional<double> scale = std::exchange(play.app->headless_scale, std::nullopt);
  play.app->pending_pads = std::vector<gamepad::PadState>{east};
  play.frame();  // polls the pads, then stops
  play.app->headless_scale = scale;
  ASSERT_EQ(inputs.size(), before) << "the frame that stopped ran the match";
  play.app->pending_pads = std::vector<gamepad::PadState>{rest};
  play.frame();
  ASSERT_GT(inputs.size(), before) << "the frame after ran no tick";
  EXPECT_EQ(inputs[before].jet, 1) << "the press polled by the frame that stopped was lost";
  play.app->pending_pads = std::vector<gamepad::PadState>{rest};
  const std::size_t after = inputs.size();
  play.frame();
  ASSERT_GT(inputs.size(), after);
  EXPECT_EQ(inputs.back().jet, 0) << "the press counted twice";
}

// While the statistics question is up, from its first frame (before its cards are laid out for
// taps, and on a TV, where they never are), a tap or a click starts nothing behind it.
TEST(HeldInput, TapsAndClicksBehindTheConsentQuestionStartNoRun) {
  enum class Way { Tap, Click, TvTap };
  for (const Way way : {Way::Tap, Way::Click, Way::TvTap}) {
    const bool tv = way == Way::TvTap;
    Play play(tv ? std::initializer_list<std::pair<const char*, const char*>>{{"KOR_CONSENT", "1"}, {"KOR_HEADLESS", "1"},
                                                                              {"KOR_TV", "1"}}
                 : std::initializer_list<std::pair<const char*, const char*>>{{"KOR_CONSENT", "1"}, {"KOR_TOUCH_UI", "1"}});
    ASSERT_TRUE(play.ready());
    play.frame();
    ASSERT_TRUE(play.app->consent.has_value()) << "the question comes first";
    const char* what = way == Way::Tap ? "tap" : way == Way::Click ? "click" : "tv";
    // Where START's tap lands on the title, in the question's first frames.
    const float x = kWidth * 0.5f, y = kHeight * 0.3f;
    for (std::uint64_t finger = 1; finger <= 3; ++finger) {
      if (way == Way::Click) {
        play.send(test::cursor_event(x, y));
        play.send(test::button_event(true));
        play.send(test::button_event(false));
      } else {
        play.tap(finger, x, y);
      }
      play.frame();
      EXPECT_FALSE(play.game().run_active) << what << " " << finger;
    }
    EXPECT_TRUE(play.app->consent.has_value()) << what;
    // The question as it stands then, still coming in, with the title behind it.
    (void)test::texture_picture(*play.app, play.app->gpu->offscreen.get(), kWidth, kHeight, true,
                                std::string("consent_first_frames_") + what);
  }
}

}  // namespace
}  // namespace kor::app
