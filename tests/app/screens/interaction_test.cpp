// The screens' hit regions driven through the toolkit's input queue, frame by frame, as a pointer,
// a keyboard and a touch screen would drive them: the title's cells, START and OPTIONS, the pause
// buttons and their touch targets through the App's window events with 8 points of slack, the
// volume slider's clicks and drags, the debrief's buttons.
#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>
#include <functional>

#include "app/input/keys.h"
#include "app/match/game.h"
#include "app/screens/debrief.h"
#include "app/screens/options.h"
#include "app/screens/pass.h"
#include "app/screens/pause.h"
#include "app/screens/title.h"
#include "app/shell/app.h"
#include "app/telemetry/consent_screen.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "../shell/support.h"

namespace kor {
namespace {

constexpr float kW = 1280, kH = 720;

class Screens : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    app::test::fresh_data_base();
    auto g = game::make_game(Map::Valley);
    ASSERT_TRUE(g) << g.error().message;
    game_ = std::move(*g);
  }
  static void TearDownTestSuite() { game_.reset(); }
  void SetUp() override {
    game::Game& g = *game_;
    g.run_active = g.paused = false;
    g.summary.reset();
    g.world.tutorial.reset();
  }

  // One frame of the toolkit with `draw` as its whole UI.
  void frame(const std::function<void(ui::Context&)>& draw) {
    ui_.begin_frame(kW, kH, 1.0f, 1.0 / 60);
    draw(ui_.context());
    ui_.end_frame();
  }
  void click_at(float x, float y) {
    ui_.on_cursor(x, y);
    ui_.on_button(0, true);
    ui_.on_button(0, false);
  }
  void key(std::uint8_t k) {
    ui_.on_key(k, true, 0);
    ui_.on_key(k, false, 0);
  }

  title::Outputs title_frame(bool touch, bool banner = false) {
    title::Outputs out;
    options::Context context;
    options::View view;
    title::Inputs in;
    in.game = game_.get();
    in.touch_mode = touch;
    in.banner_due = banner;
    in.banner_build = 700;
    in.options = &context;
    in.view = &view;
    in.lights = {touch, false, false};
    frame([&](ui::Context& c) { out = title::screen(c, in); });
    return out;
  }

  static inline std::unique_ptr<game::Game> game_;
  ui::Ui ui_;
};

TEST_F(Screens, TheTitleTakesClicksOnItsCellsAndTheKeyboardOnStart) {
  title::Outputs out = title_frame(false);
  EXPECT_FALSE(out.start);
  EXPECT_EQ(out.map, title::kNoMap);
  const auto grid = title::grid_state(ui_.context());
  ASSERT_TRUE(grid);
  ASSERT_EQ(grid->cells.size(), 9u);
  EXPECT_EQ(grid->columns, 9u);
  EXPECT_EQ(grid->selected, 0) << "the valley is live";
  EXPECT_FALSE(grid->options.none());
  ASSERT_EQ(out.options.acts.size(), 1u);
  EXPECT_TRUE(out.map_targets.empty()) << "no touch targets on the desktop";

  // The city's cell: hovered in one frame, pressed in the next, clicked in the one after.
  const ui::Rect city = ui_.context().rect_of(grid->cells[3].first).value();
  click_at(city.center().x, city.center().y);
  std::uint8_t picked = title::kNoMap;
  for (int i = 0; i < 3 && picked == title::kNoMap; ++i) picked = title_frame(false).map;
  EXPECT_EQ(picked, 2);

  // Tab walks from nothing to START (the first focusable region); Enter presses it.
  ui_.on_cursor_left();
  key(input::key::kTab);
  (void)title_frame(false);
  EXPECT_EQ(ui_.context().focused_id(), grid->start);
  key(input::key::kEnter);
  bool started = false;
  for (int i = 0; i < 2 && !started; ++i) started = title_frame(false).start;
  EXPECT_TRUE(started);
}

