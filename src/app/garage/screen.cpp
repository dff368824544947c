/*
 * Paints the garage's header and parts page and turns clicks into one returned action, a section
 * and a value; nothing is bought or fitted here. A frame loads progress, paints the header, then
 * either hands over to the medals page or lays out the stage, the slot tiles and the cards of the
 * chosen slot. The slot and the last tapped card are kept in the context between frames. The drag
 * and the hovered or tapped card go to preview_input at the very end, once the action is known.
 */
#include "app/garage/screen.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "app/garage/emblems.h"
#include "app/garage/medal_screen.h"
#include "app/garage/preview.h"
#include "app/lang/lang.h"
#include "app/progress/contracts.h"
#include "app/progress/garage_rows.h"
#include "app/progress/medal_names.h"
#include "app/settings/switches.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"
#include "base/log.h"

namespace kor::garage {
namespace {

using screens::Color;
using screens::Rect;
using screens::Vec2;

constexpr Color kSoftWhite{214, 221, 222, 230}, kTileGrey{202, 209, 210, 217}, kDim{107, 111, 111, 115},
    kPerk{209, 216, 217, 224}, kCurrentAction{37, 184, 171, 204};
const ui::Id kSlotId("garage-slot");
const ui::Id kTappedId("garage-tapped");

constexpr std::array<Legs, 4> kLegsOrder = {Legs::Walker, Legs::Strider, Legs::Stompers, Legs::StriderMk2};
constexpr std::array<Gun, 4> kGunOrder = {Gun::Autocannon, Gun::AutocannonMk2, Gun::Mortar, Gun::Lance};
constexpr std::array<Paint, 9> kPaintOrder = {Paint::Walker, Paint::Ivory,  Paint::Glacier, Paint::Hazard,
                                              Paint::Brick,  Paint::Mud,    Paint::Forest,  Paint::NightOps,
                                              Paint::Arctic};
// Both swatch tables are indexed by the paint's value, not by its place in kPaintOrder. This one
// fills the swatch, kSwatchB the band along its bottom.
constexpr std::array<std::uint32_t, 9> kSwatchA = {0x8E897A, 0x34373D, 0xC9A227, 0x6E5C46, 0x8C4B3B,
                                                   0xD2D6DA, 0x50693B, 0x7193AB, 0xD8D2C2};
constexpr std::array<std::uint32_t, 9> kSwatchB = {0xC7661C, 0x5F8AA0, 0x24221E, 0xB0803F, 0xE2CFA6,
                                                   0x3A6EA5, 0xD0AA48, 0xEEF3F6, 0xB38B2A};

Color rgb(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v), 255};
}

// The laid-out width includes the spacing after the last character, which is taken off here so
// that the result is the visible width.
float text_width(ui::Painter& p, std::string_view text, ui::Font font, float spacing = 0) {
  const ui::TextJob job = ui::text_job(text, font, spacing, ui::kText);
  const float w = ui::layout_job(p.layout(), job)->rect.width();
  return spacing > 0 ? w - job.sections.front().letter_spacing : w;
}

// The size that fits `width` at `size` into `room`, not below `smallest`.
float fit_size(float size, float width, float room, float smallest) {
  // Width is taken to grow in step with size: 12.5 at width 100 into 80 gives 10. The test for a
  // width above zero prevents a division by zero when the room is negative and the text empty.
  return width > room && width > 0 ? std::max(size * room / width, smallest) : size;
}

struct Frame {
  ui::Context& ctx;
  ui::Painter& p;
  screens::Lights lights;
  bool lit(const ui::Response& r) const { return screens::lit(ctx, r, lights); }
};

// The rows of a slot as the cards show them.
std::vector<GarageRow> rows_of(std::uint64_t slot, const Progress& pr) {
  // Any slot other than 2 and 3 gives the legs, so an unexpected stored value still yields a
  // usable page.
  switch (slot) {
    case 2: return gun_rows(pr, progress::fitted_gun(pr), kGunOrder);
    case 3: {
      const std::vector<Medal> on_show = progress::medals_in_reach(pr);
      return paint_choices(kPaintOrder, on_show, pr, progress::fitted_paint(pr));
    }
    default: return legs_rows(pr, progress::fitted_legs(pr), kLegsOrder);
  }
}

