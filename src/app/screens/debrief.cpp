#include "app/screens/debrief.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/export/overlay.h"
#include "app/match/game.h"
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
  Rect rect;
  ui::GalleyRef label;
  Color fill, ink;
  std::optional<ui::Stroke> edge;
  ui::Id id;
  bool tv_default = false;
};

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

void paint_grid(ui::Painter& p, const game::RunSummary& s, Vec2 at) {
  const Figures f = figures(s);
  const std::string_view labels[5] = {lang::t("Waves"), lang::t("Targets"), lang::t("Dodges"), lang::t("Hull"),
                                      lang::t("Time")};
  const std::string* values[5] = {&f.waves, &f.targets, &f.dodges, &f.hull, &f.time};
  float label_w = 0;
  for (const std::string_view l : labels) label_w = std::max(label_w, galley(p, l, ui::proportional(15), kLabel)->rect.width());
  const float row = p.layout().row_height(ui::bold(15));
  for (int i = 0; i < 5; ++i) {
    const float ry = at.y + static_cast<float>(i) * (row + 6.0f);
    p.text({at.x, ry}, galley(p, labels[i], ui::proportional(15), kLabel), kLabel);
    p.text({at.x + label_w + 28.0f, ry}, galley(p, *values[i], ui::bold(15), ui::kText), ui::kText);
  }
}

// The grade letter, a 10-point space and the score line.
void grade(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record) {
  std::string letter;
  append_utf8(letter, static_cast<char32_t>(s.result.grade));
  ui.text(galley(ui.painter(), letter, ui::bold(44), ui::kAccent), ui::kAccent);
  ui.space(10);
  export_ui::score_line(ui, s, new_record, record);
}

}  // namespace

float Column::height() const {
  float h = 0;
  for (const Item& it : items_) h += it.height;
  return h;
}

void Column::space(float h) { items_.push_back({h, {}}); }

void Column::text(ui::GalleyRef g, Color color) {
  const float h = g->rect.height();
  items_.push_back({h, [p = painter_, g = std::move(g), color](Vec2 at) { p->text(at, g, color); }});
}

void Column::item(float h, std::function<void(Vec2)> draw) { items_.push_back({h, std::move(draw)}); }

void Column::paint(Vec2 at) const {
  for (const Item& it : items_) {
    if (it.draw) it.draw(at);
    at.y += it.height;
  }
}

void grid(Column& ui, const game::RunSummary& s, float scale) {
  ui::Painter& p = ui.painter();
  const bool won = s.result.won != 0;
  ui.text(galley(p, lang::t(won ? "Mission complete" : "Unit lost"), ui::bold(30.0f * scale),
                 won ? ui::kText : ui::kMinusRed),
          ui::kText);
  ui.space(4);
  const std::string line = won ? std::string(lang::t("All five waves are down. The machine heads home."))
                               : lang::fill(lang::t("The feed cuts out at wave {n}."),
                                            {{"n", static_cast<std::uint32_t>(std::max(s.result.waves, 0)) + 1}});
  // The line wraps in its column, which a small landscape screen makes narrow.
  ui.text(ui::layout_text_wrapped(p.layout(), line, ui::proportional(16), kLine, ui.width()), ui::kText);
  ui.space(14);
  const float h = 5 * p.layout().row_height(ui::bold(15)) + 4 * 6.0f;
  ui.item(h, [&p, s](Vec2 at) { paint_grid(p, s, at); });
}

void summary(Column& ui, const game::RunSummary& s, bool new_record, std::uint32_t record, float scale) {
  grid(ui, s, scale);
  ui.space(14);
  grade(ui, s, new_record, record);
}

