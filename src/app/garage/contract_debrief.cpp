/*
 * Draws the screen after a contract and reports which button or link was clicked, working out
 * everything from the time since the result was first shown. debrief_screen asks debrief_layout
 * for a position and scale, then walks a running y down the page, painting each part and moving on
 * by the steps of debrief_metrics. main_height and controls_height add up those same steps in
 * advance, so a spacing changed in the drawing has to change there too. What must outlast a call,
 * the start time and the chimes already played, lives in the toolkit's memory under keys made by
 * result_key.
 */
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

// Identifies a result by its contract and its clock in whole milliseconds, so a clock of 83.25 s
// gives the stamp 83250. The limits are tested before the cast because converting a double outside
// the range of uint32 is undefined. The modulo keeps the contract number inside the id table.
ui::Id result_key(std::string_view base, const progress::ContractResult& r) {
  const double ms = static_cast<double>(r.clock) * 1000.0;
  const std::uint32_t stamp = ms <= 0 ? 0u : ms >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(ms);
  return ui::Id(base).with(contract::kIds[r.contract % contract::kCount]).with(stamp);
}

// The button row and the step after it; three buttons stacked with their gaps and the step
// after them; a link's height and step; the gap between two columns; the least scale.
constexpr float kButtonRow = 62, kStackGap = 8, kStackedButtons = 3 * 48 + 2 * kStackGap + 14;
constexpr float kLinkHeight = 30, kLinkStep = 36, kColumnGap = 24, kLeastScale = 0.5f;
// The panel's edge above the title; the narrowest main column the buttons fold away from; the
// least height of a link, which stays big enough to hit on a debrief made small.
constexpr float kPanelAbove = 14, kLeastFoldedColumn = 230, kLeastLink = 20;

// The floor takes over below a scale of 2/3: at 0.5 a link would be 15 high and stays 20.
// link_step adds only the scaled gap to that, giving 23 at 0.5 and 36 at full scale.
float link_height(float k) { return std::max(kLinkHeight * k, kLeastLink); }
float link_step(float k) { return link_height(k) + (kLinkStep - kLinkHeight) * k; }

float text_width(ui::Painter& p, std::string_view text, ui::Font font) {
  return ui::layout_text(p.layout(), text, font, ui::kText)->rect.width();
}

}  // namespace

// An id that was never stored reads as false, so a step counts as not yet done until debrief_state
// marks it.
bool debrief_anim(ui::Context& ctx, ui::Id id) { return ctx.memory().load<bool>(id).value_or(false); }

void debrief_state(ui::Context& ctx, ui::Id id) { ctx.memory().store<bool>(id, true); }

// The first call for a result stores `now` and returns it, so the timeline begins at 0; later
// calls return the stored start and ignore their own `now`.
double debrief_memory(ui::Context& ctx, const progress::ContractResult& r, double now) {
  const ui::Id id = result_key("contract-debrief", r);
  if (const auto start = ctx.memory().load<double>(id)) return *start;
  ctx.memory().store<double>(id, now);
  return now;
}

// With a goal of 150 and two medals, 2.4 s gives half the goal, 75; 3.5 s gives 150 + 100 = 250;
// from 4 s on it stays at 350. The 3.1 and 0.6 used here also time the medal rows in
// debrief_screen and must stay equal to them, or the count and the rows drift apart.
std::uint32_t shown_salvage(std::uint32_t goal, std::size_t medals, double t) {
  const double f = std::clamp(t - 1.9, 0.0, 1.0);
  std::size_t revealed = 0;
  for (std::size_t i = 0; i < medals; ++i)
    if (3.1 + 0.6 * static_cast<double>(i) <= t) ++revealed;
  return static_cast<std::uint32_t>(std::round(static_cast<double>(goal) * f)) + 100u * static_cast<std::uint32_t>(revealed);
}