// An owned part can be taken whatever the salvage. A part that waits for a medal cannot be bought
// at any price, and salvage equal to the price is enough.
bool can_take(const GarageRow& r, std::uint32_t salvage) {
  return r.owned || (r.medal_needed == kNone && salvage >= r.price);
}

struct Metrics {
  float first = 22, name = 17, step = 22, action = 18, perk = 12;
};
// Distances from the card's edges and font sizes for its height. Compact is tested first because
// compact cards, at most 90 high, would also pass the test for under 170.
Metrics metrics_of(const GridFit& f) {
  if (f.compact) return {18, 15, 20, 14, 12};
  if (f.height < 170) return {22, 17, 22, 18, 12};
  return {22, 20, 28, 18, 13.5f};
}

// Lists a card's perks from y2 down to the action line. y is the centre of a line's first row,
// which is why half a row is subtracted when painting.
void perk_lines(Frame& f, const GarageRow& row, Rect c, float y2, float perk_size) {
  ui::Painter& p = f.p;
  const auto n = static_cast<float>(std::max<std::size_t>(row.lines.size(), 1));
  // The lines share the height that is left, within 13 to 21 points: three lines in 60 points
  // stand 20 apart.
  const float pitch = std::clamp((c.max_y - 38.0f - y2) / n, 13.0f, 21.0f);
  const float wrap = c.width() - 42.0f;
  // All lines take the size that the longest one needs, so a card does not mix sizes. At 10.5 the
  // shrinking stops and a long line wraps instead.
  float common = perk_size;
  for (const PerkLine& l : row.lines)
    common = std::min(common, fit_size(perk_size, text_width(p, l.text, ui::proportional(perk_size)), wrap, 10.5f));
  float y = y2;
  for (const PerkLine& l : row.lines) {
    // A line whose place falls into the action line's area is dropped together with those after
    // it.
    if (y + pitch / 2 > c.max_y - 34.0f) break;
    ui::paint_text(p, c.min_x + 12, y, ui::kLeftCenter, l.positive ? "+" : "\u2212", ui::bold(14), 0,
                   l.positive ? ui::kAccent : ui::kMinusRed);
    ui::GalleyRef g = ui::layout_text_wrapped(p.layout(), l.text, ui::proportional(common), kPerk, wrap);
    const float rh = g->rows.empty() ? 0.0f : g->rows.front().rect.height();
    if (y + g->rect.height() - rh / 2 > c.max_y - 28.0f) {
      ui::TextJob job = ui::TextJob::single(l.text, ui::proportional(common), kPerk);
      job.wrap_width = wrap;
      // Half a row already lies above y, hence the added 0.5: 40 points below y with rows of 16
      // give floor(2.5 + 0.5) = 3 rows. One row is kept even when there is no room for it.
      job.max_rows = static_cast<std::uint32_t>(
          std::max(1.0f, std::floor((c.max_y - 28.0f - y) / std::max(rh, 1.0f) + 0.5f)));
      g = ui::layout_job(p.layout(), job);
    }
    p.text({c.min_x + 28, y - rh / 2}, g, kPerk);
    // Extra rows of a wrapped line push the next line down: a single row advances by pitch, a
    // second row of 15 by pitch + 15.
    y += g->rect.height() - rh + pitch;
  }
}

}  // namespace

std::optional<Tapped> load_tapped(ui::Context& ctx, ui::Id id) { return ctx.memory().load<Tapped>(id); }
void store_tapped(ui::Context& ctx, ui::Id id, Tapped t) { ctx.memory().store<Tapped>(id, t); }

// Turns the switch's text into a slot number. "medals" is accepted without a log line but gives
// slot 0, because that page is chosen by MEDALS_OPEN and not by the slot.
std::uint64_t first_slot(std::string_view v) {
  if (!v.empty() && v != "legs" && v != "gun" && v != "paint" && v != "medals")
    log::bad_switch("kor_app::garage", "KOR_GARAGE", v, "is not legs, gun, paint or medals; the legs first");
  return v == "gun" ? 2 : v == "paint" ? 3 : 0;
}

