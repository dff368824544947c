#include "app/screens/debrief.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::debrief {
namespace {

using screens::Color;
using screens::Rect;
using screens::Vec2;

constexpr Color kLine{202, 209, 210, 217}, kLabel{167, 172, 173, 179};
const ui::LayerId kLayer{ui::Order::Background, "debrief"};

// A block laid out top to bottom: each item knows its size before it is painted.
struct Item {
  enum class Kind : std::uint8_t { Text, Space, Grid, Buttons } kind = Kind::Space;
  ui::GalleyRef text;
  float space = 0;
};

struct Column {
  float width = 0;
  std::vector<Item> items;
  float height() const {
    float h = 0;
    for (const Item& it : items) h += it.kind == Item::Kind::Space ? it.space : it.text ? it.text->rect.height() : it.space;
    return h;
  }
};

ui::GalleyRef galley(ui::Painter& p, std::string_view text, ui::Font font, Color color) {
  return ui::layout_job(p.layout(), ui::text_job(text, font, 0, color));
}

struct Screen {
  ui::Context& ctx;
  ui::Painter& p;
  const Options& opt;
  const game::RunSummary& s;
  const Geometry& g;
  std::uint8_t result = kNothing;

  void space(Column& c, float h) { c.items.push_back({Item::Kind::Space, {}, h}); }
  void text(Column& c, ui::GalleyRef t) { c.items.push_back({Item::Kind::Text, std::move(t), 0}); }

  // Headline, text line and the grid of figures.
  float grid_height() const { return 5 * p.layout().row_height(ui::bold(15)) + 4 * 6.0f; }
  void summary_block(Column& c, float scale) {
    const bool won = s.result.won != 0;
    text(c, galley(p, lang::t(won ? "Mission complete" : "Unit lost"), ui::bold(30.0f * scale),
                   won ? ui::kText : ui::kMinusRed));
    space(c, 4);
    const std::string line = won ? std::string(lang::t("All five waves are down. The machine heads home."))
                                 : lang::fill(lang::t("The feed cuts out at wave {n}."),
                                              {{"n", static_cast<std::uint32_t>(std::max(s.result.waves, 0)) + 1}});
    // The line wraps in its column, which a small landscape screen makes narrow.
    text(c, ui::layout_text_wrapped(p.layout(), line, ui::proportional(16), kLine, c.width));
    space(c, 14);
    c.items.push_back({Item::Kind::Grid, {}, grid_height()});
  }
  void grade_block(Column& c) {
    std::string grade;
    ui::append_utf8(grade, static_cast<char32_t>(s.result.grade));
    text(c, galley(p, grade, ui::bold(44), ui::kAccent));
    space(c, 10);
    text(c, galley(p, score_text(s.result.score), ui::bold(20), ui::kText));
    text(c, galley(p, record_text(s.record, record_), ui::proportional(14), s.record ? ui::kAccent : kLabel));
  }
  // Menu and Play again side by side within the share width: buttons that would be wider share
  // it in the ratio of their least widths, and their labels shrink or take two rows to fit.
  float menu_w = 0, again_w = 0;
  void share_row(Column& c) {
    menu_w = std::max(g.menu_width, galley(p, lang::t("Menu"), ui::bold(18), ui::kBadgeInk)->rect.width() + 24.0f);
    again_w = std::max(g.again_width, galley(p, lang::t("Play again"), ui::bold(18), ui::kText)->rect.width() + 24.0f);
    if (menu_w + 10.0f + again_w > g.share_width) {
      menu_w = (g.share_width - 10.0f) * g.menu_width / (g.menu_width + g.again_width);
      again_w = g.share_width - 10.0f - menu_w;
    }
    c.items.push_back({Item::Kind::Buttons, {}, opt.replay_offered ? 48.0f + 8 + 36.0f : 48.0f});
  }
  std::uint32_t record_ = 0;

  void paint_grid(float x, float y) {
    const Figures f = figures(s);
    const std::string_view labels[5] = {lang::t("Waves"), lang::t("Targets"), lang::t("Dodges"), lang::t("Hull"),
                                        lang::t("Time")};
    const std::string* values[5] = {&f.waves, &f.targets, &f.dodges, &f.hull, &f.time};
    float label_w = 0;
    for (const std::string_view l : labels) label_w = std::max(label_w, galley(p, l, ui::proportional(15), kLabel)->rect.width());
    const float row = p.layout().row_height(ui::bold(15));
    for (int i = 0; i < 5; ++i) {
      const float ry = y + static_cast<float>(i) * (row + 6.0f);
      p.text({x, ry}, galley(p, labels[i], ui::proportional(15), kLabel), kLabel);
      p.text({x + label_w + 28.0f, ry}, galley(p, *values[i], ui::bold(15), ui::kText), ui::kText);
    }
  }

