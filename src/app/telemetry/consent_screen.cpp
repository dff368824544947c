/*
 * Asks the player how much the game may send, drawing the whole question anew on each frame and
 * reading the answer in the same pass. `settle` shrinks the layout until `measure` reports a
 * height that fits, and `screen` then places everything from those measured heights, so the gaps
 * written in the two functions have to agree. `fit` takes the same path without painting. With a
 * pointer or keys the chosen level is returned by `screen`; in touch mode the card rectangles are
 * left in the record for `tapped` to search. The last functions also open the question from an
 * environment variable.
 */
#include "app/telemetry/consent_screen.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <span>
#include <string>

#include "app/lang/lang.h"
#include "app/net/text.h"
#include "app/telemetry/telemetry.h"
#include "app/settings/state_records.h"
#include "app/ui/choice_card.h"
#include "app/ui/context.h"
#include "app/ui/kit.h"
#include "app/ui/text_layout.h"
#include "platform/env.h"

namespace kor::consent {
namespace {

using ui::Color;
using ui::Rect;
using ui::Vec2;

constexpr Color kVeil{4, 7, 7, 244};
constexpr Color kBracket{167, 172, 173, 179};
constexpr Color kRedDot{255, 59, 59, 255};
constexpr Color kAccent{46, 230, 214, 255};
constexpr Color kTrace{32, 161, 150, 179};
constexpr Color kWhite{238, 246, 247, 255};
constexpr Color kCursor{39, 196, 182, 217};
constexpr Color kNote{205, 212, 212, 219};
constexpr Color kBar{37, 184, 171, 204};
constexpr Color kSendsTitle{159, 232, 255, 255};
constexpr Color kNeverTitle{255, 107, 94, 255};
constexpr Color kRow{214, 221, 222, 230};
constexpr Color kFooter{143, 148, 148, 153};
constexpr Color kScan{0, 0, 0, 30};

// `level` is the answer itself: `screen` returns it, and it is compared with the sharing level in
// force. The texts are lookup keys, translated only when the card is painted.
struct Card {
  std::string_view label, line;
  std::uint8_t level;
};
// The first ask offers levels 0 and 1; level 2, which stops the count as well, is found only in
// the options form.
constexpr std::array<Card, 2> kFirstAsk = {{{"YES, HELP IMPROVE IT", "", 0}, {"NO THANKS", "", 1}}};
constexpr std::array<Card, 3> kOptions = {{{"YES, HELP IMPROVE IT", "device, performance, runs", 0},
                                           {"ANONYMOUS COUNT ONLY", "players and play time", 1},
                                           {"NOTHING AT ALL", "not even the count", 2}}};
std::span<const Card> cards_of(bool options_form) {
  return options_form ? std::span<const Card>(kOptions) : std::span<const Card>(kFirstAsk);
}

// The translations are looked up when an object is built, and `fit` and `screen` build one per
// call, so a change of language shows at the next frame. A static instance would keep the old
// texts.
struct Texts {
  std::string_view header = lang::t("INCOMING · A WORD FROM THE DEVELOPER");
  std::string_view title = lang::t("This isn’t for money.");
  std::string_view subtitle = lang::t("No ads. Nothing sold. Just a better game.");
  std::string_view note = lang::t(
      "I make Velmora on my own. If you let the game tell me how it runs on your device and how your runs go, I "
      "can fix what stutters and tune the waves to real players.");
  std::string_view signature = lang::t("— Odrin, who makes Velmora");
  std::string_view sends = lang::t("WHAT IT SENDS");
  std::array<std::string_view, 2> sends_rows = {lang::t("Your device and how smoothly the game runs"),
                                                lang::t("How you play: run length, score, waves reached")};
  std::string_view never = lang::t("NEVER");
  std::array<std::string_view, 2> never_rows = {lang::t("Your name, contacts or location"),
                                                lang::t("Ads, trackers, or a sale to anyone")};
  std::string_view footer_first = lang::t(
      "You can change this anytime in Options. Either way, the game keeps an anonymous count of players and play "
      "time; you can switch that off there too.");
  std::string_view footer_options = lang::t(
      "Taking back your yes deletes from the server everything sent since. The anonymous count knows only the "
      "platform, language, country and play time.");
};

ui::GalleyRef wrapped(ui::TextLayout& text, std::string_view s, ui::Font font, Color color, float wrap) {
  return ui::layout_text_wrapped(text, s, font, color, wrap);
}

// Used for measuring and for painting alike, so the height and width kept in `Measure` are those
// of the painted signature; its underline is drawn from that width.
ui::GalleyRef signature_galley(ui::TextLayout& text, std::string_view s, float scale, Color color) {
  ui::TextJob job;
  job.sections.push_back({std::string(s), ui::proportional(18 * scale), 0, color, true});
  return text.layout(job);
}

// Everything the fit measures, at one scale.
struct Measure {
  Fit fit;
  float title_size = 0;
  // Heights of the title, subtitle, note and signature, the signature's width, and the footer's
  // height.
  float hA = 0, hB = 0, hC = 0, hD = 0, wD = 0, hF = 0;
  // Total heights of two stacks, not horizontal edges: header to signature, and lists to footer.
  // `right` leaves out the 30 * s header band.
  float left = 0, right = 0;  // L and R
  float row_wrap = 0;
  // Indexed by list (0 sends, 1 never), then by row.
  std::array<std::array<float, 2>, 2> row_heights{};
};

// Adds up the heights at scale `s` for a content width `M`, painting nothing. Each gap here is
// repeated in `screen`; changing one alone makes the painted content drift from the height that
// was fitted.
Measure measure(ui::TextLayout& text, const Texts& tx, float s, float M, bool two, bool options_form) {
  Measure m;
  Fit& f = m.fit;
  f.scale = s;
  f.two_columns = two;
  f.width = M;
  const float G = two ? 40 * s : 0;
  const float Wc = two ? (M - G) / 2 : M;
  f.column = Wc;
  // The title follows the column width between 26 and 52 scaled units: at scale 1 a column of 475
  // gives 50, one of 780 is capped at 52, and one of 200 is raised to 26.
  m.title_size = std::max(std::min(Wc / 9.5f, 52 * s), 26 * s);
  // Measured with the whole title, so its full height is reserved while only part of it has been
  // typed.
  m.hA = wrapped(text, tx.title, ui::bold(m.title_size), kWhite, Wc - 18 * s)->rect.height();
  m.hB = wrapped(text, tx.subtitle, ui::bold(0.5f * m.title_size), kAccent, Wc - 18 * s)->rect.height();
  m.hC = wrapped(text, tx.note, ui::proportional(18 * s), kNote, std::min(Wc - 18 * s, 620.0f))->rect.height();
  const ui::GalleyRef sig = signature_galley(text, tx.signature, s, kWhite);
  m.hD = sig->rect.height();
  m.wD = sig->rect.width();
  // A wide column sets the two lists beside each other with 24 * s between them; a narrower one
  // stacks them. `screen` repeats this test and must reach the same answer.
  const bool side = Wc >= 500 * s;
  m.row_wrap = (side ? (Wc - 24 * s) / 2 : Wc) - 20 * s;
  std::array<float, 2> column{};
  for (int c = 0; c < 2; ++c) {
    column[c] = 18 * s;
    const auto& rows = c == 0 ? tx.sends_rows : tx.never_rows;
    for (int r = 0; r < 2; ++r) {
      m.row_heights[c][r] = wrapped(text, rows[r], ui::proportional(16 * s), kRow, m.row_wrap)->rect.height();
      column[c] += 5 * s + m.row_heights[c][r];
    }
  }
  // Side by side, the taller list counts. Stacked, the 16 * s is the 8 * s that `screen` adds
  // after each of the two lists.
  const float K = side ? std::max(column[0], column[1]) : column[0] + column[1] + 16 * s;
  const float n = options_form ? 3.0f : 2.0f;
  const float cw0 = (options_form ? 190 : 200) * s;
  // The floor of 44 is not scaled, so cards stay tall enough to hit: at scale 0.6 an options card
  // would be 34.8 high and becomes 44.
  f.card_height = std::max((options_form ? 58.0f : 52.0f) * s, 44.0f);
  // The width left for each card once the gaps are taken out. Three cards in a column of 780 at
  // scale 1 get (780 - 24) / 3 = 252, above the 190 needed, and share a row; in a column of 320
  // they would get under 99, so they are stacked at full width.
  const float pw = (Wc - 12 * s * (n - 1)) / n;
  f.cards_in_row = cw0 <= pw;
  f.card_width = f.cards_in_row ? pw : Wc;
  const float rows = f.cards_in_row ? 1 : n;
  const float Q = rows * f.card_height + 12 * s * (rows - 1);
  m.hF = wrapped(text, options_form ? tx.footer_options : tx.footer_first, ui::proportional(14 * s), kFooter, Wc)
             ->rect.height();
  m.left = 30 * s + m.hA + 6 * s + m.hB + 14 * s + m.hC + 12 * s + m.hD + 10 * s;
  m.right = K + 14 * s + Q + 12 * s + m.hF;
  // In two columns the right one starts below the header band, hence the 30 * s added to it before
  // the taller is taken; in one column the stacks follow each other.
  f.height = two ? std::max(m.left, 30 * s + m.right) : m.left + 14 * s + m.right;
  return m;
}

struct Box {
  float l, t, r, b, W, H, AW, AH, x0, x1;
  float inset;
};

// The area left for content: 28 units are kept free above and below, inside the margins, and 20 or
// 36 at the sides depending on the width.
Box box_of(float W, float H, Margins mg) {
  Box x{};
  x.l = mg.left, x.t = mg.top, x.r = mg.right, x.b = mg.bottom, x.W = W, x.H = H;
  x.AW = (W - mg.right) - mg.left;
  x.AH = (H - mg.bottom - 28) - (mg.top + 28);
  x.inset = x.AW < 500 ? 20.0f : 36.0f;
  x.x0 = mg.left + x.inset;
  x.x1 = W - mg.right - x.inset;
  return x;
}

// Two columns are for wide, low screens. With no margins, 844 by 390 leaves 772 by 334; 772
// exceeds 1.6 * 334 = 534.4 and 334 is under 560, so the content is split.
Measure settle(ui::TextLayout& text, const Texts& tx, const Box& bx, bool options_form) {
  const float CW = bx.x1 - bx.x0;
  const bool two = CW > 1.6f * bx.AH && bx.AH < 560;
  const float M = std::min(CW, two ? 1000.0f : 780.0f);
  Measure m;
  // 1.0, 0.96, ... 0.60; the last is taken whether it fits or not.
  for (int i = 0;; ++i) {
    const float s = 1.0f - 0.04f * static_cast<float>(i);
    m = measure(text, tx, s, M, two, options_form);
    // The bound lies between the last two steps, 0.64 and 0.60, so float rounding cannot add or
    // lose a step. At most eleven layouts are measured.
    if (s <= 0.62f || m.fit.height <= bx.AH) break;
  }
  // Set after the loop because every `measure` call starts from a fresh `Fit`.
  m.fit.inset = bx.inset;
  return m;
}

double frac(double v) { return v - std::floor(v); }

// Cuts UTF-8 between characters, reading each length from the lead byte. The first 10 code points
// of "This isn’t for money." take 12 bytes, as the apostrophe has three. The final `min` keeps a
// truncated last character from running past the end.
std::string first_code_points(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  for (std::size_t k = 0; k < n && i < s.size(); ++k) {
    const auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : 4;
  }
  return std::string(s.substr(0, std::min(i, s.size())));
}

}  // namespace

// Shares `settle` with `screen`, so for the same size, margins and form both arrive at the same
// layout.
Fit fit(ui::TextLayout& text, float width, float height, Margins margins, bool options_form) {
  const Texts tx;
  return settle(text, tx, box_of(width, height, margins), options_form).fit;
}

// To be called on every frame while the question is up, with the same record, which carries the
// start time and the touch rectangles between frames. Returns the level clicked on this frame,
// else `kNone`.
std::uint8_t screen(ConsentScreen& rec, ui::Context& ctx, const Frame& frame) {
  // 1. Time.
  const double now = ctx.time();
  // The clock starts at the first frame shown, and every animation as well as the moment the cards
  // begin to answer is counted from it.
  if (!rec.shown_at) rec.shown_at = now;
  const double e = now - *rec.shown_at;
  // Without this the animation would wait for input, and the cards would not become ready by time
  // alone.
  ctx.request_repaint();
  // 2-4. The layer, the veil and the brackets.
  const Rect S = ctx.screen_rect();
  ui::Painter& p = ctx.painter({ui::Order::Foreground, "consent"});
  // Paired with the `pop_clip` before the return; a return added in between would leave the clip
  // in place.
  p.push_clip(S);
  p.set_opacity(1);
  const Margins mg = frame.margins;
  p.fill_rect(S, 0, kVeil);
  garage::card_corners(p, {mg.left + 14, mg.top + 14, S.width() - mg.right - 14, S.height() - mg.bottom - 14}, 26,
                       {2.0f, kBracket});
  // 5-6. The level in force and the cards.
  const auto current = static_cast<std::uint8_t>(telemetry::current_share());
  const std::span<const Card> cards = cards_of(rec.options_form);

  // 7. Fit and placement.
  const Texts tx;
  ui::TextLayout& text = p.layout();
  const Box bx = box_of(S.width(), S.height(), mg);
  const Measure m = settle(text, tx, bx, rec.options_form);
  const Fit& f = m.fit;
  const float s = f.scale, Wc = f.column, Z = f.height;
  const float G = f.two_columns ? 40 * s : 0;
  // Centres the content vertically. Content taller than the area, possible at the smallest scale,
  // starts at its top and runs over below rather than being pushed above it.
  const float T = (mg.top + 28) + std::max((bx.AH - Z) / 2, 0.0f);
  const float X = (bx.x0 + bx.x1) / 2 - f.width / 2;
  const float XR = f.two_columns ? X + Wc + G : X;
  // The texts fade in from 0.33 s to 0.68 s, the cards from 0.6 s to 0.95 s.
  const float fade_text = static_cast<float>(std::clamp((e - 0.33) / 0.35, 0.0, 1.0));
  const float fade_cards = static_cast<float>(std::clamp((e - 0.6) / 0.35, 0.0, 1.0));
  // Until then a click or tap chooses nothing, so a press begun before the question appeared does
  // not answer it at once.
  const bool ready = e >= 0.9;

  // Painting: the dot, the header and its trace.
  if (frac(1.6 * e) < 0.62) p.circle({X + 5 * s, T + 7 * s}, 4.5f * s, kRedDot);
  const Rect header =
      garage::card_text(p, X + 16 * s, T + 7 * s, ui::Align::Left, tx.header, ui::bold(13 * s), 2.6f, kAccent);
  const float xs = header.max_x + 14 * s, xe = std::min(X + Wc, xs + 150 * s);
  // A long translated header can leave too little room, and then the trace is left out.
  if (xe - xs > 40) {
    std::array<Vec2, 49> trace;
    const double tau = e;
    for (int i = 0; i <= 48; ++i) {
      const double u = i / 48.0;
      // The first sine is zero at both ends, which pins the trace to the header's middle line
      // there; the rest moves with time, and the swing stays within 6 * s.
      const double y = T + 7 * s +
                       6 * s * std::sin(std::numbers::pi * u) *
                           (0.6 * std::sin(37 * u + 9 * tau) + 0.4 * std::sin(91 * u - 13 * tau)) *
                           (0.55 + 0.45 * std::abs(std::sin(2.3 * tau)));
      trace[i] = {static_cast<float>(xs + u * (xe - xs)), static_cast<float>(y)};
    }
    p.polyline(trace, {1.3f, kTrace});
  }

  // The title types itself out; nothing below it moves meanwhile.
  const std::size_t N = net::char_count(tx.title);
  // All N characters are out after 0.55 s: with N = 21, 0.275 s gives 10. The count keeps growing
  // afterwards, so it is capped at N where it is used.
  const auto typed_n = static_cast<std::size_t>(std::floor(e / 0.55 * static_cast<double>(N)));
  const std::string typed = first_code_points(tx.title, std::min(typed_n, N));
  const ui::GalleyRef title = wrapped(text, typed, ui::bold(m.title_size), kWhite, Wc - 18 * s);
  const Vec2 title_at{X + 18 * s, T + 30 * s};
  p.text(title_at, title, kWhite);
  // The cursor stays lit while typing and then blinks twice a second. The emptiness tests guard
  // `rows.back()` below.
  if (!typed.empty() && !title->rows.empty() && (typed_n < N || frac(2 * e) < 0.5)) {
    const ui::TextRow& last = title->rows.back();
    const float cx = title_at.x + last.rect.max_x + 4 + 5 * s;
    const float cy = title_at.y + last.rect.center().y;
    const float ch = 0.62f * m.title_size;
    p.fill_rect({cx - 5 * s, cy - ch / 2, cx + 5 * s, cy + ch / 2}, 0, kCursor);
  }

  // Subtitle, note and signature.
  const float sub_y = T + 30 * s + m.hA + 6 * s;
  p.text({X + 18 * s, sub_y}, wrapped(text, tx.subtitle, ui::bold(0.5f * m.title_size), kAccent, Wc - 18 * s),
         ui::scale(kAccent, fade_text), fade_text);
  const float note_y = sub_y + m.hB + 14 * s;
  p.text({X + 18 * s, note_y}, wrapped(text, tx.note, ui::proportional(18 * s), kNote, std::min(Wc - 18 * s, 620.0f)),
         ui::scale(kNote, fade_text), fade_text);
  const float sig_y = note_y + m.hC + 12 * s;
  p.text({X + 18 * s, sig_y}, signature_galley(text, tx.signature, s, kWhite), ui::scale(kWhite, fade_text), fade_text);
  const float sig_bottom = sig_y + m.hD;
  {
    std::array<Vec2, 17> line;
    for (int i = 0; i <= 16; ++i) {
      const float u = static_cast<float>(i) / 16.0f;
      line[i] = {X + 32 * s + u * (m.wD - 10 * s), sig_bottom + 1 + 2 * s * std::sin(3.4f * u) - 3 * s * u};
    }
    const Color c = ui::scale(kAccent, 0.75f * fade_text);
    p.polyline(line, {c.transparent() ? 0.0f : 1.6f * s, c});
  }
  p.line({X + 2, T + 30 * s}, {X + 2, sig_bottom + 4 * s}, {2.5f * s, kBar});

  // The two columns.
  const float Y0 = f.two_columns ? T + 30 * s + std::max((Z - 30 * s - m.right) / 2, 0.0f) : sig_bottom + 24 * s;
  // The same test as in `measure`, on the same column and scale; `row_wrap` and the row heights
  // depend on it.
  const bool side = Wc >= 500 * s;
  float bottom = Y0;
  float top = Y0;
  for (int c = 0; c < 2; ++c) {
    const float cx = side && c == 1 ? XR + (Wc - 24 * s) / 2 + 24 * s : XR;
    const float ctop = side ? Y0 : top;
    const Color title_color = ui::scale(c == 0 ? kSendsTitle : kNeverTitle, fade_text);
    garage::card_text(p, cx, ctop + 6 * s, ui::Align::Left, c == 0 ? tx.sends : tx.never, ui::bold(12.5f * s), 2.5f,
                      title_color);
    float y = ctop + 18 * s;
    const auto& rows = c == 0 ? tx.sends_rows : tx.never_rows;
    for (int r = 0; r < 2; ++r) {
      const Vec2 ic{cx + 6 * s, y + 9 * s};
      const float z = 5 * s;
      const ui::Stroke st{2.0f, title_color};
      if (c == 0) {
        const std::array<Vec2, 3> check = {Vec2{ic.x - z, ic.y}, Vec2{ic.x - 0.3f * z, ic.y + 0.7f * z},
                                           Vec2{ic.x + z, ic.y - 0.8f * z}};
        p.polyline(check, st);
      } else {
        p.line({ic.x - 0.75f * z, ic.y - 0.75f * z}, {ic.x + 0.75f * z, ic.y + 0.75f * z}, st);
        p.line({ic.x - 0.75f * z, ic.y + 0.75f * z}, {ic.x + 0.75f * z, ic.y - 0.75f * z}, st);
      }
      p.text({cx + 20 * s, y}, wrapped(text, rows[r], ui::proportional(16 * s), kRow, m.row_wrap),
             ui::scale(kRow, fade_text), fade_text);
      y += 5 * s + m.row_heights[c][r];
    }
    // Side by side, the cards go below the taller list; stacked, the next list starts 8 * s below
    // this one.
    if (side) bottom = std::max(bottom, y);
    else top = y + 8 * s;
  }
  if (!side) bottom = top;

  // The cards: interaction first, so that painting knows the selected one.
  const float Yc = bottom + 14 * s;
  const std::size_t cols = f.cards_in_row ? cards.size() : 1;
  std::vector<Rect> rects;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    // With one column the remainder is 0 and the quotient counts rows; with as many columns as
    // cards all of them land in row 0.
    const float cx = XR + static_cast<float>(i % cols) * (f.card_width + 12 * s);
    const float cy = Yc + static_cast<float>(i / cols) * (f.card_height + 12 * s);
    rects.push_back({cx, cy, cx + f.card_width, cy + f.card_height});
  }
  std::uint8_t selected = kNone, result = kNone;
  // Emptied on every frame, so `tapped` finds nothing before the cards are ready or outside touch
  // mode.
  rec.card_rects.clear();
  // In touch mode no regions are made and `screen` returns `kNone`; the answer comes from
  // `tapped`.
  if (frame.touch_mode) {
    if (ready)
      for (std::size_t i = 0; i < cards.size(); ++i) rec.card_rects.emplace_back(rects[i], cards[i].level);
  } else {
    ui::Area area(ctx, "consent-area", ui::Order::Foreground, S.min());
    // The response is dropped: a click beside the cards answers nothing.
    if (!frame.tv) (void)area.region("consent-backdrop", S, ui::sense::kClickAndFocus);
    std::vector<ui::Id> ids;
    // Built from the level, not the position, so a card keeps its id wherever it stands in the
    // list.
    for (const Card& c : cards) ids.push_back(ui::Id("consent").with(c.level));
    // With a remote there is no pointer to start from, so the first card gets the focus whenever
    // none of the cards has it.
    if (frame.tv && !ids.empty()) {
      const std::optional<ui::Id> focus = ctx.focused_id();
      if (!focus || std::find(ids.begin(), ids.end(), *focus) == ids.end()) ctx.focus_first(ids);
    }
    // The question takes every key: the focus walk stays on its cards, and nothing of the title
    // behind it answers. No card holds the focus before a key walks onto one, so an Enter meant
    // for the title answers nothing; the pointer moving onto a card gives it the focus, so the
    // lit card is always the one Enter chooses.
    ctx.hold_focus(ids, false);
    for (std::size_t i = 0; i < cards.size(); ++i) {
      const ui::Response r = area.region(ids[i], rects[i].intersect(S), ui::sense::kClickAndFocus);
      // The regions exist from the first frame; only their answers wait.
      if (!ready) continue;
      // Asks for movement as well as hovering, so that a resting pointer does not take the focus
      // back from the keys.
      if (r.hovered && ctx.pointer_moved()) ctx.request_focus(ids[i]);
      if (r.hovered) {
        selected = cards[i].level;
        ctx.set_cursor(ui::Cursor::PointingHand);
      }
      if (r.clicked) result = cards[i].level;
    }
    // A card with the focus is the lit one, whatever the pointer rests on.
    const std::optional<ui::Id> focus = ctx.focused_id();
    // Runs after the hover pass and overrides it. While the window lacks the focus, the hovered
    // card stays lit.
    if (ready && focus && ctx.window_focused())
      for (std::size_t i = 0; i < cards.size(); ++i)
        if (*focus == ids[i]) selected = cards[i].level;
  }
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const Card& c = cards[i];
    // Only the options form marks the level in force; the first ask shows no card as current.
    garage::choice_card(p, rects[i], lang::t(c.label), c.line.empty() ? std::string_view() : lang::t(c.line),
                        c.level == selected, rec.options_form && c.level == current, s, fade_cards);
  }

  // The footer, and scan lines over everything.
  const float Q = f.cards_in_row ? f.card_height
                                 : static_cast<float>(cards.size()) * f.card_height +
                                       12 * s * static_cast<float>(cards.size() - 1);
  // Q repeats the sum in `measure`: three stacked options cards at scale 1 take 3 * 58 + 2 * 12 =
  // 198.
  p.text({XR, Yc + Q + 12 * s},
         wrapped(text, rec.options_form ? tx.footer_options : tx.footer_first, ui::proportional(14 * s), kFooter, Wc),
         ui::scale(kFooter, fade_text), fade_text);
  for (float y = S.min_y; y < S.max_y; y += 3) p.line({S.min_x, y}, {S.max_x, y}, {1.0f, kScan});
  p.pop_clip();
  return result;
}

// Any value other than "options" opens the first ask, with `start_after` set; an unset variable
// gives no record.
std::optional<ConsentScreen> from_env() {
  const std::optional<std::string> value = platform::env_text("KOR_CONSENT");
  if (!value) return std::nullopt;
  ConsentScreen rec;
  rec.options_form = *value == "options";
  rec.start_after = !rec.options_form;
  return rec;
}

// A record already there is kept. Only the presence of the variable counts here, not its value;
// true means that a record was made.
bool env_override(std::optional<ConsentScreen>& record) {
  if (record || !platform::env_text("KOR_CONSENT")) return false;
  record = ConsentScreen{};
  record->start_after = true;
  return true;
}

// Looks through the rectangles left by the last touch-mode frame, each grown by 6. Cards are 12 *
// s apart, so below scale 1 the grown edges can overlap, and the earlier card wins.
std::optional<std::uint8_t> tapped(const ConsentScreen& record, float x, float y) {
  for (const auto& [rect, level] : record.card_rects)
    if (rect.grown(6).contains({x, y})) return level;
  return std::nullopt;
}

}  // namespace kor::consent
