// The training's HUD: each readout shows from the moment the co-pilot's line introduces it, and
// the ring around it carries a pointer towards the middle of the screen; the ring of a row under
// the mech follows the row where it moved.
#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "app/hud/hud_frame.h"
#include "app/tutorial/tutorial.h"
#include "hud_support.h"
#include "sim/core/world.h"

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

using ui::Rect;
using ui::Vec2;

// The training two seconds in, every readout introduced, with the heat and the jet rows both
// showing at half.
std::unique_ptr<game::Game> both_rows_showing(std::uint32_t w, std::uint32_t h) {
  auto made = test::training();
  if (!made || !made->tutorial) return made;
  for (int i = 0; i < 120; ++i) game::frame(*made, 1.0 / 60.0, w, h, {});
  made->tutorial->tour_flags = 0xffff;
  made->world.jet_option = 1;
  made->world.player().heat = 0.5f;
  made->world.player().fuel = 0.5f;
  return made;
}

bool holds(const Rect& outer, const Rect& r) {
  return r.min_x >= outer.min_x && r.max_x <= outer.max_x && r.min_y >= outer.min_y && r.max_y <= outer.max_y;
}

// A small window where the caption lies over the rows under the mech: they move off it, and the
// ring of the heat or the jet pack frames them where they are drawn.
TEST(HudTutorial, TheHeatAndJetRingsFrameTheRowsWhereTheyMoved) {
  constexpr std::uint32_t kW = 480, kH = 270;
  const Rect screen = test::screen(kW, kH);
  auto made = both_rows_showing(kW, kH);
  ASSERT_TRUE(made && made->tutorial);
  game::Game& g = *made;
  Mech& m = g.world.player();
  const Vec3 home = m.pos;
  const Vec3 ahead = glm::normalize(Vec3{home.x - g.drone.eye.x, 0, home.z - g.drone.eye.z});
  const Projector project(g, kW, kH, 1);
  struct Case {
    std::uint8_t tag;
    const char* row;
  };
  for (const Case c : {Case{3, "Heat 50 %"}, Case{6, "Jet pack 50 %"}}) {
    SCOPED_TRACE(c.row);
    test::on_air(g, tutorial::tour_line(c.tag, true));
    g.radio.current->cue = tutorial::tour_cue(c.tag);
    ASSERT_EQ(tutorial::hint_anchor(g.radio), c.tag);
    HudInput in;
    m.pos = home;
    const test::Painted home_frame = test::paint_hud(g, in, screen);
    const ui::Shape* caption = home_frame.text(g.radio.current->text);
    ASSERT_NE(caption, nullptr);
    const Rect plate = caption_plate(caption->rect);
    // The mech walked off until the middle of its row, where it would hang, lies under the caption.
    const float down = c.tag == 6 ? 26 : 0;
    const auto under_caption = [&] {
      const auto a = project(m.pos);
      return a && plate.contains(Vec2{a->x, a->y + 30 + down});
    };
    for (float d = 0; d < 120 && !under_caption(); d += 0.5f) {
      m.pos = home + ahead * (plate.center().y < project(home)->y ? d : -d);
      m.pos.y = g.world.terrain.height(m.pos.x, m.pos.z);
    }
    ASSERT_TRUE(under_caption());
    const Vec2 a = *project(m.pos);

    const test::Painted p = test::paint_hud(g, in, screen);
    ASSERT_NE(p.text(g.radio.current->text), nullptr);
    EXPECT_EQ(p.text(g.radio.current->text)->rect, caption->rect) << "the caption stays";
    const ui::Shape* text = p.text(c.row);
    ASSERT_NE(text, nullptr);
    // The row: its text and the bar's plate 11 points above the text's centre.
    Rect rows = text->rect;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Rect && s.fill == ui::Color{0, 0, 0, 90} && std::abs(s.rect.width() - 66) < 0.01f &&
          std::abs(s.rect.center().y - (text->rect.center().y - 11)) < 0.01f)
        rows = rows.united(s.rect);
    ASSERT_GT(rows.height(), text->rect.height()) << "no bar";
    EXPECT_FALSE(rows.overlaps(plate));
    EXPECT_GT(std::abs(text->rect.center().y - (a.y + 33 + down)), 1.0f) << "the rows did not move";
    std::size_t rings = 0;
    for (const ui::Shape& s : p.shapes)
      if (s.kind == ui::Shape::Kind::Rect && s.place == ui::StrokePlace::Outside && s.stroke.width == 2.5f) {
        ++rings;
        EXPECT_TRUE(holds(s.rect, rows)) << s.rect.min_x << "," << s.rect.min_y << "-" << s.rect.max_x << ","
                                           << s.rect.max_y << " round " << rows.min_x << "," << rows.min_y << "-"
                                           << rows.max_x << "," << rows.max_y;
      }
    EXPECT_GT(rings, 0u) << "no ring";
  }
}

