// The viewfinder frame on the recording painter: the gates, the brackets and their margins, the
// REC line and its timecode, the battery gauge, the position lines and what a pause or a tutorial
// leaves out.
#include <cmath>

#include "hud_support.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

using test::Painted;

// One game, built at the first call and shared by the tests of this binary. A test that pauses it,
// ends its run or gives it a tutorial has to undo that; the clock is set anew by the tests that
// depend on it.
game::Game& valley() {
  static std::unique_ptr<game::Game> g = test::run_on(Map::Valley);
  return *g;
}

// The lines come in paint order, which the tests index by. The pointers lead into p.shapes, so the
// Painted must outlive the result.
std::vector<const ui::Shape*> lines(const Painted& p, ui::Color c) {
  std::vector<const ui::Shape*> out;
  for (const ui::Shape& s : p.shapes)
    if (s.kind == ui::Shape::Kind::Line && s.stroke.color == c) out.push_back(&s);
  return out;
}

TEST(HudFrame, TheTimecodeCountsThirtyFramesASecond) {
  struct Case {
    double clock;
    const char* text;
  };
  // 3725.5 s is 1 h, 2 min, 5 s and 0.5 * 30 = 15 frames. Frames are cut, not rounded: 0.999 * 30
  // = 29.97 gives 29. A negative clock reads as zero, and the hours may grow past two digits.
  const Case cases[] = {{0, "00:00:00:00"},     {3725.5, "01:02:05:15"}, {59.999, "00:00:59:29"},
                        {360000, "100:00:00:00"}, {-5, "00:00:00:00"},    {1e12, "277777777:15:15:15"}};
  for (const Case& c : cases) EXPECT_EQ(timecode(c.clock), c.text) << c.clock;
}

TEST(HudFrame, BracketsKeepTheirMarginsAndLargerInsetsMoveThemIn) {
  game::Game& g = valley();
  struct Case {
    std::array<float, 4> insets;
    float left, top, right, bottom;
  };
  // On each side the larger of margin and inset counts. Insets of 10, 5, 21 and 17 are below the
  // margins of 22 and 18 and change nothing; 50 on the right gives 960 - 50 = 910.
  const Case cases[] = {{{0, 0, 0, 0}, 22, 18, 938, 522},
                        {{10, 5, 21, 17}, 22, 18, 938, 522},
                        {{40, 30, 50, 60}, 40, 30, 910, 480}};
  for (const Case& c : cases) {
    HudInput in;
    in.safe_insets = c.insets;
    const Painted p = test::paint_hud(g, in);
    const auto brackets = lines(p, {190, 197, 198, 204});
    // Two arms for each of the four corners; the indices below rely on the top-left pair being
    // painted first and the bottom-right upright last.
    ASSERT_EQ(brackets.size(), 8u);
    EXPECT_EQ(brackets[0]->a, (ui::Vec2{c.left, c.top}));
    EXPECT_EQ(brackets[0]->b, (ui::Vec2{c.left + 26, c.top}));
    EXPECT_EQ(brackets[1]->b, (ui::Vec2{c.left, c.top + 26}));
    EXPECT_EQ(brackets[7]->a, (ui::Vec2{c.right, c.bottom}));
    EXPECT_EQ(brackets[7]->b, (ui::Vec2{c.right, c.bottom - 26}));
    for (const ui::Shape* b : brackets) EXPECT_EQ(b->stroke.width, 1.5f);
  }
}

