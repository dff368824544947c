#include "app/garage/contract_debrief.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/garage/emblems.h"
#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/match/audio_feed.h"
#include "app/match/game.h"
#include "app/progress/availability.h"
#include "app/progress/contract_end.h"
#include "app/progress/contracts.h"
#include "app/progress/loadout_names.h"
#include "app/progress/medal_names.h"
#include "app/progress/purchases.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "sim/core/contract.h"

namespace kor::contracts {
namespace {

using screens::Color;
using screens::Rect;

const ui::LayerId kLayer{ui::Order::Background, "contract-debrief"};

ui::Id result_key(std::string_view base, const progress::ContractResult& r) {
  const double ms = static_cast<double>(r.clock) * 1000.0;
  const std::uint32_t stamp = ms <= 0 ? 0u : ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
  return ui::Id(base).with(contract::kIds[r.contract % contract::kCount]).with(stamp);
}

float text_width(ui::Painter& p, std::string_view text, ui::Font font) {
  return ui::layout_text(p.layout(), text, font, ui::kText)->rect.width();
}

}  // namespace

double debrief_memory(ui::Context& ctx, const progress::ContractResult& r, double now) {
  const ui::Id id = result_key("contract-debrief", r);
  if (const auto start = ctx.memory().load<double>(id)) return *start;
  ctx.memory().store<double>(id, now);
  return now;
}

std::uint32_t shown_salvage(std::uint32_t goal, std::size_t medals, double t) {
  const double f = std::clamp(t - 1.9, 0.0, 1.0);
  std::size_t revealed = 0;
  for (std::size_t i = 0; i < medals; ++i)
    if (3.1 + 0.6 * static_cast<double>(i) <= t) ++revealed;
  return static_cast<std::uint32_t>(std::round(static_cast<double>(goal) * f)) + 100u * static_cast<std::uint32_t>(revealed);
}

ContractAction debrief_screen(ui::Context& ctx, const game::Game& g, bool touch_mode, screens::Lights lights) {
  if (!g.contract_result || !g.summary || g.reel || g.end_delay > 0.0f) return kNothing;
  const progress::ContractResult& r = *g.contract_result;
  const double now = ctx.time();
  const double t = now - debrief_memory(ctx, r, now);
  ctx.request_repaint();
  // The dim and the panel go on the first layer, everything else on the next, so that the panel,
  // sized only at the end, still lies under the content.
  ui::Painter& under = ctx.painter(kLayer);
  ui::Painter& p = ctx.painter({ui::Order::Background, "contract-debrief-content"});
  const Rect S = ctx.screen_rect();
  const float w = S.width(), h = S.height();
  const bool narrow = w < 560, short_ = h < 520;
  under.fill_rect(S, 0, ui::black(150));
  const float pw = std::min(w - 32, 480.0f);
  const float px = (S.min_x + S.max_x) / 2 - pw / 2;
  const float top = short_ ? S.min_y + 18 : S.min_y + std::min(0.12f * h, 90.0f);
  ContractAction result = kNothing;

  // Title and subtitle.
  const std::string_view title =
      r.won ? lang::t("Contract complete") : r.left_zone ? lang::t("Ridge lost") : lang::t("Unit lost");
  const Color title_color = r.won ? ui::kText : ui::kMinusRed;
  ui::paint_galley(p, px, top, ui::kLeftTop, ui::fit_text(p.layout(), title, ui::bold(narrow ? 26 : 32), 0, title_color, pw, 16),
                   title_color);
  const float sub_y = top + (narrow ? 34.0f : 42.0f);
  const std::uint8_t map = static_cast<std::uint8_t>(contract::defs()[r.contract % contract::kCount].map);
  const Color sub_color{179, 185, 185, 191};
  ui::paint_galley(p, px, sub_y, ui::kLeftTop,
                   ui::fit_text(p.layout(),
                                std::string(map_title(map)) + " \u00B7 " + std::string(progress::contract_name(r.contract)),
                                ui::proportional(15), 0, sub_color, pw, 11),
                   sub_color);

  // Stars.
  const float R = short_ ? 15.0f : 20.0f;
  const float yS = sub_y + (short_ ? 30.0f : 40.0f);
  for (int k = 0; k < 3; ++k) {
    const float sx = px + R + 2.8f * R * static_cast<float>(k);
    const double tk = 0.4 + 0.5 * k;
    const bool got = r.got[static_cast<std::size_t>(k)] && r.won;
    if (got && t >= tk) {
      const float pop = 1.0f + 0.35f * (1.0f - static_cast<float>(std::min((t - tk) * 4.0, 1.0)));
      paint_star(p, sx, yS + R, R * pop, ui::kGold, {});
      if (r.new_stars[static_cast<std::size_t>(k)])
        ui::paint_text(p, sx, yS + 2 * R + 10, ui::kCenter, lang::t("NEW"), ui::bold(10), 1.5f, ui::kGold);
    } else {
      paint_star(p, sx, yS + R, R, std::nullopt, {1.6f, {95, 98, 99, 102}});
    }
  }

  // Salvage counters.
  const std::size_t n_medals = r.new_medals.size();
  const double f = std::clamp(t - 1.9, 0.0, 1.0);
  const std::uint32_t shown = shown_salvage(r.star_pay, n_medals, t);
  const float cx = px + 8.4f * R + 10;
  const Color gain_color = f > 0 ? ui::kAccent : ui::scale(ui::kText, 0.4f), all_color{155, 160, 161, 166};
  ui::paint_galley(p, cx, yS + R - 10, ui::kLeftCenter,
                   ui::fit_text(p.layout(), lang::fill(lang::t("+{n} salvage"), {{"n", shown}}),
                                ui::bold(narrow ? 18 : 22), 0, gain_color, px + pw - cx, 11),
                   gain_color);
  const std::uint32_t before = r.salvage_now - 100u * static_cast<std::uint32_t>(n_medals) - r.star_pay;
  ui::paint_galley(p, cx, yS + R + 14, ui::kLeftCenter,
                   ui::fit_text(p.layout(), lang::fill(lang::t("{n} in all"), {{"n", before + shown}}),
                                ui::proportional(13), 0, all_color, px + pw - cx, 10),
                   all_color);

  // Medal rows.
  const float rh = short_ ? 38.0f : 48.0f;
  const float rows_top = yS + 2 * R + (short_ ? 22.0f : 30.0f);
  for (std::size_t i = 0; i < n_medals; ++i) {
    const double at = 3.1 + 0.6 * static_cast<double>(i);
    if (t < at) continue;
    const float s = static_cast<float>(t - at);
    const float fade = std::clamp(s / 0.15f, 0.0f, 1.0f);
    const float flash = s >= 0.2f ? std::exp(-5.0f * (s - 0.2f)) : 0.0f;
    const float rt = rows_top + static_cast<float>(i) * (rh + 6);
    if (s >= 0.2f) {
      const ui::Id chimed = result_key("contract-debrief-medal", r).with(i);
      if (!ctx.memory().load<bool>(chimed).value_or(false)) {
        ctx.memory().store<bool>(chimed, true);
        game::medal_chimes().fetch_add(1);  // one chime per medal row, played by the audio feed
      }
    }
    const auto medal = static_cast<std::uint8_t>(r.new_medals[i]);
    p.rect({px - 6, rt, px + pw + 6, rt + rh}, ui::Radii(3), ui::scale(ui::kAmber, 0.28f * flash + 0.12f * fade),
           {1.2f + 1.2f * flash, ui::scale(ui::kAmber, std::min(0.4f * flash + 0.6f * fade, 1.0f))});
    const float tx = px + 34 + 18 * (1 - fade);
    // Both lines end short of "+100".
    const Rect pay =
        ui::paint_text(p, px + pw, rt + 0.5f * rh, ui::kRightCenter, "+100", ui::bold(17), 0, ui::scale(ui::kAccent, fade));
    const float room = pay.min_x - 8 - (px + 34);
    const Color head = ui::scale(ui::kAmber, fade), rule_color = ui::scale(ui::kText, 0.8f * fade);
    ui::paint_galley(p, tx, rt + 0.3f * rh, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::fill(lang::t("MEDAL \u00B7 {name}"), {{"name", medals::name(medal)}}),
                                  ui::bold(13), 1.5f, head, room, 9),
                     head);
    const std::string rule = medals::rule_text(medal);
    const float rw = text_width(p, rule, ui::proportional(13));
    const float size = rw > pw - 104 ? std::max(13 * (pw - 104) / rw, 9.5f) : 13.0f;
    ui::paint_galley(p, tx, rt + 0.72f * rh, ui::kLeftCenter,
                     ui::fit_text(p.layout(), rule, ui::proportional(size), 0, rule_color, room, 9.5f), rule_color);
    (void)medals::debrief_medal_row(ctx.painter({ui::Order::Background, "contract-debrief-medals"}), px + 12,
                                    rt + 0.62f * rh, 0.27f * rh, medal, s, now);
  }
  float y = rows_top + static_cast<float>(n_medals) * (rh + 6) + (n_medals > 0 ? 6.0f : 0.0f);

