/*
 * Draws the title screen anew each frame and reports what the player did in Outputs. screen picks
 * the garage, the options, the contracts or the title itself, and the title comes in a desktop and
 * a touch form. The plan functions and map_cells only work out positions, which the drawing
 * functions then paint. On the desktop the buttons are ui regions whose ids are stored as a Grid
 * for grid_step to walk with arrows or pad; in touch mode rectangles are listed in Outputs instead
 * and no region is made. The Grid is dropped at the start of each frame and stored again when the
 * desktop title is drawn.
 */
#include "app/screens/title.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/garage/contract_select.h"
#include "app/garage/screen.h"
#include "app/hud/pad_glyphs.h"
#include "app/input/touch_layout.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/screens/legends.h"
#include "app/ui/fonts.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::title {
namespace {

using screens::Color;
using screens::Vec2;
using app::OptionKind;

// Rows 40 apart leave 10 points between cells 30 high. desktop_plan and touch_plan write these
// sizes as plain numbers, so a change here has to be made there too.
constexpr float kCellHeight = 30.0f, kCellGap = 12.0f, kRowPitch = 40.0f;
constexpr Color kBannerFill{0, 0, 0, 175}, kBannerLine{25, 127, 118, 140}, kBannerClose{179, 185, 185, 191};
constexpr Color kDarkLabel{4, 19, 18, 255}, kSelectedFill{41, 207, 193, 230}, kUnselectedLabel{190, 197, 198, 204},
                kTutorialLabel{159, 232, 255, 255}, kTutorialDash{119, 174, 191, 191}, kLogoRed{191, 44, 44, 191},
                kLogoCyan{95, 139, 153, 153}, kTouchGrey{143, 148, 148, 153};
const ui::Id kGridId("title-grid");
const ui::LayerId kLayer{ui::Order::Background, "title"};
// START, the action rows and the map cells take the focus on one layer, so that Tab walks them
// in the order they are made: START, OPTIONS, then the map list.
const ui::LayerId kControls{ui::Order::Middle, "title-act"};

// A bit mixer on wrapping 32-bit arithmetic. Equal inputs give equal results, so the logo's jitter
// needs no stored random state.
std::uint32_t mix(std::uint32_t base, std::uint32_t k, std::uint32_t addend) {
  std::uint32_t h = base ^ (k * 0x85EBCA6Bu + addend);
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return h;
}

std::string_view entry_label(std::uint8_t map) {
  for (const auto& [byte, label] : kEntries)
    if (byte == map) return label;
  // A byte that is not in the table gets the first entry's label.
  return kEntries.front().second;
}

// START: the cut hexagon with its red and cyan copies, pulsing while not lit.
bool start_area(ui::Context& ctx, Rect r, screens::Lights lights, double t, ui::Id& id_out) {
  ui::Painter& p = ctx.painter(kLayer);
  const ui::Id id("title-start");
  id_out = id;
  // With a TV remote there is no pointer to begin with, so START takes the focus whenever nothing
  // else has it.
  if (lights.tv && ctx.no_focus()) ctx.request_focus(id);
  const ui::Response resp = ctx.region(kControls, id, r, ui::sense::kClickAndFocus);
  const bool hovered = screens::lit(ctx, resp, lights);
  if (hovered) ctx.set_cursor(ui::Cursor::PointingHand);
  // Swings between 0 and 1 about every 2.5 seconds. It scales the coloured copies while START is
  // not lit; lit, they hold a fixed strength.
  const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(2.5 * t));
  // The two copies, shifted 3 points left and right, are painted first, so the main hexagon covers
  // all but their edges.
  screens::cut_hexagon(p, r, -3.0f, 14.0f, ui::scale({255, 59, 59, 255}, hovered ? 0.8f : 0.35f * pulse));
  screens::cut_hexagon(p, r, 3.0f, 14.0f, ui::scale({159, 232, 255, 255}, hovered ? 0.7f : 0.3f * pulse));
  screens::cut_hexagon(p, r, 0.0f, 14.0f, hovered ? ui::kAccentHover : ui::kAccent);
  const Vec2 c = r.center();
  ui::paint_text(p, c.x, c.y, ui::kCenter, lang::t("START"), ui::display(18.0f), 4.0f, kDarkLabel);
  return resp.clicked;
}

