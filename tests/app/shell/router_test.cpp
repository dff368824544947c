// Window events through the App's router: the key chain of Escape, the pause key, focus, the
// options' page machine and volume, the pause cards, taps beside the screens, keys that reach the
// match's tick input or the toolkit, the input in use, and a pad's presses in the menus, on a
// reel, an export and a form.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <bit>
#include <filesystem>

#include <fmt/format.h>
#include <functional>

#include "app/export/export.h"
#include "app/export/sink.h"
#include "app/garage/screen.h"
#include "app/input/keys.h"
#include "app/replay/player.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/perf/perfmon.h"
#include "app/progress/contract_end.h"
#include "app/progress/progress.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/shell/app.h"
#include "app/screens/tv.h"
#include "app/shell/controls.h"
#include "app/settings/state_records.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/context.h"
#include "app/ui/scale.h"
#include "app/ui/ui.h"
#include "audio/audio.h"
#include "platform/window.h"
#include "sim/control/autopilot.h"
#include "sim/core/contract.h"
#include "sim/fixtures/recorded_run.h"
#include "held_sink.h"
#include "support.h"

namespace kor::app {
namespace {

using K = platform::WindowEventKind;
namespace key = input::key;

using test::key_event;
using test::touch_event;

// One App with its match for the whole suite: building the world takes a while.
class Router : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    test::fresh_data_base();
    env_ = std::make_unique<test::ScopedEnv>("SDL_VIDEODRIVER", "dummy");
    auto made = platform::EventLoop::create();
    ASSERT_TRUE(made) << made.error().message;
    loop_ = std::make_unique<platform::EventLoop>(std::move(*made));
    app_ = std::make_unique<App>(std::nullopt);
    auto g = game::make_game(Map::Valley);
    ASSERT_TRUE(g) << g.error().message;
    app_->game = std::move(*g);
  }
  static void TearDownTestSuite() {
    app_.reset();
    loop_.reset();
    env_.reset();
  }
  void SetUp() override {
    loop_ = std::make_unique<platform::EventLoop>(std::move(*platform::EventLoop::create()));
    App& a = *app_;
    a.game->run_active = false;
    a.game->paused = false;
    a.game->summary.reset();
    a.game->tutorial_chosen = a.game->dev_finish = false;
    a.game->pending_event.reset();
    a.options_open = a.options_at_start = false;
    a.options_page = 0;
    a.taps = {};
    input::reset(a.input);
    a.input.pressed.clear();
    test::clear_log();
  }
  void send(const platform::WindowEvent& e) { app_->window_event(*loop_, e); }
  void press(std::uint8_t k, bool repeat = false) { send(key_event(k, true, repeat)); }
  void tap(std::uint8_t k) {
    press(k);
    send(key_event(k, false));
  }
  bool quit() const { return loop_->exit_requested(); }
  App& app() { return *app_; }

  static inline std::unique_ptr<test::ScopedEnv> env_;
  static inline std::unique_ptr<platform::EventLoop> loop_;
  static inline std::unique_ptr<App> app_;
};

// The loop's events reach their handlers by kind: raw motion counts only while the cursor is
// held for mouse look, a window event goes through the router.
TEST_F(Router, TheLoopsEventsAreRoutedByKind) {
  using platform::LoopEvent;
  using platform::LoopEventKind;
  app().mouse_delta = {0, 0};
  app().cursor_grabbed = false;
  app().dispatch_event(*loop_, LoopEvent{LoopEventKind::RawMotion, {}, 3.0, -2.0});
  EXPECT_EQ(app().mouse_delta, (std::array<float, 2>{0, 0}));
  app().cursor_grabbed = true;
  app().dispatch_event(*loop_, LoopEvent{LoopEventKind::RawMotion, {}, 3.0, -2.0});
  app().dispatch_event(*loop_, LoopEvent{LoopEventKind::RawMotion, {}, 0.5, 0.0});
  EXPECT_EQ(app().mouse_delta, (std::array<float, 2>{3.5f, -2.0f}));
  app().cursor_grabbed = false;
  app().mouse_delta = {0, 0};
  app().game->run_active = true;
  app().dispatch_event(*loop_, LoopEvent{LoopEventKind::Window, key_event(key::kEscape, true), 0, 0});
  EXPECT_TRUE(app().game->paused);
  EXPECT_FALSE(quit());
}

TEST_F(Router, EscapePausesARunAndEscapeOrEnterResumes) {
  app().game->run_active = true;
  for (const std::uint8_t resume : {key::kEscape, key::kEnter, key::kNumpadEnter}) {
    tap(key::kEscape);
    EXPECT_TRUE(app().game->paused);
    tap(resume);
    EXPECT_FALSE(app().game->paused) << int(resume);
  }
  EXPECT_FALSE(quit());
  EXPECT_TRUE(test::logged("INFO kor_app: paused at "));
  EXPECT_TRUE(test::logged("INFO kor_app: resumed at "));
  // After the run's end Escape no longer pauses: on the debrief it leaves for the title.
  app().game->summary.emplace();
  tap(key::kEscape);
  EXPECT_FALSE(app().game->paused);
  EXPECT_FALSE(app().game->run_active);
  EXPECT_FALSE(quit());
}

// With everything open at once, each Escape closes the first of them in a fixed order; a held
// Escape's repeats close too, but never go on to quit.
TEST_F(Router, EscapeClosesTheOpenThingsInTurnAndItsRepeatsNeverQuit) {
  App& a = app();
  a.consent.emplace();
  a.onboard_screen.emplace();
  a.options_at_start = true;
  a.options_page = 4;
  a.game->contracts_open = true;
  const std::function<bool()> open[] = {[&] { return a.consent.has_value(); },
                                        [&] { return a.onboard_screen.has_value(); },
                                        [&] { return a.options_page != 0; }, [&] { return a.options_at_start; },
                                        [&] { return a.game->contracts_open; }};
  for (std::size_t i = 0; i < std::size(open); ++i) {
    ASSERT_TRUE(open[i]()) << i;
    if (i == 3) {
      press(key::kEscape, true);  // a repeat of the Escape before
    } else {
      tap(key::kEscape);
    }
    EXPECT_FALSE(open[i]()) << i;
    for (std::size_t j = i + 1; j < std::size(open); ++j) EXPECT_TRUE(open[j]()) << i << " closed " << j;
    EXPECT_FALSE(quit()) << i;
  }
  for (int i = 0; i < 20; ++i) press(key::kEscape, true);  // held down
  EXPECT_FALSE(quit()) << "a held Escape must not go on to quit";
  send(key_event(key::kEscape, false));
  tap(key::kEscape);
  EXPECT_TRUE(quit()) << "Escape on the title with nothing open quits";
}

// The contract list is the title's: in a run Escape leaves it alone and pauses.
TEST_F(Router, EscapeInARunPausesWithTheContractListFlagLeft) {
  app().game->contracts_open = true;
  app().game->run_active = true;
  tap(key::kEscape);
  EXPECT_TRUE(app().game->paused);
  EXPECT_TRUE(app().game->contracts_open);
  app().game->contracts_open = false;
}

