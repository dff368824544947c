// The HUD's mech painters on the recording painter: the damage diagram and the lance ring.
#include <gtest/gtest.h>

#include <cmath>

#include "app/hud/mech_marks.h"
#include "app/ui/context.h"
#include "app/ui/recording.h"
#include "sim/mech/mech.h"

namespace kor::hud {
namespace {

// Each test paints a hand-built mech and checks the recorded shapes by index, so the order of
// painting is part of what is pinned down. The painter keeps adding to its list, which is why the
// shapes are cleared before every repaint. This mech's uneven part health gives each kind of part
// colour one example.
Mech mech() {
  Mech m;
  m.alive = true;
  m.hull = 80;
  m.hull_max = 100;
  m.part_health = {0, 50, 20, 100};
  m.part_health_max = {100, 100, 100, 100};
  return m;
}

// Part health is stored in the order 1 to 4, but part 4 is painted before part 3, so shape 3 has
// full health and shape 4 has 20 of 100. The dead copy keeps its hull at 0.8, so the red comes
// from the alive flag alone, and it fills even the lost cannon.
TEST(HudMarks, ThePartDiagramShowsLostPartsAsOutlinesAndADeadMechAllRed) {
  ui::RecordingPainter p(nullptr);
  const Mech m = mech();
  part_diagram(p, m, 100, 100, 2);
  ASSERT_EQ(p.shapes.size(), 5u);
  EXPECT_EQ(p.shapes[0].fill, (ui::Color{202, 209, 210, 217}));  // hull 0.8
  EXPECT_TRUE(p.shapes[1].fill.transparent()) << "the lost cannon is an outline";
  EXPECT_EQ(p.shapes[1].stroke, (ui::Stroke{1, {107, 111, 111, 115}}));
  EXPECT_EQ(p.shapes[1].rect, (ui::Rect{104.8f, 94.8f, 107.6f, 100}));
  EXPECT_EQ(p.shapes[2].fill, (ui::Color{217, 91, 80, 217}));    // pod 0.5
  EXPECT_EQ(p.shapes[3].fill, (ui::Color{202, 209, 210, 217}));  // part 4 (right leg) at +x
  EXPECT_GT(p.shapes[3].rect.min_x, 100);
  EXPECT_EQ(p.shapes[4].fill, (ui::Color{217, 50, 50, 217}));    // part 3 at 0.2
  Mech dead = m;
  dead.alive = false;
  p.shapes.clear();
  part_diagram(p, dead, 100, 100, 2);
  ASSERT_EQ(p.shapes.size(), 5u);
  for (const ui::Shape& s : p.shapes) EXPECT_EQ(s.fill, (ui::Color{217, 50, 50, 217}));
}

// A charge of 0.55 out of 1.1 is half the circle, so with radius 24 round (50, 50) the arc runs
// from y 26 to y 74.
TEST(HudMarks, TheLanceRingFillsClockwiseFromTheTopAndPulsesWhenFull) {
  ui::Context ctx;  // the fonts, for "PIERCE"
  ui::RecordingPainter p(&ctx.text());
  std::vector<Mech> mechs{mech()};
  mechs[0].gun = Gun::Lance;
  mechs[0].lance_charge = 0.55f;
  lance_charge_ring(p, mechs, 50, 50, 0);
  ASSERT_EQ(p.shapes.size(), 2u);
  EXPECT_EQ(p.shapes[0].points.size(), 54u);
  const auto& half = p.shapes[1].points;
  EXPECT_NEAR(half.front().y, 26, 1e-3f);  // the top
  EXPECT_NEAR(half.back().x, 50, 1e-3f);   // half the circle: the bottom
  EXPECT_NEAR(half.back().y, 74, 1e-3f);
  EXPECT_GT(half[1].x, 50) << "clockwise on the screen";
  EXPECT_EQ(p.shapes[1].stroke.color, (ui::Color{143, 211, 255, 255}));

  mechs[0].lance_charge = 1.1f;
  p.shapes.clear();
  lance_charge_ring(p, mechs, 50, 50, 0);
  EXPECT_EQ(p.shapes[1].stroke.color, ui::scale({232, 247, 255, 255}, 0.7f));
  ASSERT_EQ(p.texts().size(), 5u);
  EXPECT_EQ(p.texts().back()->text, "PIERCE");
  mechs[0].gun = Gun::Mortar;
  p.shapes.clear();
  lance_charge_ring(p, mechs, 50, 50, 0);
  EXPECT_TRUE(p.shapes.empty());
}

}  // namespace
}  // namespace kor::hud