// The update banner across the top of the content: its message, UPDATE and the close mark that
// snoozes it. Returns where the next element may start.
float banner(ui::Context& ctx, const Inputs& in, Outputs& out, Rect S, Rect content) {
  ui::Painter& p = ctx.painter(kLayer);
  const float hb = in.touch_mode ? 40.0f : 36.0f, side = hb - 10.0f;
  const std::string text = update_banner(in.banner_build);
  const std::string_view label = lang::t("UPDATE");
  const ui::TextJob label_job = ui::text_job(label, ui::bold(12.0f), 2.0f, kDarkLabel);
  // The 2 taken off is the letter spacing after the last letter, and 28 is the padding, 14 on each
  // side.
  const float button_w = ui::layout_job(p.layout(), label_job)->rect.width() - 2.0f + 28.0f;
  const float top = content.min_y;
  // Clear of the full-screen corner button when the banner reaches its band.
  float right = content.max_x - 8.0f;
  // The corner button's band runs from 6 to 50 points below the screen top. If the banner touches
  // it, the banner's row ends 60 points short of the screen's right edge.
  if (top < S.min_y + 28.0f + 22.0f && top + hb > S.min_y + 28.0f - 22.0f) right = std::min(right, S.max_x - 60.0f);
  // What is left for the message once the margin, the bullet's indent, the gaps, the button and
  // the close mark are taken off. This must add up to the same parts as `row` below.
  const float room = right - content.min_x - 12.0f - 14.0f - 14.0f - button_w - 8.0f - side;
  ui::GalleyRef message = ui::layout_text(p.layout(), text, ui::bold(14.0f), ui::kText);
  // A message too long for one line is wrapped in a slightly smaller font, at a width of at least
  // 60 points even when less room is left. The band then grows with its height.
  if (message->rect.width() > room)
    message = ui::layout_text_wrapped(p.layout(), text, ui::bold(13.0f), ui::kText, std::max(room, 60.0f));
  const float mw = message->rect.width(), mh = message->rect.height();
  const Rect band{content.min_x, top, content.max_x, top + std::max(hb, mh + 14.0f)};
  p.fill_rect(band, 0, kBannerFill);
  p.line({band.min_x, band.max_y}, {band.max_x, band.max_y}, {1.0f, kBannerLine});
  const float row = mw + 14.0f + 14.0f + button_w + 8.0f + side;
  // The row is centred, then pushed left to end at `right`, but the left margin wins over both. In
  // a content 400 wide with right at 340, a row of 310 would start at 45 when centred, and moves
  // to 30.
  const float x0 = std::max(std::min(band.center().x - row * 0.5f, right - row), content.min_x + 12.0f);
  const float cy = band.center().y;
  p.fill_rect({x0, cy - 3.0f, x0 + 6.0f, cy + 3.0f}, 0, ui::kAccent);
  p.text({x0 + 14.0f, cy - mh * 0.5f}, message, ui::kText);

  app::OptionsAction update;
  update.kind = OptionKind::Update;
  update.flag = true;  // from the banner
  const float bx = x0 + 14.0f + mw + 14.0f;
  const Rect button{bx, cy - side * 0.5f, bx + button_w, cy + side * 0.5f};
  // In touch mode act_button returns false, so the button is painted unlit and its rectangle goes
  // to the option targets.
  const bool lit = act_button(ctx, button, update, in.touch_mode, in.lights, out.options);
  p.fill_rect(button, 2, lit ? ui::kAccentHover : ui::kAccent);
  ui::paint_text(p, button.center().x, cy, ui::kCenter, label, ui::bold(12.0f), 2.0f, kDarkLabel);

  app::OptionsAction snooze;
  snooze.kind = OptionKind::Snooze;
  const Rect close{button.max_x + 8.0f, cy - side * 0.5f, button.max_x + 8.0f + side, cy + side * 0.5f};
  const bool close_lit = act_button(ctx, close, snooze, in.touch_mode, in.lights, out.options);
  const Vec2 c = close.center();
  const float d = 0.22f * side;
  const ui::Stroke mark{1.6f, close_lit ? ui::kAccent : kBannerClose};
  p.line({c.x - d, c.y - d}, {c.x + d, c.y + d}, mark);
  p.line({c.x - d, c.y + d}, {c.x + d, c.y - d}, mark);
  out.banner_shown = true;
  // 6 points of air below the band. The touch title puts its OPTIONS row here.
  return band.max_y + 6.0f;
}

