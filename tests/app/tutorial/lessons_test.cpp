// The tutorial's lesson record driven through the match: lesson notices of the World walked by
// the frame's event dispatch, the co-pilot's cue keys in order, hints and their pacing, and a
// whole tutorial played to its end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/hud/hud.h"
#include "app/hud/hud_input.h"
#include "app/input/touch_layout.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/settings/store.h"
#include "app/shell/support.h"
#include "app/tutorial/tutorial.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"

namespace kor::tutorial {
namespace {

std::unique_ptr<game::Game> tutorial_run() {
  app::test::fresh_data_base();
  auto made = game::make_game(Map::Valley);
  EXPECT_TRUE(made.has_value());
  std::unique_ptr<game::Game> g = std::move(*made);
  g->tutorial_chosen = true;
  game::start(*g);
  return g;
}

// The cue keys waiting in the scripted queue, then empties the radio.
std::vector<std::string> take_cues(game::Game& g) {
  std::vector<std::string> out;
  if (g.radio.current) out.emplace_back(g.radio.current->cue);
  for (const comms::QueuedLine& l : g.radio.scripted) out.emplace_back(l.cue);
  g.radio.current.reset();
  g.radio.scripted.clear();
  return out;
}

void lesson_event(game::Game& g, Lesson l, std::uint8_t variant) {
  g.world.events.push_back(WorldEvent::notice(notice::kTutorialStep).put_u8(5, variant).put_u8(6, static_cast<std::uint8_t>(l)));
  game::dispatch_events(g);
}

using Cues = std::vector<std::string>;

TEST(TutorialLessons, LessonNoticesGiveTheCoPilotsLinesInOrderAndOneRecordPerLesson) {
  auto g = tutorial_run();
  ASSERT_TRUE(g->tutorial.has_value());
  ASSERT_TRUE(g->world.tutorial.has_value());
  game::dispatch_events(*g);  // the World's own first notice: Intro
  EXPECT_EQ(take_cues(*g), (Cues{"tut-line", "tut-tour-hull"}));
  EXPECT_EQ(g->tutorial->tour_flags, tour::kHull);

  struct Step {
    Lesson lesson;
    std::uint8_t variant;
    Cues cues;
  };
  const std::vector<Step> steps = {
      {Lesson::Walk, 0, {"tut-line"}},  // leaving Intro: no praise
      {Lesson::Run, 0, {"tut-praise", "tut-line", "tut-tour-speed"}},
      {Lesson::Aim, 0, {"tut-praise", "tut-line", "tut-line", "tut-tour-map"}},
      {Lesson::Aim, 1, {"tut-line"}},  // the second half: new lines, no praise
      {Lesson::Fire, 0, {"tut-praise", "tut-line"}},
      {Lesson::Salvo, 0, {"tut-praise", "tut-line"}},
      {Lesson::Dodge, 0, {"tut-tour-rockets", "tut-line", "tut-line"}},
      {Lesson::Dodge, 1, {"tut-line", "tut-tour-dodge"}},
      {Lesson::Jump, 0, {"tut-praise", "tut-line"}},
      {Lesson::Jet, 0, {"tut-praise", "tut-line"}},
      {Lesson::Jet, 1, {"tut-line"}},
      {Lesson::Done, 0, {"tut-praise", "tut-line"}},
  };
  for (const Step& s : steps) {
    g->tutorial->lesson_time = 5.0f;
    g->tutorial->hints_in_lesson = 2;
    const Lesson before = g->tutorial->lesson;
    lesson_event(*g, s.lesson, s.variant);
    SCOPED_TRACE(lesson_key(s.lesson));
    EXPECT_EQ(take_cues(*g), s.cues);
    EXPECT_EQ(g->tutorial->lesson, s.lesson);
    EXPECT_EQ(g->tutorial->variant, s.variant);
    // A new lesson starts its own record; a new half carries on.
    EXPECT_EQ(g->tutorial->lesson_time, before == s.lesson ? 5.0f : 0.0f);
    EXPECT_EQ(g->tutorial->hints_in_lesson, before == s.lesson ? 2u : 0u);
  }
  EXPECT_EQ(g->tutorial->tour_flags, tour::kHull | tour::kSpeed | tour::kMap | tour::kRockets | tour::kDodge);
  EXPECT_TRUE(g->tutorial_completed);
  ASSERT_TRUE(g->summary.has_value());
}

TEST(TutorialLessons, ASkippedLessonGetsNeitherPraiseNorTheRocketsLine) {
  auto g = tutorial_run();
  game::dispatch_events(*g);
  lesson_event(*g, Lesson::Salvo, 0);
  take_cues(*g);
  g->world.tutorial->skipped |= 1u << static_cast<unsigned>(TutorialStage::Salvo);
  lesson_event(*g, Lesson::Dodge, 0);
  EXPECT_EQ(take_cues(*g), (Cues{"tut-line", "tut-line"}));
  EXPECT_EQ(g->tutorial->tour_flags & tour::kRockets, 0);
}

// Once the salvo lesson is done the co-pilot says the dummies come back, in the player's
// language with its English copy for the voice.
TEST(TutorialLessons, TheSalvosClosingLineSaysTheDummiesComeBack) {
  auto g = tutorial_run();
  game::dispatch_events(*g);
  lesson_event(*g, Lesson::Salvo, 0);
  take_cues(*g);
  lang::set_current(lang::Lang::De);
  lesson_event(*g, Lesson::Dodge, 0);
  lang::set_current(lang::Lang::En);
  const comms::QueuedLine* line = g->radio.current ? &*g->radio.current : nullptr;
  if (!line && !g->radio.scripted.empty()) line = &g->radio.scripted.front();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->cue, "tut-tour-rockets");
  EXPECT_EQ(line->text, "Bumm. Zähl bis sechs, dann sind sie wieder da.");
  EXPECT_EQ(line->english, "Boom. Count to six and they're back.");
}

TEST(TutorialLessons, HintsArePacedHeldWhileTheRadioTalksAndGivenOncePerLesson) {
  auto g = tutorial_run();
  game::dispatch_events(*g);
  lesson_event(*g, Lesson::Walk, 0);
  TutorialState& t = *g->tutorial;
  comms::Comms& c = g->radio;
  // Due after 12 s of standing still, but the co-pilot is talking.
  step(t, 0.05f, g->world, ControlScheme::Keys, c);
  t.lesson_time = 12.5f;
  step(t, 0.05f, g->world, ControlScheme::Keys, c);
  EXPECT_TRUE(t.hints.empty());
  take_cues(*g);
  // Idle: the first hint of the tutorial is never held back by the pacing.
  step(t, 0.05f, g->world, ControlScheme::Keys, c);
  ASSERT_EQ(t.hints, std::vector<Hint>{Hint::WalkTry});
  EXPECT_TRUE(t.hint_active);
  ASSERT_TRUE(c.current.has_value());  // an idle radio plays it at once
  EXPECT_EQ(c.current->cue, "tut-hint");
  EXPECT_EQ(c.current->english, "Try it: hold W.");
  take_cues(*g);
  // Once per lesson through push_hint, and 4 s apart for those that may repeat.
  push_hint(t, Hint::WalkTry, ControlScheme::Keys, c, true);
  EXPECT_EQ(t.hints.size(), 1u);
  hint(t, 0, ControlScheme::Keys, c);  // walked out of a shell: no once test, but paced
  EXPECT_EQ(t.hints.size(), 1u);
  t.total_time += 4.0f;
  hint(t, 0, ControlScheme::Keys, c);
  EXPECT_EQ(t.hints.back(), Hint::DodgeWalkedOut);
  EXPECT_EQ(t.hints_total, 2u);
  // The hint flag goes at the next lesson notice.
  lesson_event(*g, Lesson::Run, 0);
  EXPECT_FALSE(t.hint_active);
  EXPECT_TRUE(t.hints.empty());
  EXPECT_EQ(t.hints_total, 2u);
}

TEST(TutorialLessons, HeatAndFuelTourLinesComeOnceAndTheAnchorFollowsTheLine) {
  auto g = tutorial_run();
  game::dispatch_events(*g);
  lesson_event(*g, Lesson::Fire, 0);
  take_cues(*g);
  g->world.player().heat = 0.5f;
  tutorial::step(*g->tutorial, 0.05f, g->world, ControlScheme::Touch, g->radio);
  ASSERT_TRUE(g->radio.current.has_value());
  EXPECT_EQ(g->radio.current->english, "That ring round your fire button is heat. Fire in bursts and she won't shut down.");
  EXPECT_EQ(hint_anchor(g->radio), 3);
  take_cues(*g);
  EXPECT_EQ(hint_anchor(g->radio), 255);
  tutorial::step(*g->tutorial, 0.05f, g->world, ControlScheme::Touch, g->radio);
  g->world.events.push_back(WorldEvent::notice(notice::kOverheat));
  game::dispatch_events(*g);
  EXPECT_TRUE(take_cues(*g).empty());
}

// The HUD's tour highlight rings what the playing tour line explains: the fire button on a touch
// screen; no highlight once the line is over.
TEST(TutorialLessons, TheTourHighlightRingsTheFireButtonWhileTheHeatLinePlays) {
  auto g = tutorial_run();
  game::dispatch_events(*g);
  lesson_event(*g, Lesson::Fire, 0);
  take_cues(*g);
  g->world.player().heat = 0.5f;
  tutorial::step(*g->tutorial, 0.05f, g->world, ControlScheme::Touch, g->radio);
  ASSERT_EQ(hint_anchor(g->radio), 3);
  static ui::Context ctx;
  hud::HudInput in;
  in.touch_ui = true;
  const touch::TouchLayout L = touch::layout(640, 360);
  const auto highlight = [&](double t) {
    ui::RecordingPainter p(&ctx.text());
    hud::paint(p, {0, 0, 640, 360}, t, *g, in, 640, 360, 1.0f);
    std::vector<ui::Shape> rings;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Rect && s.place == ui::StrokePlace::Outside && s.radii == ui::Radii(6) &&
          (s.stroke.width == 4.5f || s.stroke.width == 2.5f))
        rings.push_back(s);
    return rings;
  };
  const std::vector<ui::Shape> rings = highlight(0.0);  // pulse 0.5: grown by 6.5
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0].stroke.width, 4.5f);
  EXPECT_EQ(rings[0].stroke.color, (ui::Color{0, 0, 0, 110}));
  EXPECT_NEAR(rings[1].rect.min_x, L.fire_x - L.fire_radius - 6.5f, 1e-3f);
  EXPECT_NEAR(rings[1].rect.max_y, L.fire_y + L.fire_radius + 6.5f, 1e-3f);
  take_cues(*g);
  EXPECT_TRUE(highlight(0.0).empty());
}