TEST_F(Router, EscapeOverThePausePanelClosesTheOptionsFirst) {
  app().game->run_active = true;
  tap(key::kEscape);
  app().pause_action(1, 0);
  EXPECT_TRUE(app().options_open);
  app().options_page = 2;
  tap(key::kEscape);
  EXPECT_EQ(app().options_page, 0);
  tap(key::kEscape);
  EXPECT_FALSE(app().options_open);
  EXPECT_TRUE(app().game->paused);
  tap(key::kEscape);
  EXPECT_FALSE(app().game->paused);
}

TEST_F(Router, ResumingClosesTheOptionsAndTheDeveloperSection) {
  app().game->run_active = true;
  app().set_paused(true);
  app().pause_action(5, 1);
  EXPECT_TRUE(app().dev_section_open);
  app().pause_action(1, 0);
  app().pause_action(0, 0);
  EXPECT_FALSE(app().game->paused);
  EXPECT_FALSE(app().options_open);
  EXPECT_FALSE(app().dev_section_open);

  const bool smoke = app().tune.look.gpu_smoke;
  app().pause_action(7, 0);
  EXPECT_NE(app().tune.look.gpu_smoke, smoke);
  EXPECT_TRUE(test::logged(smoke ? "developer: gpu smoke off" : "developer: gpu smoke on"));
}

// QUIT leaves the run for a fresh world on the title, and the title's sound plays again. The
// lines name the game time with fixed decimals, 200 s as 200.000.
TEST_F(Router, QuitLeavesForTheTitleWithTheSoundOn) {
  game::Game& g = *app().game;
  app().audio = audio::Audio::offline(48000);
  game::start(g);
  for (int i = 0; i < 5; ++i) game::update(g, 1.0 / 60.0, 320, 180, {});
  const std::uint64_t revision = g.world.revision;
  g.world.time = 200.0;
  g.rec_clock = 12.345;
  app().set_paused(true);
  EXPECT_TRUE(test::logged("INFO kor_app: paused at 200.000 s of game time (rec 12.35 s)"));
  app().pause_action(6, 1);  // the developer's end resumes the run to play it out; it is not kept here
  EXPECT_TRUE(test::logged("INFO kor_app: developer: the run ends won at 200.000 s of game time"));
  g.pending_event.reset();
  g.dev_finish = false;
  app().set_paused(true);
  EXPECT_TRUE(app().audio->is_paused());
  app().pause_action(2, 0);
  EXPECT_FALSE(g.run_active);
  EXPECT_FALSE(g.paused);
  EXPECT_FALSE(app().audio->is_paused());
  EXPECT_GT(g.world.revision, revision);
  EXPECT_EQ(g.world.player_control, 0);
  EXPECT_TRUE(test::logged("INFO kor_app: quit to the title at 200.000 s of game time"));
  app().audio.reset();
}

// SKIP STEP, tapped on the pause panel, resumes and moves the tutorial to its next lesson;
// LEAVE TUTORIAL (the QUIT row) leaves it for the title, as Escape does from its last card,
// and both show the map picked before it.
TEST_F(Router, SkipStepMovesTheTutorialOnAndLeaveTutorialLeavesIt) {
  game::Game& g = *app().game;
  g.title_map = static_cast<std::uint8_t>(Map::City);  // the map picked on the title before the tutorial
  game::pick_map(g, 255);
  game::start(g);
  ASSERT_TRUE(g.world.tutorial.has_value());
  for (int i = 0; i < 3; ++i) game::frame(g, 1.0 / 60.0, 320, 180, {});
  const auto before = static_cast<int>(g.world.tutorial->stage);
  app().set_paused(true);
  app().taps.pause_cards = {{{100, 100, 200, 140}, 3, 0}};
  send(touch_event(3, 0, 150, 120));
  send(touch_event(3, 2, 150, 120));
  EXPECT_FALSE(g.paused);
  for (int i = 0; i < 3; ++i) game::frame(g, 1.0 / 60.0, 320, 180, {});
  EXPECT_TRUE(g.run_active);
  ASSERT_TRUE(g.world.tutorial.has_value()) << "SKIP STEP left the tutorial";
  EXPECT_GT(static_cast<int>(g.world.tutorial->stage), before);
  app().set_paused(true);
  app().pause_action(2, 0);
  EXPECT_FALSE(g.run_active);
  EXPECT_FALSE(g.world.tutorial.has_value());
  EXPECT_FALSE(g.radio.quiet);
  EXPECT_FALSE(g.tutorial_chosen);
  const auto built = [&] {
    return test::eventually([&] {
      game::frame(g, 1.0 / 60.0, 320, 180, {});
      return !g.prebuild;
    });
  };
  ASSERT_TRUE(built());
  EXPECT_EQ(g.world.map(), Map::City) << "the title lost the map picked before the tutorial";
  // The tutorial's done card, left by Escape.
  game::pick_map(g, 255);
  ASSERT_TRUE(built());
  game::start(g);
  ASSERT_TRUE(g.world.tutorial.has_value());
  g.summary.emplace();
  tap(key::kEscape);
  EXPECT_FALSE(g.run_active);
  EXPECT_FALSE(quit());
  ASSERT_TRUE(built());
  EXPECT_EQ(g.world.map(), Map::City) << "Escape from the tutorial's last card lost the title's map";
  game::pick_map(g, static_cast<std::uint8_t>(Map::Valley));
  ASSERT_TRUE(built());
  // Outside the tutorial SKIP STEP skips nothing.
  g.tutorial_chosen = false;
  game::start(g);
  app().set_paused(true);
  app().pause_action(3, 0);
  game::frame(g, 1.0 / 60.0, 320, 180, {});
  EXPECT_TRUE(g.run_active);
  EXPECT_FALSE(g.paused);
  game::leave_to_title(g);
}

// FINISH ends the run in the next tick, where the run's log keeps the end; as a developer's end
// it says nothing and keeps nothing.
TEST_F(Router, TheDevelopersFinishEndsTheRunThroughTheTickAndKeepsNothing) {
  for (const bool won : {true, false}) {
    const auto base = test::fresh_data_base();
    game::Game& g = *app().game;
    g.best_score = 0;
    game::start(g);
    game::update(g, 1.0 / 60.0, 320, 180, {});
    app().set_paused(true);
    app().pause_action(6, won ? 1 : 0);
    EXPECT_FALSE(g.paused);
    EXPECT_FALSE(g.summary.has_value());
    EXPECT_TRUE(test::logged(won ? "developer: the run ends won at " : "developer: the run ends lost at "));
    game::update(g, 1.0 / 60.0, 320, 180, {});
    ASSERT_TRUE(g.summary.has_value()) << won;
    EXPECT_EQ(g.summary->result.won, won ? 1 : 0);
    EXPECT_FALSE(g.summary->record);
    EXPECT_EQ(g.best_score, 0u);
    EXPECT_FALSE(std::filesystem::exists(base / "Velmora" / "record.ron"));
    EXPECT_FALSE(g.review);
    EXPECT_FALSE(g.radio.current.has_value());
    EXPECT_TRUE(g.radio.pending.empty());
    ASSERT_TRUE(g.recording.log.has_value());
    ASSERT_EQ(g.recording.log->events.size(), 1u);
    EXPECT_EQ(g.recording.log->events[0].event.kind, won ? tick_event::kWin : tick_event::kLose);
    // The next run is an ordinary one again.
    game::leave_to_title(g);
    game::start(g);
    EXPECT_FALSE(g.dev_finish);
    game::leave_to_title(g);
  }
}

