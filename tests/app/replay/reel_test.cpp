// Reel styles, plans and speeds, the kill-feed lines and captions, and the overlay's press
// machine and layout rules.
#include <gtest/gtest.h>

#include "app/hud/reel_overlay.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/replay/player.h"
#include "app/replay/captions.h"
#include "app/replay/reel.h"
#include "app/replay/rig.h"
#include "app/shell/support.h"
#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/hud_paint.h"
#include "app/ui/recording.h"
#include "app/ui/ui.h"

namespace kor::replay {
namespace {

// Only the tick and kind must be given. A moment left at the defaults weighs 1 at distance 0, so
// the cases below spell out just the values that decide their result.
HighlightMoment moment(std::uint64_t tick, HighlightKind kind, float weight = 1.0f, float distance = 0.0f,
                       std::uint32_t killed = 0) {
  HighlightMoment m;
  m.tick = tick;
  m.kind = kind;
  m.weight = weight;
  m.distance = distance;
  m.killed = killed;
  return m;
}

// Builds a clip without recording a run. `chain` goes to `kind_count`, which the chain reaction
// line prints as its number of cars, while `kills` counts deaths. Neither is derived from the
// moments, so a case can claim 4 kills with two moments.
HighlightClip clip(HighlightKind kind, std::vector<HighlightMoment> moments, std::int32_t kills = 0,
                   std::int32_t chain = 1, float score = 10.0f) {
  HighlightClip c;
  c.kind = kind;
  c.moments = std::move(moments);
  c.kills = kills;
  c.kind_count = chain;
  c.score = score;
  // The start is the tick of the first moment listed, not of the earliest: moments at 10 and 5
  // give a start of 10. The empty check is needed because `front()` on an empty vector is
  // undefined. Tests that need another span overwrite `start` and `end` afterwards.
  c.start = c.moments.empty() ? 0 : c.moments.front().tick;
  c.end = c.start + 300;
  return c;
}

// The match is exact in case and length. A wrong case, a trailing space, an empty value and an
// unset variable all fall back to "director", so the result can be used without a null check.
TEST(ReelStyle, KorReelPicksAStyleByItsWholeName) {
  struct Case {
    std::optional<std::string> value;
    std::string_view name;
  };
  for (const Case& c : {Case{"chase", "chase"}, Case{"fewer", "fewer"}, Case{"baseline", "baseline"},
                        Case{"Chase", "director"}, Case{"chase ", "director"}, Case{"", "director"},
                        Case{std::nullopt, "director"}}) {
    app::test::ScopedEnv env("KOR_REEL", c.value);
    EXPECT_EQ(reel_style_from_env()->name(), c.name) << c.value.value_or("(unset)");
  }
  EXPECT_TRUE(reel_style_by_name("director")->uses_director());
  EXPECT_FALSE(reel_style_by_name("twoshot")->uses_director());
  // Lookup by name has no fallback, unlike the environment lookup: an unknown name gives null,
  // which a caller has to check before use.
  EXPECT_EQ(reel_style_by_name("drone ")  , nullptr);
}

// The scores are 8, 9, 10, 11 and 12, so the clips at 2, 3 and 4 stay. A kept clip is cut to 120
// ticks before its first moment and 120 after its last: 700 to 1900 with moments at 1000 and 1300
// becomes 880 to 1420.
TEST(ReelStyle, TheFewerPlanKeepsTheStrongestThreeTrimmedToTheirMoments) {
  std::vector<HighlightClip> five;
  for (int i = 0; i < 5; ++i) five.push_back(clip(HighlightKind::Kill, {moment(100, HighlightKind::Kill)}, 0, 1, 8.0f + i));
  five[4].start = 700;
  five[4].end = 1900;
  five[4].moments = {moment(1000, HighlightKind::Kill), moment(1300, HighlightKind::Kill)};
  five[3].start = 0;
  // A moment at 50 lies less than 120 ticks after the start. Ticks are unsigned, so 50 - 120 would
  // wrap to a huge number; the start has to stay at 0.
  five[3].moments = {moment(50, HighlightKind::Kill)};
  const std::vector<HighlightClip> kept = fewer_plan(five);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kept[0].score, 10.0f);
  EXPECT_EQ(kept[2].start, 880u);
  EXPECT_EQ(kept[2].end, 1420u);
  EXPECT_EQ(kept[1].start, 0u);  // never grows
}

TEST(ReelStyle, TheDirectorPlanDropsTheWeakestPast55Seconds) {
  HighlightClip empty = clip(HighlightKind::Kill, {});
  // The helper makes every clip 300 ticks long. Pulling the end back to the start leaves only the
  // fixed 0.55 s that a clip costs however short it is.
  empty.end = empty.start;
  EXPECT_EQ(estimated_seconds(empty), 0.55f);
  // A clip without moments plays at 0.82: (4/60)/0.82 every four ticks.
  HighlightClip plain = clip(HighlightKind::Kill, {});
  plain.start = 0;
  plain.end = 1200;
  // 1200 ticks are 300 steps of four, so 20 s of recording, or 24.4 s at 0.82, and about 24.9 s
  // with the fixed part. Three of these come to about 75 s, still past 55, yet all three stay.
  const float each = estimated_seconds(plain);
  EXPECT_NEAR(each, 0.55f + 300.0f * (4.0f / 60.0f) / 0.82f, 1e-3f);
  std::vector<HighlightClip> four(4, plain);
  EXPECT_EQ(director_plan(four).size(), 3u);  // about 100 s: the weakest goes
  std::vector<HighlightClip> three(3, plain);
  EXPECT_EQ(director_plan(three).size(), 3u);  // never fewer than three
  // 400 ticks take about 8.7 s each, so four come to some 35 s, under the limit, and none is
  // dropped.
  plain.end = 400;
  std::vector<HighlightClip> short_four(4, plain);
  EXPECT_EQ(director_plan(short_four).size(), 4u);
}

// The dip is not symmetric about its moment. For the kill at 600 the speed is still 0.82 twelve
// ticks before, stays at the floor of 0.35 at 621 and is back to 0.82 by 648.
TEST(ReelStyle, HighlightSpeedDipsToTheKeyFloorAndTo06Elsewhere) {
  const HighlightClip kill = clip(HighlightKind::Kill, {moment(600, HighlightKind::Kill, 5.0f)});
  struct Case {
    double x, speed;
  };
  for (const Case& c : {Case{588, 0.82}, Case{500, 0.82}, Case{600, 0.35}, Case{621, 0.35}, Case{648, 0.82}})
    EXPECT_NEAR(highlight_speed(kill, c.x).first, c.speed, 1e-9) << c.x;
  const HighlightClip fall = clip(HighlightKind::Collapse,
                                  {moment(600, HighlightKind::Collapse, 9.0f), moment(700, HighlightKind::Kill, 1.0f)});
  // The floor depends on the kind: a collapse slows to 0.45, not 0.35, and holds it at least 48
  // ticks. The kill at 700 is not the key moment, so it dips only to 0.6.
  for (const Case& c : {Case{582, 0.82}, Case{600, 0.45}, Case{648, 0.45}, Case{700, 0.6}, Case{900, 0.82}})
    EXPECT_NEAR(highlight_speed(fall, c.x).first, c.speed, 1e-9) << c.x;
  // A multi-kill's key is its last death, whatever weighs most.
  HighlightClip multi = clip(HighlightKind::MultiKill, {moment(600, HighlightKind::Kill, 9.0f, 0.0f, 0),
                                                        moment(800, HighlightKind::Kill, 1.0f, 0.0f, 1)});
  EXPECT_NEAR(highlight_speed(multi, 800).first, 0.35, 1e-9);
  EXPECT_NEAR(highlight_speed(multi, 600).first, 0.6, 1e-9);
}

// Read as radians, the angles are 52 degrees for the tall and the square screen and 36 for 16:9,
// so the view does not widen further below an aspect of 1.
TEST(ReelCamera, TheDroneCameraFollowsTheRecordedCameraAndGrades) {
  EXPECT_FLOAT_EQ(DroneCamera::fov_for(0.5625f), 0.9075712f);
  EXPECT_NEAR(DroneCamera::fov_for(16.0f / 9.0f), 0.6283185f, 1e-6f);
  EXPECT_FLOAT_EQ(DroneCamera::fov_for(1.0f), 0.9075712f);
  CameraRig rig;
  EXPECT_EQ(rig.look_factors(), (std::pair{1.0f, 1.0f}));
  rig.flash = 3.0f;
  EXPECT_FLOAT_EQ(rig.look_factors().first, 0.7f);
  EXPECT_FLOAT_EQ(rig.look_factors().second, 0.1f);
  CameraRig blast;
  // The camera looks along +z. The first blast is 10 in front of the eye and the second 10 behind
  // it, at the same strength, so only the direction can explain why the second leaves the flash at
  // 2.5.
  blast.eye = Vec3{0.0f, 50.0f, 0.0f};
  blast.target = Vec3{0.0f, 50.0f, 20.0f};
  blast.shake(Vec3{0.0f, 50.0f, 10.0f}, 1.0f);
  EXPECT_FLOAT_EQ(blast.flash, 2.5f);
  EXPECT_FLOAT_EQ(blast.stress, 0.5f / 1.4f);
  blast.shake(Vec3{0.0f, 50.0f, -10.0f}, 1.0f);
  EXPECT_FLOAT_EQ(blast.flash, 2.5f);  // behind the camera: shake only
}

TEST(ReelCamera, ASpringStepMovesTowardItsGoal) {
  // The values fit an implicit, critically damped step: with 6 * 0.5 = 3 the divisor is (1 + 3)^2
  // = 16, the speed is 0.5 * 36 / 16 = 18/16, and the position moves by half of that, 9/16. Even
  // this long step does not pass the goal.
  const auto [x, v] = spring_step(0.0f, 0.0f, 1.0f, 6.0f, 0.5f);
  EXPECT_FLOAT_EQ(x, (9.0f) / 16.0f);
  EXPECT_FLOAT_EQ(v, 18.0f / 16.0f);
}

TEST(ReelTexts, KillFeedLinesAndCaptions) {
  using K = HighlightKind;
  // Each clip has a feed line, but the caption may be missing: none means that no caption is
  // shown, which differs from an empty one.
  struct Case {
    HighlightClip c;
    std::string line;
    std::optional<std::string> caption;
  };
  // Spans count 60 ticks a second: 1000 to 1150 is 2.5 s. Metres round half up, so 40.5 gives 41,
  // and a negative distance shows as 0. Between two kills of equal weight the later gives the
  // distance, hence 9 m. A close call takes 1.3 although the other moment weighs more. A kick
  // among the moments changes the caption of a sinking, even when it is listed second.
  const std::vector<Case> cases = {
      {clip(K::MultiKill, {moment(1000, K::Kill, 1, 0, 1), moment(1150, K::Kill, 1, 0, 1)}, 4), "4 targets in seconds",
       "4 in 2.5 s"},
      {clip(K::MultiKill, {moment(1000, K::Kill, 1, 0, 1)}, 3), "Triple kill", "3 in 0.0 s"},
      {clip(K::MultiKill, {moment(1000, K::Kill, 1, 0, 1)}, 2), "Double kill", "2 in 0.0 s"},
      {clip(K::Kill, {moment(10, K::Kill, 1, 41.5f)}), "Target down", "42 m away"},
      {clip(K::Kill, {moment(10, K::Kill, 1, 40.5f)}), "Target down", "41 m away"},
      {clip(K::Kill, {moment(10, K::Kill, 1, -3.0f)}), "Target down", "0 m away"},
      {clip(K::Kill, {moment(10, K::Kill, 2, 5.0f), moment(20, K::Kill, 2, 9.0f)}), "Target down", "9 m away"},
      {clip(K::Kick, {moment(10, K::Kick, 1, 12.4f)}), "Kicked away", std::nullopt},
      {clip(K::Kick, {moment(10, K::Kick, 1, 12.4f)}, 1), "Kicked to pieces", "12 m away"},
      {clip(K::Sank, {moment(10, K::Sank, 2, 30.0f), moment(5, K::Kick, 1)}), "Through the ice", "Kicked into the lake"},
      {clip(K::Sank, {moment(10, K::Sank, 2, 30.0f)}), "Through the ice", "30 m away"},
      {clip(K::CloseCall, {moment(10, K::CloseCall, 2, 2.25f), moment(20, K::CloseCall, 1, 1.3f)}), "Close call",
       "Missed by 1.3 m"},
      {clip(K::CarChain, {moment(10, K::CarChain, 2, 17.0f)}, 0, 1), "Car bomb", "17 m away"},
      {clip(K::CarChain, {moment(10, K::CarChain, 2), moment(100, K::CarChain, 2)}, 0, 3), "Chain reaction · 3 cars",
       "3 in 1.5 s"},
      {clip(K::Collapse, {moment(10, K::Collapse, 2, 8.0f)}, 2), "Brought the building down", "2 enemies down"},
      {clip(K::Collapse, {moment(10, K::Collapse, 2, 8.0f)}, 1), "Brought the building down", "1 enemy down"},
      {clip(K::Dodge, {moment(10, K::Dodge)}), "Salvo dodged", std::nullopt},
      {clip(K::Stomp, {moment(10, K::Stomp, 1, 3.0f)}, 1), "Stomp dodged, brawler down", "Missed by 3.0 m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(reel::kill_feed_line(c.c), c.line);
    EXPECT_EQ(reel::caption(c.c), c.caption) << c.line;
  }
  // Without moments there is no distance or span to tell, so the caption is none.
  EXPECT_EQ(reel::caption(clip(K::Kill, {})), std::nullopt);
  // The printed name need not equal the enumerator's: `Spotter` prints as "SpotterDown". The
  // player's log line carries these names.
  EXPECT_EQ(kind_name(K::Spotter), "SpotterDown");
  EXPECT_EQ(kind_name(K::TearFree), "TearFree");
}

}  // namespace
}  // namespace kor::replay