// Tries the comfortable limits and then the compact ones, with the fewest columns first, so cards
// come out as wide as the height allows. Worked case: 4 parts in 400 by 500 with gap 14. One
// column gives cards (500 - 42) / 4 = 114.5 high, under 118; two columns give 193 by 243, and the
// height is capped to 230.
GridFit fit_grid(std::size_t rows, bool paint, float IW, float LH, float G) {
  const std::size_t N = std::max<std::size_t>(rows, 1);
  struct Limits {
    float min_w, min_h, max_h;
  };
  const Limits comfortable = paint ? Limits{150, 88, 116} : Limits{170, 118, 230};
  const Limits compact = paint ? Limits{100, 58, 80} : Limits{120, 62, 90};
  const float max_w = paint ? 260.0f : 360.0f;
  const auto search = [&](const Limits& l, bool is_compact) -> std::optional<GridFit> {
    for (std::size_t c = 1; c <= N; ++c) {
      const float cw = (IW - static_cast<float>(c - 1) * G) / static_cast<float>(c);
      // More columns only make the cards narrower, so the search can stop here.
      if (cw < l.min_w) break;
      const std::size_t r = (N + c - 1) / c;
      const float ch = (LH - static_cast<float>(r - 1) * G) / static_cast<float>(r);
      if (ch >= l.min_h)
        return GridFit{static_cast<std::uint32_t>(c), std::min(cw, max_w), std::min(ch, l.max_h), is_compact};
    }
    return std::nullopt;
  };
  if (auto f = search(comfortable, false)) return *f;
  if (auto f = search(compact, true)) return *f;
  // Neither size fits the height: as many compact columns as the width takes, at the least height,
  // and the grid may then run past LH. The gap is added to both sides because c columns have c - 1
  // gaps: paint cards in 300 with gap 14 give 314 / 114, so 2 columns.
  auto c = static_cast<std::size_t>(std::floor((IW + G) / (compact.min_w + G)));
  c = c == 0 ? 1 : std::min(c, N);
  return {static_cast<std::uint32_t>(c), (IW - static_cast<float>(c - 1) * G) / static_cast<float>(c), compact.min_h,
          true};
}

std::pair<std::uint32_t, std::uint32_t> swatch_colors(std::uint8_t paint) {
  // Values outside the tables fall back to entry 0, which keeps both lookups in range.
  const std::size_t i = paint >= 1 && paint <= 8 ? paint : 0;
  return {kSwatchA[i], kSwatchB[i]};
}

void paint_swatch(ui::Painter& p, Rect r, std::uint8_t paint) {
  const auto [a, b] = swatch_colors(paint);
  p.fill_rect(r, 2, rgb(a));
  p.fill_rect({r.min_x, r.max_y - 0.28f * r.height(), r.max_x, r.max_y}, 0, rgb(b));
  p.stroke_rect(r, 2, {1.0f, ui::black(140)});
}