// FINISH on a contract: its debrief has the world's end, won or lost, and the hull the player
// has left, as the contract's own end would have.
TEST_F(Router, TheDevelopersFinishOfAContractIsWonOrLostOnItsDebrief) {
  for (const bool won : {true, false}) {
    game::Game& g = *app().game;
    game::start_contract(g, 0);  // Hold the Ridge; its first goal: hull at least 50 %
    game::update(g, 1.0 / 60.0, 320, 180, {});
    app().set_paused(true);
    app().pause_action(6, won ? 1 : 0);
    game::update(g, 1.0 / 60.0, 320, 180, {});
    ASSERT_TRUE(g.contract_result.has_value()) << won;
    const progress::ContractResult& r = *g.contract_result;
    EXPECT_EQ(r.won, won) << "the debrief's title says the other end";
    EXPECT_EQ(r.got[0], won);
    EXPECT_FALSE(r.left_zone);
    EXPECT_EQ(r.lines[1].text, "Hull 100 %/50 %");
    EXPECT_EQ(r.lines[1].met, won);
    game::leave_to_title(g);
  }
}

// KOR_END's forced end: on every contract, a won run's figures reach what its stars say (the
// primary line full where its star is granted), a lost one's fall short; the log counts the stars.
TEST_F(Router, AForcedEndsFiguresAgreeWithTheStarsItGrants) {
  game::Game& g = *app().game;
  for (std::uint8_t i = 0; i < contract::kCount; ++i)
    for (const bool won : {true, false}) {
      test::clear_log();
      game::start_contract(g, i);
      game::update(g, 1.0 / 60.0, 320, 180, {});
      game::dev_award_medals(g, won);
      ASSERT_TRUE(g.contract_result.has_value()) << int(i);
      const progress::ContractResult& r = *g.contract_result;
      const auto [held, limit] = contract::objective(*g.world.contract);
      EXPECT_EQ(r.got[0], won) << int(i);
      EXPECT_EQ(held >= limit, won) << int(i) << " " << r.lines[0].text << " beside a star " << (won ? "granted" : "missed");
      const int stars = std::popcount(progress::stars_of(progress::load(), i));  // the contract's, kept
      EXPECT_TRUE(test::logged(fmt::format(": stars {} of 3,", stars))) << int(i) << " " << won;
      game::leave_to_title(g);
    }
}

TEST_F(Router, LosingFocusPausesUnlessCapturing) {
  app().game->run_active = true;
  press(key::letter('W'));
  send(platform::WindowEvent{K::Unfocused});
  EXPECT_TRUE(app().game->paused);
  EXPECT_FALSE(app().input.is_held(key::letter('W'))) << "no held key leaks past the pause";
  app().set_paused(false);
  test::ScopedEnv capture("KOR_CAPTURE", "/tmp/x.png");
  send(platform::WindowEvent{K::Unfocused});
  EXPECT_FALSE(app().game->paused);
}

// The window's focus is the game shown or hidden, as a resume and a suspend are: the statistics
// hear of both.
TEST_F(Router, GainingAndLosingFocusShowsAndHidesTheGame) {
  const auto hidden = [] {
    telemetry::Locked t;
    return t && t->hidden;
  };
  {
    telemetry::Locked t;
    ASSERT_TRUE(t);
    t->hidden = false;
  }
  send(platform::WindowEvent{K::Unfocused});
  EXPECT_TRUE(hidden());
  send(platform::WindowEvent{K::Focused});
  EXPECT_FALSE(hidden());
}

// A full-screen switch that fails says why, for 5 s.
TEST_F(Router, AFailedFullScreenSwitchShowsWhyAsAToast) {
  auto opened = platform::Window::open("Velmora", 64, 36);
  ASSERT_TRUE(opened) << opened.error().message;
  const platform::Window live = std::move(*opened);  // what is left of `opened` has no window
  app().window = std::make_shared<platform::Window>(std::move(*opened));
  app().toast.reset();
  tap(key::letter('F'));
  ASSERT_TRUE(app().toast.has_value());
  EXPECT_EQ(app().toast->text, "full screen: window: none");
  EXPECT_DOUBLE_EQ(app().toast->seconds, 5.0);
  EXPECT_TRUE(test::logged("WARN kor_app: full screen: window: none"));
  app().window.reset();
  app().toast.reset();
}

// Escape in the garage goes back as its BACK does, on the parts page and the medals page alike,
// to the contract list under it; it never quits from there.
TEST_F(Router, EscapeLeavesTheGarageAsItsBackDoes) {
  game::Game& g = *app().game;
  for (const int medals : {0, 1}) {
    garage::MEDALS_OPEN.store(medals);
    g.contracts_open = g.garage_open = true;
    tap(key::kEscape);
    EXPECT_FALSE(g.garage_open) << medals;
    EXPECT_TRUE(g.contracts_open) << "the contract list under the garage stays";
    EXPECT_FALSE(quit()) << medals;
    tap(key::kEscape);
    EXPECT_FALSE(g.contracts_open);
    EXPECT_FALSE(quit());
  }
  garage::MEDALS_OPEN.store(0);
}

TEST_F(Router, SuspendingPausesUnlessCapturingAndDropsHeldKeys) {
  for (const bool capture : {false, true}) {
    app().game->run_active = true;
    app().set_paused(false);
    press(key::letter('W'));
    std::optional<test::ScopedEnv> env;
    if (capture) env.emplace("KOR_CAPTURE", "/tmp/x.png");
    app().suspended(*loop_);
    EXPECT_EQ(app().game->paused, !capture) << capture;
    EXPECT_FALSE(app().input.is_held(key::letter('W'))) << capture;
    app().is_suspended = false;
  }
}

// Coming back from the background gives the hitch monitor 30 frames of warm-up: the slow first
// frames after a resume are no hitch and send no report.
TEST_F(Router, AResumeWarmsTheHitchMonitorUp) {
  auto window = loop_->create_window({"Velmora", 320, 180, false});
  if (!window) GTEST_SKIP() << "no window on this video driver: " << window.error().message;
  app().window = *window;
  app().perf_monitor = std::make_unique<perfmon::Monitor>();
  perfmon::Monitor& m = *app().perf_monitor;
  // Settled: a second of good frames on the title, the start's warm-up spent.
  perfmon::FrameSample good;
  good.dt = 1.0 / 60.0;
  good.scene = perfmon::Scene{0, perfmon::SceneState::Title};
  for (int i = 0; i < 120; ++i) (void)perfmon::detect(m, good);
  ASSERT_EQ(m.countdown, 0u);
  app().suspended(*loop_);
  app().resumed(*loop_);
  EXPECT_EQ(m.countdown, 30u);
  perfmon::FrameSample slow = good;
  slow.dt = 0.045;  // over the 41.7 ms hitch line of a 60 Hz display
  for (int i = 0; i < 30; ++i) EXPECT_FALSE(perfmon::detect(m, slow)) << "warming frame " << i;
  EXPECT_EQ(m.load_stalls, 30u);
  app().window.reset();
  app().perf_monitor.reset();
  app().set_paused(false);
}

