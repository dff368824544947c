/*
 * Helpers without state of their own: the lit test reads this frame's response, the painters draw
 * at once, and both clock texts go through one conversion to whole seconds.
 */
#include "app/screens/common.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/hud/hud_frame.h"

namespace kor::screens {
namespace {

std::uint64_t whole_seconds(double seconds) {
  // Written as a negated comparison so that NaN gives 0 too; the cap below comes before the cast,
  // which keeps huge or infinite times within the integer's range.
  if (!(seconds > 0.0)) return 0;
  return static_cast<std::uint64_t>(std::min(std::floor(seconds), 4294967295.0));
}

}  // namespace

Rect rec_line(ui::TextLayout& layout, Rect screen, Margins m, double clock) {
  return hud::rec_line_box(layout, hud::layout_of(screen, {m.left, m.top, m.right, m.bottom}, clock));
}

bool lit(const ui::Context& ctx, const ui::Response& r, Lights lights) {
  if (r.hovered) return true;
  if (!r.has_focus) return false;
  return lights.tv || lights.pad_in_use || (!lights.touch_mode && ctx.window_focused());
}

void cut_hexagon(ui::Painter& p, Rect r, float dx, float cut, Color fill) {
  const Vec2 pts[6] = {{r.min_x + dx, r.min_y},       {r.max_x + dx - cut, r.min_y}, {r.max_x + dx, r.min_y + cut},
                       {r.max_x + dx, r.max_y},       {r.min_x + dx + cut, r.max_y}, {r.min_x + dx, r.max_y - cut}};
  p.path(pts, true, fill, {});
}

void scan_lines(ui::Painter& p, Rect r) {
  const ui::Stroke s{1.0f, ui::black(26)};
  for (float y = r.min_y; y < r.max_y; y += 3.0f) p.line({r.min_x, y}, {r.max_x, y}, s);
}

std::string minutes_seconds(double seconds) {
  const std::uint64_t s = whole_seconds(seconds);
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string hours_minutes_seconds(double seconds) {
  const std::uint64_t s = whole_seconds(seconds);
  // 3787 s gives 3787 / 3600 = 1, 3787 / 60 % 60 = 3 and 3787 % 60 = 7, so "01:03:07".
  return fmt::format("{:02}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
}

}  // namespace kor::screens
