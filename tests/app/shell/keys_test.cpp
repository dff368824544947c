// Keys, buttons and taps through the App's router and frame on the software adapter, as a player
// at a keyboard, a mouse or a touch screen presses them: the title by keyboard alone, SKIP STEP
// and the skip card, the update banner, the contract debrief's highlights, the bug form over a
// run, a calibration cancelled by a tap, and the consent and the new pilot's card before a tap's
// start. Telemetry goes to a server on the loopback address, so what the game says is read back
// from its record.
#include <gtest/gtest.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/garage/contract_debrief.h"
#include "app/input/gamepad.h"
#include "app/input/keys.h"
#include "app/lang/lang.h"
#include "app/match/contract_run.h"
#include "app/match/game.h"
#include "app/progress/progress.h"
#include "app/screens/legends.h"
#include "app/screens/title.h"
#include "app/settings/dev.h"
#include "app/settings/state_records.h"
#include "app/screens/settings_window.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/shell/app.h"
#include "app/telemetry/bug.h"
#include "app/telemetry/record.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "app/tutorial/tutorial.h"
#include "app/screens/tv.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "audio/audio.h"
#include "platform/event_loop.h"
#include "platform/png.h"
#include "platform/window.h"
#include "sim/combat/kick.h"
#include "sim/fixtures/recorded_run.h"
#include "support.h"
#include "support/http_server.h"

namespace kor::app {
namespace {

using K = platform::WindowEventKind;
namespace key = input::key;

constexpr std::uint32_t kKeysW = 640, kKeysH = 360;

struct KeyPath {
  test::ScopedEnv video{"SDL_VIDEODRIVER", "dummy"};
  test::ScopedEnv step{"KOR_DT", "0.05"};
  kor::test::HttpServer server{std::vector<kor::test::Step>(64, 200), 64};
  std::vector<std::unique_ptr<test::ScopedEnv>> envs;
  std::filesystem::path base;
  std::unique_ptr<platform::EventLoop> loop;
  std::unique_ptr<App> app;

  std::uint32_t width, height;

  // `started` false makes the App alone, for checks of what its constructor does: no state
  // restored, no device.
  explicit KeyPath(const test::Env& more = {}, std::uint32_t w = kKeysW, std::uint32_t h = kKeysH, bool started = true)
      : width(w), height(h) {
    base = test::fresh_data_base();
    std::filesystem::create_directories(base / "Velmora");
    // Full sharing, answered before: no question in front of the title.
    std::ofstream(base / "Velmora" / "telemetry.ron")
        << R"((share:Full,asked:true,aid:"",aid_born:0,iid:None,reports:[],runs:[]))";
    envs.push_back(std::make_unique<test::ScopedEnv>("KOR_TELEMETRY_URL", server.url("/api/telemetry")));
    for (const auto& [name, value] : more) envs.push_back(std::make_unique<test::ScopedEnv>(name.c_str(), value));
    env::reset_for_tests();
    auto made = platform::EventLoop::create();
    if (made) loop = std::make_unique<platform::EventLoop>(std::move(*made));
    app = std::make_unique<App>(std::nullopt);
    if (!started) return;
    app->headless_scale = 1.0;
    app->restore_state();
    if (auto gpu = test::headless_device(width, height)) app->device_recovered(std::move(gpu));
    // The keys' checks are the screens'; the one picture of the world read, the hangar's, takes
    // the light look back.
    test::screens_look(*app);
  }
  ~KeyPath() {
    app.reset();
    env::reset_for_tests();
  }
  bool ready() const { return loop && app->gpu && app->game; }
  game::Game& game() { return *app->game; }
  ui::Context& ctx() { return app->ui->context(); }

  void frame() {
    app->pacer.deadline.reset();
    app->frame();
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }
  // Back on the title from a run the case before played, the training unchosen.
  void fresh_title() {
    if (game().run_active) {
      game::leave_to_title(game());
      game().tutorial_chosen = false;
    }
    frames(3);
  }
  // `ticks` of the run in play recorded, a building's fall staged as a highlight at 150 of every
  // 200: a reel to play at its end.
  void highlighted_ticks(int ticks) {
    game::Game& g = game();
    for (int t = 0; t < ticks; ++t) {
      std::vector<WorldEvent> staged;
      if (t % 200 == 150) staged.push_back(WorldEvent::highlight(highlight::kBuildingCollapse).put_f32(20, 1.0f));
      kor::test::recorded_tick(g.recording, g.world, {}, true, staged);
      g.world.events.clear();
    }
  }
  // A wave run of `ticks` with its highlights, won, played on until its reel shows.
  bool to_the_reel(int ticks) {
    game::start(game());
    highlighted_ticks(ticks);
    game::dev_award_medals(game(), true);
    return until([&] { return game().reel.has_value(); });
  }
  bool until(const std::function<bool()>& done, int most = 600) {
    for (int i = 0; i < most && !done(); ++i) frame();
    return done();
  }
  void send(const platform::WindowEvent& e) { app->window_event(*loop, e); }
  // Down and up with a frame after each, as the toolkit takes one key press a frame.
  void key(std::uint8_t k, std::uint16_t modifiers = 0) {
    auto e = test::key_event(k, true);
    e.modifiers = modifiers;
    send(e);
    frame();
    e.pressed = false;
    send(e);
    frames(2);
  }
  void keys(std::uint8_t k, int times) {
    for (int i = 0; i < times; ++i) key(k);
  }
  // Tab until `id` holds the focus, or a walk longer than any screen's has gone by.
  void tab_to(ui::Id id) {
    for (int i = 0; i < 24 && ctx().focused_id() != id; ++i) key(key::kTab);
  }
  // The title's options open, nothing holding the focus.
  void title_options() {
    app->options_at_start = true;
    frames(3);
    ctx().clear_focus();
  }
  void type(const std::string& text) {
    platform::WindowEvent e{K::Text};
    e.text = text;
    send(e);
    frames(2);
  }
  // The pointer moves there, then the left button goes down and up, a frame apart.
  void click(float x, float y) {
    send(test::cursor_event(x, y));
    frame();
    send(test::button_event(true));
    frame();
    send(test::button_event(false));
    frames(3);
  }
  // A finger down and up at (x, y) pixels, a frame apart.
  // `at`: the tap's time, so that a busy machine's slow frames do not spread timed taps apart.
  void tap(float x, float y, std::optional<std::chrono::steady_clock::time_point> at = std::nullopt) {
    auto e = test::touch_event(7, 0, x, y);
    e.at = at;
    send(e);
    frame();
    e.phase = 2;
    if (at) e.at = *at + std::chrono::milliseconds(40);
    send(e);
    frames(2);
  }
  // A tap on the first option row of that kind the screens register within a few frames.
  bool tap_row(OptionKind kind, std::optional<std::chrono::steady_clock::time_point> at = std::nullopt) {
    for (int i = 0; i < 8; ++i) {
      for (const auto& row : app->taps.option_rows)
        if (row.action.kind == kind) {
          const float s = app->ui_scale();
          tap(0.5f * (row.rect.left + row.rect.right) * s, 0.5f * (row.rect.top + row.rect.bottom) * s, at);
          return true;
        }
      frame();
    }
    return false;
  }
  bool click(ui::Id id) {
    const auto r = ctx().rect_of(id);
    if (!r) return false;
    click(r->center().x, r->center().y);
    return true;
  }
  // The pointer moves onto the middle of a widget of the last frame; two frames follow.
  bool point_at(ui::Id id) {
    const auto r = ctx().rect_of(id);
    if (!r) return false;
    send(test::cursor_event(r->center().x, r->center().y));
    frames(2);
    return true;
  }
  // Whether the game said `part` to telemetry: in its record, its outbox or at the server.
  bool said(const std::string& part) {
    {
      telemetry::Locked t;
      if (t) {
        for (const auto& e : t->events)
          if (nlohmann::json{{"n", e.n}, {"d", e.d}}.dump().find(part) != std::string::npos) return true;
        for (const auto& b : t->pending)
          if (b.body.find(part) != std::string::npos) return true;
      }
    }
    for (const auto& r : server.requests())
      if (r.body.find(part) != std::string::npos) return true;
    return false;
  }
  // The frame's pixel at (x, y) points, RGBA.
  std::array<std::uint8_t, 4> pixel(float x, float y) {
    auto image = app->gpu->gpu.read_texture(app->gpu->offscreen.get(), width, height);
    if (!image) return {};
    const std::size_t at = (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 4;
    return {image->rgba[at + 2], image->rgba[at + 1], image->rgba[at], image->rgba[at + 3]};  // BGRA
  }
  // LEARN THE BASICS in its lit fill (139, 245, 236) rather than the accent (46, 230, 214), by
  // a point of the card clear of its label.
  bool learn_lit() {
    const auto r = learn_card();
    if (!r) return false;
    return pixel(r->min_x + 6, r->center().y)[0] > 100;
  }
  // LEARN THE BASICS filled bright enough to read as the chosen card: lit, or teal with nothing
  // else lit; a card beside a lit SKIP is dim.
  bool learn_bright() {
    const auto r = learn_card();
    if (!r) return false;
    return pixel(r->min_x + 6, r->center().y)[1] > 150;
  }
  // LEARN THE BASICS' card: the toolkit's region, or on the touch layout its tap target.
  std::optional<ui::Rect> learn_card() {
    if (const auto r = ctx().rect_of(ui::Id("onboard").with(0))) return r;
    if (app->onboard_screen)
      for (const auto& t : app->onboard_screen->targets)
        if (t.card == 0) return t.rect;
    return std::nullopt;
  }
  void shot(const std::string& what) {
    const char* dir = std::getenv("KOR_TEST_PNG_DIR");
    if (!dir) return;
    auto image = app->gpu->gpu.read_texture(app->gpu->offscreen.get(), width, height);
    if (!image) return;
    std::vector<std::uint8_t> rgba = image->rgba;  // the offscreen target is BGRA
    for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
    (void)platform::write_png(std::string(dir) + "/keys_" + what + ".png", width, height, rgba);
  }
};

ui::Id title_cell(std::uint8_t map) { return ui::Id("title-map").with(map); }
ui::Id act(OptionKind kind, bool flag = false) {
  OptionsAction a;
  a.kind = kind;
  a.flag = flag;
  return title::act_id(a);
}

// Tab walks START, OPTIONS, then the tutorial and the maps in their order; Enter and Space act
// on the control that holds the focus. With nothing focused they start, after the new pilot's
// question.
TEST(HeadlessPlayerKeys, TheTitleByKeyboardPicksAMapOpensTheOptionsAndStartsAfterTheQuestion) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "1"}});
  ASSERT_TRUE(k.ready());
  k.frames(3);
  k.key(key::kTab);
  ASSERT_EQ(k.ctx().focused_id(), ui::Id("title-start"));
  k.key(key::kTab);
  ASSERT_EQ(k.ctx().focused_id(), act(OptionKind::Options));
  k.keys(key::kTab, 7);  // TUTORIAL, VALLEY, DESERT, CITY, PORT, LAKE, STORM
  ASSERT_EQ(k.ctx().focused_id(), title_cell(static_cast<std::uint8_t>(Map::Wind)));
  k.key(key::kEnter);
  EXPECT_FALSE(k.game().run_active) << "Enter on a map cell picks it, it starts nothing";
  EXPECT_EQ(k.app->tune.map, Map::Wind);
  ASSERT_TRUE(k.until([&] { return title::selected(k.game()) == static_cast<std::uint8_t>(Map::Wind); }));
  k.shot("storm_picked");
  k.keys(key::kTab, 4);  // VOLCANO, CANYON, START, OPTIONS
  ASSERT_EQ(k.ctx().focused_id(), act(OptionKind::Options));
  k.key(key::kSpace);
  EXPECT_TRUE(k.app->options_at_start) << "Space on OPTIONS opens the options";
  EXPECT_FALSE(k.game().run_active);
  k.shot("options");
  k.key(key::kEscape);
  EXPECT_FALSE(k.app->options_at_start);
  EXPECT_FALSE(k.loop->exit_requested());

  // Nothing focused now: Enter is START, and a new pilot is asked first.
  k.frames(2);
  ASSERT_FALSE(k.ctx().focused_id().has_value());
  k.key(key::kEnter);
  EXPECT_FALSE(k.game().run_active);
  ASSERT_TRUE(k.app->onboard_screen.has_value()) << "a key start asks the new pilot, as START does";
  k.frames(2);
  k.shot("onboarding");
  k.key(key::kEscape);
  EXPECT_FALSE(k.app->onboard_screen.has_value()) << "Escape closes the question";
  EXPECT_FALSE(k.game().run_active);
  EXPECT_FALSE(k.loop->exit_requested());
}

