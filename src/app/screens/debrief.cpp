/*
 * Shows the end of a run by measuring first and painting afterwards. A column collects pieces with
 * a height, a width and a draw callback, so a button reacts to input only once its column is
 * painted. `screen` picks a designed geometry, and `give_way` fills trial columns at ever smaller
 * settings until `place` finds room for the block within the margins and below what it must keep
 * off. The trial columns are dropped unpainted; the chosen geometry is then filled again and
 * painted, and the button pressed comes back as a small number.
 */
#include "app/screens/debrief.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/export/overlay.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/screens/pause.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "base/utf8.h"

namespace kor::debrief {
namespace {

using screens::Color;
using screens::Rect;
using screens::Vec2;

constexpr Color kLine{202, 209, 210, 217}, kLabel{167, 172, 173, 179};
const ui::LayerId kLayer{ui::Order::Background, "debrief"};
constexpr float kPad = 24;  // a button's label and its edges, both sides together

ui::GalleyRef galley(ui::Painter& p, std::string_view text, ui::Font font, Color color) {
  return ui::layout_job(p.layout(), ui::text_job(text, font, 0, color));
}

// A button with a face filled `fill`; lit, the filled face brightens and the others take the
// accent edge. The label keeps its size and stands in the middle.
struct Button {
  // Starts at the origin and holds just the size; `share_row` then moves it to its place in the
  // row, and a copy is moved to the screen at painting.
  Rect rect;
  ui::GalleyRef label;
  Color fill, ink;
  // None marks the filled kind of button, which `press` brightens instead of changing its edge.
  std::optional<ui::Stroke> edge;
  ui::Id id;
  bool tv_default = false;
};

// The region is registered before anything is painted, because the colours depend on the response
// it gives.
bool press(const ShareRow& row, const Button& b) {
  ui::Context& ctx = row.ctx;
  ui::Painter& p = row.area.painter();
  ui::Response resp = row.area.region(b.id, b.rect, ui::sense::kClickAndFocus);
  if (b.tv_default) tv::focus_if_none(ctx, resp, row.lights.tv);
  const bool lit = screens::lit(ctx, resp, row.lights);
  if (lit) ctx.set_cursor(ui::Cursor::PointingHand);
  if (!b.edge) p.fill_rect(b.rect, 2, lit ? ui::kAccentHover : b.fill);
  else p.rect(b.rect, ui::Radii(2), b.fill, lit ? ui::Stroke{b.edge->width, ui::kAccent} : *b.edge, ui::StrokePlace::Inside);
  const Vec2 c = b.rect.center();
  ui::paint_galley(p, c.x, c.y, ui::kCenter, b.label, b.ink);
  return resp.clicked;
}

// The labels are views, so their texts must outlive the draw callback that keeps this struct; the
// figures own their strings.
struct GridTexts {
  std::string_view labels[5];
  Figures figures;
};
// The labels stand in the same order as the `values` arrays in `grid_widths` and `paint_grid`; a
// change to one needs the same change in the others.
GridTexts grid_texts(const game::RunSummary& s) {
  return {{lang::t("Waves"), lang::t("Targets"), lang::t("Dodges"), lang::t("Hull"), lang::t("Time")}, figures(s)};
}

// The labels' column width and the whole grid's width.
std::pair<float, float> grid_widths(ui::Painter& p, const GridTexts& t, float k) {
  const std::string* values[5] = {&t.figures.waves, &t.figures.targets, &t.figures.dodges, &t.figures.hull,
                                  &t.figures.time};
  float label_w = 0, value_w = 0;
  for (const std::string_view l : t.labels)
    label_w = std::max(label_w, galley(p, l, ui::proportional(15 * k), kLabel)->rect.width());
  for (const std::string* v : values) value_w = std::max(value_w, galley(p, *v, ui::bold(15 * k), ui::kText)->rect.width());
  // At k = 1, labels up to 60 wide and values up to 50 give a grid of 60 + 28 + 50 = 138.
  return {label_w, label_w + 28 * k + value_w};
}

void paint_grid(ui::Painter& p, const GridTexts& t, float k, float gap, Vec2 at) {
  const std::string* values[5] = {&t.figures.waves, &t.figures.targets, &t.figures.dodges, &t.figures.hull,
                                  &t.figures.time};
  const float label_w = grid_widths(p, t, k).first;
  // Both texts of a row step by the bold font's row height. `grid` reserves its height with the
  // same font and gap, so the two must change together.
  const float row = p.layout().row_height(ui::bold(15 * k));
  for (int i = 0; i < 5; ++i) {
    const float ry = at.y + static_cast<float>(i) * (row + gap);
    p.text({at.x, ry}, galley(p, t.labels[i], ui::proportional(15 * k), kLabel), kLabel);
    p.text({at.x + label_w + 28.0f * k, ry}, galley(p, *values[i], ui::bold(15 * k), ui::kText), ui::kText);
  }
}

std::string_view headline(const game::RunSummary& s) { return lang::t(s.result.won != 0 ? "Mission complete" : "Unit lost"); }

}  // namespace

float Column::height() const {
  float h = 0;
  for (const Item& it : items_) h += it.height;
  return h;
}

float Column::widest() const {
  float w = 0;
  for (const Item& it : items_) w = std::max(w, it.width);
  return w;
}

// Scaled here by the column's k, unlike the heights given to `item`, which callers scale
// themselves. The empty callback is what `paint` tests for.
void Column::space(float h) { items_.push_back({h * k_, 0, {}}); }

void Column::text(ui::GalleyRef g, Color color) {
  // Measured before the galley is moved into the callback. The callback keeps a pointer to the
  // painter, which must therefore outlive the column.
  const float h = g->rect.height(), w = ui::text_width(*g);
  items_.push_back({h, w, [p = painter_, g = std::move(g), color](Vec2 at) { p->text(at, g, color); }});
}

void Column::item(float h, std::function<void(Vec2)> draw, float w) { items_.push_back({h, w, std::move(draw)}); }

// Walks down from `at`, each piece starting where the heights before it end; the same sums give
// `height`, so what was measured is what gets painted.
void Column::paint(Vec2 at) const {
  for (const Item& it : items_) {
    if (it.draw) it.draw(at);
    at.y += it.height;
  }
}

void grid(Column& ui, const game::RunSummary& s, float scale, bool tight) {
  ui::Painter& p = ui.painter();
  const float k = ui.k();
  const bool won = s.result.won != 0;
  const Color ink = won ? ui::kText : ui::kMinusRed;
  // Where the column is too narrow the headline is made smaller, then broken in two. The size
  // that fits is asked for a little under, as a text's width does not shrink quite in step.
  const float size = 30.0f * scale * k, full = ui::text_width(*galley(p, headline(s), ui::bold(size), ink));
  // At size 40, a headline 400 wide in a column of 300 gets 0.99 * 40 * 300 / 400 = 29.7. In a
  // column of 250 the result, 24.75, is raised to the floor of 28, and the second line has to take
  // up the rest.
  const float fitted = full > ui.width() ? std::max(0.99f * size * ui.width() / full, 0.7f * size) : size;
  ui.text(ui::fit_text(p.layout(), headline(s), ui::bold(fitted), 0, ink, ui.width(), 0.7f * size, 2), ui::kText);
  ui.space(tight ? 2 : 4);
  // A lost run names the wave after the ones counted: 2 gives wave 3, and a negative count is
  // taken as 0 and gives wave 1.
  const std::string line = won ? std::string(lang::t("All five waves are down. The machine heads home."))
                               : lang::fill(lang::t("The feed cuts out at wave {n}."),
                                            {{"n", static_cast<std::uint32_t>(std::max(s.result.waves, 0)) + 1}});
  // The line wraps in its column, which a small landscape screen makes narrow.
  ui.text(ui::layout_text_wrapped(p.layout(), line, ui::proportional(16 * k), kLine, ui.width()), ui::kText);
  ui.space(tight ? 6 : 14);
  // Tight, the rows close up.
  const float gap = (tight ? 3.0f : 6.0f) * k;
  // Five rows with four gaps between them: rows of 18 and gaps of 6 take 5 * 18 + 4 * 6 = 114.
  const float h = 5 * p.layout().row_height(ui::bold(15 * k)) + 4 * gap;
  GridTexts t = grid_texts(s);
  // Taken before `t` is moved into the callback on the next line.
  const float w = grid_widths(p, t, k).second;
  ui.item(h, [&p, t = std::move(t), k, gap](Vec2 at) { paint_grid(p, t, k, gap, at); }, w);
}

void grade(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, bool tight, bool beside) {
  std::string letter;
  // The grade is held as a character code, so it is turned into text before it can be laid out.
  append_utf8(letter, static_cast<char32_t>(s.result.grade));
  ui::GalleyRef g = galley(ui.painter(), letter, ui::bold(44 * ui.k()), ui::kAccent);
  if (!beside) {
    ui.text(std::move(g), ui::kAccent);
    ui.space(tight ? 4 : 10);
    export_ui::score_line(ui, s, new_record, record);
    return;
  }
  // The score line beside the letter, on its middle.
  const float gw = ui::text_width(*g), gh = g->rect.height(), k = ui.k();
  // The score gets what the letter and the gap leave: in a column of 290 with a letter 30 wide,
  // 290 - 30 - 14 = 246 at k = 1. It is a column of its own, copied into the callback and painted
  // from there.
  Column score(ui.painter(), ui.width() - gw - 14 * k, k);
  export_ui::score_line(score, s, new_record, record);
  // The taller of the two sets the piece's height, and the callback centres both on it.
  const float h = std::max(gh, score.height());
  ui.item(
      h,
      [&p = ui.painter(), g = std::move(g), score, gh, gw, h, k](Vec2 at) {
        p.text({at.x, at.y + (h - gh) * 0.5f}, g, ui::kAccent);
        score.paint({at.x + gw + 14 * k, at.y + (h - score.height()) * 0.5f});
      },
      gw + 14 * k + score.widest());
}

void summary(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, float scale, bool tight,
             bool beside) {
  grid(ui, s, scale, tight);
  ui.space(tight ? 8 : 14);
  grade(ui, s, new_record, record, tight, beside);
}

// Sets boxes left to right and starts a new row where the next would pass `width`. Boxes 150 x 48,
// 130 x 48 and 200 x 36 with spaces 0, 10 and 8 in a width of 290: the second ends at exactly 290
// and stays; the third goes to y = 48 + 8 = 56, and the height is 92.
Placed flow(std::span<const Vec2> sizes, std::span<const float> spaces, float width) {
  Placed out;
  float x = 0, y = 0, row = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const float space = i < spaces.size() ? spaces[i] : 0.0f;
    // The first box of a row is placed however wide it is, so a width of 0 puts each button on a
    // row of its own. The 0.01 keeps an exact fit from wrapping through rounding.
    if (x > 0 && x + space + sizes[i].x > width + 0.01f) {
      // The space before it stands between the rows.
      y += row + space;
      x = row = 0;
    } else if (x > 0) {
      x += space;
    }
    out.at.push_back({x, y});
    x += sizes[i].x;
    row = std::max(row, sizes[i].y);
  }
  out.height = sizes.empty() ? 0.0f : y + row;
  return out;
}