ContractAction debrief_screen(ui::Context& ctx, const game::Game& g, bool touch_mode, screens::Lights lights,
                              const screens::Margins& margins) {
  // These tests stand before debrief_memory, so the timeline does not start running while the reel
  // plays or the end delay is still counting down.
  if (!g.contract_result || !g.summary || g.reel || g.end_delay > 0.0f) return kNothing;
  const progress::ContractResult& r = *g.contract_result;
  const double now = ctx.time();
  const double t = now - debrief_memory(ctx, r, now);
  // The picture changes with time alone, so a new frame is requested even when there is no input.
  ctx.request_repaint();
  // The dim and the panel go on the first layer, everything else on the next, so that the panel,
  // sized only at the end, still lies under the content.
  ui::Painter& under = ctx.painter(kLayer);
  ui::Painter& p = ctx.painter({ui::Order::Background, "contract-debrief-content"});
  const Rect S = ctx.screen_rect();
  under.fill_rect(S, 0, ui::black(150));
  const std::size_t n_medals = r.new_medals.size();
  // The link count must agree with the links drawn further down: the garage and the medals, plus
  // the highlights when there are any. The bottom of the REC line is passed as the ceiling.
  const DebriefLayout L = debrief_layout(S, n_medals, r.closest.has_value(), g.highlights.empty() ? 2 : 3,
                                         screens::rec_line(p.layout(), S, margins, g.rec_clock).max_y);
  const DebriefMetrics M = debrief_metrics(L);
  const float k = L.k, px = L.px, pw = L.pw, top = L.top;
  const bool narrow = L.narrow;
  ContractAction result = kNothing;

  // Title and subtitle.
  const std::string_view title =
      r.won ? lang::t("Contract complete") : r.left_zone ? lang::t("Ridge lost") : lang::t("Unit lost");
  const Color title_color = r.won ? ui::kText : ui::kMinusRed;
  ui::paint_galley(p, px, top, ui::kLeftTop,
                   ui::fit_text(p.layout(), title, ui::bold((narrow ? 26 : 32) * k), 0, title_color, pw, 16 * k),
                   title_color);
  const float sub_y = top + M.subtitle;
  const std::uint8_t map = static_cast<std::uint8_t>(contract::defs()[r.contract % contract::kCount].map);
  const Color sub_color{179, 185, 185, 191};
  ui::paint_galley(p, px, sub_y, ui::kLeftTop,
                   ui::fit_text(p.layout(),
                                std::string(map_title(map)) + " \u00B7 " + std::string(progress::contract_name(r.contract)),
                                ui::proportional(15 * k), 0, sub_color, pw, 11 * k),
                   sub_color);

  // Stars.
  const float R = M.star;
  // The stars are due at 0.4, 0.9 and 1.4 s. One that was earned starts at 1.35 times its size and
  // shrinks to normal within 0.25 s; before its moment, or when the contract was not won, it is
  // only an outline.
  const float yS = sub_y + M.stars;
  for (int s = 0; s < 3; ++s) {
    const float sx = px + R + 2.8f * R * static_cast<float>(s);
    const double ts = 0.4 + 0.5 * s;
    const bool got = r.got[static_cast<std::size_t>(s)] && r.won;
    if (got && t >= ts) {
      const float pop = 1.0f + 0.35f * (1.0f - static_cast<float>(std::min((t - ts) * 4.0, 1.0)));
      paint_star(p, sx, yS + R, R * pop, ui::kGold, {});
      if (r.new_stars[static_cast<std::size_t>(s)])
        ui::paint_text(p, sx, yS + 2 * R + 10 * k, ui::kCenter, lang::t("NEW"), ui::bold(10 * k), 1.5f * k, ui::kGold);
    } else {
      paint_star(p, sx, yS + R, R, std::nullopt, {1.6f * k, {95, 98, 99, 102}});
    }
  }

  // Salvage counters.
  const double f = std::clamp(t - 1.9, 0.0, 1.0);
  const std::uint32_t shown = shown_salvage(r.star_pay, n_medals, t);
  // The third star ends at 7.6 R from the left edge, so text starting at 8.4 R plus a small gap
  // stays clear of it.
  const float cx = px + 8.4f * R + 10 * k;
  const Color gain_color = f > 0 ? ui::kAccent : ui::scale(ui::kText, 0.4f), all_color{155, 160, 161, 166};
  ui::paint_galley(p, cx, yS + R - 10 * k, ui::kLeftCenter,
                   ui::fit_text(p.layout(), lang::fill(lang::t("+{n} salvage"), {{"n", shown}}),
                                ui::bold((narrow ? 18 : 22) * k), 0, gain_color, px + pw - cx, 11 * k),
                   gain_color);
  // The balance counts up to the record's: after a purchase in the garage, to what is left.
  const Progress pr = progress::load();
  // The full pay of this result, which is also the value shown_salvage ends on; the difference
  // between the two is what the balance still holds back.
  const std::uint32_t full = 100u * static_cast<std::uint32_t>(n_medals) + r.star_pay;
  // With 900 in the record, a full pay of 350 and 150 shown so far, the balance reads 700 and
  // climbs to 900. Both minimums guard the unsigned subtractions: if purchases have left only 100,
  // the same moment reads 0 instead of wrapping round.
  const std::uint32_t in_all = pr.salvage - std::min(pr.salvage, full - std::min(full, shown));
  if (progress::unsaved()) {  // the pay is shown, but it is not kept
    ui::paint_galley(p, cx, yS + R + 14 * k, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::t("Progress could not be saved"), ui::bold(13 * k), 0,
                                  ui::kMinusRed, px + pw - cx, 10 * k),
                     ui::kMinusRed);
  } else {
    ui::paint_galley(p, cx, yS + R + 14 * k, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::fill(lang::t("{n} in all"), {{"n", in_all}}),
                                  ui::proportional(13 * k), 0, all_color, px + pw - cx, 10 * k),
                     all_color);
  }

  // Medal rows.
  const float rh = M.medal_row;
  const float rows_top = yS + 2 * R + M.medals;
  for (std::size_t i = 0; i < n_medals; ++i) {
    const double at = 3.1 + 0.6 * static_cast<double>(i);
    // A row that is not due yet is skipped, but its space is already counted in y below the loop,
    // so the goal lines and buttons don't jump when it appears.
    if (t < at) continue;
    const float s = static_cast<float>(t - at);
    // The row fades in over 0.15 s. The flash starts at full strength at 0.2 s and decays to about
    // 37% by 0.4 s.
    const float fade = std::clamp(s / 0.15f, 0.0f, 1.0f);
    const float flash = s >= 0.2f ? std::exp(-5.0f * (s - 0.2f)) : 0.0f;
    const float rt = rows_top + static_cast<float>(i) * (rh + 6 * k);
    if (s >= 0.2f) {
      // The row number is part of the key, so each medal has its own chime. The flag is set before
      // the counter is raised, and later frames find it set, so the sound is not requested again
      // on every repaint.
      const ui::Id chimed = result_key("contract-debrief-medal", r).with(i);
      if (!debrief_anim(ctx, chimed)) {
        debrief_state(ctx, chimed);
        game::medal_chimes().fetch_add(1);  // one chime per medal row, played by the audio feed
      }
    }
    const auto medal = static_cast<std::uint8_t>(r.new_medals[i]);
    p.rect({px - 6 * k, rt, px + pw + 6 * k, rt + rh}, ui::Radii(3), ui::scale(ui::kAmber, 0.28f * flash + 0.12f * fade),
           {(1.2f + 1.2f * flash) * k, ui::scale(ui::kAmber, std::min(0.4f * flash + 0.6f * fade, 1.0f))});
    // The text slides left from 52 to 34 units as the row fades in.
    const float tx = px + (34 + 18 * (1 - fade)) * k;
    // Both lines end short of "+100".
    const Rect pay = ui::paint_text(p, px + pw, rt + 0.5f * rh, ui::kRightCenter, "+100", ui::bold(17 * k), 0,
                                    ui::scale(ui::kAccent, fade));
    // Measured from the resting place at 34 units, not from the moving tx, so the fitted text
    // keeps one size during the slide.
    const float room = pay.min_x - 8 * k - (px + 34 * k);
    const Color head = ui::scale(ui::kAmber, fade), rule_color = ui::scale(ui::kText, 0.8f * fade);
    ui::paint_galley(p, tx, rt + 0.3f * rh, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::fill(lang::t("MEDAL \u00B7 {name}"), {{"name", medals::name(medal)}}),
                                  ui::bold(13 * k), 1.5f * k, head, room, 9 * k),
                     head);
    const std::string rule = medals::rule_text(medal);
    const float rw = text_width(p, rule, ui::proportional(13 * k));
    // Shrinks the rule in proportion to its excess width, but not below 9.5 units. At k = 1 and pw
    // = 480 there are 376 units available, so a rule 470 wide drops from size 13 to 10.4; fit_text
    // then handles whatever is still too wide for the room.
    const float size = rw > pw - 104 * k ? std::max(13 * k * (pw - 104 * k) / rw, 9.5f * k) : 13.0f * k;
    ui::paint_galley(p, tx, rt + 0.72f * rh, ui::kLeftCenter,
                     ui::fit_text(p.layout(), rule, ui::proportional(size), 0, rule_color, room, 9.5f * k), rule_color);
    (void)medals::debrief_medal_row(ctx.painter({ui::Order::Background, "contract-debrief-medals"}), px + 12 * k,
                                    rt + 0.62f * rh, 0.27f * rh, medal, s, now);
  }
  // Counts every medal, shown or not, as main_height does; the extra 6 units after the rows apply
  // only when there are medals.
  float y = rows_top + static_cast<float>(n_medals) * (rh + 6 * k) + (n_medals > 0 ? 6 * k : 0.0f);

  // Goal rows.
  for (std::size_t g_i = 0; g_i < 3; ++g_i) {
    // A goal line shows its number as one, two or three small stars. They are gold when that goal
    // was met, even if the contract was lost, unlike the large stars, which also need a win.
    const bool met = r.lines[g_i].met;
    for (std::size_t m = 0; m <= g_i; ++m)
      paint_star(p, px + (5 + 10.0f * static_cast<float>(m)) * k, y + 10 * k, 5 * k,
                 met ? std::optional<Color>(ui::kGold) : std::nullopt,
                 met ? ui::Stroke{} : ui::Stroke{1.0f * k, {119, 123, 124, 128}});
    const Color lc = met ? ui::kText : ui::kGreyEdge;
    ui::paint_galley(p, px + 46 * k, y + 10 * k, ui::kLeftCenter,
                     ui::fit_text(p.layout(), r.lines[g_i].text, ui::proportional(15 * k), 0, lc, pw - 46 * k, 10 * k), lc);
    y += M.goal_row;
  }
  y += 8 * k;

  // The closest miss.
  std::size_t primary = 1;
  if (r.closest) {
    const Color cc = r.closest_near ? ui::kAccent : Color{190, 197, 198, 204};
    ui::paint_galley(p, px, y + 10 * k, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::fill(lang::t("Closest: {line}"), {{"line", *r.closest}}),
                                  ui::bold(15 * k), 0, cc, pw, 10 * k),
                     cc);
    y += 28 * k;
    // A near miss makes Retry the highlighted button; otherwise it is Next contract.
    primary = r.closest_near ? 0 : 1;
  }

  // Buttons: Retry, Next contract, Back; in a row under the rest, or stacked in a column of their
  // own right of it.
  const float main_end = y;
  // main_end has to be taken before y goes back to the top for the folded layout, because the
  // panel's bottom is later the lower end of the two columns.
  const float qx = L.qx, qw = L.qw;
  if (L.folded) y = top;
  // Side by side, three buttons share the width left by two gaps of 10 units; folded, each takes
  // the whole column.
  const float bw = L.folded ? qw : (pw - 20 * k) / 3, bh = 48 * k;
  const std::array<std::string_view, 3> labels = {"Retry", "Next contract", "Back"};
  std::optional<ui::Id> primary_id;
  for (std::size_t i = 0; i < 3; ++i) {
    const float fi = static_cast<float>(i);
    const float bx = L.folded ? qx : px + fi * (bw + 10 * k), by = L.folded ? y + fi * (bh + kStackGap * k) : y;
    const Rect b{bx, by, bx + bw, by + bh};
    const ui::Response resp = nav_button(ctx, ui::Id("debrief").with(i), b, true);
    const bool lit = screens::lit(ctx, resp, lights);
    const bool is_primary = i == primary;
    if (is_primary) primary_id = resp.id;
    if (is_primary) {
      p.fill_rect(b, 2, lit ? ui::kAccentHover : ui::kAccent);
    } else {
      p.rect(b, ui::Radii(2), ui::black(90), {1.5f * k, lit ? ui::kAccent : ui::kGreyEdge});
    }
    const std::string_view label = lang::t(labels[i]);
    float size = (narrow ? 15.0f : 17.0f) * k;
    const float lw = text_width(p, label, ui::bold(size));
    if (lw > bw - 12 * k) size = size * (bw - 12 * k) / lw;
    ui::paint_text(p, b.center().x, b.center().y, ui::kCenter, label, ui::bold(size), 0,
                   is_primary ? ui::kBadgeInk : lit ? ui::kAccent : ui::kText);
    // The position in `labels` decides the action, 7 for Retry, 8 for Next contract and 9 for
    // Back, so reordering the labels changes what a click means.
    if (resp.clicked) result = static_cast<ContractAction>(7 + i);
  }
  // Gives keyboard or pad navigation a starting point on the highlighted button. Focus is
  // requested only while nothing has it, so a choice already made is not pulled back on the next
  // frame.
  if (primary_id && !touch_mode && ui::no_focus(ctx)) ui::request_focus(ctx, *primary_id);
  y += (L.folded ? kStackedButtons : kButtonRow) * k;

  // Links: the highlights when the run has any, the garage and the medals.
  const auto link = [&](ui::Id key, float x, const std::string& text) {
    // The clickable row spans the whole column whatever x is; x only moves the text. Each call
    // advances the shared y, so the order of the calls is the order on screen.
    const Rect row{qx, y, qx + qw, y + link_height(k)};
    const ui::Response resp = nav_button(ctx, key, row, true);
    const bool lit = screens::lit(ctx, resp, lights);
    const Color lc = lit ? ui::kAccent : ui::scale(ui::kText, 0.8f);
    ui::paint_galley(p, x, row.center().y, ui::kLeftCenter,
                     ui::fit_text(p.layout(), text, ui::bold(15 * k), 0, lc, row.max_x - x, 10 * k), lc);
    y += link_step(k);
    return resp.clicked;
  };
  // Without highlights the && skips the call, so no row is drawn and y doesn't move, in line with
  // the count of 2 given to debrief_layout.
  if (!g.highlights.empty() && link("debrief-replay", qx, "\u25B6  " + std::string(lang::t("Watch the highlights"))))
    result = 10;
  if (link("debrief-garage", qx,
           "\u2699  " + lang::fill(lang::t("Garage \u00B7 {n} salvage"), {{"n", pr.salvage}})))
    result = 11;
  const std::vector<Medal> on_show = progress::medals_in_reach(pr);
  // Counts only among the medals on show, so the first number in the link can't exceed the second.
  const auto earned = static_cast<std::uint32_t>(std::count_if(on_show.begin(), on_show.end(),
                                                               [&](Medal m) { return progress::has_medal(pr, m); }));
  // Painted before the link is called, because the call moves y past this row.
  medals::debrief_emblem(p, qx + 6 * k, y + 0.5f * link_height(k) + 3 * k, 5.5f * k, earned > 0, now);
  if (link("debrief-medals", qx + 20 * k,
           lang::fill(lang::t("Medals \u00B7 {n} of {all}"),
                      {{"n", earned}, {"all", static_cast<std::uint32_t>(on_show.size())}})))
    result = 12;

  // Hints.
  std::vector<std::string> hints;
  // Hints are pushed in order of importance, since at most the first three are drawn: the closest
  // miss, the next map, a part that can be bought, a medal, another contract.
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
      // `part` doubles as the "nothing found yet" flag: the first gun that is not owned and is
      // affordable wins, and the legs below are considered only if no gun did.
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
    // Counts the stars not yet earned: a mask of binary 101 has two bits set and leaves 1. Only
    // the first other contract that is incomplete gives a hint.
    const auto left = static_cast<std::uint32_t>(3 - std::popcount(static_cast<unsigned>(mask & 7)));
    hints.push_back(lang::fill(lang::tn("{title}: {n} star to earn", "{title}: {n} stars to earn", left),
                               {{"title", progress::contract_name(c)}, {"n", left}}));
    break;
  }
  // In the narrower column of their own a hint may take a second row.
  const Color hc{179, 185, 185, 191};
  for (std::size_t i = 0; i < hints.size() && i < 3; ++i) {
    const ui::GalleyRef hint =
        ui::fit_text(p.layout(), hints[i], ui::proportional(13.5f * k), 0, hc, qw - 14 * k, 10 * k, L.folded ? 2 : 1);
    const std::size_t lines = std::max<std::size_t>(hint->rows.size(), 1);
    // The height of the rows beyond the first: a two-row hint 34 high gives 17, a single row gives
    // 0.
    const float more = hint->rect.height() * static_cast<float>(lines - 1) / static_cast<float>(lines);
    // Hints are not part of the layout's measured height, so they fill whatever space is left and
    // stop at the first that would come within 8 units of the screen's bottom.
    if (y + 20 * k + more > S.max_y - 8) break;
    p.circle({qx + 3 * k, y + 9 * k}, 2.5f * k, {37, 184, 171, 204});
    // Moving the centre down by half the extra height keeps the first row level with its dot.
    ui::paint_galley(p, qx + 14 * k, y + 9 * k + 0.5f * more, ui::kLeftCenter, hint, hc);
    y += 22 * k + more;
  }
  y = std::max(y, main_end) + 8 * k;

  // Drawn last because its height is known only now, yet on the lower layer. The bottom is capped
  // 4 units above the screen's edge.
  under.fill_rect({px - 18 * k, top - 14 * k, L.right() + 18 * k, std::min(y, S.max_y - 4)}, 3, ui::black(170));
  return result;
}