// The heat and jet rings with both rows showing and a dart on the bottom edge beside them: the
// ring is painted first, and the rows and the dart lie over it, and it frames its own row (that
// its edges pass behind the other row's text is the overlap test's).
TEST(HudTutorial, TheHeatAndJetRingsLieUnderTheRowsAndTheDarts) {
  struct Size {
    std::uint32_t w, h;
  };
  struct Case {
    std::uint8_t tag;
    const char* row;    // the row it frames
    const char* other;  // the row beside it
  };
  for (const Size size : {Size{480, 270}, Size{1280, 720}}) {
    const Rect screen = test::screen(size.w, size.h);
    auto made = both_rows_showing(size.w, size.h);
    ASSERT_TRUE(made && made->tutorial);
    game::Game& g = *made;
    Mech& m = g.world.player();
    const Vec3 p = m.pos;
    test::add_bot(g.world, 900, glm::vec2{p.x, p.z} - test::forward(g) * 40.0f, BotKind::Brawler);
    for (const Case c : {Case{3, "Heat 50 %", "Jet pack 50 %"}, Case{6, "Jet pack 50 %", "Heat 50 %"}}) {
      SCOPED_TRACE(testing::Message() << c.row << " at " << size.w << "x" << size.h);
      test::on_air(g, tutorial::tour_line(c.tag, true));
      g.radio.current->cue = tutorial::tour_cue(c.tag);
      ASSERT_EQ(tutorial::hint_anchor(g.radio), c.tag);
      HudInput in;
      const test::Painted painted = test::paint_hud(g, in, screen);
      const std::vector<ui::Shape>& shapes = painted.shapes;
      const ui::Shape* row = painted.text(c.row);
      const ui::Shape* other = painted.text(c.other);
      const ui::Shape* dart_label = painted.text_ending(" m");
      ASSERT_TRUE(row && other && dart_label);

      std::optional<std::size_t> first_ring, last_ring, first_over;
      std::vector<const ui::Shape*> rings;
      for (std::size_t i = 0; i < shapes.size(); ++i) {
        const ui::Shape& s = shapes[i];
        const bool ring = s.kind == ui::Shape::Kind::Rect && s.place == ui::StrokePlace::Outside &&
                          (s.stroke.width == 2.5f || s.stroke.width == 4.5f);
        // The rows' texts and their outline copies, the bars' plates, the dart's label and its two
        // filled halves (the ring's pointer is the one closed triangle with a stroke).
        const bool row_text = s.kind == ui::Shape::Kind::Text && (s.text == c.row || s.text == c.other);
        const bool plate = s.kind == ui::Shape::Kind::Rect && s.fill == ui::Color{0, 0, 0, 90} &&
                           std::abs(s.rect.width() - 66) < 0.01f;
        const bool dart = (s.kind == ui::Shape::Kind::Text && s.text == dart_label->text) ||
                          (s.kind == ui::Shape::Kind::Path && s.closed && s.points.size() == 3 && !s.stroke.visible() &&
                           !s.fill.transparent());
        if (ring) {
          if (!first_ring) first_ring = i;
          last_ring = i;
          if (s.stroke.width == 2.5f) rings.push_back(&s);
        }
        if ((row_text || plate || dart) && !first_over) first_over = i;
      }
      ASSERT_TRUE(first_ring && first_over);
      EXPECT_LT(*last_ring, *first_over) << "the ring is painted over the rows or the dart";
      ASSERT_FALSE(rings.empty());
      for (const ui::Shape* r : rings) EXPECT_TRUE(holds(r->rect, row->rect)) << "the ring leaves its row";
    }
  }
}

}  // namespace
}  // namespace kor::hud