// Adds the buttons as one piece of the column. `out` is kept by reference until the column is
// painted and is written just when a button is clicked, so it must outlive the column and be set
// beforehand.
void share_row(Column& ui, const ShareRow& row, const Geometry& g, std::uint8_t& out) {
  ui::Painter& p = ui.painter();
  std::vector<Button> buttons;
  const auto add = [&](std::string_view text, ui::Font font, float least_w, float least_h, Color fill, Color ink,
                       std::optional<ui::Stroke> edge, ui::Id id) {
    ui::GalleyRef label = galley(p, text, font, ink);
    // A long translation widens its button beyond the least width instead of being cut.
    const Vec2 size{std::max(least_w, label->rect.width() + kPad), std::max(least_h, label->rect.height())};
    buttons.push_back({Rect::from_size({0, 0}, size), std::move(label), fill, ink, edge, id, false});
  };
  add(lang::t("Menu"), ui::bold(18), g.menu_width, 48, ui::kAccent, ui::kBadgeInk, std::nullopt, "debrief-menu");
  buttons.back().tv_default = true;
  add(lang::t("Play again"), ui::bold(18), g.again_width, 48, ui::black(90), ui::kText,
      ui::Stroke{1.5f, ui::kGreyEdge}, "debrief-again");
  if (row.replay_offered)
    add(fmt::format("\u25B6  {}", lang::t("Watch the highlights")), ui::bold(16), 0, 36, ui::black(90), kLine,
        ui::Stroke{1.0f, ui::kGreyEdge}, "debrief-highlights");
  std::vector<Vec2> sizes;
  // The rectangles still sit at the origin, so their far corner is their size.
  for (const Button& b : buttons) sizes.push_back(b.rect.max());
  // One space per button, in the order they were added; the `results` below follow that order too.
  // A fourth button needs an entry in both.
  const float spaces[] = {0, 10, 8};
  const Placed placed = flow(sizes, std::span(spaces).first(sizes.size()), g.share_width);
  float wide = 0;
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    buttons[i].rect = buttons[i].rect.translated(placed.at[i]);
    // Can exceed the share width when a single button is wider than it; `place` then sees the true
    // need.
    wide = std::max(wide, buttons[i].rect.max_x);
  }
  ui.item(
      placed.height,
      [row, buttons = std::move(buttons), &out](Vec2 at) {
        // A later button pressed in the same frame overwrites an earlier one.
        const std::uint8_t results[] = {0, 1, 2};
        for (std::size_t i = 0; i < buttons.size(); ++i) {
          // A copy, as the callback's own buttons are constant and stay relative to the piece's
          // corner.
          Button b = buttons[i];
          b.rect = b.rect.translated(at);
          if (press(row, b)) out = results[i];
        }
      },
      wide);
}