// The touch layout's pictures over the on-screen controls.
void touch_legend(ui::Painter& p, const touch::TouchLayout& L, double t) {
  const float R = L.size, cx = L.stick_x, cy = L.stick_y;
  p.circle({cx, cy}, R, ui::black(60));
  p.circle({cx, cy}, R, {}, {1.5f, {119, 123, 124, 128}});
  // The knob circles on an ellipse that stays inside the ring: at most 0.45 R out plus its own
  // radius of 0.38 R makes 0.83 R.
  const Vec2 knob{cx + 0.45f * R * static_cast<float>(std::cos(1.1 * t)), cy + 0.36f * R * static_cast<float>(std::sin(1.1 * t))};
  p.circle(knob, 0.38f * R, {52, 54, 54, 56}, {1.5f, kUnselectedLabel});
  ui::paint_text(p, cx, cy + R + 16.0f, ui::kCenter, lang::t("WALK"), ui::bold(13.0f), 2.0f, ui::kText);

  const float fx = L.fire_x, fy = L.fire_y, Rf = L.fire_radius;
  p.circle({fx, fy}, Rf, ui::black(70));
  p.circle({fx, fy}, Rf, {}, {2.0f, {37, 184, 171, 204}});
  ui::paint_text(p, fx, fy - 8.0f, ui::kCenter, lang::t("FIRE"), ui::bold(13.0f), 2.0f, ui::kAccent);
  ui::paint_text(p, fx, fy + 10.0f, ui::kCenter, lang::t("hold"), ui::proportional(12.0f), 0, kTouchGrey);
  // The chevrons move between 20 and 26 points outside the FIRE ring. The absolute value makes
  // them spring outwards twice per sine period.
  const float d = 6.0f * std::abs(static_cast<float>(std::sin(2.2 * t))) + Rf + 20.0f;
  const ui::Stroke chevron{2.0f, {167, 172, 173, 179}};
  for (const float side : {-1.0f, 1.0f}) {
    const Vec2 tip{fx + side * d, fy};
    p.line({fx + side * (d - 9.0f), fy - 7.0f}, tip, chevron);
    p.line({fx + side * (d - 9.0f), fy + 7.0f}, tip, chevron);
  }
  ui::paint_text(p, fx, fy + Rf + 14.0f, ui::kCenter, lang::t("swipe: target"), ui::proportional(12.0f), 0, kTouchGrey);

  const std::pair<const touch::Button*, std::string_view> buttons[3] = {{&L.salvo, "SALVO"}, {&L.dodge, "DODGE"}, {&L.fly, "FLY"}};
  for (const auto& [b, word] : buttons) {
    p.circle({b->x, b->y}, b->radius, ui::black(90));
    p.circle({b->x, b->y}, b->radius, {}, {2.0f, {32, 161, 150, 179}});
    const std::string_view label = lang::t(word);
    // size() counts bytes, so a translation of more than five bytes takes the smaller font,
    // accented letters counting for more than one.
    ui::paint_text(p, b->x, b->y, ui::kCenter, label, ui::bold(label.size() > 5 ? 10.5f : 12.5f), 1.0f, ui::kText);
  }
}