TEST(HudFrame, TheRecLineBlinksAndItsTextsSitOnTheTopLine) {
  game::Game& g = valley();
  struct Case {
    double clock;
    bool dot;
    ui::Rect screen;
    float fs, ox;
  };
  // The dot shows at fractions .2 and .49 and is gone at .5, while the texts stay. The 639-wide
  // screen takes the smaller font and offset.
  const Case cases[] = {{3725.2, true, test::screen(), 14, 38},
                        {3725.5, false, test::screen(), 14, 38},
                        {10.49, true, {0, 0, 639, 360}, 12, 28}};
  for (const Case& c : cases) {
    g.rec_clock = c.clock;
    HudInput in;
    const Painted p = test::paint_hud(g, in, c.screen);
    // The middle of the top line: 36.4 for a font of 14, 35.2 for 12.
    const float y0 = 18 + 10 + 0.6f * c.fs;
    bool dot = false;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Circle && s.fill == ui::Color{255, 59, 59, 255}) {
        dot = true;
        EXPECT_EQ(s.a, (ui::Vec2{22 + c.ox + 5, y0}));
        EXPECT_EQ(s.radius, 5);
      }
    EXPECT_EQ(dot, c.dot) << c.clock;
    const ui::Shape* rec = p.text("REC");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->font, ui::bold(c.fs));
    EXPECT_FLOAT_EQ(rec->rect.min_x, 22 + c.ox + 16);
    EXPECT_NEAR(rec->rect.center().y, y0, 0.01f);
    const ui::Shape* tc = p.text(timecode(c.clock));
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->font, ui::proportional(c.fs));
    EXPECT_NEAR(tc->rect.min_x - rec->rect.max_x, 14, 0.01f);
  }
}

TEST(HudFrame, TheBatteryGaugeFadesAMadeUpBatteryAndShowsARealOne) {
  game::Game& g = valley();
  constexpr ui::Color white{238, 246, 247, 255}, red{255, 107, 94, 255};
  struct Case {
    double clock;
    std::uint8_t state;
    float level;
    bool touch;
    const char* text;  // none: not drawn
    ui::Color color;
    bool bolt;
  };
  // With an unknown state the charge is made up: 87 less one for every 40 s, and no lower than 12.
  // At 2900 s it is 14.5, which is written as 15 but already red, so the colour goes by the
  // unrounded value. Charging keeps a low level white and adds the bolt. With touch controls, of
  // these cases only the low, discharging battery is drawn.
  const Case cases[] = {
      {0, kBatteryUnknown, 0, false, "87 %", white, false},
      {40, kBatteryUnknown, 0, false, "86 %", white, false},
      {2880, kBatteryUnknown, 0, false, "15 %", white, false},
      {2900, kBatteryUnknown, 0, false, "15 %", red, false},
      {3000, kBatteryUnknown, 0, false, "12 %", red, false},
      {9000, kBatteryUnknown, 0, false, "12 %", red, false},
      {0, kBatteryDischarging, 0.55f, false, "55 %", white, false},
      {0, kBatteryDischarging, 0.1f, false, "10 %", red, false},
      {0, kBatteryCharging, 0.1f, false, "10 %", white, true},
      {0, kBatteryDischarging, 0.19f, true, "19 %", white, false},
      {0, kBatteryCharging, 0.1f, true, nullptr, white, false},
      {0, kBatteryDischarging, 0.5f, true, nullptr, white, false},
      {0, kBatteryUnknown, 0, true, nullptr, white, false},
  };
  for (const Case& c : cases) {
    g.rec_clock = c.clock;
    HudInput in;
    in.battery_state = c.state;
    in.battery_level = c.level;
    in.touch_ui = c.touch;
    const Painted p = test::paint_hud(g, in);
    const ui::Shape* pct = nullptr;
    // Other texts can end in a percent sign too, so the hull's is left out and the right edge must
    // lie near the gauge's, at 900.
    for (const ui::Shape* s : p.texts())
      if (s->text.ends_with(" %") && !s->text.starts_with("Hull") && s->rect.max_x > 899) pct = s;
    if (!c.text) {
      EXPECT_FALSE(pct) << c.clock << " " << int(c.state);
      continue;
    }
    ASSERT_TRUE(pct) << c.text;
    EXPECT_EQ(pct->text, c.text);
    EXPECT_EQ(pct->fill, c.color) << c.text;
    EXPECT_FLOAT_EQ(pct->rect.max_x, 938 - 38);
    // The icon: an outline 22 x 10 whose middle is 18 left of the text, and a fill as wide as
    // the charge.
    const float x = pct->rect.min_x - 18;
    const ui::Shape* outline = nullptr;
    // The edge is compared exactly, so x has to be worked out from the text just as the painter
    // does it.
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Rect && s.rect.min_x == x - 11 && s.stroke.width == 1.5f) outline = &s;
    ASSERT_TRUE(outline) << c.text;
    EXPECT_EQ(outline->rect.width(), 22);
    EXPECT_EQ(outline->place, ui::StrokePlace::Inside);
    bool bolt = false;
    for (const ui::Shape& s : p.shapes)
      bolt |= s.kind == ui::Shape::Kind::Path && s.points.size() == 4 && s.points[0].x == outline->rect.min_x - 6.5f;
    EXPECT_EQ(bolt, c.bolt) << c.text;
    EXPECT_EQ(p.text("1920×1080  29.97p") != nullptr, !c.touch);
  }
}

