// The painting kit, the HUD painters and placement searches, the glyphs and the choice card on
// the recording painter: exact geometry and text runs, with the real fonts' metrics.
#include <gtest/gtest.h>

#include <cmath>

#include "app/lang/lang.h"
#include "app/ui/choice_card.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/glyphs.h"
#include "app/ui/hud_paint.h"
#include "app/ui/kit.h"
#include "app/ui/recording.h"
#include "app/ui/reel_vote.h"
#include "app/ui/ui.h"
#include "app/ui/text_layout.h"

namespace kor::ui {
namespace {

// Paints into a recorder and compares the shapes it kept, by index, with geometry worked out by
// hand, so the order of painting is part of what is checked. The fixture installs the real fonts
// first, because the expected widths come from the same text layout that the painters use. The
// placement searches are plain functions, checked with tables of input and result and no fixture.
// The vote buttons at the end run through a whole Ui with queued pointer input. A test that paints
// more than once clears the recorder in between, or its indexes would still point at the earlier
// shapes.
class Painters : public ::testing::Test {
 protected:
  void SetUp() override { fonts::install(ctx); }
  void TearDown() override {
    lang::set_current(lang::Lang::En);
    lang::set_fonts_language(lang::kNoFonts);
  }
  // Measures with the layout itself, which counts the spacing after the last letter too; callers
  // subtract one spacing where the painted box leaves it out.
  float width(std::string_view text, Font f, float spacing) {
    return ctx.text().layout(TextJob::single(std::string(text), f, kText, spacing))->rect.width();
  }
  Context ctx;
  // Must stay below ctx: members are built in the order they are declared, and this one takes the
  // address of the context's text layout.
  RecordingPainter p{&ctx.text()};
};

TEST_F(Painters, AnchoredTextLeavesOutTheLastSpacingAndCutsItForCjk) {
  struct Case {
    Anchor anchor;
    float dx, dy;  // of the box's size
  };
  // The offsets are fractions of the text box: centred at x = 100, a box 60 wide would start at
  // 100 - 0.5 * 60 = 70.
  const Case cases[] = {{kLeftTop, 0, 0}, {kCenter, -0.5f, -0.5f}, {kRightBottom, -1, -1}, {kLeftCenter, 0, -0.5f}};
  for (const Case& c : cases) {
    p.shapes.clear();
    const Rect r = paint_text(p, 100, 50, c.anchor, "RESUME", bold(15), 2.0f, kAccent);
    const float w = width("RESUME", bold(15), 2.0f) - 2.0f, h = ctx.text().row_height(bold(15));
    EXPECT_FLOAT_EQ(r.width(), w);
    EXPECT_FLOAT_EQ(r.min_x, 100 + c.dx * w);
    EXPECT_FLOAT_EQ(r.min_y, 50 + c.dy * h);
    ASSERT_EQ(p.texts().size(), 1u);
    EXPECT_EQ(p.texts()[0]->a, r.min());
    EXPECT_EQ(p.texts()[0]->spacing, 2.0f);
  }
  // One kana anywhere: 0.15 of the spacing, and only that is left out of the width.
  lang::set_current(lang::Lang::Ja);
  // SetUp installed the fonts for English, so they are installed again after the switch, before
  // any kana is measured.
  fonts::install(ctx);
  p.shapes.clear();
  const Rect r = paint_text(p, 0, 0, kLeftTop, "Aあ", bold(15), 2.0f, kAccent);
  EXPECT_FLOAT_EQ(p.texts()[0]->spacing, 0.3f);
  EXPECT_FLOAT_EQ(r.width(), width("Aあ", bold(15), 0.3f) - 0.3f);
}

TEST_F(Painters, AButtonGrowsToItsLabelEquallyToBothSides) {
  Rect narrow{100, 10, 110, 40};
  const Rect label = paint_button(p, narrow, "OPTIONS", true, 15);
  // The label without spacing, one point for each of the seven letters, and 0.9 * 15 = 13.5 points
  // of padding.
  const float need = width("OPTIONS", bold(15), 0) + 7 * 1.0f + 0.9f * 15;
  EXPECT_FLOAT_EQ(narrow.width(), need);
  // The rect is passed in and widened in place; the centre stays at (100 + 110) / 2 = 105, so both
  // sides grow by the same amount.
  EXPECT_FLOAT_EQ(narrow.center().x, 105);
  ASSERT_EQ(p.shapes.size(), 4u);
  EXPECT_EQ(p.shapes[0].rect, narrow.translated({0, 3}));  // shadow
  EXPECT_EQ(p.shapes[0].fill, scale(kAccent, 0.35f));
  EXPECT_EQ(p.shapes[1].fill, kHighlightFill);
  EXPECT_EQ(p.shapes[2].stroke, (Stroke{1.2f, kAccent}));
  EXPECT_EQ(p.shapes[2].place, StrokePlace::Inside);
  EXPECT_EQ(p.shapes[3].fill, kAccent);
  EXPECT_NEAR(label.center().x, 105.5f, 1e-3f);
  // A rect that already has room for its label comes back unchanged.
  Rect wide{0, 0, 400, 30};
  paint_button(p, wide, "OK", false, 15);
  EXPECT_EQ(wide, (Rect{0, 0, 400, 30}));
}

TEST_F(Painters, AFadedListRowKeepsItsBodyAndLosesTheRest) {
  paint_list_row(p, {0, 0, 240, 30}, "SOUND", 6, false, 0.0f);
  ASSERT_GE(p.shapes.size(), 3u);
  EXPECT_EQ(p.shapes[0].fill, kRowFill);
  EXPECT_TRUE(p.shapes[1].stroke.color.transparent());
  for (std::size_t i = 2; i < p.shapes.size(); ++i) {
    const Shape& s = p.shapes[i];
    EXPECT_TRUE(s.fill.transparent() && s.stroke.color.transparent()) << "shape " << i;
  }
  // The pictogram and label group is centred: the speaker's path starts at the group's left.
  p.shapes.clear();
  paint_list_row(p, {0, 0, 240, 30}, "SOUND", 6, true, 1.0f);
  // Pictogram 11, gap 8, then the label without its last spacing; the row is 240 wide, so the
  // group is centred on x = 120.
  const float group = 11 + 8 + width("SOUND", bold(12.5f), 2.0f) - 2;
  EXPECT_NEAR(p.shapes[2].points.front().x, 120 - group * 0.5f, 1e-3f);
  // The pictogram is 11 high and centred on y = 15, so its top is at 9.5 and the path starts at
  // 9.5 + 3.85 = 13.35.
  EXPECT_NEAR(p.shapes[2].points.front().y, 15 - 5.5f + 0.35f * 11, 1e-3f);
  EXPECT_FLOAT_EQ(list_row_width(p, "SOUND"), width("SOUND", bold(12.5f), 2.0f) + 45);
}

TEST_F(Painters, TheGaugeMarkerSweepsRightAndStartsAgainEveryTwelveSeconds) {
  struct Case {
    double time;
    float x;
  };
  // The sweep slows down as it goes: half way through the twelve seconds the marker is already at
  // 10 + 100 * 0.950 = 105.0, not at 60, and at 12 it is back at the left end.
  const Case cases[] = {{0, 10}, {12, 10}, {6, 10 + 100 * static_cast<float>(1 - std::exp(-3.0))}};
  for (const Case& c : cases) {
    p.shapes.clear();
    paint_gauge_scale(p, 10, 110, 50, c.time);
    ASSERT_EQ(p.shapes.size(), 27u);
    // The marker is painted last, over the scale, so it is found at the back of the list.
    EXPECT_NEAR(p.shapes.back().a.x, c.x, 1e-3f) << c.time;
    EXPECT_EQ(p.shapes.back().stroke, (Stroke{2, kAccent}));
    EXPECT_EQ(p.shapes[1].b, (Vec2{10, 50}));  // the first tick at the left, 6 high
    EXPECT_EQ(p.shapes[1].a, (Vec2{10, 44}));
  }
}

TEST(HudPlacement, SubtractRectKeepsTheBandsOutsideTheHole) {
  const Rect r{0, 0, 100, 50};
  struct Case {
    Rect hole;
    std::vector<Rect> bands;
  };
  // Bands come in the order top, bottom, left, right, and empty ones are left out. Top and bottom
  // take the full width, the sides only the height of the hole, so nothing overlaps: in the third
  // case 2000 + 2000 + 400 + 400 and the hole's 200 make up the whole 5000.
  const std::vector<Case> cases = {
      {{-10, -10, 110, 60}, {}},                                          // covers it all
      {{200, 0, 300, 50}, {r}},                                           // apart
      {{40, 20, 60, 30}, {{0, 0, 100, 20}, {0, 30, 100, 50}, {0, 20, 40, 30}, {60, 20, 100, 30}}},
      {{100, 0, 150, 50}, {{0, 0, 100, 50}}},                             // touching the right edge
      {{-5, 40, 105, 80}, {{0, 0, 100, 40}}},                             // over the bottom
  };
  for (const Case& c : cases) EXPECT_EQ(hud::subtract_rect(r, c.hole), c.bands);
}

TEST(HudPlacement, PlaceLabelSlidesAlongTheAxisAroundWhatItMustAvoid) {
  const Rect bounds{0, 0, 400, 300};
  struct Case {
    Vec2 anchor;
    std::vector<Rect> avoid;
    std::optional<hud::Placed> want;
  };
  // Tries lie 6 apart on both sides of the anchor, and side 1 is along the axis, 2 against it. In
  // the second case 206 is blocked, and so are 194, 188, 182 and 176 on the left; 170 is the first
  // free one, while the right would only be free at 248.
  const std::vector<Case> cases = {
      {{200, 10}, {}, hud::Placed{{206, 10}, 1}},                   // starts at i0 even when clear
      {{200, 10}, {{190, 0, 230, 20}}, hud::Placed{{170, 10}, 2}},  // blocked from 174 to 246: the left side is nearer
      {{398, 10}, {{380, 0, 390, 20}}, hud::Placed{{362, 10}, 2}},  // the right side leaves the bounds
      {{200, 10}, {{0, 0, 400, 20}}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(hud::place_label(1, 80, c.anchor, {1, 0}, bounds, c.avoid), c.want)
        << c.anchor.x << " " << c.avoid.size();
}

TEST(HudPlacement, FreeRowFindsTheFirstRowThatTouchesNothing) {
  struct Case {
    float y_pref, top, bottom;
    std::vector<Rect> placed;
    std::optional<hud::Placed> want;
  };
  const Vec2 box{40, 10};
  // Rows are tried 3 apart, and the limits hold for the row's centre: y = 100 is accepted with top
  // = 100 although the box begins at 95. The box is 10 high, so a rect from 90 to 110 blocks
  // centres from 85 to 115, both included. That leaves 82 going up (side 1) or 118 going down
  // (side 2).
  const std::vector<Case> cases = {
      {100, 100, 300, {}, hud::Placed{{200, 100}, 1}},                      // free at once: i = 0, side 1
      {100, 100, 300, {{150, 90, 250, 110}}, hud::Placed{{200, 118}, 2}},   // edges that touch overlap: 115 is not free
      {100, 0, 300, {{150, 90, 250, 110}}, hud::Placed{{200, 82}, 1}},      // upwards first when allowed (85 touches)
      {100, 100, 120, {{0, 0, 400, 400}}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(hud::free_row(0, 400, 200, c.y_pref, box, c.top, c.bottom, c.placed), c.want);
}

TEST_F(Painters, OutlinedTextIsFourShadowsThenTheText) {
  const Rect r = hud::outlined_text(p, {50, 20}, kCenter, "REC", bold(14), kText, 0);
  const auto texts = p.texts();
  ASSERT_EQ(texts.size(), 5u);
  const Vec2 offsets[4] = {{0, 1}, {1, 0}, {-1, 0}, {0, -1}};
  // The shadows are recorded before the text, so the text lies on top, and the returned rect is
  // that of the text alone, not widened by them.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(texts[i]->fill, (Color{0, 0, 0, 0}));
    EXPECT_EQ(texts[i]->rect.min(), r.min() + offsets[i]);
  }
  EXPECT_EQ(texts[4]->rect.min(), r.min());
  EXPECT_EQ(texts[4]->fill, kText);
  p.shapes.clear();
  hud::paint_marker(p, 10, 10, true);
  ASSERT_EQ(p.shapes.size(), 11u);
  EXPECT_EQ(p.shapes[0].stroke, (Stroke{3.5f, {0, 0, 0, 90}}));
  EXPECT_EQ(p.shapes[2].a, (Vec2{22, 10}));  // the right tick first
  EXPECT_EQ(p.shapes[10].fill, hud::kTeal);
  // Seconds are rounded up: 4.2 left reads as 5, where rounding to the nearest would give 4.
  EXPECT_EQ(hud::wave_timer(3, 5, 4.2), "Wave 3/5 in 5 s");
}

TEST_F(Painters, KindGlyphsAndThumbs) {
  hud::kind_glyph(p, 0, 0, 0, 6, kText);
  EXPECT_TRUE(p.shapes.empty()) << "a standard bot has no glyph";
  hud::kind_glyph(p, 10, 20, 2, 10, kText);
  ASSERT_EQ(p.shapes.size(), 4u);  // the lob twice, the circle twice
  const auto& lob = p.shapes[1].points;
  // Nine points make eight segments, so index 4 is the middle of the curve, with x half way
  // between 0 and 16.
  ASSERT_EQ(lob.size(), 9u);
  EXPECT_EQ(lob.front(), (Vec2{0, 26}));
  EXPECT_NEAR(lob[4].x, 8, 1e-4f);
  EXPECT_NEAR(lob[4].y, 16.5f, 1e-4f);
  EXPECT_NEAR(lob.back().x, 16, 1e-4f);
  // Each line is painted twice, a dark one of 2.2 under the coloured one of 1.6, which leaves an
  // edge of 0.3 on either side.
  EXPECT_EQ(p.shapes[0].stroke, (Stroke{2.2f, {0, 0, 0, 110}}));
  EXPECT_EQ(p.shapes[1].stroke, (Stroke{1.6f, kText}));
  // The down thumb is the up thumb mirrored about the centre line.
  RecordingPainter up(nullptr), down(nullptr);
  thumb_glyph(up, 50, 50, 10, true, kText);
  thumb_glyph(down, 50, 50, 10, false, kText);
  ASSERT_EQ(up.shapes.size(), down.shapes.size());
  for (std::size_t i = 0; i < up.shapes.size(); ++i) {
    const Shape &u = up.shapes[i], &d = down.shapes[i];
    if (u.kind == Shape::Kind::Rect) {
      // Mirroring about y = 50 turns y into 100 - y, which swaps top and bottom, so the upper edge
      // of one is compared with the lower edge of the other.
      EXPECT_NEAR(u.rect.min_y, 100 - d.rect.max_y, 1e-4f);
    }
    for (std::size_t k = 0; k < u.points.size(); ++k) EXPECT_NEAR(u.points[k].y, 100 - d.points[k].y, 1e-4f);
    if (u.kind == Shape::Kind::Line) {
      EXPECT_NEAR(u.a.y, 100 - d.a.y, 1e-4f);
    }
  }
}

TEST_F(Painters, AChoiceCardFitsItsTitleAndShowsTheBadge) {
  // Too wide: shrinks until it fits the card less 24, even below 14 points.
  const Rect card{0, 0, 120, 60};
  garage::choice_card(p, card, "VERY LONG TITLE HERE", "", false, true, 1.0f, 1.0f);
  const auto texts = p.texts();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_LT(texts[0]->font.size, 14.0f);
  // The size shrinks in proportion from 16 to fit 120 - 24 = 96: a title measuring 192 at 16
  // points would be set at 8.
  EXPECT_FLOAT_EQ(texts[0]->font.size, 16 * 96 / width("VERY LONG TITLE HERE", bold(16), 2.2f));
  EXPECT_EQ(texts[0]->fill, kText);                 // current alone keeps the title white
  EXPECT_EQ(p.shapes[0].fill, black(150));
  EXPECT_EQ(p.shapes[1].stroke.color, kAccent);      // but lights the edge
  EXPECT_EQ(texts[1]->text, "CURRENT");
  EXPECT_EQ(texts[1]->fill, kBadgeInk);
  EXPECT_NEAR(texts[0]->rect.center().y, 30, 1e-3f);  // no subtitle: centred
  // Fade 0: everything transparent but the badge's ink.
  p.shapes.clear();
  garage::choice_card(p, card, "ON", "sub", true, true, 1.0f, 0.0f);
  for (const Shape& s : p.shapes) {
    if (s.kind == Shape::Kind::Text && s.text == "CURRENT") {
      EXPECT_EQ(s.fill, kBadgeInk);
    } else {
      EXPECT_TRUE(s.fill.transparent() && s.stroke.color.transparent());
    }
  }
}

}  // namespace
}  // namespace kor::ui

namespace kor::hud {
namespace {

// A vote of 0 counts as down and 1 as up, and an index past the end of the list counts as up. The
// buttons are then clicked through real frames, and the action is kept outside the frame function
// so that it can be read after the last one.
TEST(ReelVote, TheArrowFollowsTheShotsVoteAndTheSecondButtonVotesDown) {
  ui::Ui ui;
  std::optional<std::pair<std::uint8_t, std::uint8_t>> action;
  const std::int8_t votes[] = {0, 1};
  EXPECT_FALSE(vote_shows_up(votes, 0));
  EXPECT_TRUE(vote_shows_up(votes, 1));
  EXPECT_TRUE(vote_shows_up(votes, 7)) << "a shot beyond the list shows up";
  // The buttons: a click on the second votes down.
  auto frame = [&] {
    ui.begin_frame(320, 180, 1, 1.0 / 60);
    ui::Area area(ui.context(), "reel-vote", ui::Order::Foreground, {10, 10});
    reel_area(area, {std::nullopt, votes, 0, false, 1.0f, 30}, action);
    ui.end_frame();
  };
  frame();
  // The middle of the second button: the area's left edge 10, the first button 30, the gap 6 and
  // half a button 15 give x = 61.
  ui.on_cursor(10 + 30 + 6 + 15, 25);
  ui.on_button(0, true);
  ui.on_button(0, false);
  // Press and release were queued together, so the first frame takes the press and the second one
  // reports the click.
  frame();
  frame();
  ASSERT_TRUE(action);
  EXPECT_EQ(*action, (std::pair<std::uint8_t, std::uint8_t>{5, 0}));
}

}  // namespace
}  // namespace kor::hud