void desktop(ui::Context& ctx, const Inputs& in, Outputs& out, Rect S, Rect content, std::uint8_t chosen) {
  ui::Painter& p = ctx.painter(kLayer);
  const float W = S.width(), H = S.height();
  const double t = ctx.time();
  // The remote's legend has 6 entries, the pad's and the keyboard's 7. A pad counts before the
  // remote, here and in the choices of legend and confirm mark below.
  const std::uint32_t k = in.pad_family == 0 && in.lights.tv ? 6 : 7;
  // A trial layout at the origin, made just to count the rows: the plan needs that number before
  // the list has a place. The widths and flags must match those given to map_list further down.
  const std::vector<Cell> probe = map_cells(0, 0, 136.0f, 0.94f * content.width(), true, in.lights.tv);
  const std::size_t map_rows = probe.back().rect.min_y > probe.front().rect.min_y ? 2 : 1;
  const DesktopPlan plan = desktop_plan(W, H, content.min_y, k, k == 6, map_rows);
  const float u = plan.unit, s = plan.logo;
  const float logo_y = S.min_y + plan.logo_y;
  logo(p, S.min_x + 0.5f * W, logo_y, s, 0.9f * W, t);

  const float legend_top = S.min_y + plan.legend_top, cx = S.min_x + 0.5f * W;
  // A pad family of 1 to 4 becomes legend index 0 to 3, and anything above 4 falls back to 0.
  if (!plan.legend) {
    // no room for the key legend
  } else if (in.pad_family != 0)
    legend_gamepad(p, cx, legend_top, u, 0.94f * W, std::min<std::uint8_t>(in.pad_family > 4 ? 0 : in.pad_family - 1, 3),
                   in.view && in.view->pad_manual);
  else if (in.lights.tv)
    legend_remote(p, cx, legend_top, u, 0.94f * W);
  else
    legend_keyboard(p, cx, legend_top, u, 0.94f * W, t);

  const float sy = S.min_y + plan.start_y;
  const Rect start{cx - 110.0f, sy - 25.0f, cx + 110.0f, sy + 25.0f};
  ui::Id start_id;
  out.start = start_area(ctx, start, in.lights, t, start_id);
  // The pad's confirm glyph stands right of START with a pad; without one the remote's or the key's.
  if (in.pad_family != 0) {
    (void)onboard::pad_glyph(p, start.max_x + 31.0f, sy, 30.0f, 0, onboard::pad_family(in.pad_family), false, 1.0f);
  } else if (in.lights.tv) {
    ui::paint_icon_badge(p, start.max_x + 30.0f, sy, 14.0f, 0, ui::kText);
  } else {
    Rect cap{start.max_x + 16.0f, sy - 13.0f, start.max_x + 16.0f + 62.0f, sy + 13.0f};
    ui::paint_button(p, cap, lang::t("ENTER"), false, 11.0f);
  }

  // OPTIONS ends 70 points below START's centre, 25 for half of START, 15 for the gap and 30 for
  // the row. desktop_plan's limits at the bottom of the screen rest on this.
  const Rect options{cx - 85.0f, start.max_y + 15.0f, cx + 85.0f, start.max_y + 45.0f};
  app::OptionsAction open;
  open.kind = OptionKind::Options;
  const bool hovered = act_button(ctx, options, open, false, in.lights, out.options);
  ui::paint_list_row(p, options, lang::t("OPTIONS"), 0, hovered, 1.0f);

  // The reference line is the centre of the lowest row, so that row ends 15 points above START and
  // a second row goes on top of it.
  const std::vector<Cell> cells =
      map_list(p, cx, start.min_y - 30.0f, chosen, 136.0f, 0.94f * content.width(), true, in.lights.tv);
  Grid grid;
  grid.start = start_id;
  grid.selected = chosen;
  for (const Cell& c : cells) {
    const ui::Id id = ui::Id("title-map").with(c.map);
    const ui::Response r = ctx.region(kControls, id, c.rect, ui::sense::kClickAndFocus);
    if (r.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
    // The outline shows a cell that is lit by something other than the pointer, such as the focus.
    if (screens::lit(ctx, r, in.lights) && !r.hovered)
      p.stroke_rect(c.rect.grown(2.0f), 3, {1.2f, ui::kAccentHover}, ui::StrokePlace::Outside);
    if (r.clicked) out.map = c.map;
    grid.cells.push_back({id, c.map});
  }
  // Cells level with the first one make up a row, and their number is the row length grid_step
  // counts with. The tolerance of one point absorbs rounding.
  grid.columns = static_cast<std::uint64_t>(std::count_if(cells.begin(), cells.end(), [&](const Cell& c) {
    return std::abs(c.rect.min_y - cells.front().rect.min_y) <= 1.0f;
  }));
  // The id of OPTIONS comes from the list act_button filled, so that button has to be made before
  // this loop.
  for (const auto& [action, id] : out.options.acts)
    if (action.kind == OptionKind::Options) grid.options = id;
  ctx.memory().store(kGridId, grid);
  // The arrow keys step along the grid as the pad does: the first one to START.
  ctx.set_arrow_step([grid](std::optional<ui::Id> focused, std::uint8_t direction) {
    return focused ? grid_step(grid, *focused, direction) : std::optional<ui::Id>(grid.start);
  });

  if (in.worker_error)
    ui::paint_text(p, cx, options.max_y + 18.0f, ui::kCenterTop, *in.worker_error, ui::proportional(15.0f), 0, ui::kAccent);
}

// The OPTIONS row's top is `options_top`: below the update banner when it shows.
void touch_title(ui::Context& ctx, const Inputs& in, Outputs& out, Rect S, Rect content, std::uint8_t chosen,
                 float options_top) {
  ui::Painter& p = ctx.painter(kLayer);
  const float W = S.width(), H = S.height();
  const double t = ctx.time();
  const touch::TouchLayout L =
      touch::layout(W, H, {in.margins.left, in.margins.top, in.margins.right, in.margins.bottom});
  // touch_plan measures from the top of the screen, so the content's top goes in relative to S and
  // S.min_y is added back to each result.
  const TouchPlan plan = touch_plan(W, H, content.min_y - S.min_y, L, in.lights.tv);
  const float cx = S.min_x + 0.5f * W;
  logo(p, cx, S.min_y + plan.logo_y, plan.logo, 0.9f * W, t);
  touch_legend(p, L, t);

  const float tap_y = S.min_y + plan.tap_y;
  ui::paint_text(p, cx, tap_y, ui::kCenter, lang::t("TAP TO START"), ui::bold(16.0f), 3.0f,
                 ui::scale(ui::kAccent, 0.55f + 0.45f * std::abs(static_cast<float>(std::sin(3.0 * t)))));
  const std::vector<Cell> cells =
      map_list(p, cx, S.min_y + plan.list_y, chosen, 116.0f, 0.92f * W, false, in.lights.tv);
  float lowest = 0;
  for (const Cell& c : cells) {
    // No region is made for a cell; its rectangle and map are handed out as a touch target. This
    // function sets neither out.start nor out.map.
    out.map_targets.push_back({screens::app_rect(c.rect), c.map});
    lowest = std::max(lowest, c.rect.max_y);
  }
  if (in.worker_error)
    ui::paint_text(p, cx, std::max(tap_y + 55.0f, lowest) + 15.0f, ui::kCenterTop, *in.worker_error,
                   ui::proportional(14.0f), 0, ui::kAccent);
  const Rect options{content.min_x + 16.0f, options_top, content.min_x + 16.0f + 132.0f, options_top + 32.0f};
  app::OptionsAction open;
  open.kind = OptionKind::Options;
  (void)act_button(ctx, options, open, true, in.lights, out.options);
  ui::paint_list_row(p, options, lang::t("OPTIONS"), 0, false, 1.0f);
}

}  // namespace