// The arrows step along the title's grid as a pad does: the first to START, Up to the map
// picked, Down row by row to START whatever the column, Down again to OPTIONS and Up back.
TEST(HeadlessPlayerKeys, TheTitlesArrowsStepAlongItsGridToStart) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  k.frames(3);
  const auto grid = title::grid_state(k.ctx());
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->columns, 5u) << "at 640 points the list stands in rows of five";
  const ui::Id start("title-start");
  struct Step {
    std::uint8_t key;
    ui::Id to;
  };
  const std::uint8_t valley = static_cast<std::uint8_t>(Map::Valley), lake = static_cast<std::uint8_t>(Map::Lake);
  const Step steps[] = {{key::kArrowDown, start},
                        {key::kArrowUp, title_cell(valley)},
                        {key::kArrowLeft, title_cell(title::kTutorial)},
                        {key::kArrowDown, title_cell(lake)},  // the second row's first cell, far left of START
                        {key::kArrowDown, start},
                        {key::kArrowDown, act(OptionKind::Options)},
                        {key::kArrowRight, act(OptionKind::Options)},
                        {key::kArrowUp, start}};
  for (const Step& s : steps) {
    k.key(s.key);
    EXPECT_EQ(k.ctx().focused_id(), s.to) << int(s.key) << " to " << s.to.value();
  }
  EXPECT_FALSE(k.game().run_active);
}

// The new pilot's card answered by keys alone. While it is up it holds the keys: the focus stands
// on LEARN THE BASICS, Tab and the arrows walk its two cards and nothing behind it, the lit card is
// the focused one (a card the pointer moves onto takes the focus), and Enter or Space chooses.
TEST(HeadlessPlayerKeys, TheNewPilotsCardIsAnsweredByKeysAndHoldsThem) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> walk;
    bool point_at_skip;  // the pointer moves onto SKIP first
    std::uint8_t answer;
    bool learn;
    std::uint16_t modifiers = 0;  // of the walk's keys
  };
  const Case cases[] = {
      {"enter", {}, false, key::kEnter, true},
      {"tab_space", {key::kTab, key::kTab, key::kArrowDown, key::kArrowUp, key::kArrowDown}, false, key::kSpace, false},
      {"pointer", {key::kArrowUp}, true, key::kEnter, true},
      {"shift_tab", {key::kTab}, false, key::kEnter, false, 1},
  };
  const ui::Id learn = ui::Id("onboard").with(0), skip = ui::Id("onboard").with(1);
  // One game: each case starts from the title, the run before left and the training unchosen.
  KeyPath k(test::Env{{"KOR_ONBOARD", "1"}});
  ASSERT_TRUE(k.ready());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.fresh_title();
    const std::uint8_t picked = title::selected(k.game());
    k.key(key::kEnter);  // START, nothing focused
    ASSERT_TRUE(k.app->onboard_screen.has_value());
    k.frames(12);  // past the 0.45 s in which no choice counts
    ASSERT_EQ(k.ctx().focused_id(), learn) << "the card does not hold the focus on LEARN THE BASICS";
    ASSERT_TRUE(k.learn_lit());
    if (c.point_at_skip) {
      ASSERT_TRUE(k.point_at(skip));
      EXPECT_EQ(k.ctx().focused_id(), skip) << "the card under the pointer is lit but not focused";
      EXPECT_FALSE(k.learn_lit());
      EXPECT_FALSE(k.learn_bright()) << "LEARN THE BASICS still looks chosen beside the lit SKIP";
    }
    for (const std::uint8_t walk : c.walk) {
      const bool was_learn = k.ctx().focused_id() == learn;
      k.key(walk, c.modifiers);
      const auto now = k.ctx().focused_id();
      ASSERT_TRUE(now == learn || now == skip) << "key " << int(walk) << " walked off the card";
      EXPECT_EQ(now == learn, !was_learn) << "key " << int(walk) << " did not step to the other card";
      EXPECT_EQ(k.learn_lit(), now == learn) << "the lit card is not the focused one";
      EXPECT_EQ(k.learn_bright(), now == learn) << "both cards look chosen, or neither";
    }
    k.shot(std::string("onboarding_") + c.name);
    EXPECT_EQ(title::selected(k.game()), picked) << "a key reached the map list behind the card";
    EXPECT_FALSE(k.app->options_at_start);
    EXPECT_FALSE(k.game().run_active);
    k.key(c.answer);
    EXPECT_FALSE(k.app->onboard_screen.has_value()) << "Enter or Space did not answer the card";
    ASSERT_TRUE(k.game().run_active) << "the answer started no run";
    EXPECT_EQ(k.game().world.tutorial.has_value(), c.learn);
  }
}

// The new pilot's card on the touch layout, a keyboard beside it. A touch screen draws its buttons
// unlit: no card is lit, and Enter or Space chooses nothing, until a key moves onto one (Tab onto
// the first, Shift+Tab the last, an arrow the first); then the keys walk the two cards, and the lit
// card, the one with the brackets, is the one Enter or Space chooses.
TEST(HeadlessPlayerKeys, TheTouchLayoutsNewPilotsCardLightsNoCardBeforeAKeyThenTheCardEnterChooses) {
  struct Step {
    std::uint8_t key;
    std::uint16_t modifiers;
    std::uint8_t lit;  // 0 LEARN THE BASICS, 1 SKIP
  };
  struct Case {
    const char* name;
    std::vector<Step> walk;
    std::uint8_t answer;
  };
  const Case cases[] = {
      {"tab_enter", {{key::kTab, 0, 0}}, key::kEnter},
      {"shift_tab_space", {{key::kTab, 1, 1}}, key::kSpace},
      {"arrows", {{key::kArrowDown, 0, 0}, {key::kArrowDown, 0, 1}, {key::kArrowDown, 0, 1}, {key::kArrowUp, 0, 0}},
       key::kEnter},
      {"up_tab_tab_down", {{key::kArrowUp, 0, 0}, {key::kTab, 0, 1}, {key::kTab, 0, 0}, {key::kArrowDown, 0, 1}},
       key::kEnter},
  };
  KeyPath k(test::Env{{"KOR_ONBOARD", "1"}, {"KOR_TOUCH_UI", "1"}});
  ASSERT_TRUE(k.ready());
  // SKIP's edge in the accent, as a lit card's, rather than grey.
  const auto skip_lit = [&] {
    for (const auto& t : k.app->onboard_screen->targets)
      if (t.card == 1) {
        const auto px = k.pixel(t.rect.min_x + 1, t.rect.center().y);
        return px[0] < 90 && px[1] > 120;
      }
    return false;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    k.fresh_title();
    k.tap(400, 90);  // a tap's start
    ASSERT_TRUE(k.app->onboard_screen.has_value());
    k.frames(12);  // past the 0.45 s in which no choice counts
    ASSERT_TRUE(k.learn_card().has_value()) << "no tap targets";
    const auto unlit = [&](const char* after) {
      EXPECT_FALSE(k.learn_lit()) << "LEARN THE BASICS is lit " << after;
      EXPECT_TRUE(k.learn_bright()) << "LEARN THE BASICS is dimmed " << after;
      EXPECT_FALSE(skip_lit()) << "SKIP is lit " << after;
    };
    unlit("before a key");
    if (c.answer == key::kEnter) k.shot("touch_onboarding_unlit");
    k.key(c.answer);
    EXPECT_TRUE(k.app->onboard_screen.has_value()) << "Enter or Space chose a card that was not lit";
    EXPECT_FALSE(k.game().run_active);
    unlit("after Enter or Space");
    for (const Step& step : c.walk) {
      k.key(step.key, step.modifiers);
      EXPECT_EQ(k.learn_lit(), step.lit == 0) << "key " << int(step.key) << " lit the wrong card";
      EXPECT_EQ(skip_lit(), step.lit == 1) << "key " << int(step.key) << " lit the wrong card";
      EXPECT_EQ(k.learn_bright(), step.lit == 0) << "both cards look chosen, or neither";
    }
    k.shot(std::string("touch_onboarding_") + c.name);
    EXPECT_FALSE(k.game().run_active);
    k.key(c.answer);
    EXPECT_FALSE(k.app->onboard_screen.has_value()) << "Enter or Space did not answer the card";
    ASSERT_TRUE(k.game().run_active) << "the answer started no run";
    EXPECT_EQ(k.game().world.tutorial.has_value(), c.walk.back().lit == 0);
  }
}

// A pad's confirm on the title reaches the frame's keys in the frame that reads the pad, as a
// keyboard's Enter reaches those of the frame after its press: both start the run in that frame.
TEST(HeadlessPlayerKeys, APadsConfirmStartsFromTheTitleInTheFrameAKeyboardsEnterDoes) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  gamepad::PadState pad;
  pad.connected = 1;
  pad.family = gamepad::PadFamily::Xbox;
  for (const bool by_pad : {false, true}) {
    SCOPED_TRACE(by_pad ? "pad" : "keyboard");
    k.fresh_title();
    k.ctx().clear_focus();
    k.frame();
    ASSERT_FALSE(k.ctx().focused_id().has_value());
    if (by_pad) {
      gamepad::PadState held = pad;
      held.south = 1;
      k.app->pending_pads = std::vector<gamepad::PadState>{held};
    } else {
      k.send(test::key_event(key::kEnter, true));
    }
    k.frame();
    EXPECT_TRUE(k.game().run_active) << "the press started no run in its frame";
    if (by_pad) k.app->pending_pads = std::vector<gamepad::PadState>{pad};
    else k.send(test::key_event(key::kEnter, false));
    k.frames(2);
    EXPECT_TRUE(k.game().run_active);
  }
}

// A key or the right button pressed and let go between two frames counts once, on a tick of the
// next frame or of the first frame after it that has one: E and the right button fire one salvo,
// Space makes one dodge, Q one kick at the bot in front. At 20 frames a second every frame has
// ticks; at 250 most have none.
TEST(HeadlessPlayerKeys, APressBetweenTwoFramesCountsOnceWhateverTheFrameRate) {
  enum What : std::size_t { kSalvo, kDodge, kKick };
  struct Tap {
    const char* name;
    std::optional<std::uint8_t> key;  // none: the right mouse button
    What what;
  };
  const Tap taps[] = {{"E", key::letter('E'), kSalvo},
                      {"right button", std::nullopt, kSalvo},
                      {"Space", key::kSpace, kDodge},
                      {"Q", key::letter('Q'), kKick}};
  // One game, at each frame step in turn; each press has a run of its own, begun afresh.
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}}, 320, 180);
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  for (const char* step : {"0.05", "0.004"}) {
    test::ScopedEnv frame_step("KOR_DT", step);
    env::reset_for_tests();
    for (const Tap& tap : taps) {
      SCOPED_TRACE(std::string(tap.name) + " at a frame step of " + step);
      game::retry(k.game());
      k.frames(3);
      World& w = k.game().world;
      ASSERT_TRUE(w.spawn_enemy_facing_player(5.6f).has_value());
      k.frames(2);
      ASSERT_TRUE(kick::player_target(w).has_value()) << "no bot to kick";
      platform::WindowEvent e{tap.key ? K::Key : K::MouseButton};
      if (tap.key) e.key = *tap.key;
      else e.button = platform::MouseButton::Right;
      e.pressed = true;
      k.send(e);
      e.pressed = false;
      k.send(e);
      std::array<int, 3> seen{};
      const std::uint64_t ticks = k.game().ticks_run;
      // Until a tick has run and six frames after it.
      for (int i = 0, after = 0; i < 40 && after < 6; ++i) {
        const float cooldown = w.player().rocket_cooldown, stamp = w.player().dodge_stamp;
        const bool kicking = w.player().kick_phase != 2;
        k.frame();
        const Mech& m = w.player();
        if (m.rocket_cooldown > cooldown + 1.0f) ++seen[kSalvo];
        if (m.dodge_stamp != stamp) ++seen[kDodge];
        if (!kicking && m.kick_phase != 2) ++seen[kKick];
        if (k.game().ticks_run > ticks) ++after;
      }
      for (std::size_t i = 0; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], i == tap.what ? 1 : 0) << "salvo, dodge, kick: " << i;
    }
  }
}

// The pause panel shows RESUME as chosen (Enter resumes): the first Down moves on to the next
// button, so Down then Enter opens the options.
TEST(HeadlessPlayerKeys, ThePausePanelsFirstDownLeavesResume) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  ASSERT_TRUE(k.game().run_active);
  k.frames(2);
  k.key(key::kEscape);
  ASSERT_TRUE(k.game().paused);
  k.key(key::kArrowDown);
  EXPECT_EQ(k.ctx().focused_id(), ui::Id("pause-act").with(1).with(0)) << "OPTIONS";
  k.shot("pause_down");
  k.key(key::kEnter);
  EXPECT_TRUE(k.game().paused);
  EXPECT_TRUE(k.app->options_open);
}