  // Goal rows.
  for (std::size_t k = 0; k < 3; ++k) {
    const bool met = r.lines[k].met;
    for (std::size_t m = 0; m <= k; ++m)
      paint_star(p, px + 5 + 10.0f * static_cast<float>(m), y + 10, 5, met ? std::optional<Color>(ui::kGold) : std::nullopt,
                 met ? ui::Stroke{} : ui::Stroke{1.0f, {119, 123, 124, 128}});
    const Color lc = met ? ui::kText : ui::kGreyEdge;
    ui::paint_galley(p, px + 46, y + 10, ui::kLeftCenter,
                     ui::fit_text(p.layout(), r.lines[k].text, ui::proportional(15), 0, lc, pw - 46, 10), lc);
    y += short_ ? 20.0f : 24.0f;
  }
  y += 8;

  // The closest miss.
  std::size_t primary = 1;
  if (r.closest) {
    const Color cc = r.closest_near ? ui::kAccent : Color{190, 197, 198, 204};
    ui::paint_galley(p, px, y + 10, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::fill(lang::t("Closest: {line}"), {{"line", *r.closest}}),
                                  ui::bold(15), 0, cc, pw, 10),
                     cc);
    y += 28;
    primary = r.closest_near ? 0 : 1;
  }

  // Buttons: Retry, Next contract, Back.
  const float bw = (pw - 20) / 3;
  const std::array<std::string_view, 3> labels = {"Retry", "Next contract", "Back"};
  std::optional<ui::Id> primary_id;
  for (std::size_t i = 0; i < 3; ++i) {
    const float bx = px + static_cast<float>(i) * (bw + 10);
    const Rect b{bx, y, bx + bw, y + 48};
    const ui::Response resp = nav_button(ctx, ui::Id("debrief").with(i), b, true);
    const bool lit = screens::lit(ctx, resp, lights);
    const bool is_primary = i == primary;
    if (is_primary) primary_id = resp.id;
    if (is_primary) {
      p.fill_rect(b, 2, lit ? ui::kAccentHover : ui::kAccent);
    } else {
      p.rect(b, ui::Radii(2), ui::black(90), {1.5f, lit ? ui::kAccent : ui::kGreyEdge});
    }
    const std::string_view label = lang::t(labels[i]);
    float size = narrow ? 15.0f : 17.0f;
    const float lw = text_width(p, label, ui::bold(size));
    if (lw > bw - 12) size = size * (bw - 12) / lw;
    ui::paint_text(p, b.center().x, b.center().y, ui::kCenter, label, ui::bold(size), 0,
                   is_primary ? ui::kBadgeInk : lit ? ui::kAccent : ui::kText);
    if (resp.clicked) result = static_cast<ContractAction>(7 + i);
  }
  if (primary_id && !touch_mode && ui::no_focus(ctx)) ui::request_focus(ctx, *primary_id);
  y += 62;

  // Links: the highlights when the run has any, the garage and the medals.
  const Progress pr = progress::load();
  const auto link = [&](ui::Id key, float x, const std::string& text) {
    const Rect row{px, y, px + pw, y + 30};
    const ui::Response resp = nav_button(ctx, key, row, true);
    const bool lit = screens::lit(ctx, resp, lights);
    const Color lc = lit ? ui::kAccent : ui::scale(ui::kText, 0.8f);
    ui::paint_galley(p, x, row.center().y, ui::kLeftCenter, ui::fit_text(p.layout(), text, ui::bold(15), 0, lc, row.max_x - x, 10),
                     lc);
    y += 36;
    return resp.clicked;
  };
  if (!g.highlights.empty() && link("debrief-replay", px, "\u25B6  " + std::string(lang::t("Watch the highlights"))))
    result = 10;
  if (link("debrief-garage", px,
           "\u2699  " + lang::fill(lang::t("Garage \u00B7 {n} salvage"), {{"n", r.salvage_now}})))
    result = 11;
  const std::vector<Medal> on_show = progress::medals_on_show(pr);
  const auto earned = static_cast<std::uint32_t>(std::count_if(on_show.begin(), on_show.end(),
                                                               [&](Medal m) { return progress::has_medal(pr, m); }));
  medals::debrief_emblem(p, px + 6, y + 15 + 3, 5.5f, earned > 0, now);
  if (link("debrief-medals", px + 20,
           lang::fill(lang::t("Medals \u00B7 {n} of {all}"),
                      {{"n", earned}, {"all", static_cast<std::uint32_t>(on_show.size())}})))
    result = 12;

  // Hints.
  std::vector<std::string> hints;
  if (r.closest)
    hints.push_back(lang::fill(lang::t("{title}: {line}"), {{"title", progress::contract_name(r.contract)}, {"line", *r.closest}}));
  if (r.next_map != 255)
    hints.push_back(lang::fill(lang::tn("{map}: {n} more star to open", "{map}: {n} more stars to open", r.stars_needed),
                               {{"map", map_title(r.next_map)}, {"n", r.stars_needed}}));
  {
    std::string part;
    std::uint32_t price = 0;
    for (const Gun gn : {Gun::AutocannonMk2, Gun::Mortar, Gun::Lance}) {
      const std::uint32_t cost = progress::gun_price(static_cast<std::uint8_t>(gn));
      if (part.empty() && !progress::owns_gun(pr, gn) && pr.salvage >= cost) {
        part = gun::display_name(gn);
        price = cost;
      }
    }
    for (const Legs l : {Legs::Strider, Legs::Stompers, Legs::StriderMk2}) {
      const std::uint32_t cost = progress::legs_price(static_cast<std::uint8_t>(l));
      if (part.empty() && !progress::owns_legs(pr, l) && pr.salvage >= cost) {
        part = legs::display_name(l);
        price = cost;
      }
    }
    if (!part.empty())
      hints.push_back(lang::fill(lang::t("{part}: yours for {n} salvage in the Garage"), {{"part", part}, {"n", price}}));
  }
  for (const Medal m : on_show)
    if (!progress::has_medal(pr, m)) {
      const auto b = static_cast<std::uint8_t>(m);
      hints.push_back(lang::fill(lang::t("{name}: {line}"), {{"name", medals::name(b)}, {"line", medals::rule_text(b)}}));
      break;
    }
  for (std::uint8_t c = 0; c < contract::kCount; ++c) {
    if (c == r.contract) continue;
    const std::uint8_t mask = progress::stars_of(pr, c);
    if (mask == progress::kComplete) continue;
    const auto left = static_cast<std::uint32_t>(3 - std::popcount(static_cast<unsigned>(mask & 7)));
    hints.push_back(lang::fill(lang::tn("{title}: {n} star to earn", "{title}: {n} stars to earn", left),
                               {{"title", progress::contract_name(c)}, {"n", left}}));
    break;
  }
  for (std::size_t i = 0; i < hints.size() && i < 3; ++i) {
    if (y + 20 > S.max_y - 8) break;
    p.circle({px + 3, y + 9}, 2.5f, {37, 184, 171, 204});
    const Color hc{179, 185, 185, 191};
    ui::paint_galley(p, px + 14, y + 9, ui::kLeftCenter,
                     ui::fit_text(p.layout(), hints[i], ui::proportional(13.5f), 0, hc, pw - 14, 10), hc);
    y += 22;
  }
  y += 8;

  under.fill_rect({px - 18, top - 14, px + pw + 18, std::min(y, S.max_y - 4)}, 3, ui::black(170));
  return result;
}

}  // namespace kor::contracts