namespace {

// The portrait column: the summary, an 18-point space and the share row.
void portrait_column(Column& col, const Geometry& g, const game::RunSummary& s, bool new_record, std::uint32_t record,
                     const ShareRow& row, std::uint8_t& out) {
  summary(col, s, new_record, record, g.scale, g.tight, g.beside);
  col.space(g.tight ? 10 : 18);
  share_row(col, row, g, out);
}

// The landscape columns: the summary block left; the grade and score, a 14-point space and the
// share row right.
void landscape_columns(Column& left, Column& right, const Geometry& g, const game::RunSummary& s, bool new_record,
                       std::uint32_t record, const ShareRow& row, std::uint8_t& out) {
  grid(left, s, g.scale, g.tight);
  grade(right, s, new_record, record, g.tight, g.beside);
  right.space(g.tight ? 8 : 14);
  share_row(right, row, g, out);
}

// A block's width: the landscape row, or the portrait column with a share row wider than it.
float block_width(const Geometry& g, const Needs& n) {
  // A portrait column of 250 with a share row of 290 counts as 290, so the block is centred by its
  // real width.
  return g.landscape ? g.column + g.gap + g.side : std::max(g.column, n.left);
}

}  // namespace

// Finds the block's top-left corner and whether it fits there. It starts centred, is kept inside
// the room from top to bottom, and is then pushed down past whatever it overlaps.
Spot place(const Geometry& g, const Needs& n, Vec2 centre, const Stand& where) {
  const float slack = 0.5f;
  const Rect& room = where.room;
  const float w = block_width(g, n), h = std::max(n.left_h, n.right_h);
  // Each column's content: its left edge and width in the block, and its height; a column is
  // centred on the block's height.
  struct Box {
    float x, w, h;
  };
  std::vector<Box> boxes = {{0, n.left, n.left_h}};
  if (g.landscape) boxes.push_back({g.column + g.gap, n.right, n.right_h});
  Spot out;
  // The top edge wins over the bottom one: a block taller than the room starts at the room's top
  // and fails the bottom test below.
  out.at = {centre.x - w * 0.5f, std::max(std::min(centre.y - h * 0.5f, room.max_y - h), room.min_y)};
  // Being pushed below one rectangle can bring a column onto another that was already checked,
  // hence the second pass.
  for (int pass = 0; pass < 2; ++pass)
    for (const Rect& o : where.keep_off)
      for (const Box& b : boxes) {
        const float x = out.at.x + b.x, y = out.at.y + (h - b.h) * 0.5f;
        // The whole block moves, not just the column that overlaps: a column top at 40 under a
        // rectangle ending at 60 shifts both columns by 20. Columns are tested singly so that the
        // empty space above a shorter one does not count.
        if (x < o.max_x && x + b.w > o.min_x && y < o.max_y && y + b.h > o.min_y) out.at.y += o.max_y - y;
      }
  // In landscape a column that outgrows its share would run into the other. In portrait the
  // block's width has already grown with its content, so the room is the test.
  const bool columns = !g.landscape || (n.left <= g.column + slack && n.right <= g.side + slack);
  // The top needs no test, as the block starts at or below the room's top and moves only down.
  out.fits = columns && out.at.x >= room.min_x - slack && out.at.x + w <= room.max_x + slack &&
             out.at.y + h <= room.max_y + slack;
  return out;
}