// At 1280 by 720 the unit is the smaller of 37.6 and 32.7, so 32.7, and the logo the smallest of
// 108.8, 108 and 118, so 108.
DesktopUnits desktop_units(float W, float H) {
  return {std::clamp(std::min(W / 34.0f, H / 22.0f), 22.0f, 40.0f), std::min({0.085f * W, 0.15f * H, 118.0f})};
}

DesktopPlan desktop_plan(float W, float H, float content_top, std::uint32_t entries, bool remote, std::size_t map_rows) {
  const DesktopUnits base = desktop_units(W, H);
  DesktopPlan plan;
  // Where logo, legend, map list and START do not fit one above the other (a short window with
  // the map list in two rows), the unit and the logo close up, 5 % at a time down to half, and
  // at the last START may come down to 80 points above the bottom.
  for (int pass = 0; pass < 2; ++pass)
    for (int step = 0; step <= 10; ++step) {
      // The first pass tries all eleven sizes from 1.0 to 0.5 with START at least 106 points above
      // the bottom. The second starts again at full size with the limit at 80, which leaves 10
      // points under OPTIONS.
      const float f = 1.0f - 0.05f * static_cast<float>(step);
      const float u = base.unit * f, s = base.logo * f;
      const LegendGrid grid = legend_grid(entries, u, 0.94f * W);
      const bool narrow = grid.rows == 2;
      // An estimate of the whole stack's height, used just to centre it. A screen too short for it
      // starts the stack 40 points below the content's top.
      const float block = 1.65f * s + (narrow ? 7.6f * u : 3.8f * u) + 2.8f * u + 156.0f;
      plan = {u, s, narrow, 0, 0, 0, 0};
      plan.logo_y = std::max((H - block) * 0.5f, content_top + 40.0f) + 0.6f * s;
      plan.legend_top = plan.logo_y + 1.05f * s;
      plan.legend_end =
          plan.legend_top + static_cast<float>(grid.rows) * 3.8f * u + 0.75f * u + (remote ? 0.48f : 0.62f) * u;
      const float rows_above = 40.0f * static_cast<float>(map_rows - 1);
      // The wanted place puts the map list 0.6 u + 8 points under the legend: 78 less the 70 that
      // line up START's half height, the gap and half a cell. So a step can fail just when the
      // bottom limit pulls START up.
      plan.start_y = std::min(plan.legend_end + 0.6f * u + 78.0f + rows_above, H - (pass == 0 ? 106.0f : 80.0f));
      const float map_top = plan.start_y - 25.0f - 30.0f - 15.0f - rows_above;
      if (map_top >= plan.legend_end + 4.0f) return plan;
    }
  // Closed up as far as it goes and still short: the key legend goes, the map list keeps its place.
  plan.legend = false;
  // The plan still holds the last try, at half size. A legend of no height lets START and the map
  // list move up into its space.
  plan.legend_end = plan.legend_top;
  const float rows_above = 40.0f * static_cast<float>(map_rows - 1);
  plan.start_y = std::min(plan.legend_end + 0.6f * plan.unit + 78.0f + rows_above, H - 80.0f);
  // The logo and its gauge (0.75 of its size below its centre) rise to stand clear of the map
  // list's top row, though not into the top margin.
  const float map_top = plan.start_y - 25.0f - 30.0f - 15.0f - rows_above;
  // The logo moves up and never down here, and the content's top margin wins even if the logo then
  // meets the map list.
  plan.logo_y = std::max(std::min(plan.logo_y, map_top - 4.0f - 0.75f * plan.logo), content_top + 0.6f * plan.logo);
  plan.legend_top = plan.legend_end = plan.logo_y + 1.05f * plan.logo;
  return plan;
}

TouchPlan touch_plan(float W, float H, float content_top, const touch::TouchLayout& L, bool tv) {
  TouchPlan plan;
  // The upper edge of the on-screen buttons: the highest of the three centres less SALVO's radius,
  // which serves for all three.
  plan.controls = std::min({L.salvo.y, L.dodge.y, L.fly.y}) - L.salvo.radius;
  const float T = plan.controls;
  // Sized from the room above the buttons, between 25.2 points (0.42 of the least room, 60) and
  // 72.
  plan.logo = std::min(std::max(T - content_top, 60.0f) * 0.42f, 72.0f);
  plan.logo_y = std::min(0.22f * H, (T - content_top) * 0.48f) + content_top;
  const float between = (plan.logo_y + plan.logo + T) * 0.5f;
  // The list hangs 40 points under TAP TO START: its cells 30 high, its rows 40 apart.
  const std::vector<Cell> probe = map_cells(0, 0, 116.0f, 0.92f * W, false, tv);
  const float list_below = probe.back().rect.max_y + 40.0f;
  // Clear of the buttons by 8 points, and of the logo and its gauge by 10.
  const float fit = std::min(between, T - 8.0f - list_below);
  // If the line would come too close to the logo, a portrait screen keeps the midpoint and other
  // shapes use the stick's height, without regard to the list.
  if (fit - 10.0f >= plan.logo_y + 0.75f * plan.logo) plan.tap_y = fit;
  else plan.tap_y = W < H ? between : L.stick_y;
  plan.list_y = plan.tap_y + 40.0f;
  return plan;
}