// On the pause panel one button alone looks chosen, the one Enter takes: the pointer moving onto
// a button gives it the focus, and a pointer resting on a button the keys have left leaves it unlit.
TEST(HeadlessPlayerKeys, ThePausePanelLightsOneButtonAtATime) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  k.frames(2);
  k.key(key::kEscape);
  ASSERT_TRUE(k.game().paused);
  k.ctx().record_painting(true);
  const auto lit_labels = [&] {
    std::vector<std::string> out;
    for (const ui::Shape* s : k.ctx().recorded({{ui::Order::Foreground, "pause"}}))
      if (s->kind == ui::Shape::Kind::Text && s->fill == ui::kAccent && s->text != lang::t("PAUSED")) out.push_back(s->text);
    return out;
  };
  const ui::Id options = ui::Id("pause-act").with(1).with(0), quit = ui::Id("pause-act").with(2).with(0),
               bug = ui::Id("pause-act").with(4).with(0);
  k.key(key::kArrowDown);
  ASSERT_EQ(k.ctx().focused_id(), options);
  EXPECT_EQ(lit_labels(), std::vector<std::string>{std::string(lang::t("OPTIONS"))});
  ASSERT_TRUE(k.point_at(quit));
  EXPECT_EQ(k.ctx().focused_id(), quit) << "the button under the pointer did not take the focus";
  EXPECT_EQ(lit_labels(), std::vector<std::string>{std::string(lang::t("QUIT"))}) << "hover and focus both lit";
  k.key(key::kArrowDown);
  EXPECT_EQ(k.ctx().focused_id(), bug);
  EXPECT_EQ(lit_labels(), std::vector<std::string>{std::string(lang::t("REPORT A BUG"))})
      << "the resting pointer lights the button the keys left";
  k.shot("pause_one_lit");
  k.key(key::kEnter);
  EXPECT_TRUE(k.app->bug_flow.form_up()) << "Enter took another button than the lit one";
}

// Keys that come between two frames, as on a slow machine, act in the order they came: Tab, Tab,
// Enter on the paused run's options open the second button's page (GRAPHICS' CHOOSE, after
// BACK), also when they follow the click on the pause panel's OPTIONS that opened the options.
TEST(HeadlessPlayerKeys, KeysBetweenTwoFramesActInTheirOrderAlsoAfterAClick) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  k.frames(2);
  const ui::Id options = ui::Id("pause-act").with(1).with(0);
  for (const bool after_click : {false, true}) {
    SCOPED_TRACE(after_click ? "after the click" : "keys alone");
    k.app->set_paused(true);
    k.app->options_open = !after_click;
    k.app->options_page = 0;
    k.frames(3);
    k.ctx().clear_focus();
    if (after_click) {
      ASSERT_TRUE(k.point_at(options));
      k.send(test::button_event(true));
      k.frame();
      k.send(test::button_event(false));  // the click's release, taken in the next frame
    }
    for (const std::uint8_t key : {key::kTab, key::kTab, key::kEnter}) {
      k.send(test::key_event(key, true));
      k.send(test::key_event(key, false));
    }
    k.frames(12);
    EXPECT_TRUE(k.app->options_open);
    EXPECT_EQ(k.app->options_page, 2) << "the keys opened another page than GRAPHICS";
    k.app->options_open = false;
    k.app->options_page = 0;
  }
}

// The options' arrows walk every row in order, down and back up, on the title's options and on
// a paused run's: Down from GRAPHICS' CHOOSE reaches SOUND, though CHOOSE stands a button's
// width left of SOUND's CHANGE.
TEST(HeadlessPlayerKeys, TheOptionsArrowsWalkEveryRowInOrderBothWays) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}}, 1280, 720);
  ASSERT_TRUE(k.ready());
  for (const bool paused : {false, true}) {
    SCOPED_TRACE(paused ? "paused" : "title");
    if (paused) {
      k.app->options_at_start = false;
      game::start(k.game());
      k.frames(2);
      k.app->set_paused(true);
      k.app->options_open = true;
    } else {
      k.app->options_at_start = true;
    }
    k.frames(3);
    k.ctx().clear_focus();
    const auto focused_y = [&] {
      const auto id = k.ctx().focused_id();
      const auto r = id ? k.ctx().rect_of(*id) : std::nullopt;
      return r ? r->center().y : -1.0f;
    };
    k.key(key::kArrowDown);
    ASSERT_EQ(k.ctx().focused_id(), act(OptionKind::Back)) << "the first Down lands on BACK";
    std::vector<ui::Id> down{*k.ctx().focused_id()};
    for (int i = 0; i < 16; ++i) {
      const float y = focused_y();
      k.key(key::kArrowDown);
      if (k.ctx().focused_id() == down.back()) break;
      EXPECT_GT(focused_y(), y + 10.0f) << "Down did not go to the row below";
      down.push_back(*k.ctx().focused_id());
    }
    for (const OptionKind row : {OptionKind::Sound, OptionKind::Camera, OptionKind::Languages})
      EXPECT_NE(std::find(down.begin(), down.end(), act(row)), down.end()) << "Down passed over a row";
    std::vector<ui::Id> up{down.back()};
    for (int i = 0; i < 16 && up.back() != act(OptionKind::Back); ++i) {
      const float y = focused_y();
      k.key(key::kArrowUp);
      EXPECT_LT(focused_y(), y - 10.0f) << "Up did not go to the row above";
      up.push_back(*k.ctx().focused_id());
    }
    EXPECT_EQ(up.size(), down.size()) << "Up and Down walk different rows";
    // GRAPHICS' CHOOSE, the row's left button on the title's options.
    k.key(key::kArrowDown);
    if (!paused) k.key(key::kArrowLeft);
    ASSERT_EQ(k.ctx().focused_id(), act(OptionKind::Graphics));
    k.key(key::kArrowDown);
    EXPECT_EQ(k.ctx().focused_id(), act(OptionKind::Sound)) << "Down from CHOOSE passed over SOUND";
    k.key(key::kArrowUp);
    EXPECT_TRUE(k.ctx().focused_id() == act(OptionKind::Graphics) || k.ctx().focused_id() == act(OptionKind::Calibrate));
  }
  EXPECT_TRUE(k.game().paused) << "an arrow reached the run behind the options";
}

// Tab and Shift+Tab walk every button of the options in reading order, both buttons of a row
// (GRAPHICS' CHOOSE before CALIBRATE) and their header's BACK, and Right steps along a row. After
// Escape from a page the focus is back on the button that opened it.
TEST(HeadlessPlayerKeys, TabWalksEveryButtonOfTheOptionsAndAPageClosesBackToItsButton) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}}, 640, 360);
  ASSERT_TRUE(k.ready());
  k.title_options();
  const auto walk = [&](std::uint16_t modifiers) {
    std::vector<ui::Id> seen;
    for (int i = 0; i < 24; ++i) {
      k.key(key::kTab, modifiers);
      const auto id = k.ctx().focused_id();
      if (!id || (!seen.empty() && *id == seen.front())) break;
      seen.push_back(*id);
    }
    return seen;
  };
  const std::vector<ui::Id> forward = walk(0);
  const auto at = [&](OptionKind kind) {
    return std::find(forward.begin(), forward.end(), act(kind)) - forward.begin();
  };
  for (const OptionKind kind : {OptionKind::Back, OptionKind::Graphics, OptionKind::Calibrate, OptionKind::Sound,
                                OptionKind::Camera, OptionKind::Languages, OptionKind::Bug, OptionKind::Mail,
                                OptionKind::Site, OptionKind::Legal})
    EXPECT_LT(at(kind), static_cast<std::ptrdiff_t>(forward.size())) << "Tab never reaches " << int(kind);
  EXPECT_LT(at(OptionKind::Back), at(OptionKind::Graphics));
  EXPECT_EQ(at(OptionKind::Graphics) + 1, at(OptionKind::Calibrate)) << "CHOOSE, then CALIBRATE beside it";
  EXPECT_EQ(at(OptionKind::Calibrate) + 1, at(OptionKind::Sound));
  k.ctx().clear_focus();
  std::vector<ui::Id> backward = walk(1);
  std::reverse(backward.begin(), backward.end());
  EXPECT_EQ(backward, forward) << "Shift+Tab does not walk Tab's order back";
  // The arrows: Right from CHOOSE is CALIBRATE, Left back.
  k.ctx().request_focus(act(OptionKind::Graphics));
  k.frames(2);
  k.key(key::kArrowRight);
  EXPECT_EQ(k.ctx().focused_id(), act(OptionKind::Calibrate));
  k.key(key::kArrowLeft);
  EXPECT_EQ(k.ctx().focused_id(), act(OptionKind::Graphics));

  // Each page opened by keys, then closed by Escape: the next Tab goes on from its button.
  for (const OptionKind opens : {OptionKind::Graphics, OptionKind::Sound, OptionKind::Camera, OptionKind::Languages}) {
    SCOPED_TRACE(int(opens));
    k.ctx().clear_focus();
    k.tab_to(act(opens));
    ASSERT_EQ(k.ctx().focused_id(), act(opens));
    k.key(key::kEnter);
    ASSERT_NE(k.app->options_page, 0) << "Enter opened no page";
    k.key(key::kEscape);
    ASSERT_EQ(k.app->options_page, 0);
    ASSERT_TRUE(k.app->options_at_start) << "Escape closed the options, not the page";
    EXPECT_EQ(k.ctx().focused_id(), act(opens)) << "the focus is not back on the page's button";
    k.key(key::kTab);
    EXPECT_EQ(k.ctx().focused_id(), forward[static_cast<std::size_t>(at(opens) + 1) % forward.size()])
        << "the next Tab started over";
  }
  k.shot("options_back_on_language");
}

// CALIBRATE by keys, then Escape: the calibration is cancelled and the options come back with the
// focus on CALIBRATE, as a page closed gives it back to its button, and the next Tab goes on.
TEST(HeadlessPlayerKeys, ACalibrationCancelledByEscapeGivesTheFocusBackToCalibrate) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}}, 640, 360);
  ASSERT_TRUE(k.ready());
  k.title_options();
  k.tab_to(act(OptionKind::Calibrate));
  ASSERT_EQ(k.ctx().focused_id(), act(OptionKind::Calibrate));
  k.key(key::kEnter);
  ASSERT_TRUE(k.until([&] { return k.app->calibration != nullptr; }, 20)) << "Enter started no calibration";
  k.frames(3);
  k.key(key::kEscape);
  ASSERT_TRUE(k.until([&] { return !k.app->calibration; }, 20)) << "Escape did not cancel the calibration";
  k.frames(2);
  ASSERT_TRUE(k.app->options_at_start) << "Escape closed the options too";
  EXPECT_EQ(k.ctx().focused_id(), act(OptionKind::Calibrate)) << "the focus is not back on CALIBRATE";
  k.shot("options_after_calibration");
  k.key(key::kTab);
  EXPECT_EQ(k.ctx().focused_id(), act(OptionKind::Sound)) << "the next Tab started over";
  EXPECT_FALSE(k.loop->exit_requested());
}

// The title's key strip names each key by what it does there, in the README's words: F1 is the
// settings window (Tab walks the focus), H hides the HUD.
TEST(HeadlessPlayerKeys, TheTitlesKeyStripSaysWhatItsKeysDo) {
  std::ifstream readme(KOR_README_PATH);
  std::map<std::string, std::string> controls;  // action -> keyboard cell
  for (std::string line; std::getline(readme, line);) {
    if (!line.starts_with("| ")) continue;
    const std::size_t bar = line.find(" | ", 2);
    if (bar == std::string::npos) continue;
    const std::size_t next = line.find(" |", bar + 3);
    controls.emplace(line.substr(2, bar - 2), line.substr(bar + 3, next - bar - 3));
  }
  ASSERT_TRUE(controls["Settings window"].starts_with("F1")) << controls["Settings window"];
  ASSERT_EQ(controls["Hide the HUD, show it again"], "H");

  KeyPath k;
  ASSERT_TRUE(k.ready());
  k.frames(2);
  const auto strip = title::keyboard_shortcuts();
  const auto label = [&](std::string_view key) {
    for (const auto& s : strip)
      if (s.key == key) return std::string(s.label);
    return std::string("(none)");
  };
  EXPECT_EQ(label("F1"), "settings");
  EXPECT_EQ(label("H"), "hide HUD");
  EXPECT_EQ(label("TAB"), "(none)");

  struct Key {
    std::uint8_t code;
    std::function<bool()> done;
  };
  const Key keys[] = {{key::kF1, [&] { return k.app->dev_overlay; }}, {key::letter('H'), [&] { return k.app->overlay.hud_hidden; }}};
  for (const Key& press : keys) {
    EXPECT_FALSE(press.done());
    k.key(press.code);
    EXPECT_TRUE(press.done()) << int(press.code);
    k.key(press.code);
    EXPECT_FALSE(press.done()) << int(press.code) << " again";
  }
  k.key(key::kTab);
  EXPECT_FALSE(k.app->dev_overlay) << "Tab on the title walks the focus";
  EXPECT_TRUE(k.ctx().focused_id().has_value());
}