TEST_F(Screens, TheTouchTitlePublishesTargetsAndChoosesNothingItself) {
  click_at(kW * 0.5f, kH * 0.5f);
  title::Outputs out;
  for (int i = 0; i < 3; ++i) {
    out = title_frame(true);
    EXPECT_FALSE(out.start);
    EXPECT_EQ(out.map, title::kNoMap);
  }
  ASSERT_EQ(out.map_targets.size(), 9u);
  EXPECT_EQ(out.map_targets.front().map, title::kTutorial);
  ASSERT_EQ(out.options.option_targets.size(), 1u);
  EXPECT_EQ(out.options.option_targets[0].action.kind, app::OptionKind::Options);
  EXPECT_FALSE(title::grid_state(ui_.context())) << "no grid without the desktop layout";
  const app::Rect alone = out.options.option_targets[0].rect;

  // With the update banner up the OPTIONS row starts 6 points below it, clear of its buttons.
  out = title_frame(true, true);
  const auto target = [&](app::OptionKind kind) {
    const auto& t = out.options.option_targets;
    const auto it = std::find_if(t.begin(), t.end(), [&](const auto& r) { return r.action.kind == kind; });
    return it == t.end() ? std::optional<app::Rect>() : std::optional<app::Rect>(it->rect);
  };
  const std::optional<app::Rect> options = target(app::OptionKind::Options), update = target(app::OptionKind::Update);
  ASSERT_TRUE(options && update);
  EXPECT_GT(options->top, update->bottom) << "the OPTIONS row lies under the banner";
  EXPECT_GT(options->top, alone.top);
  EXPECT_FLOAT_EQ(options->bottom - options->top, alone.bottom - alone.top);
}

TEST_F(Screens, ThePauseButtonsAnswerKeysAndListTouchTargets) {
  game::Game& g = *game_;
  g.run_active = g.paused = true;
  pause::Inputs in;
  in.game = &g;
  in.lights = {false, false, false};
  pause::Result r;
  // RESUME stands chosen with nothing focused (Enter resumes then): the walk's first step leaves
  // it, and a way with nothing on it gives RESUME the focus.
  struct Walk {
    std::vector<std::uint8_t> keys;
    pause::Action chosen;
  };
  namespace k = input::key;
  const Walk walks[] = {{{k::kArrowDown}, {1, 0}},        {{k::kTab}, {1, 0}},
                        {{k::kArrowDown, k::kArrowDown}, {2, 0}}, {{k::kArrowUp}, {0, 0}},
                        {{k::kArrowDown, k::kArrowUp}, {0, 0}}};
  for (const Walk& w : walks) {
    ui_.context().clear_focus();
    frame([&](ui::Context& c) { r = pause::screen(c, in); });
    for (const std::uint8_t step : w.keys) {
      key(step);
      frame([&](ui::Context& c) { r = pause::screen(c, in); });
    }
    key(k::kEnter);
    pause::Action chosen;
    for (int i = 0; i < 3 && chosen.kind == 255; ++i) {
      frame([&](ui::Context& c) { r = pause::screen(c, in); });
      chosen = r.action;
    }
    EXPECT_EQ(chosen, w.chosen) << int(w.keys.front()) << " then " << w.keys.size() - 1 << " more";
  }
  EXPECT_TRUE(r.targets.empty());

  in.touch_mode = true;
  in.developer = true;
  frame([&](ui::Context& c) { r = pause::screen(c, in); });
  std::vector<std::uint8_t> kinds;
  for (const auto& t : r.targets) kinds.push_back(t.code);
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{0, 1, 2, 4, 5}));
  EXPECT_EQ(r.action.kind, 255);
  in.developer_open = true;
  frame([&](ui::Context& c) { r = pause::screen(c, in); });
  kinds.clear();
  for (const auto& t : r.targets) kinds.push_back(t.code);
  EXPECT_EQ(kinds, (std::vector<std::uint8_t>{6, 6, 7, 5})) << "FINISH WON, FINISH LOST, GPU SMOKE, BACK";
  in.options_open = true;
  frame([&](ui::Context& c) { r = pause::screen(c, in); });
  EXPECT_TRUE(r.targets.empty()) << "the options panel stands over it";
}