std::string update_banner(std::uint64_t build) {
  return lang::fill(lang::t("{name} is ready"), {{"name", fmt::format("Velmora {}", build)}});
}

// The first match wins: the tutorial, then a queued map, then the one being prebuilt, then the map
// of the current world. 255 means that nothing is queued.
std::uint8_t selected(const game::Game& g) {
  if (g.tutorial_chosen) return kTutorial;
  if (g.queued_map != 255) return g.queued_map;
  if (g.prebuild) return g.prebuild_map;
  return static_cast<std::uint8_t>(g.world.map());
}

std::vector<Cell> map_cells(float centre_x, float reference_y, float max_cell_width, float available_width,
                            bool desktop, bool tv) {
  const std::size_t n = kEntries.size();
  const float limit = (available_width - 96.0f) / static_cast<float>(n);
  // All entries share one row if each can be at least 92 points wide; otherwise rows hold 5. The
  // desktop form on a TV takes rows of 5 at any width.
  const std::size_t columns = std::min(limit, max_cell_width) >= 92.0f && !(desktop && tv) ? n : 5;
  // Worked out again for the row length chosen: with 600 points and 5 columns, the four gaps take
  // 48 and each cell gets 110.4, unless the maximum is lower.
  const float width = std::min(
      (available_width - kCellGap * static_cast<float>(columns - 1)) / static_cast<float>(columns), max_cell_width);
  const std::size_t rows = (n + columns - 1) / columns;
  // The row that sits on reference_y: the last one on the desktop, so the list grows upwards, and
  // the first one on touch, so it grows down.
  const std::size_t r0 = desktop ? rows - 1 : 0;
  std::vector<Cell> cells;
  cells.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns, column = i % columns;
    // The last row may be short, and it is centred by its own width.
    const std::size_t in_row = std::min(columns, n - row * columns);
    const float row_width = static_cast<float>(in_row) * width + kCellGap * static_cast<float>(in_row - 1);
    const float left = centre_x - row_width * 0.5f + static_cast<float>(column) * (width + kCellGap);
    // For two desktop rows with the reference at 300, the upper row's top is at 245 and the lower
    // one's at 285.
    const float top = reference_y - 15.0f + (static_cast<float>(row) - static_cast<float>(r0)) * kRowPitch;
    cells.push_back({Rect{left, top, left + width, top + kCellHeight}, kEntries[i].first});
  }
  return cells;
}

std::vector<Cell> map_list(ui::Painter& p, float centre_x, float reference_y, std::uint8_t chosen, float max_cell_width,
                           float available_width, bool desktop, bool tv) {
  // The rectangles painted here are also returned, so callers build their regions or touch targets
  // from the same places.
  std::vector<Cell> cells = map_cells(centre_x, reference_y, max_cell_width, available_width, desktop, tv);
  for (const Cell& c : cells) {
    const bool same = c.map == chosen;
    Color label = kUnselectedLabel;
    if (same) {
      p.fill_rect(c.rect, 2, kSelectedFill);
      label = kDarkLabel;
    } else if (c.map == kTutorial && chosen != kNoMap) {
      // The first corner comes again at the end to close the dashed outline.
      const Vec2 outline[5] = {c.rect.min(), {c.rect.max_x, c.rect.min_y}, c.rect.max(), {c.rect.min_x, c.rect.max_y},
                               c.rect.min()};
      p.dashed(outline, {1.2f, kTutorialDash}, 6.0f, 3.6f);
      label = kTutorialLabel;
    } else {
      p.stroke_rect(c.rect, 2, {1.2f, ui::kGreyEdge});
    }
    const std::string_view text = lang::t(entry_label(c.map));
    const ui::TextJob job = ui::text_job(text, ui::bold(13.0f), 2.5f, label);
    const float w = ui::layout_job(p.layout(), job)->rect.width() - job.sections.front().letter_spacing;
    const float room = c.rect.width() - 10.0f;
    // A label too wide for its cell shrinks in proportion: 130 points of text in 100 of room goes
    // from size 13 to 10. The letter spacing stays at 2.5.
    const float size = w > room && w > 0 ? room * 13.0f / w : 13.0f;
    const Vec2 mid = c.rect.center();
    ui::paint_text(p, mid.x, mid.y, ui::kCenter, text, ui::bold(size), 2.5f, label);
  }
  return cells;
}

