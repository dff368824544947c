// The tutorial's painters on the recording painter: the step panel with its glyph and skip
// button, the touch controls in each touch state, and the onboarding card.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "app/hud/hud_input.h"
#include "app/input/input.h"
#include "app/match/game.h"
#include "app/settings/store.h"
#include "app/shell/support.h"
#include "app/tutorial/onboard.h"
#include "app/tutorial/panel.h"
#include "app/tutorial/touch_controls.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"
#include "app/ui/text_layout.h"

namespace kor::tutorial {
namespace {

ui::Context& fonts() {
  static ui::Context ctx;
  return ctx;
}

std::vector<std::string> texts(const ui::RecordingPainter& p) {
  std::vector<std::string> out;
  for (const ui::Shape* s : p.texts()) out.push_back(s->text);
  return out;
}
bool has_text(const ui::RecordingPainter& p, std::string_view t) {
  const auto all = texts(p);
  return std::find(all.begin(), all.end(), t) != all.end();
}

TEST(TutorialPanel, ShowsTheStepTheGlyphAndAfterAMinuteTheSkipButton) {
  TutorialState st;
  PanelInput in;
  in.state = &st;
  {
    ui::RecordingPainter p(&fonts().text());
    const TutorialPanelResult r = panel(p, in, 30, 24, 400, 0.0);
    EXPECT_TRUE(p.shapes.empty());  // Intro: nothing
    EXPECT_EQ(r.panel.width(), 0.0f);
    EXPECT_FALSE(r.skip);
  }
  st.lesson = Lesson::Fire;
  in.scheme = ControlScheme::Touch;
  ui::RecordingPainter touch(&fonts().text());
  const TutorialPanelResult bare = panel(touch, in, 30, 24, 400, 0.0);
  EXPECT_TRUE(has_text(touch, "3/6  \u00b7  FIRE"));
  // No glyph on touch: a keyboard's panel is wider by the glyph and its gap.
  in.scheme = ControlScheme::Keys;
  ui::RecordingPainter mouse(&fonts().text());
  EXPECT_FLOAT_EQ(panel(mouse, in, 30, 24, 400, 0.0).panel.width(), bare.panel.width() + 40);

  in.scheme = ControlScheme::Keys;
  st.lesson = Lesson::Dodge;
  st.lesson_time = 60.0f;
  ui::RecordingPainter keys(&fonts().text());
  const TutorialPanelResult r = panel(keys, in, 30, 24, 400, 0.0);
  EXPECT_GE(r.panel.height(), 48.0f);
  EXPECT_TRUE(has_text(keys, "SPACE"));
  EXPECT_TRUE(has_text(keys, "Dodge out of the red circle \u00b7 0/2"));
  ASSERT_TRUE(r.skip);
  EXPECT_EQ(r.skip_rect.min_x, 30.0f);
  EXPECT_EQ(r.skip_rect.min_y, r.panel.max_y + 6);
  EXPECT_TRUE(has_text(keys, "Skip this step"));
  // A narrow HUD never wraps the instruction narrower than 80 points.
  ui::RecordingPainter narrow(&fonts().text());
  EXPECT_GE(panel(narrow, in, 30, 24, 150, 0.0).panel.width(), 80.0f + 20.0f);
}

struct TouchScene {
  std::unique_ptr<game::Game> g;
  hud::HudInput in;
  input::InputState touch;
  ui::Rect screen{0, 0, 640, 360};