TEST(TutorialLessons, AWholeTutorialSkippedThroughReachesTrainingCompleteAndKeepsItsWord) {
  auto g = tutorial_run();
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("started"));
  game::LiveControls controls;
  for (int i = 0; i < 1200 && !g->tutorial_completed; ++i) {
    if (i % 4 == 0) g->skip_latch = true;  // SKIP STEP, as the pause menu and the panel ask
    game::frame(*g, 1.0 / 60.0, 640, 360, controls);
  }
  ASSERT_TRUE(g->tutorial_completed);
  ASSERT_TRUE(g->summary.has_value());
  EXPECT_LE(g->end_delay, 0.0f);
  ASSERT_TRUE(g->tutorial.has_value());
  EXPECT_EQ(g->tutorial->lesson, Lesson::Done);
  EXPECT_GT(g->tutorial_time, 0.0f);
  game::tutorial_first_operation(*g);
  EXPECT_FALSE(g->tutorial.has_value());
  EXPECT_FALSE(g->world.tutorial.has_value());
  EXPECT_TRUE(g->run_active);
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("done"));
}

// The HUD's texts over a frame of the run: the co-pilot's caption among them.
std::vector<std::string> hud_texts(game::Game& g) {
  static ui::Context ctx;
  ui::RecordingPainter p(&ctx.text());
  hud::HudInput in;
  hud::paint(p, {0, 0, 640, 360}, 0.0, g, in, 640, 360, 1.0f);
  std::vector<std::string> out;
  for (const ui::Shape& s : p.shapes)
    if (s.kind == ui::Shape::Kind::Text) out.push_back(s.text);
  return out;
}