// Being narrow changes only the subtitle step, being short changes all the others. The values are
// matched to the fields by position, so their order must follow the struct.
DebriefMetrics debrief_metrics(const DebriefLayout& l) {
  const float k = l.k;
  const bool s = l.short_;
  return {(l.narrow ? 34.0f : 42.0f) * k, (s ? 30.0f : 40.0f) * k, (s ? 15.0f : 20.0f) * k,
          (s ? 22.0f : 30.0f) * k,       (s ? 38.0f : 48.0f) * k, (s ? 20.0f : 24.0f) * k};
}

namespace {

// The main column's height from the title's top to the end of the closest line, and the
// buttons' and links' from the button row's top to the last link's bottom.
float main_height(const DebriefLayout& l, std::size_t medals, bool closest) {
  // Repeats the steps debrief_screen takes. At full scale with the normal metrics, two medals and
  // a closest line it is 42 + 40 + 40 + 30 + 114 + 72 + 8 + 28 = 374.
  const DebriefMetrics m = debrief_metrics(l);
  const auto n = static_cast<float>(medals);
  return m.subtitle + m.stars + 2 * m.star + m.medals + n * (m.medal_row + 6 * l.k) + (medals > 0 ? 6 * l.k : 0) +
         3 * m.goal_row + 8 * l.k + (closest ? 28 * l.k : 0);
}
// Takes off the gap after the last link, so the result ends at that link's bottom: three links
// under a button row at full scale need 62 + 108 - 6 = 164.
float controls_height(const DebriefLayout& l, std::size_t links) {
  const float n = static_cast<float>(links);
  return (l.folded ? kStackedButtons : kButtonRow) * l.k + link_step(l.k) * n - (kLinkStep - kLinkHeight) * l.k;
}

}  // namespace

