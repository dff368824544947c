#include "text_boxes.h"

#include <fmt/format.h>

namespace kor::test {

namespace {
std::string where(const ui::Rect& r) { return fmt::format("{:.1f},{:.1f}-{:.1f},{:.1f}", r.min_x, r.min_y, r.max_x, r.max_y); }
}  // namespace

std::vector<std::string> misfits(const std::vector<const ui::Shape*>& shapes, ui::Rect screen) {
  std::vector<ui::Rect> boxes;
  for (const ui::Shape* s : shapes)
    if (s->kind == ui::Shape::Kind::Rect && s->rect.width() >= 16 && s->rect.height() >= 12) boxes.push_back(s->rect);
  std::vector<std::string> out;
  std::vector<std::pair<const ui::Shape*, ui::Rect>> placed;  // the texts so far
  for (const ui::Shape* s : shapes) {
    if (s->kind != ui::Shape::Kind::Text || s->text.find_first_not_of(' ') == std::string::npos) continue;
    ui::Rect r = s->rect;
    r.max_x -= s->spacing;  // the layout counts the spacing after the last glyph
    // Two texts that cross each other do not fit either; rows are taller than their letters, so
    // only the letters' middle band counts.
    const ui::Rect ink{r.min_x, r.min_y + 0.35f * s->font.size, r.max_x, r.max_y - 0.35f * s->font.size};
    for (const auto& [other, other_ink] : placed) {
      const ui::Rect both = ink.intersect(other_ink);
      // Rows of one galley, and a text over its own copy (a glow, a shadow), cross nothing.
      const bool same_galley = other->a.x == s->a.x && other->a.y == s->a.y && other->rect.max_x == s->rect.max_x;
      if (!same_galley && other->text != s->text && both.width() > 1 && both.height() > 1)
        out.push_back(fmt::format("\"{}\" at {} over \"{}\" at {}", s->text, where(r), other->text, where(other->rect)));
    }
    placed.push_back({s, ink});
    const ui::Vec2 c = r.center();
    ui::Rect box = screen;
    for (const ui::Rect& b : boxes)
      if (b.contains(c) && b.width() * b.height() < box.width() * box.height()) box = b;
    const float slack = 0.5f;
    const bool page = box.height() > 0.5f * screen.height();
    if (r.min_x < box.min_x - slack || r.max_x > box.max_x + slack || r.min_y < box.min_y - slack ||
        (!page && r.max_y > box.max_y + slack))
      out.push_back(fmt::format("\"{}\" at {} in {}", s->text, where(r), where(box)));
  }
  return out;
}

std::vector<std::string> off_screen(const std::vector<const ui::Shape*>& shapes, ui::Rect screen) {
  std::vector<std::string> out;
  for (const ui::Shape* s : shapes) {
    if (s->kind != ui::Shape::Kind::Text || s->text.find_first_not_of(' ') == std::string::npos) continue;
    const ui::Rect& r = s->rect;
    const float slack = 0.5f;
    if (r.min_x < screen.min_x - slack || r.max_x > screen.max_x + slack || r.min_y < screen.min_y - slack ||
        r.max_y > screen.max_y + slack)
      out.push_back(fmt::format("\"{}\" at {} off the screen", s->text, where(r)));
  }
  return out;
}

std::vector<std::string> debrief_off_screen(const ui::Context& c, bool highlights) {
  const ui::Rect S = c.screen_rect();
  std::vector<std::string> out = off_screen(c.recorded(), S);
  std::vector<std::pair<std::string, ui::Id>> controls;
  for (std::uint64_t i = 0; i < 3; ++i)
    controls.emplace_back("button " + std::to_string(i), ui::Id("contracts").with(ui::Id("debrief").with(i)).with("hit"));
  std::vector<const char*> links = {"debrief-garage", "debrief-medals"};
  if (highlights) links.push_back("debrief-replay");
  for (const char* link : links) controls.emplace_back(link, ui::Id("contracts").with(ui::Id(link)).with("hit"));
  for (const auto& [name, id] : controls) {
    // Regions are clipped to the screen: one cut by its bottom ends on it, one below it is empty.
    const auto r = c.rect_of(id);
    if (!r) out.push_back(name + " not drawn");
    else if (!(r->height() >= 20) || !(r->width() >= 40) || r->min_y <= S.min_y || r->max_y >= S.max_y ||
             r->min_x <= S.min_x || r->max_x >= S.max_x)
      out.push_back(fmt::format("{} at {} not whole on the screen", name, where(*r)));
  }
  return out;
}

}  // namespace kor::test