// What the README says of a few keys and files holds. Its Escape list names every place Escape
// backs out of; Right on a reel of one highlight ends it for the debrief; KOR_TV lays the screens
// out on the size divided by its zoom; a contract's stars are bits, 3 two of them.
TEST(HeadlessPlayerKeys, TheReadmesWordsOnEscapeTheReelTheTvAndTheStarsHold) {
  std::ifstream in(KOR_README_PATH);
  const std::string readme{std::istreambuf_iterator<char>(in), {}};
  std::string flat = readme;  // the paragraphs' line breaks as blanks
  std::replace(flat.begin(), flat.end(), '\n', ' ');
  for (const char* says : {"the garage or its medals page back to the contract list or the debrief it was opened from",
                           "from the moment after the end on to the reel (or the debrief)",
                           "from a debrief to the title (a wave run's) or the contract list (a contract's)",
                           "past the last highlight the reel ends: with one, Right ends it",
                           "`KOR_SIZE=960x540` at zoom 2", "so 3 is two stars and 7 all three"})
    EXPECT_NE(flat.find(says), std::string::npos) << "the README does not say: " << says;

  {
    KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_REEL", "steady"}});
    ASSERT_TRUE(k.ready());
    game::Game& g = k.game();
    ASSERT_TRUE(k.to_the_reel(200)) << "no reel";
    ASSERT_EQ(g.highlights.size(), 1u);
    k.key(key::kArrowRight);
    EXPECT_FALSE(g.reel.has_value()) << "Right on the only highlight did not end the reel";
    EXPECT_TRUE(g.run_active && g.summary.has_value()) << "the debrief does not follow";
  }
  {
    // The size divided by the zoom, as at 960x540 the screens get 480x270.
    KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_HEADLESS", "1"}, {"KOR_TV", "2"}});
    ASSERT_TRUE(k.ready());
    k.frames(2);
    EXPECT_EQ(k.ctx().screen_rect().width(), kKeysW / 2.0f);
    EXPECT_EQ(k.ctx().screen_rect().height(), kKeysH / 2.0f);
  }
  test::seed_progress("stars valley.hold-the-ridge 3\nstars valley.brawler-pack 7\n");
  EXPECT_EQ(progress::star_flags(progress::load(), 0), (std::array<bool, 3>{true, true, false}));
  EXPECT_EQ(progress::total_stars(progress::load()), 5u);
}

// The version entry counts presses by when they were made, not by the frames that take them:
// seven within 0.6 s of each other turn developer mode on however slow the frames, seven that
// far apart do not however quick.
TEST(HeadlessPlayerKeys, TheVersionEntryCountsPressesByTheirTime) {
  KeyPath k;
  ASSERT_TRUE(k.ready());
  ASSERT_FALSE(dev::developer());
  k.app->options_at_start = true;
  k.frames(3);
  const auto version = k.ctx().rect_of(act(OptionKind::Version));
  ASSERT_TRUE(version) << "no version entry on the options";
  auto at = std::chrono::steady_clock::now();
  const auto presses = [&](std::chrono::milliseconds apart) {
    k.send(test::cursor_event(version->center().x, version->center().y));
    k.frame();
    at += std::chrono::seconds(1);
    for (int i = 0; i < dev::kUnlockTaps; ++i, at += apart) {
      auto b = test::button_event(true);
      b.at = at;
      k.send(b);
      k.frame();
      b.pressed = false;
      b.at = at + std::chrono::milliseconds(40);
      k.send(b);
      k.frames(2);
    }
  };
  presses(std::chrono::milliseconds(700));
  EXPECT_FALSE(dev::developer()) << "0.7 s apart is too slow, however quick the frames";
  presses(std::chrono::milliseconds(300));
  EXPECT_TRUE(dev::developer());
  EXPECT_EQ(k.app->options_page, 3) << "the DEVELOPER page";
  k.shot("developer_page");
  dev::set_developer(false);
}

// A tap on the version entry says "menu" "version" as a click does, and the tap that turns
// developer mode on says "developer_on" besides.
TEST(HeadlessPlayerKeys, TapsOnTheVersionEntrySendTheirMenuEvent) {
  KeyPath k(test::Env{{"KOR_TOUCH_UI", "1"}});
  ASSERT_TRUE(k.ready());
  ASSERT_FALSE(dev::developer());
  k.app->options_at_start = true;
  k.frames(3);
  const auto versions = [&] {
    int n = 0;
    telemetry::Locked t;
    for (const auto& e : t->events) n += e.n == "menu" && e.d.value("a", "") == "version";
    return n;
  };
  auto at = std::chrono::steady_clock::now();
  const auto apart = std::chrono::milliseconds(300);
  ASSERT_TRUE(k.tap_row(OptionKind::Version, at)) << "no version entry to tap";
  EXPECT_EQ(versions(), 1);
  for (int i = 1; i < dev::kUnlockTaps; ++i) ASSERT_TRUE(k.tap_row(OptionKind::Version, at += apart));
  EXPECT_EQ(versions(), dev::kUnlockTaps);
  EXPECT_TRUE(dev::developer());
  EXPECT_TRUE(k.said("\"a\":\"developer_on\""));
  dev::set_developer(false);
}

// SKIP STEP on the pause panel and the HUD's skip card both move the training on a lesson, and
// say so; neither leaves the tutorial.
TEST(HeadlessPlayerKeys, SkipStepAndTheSkipCardMoveTheTutorialOnALesson) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::pick_map(k.game(), title::kTutorial);
  game::start(k.game());
  ASSERT_TRUE(k.game().tutorial.has_value());
  k.frames(4);
  const auto lesson = [&] { return static_cast<int>(k.game().tutorial->lesson); };
  const int first = lesson();
  k.key(key::kEscape);
  ASSERT_TRUE(k.game().paused);
  k.frames(2);
  ASSERT_TRUE(k.click(ui::Id("pause-act").with(3).with(0))) << "no SKIP STEP on the tutorial's pause panel";
  EXPECT_FALSE(k.game().paused);
  ASSERT_TRUE(k.until([&] { return lesson() > first; }, 40)) << "the lesson did not move on";
  EXPECT_TRUE(k.game().run_active);
  EXPECT_TRUE(k.game().world.tutorial.has_value());
  EXPECT_TRUE(k.said(R"("a":"tutorial_skip")"));

  // The panel offers its skip card once a lesson has lasted a minute.
  const int second = lesson();
  k.game().tutorial->lesson_time = 61.0f;
  ASSERT_TRUE(k.until([&] { return k.app->overlay.skip_card.has_value(); }, 40)) << "no skip card on the panel";
  const Rect card = *k.app->overlay.skip_card;
  k.click((card.left + card.right) * 0.5f, (card.top + card.bottom) * 0.5f);
  ASSERT_TRUE(k.until([&] { return lesson() > second; }, 40)) << "the skip card did not move the lesson on";
  EXPECT_TRUE(k.said(R"("a":"tutorial_skip_card")"));
  k.shot("skipped");
}

// The RUN panel, drawn by the frame once the walk ring is reached: the keys are WALK's, and the
// line under its instruction says what makes it a run.
TEST(HeadlessPlayerKeys, TheRunPanelSaysWhatMakesItARun) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  game::pick_map(g, title::kTutorial);
  game::start(g);
  ASSERT_TRUE(k.until([&] { return g.world.tutorial->stage == TutorialStage::Walk; }, 2000));
  Mech& p = g.world.player();
  p.pos.x = 49.0f;
  p.pos.z = 58.0f;
  ASSERT_TRUE(k.until([&] { return g.tutorial->lesson == tutorial::Lesson::Run; }, 60));
  k.ctx().record_painting(true);
  k.frames(2);
  std::string texts;
  for (const ui::Shape* s : k.ctx().recorded({{ui::Order::Background, "osd"}}))
    if (s->kind == ui::Shape::Kind::Text) texts += s->text + "\n";
  const auto shown = [&](std::string_view t) { return texts.find(t) != std::string::npos; };
  EXPECT_TRUE(shown(lang::t("Run to the next ring")));
  EXPECT_TRUE(shown(lang::t("Let go of C: she runs by herself."))) << "the RUN panel says nothing of running";
  k.shot("run_panel");
}

// The DODGE lesson at a low frame rate, a frame of several ticks: Space pressed while a shell is
// in the air counts as a dodge for that shell, even when the shell bursts within the same frame,
// too soon for the dash to carry the mech out: Juno says it was close, not that nothing was done.
// A dash made when the circle shows carries the mech clear and counts.
TEST(HeadlessPlayerKeys, TheDodgeLessonSeesADashInTheFrameOfTheBurst) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_DT", "0.25"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  game::pick_map(g, title::kTutorial);
  game::start(g);
  ASSERT_TRUE(g.world.tutorial.has_value());
  for (int i = 0; i < 600 && g.world.tutorial->stage != TutorialStage::Dodge; ++i) {
    if (i % 4 == 0) g.skip_latch = true;
    k.frame();
  }
  ASSERT_EQ(g.world.tutorial->stage, TutorialStage::Dodge);
  const auto space = [&] {
    k.send(test::key_event(key::kSpace, true));
    k.send(test::key_event(key::kSpace, false));
  };
  const auto shell = [&]() -> const Lob* {
    for (const Lob& l : g.world.lobs)
      if (!l.from_player && l.threat) return &l;
    return nullptr;
  };
  // The first shell: Space in the frame before its burst, which the frame's ticks reach.
  ASSERT_TRUE(k.until([&] { return shell() && shell()->flight_time - shell()->elapsed < 0.04f; }, 2000));
  g.radio.current.reset();
  g.radio.scripted.clear();
  g.tutorial->last_hint_at = -100.0f;
  const std::size_t hints = g.tutorial->hints.size();
  space();
  k.frame();
  ASSERT_FALSE(shell()) << "the shell did not burst in the frame";
  ASSERT_EQ(g.tutorial->hints.size(), hints + 1) << "no word from Juno on the burst";
  EXPECT_EQ(g.tutorial->hints.back(), tutorial::Hint::DodgeClose) << "the dash of the burst's frame was not seen";
  EXPECT_EQ(g.world.tutorial->dodges, 0u);
  // The next shell: Space as its circle shows.
  ASSERT_TRUE(k.until([&] { return shell() != nullptr; }, 2000));
  space();
  ASSERT_TRUE(k.until([&] { return !shell(); }, 400));
  k.frames(2);
  EXPECT_EQ(g.world.tutorial->stage == TutorialStage::Dodge ? g.world.tutorial->dodges : 1u, 1u)
      << "a dash as the circle showed did not count";
}