// Folded columns stand side by side, so the taller one decides; otherwise their heights add up.
float DebriefLayout::bottom(std::size_t medals, bool closest, std::size_t links) const {
  const float main = main_height(*this, medals, closest), controls = controls_height(*this, links);
  return top + (folded ? std::max(main, controls) : main + controls);
}

// Tries the arrangements in a fixed order and returns the first that fits, calling `place` again
// after each change because the positions depend on the flags. A 1280 x 720 screen with no
// ceiling, two medals, a closest line and three links starts at 86.4 and ends at 624.4, above the
// limit of 712, so the first attempt is kept.
DebriefLayout debrief_layout(Rect S, std::size_t medals, bool closest, std::size_t links, float ceiling) {
  const float w = S.width(), h = S.height();
  DebriefLayout l;
  l.narrow = w < 560;
  l.short_ = h < 520;
  const auto place = [&] {
    l.top = l.short_ ? S.min_y + 18 : S.min_y + std::min(0.12f * h, 90.0f);
    // Leaves room for the panel's edge, which is drawn above the title, so that it doesn't rise
    // over the ceiling.
    l.top = std::max(l.top, ceiling + kPanelAbove);
    const float middle = (S.min_x + S.max_x) / 2;
    if (!l.folded) {
      l.pw = std::min(w - 32, 480.0f);
      l.px = middle - l.pw / 2;
      l.qx = l.px;
      l.qw = l.pw;
      return;
    }
    // On a screen 800 wide, 752 are used: 260 for the buttons, 24 for the gap and 468 for the main
    // column, which starts at 24, with the buttons at 516.
    const float all = std::min(w - 48, 760.0f);
    l.qw = std::min(260.0f, (all - kColumnGap) * 0.42f);
    l.pw = all - kColumnGap - l.qw;
    l.px = middle - all / 2;
    l.qx = l.px + l.pw + kColumnGap;
  };
  const float floor = S.max_y - 8;
  const auto fits = [&] { return l.bottom(medals, closest, links) <= floor; };
  place();
  if (fits()) return l;
  l.short_ = true;
  place();
  if (fits()) return l;
  l.folded = true;
  place();
  // Reached on screens narrower than about 469, where folding would squeeze the text; the layout
  // returns to one column but keeps the short metrics.
  if (l.pw < kLeastFoldedColumn) {
    l.folded = false;
    place();
  }
  if (fits()) return l;
  // k is still 1 here, so the quotient is the available height over the needed height: 300 for 400
  // gives 0.75. The top itself is not scaled.
  l.k = std::clamp((floor - l.top) / (l.bottom(medals, closest, links) - l.top), kLeastScale, 1.0f);
  // The links keep their least height, so the scale that fits may be a little smaller still.
  while (!fits() && l.k > kLeastScale) l.k = std::max(l.k - 0.01f, kLeastScale);
  return l;
}

}  // namespace kor::contracts