TEST_F(Router, PausingWithoutAnOpenRunIsIgnored) {
  app().set_paused(true);
  EXPECT_FALSE(app().game->paused);
  app().game->run_active = true;
  app().game->summary.emplace();
  app().set_paused(true);
  EXPECT_FALSE(app().game->paused);
}

TEST_F(Router, AHeldKeyReachesTheTickInput) {
  app().game->run_active = true;
  struct Case {
    std::vector<std::uint8_t> keys;
    float move_x, move_z;
  };
  const Case cases[] = {
      {{key::letter('W')}, 0.0f, -1.0f},
      {{key::kArrowDown}, 0.0f, 1.0f},
      {{key::letter('A'), key::letter('D')}, 0.0f, 0.0f},
      {{key::letter('D'), key::letter('C')}, 0.512f, 0.0f},
  };
  for (const auto& c : cases) {
    input::reset(app().input);
    for (const auto k : c.keys) press(k);
    const game::LiveControls controls = live_controls(app().input, app().input.pressed);
    const TickInput in = game::live_input(*app().game, controls, 1.0 / 60, 640, 360);
    EXPECT_FLOAT_EQ(in.move_x, c.move_x);
    EXPECT_FLOAT_EQ(in.move_z, c.move_z);
  }
  EXPECT_TRUE(app().input.is_held(key::letter('C')));
  // The full-screen key is still recorded (there is no window to switch here).
  press(key::letter('F'));
  EXPECT_TRUE(app().input.is_held(key::letter('F')));
}

TEST_F(Router, ArrowKeysStepTheVolumeOnTheSoundPage) {
  app().options_at_start = true;
  app().options_page = 4;
  (void)volume::save(50, false);
  tap(key::kArrowUp);
  EXPECT_EQ(volume::percent(), 60);
  tap(key::kArrowLeft);
  tap(key::kArrowDown);
  EXPECT_EQ(volume::percent(), 40);
  EXPECT_FALSE(app().input.is_held(key::kArrowDown)) << "the step takes the key";
  app().options_page = 2;
  press(key::kArrowDown);
  EXPECT_EQ(volume::percent(), 40);
  EXPECT_TRUE(app().input.is_held(key::kArrowDown));
}

TEST_F(Router, TheOptionsArePagesBackToTheMainPageAndClosed) {
  app().options_at_start = true;
  struct Step {
    OptionKind kind;
    std::uint8_t page;
    bool open;
  };
  const Step steps[] = {
      {OptionKind::Graphics, 2, true}, {OptionKind::Back, 0, true},  {OptionKind::Sound, 4, true},
      {OptionKind::Aim, 6, true},      {OptionKind::Back, 0, true},  {OptionKind::Back, 0, false},
      {OptionKind::Options, 0, true},  {OptionKind::Camera, 5, true}, {OptionKind::Calibrate, 0, true},
  };
  for (const auto& s : steps) {
    OptionsAction a;
    a.kind = s.kind;
    app().apply_option(a);
    EXPECT_EQ(app().options_page, s.page) << int(s.kind);
    EXPECT_EQ(app().options_at_start, s.open) << int(s.kind);
  }
  EXPECT_TRUE(app().calibration_request);
  OptionsAction q;
  q.kind = OptionKind::Quality;
  q.quality = 1;
  app().options_page = 2;
  app().apply_option(q);
  ASSERT_TRUE(app().quality_pick);
  EXPECT_EQ(app().quality_pick->level, 1u);
  EXPECT_EQ(app().options_page, 0);
}

TEST_F(Router, TheVolumeSliderTakesOnlyPressesOnIt) {
  app().options_at_start = true;
  app().options_page = 4;
  app().volume_slider.valid = true;
  app().volume_slider.rect = {100, 100, 300, 120};
  app().volume_slider.track_left = 110;
  app().volume_slider.track_right = 290;
  (void)volume::save(50, false);
  EXPECT_FALSE(app().drag_volume(7, 0, 50, 110)) << "a press beside the slider";
  EXPECT_FALSE(app().drag_volume(7, 1, 200, 110));
  EXPECT_TRUE(app().drag_volume(7, 0, 200, 110));  // lands on 50: nothing changes
  EXPECT_EQ(volume::percent(), 50);
  EXPECT_TRUE(app().drag_volume(7, 1, 263, 110));  // 0.85 of the track: 90, halves away from zero
  EXPECT_EQ(volume::percent(), 90);
  EXPECT_FALSE(app().drag_volume(8, 1, 110, 110)) << "another pointer";
  EXPECT_TRUE(app().drag_volume(7, 2, 1000, 110));
  EXPECT_EQ(volume::percent(), 100);
  EXPECT_FALSE(app().volume_slider.drag.held);
  EXPECT_EQ(slider_value(105.5f, 100, 200), 10);
  EXPECT_EQ(slider_value(104.9f, 100, 200), 0);
}

TEST_F(Router, TapsOnThePauseCardsReachThePausePanel) {
  app().game->run_active = true;
  app().set_paused(true);
  app().taps.pause_cards = {{{100, 100, 200, 140}, 0, 0}, {{100, 150, 200, 190}, 1, 0}};
  send(touch_event(3, 0, 150, 196));  // 6 points below the second card: within its 8-point margin
  send(touch_event(3, 2, 150, 196));
  EXPECT_TRUE(app().options_open);
  EXPECT_TRUE(app().game->paused);
  app().options_open = false;
  send(touch_event(4, 0, 150, 120));
  send(touch_event(5, 2, 150, 120));  // another finger's release
  EXPECT_TRUE(app().game->paused);
  send(touch_event(4, 2, 150, 120));
  EXPECT_FALSE(app().game->paused);
}

TEST_F(Router, TapsOnTheConsentCardsAnswerIt) {
  using settings::Share;
  consent::ConsentScreen screen;
  screen.card_rects = {{{100, 100, 200, 160}, static_cast<std::uint8_t>(Share::Full)},
                       {{220, 100, 320, 160}, static_cast<std::uint8_t>(Share::Off)}};
  app().consent = screen;
  send(touch_event(7, 0, 210, 130));  // between the cards, outside both 6-point margins
  send(touch_event(7, 2, 210, 130));
  ASSERT_TRUE(app().consent.has_value());
  EXPECT_FALSE(app().game->run_active) << "a tap on the question starts nothing behind it";
  send(touch_event(8, 0, 316, 164));
  EXPECT_TRUE(app().consent.has_value()) << "a press alone answers nothing";
  send(touch_event(8, 2, 324, 164));  // within the second card's margin
  EXPECT_FALSE(app().consent.has_value());
  EXPECT_TRUE(telemetry::consent_asked());
  EXPECT_EQ(telemetry::current_share(), Share::Off);
  app().consent = screen;
  send(touch_event(9, 0, 150, 130));
  send(touch_event(9, 2, 150, 130));
  EXPECT_FALSE(app().consent.has_value());
  EXPECT_EQ(telemetry::current_share(), Share::Full);
}

