/*
 * Paints the contract picker anew on each call and hands back what was clicked as one action byte.
 * select_screen loads the progress and sets out the top row first, because the room that row takes
 * decides where the cards begin. It then has cards turn the star total into a card list and grid
 * turn the list's length into columns and a card size. An open card goes through open_card twice,
 * once to find the height its texts need and once to paint them, so both passes must be given the
 * same width, tallness and room.
 */
#include "app/garage/contract_select.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/garage/screen.h"
#include "app/lang/lang.h"
#include "app/progress/contracts.h"
#include "app/progress/progress.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "sim/core/contract.h"

namespace kor::contracts {
namespace {

using screens::Color;
using screens::Rect;

constexpr Color kPaleTeal = ui::kAccentHover;
// The map number is the index, so the order has to follow the maps' numbering.
constexpr std::array<std::string_view, 8> kMapTitles = {"VALLEY", "DESERT", "CITY",    "PORT",
                                                        "LAKE",   "STORM",  "VOLCANO", "CANYON"};

constexpr float kGoalFloor = 9.5f;
constexpr Color kBriefColor{179, 185, 185, 191};  // the goal lines' least size: they wrap before they shrink to it

// An open card's texts laid out for a card `w` wide, and the height they take: the name, the
// briefing on a tall card, the goal lines on up to two rows each, at the size a card of height
// `room` gives them (the smaller one where its rows would be short), lit by `mask`.
struct OpenCard {
  // `brief` stays empty on a card that isn't tall, which is why the painter tests it before
  // drawing.
  ui::GalleyRef name, brief;
  std::array<ui::GalleyRef, 3> goals;
  float goals_top = 0;  // from the card's top
  float gap = 8;        // below the goals
  float height = 0;     // the least card height that holds them
};

// A goal row's pitch: the rows' share of the card, and never less than the lines it holds.
float goal_pitch(float share, const ui::Galley& line) { return std::max(share, line.rect.height() + 2.0f); }

// Offsets are measured from the card's top and repeat those select_screen paints with: 14 of
// padding at each side, the map title at TY, the name at NY. Change one place and the other has to
// follow, or the goals land on the texts above them. `mask` picks only the goals' colours, so the
// height is the same whatever stars were earned.
OpenCard open_card(ui::TextLayout& layout, std::uint8_t contract, float w, bool tall, float room, std::uint8_t mask) {
  OpenCard c;
  const float iw = w - 28, TY = tall ? 16.0f : 12.0f, NY = TY + (tall ? 22.0f : 17.0f);
  c.name = ui::layout_text_wrapped(layout, progress::contract_name(contract), ui::bold(tall ? 20.0f : 15.5f), ui::kText, iw);
  c.goals_top = NY + c.name->rect.height();
  if (tall) {
    c.brief = ui::layout_text_wrapped(layout, progress::contract_blurb(contract), ui::proportional(13), kBriefColor, iw);
    c.goals_top = NY + c.name->rect.height() + 2 + c.brief->rect.height() + 10;
    c.gap = 10;
  }
  // A goal row gets a third of what the texts above leave. On a short card with `room` 150 and
  // goals_top 103, (150 - 8 - 103) / 3 gives 13, which is under 14 and so picks size 11.
  const float share = std::clamp((room - c.gap - c.goals_top) / 3, 12.0f, 22.0f);
  const float base = share < 14 ? 11.0f : tall ? 13.5f : 12.0f;
  c.height = c.goals_top + c.gap;
  for (std::uint8_t i = 0; i < 3; ++i) {
    // The wrap width is the card less 62: the goal text starts 48 in, past its stars, and keeps 14
    // clear at the right.
    const Color colour = ui::scale(ui::kText, (mask >> i) & 1 ? 0.95f : 0.8f);
    c.goals[i] = ui::wrap_fit_text(layout, progress::goal_texts(contract, i), ui::proportional(base), colour, w - 62,
                                   kGoalFloor, 2);
    // The smallest pitch goes in here, not `share`, because this sum is the least height that will
    // do. A goal wrapped to a height of 28 counts as 30.
    c.height += goal_pitch(12.0f, *c.goals[i]);
  }
  return c;
}

}  // namespace

// A number past the table falls back to entry 0 instead of reading beyond its end.
std::string_view map_title(std::uint8_t map) { return lang::t(kMapTitles[map < 8 ? map : 0]); }

// Ten points 36 degrees apart, starting straight up (-90 degrees, as y grows downwards). Even
// points lie on the full radius and odd ones at 0.42 of it, which makes the tips and the notches.
void paint_star(ui::Painter& p, float cx, float cy, float radius, std::optional<Color> fill, ui::Stroke stroke) {
  std::array<ui::Vec2, 10> v;
  for (std::size_t k = 0; k < 10; ++k) {
    const float a = (-90.0f + 36.0f * static_cast<float>(k)) * 3.14159265f / 180.0f;
    const float r = k % 2 == 0 ? radius : 0.42f * radius;
    v[k] = {cx + r * std::cos(a), cy + r * std::sin(a)};
  }
  if (fill) {
    // The star is concave, so it is filled as convex pieces: the pentagon of the five notches,
    // then a triangle for each tip. Tip 0 is made of points 9, 0 and 1. The outline is drawn once
    // round all ten points, so the seams between the pieces get no stroke.
    const std::array<ui::Vec2, 5> inner = {v[1], v[3], v[5], v[7], v[9]};
    p.path(inner, true, *fill, {});
    for (std::size_t j = 0; j < 5; ++j) {
      const std::array<ui::Vec2, 3> tip = {v[(2 * j + 9) % 10], v[2 * j], v[2 * j + 1]};
      p.path(tip, true, *fill, {});
    }
  }
  if (stroke.width > 0) p.path(v, true, {}, stroke);
}

// Map 0 leads the list and the others follow in the order of the unlock table. A map with no entry
// there needs 0 stars.
std::vector<ContractCard> cards(std::uint32_t total) {
  std::vector<ContractCard> out;
  std::vector<std::uint8_t> maps = {0};
  for (const auto& [map, stars] : progress::kMapUnlocks) maps.push_back(map);
  for (const std::uint8_t map : maps) {
    std::uint32_t need = 0;
    for (const auto& [m, stars] : progress::kMapUnlocks)
      if (m == map) need = stars;
    std::vector<std::uint8_t> here;
    for (std::uint8_t c = 0; c < contract::kCount; ++c)
      if (static_cast<std::uint8_t>(contract::defs()[c].map) == map) here.push_back(c);
    // A single card with contract 255 stands for the whole map, either because stars are lacking
    // or because the map has no contracts. The painter tells the two cases apart by comparing the
    // stars again.
    if ((need > 0 && total < need) || here.empty()) {
      out.push_back({map, 255});
      continue;
    }
    for (const std::uint8_t c : here) out.push_back({map, c});
  }
  return out;
}

Grid grid(std::size_t n, float x0, float x1, float cy, float bottom) {
  Grid g;
  const float W = x1 - x0;
  // A column needs at least 230 plus a gap of 14, and adding 14 to the width makes up for the last
  // column having no gap after it. A width of 1000 gives 1014 / 244, so 4 columns; six cards then
  // take 2 rows, each card 239.5 wide.
  std::size_t c = static_cast<std::size_t>(std::max(0.0f, std::floor((W + 14.0f) / 244.0f)));
  c = std::max<std::size_t>(std::min(c, n), 1);
  const std::size_t r = (n + c - 1) / c;
  const float H = bottom - cy;
  const float cw = (W - static_cast<float>(c - 1) * 14.0f) / static_cast<float>(c);
  const float ch = (H - static_cast<float>(r - 1) * 14.0f) / static_cast<float>(std::max<std::size_t>(r, 1));
  g.columns = static_cast<std::uint32_t>(c);
  g.rows = static_cast<std::uint32_t>(r);
  // With few cards the width stops at 330, so `left` centres the whole block between x0 and x1.
  // The height never goes under 96, even when the rows then run past `bottom`.
  g.card_w = std::min(cw, 330.0f);
  g.card_h = std::clamp(ch, 96.0f, 215.0f);
  g.left = (x0 + x1) / 2 - (static_cast<float>(c) * g.card_w + static_cast<float>(c - 1) * 14.0f) / 2;
  return g;
}

ContractAction select_screen(ui::Context& ctx, ui::Painter& p, Rect S, Rect C, bool touch_mode,
                             screens::Lights lights) {
  ContractAction result = kNothing;
  const Progress pr = progress::load();
  const std::uint32_t total = progress::total_stars(pr);
  p.fill_rect(S, 0, ui::black(110));
  const bool narrow = C.width() < 560.0f;
  const float m = narrow ? 16.0f : 32.0f;
  const float t = narrow ? 30.0f : 40.0f;
  const float L = C.min_x + m, ty = C.min_y + t, W = (C.max_x - m) - L;

  // Top buttons.
  float R = C.max_x - m;
  // Where the title row overlaps the band from 6 to 50 below the screen's top, the buttons move
  // left to keep the last 64 units at the screen's right edge free.
  if (S.min_y + 6 < ty + 17 && ty - 17 < S.min_y + 50) R = std::min(R, S.max_x - 64);
  const Rect back{R - 112, ty - 17, R, ty + 17};
  const float half = (W - 10) / 2;
  // The title shrinks, to 2/3 of its size, to stay clear of MEDALS; where even that is too
  // long, GARAGE and MEDALS go on a row of their own, as when narrow.
  const float beside = back.min_x - 10 - 128 - 10 - 128 - 8 - L, smallest = 16.0f;
  // The limit of 1e9 leaves fit_text no cause to shrink, so this compares the title's real width
  // at the smallest size with the space beside the buttons.
  const bool stacked =
      narrow ||
      ui::text_width(*ui::fit_text(p.layout(), lang::t("CONTRACTS"), ui::display(smallest), 3, ui::kText, 1e9f, smallest)) >
          beside;
  ui::paint_galley(p, L, ty, ui::kLeftCenter,
                   ui::fit_text(p.layout(), lang::t("CONTRACTS"), ui::display(narrow ? 18 : 24), 3, ui::kText,
                                stacked ? W : beside, narrow ? 14.0f : smallest),
                   ui::kText);
  const Rect garage = stacked ? Rect{L, ty + 64, L + half, ty + 98} : Rect{back.min_x - 10 - 128, ty - 17, back.min_x - 10, ty + 17};
  const Rect medals = stacked ? Rect{garage.max_x + 10, ty + 64, garage.max_x + 10 + half, ty + 98}
                              : Rect{garage.min_x - 10 - 128, ty - 17, garage.min_x - 10, ty + 17};
  {
    const ui::Response r = nav_button(ctx, "select-back", back, true);
    const bool lit = screens::lit(ctx, r, lights);
    p.stroke_rect(back, 2, {1.4f, lit ? ui::kAccent : ui::kGreyEdge});
    ui::paint_text(p, back.center().x, back.center().y, ui::kCenter, lang::t("BACK"), ui::bold(13), 2,
                   lit ? ui::kAccent : ui::kText);
    if (r.clicked) result = 6;
  }
  // A tinted button: its fill and edge in `tint`, its label in `label` (`label_lit` when lit).
  const auto tinted = [&](ui::Id key, Rect r, std::string_view text, Color tint, float rest, Color label,
                          Color label_lit, ContractAction action) {
    const ui::Response resp = nav_button(ctx, key, r, true);
    const bool lit = screens::lit(ctx, resp, lights);
    p.rect(r, ui::Radii(2), ui::scale(tint, lit ? 0.3f : rest), {1.4f, lit ? tint : ui::scale(tint, 0.7f)});
    ui::paint_text(p, r.center().x, r.center().y, ui::kCenter, lang::t(text), ui::bold(13), 2, lit ? label_lit : label);
    if (resp.clicked) result = action;
  };
  tinted("select-garage", garage, "GARAGE", ui::kAccent, 0.14f, ui::kAccent, kPaleTeal, 11);
  tinted("select-medals", medals, "MEDALS", ui::kAmber, 0.12f, ui::kAmber, ui::kAmber, 12);

  // The star total and the salvage.
  const bool crowded = narrow || R - 388 < L + 480;
  const float lx = crowded ? L : L + 260, ly = crowded ? ty + 34 : ty;
  paint_star(p, lx + 9, ly, 9, ui::kGold, {});
  const ui::Rect num = ui::paint_text(p, lx + 24, ly, ui::kLeftCenter, std::to_string(total), ui::bold(17), 0, ui::kText);
  ui::paint_text(p, num.max_x + 22, ly, ui::kLeftCenter, lang::fill(lang::t("{n} salvage"), {{"n", pr.salvage}}),
                 ui::bold(17), 0, {202, 209, 210, 217});
  // When stacked, the totals sit at ty + 34 and the button row ends at ty + 98, so the cards start
  // at ty + 108, 10 below it.
  const float cy = stacked ? ly + 74 : crowded ? ly + 26 : ly + 40;

  // The cards.
  const std::vector<ContractCard> list = cards(total);
  if (list.empty()) return result;
  Grid g = grid(list.size(), L, L + W, cy, C.max_y - 16);
  // The goal lines wrap rather than shrink: a card whose texts need more height than the grid's
  // grows into the room its row has, then drops its briefing, and past that runs long.
  bool tall = g.card_h >= 190;
  // The grid caps a card at 215, so a row may have more room than its card uses. This is how far a
  // card can grow with the rows still fitting.
  const float row_room = std::max(g.card_h, (C.max_y - 16 - cy - static_cast<float>(g.rows - 1) * 14) / static_cast<float>(g.rows));
  const auto needed = [&](bool t) {
    float most = 0;
    for (const ContractCard& card : list)
      if (card.contract != 255) most = std::max(most, open_card(p.layout(), card.contract, g.card_w, t, row_room, 0).height);
    return most;
  };
  // With a card height of 215 and a row room of 300, a need of 240 grows the cards to 240. A need
  // of 320 drops the briefing first, and if the rest needs only 170 the height stays at 215. All
  // cards share the result, so the wordiest one decides.
  if (float need = needed(tall); need > g.card_h) {
    if (tall && need > row_room) {
      tall = false;
      need = needed(false);
    }
    g.card_h = std::max(g.card_h, need);
  }
  std::optional<ui::Id> first_open;
  for (std::size_t k = 0; k < list.size(); ++k) {
    const ContractCard& card = list[k];
    const float X0 = g.left + static_cast<float>(k % g.columns) * (g.card_w + 14);
    const float Y0 = cy + static_cast<float>(k / g.columns) * (g.card_h + 14);
    const Rect r{X0, Y0, X0 + g.card_w, Y0 + g.card_h};
    const bool open = card.contract != 255;
    const ui::Response resp = nav_button(ctx, ui::Id("card").with(k), r, open);
    if (open && !first_open) first_open = resp.id;
    const bool lit = open && screens::lit(ctx, resp, lights);
    const float op = open ? 1.0f : 0.55f;
    const float iw = g.card_w - 28, TX = X0 + 14, TY = Y0 + (tall ? 16.0f : 12.0f);
    p.rect(r, ui::Radii(3), ui::black(lit ? 210 : 160), lit ? ui::Stroke{2.0f, ui::kAccent} : ui::Stroke{1.2f, {71, 74, 74, 77}});
    if (lit) ui::paint_corners(p, r.grown(3), 9, {1.6f, ui::kAccent});
    ui::paint_text(p, TX, TY, ui::kLeftCenter, map_title(card.map), ui::bold(11), 2.5f,
                   ui::scale(ui::kAccent, 0.9f * op));
    if (open) {
      const std::uint8_t mask = progress::stars_of(pr, card.contract);
      const std::array<float, 3> sx = {r.max_x - 82.5f, r.max_x - 66.25f, r.max_x - 50.0f};
      for (std::size_t i = 0; i < 3; ++i) {
        const bool got = (mask >> i) & 1;
        paint_star(p, sx[i], TY, 6.5f, got ? std::optional<Color>(ui::kGold) : std::nullopt,
                   got ? ui::Stroke{} : ui::Stroke{1.2f, {107, 111, 111, 115}});
      }
      const float NY = TY + (tall ? 22.0f : 17.0f);
      // This must get the same `row_room` as the measuring pass. Another value could pick another
      // text size, and the lines would no longer match the height set aside for them.
      const OpenCard texts = open_card(p.layout(), card.contract, g.card_w, tall, row_room, mask);
      p.text({TX, NY - 4}, texts.name, ui::kText);
      if (texts.brief) p.text({TX, NY + texts.name->rect.height() + 2}, texts.brief, kBriefColor);
      const float GY = Y0 + texts.goals_top;
      const float rh = std::clamp((r.max_y - texts.gap - GY) / 3, 12.0f, 22.0f);
      float y = GY;
      for (std::uint8_t i = 0; i < 3; ++i) {
        const ui::Galley& line = *texts.goals[i];
        const float pitch = goal_pitch(rh, line);
        // The line centred in its row, its stars on its first row.
        const float top = y + (pitch - line.rect.height()) / 2;
        // Half of one row's height puts the stars level with the first row: for two rows 28 high
        // in all, 7 below the top. The lower limit of 1 keeps a galley without rows from dividing
        // by zero.
        const float star_y = top + line.rect.height() / static_cast<float>(std::max<std::size_t>(line.rows.size(), 1)) / 2;
        const bool met = (mask >> i) & 1;
        // Goal i shows i + 1 stars, all gold or all outlined, since the goal's one bit decides for
        // them together.
        for (int s = 0; s <= i; ++s)
          paint_star(p, X0 + 19 + 9.0f * static_cast<float>(s), star_y, 4.5f, met ? std::optional<Color>(ui::kGold) : std::nullopt,
                     met ? ui::Stroke{} : ui::Stroke{1.0f, {119, 123, 124, 128}});
        p.text({X0 + 48, top}, texts.goals[i], ui::scale(ui::kText, met ? 0.95f : 0.8f));
        y += pitch;
      }
      // The contract number is itself the action, so it has to stay below 6, where the codes for
      // the other actions begin.
      if (resp.clicked) result = card.contract;
    } else {
      ui::paint_text(p, TX, TY + 26, ui::kLeftCenter, lang::t("LOCKED"), ui::bold(tall ? 19.0f : 16.0f), 2.5f,
                     ui::scale(ui::kText, 0.55f));
      // With 9 stars needed and 6 held, the line asks for 3 more and the bar fills to two thirds.
      // A map that has its stars but no contracts takes the other wording; testing need > total
      // first also keeps the unsigned subtraction from wrapping.
      std::uint32_t need = 0;
      for (const auto& [mp, stars] : progress::kMapUnlocks)
        if (mp == card.map) need = stars;
      const std::string line =
          need > total ? lang::fill(lang::tn("{n} more star to open", "{n} more stars to open", need - total),
                                    {{"n", need - total}})
                       : lang::fill(lang::t("Open: {n} stars. Contracts soon"), {{"n", need}});
      const Color lc{190, 197, 198, 204};
      p.text({TX, TY + 56}, ui::layout_text_wrapped(p.layout(), line, ui::proportional(13.5f), lc, iw), lc);
      p.fill_rect({TX, r.max_y - 22, TX + iw, r.max_y - 17}, 2, {36, 37, 37, 38});
      const float share = std::min(static_cast<float>(total) / static_cast<float>(std::max(need, 1u)), 1.0f);
      p.fill_rect({TX, r.max_y - 22, TX + iw * share, r.max_y - 17}, 2, {204, 160, 70, 204});
    }
  }
  // Gives keys or a pad a starting point on the first open card, but leaves an existing focus
  // alone.
  if (first_open && !touch_mode && ui::no_focus(ctx)) ui::request_focus(ctx, *first_open);
  return result;
}

}  // namespace kor::contracts