TEST_F(Screens, TheVolumeSliderStepsByClicksAndDrags) {
  options::Context context;
  options::View view;
  view.page = options::kSound;
  view.volume = 50;
  std::vector<app::OptionsAction> seen;
  std::optional<screens::VolumeTarget> touch_target;
  auto draw = [&](bool touch) {
    frame([&](ui::Context& c) {
      screens::Collector out;
      const ui::Rect S = c.screen_rect();
      options::Frame f{S, S, touch, 0.0, false, {touch, false, false}};
      options::screen(c, c.painter({ui::Order::Background, "test"}), f, context, view, out);
      if (out.action) seen.push_back(*out.action);
      touch_target = out.volume;
    });
  };
  draw(true);
  ASSERT_TRUE(touch_target) << "touch mode publishes the slider";
  const float y = (touch_target->rect.top + touch_target->rect.bottom) * 0.5f;
  draw(false);
  EXPECT_FALSE(touch_target);
  // The track runs 11 points inside the hit area on both ends.
  const ui::Rect hit = ui_.context().rect_of("title-volume").value();
  const float left = hit.min_x + 11, right = hit.max_x - 11;
  auto at = [&](float share) { return left + share * (right - left); };
  click_at(at(0.04f), y);
  for (int i = 0; i < 3; ++i) draw(false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().kind, app::OptionKind::Volume);
  EXPECT_EQ(seen.back().value, 0);
  EXPECT_TRUE(seen.back().flag) << "a click is final";
  seen.clear();
  ui_.on_cursor(at(0.5f), y);
  ui_.on_button(0, true);
  draw(false);
  draw(false);
  ui_.on_cursor(at(0.06f), y);
  draw(false);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().value, 10);
  EXPECT_FALSE(seen.back().flag) << "a drag changes the level as it goes";
  ui_.on_button(0, false);
  draw(false);
  EXPECT_EQ(seen.back().value, 10);
  EXPECT_TRUE(seen.back().flag) << "and ends final";
}

// The game at a won run's end, `delay` seconds before its debrief is due.
game::Game& won_run(game::Game& g, char grade, float delay) {
  g.run_active = true;
  game::RunSummary s;
  s.result.grade = grade;
  s.result.won = 1;
  g.summary = s;
  g.end_delay = delay;
  return g;
}

TEST_F(Screens, TheDebriefWaitsForTheEndDelayThenTakesItsButtons) {
  game::Game& g = won_run(*game_, 'B', 0.5f);
  std::uint8_t out = 0;
  debrief::Options o;
  frame([&](ui::Context& c) { out = debrief::screen(c, g, o); });
  EXPECT_EQ(out, debrief::kNothing);
  EXPECT_TRUE(ui_.context().draw_lists(ui::Order::Background).empty()) << "not even the backdrop";
  g.end_delay = 0.0f;
  frame([&](ui::Context& c) { out = debrief::screen(c, g, o); });
  EXPECT_EQ(out, debrief::kNothing);
  const ui::Rect menu = ui_.context().rect_of("debrief-menu").value();
  const ui::Rect again = ui_.context().rect_of("debrief-again").value();
  EXPECT_FALSE(ui_.context().rect_of("debrief-highlights")) << "no recording, no highlights";
  EXPECT_GE(menu.width(), 170);
  click_at(again.center().x, again.center().y);
  for (int i = 0; i < 3 && out == debrief::kNothing; ++i) frame([&](ui::Context& c) { out = debrief::screen(c, g, o); });
  EXPECT_EQ(out, 1);
  key(input::key::kTab);
  out = debrief::kNothing;
  frame([&](ui::Context& c) { out = debrief::screen(c, g, o); });
  key(input::key::kEnter);
  for (int i = 0; i < 2 && out == debrief::kNothing; ++i) frame([&](ui::Context& c) { out = debrief::screen(c, g, o); });
  EXPECT_EQ(out, 0) << "Tab then Enter: Menu";
}

// On a small landscape screen the summary's column is narrow: its text line wraps there, and
// the 28-point gap between the columns, left of the buttons, holds none of its glyphs.
TEST_F(Screens, TheDebriefsTextLineWrapsInItsColumn) {
  game::Game& g = won_run(*game_, 'S', 0.0f);
  ui_.begin_frame(568, 320, 1.0f, 1.0 / 60);
  (void)debrief::screen(ui_.context(), g, {});
  ui_.end_frame();
  const ui::Rect menu = ui_.context().rect_of("debrief-menu").value();
  std::size_t glyphs = 0, in_gap = 0;
  for (const ImDrawList* list : ui_.context().draw_lists(ui::Order::Background))
    for (const ImDrawVert& v : list->VtxBuffer)
      if (v.col == IM_COL32(202, 209, 210, 217)) {  // the line's colour (and the score's, right of the gap)
        ++glyphs;
        if (v.pos.x > menu.min_x - 27.0f && v.pos.x < menu.min_x - 1.0f) ++in_gap;
      }
  EXPECT_GT(glyphs, 40u);
  EXPECT_EQ(in_gap, 0u);
}

}  // namespace
}  // namespace kor