void portrait_area(ui::Area& area, const Geometry& g, const game::RunSummary& s, bool new_record,
                   std::uint32_t record, const ShareRow& row, std::uint8_t& out, const Stand& where) {
  Column col(area.painter(), g.column, g.k);
  portrait_column(col, g, s, new_record, record, row, out);
  // The `fits` answer is not looked at here: when nothing fitted, the last geometry tried is
  // painted all the same.
  col.paint(place(g, {col.widest(), 0, col.height()}, area.pos(), where).at);
}

void landscape_area(ui::Area& area, const LandscapeRow& row, const Stand& where) {
  // Only the widths and the gap are filled in, as they are what `place` reads for a landscape
  // block.
  Geometry g;
  g.landscape = true;
  g.column = row.left.width();
  g.gap = row.gap;
  g.side = row.right.width();
  const Needs n{row.left.widest(), row.right.widest(), row.left.height(), row.right.height()};
  const Vec2 at = place(g, n, area.pos(), where).at;
  const float h = std::max(n.left_h, n.right_h);
  // Both columns are centred on the taller one: heights of 200 and 260 start the left one 30
  // lower. `place` tests the same positions.
  row.left.paint({at.x, at.y + (h - n.left_h) * 0.5f});
  row.right.paint({at.x + g.column + g.gap, at.y + (h - n.right_h) * 0.5f});
}

