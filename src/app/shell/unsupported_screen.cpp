/*
 * Plans and draws the panel that reports a GPU failure, with a contact and a quit button. screen()
 * asks plan() for the panel's rectangles and laid-out texts, paints them, and leaves each button's
 * rectangle in the state. hit() tests points against those rectangles, so it answers for the last
 * frame drawn. plan() has two arrangements: stacked buttons at full size, or, when that does not
 * fit, buttons side by side with everything shrunk in steps. measure() lays out the texts for one
 * scale, and the same galleys are both measured and drawn.
 */
#include "app/shell/unsupported_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/shell/link.h"
#include "app/ui/areas.h"
#include "app/ui/context.h"
#include "app/ui/fonts.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/text_layout.h"

namespace kor::unsupported {
namespace {

constexpr ui::Color kRed{255, 59, 59, 255}, kGrid{8, 9, 9, 9}, kCorner{190, 197, 198, 204},
    kBody{214, 221, 222, 230}, kDetail{37, 184, 171, 204}, kPanel{0, 0, 0, 175}, kPanelEdge{38, 39, 40, 41},
    kPanelCorner{230, 53, 53, 230}, kGhostRed{153, 35, 35, 153}, kGhostCyan{80, 116, 128, 128},
    kScan{0, 0, 0, 26};
constexpr ui::Font kMono{ui::Family::Monospace, 11.5f};
constexpr ui::Color kDrawnColour{0, 0, 0, 0};  // a text laid out so: painted in the colour it is drawn with

// One button's interaction: its target is always kept; outside touch mode a floating area at
// its corner senses clicks and focus.
bool actions(ScreenState& state, ui::Context& ctx, ui::Rect r, std::uint8_t action, Lights lights,
             std::optional<std::uint8_t>& chosen) {
  // Pushed in either mode, so hit() works on the first touch, before any frame has been drawn in
  // touch mode.
  state.targets.push_back({r, action});
  if (state.touch_mode) return false;
  ui::Area area(ctx, ui::Id("unsupported-act").with(action), ui::Order::Foreground, r.min());
  bool lit = false;
  action_slot(area, {r.width(), r.height()}, action, {lights.tv, lights.pad_in_use}, lit, chosen);
  return lit;
}

// The plate's cut corners and its colour fringes shrink with the panel's measures (k).
void contact_plate(ui::Painter& p, ui::Rect r, bool lit, float t, float k) {
  const float cut = 14 * k;
  const auto hexagon = [&](float dx) {
    return std::array<ui::Vec2, 6>{ui::Vec2{r.min_x + dx, r.min_y}, {r.max_x + dx - cut, r.min_y},
                                   {r.max_x + dx, r.min_y + cut},    {r.max_x + dx, r.max_y},
                                   {r.min_x + dx + cut, r.max_y},    {r.min_x + dx, r.max_y - cut}};
  };
  const float q = 0.5f + 0.5f * std::sin(2.5f * t);
  const auto red = hexagon(-3 * k), cyan = hexagon(3 * k), main = hexagon(0);
  p.path(red, true, ui::scale(kRed, lit ? 0.8f : 0.35f * q), {});
  p.path(cyan, true, ui::scale({159, 232, 255, 255}, lit ? 0.7f : 0.3f * q), {});
  p.path(main, true, lit ? ui::kAccentHover : ui::kAccent, {});
}

}  // namespace

// Each rectangle accepts points up to 8 outside it. Side by side the buttons stand 16 apart, so
// the grown ones just meet; where both would match, the first pushed, CONTACT ME, wins. Before the
// first frame there are no targets and the answer is kNone.
std::uint8_t hit(const ScreenState& state, ui::Vec2 at) {
  for (const Target& target : state.targets)
    if (target.rect.grown(8).contains(at)) return target.action;
  return kNone;
}

namespace {

// The panel's measures at factor k of the full-size ones.
struct Measured {
  // `inner` is the text width between the paddings, `whole` the detail text's full height and `d`
  // the part of it given room. `size` and `spacing` are what the title ended with after shrinking.
  float k = 1, pad = 0, inner = 0, band = 0, size = 0, spacing = 0, body_h = 0, d = 0, whole = 0;
  // Side by side: the gap over the buttons, the address's centre under CONTACT ME, the room under them.
  float above = 26, address_at = 14, foot = 26;
  ui::GalleyRef title, body, detail, contact, quit, address;
};

ui::Font contact_font(bool wide, float k) { return ui::display((wide ? 16.0f : 14.0f) * k); }

// Lays out the panel's texts at scale k. The panel width w is not scaled, so a smaller k fits more
// letters on a line as well as lowering each line.
Measured measure(ui::TextLayout& text, std::string_view title, std::string_view body, std::string_view detail,
                 bool wide, float w, float k) {
  Measured m;
  m.k = k;
  m.pad = (wide ? 30.0f : 20.0f) * k;
  m.inner = w - 2 * m.pad;
  m.band = (wide ? 74.0f : 62.0f) * k;
  // The title shrinks a step at a time until it fits, down to 12 (times k).
  m.size = (wide ? 26.0f : 20.0f) * k;
  const auto lay_title = [&] {
    m.spacing = fonts::letter_spacing(title, 0.16f * m.size);
    m.title = text.layout(ui::TextJob::single(std::string(title), ui::display(m.size), kDrawnColour, m.spacing));
  };
  lay_title();
  // The 22k is the blinking square and the gap before the title. At k = 1 a wide panel's title
  // goes from 26 down to 12 at worst; if it is still too wide then, plan() sees that and shrinks
  // the whole panel.
  while (m.title->rect.width() + 22 * k > m.inner && m.size > 12 * k) {
    m.size -= k;
    lay_title();
  }
  m.body = ui::layout_text_wrapped(text, body, ui::proportional((wide ? 17.0f : 16.0f) * k), kBody, m.inner);
  m.detail = ui::layout_text_wrapped(text, detail, {kMono.family, kMono.size * k}, kDetail, m.inner);
  m.body_h = m.body->rect.height();
  m.whole = m.detail->rect.height();
  m.d = std::min(m.whole, 90.0f * k);
  m.contact = ui::layout_job(text, ui::text_job(lang::t("CONTACT ME"), contact_font(wide, k), 3.5f * k, ui::kBadgeInk));
  m.quit = ui::layout_job(text, ui::text_job(lang::t("QUIT"), ui::bold(14 * k), 2.5f * k, kDrawnColour));
  m.address = ui::layout_job(text, ui::text_job(link::kContactAddress, ui::proportional(13.5f * k), 0.5f * k,
                                                ui::kGreyBorder));
  // Shrunk, the gaps around the buttons still leave room for a TV's focus ring (7 points out).
  const float half = m.address->rect.height() / 2;
  m.above = std::max(26 * k, 8.0f);
  // With k = 0.5 and an address 12 high, the plain gap of 7 gives way to 14 and the room below the
  // buttons becomes 14 + 6 + 2 = 22 in place of 13.
  m.address_at = std::max(14 * k, 8 + half);
  m.foot = std::max(26 * k, m.address_at + half + 2);
  return m;
}

struct Plan {
  Layout layout;
  Measured measured;
};

Plan plan(const Report& report, ui::TextLayout& text, ui::Rect s, std::array<float, 4> m) {
  Plan out;
  Layout& L = out.layout;
  // The margins come as left, top, right, bottom. The frame keeps at least 22 and 18 from the
  // edges, while the panel's area uses the bare margins.
  L.frame = {s.min_x + std::max(m[0], 22.0f), s.min_y + std::max(m[1], 18.0f), s.max_x - std::max(m[2], 22.0f),
             s.max_y - std::max(m[3], 18.0f)};
  const float status_y = L.frame.min_y + 14;
  L.status = {L.frame.min_x, status_y - 9, L.frame.max_x, status_y + 9};
  L.area = {s.min_x + m[0], s.min_y + m[1], s.max_x - m[2], s.max_y - m[3]};
  const ui::Rect& a = L.area;
  L.wide = a.width() >= 520;
  const auto [title, body] = headline(report.lost);
  const std::string detail = fmt::format("GPU \u00b7 {}\n{}", report.gpu ? *report.gpu : std::string(lang::t("no GPU found")),
                                         report.reason);
  const float w = std::min(a.width() - 28, 520.0f);
  // A centred panel grows both ways, so the distance from here to the status line counts twice: on
  // a 720-high screen without margins the centre is 360, the status line ends at 41, and the panel
  // may be 2 * (360 - 45) = 630 high.
  ui::Vec2 c = a.center();
  // At most the screen less 20, and clear of the status line above it.
  const float room = std::min(a.height() - 20, 2 * (c.y - L.status.max_y - 4));

  Measured M = measure(text, title, body, detail, L.wide, w, 1.0f);
  const auto title_fits = [&] { return M.title->rect.width() + 22 * M.k <= M.inner; };
  // The stacked height: the last 26 + 50 is the 38 between CONTACT ME and QUIT, where the address
  // sits, plus QUIT's own 38.
  const float full = 0.8f * M.pad + M.band + 22 + M.body_h + 18 + M.d + 26 + 50 + 26 + 50;
  const float bw_full = std::min(M.inner, 280.0f);
  L.tight = full > room || !title_fits() || M.contact->rect.width() + 12 > bw_full ||
            M.address->rect.width() > M.inner;
  float h = full, bw = bw_full;
  if (L.tight) {
    // Side by side at the panel's foot, everything a step smaller until it all fits between the
    // status line and the screen's foot.
    const float top = std::max(a.min_y + 10, L.status.max_y + 4), bottom = a.max_y - 10;
    const float fit = bottom - top;
    c.y = (top + bottom) / 2;
    // Starts side by side at full size and drops k by 0.05 a turn. Step 15, k = 0.25, is accepted
    // even if it does not fit, which ends the loop; the height is then cut to the space there is.
    for (int step = 0;; ++step) {
      const float k = 1.0f - 0.05f * static_cast<float>(step);
      M = measure(text, title, body, detail, L.wide, w, k);
      h = M.band + 22 * k + M.body_h + 18 * k + M.d + M.above + 50 * k + M.foot + 0.8f * M.pad;
      bw = std::min((M.inner - 16) / 2, 220.0f);
      // The address is centred under CONTACT ME, so the nearer panel edge limits it. For w = 520
      // and bw = 220 the centre is 142 in, and the address may be 284 wide.
      const float beside = w / 2 - 8 - bw / 2;  // from the panel's left to CONTACT ME's centre
      const bool fits = h <= fit && title_fits() && M.contact->rect.width() + 12 * k <= bw &&
                        M.quit->rect.width() + 12 * k <= bw && M.address->rect.width() <= 2 * beside;
      if (fits || step == 15) break;
    }
    h = std::min(h, std::max(fit, 0.0f));
  }
  const float k = M.k;
  L.k = k;
  L.pad = M.pad;
  L.band = M.band;
  L.title_size = M.size;
  L.title_spacing = M.spacing;
  L.panel = {c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};
  const ui::Rect& panel = L.panel;

  const float title_y = panel.min_y + M.band / 2;
  const float group = 22 * k + M.title->rect.width() - M.spacing;
  const float title_left = panel.center().x - group / 2 + 22 * k;
  L.title = {title_left, title_y - M.title->rect.height() / 2, title_left + M.title->rect.width(),
             title_y + M.title->rect.height() / 2};
  const ui::Vec2 body_at{panel.min_x + M.pad, panel.min_y + M.band + 22 * k};
  L.body = {body_at.x, body_at.y, body_at.x + M.body->rect.width(), body_at.y + M.body_h};
  const float detail_top = L.body.max_y + 18 * k;
  L.detail_whole = M.whole;
  float d = M.d;
  const float cx = panel.center().x;
  const float row_top = L.tight ? panel.max_y - 0.8f * M.pad - M.foot - 50 * k : detail_top + d + 26;
  // The buttons are pinned to the panel's foot, so a height that was cut comes out of the detail
  // text, down to nothing. When the panel fitted, this gives back d unchanged.
  if (L.tight) d = std::clamp(row_top - M.above - detail_top, 0.0f, d);
  L.detail = {body_at.x, detail_top, body_at.x + M.detail->rect.width(), detail_top + d};

  const float contact_x = L.tight ? cx - 8 - bw / 2 : cx;
  L.contact = {contact_x - bw / 2, row_top, contact_x + bw / 2, row_top + 50 * k};
  // Centred as the kit centres a text: without the spacing after its last letter.
  const auto centred = [](const ui::GalleyRef& g, ui::Vec2 at, float spacing) {
    const float w = g->rect.width() - spacing, h = g->rect.height();
    return ui::Rect{at.x - w / 2, at.y - h / 2, at.x + w / 2, at.y + h / 2};
  };
  L.contact_label = centred(M.contact, L.contact.center(), 3.5f * k);
  L.address = centred(M.address, {contact_x, L.contact.max_y + (L.tight ? M.address_at : 14)}, 0.5f * k);
  // Beside CONTACT ME, QUIT is 38k high and starts 6k lower, which centres it on the 50k row.
  L.quit = L.tight ? ui::Rect{cx + 8, row_top + 6 * k, cx + 8 + bw, row_top + 44 * k}
                   : ui::Rect{cx - bw / 2, L.contact.max_y + 38, cx + bw / 2, L.contact.max_y + 38 + 38};
  L.quit_label = centred(M.quit, L.quit.center(), 2.5f * k);
  out.measured = std::move(M);
  return out;
}

}  // namespace

Layout layout(const Report& report, ui::TextLayout& text, ui::Rect s, std::array<float, 4> m) {
  return plan(report, text, s, m).layout;
}

std::uint8_t screen(ScreenState& state, const Report& report, ui::Context& ctx, std::array<float, 4> m,
                    Lights lights) {
  // Emptied on every call; without this each frame would add two more targets and old rectangles
  // would keep answering.
  state.targets.clear();
  ctx.request_repaint();
  ui::Painter& p = ctx.painter({ui::Order::Foreground, "unsupported"});
  ui::TextLayout& text = ctx.text();
  const ui::Rect s = ctx.screen_rect();
  const auto t = static_cast<float>(ctx.time());

  // The remainder is split between both sides: a width of 1000 leaves 40, so lines run from 20 to
  // 980.
  for (float x = s.min_x + std::fmod(s.width(), 64.0f) / 2; x < s.max_x; x += 64) p.line({x, s.min_y}, {x, s.max_y}, {1, kGrid});
  for (float y = s.min_y + std::fmod(s.height(), 64.0f) / 2; y < s.max_y; y += 64) p.line({s.min_x, y}, {s.max_x, y}, {1, kGrid});
  ui::paint_backdrop(p, s);

  const Plan planned = plan(report, text, s, m);
  const Layout& L = planned.layout;
  const Measured& M = planned.measured;
  const float k = L.k;
  ui::paint_corners(p, L.frame, 22, {2.0f, kCorner});
  const float status_y = L.status.center().y;
  if (t - std::floor(t) < 0.5f) p.circle({L.frame.min_x + 40, status_y}, 4, kRed);
  ui::paint_text(p, L.frame.min_x + 52, status_y, ui::kLeftCenter, lang::t("NO SIGNAL"), ui::bold(13), 2.0f, ui::kText);
  ui::paint_text(p, L.frame.max_x - 40, status_y, ui::kRightCenter, "KOR-01", ui::bold(13), 2.0f, ui::kGreyBorder);

  const ui::Rect& panel = L.panel;
  p.fill_rect(panel, 3, kPanel);
  p.stroke_rect(panel, 3, {1.0f, kPanelEdge});
  ui::paint_corners(p, panel.grown(4), 16, {1.6f, kPanelCorner});

  const ui::GalleyRef& galley = M.title;
  const float title_y = L.title.center().y;
  const float group_left = L.title.min_x - 22 * k;
  // A 0.8 second cycle: full for 0.48, then 0.3 strength for 0.32.
  const float blink = std::fmod(1.25f * t, 1.0f) < 0.6f ? 1.0f : 0.3f;
  p.fill_rect({group_left, title_y - 6 * k, group_left + 12 * k, title_y + 6 * k}, 1, ui::scale(kRed, blink));
  const float shift = 0.03f * L.title_size;
  // One galley serves all three draws because it was laid out in kDrawnColour; the ghosts go first
  // so the plain title lies on top.
  p.text({L.title.min_x - shift, L.title.min_y}, galley, kGhostRed);
  p.text({L.title.min_x + shift, L.title.min_y}, galley, kGhostCyan);
  p.text(L.title.min(), galley, ui::kText);
  ui::paint_gauge_scale(p, panel.min_x + L.pad, panel.max_x - L.pad, panel.min_y + L.band, t, k);

  p.text(L.body.min(), M.body, kBody);
  // The whole detail text is drawn and the clip cuts it at the planned height. It must be popped
  // before the buttons, or they would be clipped too.
  p.push_clip({L.detail.min_x, L.detail.min_y, L.detail.min_x + M.inner, L.detail.max_y});
  p.text(L.detail.min(), M.detail, kDetail);
  p.pop_clip();

  std::optional<std::uint8_t> chosen;
  const bool contact_lit = actions(state, ctx, L.contact, kContact, lights, chosen);
  contact_plate(p, L.contact, contact_lit, t, k);
  p.text(L.contact_label.min(), M.contact, ui::kBadgeInk);
  p.text(L.address.min(), M.address, ui::kGreyBorder);

  const bool quit_lit = actions(state, ctx, L.quit, kQuit, lights, chosen);
  p.fill_rect(L.quit, 2, {0, 0, 0, static_cast<std::uint8_t>(quit_lit ? 170 : 120)});
  p.stroke_rect(L.quit, 2, {1.2f, quit_lit ? ui::kAccent : ui::kGreyEdge});
  p.text(L.quit_label.min(), M.quit, quit_lit ? ui::kAccent : ui::kText);

  for (float y = s.min_y; y < s.max_y; y += 3) p.line({s.min_x, y}, {s.max_x, y}, {1.0f, kScan});
  // In touch mode no button sets `chosen`, so this is kNone and the action comes from hit().
  return chosen.value_or(kNone);
}

}  // namespace kor::unsupported