// The title shows a newer build's banner; the update is said to be seen only once it is on
// screen, and its close mark snoozes it away.
TEST(HeadlessPlayerKeys, TheUpdateBannerShowsAndSnoozeHidesIt) {
  const auto dir = test::fresh_data_base();
  const auto manifest = dir / "latest.json";
  std::ofstream(manifest) << R"({"channels":{"windows":{"build":700}}})";
  KeyPath k(test::Env{{"KOR_UPDATE_MANIFEST", manifest.string()}, {"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());  // the check comes in while a run is on
  ASSERT_TRUE(k.until([&] { return update::available().first; }));
  k.frames(3);
  EXPECT_TRUE(k.game().run_active);
  EXPECT_FALSE(k.ctx().rect_of(act(OptionKind::Snooze)).has_value()) << "no banner over a run";
  EXPECT_FALSE(k.said("update_seen")) << "seen before it was shown";
  game::leave_to_title(k.game());
  k.frames(3);
  ASSERT_TRUE(k.ctx().rect_of(act(OptionKind::Update, true)).has_value()) << "no UPDATE on the banner";
  EXPECT_TRUE(k.said("update_seen"));
  k.shot("banner");
  // UPDATE opens the download page; with no handler to start, the failure is logged and probed.
  {
    test::ScopedEnv path("PATH", (dir / "none").string());
    ASSERT_TRUE(k.click(act(OptionKind::Update, true)));
  }
  EXPECT_TRUE(k.said(R"("banner":true,"build":700,"channel":"windows","k":"update_tap")"));
  EXPECT_TRUE(test::logged("update: open https://velmora.example/dl/latest/windows: link: xdg-open"));
  EXPECT_TRUE(k.said(R"("k":"update_fail","stage":"open")"));
  ASSERT_TRUE(k.click(act(OptionKind::Snooze)));
  k.frames(2);
  EXPECT_FALSE(k.ctx().rect_of(act(OptionKind::Snooze)).has_value()) << "the banner is still there";
  EXPECT_TRUE(k.said("update_snooze"));
  k.shot("snoozed");
}

// A finished contract with highlights offers them on its debrief; the link plays the reel.
TEST(HeadlessPlayerKeys, TheContractDebriefsHighlightsLinkPlaysTheReel) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_NO_REPLAY", "1"}, {"KOR_REEL", "steady"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  game::start_contract(g, 0);
  ASSERT_TRUE(g.run_active);
  k.highlighted_ticks(400);
  game::dev_award_medals(g, true);
  ASSERT_TRUE(k.until([&] { return g.contract_result && g.summary && g.end_delay <= 0.0f; }));
  ASSERT_FALSE(g.highlights.empty());
  ASSERT_FALSE(g.reel.has_value()) << "KOR_NO_REPLAY plays no reel by itself";
  const ui::Id link = ui::Id("contracts").with(ui::Id("debrief-replay")).with("hit");
  ASSERT_TRUE(k.until([&] { return k.ctx().rect_of(link).has_value(); }, 120)) << "no highlights link";
  k.shot("contract_debrief");
  ASSERT_TRUE(k.click(link));
  EXPECT_TRUE(g.reel.has_value()) << "the link played no reel";
  EXPECT_TRUE(k.said(R"("a":"replay_again")"));
  k.frames(2);
  EXPECT_FALSE(k.ctx().rect_of(link).has_value()) << "the debrief stays over the reel";
  k.shot("contract_reel");
}

// Enter held down from the reel skips it once: its repeats, a second of them, choose nothing on the
// debrief that follows. A fresh Enter there goes to the title, and held, starts no run from it;
// only a press after it went up does.
TEST(HeadlessPlayerKeys, AHeldEnterChoosesOnlyOnTheScreenItWasPressedOn) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_REEL", "steady"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  ASSERT_TRUE(k.to_the_reel(400)) << "no reel";
  k.frames(4);
  // Down, then a repeat every frame: twenty frames of 0.05 s.
  const auto press = [&](std::uint8_t held) {
    k.send(test::key_event(held, true));
    k.frames(2);
  };
  const auto repeat = [&](std::uint8_t held) {
    for (int i = 0; i < 20; ++i) {
      k.send(test::key_event(held, true, true));
      k.frame();
    }
  };
  const auto release = [&](std::uint8_t held) {
    k.send(test::key_event(held, false));
    k.frames(2);
  };
  press(key::kEnter);
  EXPECT_FALSE(g.reel.has_value()) << "Enter did not skip the reel";
  repeat(key::kEnter);
  EXPECT_TRUE(g.run_active && g.summary.has_value()) << "the held Enter went through the debrief";
  k.shot("held_enter_debrief");
  release(key::kEnter);
  ASSERT_TRUE(g.run_active && g.summary.has_value());
  press(key::kEnter);
  ASSERT_FALSE(g.run_active) << "Enter on the debrief is its Menu";
  repeat(key::kEnter);
  EXPECT_FALSE(g.run_active) << "the held Enter started a run from the title";
  k.shot("held_enter_title");
  release(key::kEnter);
  EXPECT_FALSE(g.run_active);
  k.key(key::kEnter);
  EXPECT_TRUE(g.run_active) << "a fresh Enter on the title starts";
}

// An Enter pressed to skip a reel just as it ends by itself goes down and up while the debrief's
// first frame is drawn; the window hands it over after that frame, stamped then or when it went
// down. It chooses nothing on the debrief, which stays on screen; an Enter after the next frame
// is the debrief's Menu.
TEST(HeadlessPlayerKeys, AnEnterMeantForTheReelLeavesTheDebriefOnScreen) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_REEL", "steady"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  const ui::Id menu("debrief-menu");
  struct Case {
    const char* name;
    bool stamped_when_down;  // else when the window read it, after the frame
  };
  for (const Case c : {Case{"stamped when the window read it", false}, Case{"stamped when it went down", true}}) {
    SCOPED_TRACE(c.name);
    k.fresh_title();
    ASSERT_TRUE(k.to_the_reel(200)) << "no reel";
    k.frames(2);
    // Past its last shot, the reel ends by itself in the next frame, which draws the debrief.
    g.reel->seek(g.reel->highlights.size());
    const auto down_at = std::chrono::steady_clock::now();
    k.frame();
    ASSERT_FALSE(g.reel.has_value()) << "the reel did not end";
    ASSERT_TRUE(g.run_active && g.summary.has_value());
    ASSERT_TRUE(k.ctx().rect_of(menu).has_value()) << "no debrief in the reel's last frame";
    auto enter = test::key_event(key::kEnter, true);
    if (c.stamped_when_down) enter.at = down_at;
    k.send(enter);
    enter.pressed = false;
    k.send(enter);
    k.frames(4);
    EXPECT_TRUE(g.run_active && g.summary.has_value()) << "the reel's Enter left the debrief";
    EXPECT_TRUE(k.ctx().rect_of(menu).has_value());
    k.shot("debrief_after_the_reels_enter");
    k.key(key::kEnter);
    EXPECT_FALSE(g.run_active) << "a fresh Enter on the debrief is its Menu";
  }
}

// The garage opened from a contract's debrief shows the hangar without the run's viewfinder: no
// grey corner brackets at the bottom left.
TEST(HeadlessPlayerKeys, TheGarageAfterAContractHasNoViewfinderOverIt) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_NO_REPLAY", "1"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  game::start_contract(g, 0);
  ASSERT_TRUE(g.run_active);
  k.frames(2);
  game::dev_award_medals(g, true);
  ASSERT_TRUE(k.until([&] { return g.contract_result && g.summary && g.end_delay <= 0.0f; }));
  const ui::Id link = ui::Id("contracts").with(ui::Id("debrief-garage")).with("hit");
  ASSERT_TRUE(k.until([&] { return k.ctx().rect_of(link).has_value(); }, 120)) << "no garage link";
  // The hangar's picture is read: the light look from the click on.
  k.app->tune.look.debug_skip = 0;
  test::light_look(*k.app);
  ASSERT_TRUE(k.click(link));
  ASSERT_TRUE(g.garage_open);
  ASSERT_TRUE(g.run_active);
  k.frames(4);
  k.shot("garage_after_contract");
  auto image = k.app->gpu->gpu.read_texture(k.app->gpu->offscreen.get(), kKeysW, kKeysH);
  ASSERT_TRUE(image) << image.error().message;
  std::size_t grey = 0;
  for (std::uint32_t y = kKeysH - 60; y < kKeysH; ++y)
    for (std::uint32_t x = 0; x < 60; ++x) {
      const std::uint8_t* px = &image->rgba[(y * kKeysW + x) * 4];
      const int lo = std::min({px[0], px[1], px[2]}), hi = std::max({px[0], px[1], px[2]});
      grey += lo > 120 && hi - lo < 30 ? 1 : 0;
    }
  EXPECT_LT(grey, 10u) << "the run's viewfinder is drawn over the garage";
}

// A contract won in play by its own rule, each stage's brawlers downed as they come, is won on
// its debrief too. The fight runs through the match update alone (its stages take minutes);
// the frames take it from the won end to the debrief.
TEST(HeadlessPlayerKeys, AContractWonInPlayIsWonOnItsDebrief) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_NO_REPLAY", "1"}});
  ASSERT_TRUE(k.ready());
  game::Game& g = k.game();
  game::start_contract(g, 1);  // Brawler Pack
  ASSERT_TRUE(g.run_active);
  k.frames(2);
  for (int i = 0; i < 8000 && !g.summary; ++i) {
    test::win_the_fight(g.world);
    game::update(g, 0.05, kKeysW, kKeysH, {});
  }
  ASSERT_TRUE(g.summary.has_value()) << "the contract never ended";
  ASSERT_TRUE(k.until([&] { return g.contract_result && g.end_delay <= 0.0f; }, 200));
  EXPECT_EQ(g.world.run_phase, RunPhase::Won);
  EXPECT_TRUE(g.contract_result->won);
  EXPECT_TRUE(g.contract_result->got[0]);
  EXPECT_FALSE(g.dev_finish);
  const ui::Id back = ui::Id("contracts").with(ui::Id("debrief").with(std::size_t{2})).with("hit");
  ASSERT_TRUE(k.until([&] { return k.ctx().rect_of(back).has_value(); }, 120)) << "no contract debrief";
  k.frames(80);  // its stars and counters run in
  k.shot("contract_won_in_play");
}

// The bug form over a run: it pauses, takes what is typed without a click, Escape cancels it,
// a second one sent with the mouse leaves the game paused behind it, and a third is sent by keys.
TEST(HeadlessPlayerKeys, TheBugFormOverARunTakesTypingAndTheMouse) {
  const auto out = test::fresh_data_base() / "bugs";
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_SAVE", out.string()}, {"KOR_BUG_FORM", "imgui"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  k.frames(3);
  ASSERT_TRUE(k.game().run_active);
  k.key(key::function(8));
  ASSERT_TRUE(k.until([&] { return k.app->game->paused; }, 10)) << "the form over a run pauses it";
  EXPECT_TRUE(k.app->taps.pause_cards.empty());
  k.type("wall");
  k.key(key::letter('W'));  // a letter key is the form's, not the mech's
  EXPECT_FALSE(k.app->input.is_held(key::letter('W')));
  k.shot("bug_form");
  k.key(key::kEscape);
  EXPECT_TRUE(test::logged("bug: cancelled"));
  EXPECT_TRUE(k.game().paused) << "Escape closed the form, not the pause";

  k.key(key::function(8));
  k.frames(2);
  k.type("the gate stays shut");
  // Send is the first button of the form's last row.
  ImGui::SetCurrentContext(k.app->ui->imgui());
  const ImGuiWindow* form = ImGui::FindWindowByName("bug-form");
  ASSERT_NE(form, nullptr);
  k.click(form->Pos.x + form->WindowPadding.x + 48, form->Pos.y + form->Size.y - form->WindowPadding.y - 17);
  EXPECT_TRUE(test::logged("bug: sending (19 chars, keyboard)"));
  EXPECT_TRUE(k.game().paused) << "the run waits behind the pause panel";
  k.frames(2);
  EXPECT_TRUE(k.ctx().rect_of(ui::Id("pause-act").with(0).with(0)).has_value())
      << "the pause panel is back once the form is gone";

  // By the keys alone: Tab walks past the email field to Send, Space clicks it.
  k.key(key::function(8));
  k.frames(2);
  k.type("no way out");
  k.keys(key::kTab, 2);
  k.key(key::kSpace);
  EXPECT_TRUE(test::logged("bug: sending (10 chars, keyboard)")) << "Tab and Space sent nothing";
  EXPECT_EQ(k.app->bug_flow.phase, BugFlow::Phase::Idle);
}