TEST_F(Router, TouchesInPlayReachTheTouchControls) {
  app().game->run_active = true;
  send(touch_event(9, 0, 0.2, 0.5));
  ASSERT_EQ(app().input.touches.size(), 1u);
  EXPECT_TRUE(app().input.touch_used);
  send(touch_event(9, 2, 0.2, 0.5));
  EXPECT_TRUE(app().input.touches.empty());
}

TEST_F(Router, ATapOnTheTitlePicksItsTileOrStartsTheRun) {
  test::ScopedEnv answered("KOR_ONBOARD", "0");  // the new pilot's question is below
  struct Case {
    const char* name;
    bool options_at_start, release, on_tile;
    bool started, tutorial;
  };
  for (const Case c : {Case{"on a tile", false, true, true, false, true},
                       Case{"pressed, not released", false, false, false, false, false},
                       Case{"with the start-up options open", true, true, false, false, false},
                       Case{"anywhere else", false, true, false, true, false}}) {
    app().game->run_active = false;
    app().game->tutorial_chosen = false;
    app().options_at_start = c.options_at_start;
    app().taps = {};
    if (c.on_tile) app().taps.map_tiles.push_back({Rect{0, 0, 40, 40}, 255});
    send(touch_event(4, 0, 20, 20));
    if (c.release) send(touch_event(4, 2, 20, 20));
    EXPECT_EQ(app().game->run_active, c.started) << c.name;
    EXPECT_EQ(app().game->tutorial_chosen, c.tutorial) << c.name;
    if (c.release) {
      EXPECT_TRUE(app().input.touches.empty()) << c.name;
    }
    input::reset(app().input);
  }
  app().options_at_start = false;
}

// The contract list and the garage take the title's place: a tap beside their buttons is no
// tap on the title, which would start a run.
TEST_F(Router, ATapBesideTheContractListOrTheGarageStartsNothing) {
  test::ScopedEnv answered("KOR_ONBOARD", "0");
  game::Game& g = *app().game;
  for (const bool garage : {false, true}) {
    g.contracts_open = !garage;
    g.garage_open = garage;
    send(touch_event(6, 0, 300, 200));
    send(touch_event(6, 2, 300, 200));
    EXPECT_FALSE(g.run_active) << (garage ? "garage" : "contract list");
    EXPECT_TRUE(garage ? g.garage_open : g.contracts_open);
    EXPECT_TRUE(app().input.touches.empty());
    EXPECT_TRUE(app().input.touch_used) << "a touch is the input in use";
  }
  g.contracts_open = g.garage_open = false;
}

// A new pilot's first START asks whether to learn the basics; a tap on a card answers and starts.
TEST_F(Router, ANewPilotsFirstTapAsksFirstAndATapOnACardAnswers) {
  test::ScopedEnv ask("KOR_ONBOARD", "1");
  app().game->run_active = false;
  app().game->tutorial_chosen = false;
  app().taps = {};
  app().onboard_screen.reset();
  send(touch_event(4, 0, 20, 20));
  send(touch_event(4, 2, 20, 20));
  EXPECT_FALSE(app().game->run_active);
  ASSERT_TRUE(app().onboard_screen.has_value());
  send(touch_event(4, 0, 20, 20));  // off the cards: nothing behind the card reacts
  send(touch_event(4, 2, 20, 20));
  EXPECT_FALSE(app().game->run_active);
  app().onboard_screen->targets.push_back({ui::Rect{100, 100, 200, 140}, 0});
  send(touch_event(5, 0, 150, 120));
  send(touch_event(5, 2, 150, 120));
  EXPECT_FALSE(app().onboard_screen.has_value());
  EXPECT_TRUE(app().game->run_active);
  EXPECT_TRUE(app().game->world.tutorial.has_value());
  game::leave_to_title(*app().game);
  input::reset(app().input);
}