  TouchScene() {
    app::test::fresh_data_base();
    auto made = game::make_game(Map::Valley);
    EXPECT_TRUE(made.has_value());
    g = std::move(*made);
    g->tutorial_chosen = true;
    game::start(*g);
    in.touch_ui = true;
    touch.layout = touch::layout(640, 360);
  }
  std::unique_ptr<ui::RecordingPainter> paint(double time = 0.0) {
    auto p = std::make_unique<ui::RecordingPainter>(&fonts().text());
    hud::paint_touch_controls(*p, screen, time, in, touch, *g);
    return p;
  }
  const touch::TouchLayout& layout() const { return *touch.layout; }
};

const ui::Shape* circle_at(const ui::RecordingPainter& p, ui::Vec2 c, float radius) {
  for (const ui::Shape& s : p.shapes)
    if (s.kind == ui::Shape::Kind::Circle && std::abs(s.a.x - c.x) < 0.01f && std::abs(s.a.y - c.y) < 0.01f &&
        std::abs(s.radius - radius) < 0.01f)
      return &s;
  return nullptr;
}

TEST(TouchControls, PaintTheStickButtonsAndTheirStates) {
  TouchScene s;
  const float b = s.layout().size;
  // Idle: the stick at rest with its label, every button ready.
  {
    const auto pp = s.paint();
    const ui::RecordingPainter& p = *pp;
    EXPECT_TRUE(has_text(p, "Walk"));
    EXPECT_TRUE(has_text(p, "Fire"));
    EXPECT_TRUE(has_text(p, "Salvo"));
    EXPECT_TRUE(has_text(p, "Dodge"));
    EXPECT_TRUE(has_text(p, "Fly"));  // the runs have jets
    EXPECT_NE(circle_at(p, {s.layout().stick_x, s.layout().stick_y}, b), nullptr);
  }
  // A thumb dragged three stick radii: the knob stays one radius out on the line of the drag.
  input::Touch stick;
  stick.mode = input::TouchMode::Stick;
  stick.origin = {100, 250};
  stick.current = {100 + 3 * b, 250};
  s.touch.touches.push_back(stick);
  input::Touch second = stick;  // a second finger on the left does not drive the drawing
  second.origin = {60, 200};
  second.current = {60, 200};
  s.touch.touches.push_back(second);
  // An aiming finger and one on Salvo.
  input::Touch aim;
  aim.mode = input::TouchMode::Aim;
  aim.current = {500, 200};
  s.touch.touches.push_back(aim);
  input::Touch salvo = aim;
  salvo.button = 1;
  s.touch.touches.push_back(salvo);
  Mech& m = s.g->world.player();
  m.rocket_cooldown = 0.04f;
  m.heat = 1.0f;
  {
    const auto pp = s.paint();
    const ui::RecordingPainter& p = *pp;
    EXPECT_FALSE(has_text(p, "Walk"));
    EXPECT_NE(circle_at(p, {100 + b, 250}, 0.38f * b), nullptr);
    EXPECT_EQ(circle_at(p, {60, 200}, b), nullptr);
    EXPECT_NE(circle_at(p, {500, 200}, 14), nullptr);  // the aiming finger's ring
    EXPECT_TRUE(has_text(p, "0.0"));                   // Salvo reloading
    // The heat arc: 49 points, a full circle, in red above 0.7.
    const auto arc = std::find_if(p.shapes.begin(), p.shapes.end(), [](const ui::Shape& sh) {
      return sh.kind == ui::Shape::Kind::Path && sh.points.size() == 49 && sh.stroke.color.r == 255 && sh.stroke.color.g == 59;
    });
    ASSERT_NE(arc, p.shapes.end());
    EXPECT_NEAR(arc->points.front().x, arc->points.back().x, 0.01f);
    EXPECT_NEAR(arc->points.front().y, arc->points.back().y, 0.01f);
  }
  // Overheated: the weapons are blocked and Salvo shows its name with an empty arc.
  m.overheat_timer = 1.0f;
  {
    const auto pp = s.paint();
    const ui::RecordingPainter& p = *pp;
    EXPECT_TRUE(has_text(p, "Salvo"));
    EXPECT_FALSE(has_text(p, "0.0"));
  }
  // Nothing while paused or after the run's end.
  s.g->paused = true;
  EXPECT_TRUE(s.paint()->shapes.empty());
}

TEST(TouchControls, TheLessonsControlPulsesFasterOnceAHintIsGiven) {
  TouchScene s;
  ASSERT_TRUE(s.g->tutorial.has_value());
  s.g->tutorial->lesson = Lesson::Salvo;
  const touch::Button& salvo = s.layout().salvo;
  const auto pulse_radius = [&](double t) {
    const auto pp = s.paint(t);
    const ui::RecordingPainter& p = *pp;
    const ui::Shape& last = p.shapes.back();
    EXPECT_EQ(last.kind, ui::Shape::Kind::Circle);
    EXPECT_EQ(last.a.x, salvo.x);
    return last.radius - salvo.radius - 5;
  };
  // Amplitude 0.45 at rest, 0.85 with a hint.
  const float quiet = pulse_radius(std::numbers::pi / 7.0);  // sin(3.5 t) = 1 at t = pi/7
  s.g->tutorial->hint_active = true;
  const float loud = pulse_radius(std::numbers::pi / 14.0);  // sin(7 t) = 1
  EXPECT_NEAR(quiet, 5 * 0.45f, 0.01f);
  EXPECT_NEAR(loud, 5 * 0.85f, 0.01f);
}

TEST(Onboarding, ShowsOnceForANewPilotAndKeepsTheAnswer) {
  app::test::fresh_data_base();
  app::test::ScopedEnv unset("KOR_ONBOARD", std::nullopt);
  auto made = game::make_game(Map::Valley);
  ASSERT_TRUE(made.has_value());
  game::Game& g = **made;
  std::optional<onboard::OnboardScreen> screen;
  ASSERT_TRUE(onboard::should_show(screen, g));
  ASSERT_TRUE(screen.has_value());
  EXPECT_TRUE(onboard::should_show(screen, g));  // stays up until answered
  onboard::answer(false, g);
  EXPECT_TRUE(g.tutorial_chosen);
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("started"));
  screen.reset();
  EXPECT_FALSE(onboard::should_show(screen, g));  // the file is there now
  // A pilot with a best score never sees it, unless forced.
  app::test::fresh_data_base();
  g.tutorial_chosen = false;
  g.best_score = 3;
  EXPECT_FALSE(onboard::should_show(screen, g));
  {
    app::test::ScopedEnv force("KOR_ONBOARD", "1");
    EXPECT_TRUE(onboard::should_show(screen, g));
  }
  screen.reset();
  g.best_score = 0;
  {
    app::test::ScopedEnv off("KOR_ONBOARD", "0");
    EXPECT_FALSE(onboard::should_show(screen, g));
  }
  // SKIP never overwrites "done"; over "left" it writes "skipped".
  ASSERT_TRUE(store::write("tutorial.ron", "done").has_value());
  onboard::answer(true, g);
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("done"));
  ASSERT_TRUE(store::write("tutorial.ron", "left").has_value());
  onboard::answer(true, g);
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("skipped"));
  EXPECT_FALSE(g.tutorial_chosen);
}