// Several controls can set the action in one frame, and a later one overwrites an earlier one. The
// medals page returns before the stage, tiles and cards are touched, so their stored state stays
// as it was.
GarageAction screen(ui::Context& ctx, ui::Painter& p, Rect S, Rect C, bool touch_mode, screens::Lights lights) {
  Frame f{ctx, p, lights};
  GarageAction action = kNoAction;
  const Progress pr = progress::load();
  const float W = C.width(), H = C.height();
  const bool narrow = W < 560.0f;
  const float M = narrow ? 16.0f : 28.0f;
  const float T = C.min_y + (narrow ? 30.0f : 40.0f);

  // 1-2. The page of this frame, and its backdrop.
  const bool medals_page = MEDALS_OPEN.load() != 0;
  if (medals_page) {
    p.fill_rect(S, 0, ui::black(150));
  } else {
    const float G = T + (narrow ? 70.0f : 56.0f);
    const ui::MeshVertex v[4] = {{{S.min_x, S.min_y}, {}, ui::black(150)},
                                 {{S.max_x, S.min_y}, {}, ui::black(150)},
                                 {{S.min_x, G}, {}, ui::black(0)},
                                 {{S.max_x, G}, {}, ui::black(0)}};
    const std::uint32_t idx[6] = {0, 1, 2, 1, 3, 2};
    p.mesh(v, idx);
  }
  // 3. Title.
  ui::paint_text(p, C.min_x + M, T, ui::kLeftCenter, lang::t("GARAGE"), ui::display(narrow ? 18 : 24), 3, ui::kText);
  // 4. BACK, clear of the corner button.
  float back_right = C.max_x - M;
  // When BACK's row overlaps the band from 6 to 50 points below the screen's top, its right edge
  // stays 64 points clear of the screen's. With T 30 points down the button spans 13 to 47 and is
  // held back.
  if (S.min_y + 50 > T - 17 && T + 17 > S.min_y + 6) back_right = std::min(back_right, S.max_x - 64);
  const Rect back{back_right - 112, T - 17, back_right, T + 17};
  {
    const ui::Response r = contracts::nav_button(ctx, "garage-back", back, true);
    const bool lit = f.lit(r);
    p.rect(back, ui::Radii(2), ui::black(120), {1.4f, lit ? ui::kAccent : ui::kGreyEdge});
    ui::paint_text(p, back.center().x, back.center().y, ui::kCenter, lang::t("BACK"), ui::bold(13), 2,
                   lit ? ui::kAccent : ui::kText);
    if (r.clicked) action = {0, 0};
  }
  // 5. The page button.
  {
    const Rect r = narrow ? Rect{back.max_x - 128, T + 20, back.max_x, T + 48}
                          : Rect{back.min_x - 10 - 128, T - 17, back.min_x - 10, T + 17};
    const ui::Response resp = contracts::nav_button(ctx, "garage-medals", r, true);
    const bool lit = f.lit(resp);
    p.rect(r, ui::Radii(2), ui::scale(ui::kAmber, lit ? 0.3f : 0.12f),
           {1.4f, lit ? ui::kAmber : ui::scale(ui::kAmber, 0.7f)});
    ui::paint_text(p, r.center().x, r.center().y, ui::kCenter, lang::t(medals_page ? "PARTS" : "MEDALS"), ui::bold(13),
                   2, ui::kAmber);
    if (resp.clicked) MEDALS_OPEN.store(medals_page ? 0 : 1);
  }
  // 6. Salvage; under the title, as when narrow, where the header's buttons leave it no room.
  const std::string counter = lang::fill(lang::t("{n} salvage"), {{"n", pr.salvage}});
  const float page_left = narrow ? back.max_x - 128 : back.min_x - 10 - 128;
  // The title is given 230 points. With M 28 and a counter 100 wide, the row needs 368: a page 700
  // wide has its MEDALS button at 422 and keeps one row, one 620 wide has it at 342 and moves the
  // counter under the title.
  const bool below = narrow || C.min_x + M + 230.0f + text_width(p, counter, ui::bold(17)) + 10.0f > page_left;
  const float sy = below ? T + 34 : T;
  ui::paint_text(p, C.min_x + M + (below ? 0.0f : 230.0f), sy, ui::kLeftCenter, counter, ui::bold(17), 0, kSoftWhite);
  // A choice whose save failed was not made: the player is told, not only the log.
  if (progress::unsaved()) {
    const float nx = C.min_x + M + (below ? 0.0f : 230.0f);
    ui::paint_galley(p, nx, sy + 17, ui::kLeftCenter,
                     ui::fit_text(p.layout(), lang::t("Progress could not be saved"), ui::bold(12), 0, ui::kMinusRed,
                                  std::max(page_left - 10.0f - nx, 40.0f), 9),
                     ui::kMinusRed);
  }

  // 7. The medals page.
  if (medals_page) {
    // preview_input does not run on this page, so without the reset the hangar would go on showing
    // the last previewed part.
    preview_reset();
    medals::screen(ctx, p, C.min_x + M, C.max_x - M, sy + (narrow ? 24.0f : 36.0f), C.max_y - 12, touch_mode, lights);
    return action;
  }

  // 8. Panel and stage.
  const float B = T + (narrow ? 56.0f : 30.0f);
  Rect inner, stage;
  // A tall page puts the panel below the stage, which gets 43 percent of the height or at least
  // 190 points. Otherwise the panel stands on the right with 40 percent of the width, within 320
  // to 500. The stage runs out to the edges of S, not of C.
  if (H > 1.05f * W) {
    const float Q = B + std::max(0.43f * (C.max_y - B), 190.0f);
    inner = {C.min_x + M, Q, C.max_x - M, C.max_y - 10};
    stage = {S.min_x, B, S.max_x, Q - 6};
  } else {
    const float P = std::clamp(0.4f * W, 320.0f, 500.0f);
    inner = {C.max_x - M - P, B + 8, C.max_x - M, C.max_y - 12};
    stage = {S.min_x, B, inner.min_x - 10, S.max_y};
  }
  p.rect(inner.grown(10), ui::Radii(4), ui::black(140), {1.0f, {33, 34, 35, 36}});
  const float IW = inner.width(), AH = inner.height();

  // 9. The stage turns the mech by dragging.
  float dx = 0;
  bool dragged = false;
  {
    // The stage lies in the background order, under the buttons, which nav_button places in the
    // middle order, so a press on a button does not turn the mech.
    ui::Area area(ctx, "garage-stage", ui::Order::Background, stage.min());
    const ui::Response r = garage::area(area, stage.max() - stage.min());
    dragged = r.dragging;
    if (dragged) dx = r.drag_delta.x;
    if (dragged) ctx.set_cursor(ui::Cursor::Grabbing);
    else if (r.hovered) ctx.set_cursor(ui::Cursor::Grab);
  }

  // 10-12. Slots.
  const std::optional<std::uint64_t> stored = ui::load_temp(ctx, kSlotId);
  // The switch only decides the slot until one has been stored; after that the player's choice
  // holds.
  std::uint64_t slot = stored ? *stored : first_slot(env::text("KOR_GARAGE").value_or(""));
  const std::uint32_t K = IW >= 640 ? 4 : 2;
  const float TW = (IW - 8.0f * static_cast<float>(K - 1)) / static_cast<float>(K);
  const float TH = AH < 300 ? 34.0f : 40.0f;
  static constexpr std::array<std::string_view, 4> kSlotNames = {"LEGS", "LEFT ARM", "RIGHT ARM", "PAINT"};
  for (std::uint64_t i = 0; i < 4; ++i) {
    const float x = inner.min_x + static_cast<float>(i % K) * (TW + 8);
    const float y = inner.min_y + static_cast<float>(i / K) * (TH + 8);
    const Rect t{x, y, x + TW, y + TH};
    const std::string_view title = lang::t(kSlotNames[i]);
    // The left arm gets no button, so no click can make slot 1 the current one.
    if (i == 1) {
      p.rect(t, ui::Radii(2), ui::black(110), {1.0f, {48, 49, 49, 51}});
      const Rect soon = ui::paint_text(p, t.max_x - 12, t.center().y, ui::kRightCenter, lang::t("SOON"), ui::bold(10),
                                       1.5f, {83, 86, 86, 89});
      const Color grey{95, 98, 99, 102};
      ui::paint_galley(p, x + 12, t.center().y, ui::kLeftCenter,
                       ui::fit_text(p.layout(), title, ui::bold(13), 2, grey, soon.min_x - 8 - (x + 12), 8.5f), grey);
      continue;
    }
    const ui::Response r = contracts::nav_button(ctx, ui::Id("garage-slot").with(i), t, true);
    if (r.clicked) slot = i;
    const bool selected = slot == i, lit = f.lit(r);
    p.rect(t, ui::Radii(2), selected ? Color{7, 37, 34, 41} : ui::black(130),
           selected || lit ? ui::Stroke{1.6f, ui::kAccent} : ui::Stroke{1.0f, kDim});
    const Color title_color = selected ? ui::kAccent : kTileGrey;
    const std::string_view value = i == 0   ? legs::display_name(progress::fitted_legs(pr))
                                   : i == 2 ? gun::display_name(progress::fitted_gun(pr))
                                            : paint_name(static_cast<std::uint8_t>(progress::fitted_paint(pr)));
    // The title is measured without its letter spacing, and the factor 1.25 allows for it. A tile
    // 200 wide with a title of 60 leaves 200 - 24 - 75 = 101 for the value. Under 64, or with a
    // value too long at size 12, the two are stacked.
    const float room = TW - 24 - 1.25f * text_width(p, title, ui::bold(13));
    const float vw12 = text_width(p, value, ui::proportional(12));
    if (room >= 64 && vw12 <= room) {
      ui::paint_text(p, x + 12, t.center().y, ui::kLeftCenter, title, ui::bold(13), 2, title_color);
      const float size = fit_size(13, text_width(p, value, ui::proportional(13)), room, 8.5f);
      ui::paint_text(p, t.max_x - 12, t.center().y, ui::kRightCenter, value, ui::proportional(size), 0, kTileGrey);
    } else {
      ui::paint_text(p, x + 10, y + 0.3f * TH, ui::kLeftCenter, title, ui::bold(10), 1.5f, title_color);
      const float size = fit_size(12, vw12, TW - 20, 8.5f);
      ui::paint_text(p, x + 10, y + 0.7f * TH, ui::kLeftCenter, value, ui::proportional(size), 0, kTileGrey);
    }
  }
  ui::store_temp(ctx, kSlotId, slot);
  // False on the first frame, when nothing was stored. On a change the tapped card belongs to the
  // old slot, so it is forgotten below.
  const bool slot_changed = stored && *stored != slot;

  // 13-15. The card grid.
  const std::vector<GarageRow> rows = rows_of(slot, pr);
  // The tiles take one row with four columns and two with two. At K 2 and TH 34 the cards start 2
  // * 42 + 6 = 90 points below the panel's top.
  const std::uint32_t tile_rows = (4 + K - 1) / K;
  const float L = inner.min_y + static_cast<float>(tile_rows) * (TH + 8) + 6;
  const float LH = inner.max_y - L;
  const float G = AH < 320 ? 10.0f : 14.0f;
  const bool paint_slot = slot == 3;
  const GridFit fit = fit_grid(rows.size(), paint_slot, IW, LH, G);
  const Metrics mt = metrics_of(fit);
  const float grid_w = static_cast<float>(fit.columns) * fit.width + static_cast<float>(fit.columns - 1) * G;
  const float grid_left = (inner.min_x + inner.max_x) / 2 - grid_w / 2;

  // 16-18. Cards.
  std::optional<Tapped> tapped = slot_changed ? std::nullopt : load_tapped(ctx, kTappedId);
  // 255 is stored for no tap, so it must be turned back into an empty value before it could be
  // shown as a part.
  if (tapped && tapped->first == 255) tapped.reset();
  std::optional<Tapped> hover;
  std::optional<ui::Id> current_id;
  const std::uint32_t salvage = pr.salvage;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const GarageRow& row = rows[i];
    const float x0 = grid_left + static_cast<float>(i % fit.columns) * (fit.width + G);
    const float y0 = L + static_cast<float>(i / fit.columns) * (fit.height + G);
    const Rect c{x0, y0, x0 + fit.width, y0 + fit.height};
    const float y1p = y0 + mt.first;
    // The slot is part of the id, so the cards at the same place in two slots do not share focus
    // or press state.
    const ui::Response r = contracts::nav_button(ctx, ui::Id("part").with(slot).with(i), c, true);
    const bool lit = f.lit(r);
    if (row.fitted) current_id = r.id;
    // Only parts not owned are previewed. Hover lasts for this frame, while a tap is stored and
    // keeps its preview after the pointer has gone.
    if (!row.owned) {
      if (lit || r.has_focus) hover = Tapped{row.section, row.value};
      if (r.clicked) tapped = Tapped{row.section, row.value};
    }
    const bool takeable = can_take(row, salvage);
    // Frame.
    p.rect(c, ui::Radii(3), ui::black(lit ? 215 : 165),
           row.fitted || lit ? ui::Stroke{2.0f, ui::kAccent} : ui::Stroke{1.2f, {71, 74, 74, 77}});
    if (lit) ui::paint_corners(p, c.grown(3), 9, {1.6f, ui::kAccent});
    // Status label.
    std::string label;
    Color label_color = ui::kText;
    if (row.fitted) {
      label = lang::t("FITTED");
      label_color = ui::kAccent;
    } else if (row.owned) {
      label = lang::t("OWNED");
      label_color = {167, 172, 173, 179};
    } else if (row.medal_needed != kNone) {
      label = lang::t("MEDAL");
      label_color = {179, 134, 58, 204};
    } else {
      label = lang::fill(lang::t("{n} salvage"), {{"n", row.price}});
      label_color = takeable ? ui::kText : kDim;
    }
    const float label_room = 0.45f * (fit.width - 24);
    const float label_size = fit_size(12.5f, text_width(p, label, ui::bold(12.5f)), label_room, 9);
    const float label_w = text_width(p, label, ui::bold(label_size));
    bool show_label = false;
    // Full paint cards always carry the label and compact ones never do. Other cards show it only
    // if the name still fits beside it at size 12, and compact ones only for a price, since the
    // action line also tells the other states.
    if (paint_slot) {
      show_label = !fit.compact;
    } else {
      show_label = text_width(p, row.name, ui::bold(12)) <= (fit.width - 24) - label_w - 8;
      if (fit.compact) show_label = show_label && !row.owned && !row.fitted && row.medal_needed == kNone;
    }
    if (show_label) ui::paint_text(p, c.max_x - 12, y1p, ui::kRightCenter, label, ui::bold(label_size), 0, label_color);
    // Name.
    const bool compact_paint = paint_slot && fit.compact;
    const float name_x = compact_paint ? x0 + 42 : x0 + 12;
    // Paints 1 to 8 are tied to medals 0 to 7, so the emblem is drawn for value - 1. Parts of
    // other slots can pass this test too, so every use is also limited to paint cards.
    const bool medal_paint = row.value >= 1 && row.value <= 8;
    medals::EmblemStyle opened;
    opened.earned = row.owned;
    if (compact_paint) {
      paint_swatch(p, {x0 + 12, y1p - 7, x0 + 34, y1p + 7}, row.value);
      if (medal_paint) (void)medals::draw_emblem(p, c.max_x - 16, y1p + 1, 6, static_cast<std::uint8_t>(row.value - 1), opened);
    }
    // What is left for the name after the label, the emblem and the margins: a compact paint card
    // 200 wide leaves 188 - 42 - 18 - 8 = 120.
    const float name_room = (c.max_x - 12) - name_x - (show_label ? label_w : 0.0f) -
                            (compact_paint && row.value >= 1 && row.value <= 8 ? 18.0f : 0.0f) - 8;
    const float name_size = fit_size(mt.name, text_width(p, row.name, ui::bold(mt.name)), name_room, 9.5f);
    // Beside a compact paint card's swatch a long name takes two rows.
    ui::paint_galley(p, name_x, y1p, ui::kLeftCenter,
                     ui::fit_text(p.layout(), row.name, ui::bold(name_size), 0, ui::kText, name_room, 9.5f,
                                  compact_paint ? 2 : 1),
                     ui::kText);
    // Second line.
    const float y2 = y1p + mt.step;
    if (paint_slot && !fit.compact) {
      paint_swatch(p, {x0 + 12, y2 - 9, x0 + 46, y2 + 9}, row.value);
      if (medal_paint) (void)medals::draw_emblem(p, x0 + 60, y2 + 2, 6, static_cast<std::uint8_t>(row.value - 1), opened);
      // The conditional yields a temporary string, which the reference keeps alive to the end of
      // this block.
      const std::string& line = row.lines.empty() ? std::string() : row.lines.front().text;
      const float lx = x0 + 46 + (row.value >= 1 && row.value <= 8 ? 26.0f : 10.0f);
      // The rule goes beside the swatch only on a card at least 240 wide and if it fits in one row
      // at size 9. Otherwise it gets the card's width, 24 points lower.
      const bool beside = fit.width >= 240 && text_width(p, line, ui::proportional(9)) <= (c.max_x - 12) - lx;
      const float left = beside ? lx : x0 + 12;
      const float ly = beside ? y2 : y2 + 24;
      const float size = fit_size(12.5f, text_width(p, line, ui::proportional(12.5f)), (c.max_x - 12) - left, 9);
      // Under the swatch a rule too long for one row at the smallest size takes two, from the
      // line's own row down.
      const Color lc = ui::scale(ui::kText, row.owned ? 0.88f : 0.6f);
      const ui::GalleyRef g =
          ui::fit_text(p.layout(), line, ui::proportional(size), 0, lc, (c.max_x - 12) - left, 9, beside ? 1 : 2);
      const float rh = g->rows.empty() ? 0.0f : g->rows.front().rect.height();
      ui::paint_galley(p, left, ly - rh / 2, ui::kLeftTop, g, lc);
    } else if (!paint_slot) {
      perk_lines(f, row, c, y2, mt.perk);
    }
    // Action line.
    std::string act;
    // The order matters for the last case: it is reached only without ownership, without a medal
    // to earn and with too little salvage, so the unsigned subtraction cannot wrap. A price of 300
    // with 220 in hand reads 80 more.
    if (row.fitted) act = lang::t("On the mech");
    else if (row.medal_needed != kNone)
      act = lang::fill(lang::t("Earn {name}"), {{"name", medals::name(row.medal_needed)}});
    else if (row.owned) act = lang::t("Fit: free");
    else if (takeable) act = lang::fill(lang::t("Buy and fit: {n}"), {{"n", row.price}});
    else act = lang::fill(lang::t("{n} more salvage"), {{"n", row.price - salvage}});
    // Raised to capitals after filling, so that an inserted medal name is changed too.
    act = lang::upper(act);
    Color act_color = takeable ? ui::kText : kDim;
    if (lit) act_color = ui::kAccent;
    if (row.fitted) act_color = kCurrentAction;
    const float act_room = 0.8f * (fit.width - 24);
    const float act_size = fit_size(11.5f, text_width(p, act, ui::bold(11.5f), 1.5f), act_room, 7.5f);
    // What still spills over the card at the smallest size takes two rows, the last one on the
    // action line's own row.
    const ui::GalleyRef ag = ui::fit_text(p.layout(), act, ui::bold(act_size), 1.5f, act_color, fit.width - 24, 7.5f, 2);
    const float arh = ag->rows.empty() ? 0.0f : ag->rows.back().rect.height();
    ui::paint_galley(p, x0 + 12, c.max_y - mt.action + arh / 2, ui::kLeftBottom, ag, act_color);
    // A click on a part that cannot be paid for yet has only set the tap above, so it previews the
    // part and returns no action.
    if (r.clicked && !row.fitted && takeable) action = {row.section, row.value};
  }

  // 19. The tap is spent by any action; the fitted card takes the keyboard first.
  if (action.first != 255) tapped.reset();
  store_tapped(ctx, kTappedId, tapped.value_or(Tapped{255, 0}));
  // Focus goes to the fitted card only when nothing else holds it, so moving between the cards is
  // not undone on the next frame.
  if (current_id && !touch_mode && ui::no_focus(ctx)) ui::request_focus(ctx, *current_id);

  // 20. What the hangar shows.
  const std::optional<Tapped> shown = hover ? hover : tapped;
  // Turns the row's section into the hangar's numbering. On the frame of a purchase hover may
  // still be set; preview_input drops it because the action's first value is no longer 255.
  const std::uint8_t part = !shown ? kNoPreview : shown->first == kSectionLegs ? 0 : shown->first == kSectionGun ? 1
                                                  : shown->first == kSectionPaint ? 2 : kNoPreview;
  preview_input(S, stage, slot, part, shown ? shown->second : 0, action.first, dx, dragged);
  return action;
}

}  // namespace kor::garage

namespace kor::contracts {

// Every button gets an area of its own at its corner, named by the key, so keys must differ among
// the buttons of a frame. Only the hit test happens here; the caller paints the button.
ui::Response nav_button(ui::Context& ctx, ui::Id key, ui::Rect r, bool enabled) {
  ui::Area area(ctx, ui::Id("contracts").with(key), ui::Order::Middle, r.min());
  return ui::hit_area(area, enabled, r.max() - r.min());
}

}  // namespace kor::contracts
