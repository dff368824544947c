// The viewfinder around the game: the safe frame's corner brackets, the centre cross, the
// blinking REC with its timecode, the battery gauge with the video format, and the camera's
// position as coordinates with its height and distance.
#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "app/hud/hud.h"
#include "app/hud/hud_frame.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

// Drops the fraction and keeps the cast in range, as converting an out-of-range double is
// undefined. The negated test sends NaN to 0 along with zero and negatives; huge values stop at
// the largest 32-bit number.
std::uint32_t clock_units(double v) {
  if (!(v > 0)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<std::uint32_t>::max())) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

}  // namespace

// Hours, minutes, seconds and thirtieths of a second, each cut from the whole clock and then
// wrapped, except the hours, which keep growing. 3725.5 gives 01:02:05:15.
std::string timecode(double clock) {
  return fmt::format("{:02}:{:02}:{:02}:{:02}", clock_units(clock / 3600), clock_units(clock / 60) % 60,
                     clock_units(clock) % 60, clock_units(30 * clock) % 30);
}

void frame_brackets(Frame& f) {
  const Layout& l = f.lay;
  const ui::Stroke s{1.5f, kFrameGrey};
  const Vec2 corners[4] = {{l.left, l.top}, {l.right, l.top}, {l.left, l.bottom}, {l.right, l.bottom}};
  for (const Vec2 c : corners) {
    // Exact float comparison works here because the corners are copies of these same layout
    // values. Each arm runs 26 inward.
    const float dx = c.x == l.left ? 26.0f : -26.0f, dy = c.y == l.top ? 26.0f : -26.0f;
    f.p.line(c, {c.x + dx, c.y}, s);
    f.p.line(c, {c.x, c.y + dy}, s);
  }
}

void centre_cross(Frame& f) {
  const bool over = f.g.summary.has_value() && f.g.end_delay <= 0.0f;
  if (over || f.tutorial || f.g.paused) return;
  const Vec2 c = f.lay.centre;
  const ui::Stroke s{1.5f, kCrossGrey};
  f.p.line({c.x - 9, c.y}, {c.x + 9, c.y}, s);
  f.p.line({c.x, c.y - 9}, {c.x, c.y + 9}, s);
  // Recorded only when the cross is drawn; half the stroke is added, so the rect reaches 9.75 from
  // the centre.
  f.cross = Rect{c.x - 9, c.y - 9, c.x + 9, c.y + 9}.grown(0.5f * s.width);
}

namespace {

// Where the REC line's word and timecode stand, and the rects they take there.
struct RecPlaces {
  Vec2 word, timecode;
  Rect word_rect, timecode_rect;
};
// Shared by the drawing and the measuring below, so the box matches what is drawn. The timecode
// starts 14 after the measured end of the word, so a longer translation pushes it right.
RecPlaces rec_places(ui::TextLayout& layout, const Layout& l) {
  RecPlaces at;
  at.word = {l.left + l.ox + 16, l.y0};
  at.word_rect = text_rect(layout, at.word, ui::kLeftCenter, lang::t("REC"), bold_font(l.fs));
  at.timecode = {at.word_rect.max_x + 14, l.y0};
  at.timecode_rect = text_rect(layout, at.timecode, ui::kLeftCenter, timecode(l.clock), ui::proportional(l.fs));
  return at;
}

}  // namespace

void rec_line(Frame& f) {
  const Layout& l = f.lay;
  const double clock = l.clock;
  // Lit for the first half of each second.
  if (clock - std::floor(clock) < 0.5) f.p.circle({l.left + l.ox + 5, l.y0}, 5, kRedDot);
  const RecPlaces at = rec_places(f.p.layout(), l);
  outlined_text_std(f.p, at.word, ui::kLeftCenter, lang::t("REC"), bold_font(l.fs), kWhite);
  const Rect tc = outlined_text_std(f.p, at.timecode, ui::kLeftCenter, timecode(clock), ui::proportional(l.fs), kWhite);
  // The whole line, so that nothing lands on the word either.
  f.placed.push_back({l.left + l.ox, tc.min_y, tc.max_x, tc.max_y});
}

// Measures the line without drawing it. The dot's 5 above and below count even while it is dark,
// so blinking doesn't change the box.
Rect rec_line_box(ui::TextLayout& layout, const Layout& l) {
  const RecPlaces at = rec_places(layout, l);
  const Rect& rec = at.word_rect;
  const Rect& tc = at.timecode_rect;
  return Rect{l.left + l.ox, std::min({rec.min_y, tc.min_y, l.y0 - 5}), tc.max_x, std::max({rec.max_y, tc.max_y, l.y0 + 5})}
      .grown(1.0f);
}

