// The pause panel and the options drawn by the UI pass through App::frame on the software
// adapter, clicked through the toolkit's input queue.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/input/touch_layout.h"
#include "app/screens/title.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "platform/event_loop.h"
#include "platform/headless.h"
#include "platform/png.h"
#include "support.h"

namespace kor::app {
namespace {

constexpr std::uint32_t kW = 480, kH = 270;

struct Screens {
  App app{std::nullopt};
  std::uint32_t w, h;
  explicit Screens(std::uint32_t width = kW, std::uint32_t height = kH) : w(width), h(height) {
    app.headless_scale = 1.0;
    app.restore_state();
    if (auto gpu = test::headless_device(w, h)) app.device_recovered(std::move(gpu));
    test::light_look(app);  // the screens are what the checks look at, not the world behind them
  }
  void frame() {
    app.pacer.deadline.reset();
    app.frame();
  }
  // A few frames: a window that fits its rows is placed once it has measured them.
  void settle() {
    for (int i = 0; i < 4; ++i) frame();
  }
  // A run started and paused, its panel settled.
  void paused_run() {
    game::start(*app.game);
    frame();
    app.set_paused(true);
    settle();
  }
  // A click in the middle of a registered rectangle, down and up in one go: the queue hands
  // the release to the next frame.
  void click(const Rect& r) {
    app.ui->on_cursor((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
    app.ui->on_button(0, true);
    app.ui->on_button(0, false);
    settle();
  }
  gpu::Image picture(const char* name) {
    auto image = app.gpu->gpu.read_texture(app.gpu->offscreen.get(), w, h);
    EXPECT_TRUE(image) << image.error().message;
    if (!image) return {};
    if (const char* dir = std::getenv("KOR_TEST_PNG_DIR")) {
      std::vector<std::uint8_t> rgba = image->rgba;  // the offscreen target is BGRA
      for (std::size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
      (void)platform::write_png(std::string(dir) + "/" + name + ".png", w, h, rgba);
    }
    return *image;
  }
};

// The rectangle a widget of the last frame took.
Rect rect_of(App& app, ui::Id id) {
  const auto r = app.ui->context().rect_of(id);
  EXPECT_TRUE(r) << "no widget " << id.value();
  return r ? Rect{r->min_x, r->min_y, r->max_x, r->max_y} : Rect{};
}
ui::Id pause_button(std::uint8_t kind, std::uint8_t argument = 0) { return ui::Id("pause-act").with(kind).with(argument); }
ui::Id option(OptionKind kind, std::optional<std::uint64_t> quality = {}) {
  OptionsAction a;
  a.kind = kind;
  a.quality = quality;
  return title::act_id(a);
}

// Mean difference of the pixels inside the middle third.
double middle_change(const gpu::Image& a, const gpu::Image& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::uint32_t y = kH / 3; y < 2 * kH / 3; ++y)
    for (std::uint32_t x = kW / 3; x < 2 * kW / 3; ++x)
      for (int c = 0; c < 3; ++c, ++n) {
        const std::size_t i = (y * kW + x) * 4 + c;
        sum += std::abs(int(a.rgba[i]) - int(b.rgba[i]));
      }
  return sum / static_cast<double>(n);
}

TEST(HeadlessScreens, ThePausePanelLeadsToTheOptionsAndAQualityPick) {
  test::fresh_data_base();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  game::start(*s.app.game);
  s.frame();
  s.frame();
  const gpu::Image playing = s.picture("screens_playing");

  s.app.set_paused(true);
  s.settle();
  EXPECT_TRUE(s.app.taps.pause_cards.empty()) << "a pointer's screen has no touch targets";
  EXPECT_GT(middle_change(playing, s.picture("screens_paused")), 10.0);

  s.click(rect_of(s.app, pause_button(1)));  // OPTIONS
  ASSERT_TRUE(s.app.options_open);
  s.click(rect_of(s.app, option(OptionKind::Graphics)));
  EXPECT_EQ(s.app.options_page, 2);
  (void)s.picture("screens_graphics");
  s.click(rect_of(s.app, option(OptionKind::Quality, 1)));  // LOW, taken by the next frame
  EXPECT_EQ(s.app.tune.manual, 1u);
  EXPECT_EQ(render::Look::quality(s.app.tune.look), 1u);
  EXPECT_TRUE(test::logged("quality picked: LOW"));
  EXPECT_EQ(s.app.options_page, 0);

  // BACK on the main page closes the options; RESUME ends the pause.
  s.click(rect_of(s.app, option(OptionKind::Back)));
  EXPECT_FALSE(s.app.options_open);
  s.click(rect_of(s.app, pause_button(0)));
  EXPECT_FALSE(s.app.game->paused);
}

// A paused run sleeps between the pause sign's changes: the frame after the next change is asked
// for a frame's time after it, so that it lands past the change however late the frame begins.
TEST(HeadlessScreens, ThePauseSignAsksForTheFrameAFrameAfterItsChange) {
  test::fresh_data_base();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  s.paused_run();
  const ui::Context& c = s.app.ui->context();
  const float t = static_cast<float>(c.time()) * 1.25f;
  const float f = t - std::floor(t);
  const double dt = std::clamp(c.frame_time(), 0.0, 0.1);
  ASSERT_GT(dt, 0.0);
  ASSERT_TRUE(c.repaint_after());
  EXPECT_NEAR(*c.repaint_after(), ((f < 0.6f ? 0.6f : 1.0f) - f) / 1.25f + 0.002f + dt, 1e-6);
}

// Picked with a click, whose release comes a frame after the press: the next frame brings the
// language's fonts even though a paused game sleeps until input.
TEST(HeadlessScreens, ALanguagePickedWhilePausedBringsItsFontsWithoutMoreInput) {
  test::fresh_data_base();
  const lang::Lang before = lang::current();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  s.paused_run();
  s.click(rect_of(s.app, pause_button(1)));  // OPTIONS
  s.click(rect_of(s.app, option(OptionKind::Languages)));
  ASSERT_EQ(s.app.options_page, 1);
  OptionsAction pick;
  pick.kind = OptionKind::Pick;
  pick.lang = static_cast<std::uint8_t>(lang::Lang::De);
  const Rect r = rect_of(s.app, title::act_id(pick));
  s.app.ui->on_cursor((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f);
  s.app.ui->on_button(0, true);
  s.app.ui->on_button(0, false);
  s.frame();  // the press
  s.frame();  // the release picks
  ASSERT_EQ(lang::current(), lang::Lang::De);
  EXPECT_FALSE(s.app.idle) << "asleep with the old language's fonts";
  s.frame();
  EXPECT_EQ(fonts::installed_language(s.app.ui->context()), static_cast<std::uint8_t>(lang::Lang::De));
  lang::set_current(before);
}

// The scripted pause opens the options on the page its switch names: "languages", the list of
// languages, with nothing to warn about.
TEST(HeadlessScreens, AScriptedPauseOpensTheLanguagesPage) {
  test::fresh_data_base();
  test::ScopedEnv pause("KOR_PAUSE", "0");
  test::ScopedEnv page("KOR_PAUSE_OPTIONS", "languages");
  env::reset_for_tests();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  game::start(*s.app.game);
  for (int i = 0; i < 10 && !s.app.options_open; ++i) s.frame();
  ASSERT_TRUE(s.app.game->paused);
  ASSERT_TRUE(s.app.options_open);
  EXPECT_EQ(s.app.options_page, 1);
  s.settle();
  OptionsAction pick;
  pick.kind = OptionKind::Pick;
  pick.lang = static_cast<std::uint8_t>(lang::Lang::De);
  EXPECT_TRUE(s.app.ui->context().rect_of(title::act_id(pick))) << "the languages are listed";
  EXPECT_FALSE(test::logged("KOR_PAUSE_OPTIONS"));
}

TEST(HeadlessScreens, TheSoundPageSetsTheVolumeAndTheTitleShowsNoPausePanel) {
  test::fresh_data_base();
  volume::save(50, true);
  test::ScopedEnv options("KOR_OPTIONS", "sound");
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  EXPECT_TRUE(s.app.options_at_start);
  EXPECT_EQ(s.app.options_page, 4);
  s.settle();
  EXPECT_TRUE(s.app.taps.pause_cards.empty());
  (void)s.picture("screens_sound");
  // A click near the track's right end: 100 %, committed on the release.
  const Rect r = rect_of(s.app, "title-volume");
  s.click({r.right - 3, r.top, r.right - 1, r.bottom});
  EXPECT_EQ(volume::percent(), 100);
  s.click(rect_of(s.app, option(OptionKind::Back)));
  EXPECT_EQ(s.app.options_page, 0);
  EXPECT_TRUE(s.app.options_at_start);
}

// A map cell clicked on the title is built on the "map" thread and swapped in; START then runs
// on it, and the run's end leads back to the title on the same map.
TEST(HeadlessScreens, TheTitlesMapChoiceIsBuiltAwayAndTheNextRunIsOnIt) {
  test::fresh_data_base();
  test::ScopedEnv returning("KOR_ONBOARD", "0");  // START plays at once: no new pilot's question
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  game::Game& g = *s.app.game;
  s.settle();
  const Rect start = rect_of(s.app, "title-start");
  EXPECT_EQ(title::selected(g), 0);
  s.click(rect_of(s.app, ui::Id("title-map").with(std::uint8_t{1})));
  EXPECT_EQ(s.app.tune.map, Map::Desert);
  EXPECT_EQ(title::selected(g), 1);
  test::eventually(
      [&] {
        s.frame();
        return g.world.map() == Map::Desert;
      },
      test::kHang, std::chrono::milliseconds(5));
  ASSERT_EQ(g.world.map(), Map::Desert);
  EXPECT_TRUE(test::logged("INFO kor_app::game: map: desert swapped in, revision "));
  s.settle();
  (void)s.picture("title_desert");

  s.click(start);
  ASSERT_TRUE(g.run_active);
  ASSERT_TRUE(g.recording.log.has_value());
  EXPECT_EQ(g.recording.log->setup.map, 1);
  game::dev_award_medals(g, true);
  g.end_delay = 0.05f;
  for (int i = 0; i < 20; ++i) s.frame();
  ASSERT_TRUE(g.run_active) << "the debrief waits for the player";
  s.click(rect_of(s.app, "debrief-menu"));
  EXPECT_FALSE(g.run_active);
  EXPECT_FALSE(g.summary.has_value());
  EXPECT_EQ(g.world.map(), Map::Desert);
}

// The finished tutorial's card: FIRST OPERATION leaves the training for a wave run.
TEST(HeadlessScreens, TheTrainingCompleteCardLeadsToTheFirstOperation) {
  test::fresh_data_base();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  game::Game& g = *s.app.game;
  game::pick_map(g, 255);
  game::start(g);
  s.frame();
  g.world.tutorial->skipped = 1u << static_cast<unsigned>(TutorialStage::Jet);
  g.world.events.push_back(WorldEvent::notice(notice::kTutorialStep).put_u8(6, 9));
  game::dispatch_events(g);
  ASSERT_TRUE(g.tutorial_completed);
  s.settle();
  const auto first = s.app.ui->context().rect_of(ui::Id("graduation").with(0));
  ASSERT_TRUE(first.has_value()) << "the card shows its buttons";
  (void)s.picture("training_complete");
  EXPECT_TRUE(g.run_active);  // the card waits for the player
  s.click({first->min_x, first->min_y, first->max_x, first->max_y});
  ASSERT_TRUE(g.run_active);
  EXPECT_FALSE(g.world.tutorial.has_value());
  EXPECT_FALSE(g.tutorial_chosen);
  EXPECT_EQ(g.recording.log->setup.robots, 1);
}

// Pixels of a rectangle of the picture (clamped to it) that `pass` accepts.
std::size_t count(const gpu::Image& image, Rect r, bool (*pass)(int r, int g, int b)) {
  std::size_t n = 0;
  for (int y = std::max(0, int(r.top)); y < std::min(int(image.height), int(r.bottom)); ++y)
    for (int x = std::max(0, int(r.left)); x < std::min(int(image.width), int(r.right)); ++x) {
      const std::size_t i = (std::size_t(y) * image.width + std::size_t(x)) * 4;  // BGRA
      n += pass(image.rgba[i + 2], image.rgba[i + 1], image.rgba[i]) ? 1 : 0;
    }
  return n;
}
bool green(int r, int g, int b) { return g > 150 && g > r + 50 && g > b + 60; }
// The face letters of an Xbox pad: A green, B red, Y yellow.
bool face(int r, int g, int b) { return green(r, g, b) || (r > 170 && b < 110 && std::abs(r - g) < 100) || (r > 180 && g < 140 && b < 130); }
bool bright(int r, int g, int b) { return std::max({r, g, b}) > 120; }

bool teal(int r, int g, int b) { return g > 170 && b > 150 && r < 130; }

// On a small screen in German the debrief's buttons keep their labels at their size: Play again,
// too wide to stand beside Menu in the share row, takes the row under it, and the highlights
// button is as wide as its label. A click on Play again, through the window's events, plays again.
TEST(HeadlessScreens, TheDebriefsButtonsKeepTheirLabelsAndWrapOnASmallScreen) {
  test::fresh_data_base();
  test::ScopedEnv returning("KOR_ONBOARD", "0");
  test::ScopedEnv no_reel("KOR_NO_REPLAY", "");
  test::ScopedEnv video("SDL_VIDEODRIVER", "dummy");
  test::ScopedEnv german("KOR_LANG", "de");
  env::reset_for_tests();
  auto loop = platform::EventLoop::create();
  ASSERT_TRUE(loop) << loop.error().message;
  const lang::Lang before = lang::current();
  {
    Screens s;
    ASSERT_TRUE(s.app.gpu && s.app.game);
    game::Game& g = *s.app.game;
    const auto click = [&](const Rect& r) {
      s.app.window_event(*loop, test::cursor_event((r.left + r.right) * 0.5f, (r.top + r.bottom) * 0.5f));
      for (const bool pressed : {true, false}) {
        s.app.window_event(*loop, test::button_event(pressed));
        s.frame();
      }
      s.settle();
    };
    s.settle();
    click(rect_of(s.app, "title-start"));
    ASSERT_TRUE(g.run_active);
    g.world.run_phase = RunPhase::Won;
    g.world.events.push_back(WorldEvent::notice(notice::kRunWon));
    game::dispatch_events(g);
    ASSERT_TRUE(g.summary.has_value());
    g.highlights.emplace_back();  // a recording to watch
    g.end_delay = 0.0f;
    ui::Context& c = s.app.ui->context();
    c.record_painting(true);
    s.settle();
    const Rect menu = rect_of(s.app, "debrief-menu"), again = rect_of(s.app, "debrief-again");
    const Rect highlights = rect_of(s.app, "debrief-highlights");
    float label = 0;
    for (const ui::Shape* shape : c.recorded({{ui::Order::Background, "debrief"}}))
      if (shape->kind == ui::Shape::Kind::Text && shape->text == lang::t("Play again")) {
        EXPECT_FLOAT_EQ(shape->font.size, 18.0f) << "the label shrank";
        label = shape->rect.width();
      }
    c.record_painting(false);
    (void)s.picture("debrief_small_de");
    ASSERT_GT(label, 0.0f) << "no Play again label";
    EXPECT_GE(again.right - again.left, label + 24.0f - 0.01f) << "the label does not fit its button";
    EXPECT_NEAR(again.left, menu.left, 0.01f) << "Play again is not under Menu";
    EXPECT_NEAR(again.top, menu.bottom + 10.0f, 0.01f);
    EXPECT_NEAR(highlights.top, again.bottom + 8.0f, 0.01f);
    EXPECT_LT(highlights.right - highlights.left, 290.0f) << "the highlights button takes the share width";
    click(again);
    EXPECT_TRUE(g.run_active);
    EXPECT_FALSE(g.summary.has_value()) << "Play again played nothing";
    EXPECT_EQ(lang::current(), lang::Lang::De);
  }
  lang::set_current(before);
  env::reset_for_tests();
}

// A wave run that beats the record says so in the accent beside its points; the next one does not.
TEST(HeadlessScreens, TheDebriefShowsANewRecordInTheAccent) {
  test::fresh_data_base();
  test::ScopedEnv returning("KOR_ONBOARD", "0");
  test::ScopedEnv no_reel("KOR_NO_REPLAY", "");
  env::reset_for_tests();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  game::Game& g = *s.app.game;
  for (const bool record : {true, false}) {
    SCOPED_TRACE(record ? "new record" : "the record stands");
    s.settle();
    s.click(rect_of(s.app, "title-start"));
    ASSERT_TRUE(g.run_active);
    World& w = g.world;
    w.run_kills = 20;
    w.wave = 5;
    w.run_clock = 200.0f;
    w.run_phase = RunPhase::Won;
    w.events.push_back(WorldEvent::notice(notice::kRunWon));
    game::dispatch_events(g);
    ASSERT_TRUE(g.summary.has_value());
    EXPECT_EQ(g.summary->record, record);
    g.end_delay = 0.05f;
    for (int i = 0; i < 20; ++i) s.frame();
    const Rect menu = rect_of(s.app, "debrief-menu");
    const gpu::Image shot = s.picture(record ? "debrief_new_record" : "debrief_record");
    // The score line over Menu: the points, then the record beside them.
    const std::size_t lit = count(shot, {menu.left, menu.top - 36, menu.left + 300, menu.top - 6}, teal);
    if (record) EXPECT_GT(lit, 20u) << "New record is not in the accent";
    else EXPECT_LT(lit, 3u) << "the record line is lit without a new record";
    s.click(menu);
    ASSERT_FALSE(g.run_active);
  }
  env::reset_for_tests();
}

// With a pad the title's legend, START, RESUME and the options' header show the pad's buttons; at
// 640 x 360, which has room for the legend.
TEST(HeadlessScreens, APadsGlyphsStandWhereItsButtonsAreAskedFor) {
  for (const bool with_pad : {false, true}) {
    SCOPED_TRACE(with_pad ? "pad" : "keyboard");
    test::fresh_data_base();
    test::ScopedEnv pad("KOR_PAD", with_pad ? std::optional<std::string>("used") : std::nullopt);
    env::reset_for_tests();
    Screens s(640, 360);
    ASSERT_TRUE(s.app.gpu && s.app.game);
    s.settle();
    EXPECT_EQ(s.app.input.pad_active, with_pad);
    const gpu::Image title = s.picture(with_pad ? "pad_title" : "keyboard_title");
    const Rect start = rect_of(s.app, "title-start");
    const float sy = (start.top + start.bottom) * 0.5f;
    // The pad's A, green, right of START; the legend's band holds A, B and Y.
    EXPECT_EQ(count(title, {start.right + 16, sy - 15, start.right + 46, sy + 15}, green) > 20, with_pad);
    const auto cells = title::map_cells(0, 0, 136, 0.94f * float(s.w), true, false);
    const title::DesktopPlan plan = title::desktop_plan(float(s.w), float(s.h), 0, 7, false,
                                                        cells.back().rect.min_y > cells.front().rect.min_y ? 2 : 1);
    ASSERT_TRUE(plan.legend);
    const std::size_t letters =
        count(title, {0, plan.legend_top, float(s.w), plan.legend_top + 3.8f * plan.unit}, face);
    if (with_pad) EXPECT_GT(letters, 8u);
    else EXPECT_LT(letters, 3u);

    game::start(*s.app.game);
    s.frame();
    s.app.set_paused(true);
    s.settle();
    const gpu::Image paused = s.picture(with_pad ? "pad_paused" : "keyboard_paused");
    const Rect resume = rect_of(s.app, pause_button(0));
    const float yr = (resume.top + resume.bottom) * 0.5f;
    // Beside RESUME the pad's menu button, or Escape's key cap: something either way.
    EXPECT_GT(count(paused, {resume.right + 12, yr - 11, resume.right + 58, yr + 11}, bright), 15u);

    s.click(rect_of(s.app, pause_button(1)));  // OPTIONS
    ASSERT_TRUE(s.app.options_open);
    s.settle();
    const gpu::Image options = s.picture(with_pad ? "pad_options" : "keyboard_options");
    const Rect back = rect_of(s.app, option(OptionKind::Back));
    const float ty = (back.top + back.bottom) * 0.5f;
    EXPECT_GT(count(options, {back.left - 10 - 42, ty - 11, back.left - 10, ty + 11}, bright), 15u);
  }
  env::reset_for_tests();
}

// The touch title on a tablet, upright and across: the map cells the frame registers and TAP TO
// START stand clear of the pictures of the controls (the stick with WALK, the FIRE ring with its
// swipe arrows and words, the round buttons).
TEST(HeadlessScreens, TheTouchTitlesControlHintsCrossNoMapCellNorStartOnATablet) {
  test::fresh_data_base();
  test::ScopedEnv touch("KOR_TOUCH_UI", "1");
  env::reset_for_tests();
  const std::pair<std::uint32_t, std::uint32_t> sizes[] = {{1024, 768}, {768, 1024}, {1366, 1024}, {1280, 800}, {1133, 744}};
  // One App turned to each size in turn, as a tablet's window is.
  App app(std::nullopt);
  ASSERT_TRUE(test::start_headless(app, sizes[0].first, sizes[0].second));
  test::light_look(app);
  for (const auto& [w, h] : sizes) {
    const std::string name = std::to_string(w) + "x" + std::to_string(h);
    SCOPED_TRACE(name);
    test::resize_headless(app, w, h);
    for (int i = 0; i < 2; ++i) test::frame_once(app);
    const float W = static_cast<float>(w), H = static_cast<float>(h);
    const touch::TouchLayout L = touch::layout(W, H, app.safe_insets());
    std::vector<std::pair<const char*, ui::Rect>> hints;
    const float R = L.size, Rf = L.fire_radius;
    hints.emplace_back("WALK stick", ui::Rect{L.stick_x - R, L.stick_y - R, L.stick_x + R, L.stick_y + R + 24});
    hints.emplace_back("FIRE ring", ui::Rect{L.fire_x - Rf - 26, L.fire_y - Rf, L.fire_x + Rf + 26, L.fire_y + Rf + 22});
    for (const touch::Button* b : {&L.salvo, &L.dodge, &L.fly})
      hints.emplace_back("button", ui::Rect{b->x - b->radius, b->y - b->radius, b->x + b->radius, b->y + b->radius});
    const title::TouchPlan plan = title::touch_plan(W, H, 0, L, false);
    // TAP TO START: bold 16 with wide spacing, within 120 points of the middle.
    std::vector<std::pair<std::string, ui::Rect>> shown{{"TAP TO START", {W * 0.5f - 120, plan.tap_y - 10, W * 0.5f + 120, plan.tap_y + 10}}};
    ASSERT_EQ(app.taps.map_tiles.size(), 9u);
    for (const auto& tile : app.taps.map_tiles)
      shown.emplace_back("map " + std::to_string(tile.map), ui::Rect{tile.rect.left, tile.rect.top, tile.rect.right, tile.rect.bottom});
    for (const auto& [what, r] : shown)
      for (const auto& [hint, box] : hints)
        EXPECT_FALSE(r.overlaps(box)) << what << " crosses the " << hint;
    (void)test::texture_picture(app, app.gpu->offscreen.get(), w, h, true, "touch_title_" + name);
  }
  env::reset_for_tests();
}

TEST(HeadlessScreens, TouchControlsShowInARunPlayedByTouchWithoutAPad) {
  test::fresh_data_base();
  test::ScopedEnv touch("KOR_TOUCH_UI", "1");
  test::ScopedEnv aim("KOR_AIM", "1");
  env::reset_for_tests();
  Screens s;
  ASSERT_TRUE(s.app.gpu && s.app.game);
  EXPECT_TRUE(s.app.touch_ui);
  s.frame();
  EXPECT_FALSE(s.app.overlay.touch_controls);  // no run yet
  game::start(*s.app.game);
  ui::Context& c = s.app.ui->context();
  c.record_painting(true);
  s.frame();
  EXPECT_TRUE(s.app.input.touch_used);
  EXPECT_TRUE(s.app.overlay.touch_controls);
  EXPECT_FALSE(c.recorded({{ui::Order::Background, "touch"}}).empty()) << "the UI pass drew no touch controls";
  (void)s.picture("touch_controls_run");
  s.app.input.pad_active = true;
  s.frame();
  EXPECT_FALSE(s.app.overlay.touch_controls);
  EXPECT_TRUE(c.recorded({{ui::Order::Background, "touch"}}).empty()) << "the touch controls under a pad";
  c.record_painting(false);
  env::reset_for_tests();
}

}  // namespace
}  // namespace kor::app