namespace kor::app {
namespace {

using test::touch_event;

// Touch targets of the pause screen reach the App's window events, which apply the first one a
// finger ends on, its rectangle grown by 8 points.
// The UI pass: a video's card takes the place of the run's screens and the pause panel; the
// consent question over the title leaves the title a picture that chooses nothing; the bug form
// comes after the pause panel.
TEST_F(Screens, TheUiPassPutsTheVideosCardInPlaceAndTheTitleUnderTheQuestionChoosesNothing) {
  game::Game& g = *game_;
  g.run_active = g.paused = true;
  std::vector<std::string> order;
  screens::PassInputs in;
  in.game = &g;
  in.touch_forced = true;  // the pause panel lists its buttons
  in.export_card = [&] { order.push_back("card"); };
  in.bug_form = [&] { order.push_back("form"); };
  screens::UiActions out;
  frame([&](ui::Context& c) { ui::frame_closure(c, in, out); });
  EXPECT_FALSE(out.pause_targets.empty());
  EXPECT_EQ(order, (std::vector<std::string>{"form"}));

  in.export_shown = true;
  order.clear();
  out = {};
  frame([&](ui::Context& c) { ui::frame_closure(c, in, out); });
  EXPECT_TRUE(out.pause_targets.empty()) << "the pause panel shows through the video's card";
  EXPECT_EQ(order, (std::vector<std::string>{"card", "form"}));

  g.run_active = g.paused = false;
  in.export_shown = false;
  options::Context context;
  options::View view;
  in.options = &context;
  in.view = &view;
  out = {};
  frame([&](ui::Context& c) { ui::frame_closure(c, in, out); });
  EXPECT_FALSE(out.map_targets.empty());
  consent::ConsentScreen question;
  in.consent = &question;
  out = {};
  frame([&](ui::Context& c) { ui::frame_closure(c, in, out); });
  EXPECT_TRUE(out.map_targets.empty()) << "the title under the question takes taps";
  EXPECT_TRUE(out.option_targets.empty());
}

TEST(ScreensTouch, APauseTapEndingEightPointsOutsideAButtonStillHitsIt) {
  test::fresh_data_base();
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  auto loop = platform::EventLoop::create();
  ASSERT_TRUE(loop) << loop.error().message;
  App app(std::nullopt);
  auto g = game::make_game(Map::Valley);
  ASSERT_TRUE(g) << g.error().message;
  app.game = std::move(*g);
  app.game->run_active = app.game->paused = true;

  ui::Ui ui;
  pause::Inputs in;
  in.game = app.game.get();
  in.touch_mode = true;
  pause::Result r;
  ui.begin_frame(640, 360, 1.0f, 1.0 / 60);
  r = pause::screen(ui.context(), in);
  ui.end_frame();
  ASSERT_EQ(r.targets.size(), 4u);
  app.taps.pause_cards = r.targets;
  const Rect options = r.targets[1].rect;
  const Rect quit = r.targets[2].rect;
  ASSERT_GT(quit.top - options.bottom, 8.0f);

  // Down on OPTIONS, up exactly 8 points right of its right edge: OPTIONS.
  app.window_event(*loop, touch_event(7, 0, options.left + 4, options.top + 4));
  app.window_event(*loop, touch_event(7, 2, options.right + 8, options.top + 4));
  EXPECT_TRUE(app.options_open);
  app.options_open = false;
  // A finger ending 9 points below QUIT hits nothing.
  app.window_event(*loop, touch_event(8, 0, quit.left + 4, quit.top + 4));
  app.window_event(*loop, touch_event(8, 2, quit.left + 4, quit.bottom + 9));
  EXPECT_FALSE(app.options_open);
  EXPECT_TRUE(app.game->paused);
  // Another finger than the one that began does not act.
  app.window_event(*loop, touch_event(9, 0, options.left + 4, options.top + 4));
  app.window_event(*loop, touch_event(10, 2, options.left + 4, options.top + 4));
  EXPECT_FALSE(app.options_open);
}

}  // namespace
}  // namespace kor::app