// The tutorial's state read when START is pressed: damaged, it is kept aside with one warning and
// the new pilot's question comes again; a byte-order mark before a word is no damage.
TEST(Onboarding, ADamagedTutorialStateIsKeptAsideAndTheQuestionComesAgain) {
  const auto base = app::test::fresh_data_base();
  app::test::ScopedEnv unset("KOR_ONBOARD", std::nullopt);
  auto made = game::make_game(Map::Valley);
  ASSERT_TRUE(made.has_value());
  game::Game& g = **made;
  std::optional<onboard::OnboardScreen> screen;
  ASSERT_TRUE(store::write("tutorial.ron", "\xEF\xBB\xBF" "skipped").has_value());
  EXPECT_FALSE(onboard::should_show(screen, g));
  ASSERT_TRUE(store::write("tutorial.ron", "halfway").has_value());
  app::test::clear_log();
  EXPECT_TRUE(onboard::should_show(screen, g));
  EXPECT_EQ(app::test::slurp(base / "Velmora" / "tutorial.ron.bad"), "halfway");
  const auto warnings = [] {
    int n = 0;
    for (const std::string& line : app::test::log_lines()) n += line.find("tutorial.ron does not read") != std::string::npos;
    return n;
  };
  EXPECT_EQ(warnings(), 1);

  // The answer to a question that did not read the file (KOR_ONBOARD asks whatever it holds), or
  // a tutorial begun from the title, keeps a damaged file aside before writing its word.
  ASSERT_TRUE(store::write("tutorial.ron", "\xC3 halfway").has_value());
  app::test::clear_log();
  screen.reset();
  {
    app::test::ScopedEnv ask("KOR_ONBOARD", "1");
    EXPECT_TRUE(onboard::should_show(screen, g));
  }
  onboard::answer(false, g);
  EXPECT_EQ(app::test::slurp(base / "Velmora" / "tutorial.ron.bad"), "\xC3 halfway");
  EXPECT_EQ(app::test::slurp(base / "Velmora" / "tutorial.ron"), "started");
  EXPECT_EQ(warnings(), 1);
}

TEST(Onboarding, TheCardTakesNoChoiceInItsFirstMomentAndShrinksWhenNarrow) {
  onboard::OnboardScreen s;
  ui::Ui ui;
  ui.begin_frame(400, 700, 1.0f, 1.0 / 60);
  EXPECT_FALSE(onboard::screen(s, ui.context(), true, {}).has_value());
  EXPECT_TRUE(s.targets.empty());  // touch: no targets before 0.45 s
  ui.end_frame();
  ui.begin_frame(400, 700, 1.0f, 0.5);
  (void)onboard::screen(s, ui.context(), true, {});
  ui.end_frame();
  ASSERT_EQ(s.targets.size(), 2u);
  EXPECT_EQ(s.targets[0].card, 0);
  EXPECT_LE(s.targets[0].rect.width(), 360.0f);
  EXPECT_NEAR(s.targets[0].rect.height(), 54.0f * 0.9f, 0.01f);  // narrow: the cards shrink
  EXPECT_NEAR(s.targets[1].rect.min_y, s.targets[0].rect.max_y + 12, 0.01f);
}

}  // namespace
}  // namespace kor::tutorial