// The form's panel on the smallest screen and on a large one, in English and in Japanese: the
// frame (20 inside, corners of 4, a thin edge in the accent at 0.6 over black at 230), the title in
// bold at 19 and the subtitle in the proportional face at 14 wrapped to the room inside, 10
// between them and the report's field below, all of it on the screen; the texts never stand where
// the window is not. Its buttons are at least 96 x 34 with labels in bold at 15: Send dark on the
// accent, Cancel light on a half-clear grey, (119, 123, 124) where it stands over the dark panel.
TEST(HeadlessPlayerKeys, TheBugFormsPanelIsFramedAndTitledInTheGamesFonts) {
  struct Screen {
    std::uint32_t w, h;
  };
  for (const Screen screen : {Screen{480, 270}, Screen{1280, 720}})
  for (const char* language : {"en", "ja"}) {
    const std::uint32_t kW = screen.w, kH = screen.h;
    SCOPED_TRACE(fmt::format("{} at {}x{}", language, kW, kH));
    KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_FORM", "imgui"}, {"KOR_LANG", language}}, kW, kH);
    ASSERT_TRUE(k.ready());
    k.frames(3);
    k.ctx().record_painting(true);
    ImGui::SetCurrentContext(k.app->ui->imgui());
    const auto labels = [&] {
      std::vector<const ui::Shape*> out;
      for (const ui::Shape* s : k.ctx().recorded({{ui::Order::Modal, "bug-form"}}))
        if (s->kind == ui::Shape::Kind::Text) out.push_back(s);
      return out;
    };
    // While the toolkit measures the new window it is hidden, and the texts wait with it: in no
    // frame do they stand anywhere but inside the window shown.
    auto f8 = test::key_event(key::function(8), true);
    k.send(f8);
    int hidden = 0;
    for (int i = 0; i < 6; ++i) {
      k.frame();
      if (i == 0) {
        f8.pressed = false;
        k.send(f8);
      }
      const ImGuiWindow* w = ImGui::FindWindowByName("bug-form");
      const bool shown = w != nullptr && w->Active && !w->Hidden;
      hidden += w != nullptr && w->Active && w->Hidden;
      const auto drawn = labels();
      EXPECT_EQ(!drawn.empty(), shown) << "frame " << i;
      if (shown && !drawn.empty()) {
        EXPECT_EQ(drawn[0]->a.y, w->Pos.y + 20) << "frame " << i;
      }
    }
    EXPECT_GT(hidden, 0);
    ASSERT_TRUE(k.app->bug_flow.form_up());
    const ImGuiWindow* form = ImGui::FindWindowByName("bug-form");
    ASSERT_NE(form, nullptr);
    const ImVec2 at = form->Pos, size = form->Size;
    EXPECT_EQ(size.x, std::min(kW - 32.0f, 520.0f));
    EXPECT_TRUE(at.x >= 0 && at.y >= 0 && at.x + size.x <= kW && at.y + size.y <= kH)
        << at.x << "," << at.y << " " << size.x << "x" << size.y << ": the form leaves the screen";
    EXPECT_EQ(form->WindowPadding.x, 20.0f);
    EXPECT_EQ(form->WindowPadding.y, 20.0f);
    EXPECT_EQ(form->WindowRounding, 4.0f);
    EXPECT_EQ(form->WindowBorderSize, 1.0f);

    const BugFormTexts& texts = k.app->bug_flow.texts;
    EXPECT_EQ(texts.title, lang::t("Report a bug"));
    const auto drawn = labels();
    ASSERT_EQ(drawn.size(), 4u) << "the title, the subtitle and the buttons' labels are not the game's texts";
    const ui::Shape& title = *drawn[0];
    const ui::Shape& intro = *drawn[1];
    EXPECT_EQ(title.text, texts.title);
    EXPECT_EQ(title.font, ui::bold(19));
    EXPECT_EQ(title.fill, ui::kText);
    EXPECT_EQ(title.a.x, at.x + 20);
    EXPECT_EQ(title.a.y, at.y + 20);
    EXPECT_EQ(intro.text, texts.intro);
    EXPECT_EQ(intro.font, ui::proportional(14));
    EXPECT_EQ(intro.fill, (ui::Color{167, 172, 173, 179}));
    EXPECT_EQ(intro.a.x, at.x + 20);
    // The toolkit's flow keeps to whole points: 10 below a label's last row, less than 11.
    const auto gap = [](float top, float bottom) { return top - bottom >= 10 && top - bottom < 11; };
    EXPECT_TRUE(gap(intro.a.y, title.rect.max_y)) << intro.a.y - title.rect.max_y;
    EXPECT_LE(intro.rect.width(), size.x - 40);
    EXPECT_GT(intro.rect.height(), 14 * 1.5f) << "the subtitle kept to one row past the room inside";
    // The report's field is the form's first child window.
    const ImGuiWindow* field = nullptr;
    for (const ImGuiWindow* w : GImGui->Windows)
      if (w->ParentWindow == form && (w->Flags & ImGuiWindowFlags_ChildWindow) && field == nullptr) field = w;
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->Pos.x, at.x + 20);
    EXPECT_TRUE(gap(field->Pos.y, intro.rect.max_y)) << field->Pos.y - intro.rect.max_y;
    EXPECT_EQ(field->Size.x, size.x - 40);

    // Drawn: the edge teal, the fill a tenth of what is behind it, the corner cut off round.
    const auto edge = k.pixel(at.x + size.x * 0.5f, at.y);
    EXPECT_GT(edge[1], edge[0] + 60);
    EXPECT_GT(edge[2], edge[0] + 50);
    const float mid = at.y + size.y * 0.5f;
    const auto inside = k.pixel(at.x + 8, mid), outside = k.pixel(at.x - 4, mid);
    for (int c = 0; c < 3; ++c) EXPECT_LE(inside[c], outside[c] * 0.1f + 4) << c;
    const auto corner = k.pixel(at.x, at.y), beyond = k.pixel(at.x - 3, at.y - 3);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(corner[c], beyond[c], 30) << c;

    // The buttons, Send enabled by a word in the report.
    k.type("stuck");
    k.frames(2);
    k.shot(fmt::format("bug_form_panel_{}_{}", language, kW));
    const auto now = labels();
    ASSERT_EQ(now.size(), 4u);
    struct Button {
      const ui::Shape& label;
      std::string_view text;
      ui::Color ink, fill;
      int tolerance;  // Cancel's fill lets a little of the panel through
    };
    const Button buttons[] = {{*now[2], texts.send, ui::kBadgeInk, ui::kAccent, 2},
                              {*now[3], texts.cancel, ui::kText, ui::Color{119, 123, 124, 128}, 16}};
    for (const Button& b : buttons) {
      SCOPED_TRACE(b.text);
      EXPECT_EQ(b.label.text, b.text);
      EXPECT_EQ(b.label.font, ui::bold(15));
      EXPECT_EQ(b.label.fill, b.ink);
      // The fill beside the label, then how far it reaches each way from there.
      const auto is_fill = [&](float x, float y) {
        const auto px = k.pixel(x, y);
        const std::uint8_t want[3] = {b.fill.r, b.fill.g, b.fill.b};
        for (int c = 0; c < 3; ++c)
          if (px[c] + 1 < want[c] || px[c] > want[c] + b.tolerance) return false;
        return true;
      };
      const float y = std::floor(b.label.rect.center().y), left = std::floor(b.label.rect.min_x - 6),
                  right = std::ceil(b.label.rect.max_x + 6);
      const auto shown = [&](float x) {
        const auto px = k.pixel(x, y);
        return fmt::format("({}, {}, {})", px[0], px[1], px[2]);
      };
      ASSERT_TRUE(is_fill(left, y)) << "left of the label: " << shown(left);
      ASSERT_TRUE(is_fill(right, y)) << "right of the label: " << shown(right);
      float x0 = left, x1 = right, y0 = y, y1 = y;
      while (x0 > 0 && is_fill(x0 - 1, y)) --x0;
      while (x1 < kW - 1 && is_fill(x1 + 1, y)) ++x1;
      while (y0 > 0 && is_fill(left, y0 - 1)) --y0;
      while (y1 < kH - 1 && is_fill(left, y1 + 1)) ++y1;
      EXPECT_GE(x1 - x0 + 1, 96) << "narrower than 96";
      EXPECT_GE(y1 - y0 + 1, 34) << "lower than 34";
      EXPECT_LT(x1 - x0 + 1, 200);
      EXPECT_LT(y1 - y0 + 1, 48);
    }
    EXPECT_LT(buttons[0].label.rect.max_x, buttons[1].label.rect.min_x) << "Send, then Cancel";
  }
}

// The report's length is told in characters, not bytes, and the frame's picture comes back
// through the map the form's opening begins.
TEST(HeadlessPlayerKeys, TheBugFormCountsCharactersAndItsPictureComesBack) {
  const auto out = test::fresh_data_base() / "bugs";
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_SAVE", out.string()}, {"KOR_BUG_FORM", "imgui"}});
  ASSERT_TRUE(k.ready());
  k.frames(3);
  k.key(key::function(8));
  k.frames(2);
  ASSERT_TRUE(k.app->bug_flow.form_up());
  ASSERT_TRUE(k.app->bug_flow.picture) << "the picture was not back within the form's first frames";
  EXPECT_EQ(k.app->bug_flow.picture->width, kKeysW);
  EXPECT_EQ(k.app->bug_flow.picture->height, kKeysH);
  EXPECT_FALSE(k.app->bug_flow.shot) << "its buffer is let go once read";
  k.type("T\u00fcr zu, \u6249");  // 9 characters, 12 bytes
  k.keys(key::kTab, 2);
  k.key(key::kSpace);
  EXPECT_TRUE(test::logged("bug: sending (9 chars, keyboard)"));
  ASSERT_TRUE(test::eventually([&] {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(out, ec))
      if (e.path().extension() == ".jpg") return true;
    return false;
  })) << "no picture went with the report";
}

// The form's driver takes the picture only once its map has completed: nothing while it is on its
// way, a warning and no picture when it failed, the frame's colours in order when it came, from a
// frame of either channel order.
TEST(HeadlessPlayerKeys, TheBugFormsDriverTakesThePictureOnceItsMapCompleted) {
  KeyPath k;
  ASSERT_TRUE(k.ready());
  const gpu::Gpu& device = k.app->gpu->gpu;
  for (const gpu::MapState state : {gpu::MapState::Pending, gpu::MapState::Failed}) {
    BugFlow f;
    f.phase = BugFlow::Phase::Open;
    f.shot.emplace();
    f.shot->slot->store(state);
    test::clear_log();
    EXPECT_FALSE(bug::update(f, {}));
    EXPECT_FALSE(f.picture);
    EXPECT_EQ(f.shot.has_value(), state == gpu::MapState::Pending);
    EXPECT_EQ(test::logged("bug: the picture could not be read back"), state == gpu::MapState::Failed);
  }
  using F = gpu::abi::TextureFormat;
  for (const F format : {F::RGBA8Unorm, F::BGRA8Unorm}) {
    constexpr std::uint32_t kW = 3, kH = 2;
    gpu::TextureDesc desc;
    desc.label = "bug-shot source";
    desc.size = {kW, kH, 1};
    desc.format = format;
    desc.usage = gpu::abi::texture_usage::kCopySrc | gpu::abi::texture_usage::kCopyDst;
    const gpu::Texture texture = device.texture(desc);
    std::vector<std::byte> texels(kW * kH * 4);
    for (std::size_t i = 0; i < texels.size(); ++i) texels[i] = static_cast<std::byte>(10 + i);
    device.write_texture(texture.get(), kW, kH, 4, texels);
    gpu::CommandEncoder encoder = device.encoder("bug-shot copy");
    std::optional<BugShot> shot = bug::copy_frame(device, encoder.get(), texture.get(), format, kW, kH);
    ASSERT_TRUE(shot);
    device.submit(std::move(encoder));
    BugFlow f;
    f.phase = BugFlow::Phase::Requested;
    bug::open_form(f, device, std::move(shot), "{}", {}, false);
    ASSERT_EQ(f.phase, BugFlow::Phase::Open);
    EXPECT_FALSE(bug::update(f, {}));
    ASSERT_TRUE(f.picture) << static_cast<int>(format);
    ASSERT_EQ(f.picture->rgb.size(), std::size_t{kW} * kH * 3);
    for (std::size_t p = 0; p < std::size_t{kW} * kH; ++p) {
      const auto texel = [&](std::size_t c) { return std::to_integer<std::uint8_t>(texels[p * 4 + c]); };
      const bool bgra = format == F::BGRA8Unorm;
      EXPECT_EQ(f.picture->rgb[p * 3 + 0], texel(bgra ? 2 : 0)) << p;
      EXPECT_EQ(f.picture->rgb[p * 3 + 1], texel(1)) << p;
      EXPECT_EQ(f.picture->rgb[p * 3 + 2], texel(bgra ? 0 : 2)) << p;
    }
  }
}

// The form's keys are its alone: the title behind it, its START focused, neither walks its focus
// on the form's Tabs nor starts a run on the Enter that sends the report.
TEST(HeadlessPlayerKeys, TheBugFormsKeysLeaveTheTitleBehindItAlone) {
  const auto out = test::fresh_data_base() / "bugs";
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_SAVE", out.string()}, {"KOR_BUG_FORM", "imgui"}});
  ASSERT_TRUE(k.ready());
  k.frames(3);
  const auto grid = title::grid_state(k.ctx());
  ASSERT_TRUE(grid);
  k.tab_to(grid->start);
  ASSERT_EQ(k.ctx().focused_id(), grid->start);
  k.key(key::function(8));
  k.frames(2);
  ASSERT_TRUE(k.app->bug_flow.form_up());
  k.type("no way out");
  k.keys(key::kTab, 2);
  EXPECT_EQ(k.ctx().focused_id(), grid->start) << "the form's Tab walked the title behind it";
  k.key(key::kEnter);
  EXPECT_TRUE(test::logged("bug: sending (10 chars, keyboard)"));
  k.frames(2);
  EXPECT_FALSE(k.game().run_active) << "the Enter that sent the report started a run";
  EXPECT_FALSE(k.app->options_at_start);
  EXPECT_EQ(k.ctx().focused_id(), grid->start);
}