TEST(HudFrame, PositionLinesReadTheCameraAndAPauseOrATutorialLeavesOut) {
  game::Game& g = valley();
  g.rec_clock = 12;
  // North is negative z: at about 111,320 m a degree, 1113.2 m is 0.01 degrees of latitude.
  g.drone.focus = {111.32f, 0, -1113.2f};  // 0.01 degrees north and ..east
  HudInput in;
  Painted p = test::paint_hud(g, in);
  const ui::Shape* coords = p.text_starting("48.");
  ASSERT_TRUE(coords);
  EXPECT_EQ(coords->text, "48.71210° N  2.51281° E");
  EXPECT_FLOAT_EQ(coords->rect.min_x, 22 + 38);
  EXPECT_FLOAT_EQ(coords->rect.max_y, 522 - 10);
  const ui::Shape* height = p.text_starting("H ");
  ASSERT_TRUE(height);
  // Just the layout between the two numbers is checked, not the values, which depend on the camera
  // and the ground.
  EXPECT_NE(height->text.find(" m    D "), std::string::npos);
  EXPECT_FLOAT_EQ(height->rect.max_y, 522 - 10 - 1.4f * 14);
  const std::size_t crosses = lines(p, {131, 135, 136, 140}).size();
  EXPECT_EQ(crosses, 2u);

  // Paused: the brackets and the REC line only, and no skip card.
  g.paused = true;
  // A stale card from an earlier frame: painting has to clear it when it draws none.
  in.tutorial_card = ui::Rect{1, 2, 3, 4};
  p = test::paint_hud(g, in);
  // Put back before the checks, so that a failed one cannot leave the shared game paused.
  g.paused = false;
  EXPECT_FALSE(in.tutorial_card);
  EXPECT_TRUE(p.text("REC"));
  // REC and its timecode.
  EXPECT_EQ(p.texts().size(), 2u);
  EXPECT_EQ(lines(p, {190, 197, 198, 204}).size(), 8u);
  EXPECT_TRUE(lines(p, {131, 135, 136, 140}).empty());

  // A tutorial: no REC line, battery, format, coordinates or cross.
  g.world.tutorial.emplace();
  p = test::paint_hud(g, in);
  g.world.tutorial.reset();
  EXPECT_FALSE(p.text("REC"));
  EXPECT_FALSE(p.text_starting("48."));
  EXPECT_FALSE(p.text("1920×1080  29.97p"));
  EXPECT_TRUE(lines(p, {131, 135, 136, 140}).empty());
  EXPECT_EQ(lines(p, {190, 197, 198, 204}).size(), 8u);

  // The gates: no run, or the pause's option pages open, draw nothing.
  in.pause_options_open = true;
  EXPECT_TRUE(test::paint_hud(g, in).shapes.empty());
  in.pause_options_open = false;
  g.run_active = false;
  EXPECT_TRUE(test::paint_hud(g, in).shapes.empty());
  // The shared game must be running again for the tests that come after.
  g.run_active = true;
}

}  // namespace
}  // namespace kor::hud
