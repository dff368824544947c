/*
 * Lays out and paints the title, and reports what was clicked. screen() first works out the START
 * rectangle, since the desktop map list hangs above it, then turns kEntries into cells, gives each
 * one either a tap target or a click region, and paints it. The game is only read, to find the
 * cell to highlight. With touch, input leaves through `taps` and the returned Choice stays empty;
 * otherwise `taps` is untouched and the Choice carries the clicks.
 */
#include "app/shell/title.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/text_layout.h"

namespace kor::app::title {
namespace {

constexpr float kCellHeight = 30.0f, kCellGap = 12.0f, kRowPitch = 40.0f;
constexpr ui::Color kDarkLabel{4, 19, 18, 255}, kSelectedFill{41, 207, 193, 230}, kMapLabel{190, 197, 198, 204},
    kTutorialLabel{159, 232, 255, 255}, kTutorialDash{119, 174, 191, 191}, kScanline{0, 0, 0, 26};

ui::Rect ui_rect(const Rect& r) { return {r.left, r.top, r.right, r.bottom}; }

std::string_view label_of(std::uint8_t map) {
  for (const auto& [id, label] : kEntries)
    if (id == map) return label;
  return {};
}

// The cell's frame and its label, drawn smaller when it is wider than the cell allows.
void paint_cell(ui::Painter& p, const ui::Rect& r, std::uint8_t map, std::uint8_t chosen) {
  ui::Color label = kMapLabel;
  if (map == chosen) {
    p.fill_rect(r, 2, kSelectedFill);
    label = kDarkLabel;
  } else if (map == kTutorial) {
    const std::array<ui::Vec2, 5> edge = {ui::Vec2{r.min_x, r.min_y}, {r.max_x, r.min_y}, {r.max_x, r.max_y},
                                          {r.min_x, r.max_y}, {r.min_x, r.min_y}};
    p.dashed(edge, {1.2f, kTutorialDash}, 6.0f, 3.6f);
    label = kTutorialLabel;
  } else {
    p.stroke_rect(r, 2, {1.2f, ui::kGreyBorder});
  }
  const std::string text(lang::t(label_of(map)));
  float size = 13.0f;
  const float width = p.layout().layout(ui::text_job(text, ui::bold(size), 2.5f, label))->rect.width();
  // The width at size 13 sets the ratio: a label 100 wide in a 92-wide cell has 82 to use and is
  // drawn at 82 * 13 / 100 = 10.7.
  if (width > r.width() - 10.0f) size = (r.width() - 10.0f) * 13.0f / width;
  const ui::Vec2 c = r.center();
  ui::paint_text(p, c.x, c.y, ui::kCenter, text, ui::bold(size), 2.5f, label);
}

// START: an accent hexagon (two corners cut) between a red and a cyan copy that pulse.
void paint_start(ui::Painter& p, const ui::Rect& r, bool hovered, double time) {
  const auto hexagon = [&](float dx) {
    return std::array<ui::Vec2, 6>{ui::Vec2{r.min_x + dx, r.min_y}, {r.max_x - 14 + dx, r.min_y},
                                   {r.max_x + dx, r.min_y + 14}, {r.max_x + dx, r.max_y},
                                   {r.min_x + 14 + dx, r.max_y}, {r.min_x + dx, r.max_y - 14}};
  };
  // Swings between 0 and 1 about every 2.5 seconds; hovering replaces it with a fixed, stronger
  // tint.
  const float pulse = 0.5f + 0.5f * static_cast<float>(std::sin(2.5 * time));
  const auto red = hexagon(-3), cyan = hexagon(3), main = hexagon(0);
  p.path(red, true, ui::scale({255, 59, 59, 255}, hovered ? 0.8f : 0.35f * pulse), {});
  p.path(cyan, true, ui::scale({159, 232, 255, 255}, hovered ? 0.7f : 0.3f * pulse), {});
  p.path(main, true, hovered ? ui::kAccentHover : ui::kAccent, {});
  const ui::Vec2 c = r.center();
  ui::paint_text(p, c.x, c.y, ui::kCenter, lang::t("START"), ui::display(18), 4.0f, kDarkLabel);
}

}  // namespace

std::vector<Cell> map_cells(float centre_x, float reference_y, float max_cell_width, float available_width,
                            bool desktop, bool tv) {
  const std::size_t n = kEntries.size();
  // The 96 is the eight gaps between nine cells, so this is the width each would get in a single
  // row. At 752 available it is 72.9, under 92, so the list takes five columns of min(140.8,
  // max_cell_width).
  const float limit = (available_width - 96.0f) / static_cast<float>(n);
  const std::size_t columns = std::min(limit, max_cell_width) >= 92.0f && !(desktop && tv) ? n : 5;
  const float width = std::min(
      (available_width - kCellGap * static_cast<float>(columns - 1)) / static_cast<float>(columns), max_cell_width);
  const std::size_t rows = (n + columns - 1) / columns;
  // The row that sits on reference_y. Nine cells in five columns make two rows: on the desktop the
  // second sits there and the first 40 above; otherwise the first does and the second is 40 below.
  const std::size_t r0 = desktop ? rows - 1 : 0;
  std::vector<Cell> cells;
  cells.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t row = i / columns, column = i % columns;
    // A short last row is centred by its own count, four cells when nine entries stand in five
    // columns, not by the column count.
    const std::size_t in_row = std::min(columns, n - row * columns);
    const float row_width = static_cast<float>(in_row) * width + kCellGap * static_cast<float>(in_row - 1);
    const float left = centre_x - row_width * 0.5f + static_cast<float>(column) * (width + kCellGap);
    const float top = reference_y - 15.0f + (static_cast<float>(row) - static_cast<float>(r0)) * kRowPitch;
    cells.push_back({Rect{left, top, left + width, top + kCellHeight}, kEntries[i].first});
  }
  return cells;
}