// The form stands above whatever screen F8 finds: the title, the new pilot's card, the consent
// question, the pause panel or a run. Each time the form, its texts and its buttons look as they
// do over the title (its panel lets a tenth of what is behind through), nothing of the screen
// stands over it and a click on it reaches nothing behind; Escape gives the screen back as it was.
TEST(HeadlessPlayerKeys, TheBugFormStandsAboveEveryScreenAndEscapeGivesItBack) {
  const ui::Id learn = ui::Id("onboard").with(0);
  const ui::Id resume = ui::Id("pause-act").with(0).with(0);
  struct Case {
    const char* name;
    test::Env env;
    std::function<void(KeyPath&)> bring;
    std::function<bool(KeyPath&)> as_it_was;
    bool paused_after = false;  // a run in play is given back paused, behind its pause panel
  };
  const Case cases[] = {
      {"title", {{"KOR_ONBOARD", "0"}}, [](KeyPath& k) { k.frames(3); },
       [](KeyPath& k) { return !k.game().run_active && !k.app->onboard_screen && !k.app->options_at_start; }},
      {"new_pilot",
       {{"KOR_ONBOARD", "1"}},
       [](KeyPath& k) {
         k.frames(3);
         k.key(key::kEnter);  // START, nothing focused
         k.frames(12);
       },
       [&](KeyPath& k) {
         return k.app->onboard_screen.has_value() && k.ctx().focused_id() == learn && !k.game().run_active;
       }},
      {"consent", {{"KOR_ONBOARD", "0"}, {"KOR_CONSENT", "1"}}, [](KeyPath& k) { k.frames(24); },
       [](KeyPath& k) { return k.app->consent.has_value() && !k.game().run_active; }},
      {"pause_panel",
       {{"KOR_ONBOARD", "0"}},
       [](KeyPath& k) {
         game::start(k.game());
         k.frames(3);
         k.key(key::kEscape);
         k.frames(2);
       },
       [&](KeyPath& k) { return k.game().paused && k.ctx().rect_of(resume).has_value(); }},
      {"run",
       {{"KOR_ONBOARD", "0"}},
       [](KeyPath& k) {
         game::start(k.game());
         k.frames(3);
       },
       [](KeyPath& k) { return k.game().run_active && !k.game().summary; }, true},
  };
  std::vector<std::array<std::uint8_t, 4>> over_title;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Env env = c.env;
    env.emplace_back("KOR_BUG_FORM", "imgui");
    KeyPath k(env);
    ASSERT_TRUE(k.ready());
    c.bring(k);
    ASSERT_TRUE(c.as_it_was(k)) << "the screen is not up";
    const std::optional<ui::Rect> card = k.learn_card();
    k.key(key::function(8));
    k.frames(6);  // the backdrop dims in
    ASSERT_TRUE(k.app->bug_flow.form_up());
    k.shot("bug_form_over_" + std::string(c.name));
    ImGui::SetCurrentContext(k.app->ui->imgui());
    const ImGuiWindow* form = ImGui::FindWindowByName("bug-form");
    ASSERT_TRUE(form != nullptr && form->Active && !form->Hidden);
    const auto image = k.app->gpu->gpu.read_texture(k.app->gpu->offscreen.get(), k.width, k.height);
    ASSERT_TRUE(image);
    std::vector<std::array<std::uint8_t, 4>> inside;
    for (std::uint32_t y = static_cast<std::uint32_t>(form->Pos.y) + 2; y + 2 < form->Pos.y + form->Size.y; ++y)
      for (std::uint32_t x = static_cast<std::uint32_t>(form->Pos.x) + 2; x + 2 < form->Pos.x + form->Size.x; ++x) {
        const std::uint8_t* px = &image->rgba[(y * k.width + x) * 4];
        inside.push_back({px[0], px[1], px[2], px[3]});
      }
    if (over_title.empty()) {
      over_title = inside;
    } else {
      ASSERT_EQ(inside.size(), over_title.size()) << "the form has another size here";
      std::size_t differ = 0;
      for (std::size_t i = 0; i < inside.size(); ++i)
        for (int ch = 0; ch < 3; ++ch)
          if (std::abs(inside[i][ch] - over_title[i][ch]) > 40) {
            ++differ;
            break;
          }
      // A text field's caret may blink otherwise.
      EXPECT_LT(differ, inside.size() / 200) << differ << " of " << inside.size() << " points differ";
    }
    // A click on the form where the new pilot's card lies under it chooses no card.
    if (card && form->Rect().Contains(ImVec2(card->center().x, card->center().y))) {
      k.click(card->center().x, card->center().y);
      EXPECT_TRUE(k.app->onboard_screen.has_value()) << "the click went through the form";
    }
    k.key(key::kEscape);
    k.frames(2);
    EXPECT_FALSE(k.app->bug_flow.form_up());
    EXPECT_TRUE(c.as_it_was(k)) << "Escape did not give the screen back as it was";
    if (c.paused_after) {
      EXPECT_TRUE(k.game().paused && k.ctx().rect_of(resume).has_value()) << "the run is not behind its pause panel";
    }
  }
}

// An F typed into the form is a letter of the report, not the full-screen key: the window stays
// as it was and the field reads what was typed. Once the form is gone, F switches again.
TEST(HeadlessPlayerKeys, AnFTypedIntoTheBugFormIsALetter) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_FORM", "imgui"}});
  ASSERT_TRUE(k.ready());
  auto opened = platform::Window::open("Velmora", 64, 36);
  ASSERT_TRUE(opened) << opened.error().message;
  k.app->window = std::make_shared<platform::Window>(std::move(*opened));
  k.frames(3);
  k.key(key::function(8));
  k.frames(2);
  ASSERT_TRUE(k.app->bug_flow.form_up());
  const bool full = k.app->window->is_fullscreen();
  test::clear_log();
  k.app->toast.reset();
  // As a keyboard types: the key goes down, its letter comes as text, the key goes up.
  for (int i = 0; i < 3; ++i) {
    k.send(test::key_event(key::letter('F'), true));
    platform::WindowEvent typed{K::Text};
    typed.text = "f";
    k.send(typed);
    k.frame();
    k.send(test::key_event(key::letter('F'), false));
    k.frames(2);
  }
  EXPECT_EQ(k.app->bug_flow.text, "fff");
  EXPECT_EQ(k.app->window->is_fullscreen(), full);
  EXPECT_FALSE(test::logged("full screen")) << "a letter typed into the form switched the window";
  EXPECT_FALSE(k.app->toast.has_value());
  k.key(key::kEscape);
  ASSERT_FALSE(k.app->bug_flow.form_up());
  k.key(key::letter('F'));
  EXPECT_TRUE(test::logged("full screen")) << "F is no full-screen key after the form";
  if (k.app->window->is_fullscreen() != full) (void)k.app->toggle_fullscreen();
  k.app->window.reset();
}

// A form cancelled over the options leaves them as they were: the button that held the focus
// still holds it, and the keys that follow act as they would have without the form, even the
// first one after the form went, before another frame ran (a still screen may draw none). On the
// Sound page Escape goes back to the main page, so the Down after it steps no volume.
TEST(HeadlessPlayerKeys, ACancelledBugFormGivesTheOptionsBackAsTheyWere) {
  struct Case {
    const char* name;
    OptionKind focused;
    bool open_page;  // Enter on the focused button first
    std::vector<std::uint8_t> then;
    bool options_after;  // the options still open, on this page
    std::uint8_t page_after;
  };
  const Case cases[] = {
      {"options, Enter", OptionKind::Sound, false, {key::kEnter}, true, 4},
      {"sound page, Escape and Down", OptionKind::Sound, true, {key::kEscape, key::kArrowDown}, true, 0},
      {"graphics page, Escape and Escape", OptionKind::Graphics, true, {key::kEscape, key::kEscape}, false, 0},
  };
  struct Outcome {
    std::optional<ui::Id> focus;
    int volume_change;
  };
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_FORM", "imgui"}}, 640, 360);
  ASSERT_TRUE(k.ready());
  // A press and its release, a frame after each: the next key comes before a third frame.
  const auto quick = [&](std::uint8_t key) {
    k.send(test::key_event(key, true));
    k.frame();
    k.send(test::key_event(key, false));
    k.frame();
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Outcome> without;
    for (const bool form : {false, true}) {
      SCOPED_TRACE(form ? "after the form" : "without the form");
      k.app->options_page = 0;
      k.title_options();
      k.tab_to(act(c.focused));
      ASSERT_EQ(k.ctx().focused_id(), act(c.focused));
      if (c.open_page) {
        k.key(key::kEnter);
        ASSERT_NE(k.app->options_page, 0);
      }
      const std::optional<ui::Id> before = k.ctx().focused_id();
      if (form) {
        k.key(key::function(8));
        k.frames(2);
        ASSERT_TRUE(k.app->bug_flow.form_up());
        quick(key::kEscape);
        ASSERT_FALSE(k.app->bug_flow.form_up());
        EXPECT_EQ(k.ctx().focused_id(), before) << "the form took the focus away";
      }
      const int volume = volume::percent();
      for (const std::uint8_t key : c.then) quick(key);
      k.frames(3);
      EXPECT_EQ(k.app->options_at_start, c.options_after) << "the options";
      EXPECT_EQ(int(k.app->options_page), int(c.page_after)) << "the page";
      const Outcome now{k.ctx().focused_id(), volume::percent() - volume};
      if (!form) {
        without = now;
      } else {
        EXPECT_TRUE(now.focus == without->focus) << "the focus";
        EXPECT_EQ(now.volume_change, without->volume_change) << "the volume";
      }
      k.app->options_at_start = false;
      k.app->options_page = 0;
      k.frames(2);
    }
  }
}

// A report sent from the form over a run says what became of it, over the pause panel under the
// corner: with the server out of reach, that it is kept to be sent later; so too for a second
// report that waits behind the first.
TEST(HeadlessPlayerKeys, ABugReportSentOverARunSaysItIsKeptForLater) {
  (void)bug::sent_toast();
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}, {"KOR_BUG_URL", "http://127.0.0.1:9/api/bug"}, {"KOR_BUG_FORM", "imgui"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  k.frames(3);
  // Light pixels where the notice stands, right-aligned under the full-screen corner.
  const auto notice = [&] {
    auto image = k.app->gpu->gpu.read_texture(k.app->gpu->offscreen.get(), kKeysW, kKeysH);
    int n = 0;
    if (!image) return n;
    for (std::uint32_t y = 54; y < 74; ++y)
      for (std::uint32_t x = kKeysW - 260; x < kKeysW - 22; ++x) {
        const std::uint8_t* px = &image->rgba[(y * kKeysW + x) * 4];
        n += px[0] > 200 && px[1] > 200 && px[2] > 200;
      }
    return n;
  };
  const std::string later = "No connection: the report will be sent later";
  for (int report = 1; report <= 2; ++report) {
    SCOPED_TRACE(report);
    test::clear_log();
    k.key(key::function(8));
    k.frames(2);
    k.type("the gate stays shut");
    k.keys(key::kTab, 2);
    k.key(key::kSpace);
    ASSERT_TRUE(test::logged("bug: sending (19 chars, keyboard)"));
    ASSERT_TRUE(k.until([&] { return k.app->toast && k.app->toast->text == later; }, 1200)) << "no notice of the report";
    k.frames(2);
    EXPECT_TRUE(k.game().paused);
    k.shot("bug_kept_for_later_" + std::to_string(report));
    const int shown = notice();
    // The paused world is held still: without the notice the corner is as it was.
    k.app->toast.reset();
    k.frames(2);
    EXPECT_GT(shown, notice() + 40) << "the notice is not drawn over the pause panel";
  }
}

// A calibration given up with Escape leaves the look's scale to start over, no key of it held,
// and the settings and the position saved.
TEST(HeadlessPlayerKeys, AnEndedCalibrationStartsTheScaleAfreshDropsHeldKeysAndSaves) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  k.frames(2);
  std::filesystem::remove(k.base / "Velmora" / "state.ron");
  k.app->calibration_request = true;
  k.frame();
  ASSERT_TRUE(k.app->calibration);
  k.send(test::key_event(key::letter('W'), true));  // held through the end
  k.app->adaptive.scale = 0.7f;
  k.send(test::key_event(key::kEscape, true));
  ASSERT_TRUE(k.until([&] { return !k.app->calibration; }, 20));
  EXPECT_FLOAT_EQ(k.app->adaptive.scale, adaptive::State{}.scale);
  EXPECT_FALSE(k.app->input.is_held(key::letter('W')));
  EXPECT_TRUE(std::filesystem::exists(k.base / "Velmora" / "state.ron")) << "nothing saved at the end";
  EXPECT_FALSE(k.loop->exit_requested()) << "Escape only cancelled the calibration";
}

// "Tap: cancel": a tap cancels a calibration, one started from the title's options as one started
// by KOR_CALIBRATE, and no run starts under it. A calibration's start starts the sound.
TEST(HeadlessPlayerKeys, ATapCancelsACalibrationAndStartsNoRun) {
  for (const bool from_options : {true, false}) {
    SCOPED_TRACE(from_options ? "from the options" : "KOR_CALIBRATE");
    test::ScopedEnv sound("SDL_AUDIODRIVER", "dummy");
    KeyPath k(test::Env{{"KOR_ONBOARD", "0"},
                        {"KOR_TOUCH_UI", "1"},
                        {"KOR_CALIBRATE", from_options ? std::nullopt : std::optional<std::string>("1")}});
    ASSERT_TRUE(k.ready());
    k.app->audio = audio::Audio::open();
    if (k.app->audio) k.app->audio->pause();
    k.frames(2);
    if (from_options) {
      ASSERT_TRUE(k.tap_row(OptionKind::Options));
      ASSERT_TRUE(k.app->options_at_start);
      if (!k.tap_row(OptionKind::Calibrate)) {
        ASSERT_TRUE(k.tap_row(OptionKind::Graphics));
        ASSERT_TRUE(k.tap_row(OptionKind::Calibrate));
      }
    }
    ASSERT_TRUE(k.until([&] { return k.app->calibration != nullptr; }, 20));
    if (k.app->audio) {
      EXPECT_TRUE(k.app->audio->running()) << "the calibration's start starts the sound";
    }
    k.frames(3);
    k.shot(from_options ? "calibration_from_options" : "calibration_from_switch");
    test::clear_log();
    k.tap(400, 90);
    ASSERT_TRUE(k.until([&] { return !k.app->calibration; }, 20)) << "the tap did not cancel the calibration";
    EXPECT_TRUE(test::logged("calibration: cancelled, nothing kept"));
    k.frames(3);
    EXPECT_FALSE(k.game().run_active) << "the tap started a run in the calibration's scene";
  }
}