  // A face filled `fill`; lit, the filled face brightens and the others take the accent edge.
  bool button(Rect r, std::string_view label, ui::Font font, Color fill, Color text_color, std::optional<ui::Stroke> edge,
              ui::Id id, bool tv_default) {
    if (tv_default && opt.lights.tv && ctx.no_focus()) ctx.request_focus(id);
    const ui::Response resp = ctx.region(kLayer, id, r, ui::sense::kClickAndFocus);
    const bool lit = screens::lit(ctx, resp, opt.lights);
    if (lit) ctx.set_cursor(ui::Cursor::PointingHand);
    if (!edge) p.fill_rect(r, 2, lit ? ui::kAccentHover : fill);
    else p.rect(r, ui::Radii(2), fill, lit ? ui::Stroke{edge->width, ui::kAccent} : *edge, ui::StrokePlace::Inside);
    const Vec2 c = r.center();
    ui::paint_galley(p, c.x, c.y, ui::kCenter,
                     ui::fit_text(p.layout(), label, font, 0, text_color, r.width() - 24.0f, 12.0f, 2, ui::Align::Center),
                     text_color);
    return resp.clicked;
  }

  void paint_buttons(float x, float y) {
    if (button({x, y, x + menu_w, y + 48}, lang::t("Menu"), ui::bold(18), ui::kAccent, ui::kBadgeInk, std::nullopt,
               "debrief-menu", true))
      result = 0;
    const Vec2 again{x + menu_w + 10.0f, y};
    if (button({again.x, again.y, again.x + again_w, again.y + 48}, lang::t("Play again"), ui::bold(18), ui::black(90),
               ui::kText, ui::Stroke{1.5f, ui::kGreyEdge}, "debrief-again", false))
      result = 1;
    if (!opt.replay_offered) return;
    const float hy = again.y + 48.0f + 8.0f;
    const std::string label = fmt::format("\u25B6  {}", lang::t("Watch the highlights"));
    const float hw = g.share_width;
    if (button({x, hy, x + hw, hy + 36}, label, ui::bold(16), ui::black(90), kLine, ui::Stroke{1.0f, ui::kGreyEdge},
               "debrief-highlights", false))
      result = 2;
  }

  void paint(const Column& c, float x, float y) {
    for (const Item& it : c.items) {
      switch (it.kind) {
        case Item::Kind::Space: y += it.space; break;
        case Item::Kind::Text:
          p.text({x, y}, it.text, ui::kText);
          y += it.text->rect.height();
          break;
        case Item::Kind::Grid:
          paint_grid(x, y);
          y += it.space;
          break;
        case Item::Kind::Buttons:
          paint_buttons(x, y);
          y += it.space;
          break;
      }
    }
  }
};

}  // namespace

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
  ui::Painter& p = ctx.painter(kLayer);
  p.fill_rect(S, 0, ui::black(150));
  const screens::Margins& m = opt.margins;
  const float aw = S.width() - m.left - m.right, ah = S.height() - m.top - m.bottom;
  const Geometry geo = geometry(S.width(), aw, ah);
  Screen sc{ctx, p, opt, s, geo};
  sc.record_ = g.best_score;
  const Vec2 c = S.center();
  if (geo.landscape) {
    Column left{geo.column, {}}, right{geo.side, {}};
    sc.summary_block(left, geo.scale);
    sc.grade_block(right);
    sc.space(right, 14);
    sc.share_row(right);
    const float gap = std::round(geo.gap * 32.0f) / 32.0f;
    const float w = geo.column + gap + geo.side, h = std::max(left.height(), right.height());
    const Vec2 at{c.x + (m.left - m.right) * 0.5f - w * 0.5f, c.y + (m.top - m.bottom) * 0.5f - h * 0.5f};
    sc.paint(left, at.x, at.y + (h - left.height()) * 0.5f);
    sc.paint(right, at.x + geo.column + gap, at.y + (h - right.height()) * 0.5f);
  } else {
    Column col{geo.column, {}};
    sc.summary_block(col, geo.scale);
    sc.space(col, 14);
    sc.grade_block(col);
    sc.space(col, 18);
    sc.share_row(col);
    const float h = col.height();
    sc.paint(col, c.x - geo.column * 0.5f, c.y - h * 0.5f);
  }
  return sc.result;
}

}  // namespace kor::debrief