Stand stand(ui::TextLayout& layout, Rect S, const screens::Margins& m, double rec_clock) {
  const float pad = 6;
  const Rect safe = screens::content_of(S, m);
  // The full-screen icon's marks, in the middle of its box.
  return {{safe.min_x + pad, safe.min_y + pad, safe.max_x - pad, safe.max_y - pad},
          {screens::rec_line(layout, S, m, rec_clock).grown(4), ui::fullscreen_box(S).grown(-14)}};
}

Geometry give_way(const Geometry& designed, Vec2 centre, const Stand& where,
                  const std::function<Needs(const Geometry&)>& measure) {
  // The columns' widths shared out by what they hold: the right one gives the left what its
  // headline and grid want, as far as its own widest piece allows; or all it can spare, so that
  // the left one's lines wrap less.
  const float across = designed.column + designed.side;
  // What one column gains the other loses, so the block keeps its total width. The buttons wrap
  // within the new side.
  const auto split = [&](Geometry g, float side) {
    g.side = side;
    g.column = across - side;
    g.share_width = side;
    return g;
  };
  // Each step in turn: as designed, tight, then smaller a step at a time; on each, the grade
  // under its score line and then beside it, and the widths as they are and then shared out.
  Geometry g = designed, last = designed;
  // The first geometry that fits is returned, so the text shrinks no more than it must. Starting
  // at k = 1, levels 0 and 1 keep it, level 2 has 0.95, and so on down to `kLeastK`.
  for (int level = 0;; ++level) {
    if (level == 1) g.tight = true;
    if (level >= 2) g.k = std::max(g.k - 0.05f, kLeastK);
    for (const bool beside : {false, true}) {
      // The designed look keeps the score line under the letter; beside it is tried from the tight
      // level on.
      if (beside && level == 0) continue;
      Geometry at = g;
      at.beside = beside;
      const Needs n = measure(at);
      if (place(at, n, centre, where).fits) return at;
      std::vector<Geometry> tries;
      if (at.landscape) {
        // The cap also keeps the lower bound of the clamp below from passing its upper one, which
        // `std::clamp` does not allow.
        const float least = std::min(n.least_right, designed.side);
        // With 710 to share, a left column wanting 420 and a least right of 250, the first try is
        // 290 for the right and the second 250, leaving 460 for the left.
        tries = {split(at, std::clamp(across - n.want_left, least, designed.side)), split(at, least)};
      } else {
        Geometry t = at;
        // In portrait the column shrinks to the room, and the share row with it, so the buttons
        // wrap sooner.
        t.column = std::min(designed.column, where.room.width());
        t.share_width = std::min(designed.share_width, t.column);
        tries = {t};
      }
      for (const Geometry& t : tries) {
        // Measured again, since other widths wrap the lines and buttons differently and so change
        // the heights.
        if (place(t, measure(t), centre, where).fits) return t;
        last = t;
      }
    }
    // Tested after the tries, so the smallest size gets its turn. If that fails too, the narrowest
    // try at that size is the answer.
    if (g.k <= kLeastK) return last;
  }
}