// Built from right to left: each part starts from the left end of the one before, and the rect
// recorded at the end spans them all.
void battery_line(Frame& f) {
  if (f.tutorial) return;
  const Layout& l = f.lay;
  const bool real = f.in.battery_state == kBatteryDischarging || f.in.battery_state == kBatteryCharging;
  const bool charging = f.in.battery_state == kBatteryCharging;
  // In the touch layout the gauge appears only for a real battery that is discharging and below 20
  // %.
  if (f.in.touch_ui && !(real && !charging && f.in.battery_level < 0.2f)) return;
  float pct = 0;
  Color colour = kWhite;
  if (!real) {
    // A made-up battery that loses 1 % every 40 s and stops at 12 %.
    pct = static_cast<float>(std::max(87.0 - l.clock / 40.0, 12.0));
    // On the made-up battery this begins after 2880 s, and the 12 % floor is reached at 3000 s.
    if (pct < 15) colour = kWarningRed;
  } else {
    pct = 100.0f * f.in.battery_level;
    if (!charging && pct < 15) colour = kWarningRed;
  }
  const Rect text = outlined_text_std(f.p, {l.right_text, l.y0}, ui::kRightCenter,
                                      fmt::format("{} %", std::lround(pct)), ui::proportional(l.fs), colour);
  const float x = text.min_x - 18, y = l.y0;
  f.p.stroke_rect({x - 11, y - 5, x + 11, y + 5}, 2, {1.5f, kWhite}, ui::StrokePlace::Inside);
  // A full charge is 19 wide inside the 22 wide body, and 50 % is 9.5. The clamp keeps a level
  // outside 0 to 1 from spilling out of the body.
  const float fill = std::clamp(pct, 0.0f, 100.0f) / 100.0f * 19.0f;
  if (fill > 0) f.p.fill_rect({x - 9.5f, y - 3.5f, x - 9.5f + fill, y + 3.5f}, 0, colour);
  const float m = x - 11;
  float left = m;
  if (charging) {
    const Vec2 bolt[4] = {{m - 6.5f, y - 5}, {m - 10, y + 0.6f}, {m - 6, y - 0.6f}, {m - 9.5f, y + 5}};
    f.p.polyline(bolt, {1.5f, kWhite});
    // Moves past the bolt, whose leftmost point is m - 10, so the format text keeps clear of it.
    left = m - 12;
  }
  if (!f.in.touch_ui) {
    const Rect format = outlined_text_std(f.p, {left - 16, y}, ui::kRightCenter, lang::t("1920×1080  29.97p"),
                                          ui::proportional(l.fs), kWhite);
    left = format.min_x;
  }
  f.placed.push_back({left, text.min_y, l.right, text.max_y});
}

void position_lines(Frame& f) {
  if (f.tutorial || f.in.touch_ui) return;
  const Layout& l = f.lay;
  const Drone& d = f.g.drone;
  // Taken from the drone's focus, not its eye. Latitude falls as z grows: z of 1113.2 takes 0.01
  // degrees off, giving 48.69210.
  const double lat = 48.7021 - static_cast<double>(d.focus.z) / 111320.0;
  const double lon = 2.5113 + static_cast<double>(d.focus.x) / 73500.0;
  f.placed.push_back(outlined_text_std(f.p, {l.left + l.ox, l.bottom - 10}, ui::kLeftBottom,
                                      fmt::format("{:.5f}° N  {:.5f}° E", lat, lon), ui::proportional(l.fs), kWhite));
  // Ground below zero counts as zero, so an eye at 30 over terrain at -5 reads 30.0 m.
  const float ground = std::max(0.0f, f.g.world.terrain.height(d.eye.x, d.eye.z));
  const float h = d.eye.y - ground;
  // Level distance from the fixed point x 24, z 104, without height: an eye at x 24, z 204 reads
  // 100 m.
  const float dist = std::hypot(d.eye.x - 24.0f, d.eye.z - 58.0f - 46.0f);
  f.placed.push_back(outlined_text_std(f.p, {l.left + l.ox, l.bottom - 10 - 1.4f * l.fs}, ui::kLeftBottom,
                                      fmt::format("H {:.1f} m    D {:.0f} m", h, dist), ui::proportional(l.fs), kWhite));
}

}  // namespace kor::hud