// A lesson's end, reached or skipped, takes its lines with it: the hint playing goes off the
// screen and no hint of it waits in the queue.
TEST(TutorialLessons, ALessonsEndDropsItsHintsAndItsCaption) {
  const std::string nearly = "Nearly. Aim at the group and try again once they reload.";
  const auto stale = [&](game::Game& g) {
    std::vector<std::string> out;
    if (g.radio.current && g.radio.current->cue == "tut-hint") out.push_back(g.radio.current->english);
    for (const comms::QueuedLine& l : g.radio.scripted)
      if (l.cue == "tut-hint") out.push_back(l.english);
    for (const std::string& t : hud_texts(g))
      if (t.find("Nearly") != std::string::npos) out.push_back(t);
    return out;
  };
  const auto nearly_playing = [&](game::Game& g) {
    g.radio.current.reset();
    g.radio.scripted.clear();
    g.tutorial->last_hint_at = g.tutorial->total_time - 10.0f;
    push_hint(*g.tutorial, Hint::SalvoNearly, ControlScheme::Keys, g.radio, false);
    game::LiveControls controls;
    game::frame(g, 1.0 / 60.0, 640, 360, controls);
    ASSERT_TRUE(g.radio.current.has_value());
    ASSERT_EQ(g.radio.current->english, nearly);
    ASSERT_FALSE(stale(g).empty()) << "the caption shows";
  };

  // The salvo lesson done: the next lesson's notice.
  {
    auto g = tutorial_run();
    game::dispatch_events(*g);
    lesson_event(*g, Lesson::Salvo, 0);
    nearly_playing(*g);
    lesson_event(*g, Lesson::Dodge, 0);
    EXPECT_EQ(stale(*g), std::vector<std::string>{});
  }
  // SKIP STEP on the salvo lesson, through the frame.
  auto g = tutorial_run();
  game::LiveControls controls;
  for (int i = 0; i < 1200 && g->tutorial->lesson != Lesson::Salvo; ++i) {
    if (i % 4 == 0) g->skip_latch = true;
    game::frame(*g, 1.0 / 60.0, 640, 360, controls);
  }
  ASSERT_EQ(g->tutorial->lesson, Lesson::Salvo);
  nearly_playing(*g);
  g->skip_latch = true;
  for (int i = 0; i < 60 && g->tutorial->lesson == Lesson::Salvo; ++i) game::frame(*g, 1.0 / 60.0, 640, 360, controls);
  ASSERT_NE(g->tutorial->lesson, Lesson::Salvo);
  EXPECT_EQ(stale(*g), std::vector<std::string>{});
}

TEST(TutorialLessons, LeavingTheTutorialWritesLeftButNeverOverDone) {
  auto g = tutorial_run();
  game::leave_to_title(*g);
  EXPECT_FALSE(g->tutorial.has_value());
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>("left"));
  ASSERT_TRUE(store::write("tutorial.ron", " done\n").has_value());
  g->tutorial_chosen = true;
  game::start(*g);
  game::leave_to_title(*g);
  EXPECT_EQ(store::read("tutorial.ron", store::kWordFile), std::optional<std::string>(" done\n"));
}

}  // namespace
}  // namespace kor::tutorial