ui::Id act_id(const app::OptionsAction& a) {
  // The id is built from the action's own content, so a button keeps its focus from frame to frame
  // and two different actions get their own ids. With no language, value 2 and the flag set, the
  // last part is 0xFF0201.
  return ui::Id("title-act")
      .with(static_cast<std::uint32_t>(a.kind))
      .with(a.quality.value_or(~std::uint64_t{0}))
      .with(static_cast<std::uint32_t>(a.lang.value_or(255)) << 16 | std::uint32_t{a.value} << 8 | (a.flag ? 1u : 0u));
}

bool act_button(ui::Context& ctx, Rect r, const app::OptionsAction& action, bool touch_mode, screens::Lights lights,
                screens::Collector& out) {
  if (touch_mode) {
    // Touch buttons take no part in focus or hover; the caller gets the rectangle with its action
    // and an unlit result.
    out.option_targets.push_back({screens::app_rect(r), action});
    return false;
  }
  const ui::Id id = act_id(action);
  const ui::Response resp = ctx.region(kControls, id, r, ui::sense::kClickAndFocus);
  // Recorded whether clicked or not, so that an action's id can be looked up afterwards.
  out.acts.emplace_back(action, id);
  // The Version row never lights up, though a click on it is still reported.
  const bool hovered = action.kind != OptionKind::Version && screens::lit(ctx, resp, lights);
  if (hovered) ctx.set_cursor(ui::Cursor::PointingHand);
  if (resp.clicked) out.action = action;
  return hovered;
}

float logo_slice_offset(std::uint32_t frame, std::uint32_t slice) {
  const std::uint32_t base = frame * 0x9E3779B9u;
  // Both numbers run from 0 to 2. A slice moves if v is above 0.8, about three in five, by up to
  // 0.09 of the logo size to either side; the others stay put.
  const float u = static_cast<float>(mix(base, slice, 0) & 0xFFFFu) / 32767.5f;
  const float v = static_cast<float>(mix(base, slice, 0xCA2F4761u) & 0xFFFFu) / 32767.5f;
  return v - 1.0f > -0.2f ? (u - 1.0f) * 0.09f : 0.0f;
}

void logo(ui::Painter& p, float cx, float cy, float s, float max_width, double time) {
  if (s <= 0) return;
  const std::string_view name = "VELMORA";
  ui::TextJob job = ui::text_job(name, ui::display(s), 0.16f * s, ui::kText);
  // The spacing after the last letter is taken off, otherwise the word would sit left of centre.
  float w = ui::layout_job(p.layout(), job)->rect.width() - job.sections.front().letter_spacing;
  if (w > max_width && w > 0) {
    // Shrinks in proportion, 100 to 80 for a word 1000 wide in 800, and lays the text out again,
    // since its spacing depends on the size too.
    s = s * max_width / w;
    job = ui::text_job(name, ui::display(s), 0.16f * s, ui::kText);
    w = ui::layout_job(p.layout(), job)->rect.width() - job.sections.front().letter_spacing;
  }
  const ui::GalleyRef red = ui::layout_job(p.layout(), ui::text_job(name, ui::display(s), 0.16f * s, kLogoRed));
  const ui::GalleyRef cyan = ui::layout_job(p.layout(), ui::text_job(name, ui::display(s), 0.16f * s, kLogoCyan));
  const ui::GalleyRef main = ui::layout_job(p.layout(), job);
  const float h = main->rect.height();
  const float left = cx - w * 0.5f, top = cy - h * 0.5f;
  const auto t = static_cast<float>(time);
  const float phase = std::fmod(t, 4.0f);
  // Two short glitches in a cycle of 4 seconds, at 0 to 0.16 and 1.9 to 1.97. They cut the word
  // into 7 strips, each with its own offset.
  const bool glitch = phase < 0.16f || (phase >= 1.9f && phase < 1.97f);
  const std::uint32_t n = glitch ? 7 : 1;
  // `c` sways by up to 0.3, so the red and cyan copies drift together while their distance stays
  // 2a. At size 100 without a glitch, a is 2.2 and each copy lies 1.54 to 2.86 points out.
  const float a = (glitch ? 0.05f : 0.022f) * s, c = 0.3f * std::sin(0.7f * t);
  // Strip offsets change 24 times a second, whatever the display's frame rate.
  const auto frame = static_cast<std::uint32_t>(std::floor(24.0 * time));
  for (std::uint32_t k = 0; k < n; ++k) {
    const float y0 = top + static_cast<float>(k) * h / static_cast<float>(n);
    // The extra half point overlaps the next strip, so no seam shows between them.
    const float y1 = top + static_cast<float>(k + 1) * h / static_cast<float>(n) + 0.5f;
    p.push_clip({left - s, y0, left + w + s, y1});
    const float dx = glitch ? logo_slice_offset(frame, k) * s : 0.0f;
    p.text({left + dx - a * (1.0f + c), top}, red, kLogoRed);
    p.text({left + dx + a * (1.0f - c), top}, cyan, kLogoCyan);
    p.text({left + dx, top}, main, ui::kText);
    p.pop_clip();
  }
  ui::paint_gauge_scale(p, left, left + w, top + h + 0.22f * s, time);
}