bool due(const game::Game& g) {
  // The first test is also what lets `screen` dereference the summary.
  return g.summary.has_value() && g.end_delay <= 0.0f && !g.world.tutorial.has_value() && !g.reel;
}

Geometry geometry(float width, float aw, float ah) {
  Geometry g;
  g.compact = width < 640.0f;
  // A safe area of 800 x 390 is landscape, as 390 * 1.3 = 507 is below 800; one 500 or more high
  // keeps the single column.
  g.landscape = ah < 500.0f && ah * 1.3f < aw;
  if (g.landscape) {
    g.side = aw >= 700.0f ? 330.0f : 290.0f;
    g.gap = aw >= 700.0f ? 44.0f : 28.0f;
    // 800 across leaves 800 - 40 - 330 - 44 = 386, capped to 380, with the large headline; 667
    // leaves 667 - 40 - 290 - 28 = 309 and the small one.
    g.column = std::min(aw - 40.0f - g.side - g.gap, 380.0f);
    g.scale = g.column >= 360.0f ? 1.333f : 1.0f;
    g.share_width = g.side;
  } else {
    g.column = std::min(0.86f * width, 440.0f);
    g.scale = g.compact ? 1.0f : 1.333f;
    g.share_width = g.compact ? 290.0f : 330.0f;
  }
  if (g.compact) {
    // With the space of 10 between them, 150 + 10 + 130 fills the compact share width of 290
    // exactly.
    g.menu_width = 150.0f;
    g.again_width = 130.0f;
  }
  return g;
}