// KOR_CONSENT asks before every start, a tap's as START's; a new pilot who answers the question
// is offered the training card next, and no run starts before that answer.
TEST(HeadlessPlayerKeys, TheConsentAndTheNewPilotsCardComeBeforeATapsStart) {
  KeyPath k(test::Env{{"KOR_CONSENT", "1"}, {"KOR_ONBOARD", "1"}, {"KOR_TOUCH_UI", "1"}});
  ASSERT_TRUE(k.ready());
  ASSERT_TRUE(k.app->consent.has_value()) << "KOR_CONSENT asks at the start";
  k.key(key::kEscape);
  ASSERT_FALSE(k.app->consent.has_value());
  k.frames(2);
  k.tap(400, 90);
  EXPECT_FALSE(k.game().run_active) << "a tap started the run past the question";
  ASSERT_TRUE(k.app->consent.has_value()) << "a tap start does not ask as START does";
  ASSERT_TRUE(k.until([&] { return !k.app->consent->card_rects.empty(); }, 120));
  const ui::Rect card = k.app->consent->card_rects.front().first;
  const float s = k.app->ui_scale();
  k.tap(card.center().x * s, card.center().y * s);
  EXPECT_FALSE(k.app->consent.has_value());
  EXPECT_FALSE(k.game().run_active) << "the answer started the run past the new pilot's card";
  EXPECT_TRUE(k.app->onboard_screen.has_value()) << "the new pilot is not offered the training";
}

// The consent question answered by keys alone. While it is up it holds the keys: nothing is
// focused until a key walks onto a card, Tab and the arrows walk its two cards and nothing of the
// title behind it, the focused card is the lit one, Enter or Space answers and goes on to the
// start, and Escape closes it unanswered, to be asked again at the next start. An Enter with no
// card focused answers nothing and starts nothing.
TEST(HeadlessPlayerKeys, TheConsentQuestionIsAnsweredByKeysAndHoldsThem) {
  const ui::Id yes = ui::Id("consent").with(0), no = ui::Id("consent").with(1);
  struct Step {
    std::uint8_t key;
    ui::Id to;
  };
  struct Case {
    const char* name;
    std::vector<Step> walk;
    std::uint8_t answer;
    std::optional<settings::Share> chosen;  // none: closed unanswered
  };
  // At 640 x 360 points the two cards stand one above the other. A case after one that left the
  // question unanswered asks it again through a key start.
  const Case cases[] = {
      {"escape", {{key::kArrowDown, yes}, {key::kTab, no}}, key::kEscape, std::nullopt},
      {"walk_space",
       {{key::kTab, yes}, {key::kTab, no}, {key::kTab, yes}, {key::kArrowDown, no}, {key::kArrowDown, no},
        {key::kArrowUp, yes}, {key::kArrowDown, no}},
       key::kSpace,
       settings::Share::Audience},
      {"tab_enter", {{key::kTab, yes}}, key::kEnter, settings::Share::Full},
  };
  std::unique_ptr<KeyPath> path;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!path) {
      path = std::make_unique<KeyPath>(test::Env{{"KOR_CONSENT", "1"}, {"KOR_ONBOARD", "0"}});
      ASSERT_TRUE(path->ready());
      path->ctx().record_painting(true);
    } else {
      path->key(key::kEnter);  // START by key, nothing focused
    }
    KeyPath& k = *path;
    ASSERT_TRUE(k.app->consent.has_value()) << "KOR_CONSENT does not ask";
    // The card whose label is painted lit, if any.
    const auto lit = [&]() -> std::optional<ui::Id> {
      for (const ui::Shape* s : k.ctx().recorded({{ui::Order::Foreground, "consent"}}))
        if (s->kind == ui::Shape::Kind::Text && s->fill == ui::kAccent) {
          if (s->text == lang::t("YES, HELP IMPROVE IT")) return yes;
          if (s->text == lang::t("NO THANKS")) return no;
        }
      return std::nullopt;
    };
    k.frames(24);  // past the 0.9 s in which nothing answers
    const auto first = k.ctx().rect_of(yes), second = k.ctx().rect_of(no);
    ASSERT_TRUE(first && second);
    ASSERT_LT(first->max_y, second->min_y) << "the cards stand side by side: the arrows below walk wrong";
    const std::uint8_t picked = title::selected(k.game());
    const Map map = k.app->tune.map;
    EXPECT_FALSE(k.ctx().focused_id().has_value());
    EXPECT_FALSE(lit().has_value()) << "a card is lit before any key chose one";
    k.key(key::kEnter);  // nothing focused: the question stays
    ASSERT_TRUE(k.app->consent.has_value()) << "an Enter with no card focused answered the question";
    EXPECT_FALSE(k.game().run_active);
    for (const Step& step : c.walk) {
      k.key(step.key);
      const auto now = k.ctx().focused_id();
      ASSERT_EQ(now, step.to) << "key " << int(step.key) << " walked to " << (now ? now->value() : 0);
      EXPECT_EQ(lit(), now) << "the lit card is not the focused one";
    }
    k.shot(std::string("consent_") + c.name);
    EXPECT_EQ(title::selected(k.game()), picked) << "a key reached the map list behind the question";
    EXPECT_EQ(k.app->tune.map, map);
    EXPECT_FALSE(k.app->options_at_start);
    EXPECT_FALSE(k.game().run_active);
    const settings::Share before = telemetry::current_share();
    k.key(c.answer);
    EXPECT_FALSE(k.app->consent.has_value()) << "the key did not close the question";
    EXPECT_EQ(telemetry::current_share(), c.chosen.value_or(before));
    EXPECT_EQ(k.game().run_active, c.chosen.has_value()) << "an answer goes on to the start, Escape does not";
    EXPECT_FALSE(k.loop->exit_requested());
    if (c.chosen) path.reset();
  }
}

// Start-up switches: KOR_ONBOARD=show puts the question up at once (only that exact word), and
// on a TV KOR_QR shows one of the game's links as a code.
TEST(HeadlessPlayerKeys, StartUpSwitchesPutTheQuestionUpAndTheLinkOnATv) {
  for (const auto& [value, shown] : {std::pair{"show", true}, std::pair{"SHOW", false}}) {
    KeyPath k(test::Env{{"KOR_ONBOARD", value}}, kKeysW, kKeysH, shown);
    EXPECT_EQ(k.app->onboard_screen.has_value(), shown) << value;
    if (shown) {
      k.frames(2);
      EXPECT_TRUE(k.ctx().rect_of(ui::Id("onboard-backdrop")).has_value() || k.app->onboard_screen->shown_at)
          << "the question is not drawn";
    }
  }
  for (const bool tv : {false, true}) {
    tv::clear_link();
    KeyPath k(test::Env{{"KOR_QR", "legal"}, {"KOR_TV", tv ? std::optional<std::string>("1") : std::nullopt},
                        {"KOR_HEADLESS", "1"}},
              kKeysW, kKeysH, false);
    EXPECT_EQ(tv::link_shown(), tv) << tv;
  }
  tv::clear_link();
}

// The consent question lays out inside the frame's safe margins as every screen does, from
// KOR_SAFE or a TV's minimums; and the reel's overlay takes the real frame: with no fullscreen
// button (a TV, or no window) its close button keeps no room for one in the corner, and a touch
// screen gets the large close button.
TEST(HeadlessPlayerKeys, TheConsentQuestionAndTheReelKeepToTheFrame) {
  struct Case {
    const char* name;
    test::Env env;
    float close_right, close_size;  // the reel's close button, points
  };
  const Case cases[] = {
      // 640 x 360 points: the button at the right margin, below the fullscreen button's corner.
      {"safe", {{"KOR_SAFE", "100, 40, 60, 20"}}, 586, 34},
      // 320 x 180 points within the TV's margins of 40 and 30, which hold over KOR_SAFE's 10
      // and 0; no corner to keep.
      {"tv_safe", {{"KOR_TV", "1"}, {"KOR_HEADLESS", "1"}, {"KOR_SAFE", "60, 0, 10, 0"}}, 286, 40},
      // Large; a run without a window draws no fullscreen button, so the corner is free too.
      {"touch", {{"KOR_TOUCH_UI", "1"}}, 612, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::Env env{{"KOR_CONSENT", "1"}, {"KOR_ONBOARD", "0"}, {"KOR_REEL", "steady"}};
    env.insert(env.end(), c.env.begin(), c.env.end());
    KeyPath k(env);
    ASSERT_TRUE(k.ready());
    ASSERT_TRUE(k.app->consent.has_value());
    k.ctx().record_painting(true);
    k.frames(24);  // the cards ready
    const touch::Insets m = k.app->safe_insets();
    const ui::Rect S = k.ctx().screen_rect();
    const ui::Rect inside{S.min_x + m.left, S.min_y + m.top, S.max_x - m.right, S.max_y - m.bottom};
    std::vector<ui::Rect> cards;
    for (const auto& [rect, level] : k.app->consent->card_rects) cards.push_back(rect);
    for (const std::uint8_t level : {0, 1})
      if (const auto r = k.ctx().rect_of(ui::Id("consent").with(level))) cards.push_back(*r);
    ASSERT_EQ(cards.size(), 2u);
    for (const ui::Rect& r : cards) {
      EXPECT_GE(r.min_x, inside.min_x);
      EXPECT_LE(r.max_x, inside.max_x);
      EXPECT_GE(r.min_y, inside.min_y);
    }
    // The page's texts start inside the margins; on a frame too small for the page its lines
    // that do not wrap run on to the right, and the page past the bottom.
    int texts = 0;
    for (const ui::Shape* shape : k.ctx().recorded({{ui::Order::Foreground, "consent"}})) {
      if (shape->kind != ui::Shape::Kind::Text || shape->text.empty()) continue;
      ++texts;
      EXPECT_GE(shape->rect.min_x, inside.min_x) << shape->text;
      EXPECT_GE(shape->rect.min_y, inside.min_y) << shape->text;
    }
    EXPECT_GT(texts, 8);
    k.shot(std::string("frame_consent_") + c.name);

    k.key(key::kEscape);
    ASSERT_FALSE(k.app->consent.has_value());
    game::Game& g = k.game();
    game::start(g);
    k.highlighted_ticks(400);
    game::dev_award_medals(g, true);
    ASSERT_TRUE(k.until([&] {
      g.end_delay = std::min(g.end_delay, 0.01f);
      return g.reel && g.reel->phase != replay::Phase::Loading;
    }));
    k.frames(6);
    ASSERT_TRUE(g.reel);
    const auto close = k.ctx().rect_of(ui::Id("reel-close"));
    ASSERT_TRUE(close);
    EXPECT_FLOAT_EQ(close->max_x, S.min_x + c.close_right);
    EXPECT_FLOAT_EQ(close->width(), c.close_size);
    k.shot(std::string("frame_reel_") + c.name);
  }
}

// The settings window says what this device offers: no pad, no vibration; what the GPU cannot
// draw, no control for it; and the haptics asked for in the last frames of play.
TEST(HeadlessPlayerKeys, TheSettingsWindowShowsWhatTheDeviceOffersAndTheHaptics) {
  KeyPath k(test::Env{{"KOR_ONBOARD", "0"}});
  ASSERT_TRUE(k.ready());
  game::start(k.game());
  k.frames(5);
  settings::View v = k.app->settings_view();
  EXPECT_FALSE(v.can_vibrate) << "no pad here";
  EXPECT_EQ(v.tufts_allowed, k.app->gpu->caps.indirect);
  EXPECT_EQ(v.shadows_shown, k.app->gpu->caps.compare);
  EXPECT_GE(v.haptics.size(), 5u) << "the plot has no frames";
  k.app->gpu->caps.indirect = false;
  k.app->gpu->caps.compare = false;
  v = k.app->settings_view();
  EXPECT_FALSE(v.tufts_allowed);
  EXPECT_FALSE(v.shadows_shown);
}

}  // namespace
}  // namespace kor::app