// Gives a grid just when the last frame drew the desktop title, since screen removes it before
// doing anything else.
std::optional<Grid> grid_state(ui::Context& ctx) { return ctx.memory().load<Grid>(kGridId); }

std::optional<ui::Id> grid_step(const Grid& grid, ui::Id focused, std::uint8_t direction) {
  // Direction 0 is down, 1 left, 2 right and 3 up. From top to bottom the steps meet the map rows,
  // START and OPTIONS.
  if (direction > 3) return std::nullopt;
  const std::size_t n = grid.cells.size();
  const std::size_t b = grid.columns == 0 ? 1 : static_cast<std::size_t>(grid.columns);
  const bool has_start = !grid.start.none(), has_options = !grid.options.none();
  for (std::size_t i = 0; i < n; ++i) {
    if (grid.cells[i].first != focused) continue;
    const std::size_t r = i / b;
    switch (direction) {
      // Left and right run through the cells in order, so they cross row ends and stop at the
      // first and last cell.
      case 1: return grid.cells[i == 0 ? 0 : i - 1].first;
      case 2: return grid.cells[std::min(i + 1, n - 1)].first;
      case 3:
        // There is nothing above the top row, so the caller gets no target rather than the same
        // cell.
        if (i < b) return std::nullopt;
        return grid.cells[std::min(std::min(n, b * r) - 1, i % b + b * (r - 1))].first;
      default:
        if (r + 1 >= (n + b - 1) / b) return has_start ? grid.start : grid.cells[i].first;
        // Held to the last cell of the next row if that is shorter: with 9 cells in rows of 5,
        // down from cell 4 would be cell 9 and becomes cell 8.
        return grid.cells[std::min(std::min(n, b * (r + 2)) - 1, i % b + b * (r + 1))].first;
    }
  }
  if (has_start && focused == grid.start) {
    switch (direction) {
      case 1:
      case 2: return grid.start;
      case 0: return has_options ? grid.options : grid.start;
      default: {
        if (n == 0) return grid.start;
        // Up from START goes to the chosen map's cell, or to the first cell if no map is chosen or
        // the choice is not in the list.
        if (grid.selected == kNoMap) return grid.cells.front().first;
        for (const auto& [id, map] : grid.cells)
          if (map == grid.selected && (grid.selected == kTutorial || map != kTutorial)) return id;
        return grid.cells.front().first;
      }
    }
  }
  if (has_options && focused == grid.options) return direction == 3 ? (has_start ? grid.start : grid.options) : grid.options;
  // A focus outside the grid, such as the update banner's buttons, gets no step.
  return std::nullopt;
}

Outputs screen(ui::Context& ctx, const Inputs& in) {
  Outputs out;
  // Removed before the early returns, so no stale grid is left to step through while another
  // screen shows.
  ctx.memory().remove<Grid>(kGridId);
  if (!in.game || in.game->run_active) return out;
  const Rect S = ctx.screen_rect();
  ctx.request_repaint();  // the logo and START animate
  ui::Painter& p = ctx.painter(kLayer);
  const Rect content = screens::content_of(S, in.margins);
  // The garage leaves its stage clear for the hangar behind it.
  if (in.game->garage_open && !in.options_shown) {
    // Returns before the backdrop and the scan lines are painted.
    out.garage = garage::screen(ctx, ctx.painter({ui::Order::Background, "garage"}), S, content, in.touch_mode,
                                in.lights);
    return out;
  }
  ui::paint_backdrop(p, S);
  // Without the options data or the view, control falls through to the contracts or the title.
  if (in.options_shown && in.options && in.view) {
    options::Frame f{S, content, in.touch_mode, ctx.time(), false, in.lights};
    options::screen(ctx, p, f, *in.options, *in.view, out.options);
  } else if (in.game->contracts_open) {
    out.menu = contracts::select_screen(ctx, p, S, content, in.touch_mode, in.lights);
  } else {
    const std::uint8_t chosen = selected(*in.game);
    // The banner goes first because the touch title's OPTIONS row starts below it. The desktop
    // form does not use this value.
    const float below_banner = in.banner_due ? banner(ctx, in, out, S, content) : content.min_y + 14.0f;
    if (in.touch_mode) touch_title(ctx, in, out, S, content, chosen, below_banner);
    else desktop(ctx, in, out, S, content, chosen);
  }
  // Painted last, so the lines lie over what was drawn on this layer before.
  screens::scan_lines(p, S);
  return out;
}

}  // namespace kor::title