Figures figures(const game::RunSummary& s) {
  const world::RunResult& r = s.result;
  Figures f;
  f.waves = fmt::format("{} / 5", std::max(r.waves, 0));
  f.targets = fmt::format("{}", std::max(r.kills, 0));
  f.dodges = fmt::format("{}", std::max(r.dodges, 0));
  // A won run with a hull of 0.876 shows "88 %"; a lost one shows the word whatever the hull value
  // is.
  f.hull = r.won != 0 ? fmt::format("{:.0f} %", std::clamp(r.hull, 0.0f, 1.0f) * 100.0f) : std::string(lang::t("destroyed"));
  f.time = screens::minutes_seconds(r.time);
  return f;
}

std::string score_text(std::uint32_t score) {
  return lang::fill(lang::tn("{n} point", "{n} points", score), {{"n", score}});
}

std::string record_text(bool new_record, std::uint32_t record) {
  return new_record ? std::string(lang::t("New record")) : lang::fill(lang::t("Record: {n}"), {{"n", record}});
}

std::uint8_t screen(ui::Context& ctx, const game::Game& g, const Options& opt) {
  if (!due(g)) return kNothing;
  const game::RunSummary s = *g.summary;
  const Rect S = ctx.screen_rect();
  ui::Painter& p = ctx.painter(kLayer);
  p.fill_rect(S, 0, ui::black(150));
  const screens::Margins& m = opt.margins;
  const float aw = S.width() - m.left - m.right, ah = S.height() - m.top - m.bottom;
  const Stand where = stand(p.layout(), S, m, g.rec_clock);
  // The trial columns need somewhere to report a press; as they are not painted, `unused` stays as
  // it is.
  std::uint8_t result = kNothing, unused = kNothing;
  const Vec2 c = S.center();
  const Geometry designed = geometry(S.width(), aw, ah);
  if (designed.landscape) {
    // Centred in the safe area.
    ui::Area area(ctx, kLayer.id, kLayer.order, {c.x + (m.left - m.right) * 0.5f, c.y + (m.top - m.bottom) * 0.5f});
    ui::Painter& ap = area.painter();
    const ShareRow row{ctx, area, opt.replay_offered, opt.lights};
    const Geometry geo = give_way(designed, area.pos(), where, [&](const Geometry& t) {
      Column left(ap, t.column, t.k), right(ap, t.side, t.k);
      landscape_columns(left, right, t, s, s.record, g.best_score, row, unused);
      // The right column's pieces each alone, the buttons one to a row.
      Geometry alone = t;
      // Zero width makes `flow` give each button its own row, so the widest piece is the least the
      // right column can be given.
      alone.share_width = 0;
      Column least(ap, 0, t.k);
      grade(least, s, s.record, g.best_score, t.tight, t.beside);
      share_row(least, row, alone, unused);
      // The headline at its unreduced size, so the left column asks for the width at which it need
      // not shrink.
      const float full = ui::text_width(*galley(ap, headline(s), ui::bold(30 * t.scale * t.k), ui::kText));
      const float want = std::max(grid_widths(ap, grid_texts(s), t.k).second, full);
      return Needs{left.widest(), right.widest(), left.height(), right.height(), want, least.widest()};
    });
    // Filled again with the chosen geometry, this time reporting to `result`.
    Column left(ap, geo.column, geo.k), right(ap, geo.side, geo.k);
    landscape_columns(left, right, geo, s, s.record, g.best_score, row, result);
    // Rounded to 1/32 of a point; whole gaps such as 28 and 44 pass unchanged.
    landscape_area(area, {left, std::round(geo.gap * 32.0f) / 32.0f, right}, where);
  } else {
    // Centred on the whole screen here; `place` still keeps the block within the safe room's top
    // and bottom.
    ui::Area area(ctx, kLayer.id, kLayer.order, c);
    const ShareRow row{ctx, area, opt.replay_offered, opt.lights};
    const Geometry geo = give_way(designed, area.pos(), where, [&](const Geometry& t) {
      Column col(area.painter(), t.column, t.k);
      portrait_column(col, t, s, s.record, g.best_score, row, unused);
      return Needs{col.widest(), 0, col.height()};
    });
    portrait_area(area, geo, s, s.record, g.best_score, row, result, where);
  }
  return result;
}

}  // namespace kor::debrief