namespace kor::hud {
namespace {

// On a screen 1000 wide a short tap left of 300 gives {2, 0}, and one at 300 or beyond gives {1,
// 0}. A drag of (60, 100) is steep enough to count as a swipe, while (70, 100) is not and gives no
// action.
TEST(ReelOverlay, ThePressMachineTellsTapsSwipesAndHolds) {
  const ui::Rect screen{0, 0, 1000, 500};
  struct Case {
    ui::Vec2 from, to;
    double held;
    std::optional<ReelAction> action;
  };
  const auto none = [](ui::Vec2) { return false; };
  for (const Case& c : {Case{{100, 200}, {102, 201}, 0.1, ReelAction{2, 0}}, Case{{300, 200}, {300, 200}, 0.1, ReelAction{1, 0}},
                        Case{{299, 200}, {299, 200}, 0.1, ReelAction{2, 0}}, Case{{500, 100}, {560, 200}, 0.3, ReelAction{0, 0}},
                        Case{{500, 100}, {570, 200}, 0.3, std::nullopt}, Case{{500, 100}, {500, 110}, 0.6, std::nullopt}}) {
    ReelPress press;
    // Each case takes three frames: the press at time 1.0, a frame still held at the new place,
    // and the release there. The state is 0 while a press on the picture lasts and 2 after its
    // release, whether or not an action came of it.
    PressOutcome o = press_step(press, {c.from, true, false, true, 1.0}, screen, false, none);
    EXPECT_EQ(press.state, 0);
    o = press_step(press, {c.to, false, false, true, 1.0 + c.held}, screen, false, none);
    // A hold needs both 0.25 s and less than 24 points of travel. The last case, 0.6 s and 10
    // points, is a hold and so does not tap on release; the 0.3 s drags move too far to be one.
    EXPECT_EQ(o.hold, c.held >= 0.25 && glm::length(glm::vec2{c.to.x - c.from.x, c.to.y - c.from.y}) < 24.0f);
    o = press_step(press, {c.to, false, true, false, 1.0 + c.held}, screen, false, none);
    EXPECT_EQ(o.action, c.action) << c.from.x << "," << c.from.y << " -> " << c.to.x << "," << c.to.y;
    EXPECT_EQ(press.state, 2);
  }
  // A press on a control never taps.
  ReelPress press;
  (void)press_step(press, {ui::Vec2{900, 30}, true, false, true, 0.0}, screen, false, [](ui::Vec2) { return true; });
  // State 1 marks a press that began on a control. The release after 0.1 s would be a tap on the
  // picture, but here it must yield nothing, or a button would also change the highlight.
  EXPECT_EQ(press.state, 1);
  EXPECT_FALSE(press_step(press, {ui::Vec2{900, 30}, false, true, false, 0.1}, screen, false, [](ui::Vec2) { return true; })
                   .action.has_value());
}

// At 2.39 to 1 no bar is needed; 16:9 gets bars of about 0.128 of the height. A portrait screen
// has its own fixed 0.075, since the same formula would give about 0.38. The clock drops fractions
// of a second and stops at zero for negative times.
TEST(ReelOverlay, LetterboxClockAndHeadlineSizes) {
  EXPECT_EQ(letterbox_fraction(2390, 1000), 0.0f);
  EXPECT_NEAR(letterbox_fraction(1600, 900), (1.0f - (16.0f / 9.0f) / 2.39f) * 0.5f, 1e-6f);
  EXPECT_EQ(letterbox_fraction(900, 1600), 0.075f);
  EXPECT_EQ(run_clock(83.7f), "1:23");
  EXPECT_EQ(run_clock(59.9f), "0:59");
  EXPECT_EQ(run_clock(600.0f), "10:00");
  EXPECT_EQ(run_clock(-4.0f), "0:00");
  EXPECT_EQ(headline_size(true, 19), 16.0f);
  EXPECT_EQ(headline_size(true, 18), 20.0f);
  EXPECT_EQ(headline_size(false, 40), 28.0f);
}

// On a narrow screen the headline's size goes by its characters: a German or Japanese line short
// in characters but long in bytes is drawn at 20 points, as an English one of its length is.
TEST(ReelOverlay, ANarrowHeadlineCountsCharactersNotBytes) {
  app::test::fresh_data_base();
  auto made = game::make_game(Map::Valley);
  // This has to stop the test: `g` refers into `made`, and dereferencing a failed result is
  // undefined.
  ASSERT_TRUE(made) << made.error().message;
  game::Game& g = **made;
  using K = HighlightKind;
  struct Case {
    lang::Lang lang;
    HighlightClip shot;
    float size;
  };
  // The German line sits right at the limit of 18 characters, so counting its 19 bytes would
  // shrink it to 16 points. The English line has 25 characters and is meant to shrink.
  const Case cases[] = {
      {lang::Lang::De, replay::clip(K::Kick, {replay::moment(10, K::Kick, 1, 12.4f)}, 1), 20.0f},  // 18 characters, 19 bytes
      {lang::Lang::Ja, replay::clip(K::Sank, {replay::moment(10, K::Sank, 2, 30.0f)}), 20.0f},     // 7 characters, 21 bytes
      {lang::Lang::En, replay::clip(K::Collapse, {replay::moment(10, K::Collapse, 2, 8.0f)}, 2), 16.0f},
  };
  ui::Ui ui;
  ui::Context& ctx = ui.context();
  for (const Case& c : cases) {
    // The language is set before the expected headline is composed and before the overlay paints,
    // so that both texts are in the same language and can be compared.
    lang::set_current(c.lang);
    fonts::ensure_for_language(ctx);
    g.reel.emplace(replay::reel_style_by_name("drone"), std::vector<HighlightClip>{c.shot}, 1);
    // No step runs here to load the shot, so the phase is set by hand.
    g.reel->phase = replay::Phase::Playing;
    const std::string headline = lang::upper(reel::kill_feed_line(c.shot));
    ctx.record_painting(true);
    ui.begin_frame(400.0f, 700.0f, 1.0f, 1.0);
    (void)reel_overlay(ctx, g, ReelInput{});
    const std::vector<const ui::Shape*> painted = ctx.recorded();
    const auto shape = std::find_if(painted.begin(), painted.end(), [&](const ui::Shape* s) {
      return s->kind == ui::Shape::Kind::Text && s->text == headline;
    });
    ui.end_frame();
    // The search returns the end iterator when no text shape equals the headline, so this must
    // stop the test before the shape is dereferenced.
    ASSERT_NE(shape, painted.end()) << headline;
    EXPECT_EQ((*shape)->font.size, c.size) << headline;
    EXPECT_EQ((*shape)->font, display_font(c.size)) << "the headline is in the display family";
  }
  // The current language outlives this test, and others compare English lines.
  lang::set_current(lang::Lang::En);
  g.reel.reset();
}

// A press on the picture is kept under "reel-press" while the button is held, as the pointer
// reads it, and is gone with its release, which taps forward.
TEST(ReelOverlay, APressOnThePictureIsKeptUntilItsRelease) {
  app::test::fresh_data_base();
  auto made = game::make_game(Map::Valley);
  ASSERT_TRUE(made) << made.error().message;
  game::Game& g = **made;
  using K = HighlightKind;
  const HighlightClip shot = replay::clip(K::Kick, {replay::moment(10, K::Kick, 1, 12.4f)}, 1);
  g.reel.emplace(replay::reel_style_by_name("drone"), std::vector<HighlightClip>{shot}, 1);
  g.reel->phase = replay::Phase::Playing;
  ui::Ui ui;
  ui::Context& ctx = ui.context();
  fonts::ensure_for_language(ctx);
  const ui::Id id("reel-press");
  const ui::Vec2 at{480, 300};
  // An empty `button` sends no event before the frame, so the middle step shows what a button that
  // simply stays down reads as: `down` is true, while `pressed` and `released` are each true in
  // one frame only.
  struct Step {
    std::optional<bool> button;  // pressed or released before the frame
    bool pressed, released, down;
    bool kept;
    ReelAction action;
  };
  const Step steps[] = {
      {true, true, false, true, true, kNoReelAction},
      {std::nullopt, false, false, true, true, kNoReelAction},
      {false, false, true, false, false, ReelAction{1, 0}},
  };
  // The cursor is placed once and keeps its place over all three frames. At 480 of 960 it is right
  // of the first 30 percent, so the release taps forward.
  ui.on_cursor(at.x, at.y);
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& s = steps[i];
    SCOPED_TRACE(i);
    if (s.button) ui.on_button(0, *s.button);
    ui.begin_frame(960.0f, 540.0f, 1.0f, 1.0 / 60.0);
    const ReelAction action = reel_overlay(ctx, g, ReelInput{});
    const ReelPointer pointer = reel_hover(ctx);
    ui.end_frame();
    EXPECT_EQ(pointer.pressed, s.pressed);
    EXPECT_EQ(pointer.released, s.released);
    EXPECT_EQ(pointer.down, s.down);
    ASSERT_TRUE(pointer.pos);
    EXPECT_EQ(*pointer.pos, at);
    // Read after the frame has ended, so it shows what is carried over to the next one. Nothing
    // may remain after the release, or the next press would start from old data.
    const std::optional<ReelPress> kept = reel_state(ctx, id);
    ASSERT_EQ(kept.has_value(), s.kept);
    if (kept) {
      EXPECT_EQ(kept->state, 0) << "on the picture, not on a control";
      EXPECT_EQ(kept->start, at);
    }
    EXPECT_EQ(action, s.action);
  }
  g.reel.reset();

  // The pair over one type: stored and read back, removed with none, and nothing read under an id
  // that holds another type.
  const ReelPress press{{1, 2}, {3, 4}, 5.0, 1};
  reel_press(ctx, id, press);
  ASSERT_TRUE(reel_state(ctx, id));
  EXPECT_EQ(reel_state(ctx, id)->last, (ui::Vec2{3, 4}));
  EXPECT_EQ(reel_state(ctx, id)->start_time, 5.0);
  reel_press(ctx, id, std::nullopt);
  EXPECT_FALSE(reel_state(ctx, id));
  ui::store_temp(ctx, id, 7);
  EXPECT_FALSE(reel_state(ctx, id));
}

}  // namespace
}  // namespace kor::hud