// A release within 6 points of a new pilot's card chooses it, one farther out nothing; the cards
// come before the option rows, so a row left under them takes neither.
TEST_F(Router, AReleaseWithinSixPointsOfANewPilotsCardChoosesIt) {
  test::ScopedEnv ask("KOR_ONBOARD", "1");
  struct Case {
    const char* name;
    float x, y;
    bool row_under, chosen;
  };
  const Case cases[] = {{"on the card", 150, 120, false, true},
                        {"5 points right of it", 205, 120, false, true},
                        {"5 points above it", 150, 95, false, true},
                        {"7 points right of it", 207, 120, false, false},
                        {"7 points below it", 150, 147, false, false},
                        {"on the card, a row under it", 150, 120, true, true},
                        {"7 points out, a row under it", 207, 120, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app().taps = {};
    if (c.row_under) {
      OptionsAction opens;
      opens.kind = OptionKind::Options;
      app().taps.option_rows.push_back({Rect{0, 0, 400, 300}, opens});
    }
    app().onboard_screen.emplace();
    app().onboard_screen->targets.push_back({ui::Rect{100, 100, 200, 140}, 1});  // SKIP
    send(touch_event(5, 0, c.x, c.y));
    send(touch_event(5, 2, c.x, c.y));
    EXPECT_EQ(app().onboard_screen.has_value(), !c.chosen);
    EXPECT_EQ(app().game->run_active, c.chosen);
    EXPECT_FALSE(app().options_at_start) << "the option row under the card took the release";
    EXPECT_TRUE(app().input.touches.empty());
    if (app().game->run_active) game::leave_to_title(*app().game);
    app().options_at_start = false;
    input::reset(app().input);
  }
  app().onboard_screen.reset();
}

TEST_F(Router, APadsStartPausesAndResumesAndItsSticksReachTheInput) {
  app().game->run_active = true;
  gamepad::PadState pad;
  pad.connected = 1;
  auto poll = [&](gamepad::PadState p) {
    app().pending_pads = std::vector<gamepad::PadState>{p};
    app().gamepad_state();
  };
  pad.start = 1;
  poll(pad);
  EXPECT_TRUE(app().game->paused);
  pad.start = 0;
  poll(pad);
  EXPECT_TRUE(app().game->paused) << "a held start presses once";
  pad.start = 1;
  poll(pad);
  EXPECT_FALSE(app().game->paused);
  pad.start = 0;
  pad.left_x = 0.6f;
  poll(pad);
  ASSERT_TRUE(app().input.pad);
  EXPECT_TRUE(app().input.pad_active);
  EXPECT_TRUE(app().input.pad_connected);
  input::touch_gestures(app().input, 1.0f / 60);
  EXPECT_NEAR(live_controls(app().input, {}).move_x, 0.5f, 1e-5);
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
  EXPECT_FALSE(app().input.pad);
  EXPECT_FALSE(app().input.pad_active);
}

// The pad's confirm is the toolkit's Enter, and the game's Enter too when nothing holds the
// focus: that is what goes on from a debrief. A window of the toolkit's own walks by Tab.
TEST_F(Router, APadsConfirmIsTheGamesEnterOnlyWithNothingFocused) {
  gamepad::PadState pad;
  pad.connected = 1;
  auto press = [&](auto set) {
    gamepad::PadState p = pad;
    set(p);
    app().pending_pads = std::vector<gamepad::PadState>{p};
    app().gamepad_state();
    app().pending_pads = std::vector<gamepad::PadState>{pad};
    app().gamepad_state();
  };
  auto south = [](gamepad::PadState& p) { p.south = 1; };
  while (app().ui->queued() > 0) {  // what the other cases left for the toolkit
    app().ui->begin_frame(320, 180, 1.0f, 1.0 / 60);
    app().ui->end_frame();
  }
  app().ui->context().clear_focus();
  app().input.pressed.clear();
  const std::size_t queued = app().ui->queued();
  press(south);
  EXPECT_EQ(app().input.pressed, (std::vector<input::KeyCode>{key::kEnter}));
  EXPECT_EQ(app().ui->queued(), queued + 2) << "Enter down and up for the toolkit";
  app().input.pressed.clear();
  press([](gamepad::PadState& p) { p.dpad_y = -1; });  // down: the focus walk begins
  press(south);
  EXPECT_TRUE(app().input.pressed.empty()) << "a control about to take the focus takes the confirm";
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
}

// The pad's start cancels a video being made, before it pauses or steps back.
TEST_F(Router, APadsStartCancelsAnExport) {
  auto sink = std::make_unique<test::HeldSink>();
  test::HeldSink* given_up = sink.get();
  app().video_export = video::assemble(
      std::move(sink), std::make_unique<replay::Replay>(replay::reel_style_by_name("drone"), std::vector<HighlightClip>{}, 1),
      std::nullopt, std::nullopt);
  app().game->run_active = true;
  gamepad::PadState pad;
  pad.connected = 1;
  pad.start = 1;
  app().pending_pads = std::vector<gamepad::PadState>{pad};
  app().gamepad_state();
  EXPECT_TRUE(given_up->cancelled);
  EXPECT_TRUE(std::holds_alternative<video::Cancelled>(app().video_export->phase));
  EXPECT_FALSE(app().game->paused);
  app().video_export.reset();
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
}

// In a window of the toolkit's own (the bug form) the pad's directions walk the fields by Tab.
TEST_F(Router, APadWalksAToolkitWindowsFieldsByTab) {
  ui::Ui& u = *app().ui;
  char first[16] = "", second[16] = "";
  ImGuiID ids[2] = {0, 0};
  auto frame = [&](bool focus) {
    u.begin_frame(320, 180, 1.0f, 1.0 / 60);
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    ImGui::Begin("form", nullptr, ImGuiWindowFlags_NoDecoration);
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("##first", first, sizeof first);
    ids[0] = ImGui::GetItemID();
    ImGui::InputText("##second", second, sizeof second);
    ids[1] = ImGui::GetItemID();
    ImGui::End();
    u.end_frame();
  };
  while (u.queued() > 0) frame(false);
  frame(true);
  frame(false);
  ASSERT_TRUE(u.window_shown());
  ImGui::SetCurrentContext(u.imgui());
  ASSERT_EQ(ImGui::GetActiveID(), ids[0]);
  gamepad::PadState pad;
  pad.connected = 1;
  auto press = [&](float dpad_y) {
    gamepad::PadState p = pad;
    p.dpad_y = dpad_y;
    app().pending_pads = std::vector<gamepad::PadState>{p};
    app().gamepad_state();
    app().pending_pads = std::vector<gamepad::PadState>{pad};
    app().gamepad_state();
    for (int i = 0; i < 3; ++i) frame(false);
    ImGui::SetCurrentContext(u.imgui());
  };
  press(-1.0f);  // down
  EXPECT_EQ(ImGui::GetActiveID(), ids[1]);
  press(1.0f);  // up
  EXPECT_EQ(ImGui::GetActiveID(), ids[0]);
  // Its confirm is the window's: the game behind it gets no Enter.
  app().input.pressed.clear();
  gamepad::PadState south = pad;
  south.south = 1;
  app().pending_pads = std::vector<gamepad::PadState>{south};
  app().gamepad_state();
  EXPECT_TRUE(app().input.pressed.empty());
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
  while (u.queued() > 0) {
    u.begin_frame(320, 180, 1.0f, 1.0 / 60);
    u.end_frame();
  }
  u.begin_frame(320, 180, 1.0f, 1.0 / 60);
  u.end_frame();
}

// The statistics hear of the input in use when it changes: a pad plugged in is not in use until
// it is touched; a touch put down, then the pad touched again after a rest, switch back and forth.
TEST_F(Router, APadIsTheInputInUseWhenItIsTouchedAfterARest) {
  const auto last = [] {
    telemetry::Locked t;
    return t ? t->last_input : std::nullopt;
  };
  const auto probes = [] {
    telemetry::Locked t;
    return t ? t->input_probes : 0u;
  };
  {
    telemetry::Locked t;
    ASSERT_TRUE(t);
    t->last_input.reset();
    t->input_probes = 0;
  }
  const auto read_pad = [&](std::optional<gamepad::PadState> p) {
    app().pending_pads = p ? std::vector<gamepad::PadState>{*p} : std::vector<gamepad::PadState>{};
    app().gamepad_state();
  };
  read_pad(std::nullopt);
  ASSERT_FALSE(app().input.pad.has_value());
  gamepad::PadState rest;
  rest.connected = 1;
  gamepad::PadState pushed = rest;
  pushed.left_x = 0.8f;
  read_pad(rest);
  read_pad(rest);
  EXPECT_TRUE(app().input.pad.has_value());
  EXPECT_EQ(last(), std::nullopt) << "plugged in, never touched";
  read_pad(pushed);
  EXPECT_EQ(last(), "gamepad");
  read_pad(pushed);  // held: still the same use
  EXPECT_EQ(probes(), 1u);
  send(touch_event(11, 0, 5, 5));
  send(touch_event(11, 2, 5, 5));
  EXPECT_EQ(last(), "touch");
  read_pad(pushed);
  EXPECT_EQ(last(), "touch") << "the pad held on through the touch is no new use";
  read_pad(rest);
  EXPECT_EQ(last(), "touch") << "a pad at rest is not in use";
  read_pad(pushed);
  EXPECT_EQ(last(), "gamepad") << "the pad touched again after a rest";
  EXPECT_EQ(probes(), 3u);
  read_pad(std::nullopt);
}

// Of the keys only those of editing, activation and the focus walk reach the toolkit; the others
// are the game's, and a text field still gets their letters as text.
TEST_F(Router, OnlyTheToolkitsOwnKeysReachIt) {
  struct Case {
    std::uint8_t key;
    bool toolkit;
  };
  const Case cases[] = {{key::letter('A'), true}, {key::letter('Z'), true},   {key::kEnter, true},
                        {key::kTab, true},        {key::kArrowLeft, true},    {key::kBackspace, true},
                        {key::letter('Q'), false}, {key::letter('W'), false}, {key::function(1), false},
                        {key::kShiftLeft, false}};
  for (const Case& c : cases) {
    const std::size_t queued = app().ui->queued();
    tap(c.key);
    EXPECT_EQ(app().ui->queued(), queued + (c.toolkit ? 2 : 0)) << int(c.key);
  }
  input::reset(app().input);
}

// Typing reaches a field being edited only as printable text: a text holding a control character
// (C0, DEL, C1) adds nothing at all, not even its printable part. The field takes several lines,
// so that it would keep a newline it is given.
TEST_F(Router, OnlyTextWithoutControlCharactersReachesAField) {
  ui::Ui& u = *app().ui;
  char field[64] = "";
  auto frame = [&](bool focus) {
    u.begin_frame(320, 180, 1.0f, 1.0 / 60);
    ImGui::SetNextWindowPos(ImVec2(10, 10));
    ImGui::SetNextWindowSize(ImVec2(200, 120));
    ImGui::Begin("typing", nullptr, ImGuiWindowFlags_NoDecoration);
    if (focus) ImGui::SetKeyboardFocusHere();
    ImGui::InputTextMultiline("##words", field, sizeof field, ImVec2(180, 80));
    ImGui::End();
    u.end_frame();
  };
  while (u.queued() > 0) frame(false);
  frame(true);
  frame(false);
  struct Case {
    const char* text;
    const char* kept;
  };
  const Case cases[] = {
      {"q", "q"},           {"\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},  // été
      {"\n", ""},           {"\r", ""},
      {"\t", ""},           {"a\x08", ""},  // a backspace behind a letter
      {"\x7f", ""},         {"\xc2\x85", ""},  // DEL, and the C1 next-line
      {"ok\xc2\x9f", ""},   {"\xc2\xa0", "\xc2\xa0"},  // the last C1, and the no-break space after them
      {"", ""},
  };
  for (const Case& c : cases) {
    field[0] = '\0';
    ImGui::SetCurrentContext(u.imgui());
    ImGui::ClearActiveID();  // the field reads its buffer again when it is taken up
    frame(true);
    frame(false);
    platform::WindowEvent e{K::Text};
    e.text = c.text;
    send(e);
    for (int i = 0; i < 2; ++i) frame(false);
    EXPECT_STREQ(field, c.kept) << "typed " << testing::PrintToString(std::string(c.text));
  }
  ImGui::SetCurrentContext(u.imgui());
  ImGui::ClearActiveID();
  while (u.queued() > 0) frame(false);
  u.begin_frame(320, 180, 1.0f, 1.0 / 60);
  u.end_frame();
}

// While the remote's text is on its way to a field the pad does not play; its menu codes still go.
// While the remote's text is on its way to a field, the pad neither plays nor walks the menus:
// its start (the back action) and its directions wait, and a press seen then acts not later.
TEST_F(Router, APadDoesNotPlayWhileTheRemotesTextIsOnItsWay) {
  app().game->run_active = true;
  tv::thread_state() = {std::string("ice"), 9};
  gamepad::PadState pad;
  pad.connected = 1;
  pad.start = 1;
  pad.left_x = 0.8f;
  const std::size_t queued = app().ui->queued();
  app().pending_pads = std::vector<gamepad::PadState>{pad};
  app().gamepad_state();
  EXPECT_FALSE(app().input.pad.has_value());
  EXPECT_FALSE(app().game->paused) << "its start waits with the text";
  app().game->run_active = false;
  pad.start = 0;
  pad.left_x = 0.0f;
  pad.dpad_y = -1.0f;  // down, in the menus
  app().pending_pads = std::vector<gamepad::PadState>{pad};
  app().gamepad_state();
  EXPECT_EQ(app().ui->queued(), queued) << "no key for the toolkit";
  tv::thread_state() = {};
  app().game->run_active = true;
  pad.dpad_y = 0.0f;
  pad.left_x = 0.8f;
  app().pending_pads = std::vector<gamepad::PadState>{pad};
  app().gamepad_state();
  EXPECT_TRUE(app().input.pad.has_value());
  EXPECT_FALSE(app().game->paused) << "the start seen with the text does not act later";
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
}

// A run with highlights played to its end, until its reel is on screen.
void play_to_the_reel(game::Game& g) {
  game::start(g);
  autopilot::Autopilot pilot = autopilot::start(g.world);
  for (int t = 0; t < 640; ++t) {
    const TickInput in = autopilot::drive_player(pilot, g.world);
    std::vector<WorldEvent> staged;
    if (t % 200 == 150) staged.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
    kor::test::recorded_tick(g.recording, g.world, in, true, staged);
    g.world.events.clear();
  }
  game::dev_award_medals(g, true);
  for (int i = 0; i < 300 && !g.reel; ++i) game::update(g, 1.0 / 60.0, 640, 360, {});
}

// Escape in the reel skips it for the run's debrief; the game goes on.
TEST_F(Router, EscapeInTheReelSkipsItForTheDebrief) {
  test::ScopedEnv steady("KOR_REEL", "steady");
  // No field of an earlier case still takes the keys.
  for (int i = 0; i < 3 || app().ui->queued() > 0; ++i) {
    app().ui->begin_frame(320, 180, 1.0f, 1.0 / 60);
    app().ui->end_frame();
  }
  game::Game& g = *app().game;
  play_to_the_reel(g);
  ASSERT_TRUE(g.reel.has_value());
  tap(key::kEscape);
  EXPECT_FALSE(g.reel.has_value());
  EXPECT_FALSE(quit()) << "Escape in the reel quit the game";
  EXPECT_TRUE(g.summary.has_value()) << "the debrief follows";
  tap(key::kEscape);
  EXPECT_FALSE(quit()) << "Escape on the debrief quit the game";
  EXPECT_FALSE(g.run_active) << "Escape on the debrief is its Menu: the title";
  tap(key::kEscape);
  EXPECT_TRUE(quit()) << "then, on the title with nothing open, Escape quits";
}

// Escape just after a run's end, while the sign-off is up and no reel has begun, goes on to
// what follows (the reel, then the debrief); on a debrief it goes that debrief's way back: the
// title from a wave run's, the contract list from a contract's, the garage closed first. At no
// point of a run's end does it quit.
TEST_F(Router, EscapeAtARunsEndGoesTheWayBackAndNeverQuits) {
  test::ScopedEnv steady("KOR_REEL", "steady");
  game::Game& g = *app().game;
  // A wave run: the sign-off, the reel, the debrief, the title.
  play_to_the_reel(g);
  ASSERT_TRUE(g.reel.has_value());
  game::stop_replay(g);
  g.highlights.clear();
  g.end_delay = 2.0f;  // as the moment after the end, before the reel
  tap(key::kEscape);
  EXPECT_FALSE(quit()) << "Escape during the sign-off quit the game";
  EXPECT_EQ(g.end_delay, 0.0f) << "the end's delay goes on to the debrief";
  EXPECT_TRUE(g.run_active && g.summary.has_value());
  EXPECT_TRUE(test::logged("back: the run's end skipped"));
  tap(key::kEscape);
  EXPECT_FALSE(quit());
  EXPECT_FALSE(g.run_active) << "the wave debrief's Escape is its Menu";

  // A contract's debrief, also after its garage and medals were opened from it.
  for (const int medals : {-1, 0, 1}) {
    game::start_contract(g, 0);
    game::update(g, 1.0 / 60.0, 320, 180, {});
    app().set_paused(true);
    app().pause_action(6, 1);
    game::update(g, 1.0 / 60.0, 320, 180, {});
    ASSERT_TRUE(g.contract_result.has_value());
    for (int i = 0; i < 400 && (g.end_delay > 0.0f || g.reel); ++i) {
      if (g.reel) game::stop_replay(g);
      else game::update(g, 1.0 / 60.0, 320, 180, {});
    }
    if (medals >= 0) {
      garage::MEDALS_OPEN.store(medals);
      game::open_garage(g);
      tap(key::kEscape);
      EXPECT_FALSE(g.garage_open) << medals;
      EXPECT_TRUE(g.run_active) << "the garage closes back to the debrief";
    }
    tap(key::kEscape);
    EXPECT_FALSE(quit()) << "Escape on the contract debrief quit the game, " << medals;
    EXPECT_FALSE(g.run_active) << medals;
    EXPECT_TRUE(g.contracts_open) << "the contract debrief's Escape is its Back, " << medals;
    EXPECT_TRUE(test::logged("back: the debrief left for the contracts"));
    g.contracts_open = false;
  }
  garage::MEDALS_OPEN.store(0);
}

// On a reel the pad's left and right step through its highlights, not the menus; its start
// skips the reel.
TEST_F(Router, APadsLeftAndRightStepAReelOnScreen) {
  test::ScopedEnv steady("KOR_REEL", "steady");
  game::Game& g = *app().game;
  play_to_the_reel(g);
  ASSERT_TRUE(g.reel.has_value());
  ASSERT_GE(g.highlights.size(), 2u);
  gamepad::PadState pad;
  pad.connected = 1;
  auto press = [&](auto set) {
    gamepad::PadState p = pad;
    set(p);
    app().pending_pads = std::vector<gamepad::PadState>{p};
    app().gamepad_state();
    app().pending_pads = std::vector<gamepad::PadState>{pad};
    app().gamepad_state();
  };
  const std::size_t queued = app().ui->queued();
  press([](gamepad::PadState& p) { p.dpad_x = 1; });
  EXPECT_EQ(g.reel->index, 1u);
  press([](gamepad::PadState& p) { p.dpad_x = -1; });
  EXPECT_EQ(g.reel->index, 0u);
  EXPECT_EQ(app().ui->queued(), queued) << "no arrow keys for the toolkit";
  press([](gamepad::PadState& p) { p.start = 1; });
  EXPECT_FALSE(g.reel.has_value());
  app().pending_pads = std::vector<gamepad::PadState>{};
  app().gamepad_state();
  game::leave_to_title(g);
}

TEST(ScreenClass, FromScaleAndWindow) {
  EXPECT_EQ(screen_class(true, 1.0, false), 0);
  EXPECT_EQ(screen_class(true, 2.0, false), 1);
  // On an ordinary display the fine-pixel test needs a scale past 1.95, which is large already.
  EXPECT_EQ(screen_class(true, 1.96, false), 1);
  EXPECT_EQ(screen_class(true, 1.5, false), 0);
  EXPECT_EQ(screen_class(false, 1.96, false), 1);
  EXPECT_EQ(screen_class(true, 1.96, true), 1);
  EXPECT_EQ(screen_class(true, 1.95, false), 1);
  // A TV's density factor reaches the fine-pixel test at about 1.29.
  EXPECT_EQ(screen_class(true, 1.3, false, true), 2);
  EXPECT_EQ(screen_class(true, 1.28, false, true), 0);
  EXPECT_EQ(screen_class(false, 1.3, false, true), 1);
}

TEST(TvMode, OnlyHeadlessAndOnlyForATrueValue) {
  struct Case {
    std::optional<std::string> tv, safe;
    bool headless;
    float zoom;  // 1: TV mode off
    touch::Insets insets;
  } cases[] = {
      {std::nullopt, std::nullopt, true, 1.0f, {}},
      {"1", std::nullopt, true, 2.0f, {40, 30, 40, 30}},  // a zoom not above 1 is 2
      {"1.5", std::nullopt, true, 1.5f, {}},  // insets not checked
      {"3", std::nullopt, true, 3.0f, {80.0f / 3, 20, 80.0f / 3, 20}},
      {"sofa", std::nullopt, true, 2.0f, {40, 30, 40, 30}},  // a word gives 2 as well
      // KOR_SAFE's insets in points, with the TV's minimums over them.
      {"0.5", "1, 2, 3, 4", true, 2.0f, {40, 30, 40, 30}},
      {"1", "50, 2, 100, 31", true, 2.0f, {50, 30, 100, 31}},
      {"4", "1, 20, 3, 4", true, 4.0f, {20, 20, 20, 15}},
      {"0", std::nullopt, true, 1.0f, {}},
      {"", std::nullopt, true, 1.0f, {}},
      {"1", std::nullopt, false, 1.0f, {}},  // a windowed run is never a TV
      {"3", "1, 2, 3, 4", false, 1.0f, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    const std::string label = c.tv.value_or("unset") + (c.headless ? " headless" : " windowed");
    test::ScopedEnv tv("KOR_TV", c.tv);
    test::ScopedEnv safe("KOR_SAFE", c.safe);
    test::ScopedEnv headless("KOR_HEADLESS", c.headless ? std::optional<std::string>("1") : std::nullopt);
    test::ScopedEnv capture("KOR_CAPTURE", std::nullopt);
    test::ScopedEnv exporting("KOR_EXPORT", std::nullopt);
    env::reset_for_tests();
    const bool on = c.zoom != 1.0f;
    EXPECT_EQ(kor::env::tv().on, on) << label;
    EXPECT_EQ(kor::env::tv_step(), on ? 2 : 1) << label;
    App app(std::nullopt);
    // Without a window nothing is scaled; a window's scale factor takes the zoom in TV mode.
    EXPECT_FLOAT_EQ(app.ui_scale(), 1.0f) << label;
    EXPECT_FLOAT_EQ(ui::window_scale(1.5, kor::env::tv().on, kor::env::tv().zoom), 1.5f * c.zoom) << label;
    EXPECT_EQ(app.overlay.fullscreen_button, !on) << label;
    if (c.tv && c.tv == "1.5") continue;  // the zoom alone is the point of this row
    const touch::Insets got = app.safe_insets();
    EXPECT_FLOAT_EQ(got.left, c.insets.left) << label;
    EXPECT_FLOAT_EQ(got.top, c.insets.top) << label;
    EXPECT_FLOAT_EQ(got.right, c.insets.right) << label;
    EXPECT_FLOAT_EQ(got.bottom, c.insets.bottom) << label;
  }
  env::reset_for_tests();
}

}  // namespace
}  // namespace kor::app
