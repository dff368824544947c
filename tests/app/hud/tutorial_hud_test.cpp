// The training's HUD: each readout shows from the moment the co-pilot's line introduces it, and
// the ring around it carries a pointer towards the middle of the screen.
#include <gtest/gtest.h>

#include "app/tutorial/tutorial.h"
#include "hud_support.h"

namespace kor::hud {
namespace {

bool teal_pointer(const test::Painted& painted) {
  for (const ui::Shape& s : painted.shapes)
    if (s.kind == ui::Shape::Kind::Path && s.closed && s.points.size() == 3 && s.fill.g > s.fill.r && s.fill.a > 0)
      return true;
  return false;
}

TEST(HudTutorial, AReadoutShowsWithTheLineThatIntroducesItAndItsRingPoints) {
  auto made = test::training();
  ASSERT_TRUE(made && made->tutorial);
  game::Game& g = *made;
  // Juno's first tour line names the hull while the lesson is still the opening one.
  for (int i = 0; i < 60 * 30; ++i) {
    if ((g.tutorial->tour_flags & tutorial::tour::kHull) && tutorial::hint_anchor(g.radio) == 0) break;
    game::frame(g, 1.0 / 60.0, test::kW, test::kH, {});
  }
  ASSERT_TRUE(g.tutorial->tour_flags & tutorial::tour::kHull) << "no hull line";
  ASSERT_EQ(tutorial::hint_anchor(g.radio), 0) << "the hull line is not on the air";
  ASSERT_LT(static_cast<int>(g.tutorial->lesson), static_cast<int>(tutorial::Lesson::Walk));
  HudInput in;
  const test::Painted painted = test::paint_hud(g, in);
  EXPECT_NE(painted.text_starting("Hull "), nullptr) << "the hull waits for its lesson though Juno named it";
  EXPECT_TRUE(teal_pointer(painted)) << "the tour ring has no pointer";
  EXPECT_EQ(painted.text_starting("Rockets"), nullptr) << "the rockets are not introduced yet";

  // A readout whose lesson has not come and whose line has not played stays hidden; the line
  // alone brings it.
  EXPECT_EQ(painted.text_starting("Dodge"), nullptr);
  g.tutorial->tour_flags |= tutorial::tour::kDodge;
  EXPECT_NE(test::paint_hud(g, in).text_starting("Dodge"), nullptr);
}

}  // namespace
}  // namespace kor::hud