Placed flow(std::span<const Vec2> sizes, std::span<const float> spaces, float width) {
  Placed out;
  float x = 0, y = 0, row = 0;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    const float space = i < spaces.size() ? spaces[i] : 0.0f;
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

void share_row(Column& ui, const ShareRow& row, const Geometry& g, std::uint8_t& out) {
  ui::Painter& p = ui.painter();
  std::vector<Button> buttons;
  const auto add = [&](std::string_view text, ui::Font font, float least_w, float least_h, Color fill, Color ink,
                       std::optional<ui::Stroke> edge, ui::Id id) {
    ui::GalleyRef label = galley(p, text, font, ink);
    const Vec2 size{std::max(least_w, label->rect.width() + kPad), std::max(least_h, label->rect.height())};
    buttons.push_back({Rect::from_size({0, 0}, size), std::move(label), fill, ink, edge, id, false});
  };
  add(lang::t("Menu"), ui::bold(18), g.menu_width, 48, ui::kAccent, ui::kBadgeInk, std::nullopt,
      "debrief-menu");
  buttons.back().tv_default = true;
  add(lang::t("Play again"), ui::bold(18), g.again_width, 48, ui::black(90), ui::kText,
      ui::Stroke{1.5f, ui::kGreyEdge}, "debrief-again");
  if (row.replay_offered)
    add(fmt::format("\u25B6  {}", lang::t("Watch the highlights")), ui::bold(16), 0, 36, ui::black(90), kLine,
        ui::Stroke{1.0f, ui::kGreyEdge}, "debrief-highlights");
  std::vector<Vec2> sizes;
  for (const Button& b : buttons) sizes.push_back(b.rect.max());
  const float spaces[] = {0, 10, 8};
  const Placed placed = flow(sizes, std::span(spaces).first(sizes.size()), g.share_width);
  for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i].rect = buttons[i].rect.translated(placed.at[i]);
  ui.item(placed.height, [row, buttons = std::move(buttons), &out](Vec2 at) {
    // A later button pressed in the same frame overwrites an earlier one.
    const std::uint8_t results[] = {0, 1, 2};
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      Button b = buttons[i];
      b.rect = b.rect.translated(at);
      if (press(row, b)) out = results[i];
    }
  });
}

void portrait_area(ui::Area& area, const Geometry& g, const game::RunSummary& s, bool new_record,
                   std::uint32_t record, const ShareRow& row, std::uint8_t& out) {
  Column col(area.painter(), g.column);
  summary(col, s, new_record, record, g.scale);
  col.space(18);
  share_row(col, row, g, out);
  col.paint({area.pos().x - g.column * 0.5f, area.pos().y - col.height() * 0.5f});
}

void landscape_area(ui::Area& area, const LandscapeRow& row) {
  const float w = row.left.width() + row.gap + row.right.width();
  const float h = std::max(row.left.height(), row.right.height());
  const Vec2 at{area.pos().x - w * 0.5f, area.pos().y - h * 0.5f};
  row.left.paint({at.x, at.y + (h - row.left.height()) * 0.5f});
  row.right.paint({at.x + row.left.width() + row.gap, at.y + (h - row.right.height()) * 0.5f});
}

bool due(const game::Game& g) {
  return g.summary.has_value() && g.end_delay <= 0.0f && !g.world.tutorial.has_value() && !g.reel;
}

Geometry geometry(float width, float aw, float ah) {
  Geometry g;
  g.compact = width < 640.0f;
  g.landscape = ah < 500.0f && ah * 1.3f < aw;
  if (g.landscape) {
    g.side = aw >= 700.0f ? 330.0f : 290.0f;
    g.gap = aw >= 700.0f ? 44.0f : 28.0f;
    g.column = std::min(aw - 40.0f - g.side - g.gap, 380.0f);
    g.scale = g.column >= 360.0f ? 1.333f : 1.0f;
    g.share_width = g.side;
  } else {
    g.column = std::min(0.86f * width, 440.0f);
    g.scale = g.compact ? 1.0f : 1.333f;
    g.share_width = g.compact ? 290.0f : 330.0f;
  }
  if (g.compact) {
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
  ctx.painter(kLayer).fill_rect(S, 0, ui::black(150));
  const screens::Margins& m = opt.margins;
  const float aw = S.width() - m.left - m.right, ah = S.height() - m.top - m.bottom;
  const Geometry geo = geometry(S.width(), aw, ah);
  std::uint8_t result = kNothing;
  const Vec2 c = S.center();
  if (geo.landscape) {
    // Centred in the safe area.
    ui::Area area(ctx, kLayer.id, kLayer.order, {c.x + (m.left - m.right) * 0.5f, c.y + (m.top - m.bottom) * 0.5f});
    Column left(area.painter(), geo.column), right(area.painter(), geo.side);
    grid(left, s, geo.scale);
    grade(right, s, s.record, g.best_score);
    right.space(14);
    share_row(right, {ctx, area, opt.replay_offered, opt.lights}, geo, result);
    landscape_area(area, {left, std::round(geo.gap * 32.0f) / 32.0f, right});
  } else {
    ui::Area area(ctx, kLayer.id, kLayer.order, c);
    portrait_area(area, geo, s, s.record, g.best_score, {ctx, area, opt.replay_offered, opt.lights}, result);
  }
  return result;
}

}  // namespace kor::debrief
