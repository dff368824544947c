/*
 * Draws the medals page in one pass: progress is loaded, turned into an ordered card list, laid
 * out as a grid and a detail panel, then painted. The selection is an index into that list, kept
 * in the context's temporary store between frames. The card loop may move it, so the panel is
 * painted after the loop from the final value. Text is measured first and then shrunk, wrapped or
 * left out where the rectangle runs short of room.
 */
#include "app/garage/medal_screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/garage/emblems.h"
#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/progress/contracts.h"
#include "app/progress/medal_names.h"
#include "app/settings/switches.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "base/log.h"

namespace kor::medals {
namespace {

using screens::Color;
using screens::Rect;

const ui::Id kPick("medals-pick");
constexpr Color kPanel{9, 13, 15, 209}, kEdge{38, 39, 40, 41}, kBracket{83, 86, 86, 89}, kGreyText{131, 135, 136, 140},
    kRule{190, 197, 198, 204};

// The lowest card that holds its emblem above its name.
constexpr float kLowestCard = 56.0f;
// The narrowest card whose name reads on two rows, and the narrowest grid beside the panel.
constexpr float kLeastCard = 100.0f, kLeastGrid = 2 * kLeastCard + 16;

void frame_box(ui::Painter& p, Rect r, Color edge) {
  p.rect(r, ui::Radii(3), kPanel, {1.0f, edge});
  ui::paint_corners(p, r.grown(-4), 12, {1.4f, kBracket});
}

// Counts decoded characters, not bytes, because letter spacing is added once per character: a
// two-byte é counts once.
std::size_t glyph_count(std::string_view s) { return ui::decode_utf8(s).size(); }

}  // namespace

// Two passes over one list put the earned medals in front and keep the given order within both
// groups: A, B, C with only C earned gives C, A, B. The page's stored selection is an index into
// this result, so a change of order changes which medal that index means.
std::vector<Card> cards(const Progress& p) {
  const std::vector<Medal> on_show = progress::medals_in_reach(p);
  std::vector<Card> out;
  for (const bool earned : {true, false})
    for (const Medal m : on_show)
      if (progress::has_medal(p, m) == earned) out.push_back({m, earned});
  return out;
}

// Expects at least one card, since the row count is a divisor below. Worked case: 6 cards in 560
// by 250 under the header give 3 columns and 2 rows, and stacked cells of (250 - 160 - 12 - 16) /
// 2 = 31, below 56, so the panel goes beside. P is then 300 and the grid 248 wide; (248 - 16) / 3
// = 77 is under 100, so the grid ends with 2 columns and 3 rows.
Layout layout(float L, float R, float T, float B, std::size_t n) {
  Layout out;
  const float CT = T + 30, W = R - L, H = B - CT;
  out.columns = n < 7 ? 3 : 4;
  out.rows = (n + out.columns - 1) / out.columns;
  out.side_by_side = W >= 640 && W > 1.1f * H;
  // The stacked panel gets what the cards leave at their tallest, 1.35 times their width, less 28
  // for the gap of 12 and the grid's padding of 16. It takes at most 0.6 of the height, but 160
  // wins over that on a very short page.
  const float Q = std::min(std::max(0.6f * H, 160.0f),
                           std::max(160.0f, H - 28 - 1.35f * static_cast<float>(out.rows) * (W - 16) /
                                                         static_cast<float>(out.columns)));
  // Stacked on a short screen, the cards under the panel would be too low for their names: the
  // panel goes beside them.
  const float stacked_cell = (B - (CT + Q + 12) - 16) / static_cast<float>(out.rows);
  if (stacked_cell < kLowestCard && W > H) out.side_by_side = true;
  if (out.side_by_side) {
    // A narrow page keeps the grid wide enough for two cards whose names can be read.
    const float P = std::min({std::max(0.34f * W, 300.0f), 440.0f, std::max(W - 12 - kLeastGrid, 0.5f * W)});
    out.grid = {L, CT, R - P - 12, B};
    out.panel = {R - P, CT, R, B};
    // Three cards across that narrow would cut their names: two, in more rows.
    if (n <= 6 && (out.grid.width() - 16) / static_cast<float>(out.columns) < kLeastCard) {
      out.columns = 2;
      out.rows = (n + 1) / 2;
    }
  } else {
    out.panel = {L, CT, R, CT + Q};
    out.grid = {L, CT + Q + 12, R, B};
  }
  return out;
}

// The width is measured once at the largest size and the size scaled in proportion: 28 at width
// 200 into 150 gives 21. The smallest size is a floor, so the result can still be too wide; the
// card names therefore go through ui::fit_text as well.
float fit_font_size(ui::Painter& p, std::string_view text, float largest, float smallest, float width, float spacing) {
  const float w = ui::layout_text(p.layout(), text, ui::bold(largest), ui::kText)->rect.width() +
                  spacing * static_cast<float>(glyph_count(text));
  return w > width && w > 0 ? std::max(smallest, largest * width / w) : largest;
}

void screen(ui::Context& ctx, ui::Painter& p, float L, float R, float T, float B, bool touch_mode,
            screens::Lights lights) {
  const Progress pr = progress::load();
  const std::vector<Card> list = cards(pr);
  const auto earned_n = static_cast<std::uint32_t>(std::count_if(list.begin(), list.end(), [](const Card& c) { return c.earned; }));
  ui::paint_text(p, L, T + 10, ui::kLeftCenter,
                 lang::fill(lang::t("{n} of {all} earned \u00B7 {s} salvage each"),
                            {{"n", earned_n}, {"all", static_cast<std::uint32_t>(list.size())}, {"s", kSalvageEach}}),
                 ui::proportional(14), 0, {179, 185, 185, 191});
  // Everything below needs a card: the clamp of pick takes size minus one, which would wrap round
  // for an empty list.
  if (list.empty()) return;

  // A stored index wins over KOR_MEDAL, so the switch counts only until a frame has stored a pick.
  // A key for a medal that is not on show leaves the first card selected without a log line.
  std::uint64_t pick = 0;
  if (const auto stored = ui::load_temp(ctx, kPick)) {
    pick = *stored;
  } else if (const auto key = env::text("KOR_MEDAL")) {
    if (const auto m = medal::from_key(*key)) {
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].medal == *m) pick = i;
    } else {
      log::bad_switch("kor_app::garage", "KOR_MEDAL", *key, "names no medal; the first medal selected");
    }
  }
  // The list can be shorter than when the index was stored, and the panel reads list[pick].
  pick = std::min<std::uint64_t>(pick, list.size() - 1);

  const Layout lay = layout(L, R, T, B, list.size());
  const Rect grid = lay.grid, panel = lay.panel;
  const std::size_t cols = lay.columns, rows = lay.rows;
  frame_box(p, grid, kEdge);
  const Rect in = grid.grown(-8);
  const float cw = in.width() / static_cast<float>(cols);
  // Cards are at most 1.35 times as tall as wide, and the spare height is split above and below:
  // two rows in 400 with cw 100 give ch 135 and 65 points on top.
  const float ch = std::min(in.height() / static_cast<float>(rows), 1.35f * cw);
  const float top = in.min_y + (in.height() - static_cast<float>(rows) * ch) / 2;
  const float es = std::min({0.22f * cw, 0.2f * ch, 56.0f});
  const float lb = std::clamp(0.16f * ch, 18.0f, 28.0f);
  std::optional<ui::Id> highlighted;
  bool shine = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const Card& c = list[i];
    const float x = in.min_x + static_cast<float>(i % cols) * cw, y = top + static_cast<float>(i / cols) * ch;
    const Rect r = Rect{x, y, x + cw, y + ch}.grown(-3);
    const ui::Response resp = contracts::nav_button(ctx, ui::Id("medal").with(i), r, true);
    const bool lit = screens::lit(ctx, resp, lights);
    // Being lit is enough to select a card, so the panel follows without a click.
    if (lit) pick = i;
    else if (resp.clicked) pick = i;
    if (lit || pick == i) {
      p.fill_rect(r, 3, c.earned ? Color{18, 13, 6, 20} : Color{10, 10, 10, 10});
      ui::paint_corners(p, r, std::min(0.12f * r.width(), 16.0f),
                        lit ? ui::Stroke{2.0f, ui::kAccent} : ui::Stroke{1.4f, {119, 123, 124, 128}});
      highlighted = resp.id;
    }
    const float cx = r.center().x, cy = r.min_y + (r.height() - lb) / 2 + es / 2;
    p.circle({cx, cy + 0.03f * es}, 1.18f * es, ui::black(150), {1.0f, {17, 17, 17, 18}});
    EmblemStyle st;
    st.earned = c.earned;
    st.brightness = c.earned ? 1.0f : 0.9f;
    if (c.earned) {
      // Each card's clock runs 0.55 seconds ahead of the one before, so the emblems do not shine
      // in step.
      const Shine s = periodic_shine(ctx.time() + 0.55 * static_cast<double>(i));
      st.shine_on = s.on;
      st.shine_pos = s.pos;
      shine = true;
    }
    const auto m = static_cast<std::uint8_t>(c.medal);
    (void)draw_emblem(p, cx, cy, es, m, st);
    // A name too long for a narrow card at the smallest size takes two rows; a word too long for
    // one closes its spacing up before it would break.
    const std::string_view name = medals::name(m);
    const Color name_color = c.earned ? ui::kText : Color{119, 123, 124, 128};
    const float room = r.width() - 10;
    const auto fitted = [&](float spacing) {
      return ui::fit_text(p.layout(), name, ui::bold(fit_font_size(p, name, 13, 9, room, spacing)), spacing, name_color,
                          room, 9, 2, ui::Align::Center);
    };
    // A name without spaces that takes two rows has had its word split, and so counts as broken,
    // as does elided text.
    const auto broken = [&](const ui::Galley& g) {
      return g.elided || g.rows.size() > static_cast<std::size_t>(std::count(name.begin(), name.end(), ' ')) + 1;
    };
    ui::GalleyRef ng = fitted(1.5f);
    if (broken(*ng)) ng = fitted(0.0f);
    if (broken(*ng)) {
      // Still a word wider than the card: the name shrinks, whole, to the width of that word.
      float widest = 0;
      // Measures the words one by one at size 9. After the last space find gives npos, which min
      // turns into the end of the name; end + 1 then passes the size and ends the loop.
      for (std::size_t at = 0; at <= name.size();) {
        const std::size_t end = std::min(name.find(' ', at), name.size());
        widest = std::max(widest, ui::layout_text(p.layout(), name.substr(at, end - at), ui::bold(9), ui::kText)->rect.width());
        at = end + 1;
      }
      // A word 90 wide in a room of 72 gives 9 * 72 / 90 = 7.2, with 6 as the floor.
      const float size = widest > room ? std::max(9 * room / widest, 6.0f) : 9.0f;
      ng = ui::fit_text(p.layout(), name, ui::bold(size), 0, name_color, room, size, 2, ui::Align::Center);
    }
    // The name is centred 0.55 of the label band above the card's bottom, but raised when its rows
    // would come within 2 points of the edge: with lb 20 and a name 24 high it sits 14 up, not 11.
    ui::paint_galley(p, cx, std::min(r.max_y - 0.55f * lb, r.max_y - 2 - 0.5f * ng->rect.height()), ui::kCenter, ng,
                     name_color);
  }
  // The shine moves with time, so frames must keep coming while an earned card is on the page.
  if (shine) ctx.request_repaint();
  ui::store_temp(ctx, kPick, pick);
  // Gives the keyboard a starting card, but only when nothing holds the focus, so it is not pulled
  // away from another button.
  if (highlighted && !touch_mode && ui::no_focus(ctx)) ui::request_focus(ctx, *highlighted);

  // The detail panel.
  const Card& c = list[pick];
  const auto m = static_cast<std::uint8_t>(c.medal);
  const float pw = panel.width(), ph = panel.height();
  frame_box(p, panel, c.earned ? Color{101, 76, 32, 115} : kEdge);
  const std::string_view state = lang::t(c.earned ? "EARNED" : "TO EARN");
  const Color state_color = c.earned ? ui::kAmber : kGreyText;
  const std::string_view name = medals::name(m);
  const std::string rule = medals::rule_text(m);
  // Medal m opens paint m + 1. The swatches below use the same shift.
  const std::string_view paint = garage::paint_name(static_cast<std::uint8_t>(m + 1));
  const std::string pay = lang::fill(lang::t("+{n} salvage"), {{"n", kSalvageEach}});
  float bs = std::min({0.17f * pw, (ph - 300) / 3, 72.0f});
  // With a NaN in first place the comparisons in std::min are false and the NaN comes back, so the
  // size is then taken from the height alone.
  if (std::isnan(0.17f * pw)) bs = (ph - 300) / 3;
  // The centred column needs an emblem size of 30 or more, which takes a panel at least 390 high
  // and about 177 wide. Smaller panels put the emblem left of the text.
  if (bs >= 30) {
    const float mid = panel.center().x;
    // Of the height left over, 0.4 goes above the emblem, and at least 20 points: a panel 600 high
    // with bs 68 has 89 to spare and starts 36 down.
    const float t0 = panel.min_y + std::max(20.0f, 0.4f * (ph - 3.1f * bs - 300));
    const float ey = t0 + 2.05f * bs;
    detail_emblem(p, mid, ey, bs, m, c.earned, ctx.time());
    const float ny = ey + bs + 26;
    const float ns = fit_font_size(p, name, 28, 16, pw - 48, 0);
    ui::paint_text(p, mid, ny, ui::kCenterTop, name, ui::bold(ns), 0, ui::kText);
    const float sy = ny + ns + 10;
    ui::paint_text(p, mid, sy, ui::kCenterTop, state, ui::bold(12), 2.5f, state_color);
    ui::TextJob job = ui::TextJob::single(rule, ui::proportional(15), kRule);
    job.wrap_width = pw - 48;
    job.align = ui::Align::Center;
    const ui::GalleyRef g = ui::layout_job(p.layout(), job);
    const float rt = sy + 28;
    p.text({mid - g->rect.width() / 2, rt}, g, kRule);
    const float sep = rt + g->rect.height() + 20;
    p.line({panel.min_x + 24, sep}, {panel.max_x - 24, sep}, {1.0f, {29, 30, 30, 31}});
    const float oy = sep + 16;
    ui::paint_text(p, mid, oy, ui::kCenterTop, lang::t("OPENS"), ui::bold(11), 2, kGreyText);
    const float o = oy + 22;
    garage::paint_swatch(p, {mid - 30, o, mid + 30, o + 34}, static_cast<std::uint8_t>(m + 1));
    ui::paint_text(p, mid, o + 42, ui::kCenterTop, paint, ui::bold(16), 0, ui::kText);
    // A long rule pushes this row down, so the pay is left out when it would pass the panel's
    // bottom.
    if (!c.earned && panel.max_y > o + 42 + 26 + p.layout().row_height(ui::bold(15)))
      ui::paint_text(p, mid, o + 42 + 26, ui::kCenterTop, pay, ui::bold(15), 0, ui::kAccent);
  } else {
    const float es2 = std::clamp(std::min(0.2f * ph, 0.13f * pw), 16.0f, 54.0f);
    detail_emblem(p, panel.min_x + 20 + 1.1f * es2, panel.center().y + 0.48f * es2, es2, m, c.earned, ctx.time());
    const float x0 = panel.min_x + 40 + 2.2f * es2, tw = panel.max_x - 16 - x0;
    const float ns = fit_font_size(p, name, 22, 14, tw, 0);
    const ui::GalleyRef g = ui::layout_text_wrapped(p.layout(), rule, ui::proportional(13.5f), kRule, tw);
    const float rh = g->rect.height();
    // The height of the text column from name to swatch, ns + rh + 87.5. It is centred but kept 12
    // points below the panel's top: ns 22 and rh 34 give 143.5, which in a panel 160 high would
    // otherwise start at 8.25.
    const float block = ns + 8 + 22 + rh + 14 + 18 + 25.5f;
    const float y0 = std::max(panel.min_y + 12, panel.center().y - block / 2);
    ui::paint_text(p, x0, y0, ui::kLeftTop, name, ui::bold(ns), 0, ui::kText);
    const float sy = y0 + ns + 8;
    ui::paint_text(p, x0, sy, ui::kLeftTop, state, ui::bold(11), 2, state_color);
    p.text({x0, sy + 22}, g, kRule);
    const float oy = sy + 22 + rh + 14;
    ui::paint_text(p, x0, oy, ui::kLeftTop, lang::t("OPENS"), ui::bold(10), 2, kGreyText);
    const float s = oy + 18;
    garage::paint_swatch(p, {x0, s, x0 + 45, s + 25.5f}, static_cast<std::uint8_t>(m + 1));
    // The pay goes right of the paint's name, or under the swatch where the two would crowd.
    float paint_right = panel.max_x - 14;
    if (!c.earned) {
      const float pay_w = ui::text_width(*ui::layout_text(p.layout(), pay, ui::bold(14), ui::kAccent));
      const float paint_w = ui::text_width(*ui::layout_text(p.layout(), paint, ui::bold(15), ui::kText));
      const float below = s + 25.5f + 8;
      // The pay may stand on the right if the paint's name keeps its full width or at least 60
      // points: with 200 free and a pay 90 wide, 102 remain. paint_right then moves 8 points left
      // of the pay, and the name below is fitted to that edge. With room in neither place the pay
      // is not shown.
      if (paint_right - (x0 + 55) - pay_w - 8 >= std::min(paint_w, 60.0f))
        paint_right = ui::paint_text(p, panel.max_x - 14, s + 12.75f, ui::kRightCenter, pay, ui::bold(14), 0, ui::kAccent)
                          .min_x -
                      8;
      else if (below + p.layout().row_height(ui::bold(14)) <= panel.max_y - 6)
        ui::paint_text(p, x0, below, ui::kLeftTop, pay, ui::bold(14), 0, ui::kAccent);
    }
    ui::paint_galley(p, x0 + 55, s + 12.75f, ui::kLeftCenter,
                     ui::fit_text(p.layout(), paint, ui::bold(15), 0, ui::kText, paint_right - (x0 + 55), 10), ui::kText);
  }
}

}  // namespace kor::medals