std::uint8_t selected(const game::Game& g) {
  if (g.tutorial_chosen) return kTutorial;
  // 255 here means nothing is queued. It is also kTutorial's value, so a chosen tutorial has to be
  // told by its own flag, tested first.
  if (g.queued_map != 255) return g.queued_map;
  if (g.prebuild) return g.prebuild_map;
  return static_cast<std::uint8_t>(g.world.map());
}

Rect start_button(float width, float height) {
  // The centre stands 0.3 of the height above the bottom edge, held between 40 and 106: 90 on a
  // 300-point screen, 106 on a 720-point one, where the button's top is 589.
  const float cy = height - std::max(40.0f, std::min(106.0f, 0.3f * height));
  return {0.5f * width - 110.0f, cy - 25.0f, 0.5f * width + 110.0f, cy + 25.0f};
}

Choice screen(ui::Context& ctx, const game::Game& g, bool touch, bool tv, TapTargets& taps) {
  Choice out;
  const ui::LayerId layer{ui::Order::Background, "title"};
  ui::Painter& p = ctx.painter(layer);
  const ui::Rect screen = ctx.screen_rect();
  const float w = screen.width(), h = screen.height();
  ctx.request_repaint();  // the START button pulses
  const Rect start = start_button(w, h);
  const std::uint8_t chosen = selected(g);
  const auto cells = touch ? map_cells(0.5f * w, 0.55f * h, 116.0f, 0.92f * w, false, tv)
                           : map_cells(0.5f * w, start.top - 30.0f, 136.0f, 0.94f * w, true, tv);
  for (const Cell& c : cells) {
    const ui::Rect r = ui_rect(c.rect);
    if (touch) {
      taps.map_tiles.push_back({c.rect, c.map});
    } else {
      const ui::Response resp = ctx.region(layer, ui::Id("title-map").with(c.map), r, ui::sense::kClickAndFocus);
      if (resp.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
      if (resp.clicked) out.map = c.map;
    }
    paint_cell(p, r, c.map, chosen);
  }
  if (touch) {
    // A tap anywhere else starts: the shell's pointer logic decides.
    const float k = 0.55f + 0.45f * static_cast<float>(std::abs(std::sin(3.0 * ctx.time())));
    ui::paint_text(p, 0.5f * w, 0.5f * (start.top + start.bottom), ui::kCenter, lang::t("TAP TO START"),
                   ui::bold(16), 3.0f, ui::scale(ui::kAccent, k));
  } else {
    const ui::Response resp = ctx.region(layer, "title-start", ui_rect(start), ui::sense::kClickAndFocus);
    if (resp.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
    // Focus lights the button only on a TV; elsewhere hovering alone does.
    paint_start(p, ui_rect(start), resp.hovered || (tv && resp.has_focus), ctx.time());
    out.start = resp.clicked;
  }
  for (float y = screen.min_y; y < screen.max_y; y += 3.0f)
    p.line({screen.min_x, y}, {screen.max_x, y}, {1.0f, kScanline});
  return out;
}

}  // namespace kor::app::title
