#include "app/shell/unsupported_screen.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "app/lang/lang.h"
#include "app/shell/link.h"
#include "app/ui/areas.h"
#include "app/ui/context.h"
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

bool is_cjk(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i)
    if (static_cast<unsigned char>(text[i]) >= 0xE3) return true;  // U+3000 and above: CJK and Hangul
  return false;
}

// One button's interaction: its target is always kept; outside touch mode a floating area at
// its corner senses clicks and focus.
bool actions(ScreenState& state, ui::Context& ctx, ui::Rect r, std::uint8_t action, Lights lights,
             std::optional<std::uint8_t>& chosen) {
  state.targets.push_back({r, action});
  if (state.touch_mode) return false;
  ui::Area area(ctx, ui::Id("unsupported-act").with(action), ui::Order::Foreground, r.min());
  bool lit = false;
  action_slot(area, {r.width(), r.height()}, action, {lights.tv, lights.pad_in_use}, lit, chosen);
  return lit;
}

void contact_plate(ui::Painter& p, ui::Rect r, bool lit, float t) {
  const auto hexagon = [&](float dx) {
    return std::array<ui::Vec2, 6>{ui::Vec2{r.min_x + dx, r.min_y}, {r.max_x + dx - 14, r.min_y},
                                   {r.max_x + dx, r.min_y + 14},    {r.max_x + dx, r.max_y},
                                   {r.min_x + dx + 14, r.max_y},    {r.min_x + dx, r.max_y - 14}};
  };
  const float q = 0.5f + 0.5f * std::sin(2.5f * t);
  const auto red = hexagon(-3), cyan = hexagon(3), main = hexagon(0);
  p.path(red, true, ui::scale(kRed, lit ? 0.8f : 0.35f * q), {});
  p.path(cyan, true, ui::scale({159, 232, 255, 255}, lit ? 0.7f : 0.3f * q), {});
  p.path(main, true, lit ? ui::kAccentHover : ui::kAccent, {});
}

}  // namespace

std::uint8_t hit(const ScreenState& state, ui::Vec2 at) {
  for (const Target& target : state.targets)
    if (target.rect.grown(8).contains(at)) return target.action;
  return kNone;
}

std::uint8_t screen(ScreenState& state, const Report& report, ui::Context& ctx, std::array<float, 4> m,
                    Lights lights) {
  state.targets.clear();
  ctx.request_repaint();
  ui::Painter& p = ctx.painter({ui::Order::Foreground, "unsupported"});
  ui::TextLayout& text = ctx.text();
  const ui::Rect s = ctx.screen_rect();
  const auto t = static_cast<float>(ctx.time());

  for (float x = s.min_x + std::fmod(s.width(), 64.0f) / 2; x < s.max_x; x += 64) p.line({x, s.min_y}, {x, s.max_y}, {1, kGrid});
  for (float y = s.min_y + std::fmod(s.height(), 64.0f) / 2; y < s.max_y; y += 64) p.line({s.min_x, y}, {s.max_x, y}, {1, kGrid});
  ui::paint_backdrop(p, s);

  const ui::Rect frame{s.min_x + std::max(m[0], 22.0f), s.min_y + std::max(m[1], 18.0f),
                       s.max_x - std::max(m[2], 22.0f), s.max_y - std::max(m[3], 18.0f)};
  ui::paint_corners(p, frame, 22, {2.0f, kCorner});
  const float status_y = frame.min_y + 14;
  if (t - std::floor(t) < 0.5f) p.circle({frame.min_x + 40, status_y}, 4, kRed);
  ui::paint_text(p, frame.min_x + 52, status_y, ui::kLeftCenter, lang::t("NO SIGNAL"), ui::bold(13), 2.0f, ui::kText);
  ui::paint_text(p, frame.max_x - 40, status_y, ui::kRightCenter, "KOR-01", ui::bold(13), 2.0f, ui::kGreyBorder);

  const ui::Rect a{s.min_x + m[0], s.min_y + m[1], s.max_x - m[2], s.max_y - m[3]};
  const bool wide = a.width() >= 520;
  const auto [title, body] = headline(report.lost);
  const float w = std::min(a.width() - 28, 520.0f), pad = wide ? 30.0f : 20.0f, inner = w - 2 * pad;
  const float band = wide ? 74.0f : 62.0f;

  // The title shrinks a point at a time until it fits, down to 12.
  const bool cjk = is_cjk(title);
  float size = wide ? 26.0f : 20.0f;
  const auto title_galley = [&] {
    const float spacing = 0.16f * size * (cjk ? 0.15f : 1.0f);
    ui::TextJob job = ui::TextJob::single(title, ui::display(size), ui::kText, spacing);
    return std::pair{text.layout(job), spacing};
  };
  auto [galley, spacing] = title_galley();
  while (galley->rect.width() + 22 > inner && size > 12) {
    size -= 1;
    std::tie(galley, spacing) = title_galley();
  }

  const ui::GalleyRef body_galley = ui::layout_text_wrapped(text, body, ui::proportional(wide ? 17.0f : 16.0f), kBody, inner);
  const std::string detail = fmt::format("GPU \u00b7 {}\n{}", report.gpu ? *report.gpu : std::string(lang::t("no GPU found")),
                                         report.reason);
  const ui::GalleyRef detail_galley = ui::layout_text_wrapped(text, detail, kMono, kDetail, inner);
  float d = std::min(detail_galley->rect.height(), 90.0f);
  const float body_h = body_galley->rect.height();
  // On a short screen the two buttons stand side by side at the panel's foot, and the texts above
  // them give up their last lines first.
  const float room = a.height() - 20;
  const float text_h = band + 22 + body_h + 18 + d;
  const bool tight = 0.8f * pad + text_h + 26 + 50 + 26 + 50 > room;
  const float h = tight ? std::min(0.8f * pad + text_h + 26 + 50 + 26, room) : 0.8f * pad + text_h + 26 + 50 + 26 + 50;
  const ui::Vec2 c = a.center();
  const ui::Rect panel{c.x - w / 2, c.y - h / 2, c.x + w / 2, c.y + h / 2};

  p.fill_rect(panel, 3, kPanel);
  p.stroke_rect(panel, 3, {1.0f, kPanelEdge});
  ui::paint_corners(p, panel.grown(4), 16, {1.6f, kPanelCorner});

  const float title_y = panel.min_y + band / 2;
  const float group = 22 + galley->rect.width() - spacing;
  const float group_left = panel.center().x - group / 2;
  const float blink = std::fmod(1.25f * t, 1.0f) < 0.6f ? 1.0f : 0.3f;
  p.fill_rect({group_left, title_y - 6, group_left + 12, title_y + 6}, 1, ui::scale(kRed, blink));
  const float title_top = title_y - galley->rect.height() / 2;
  p.text({group_left + 22 - 0.03f * size, title_top}, galley, kGhostRed);
  p.text({group_left + 22 + 0.03f * size, title_top}, galley, kGhostCyan);
  p.text({group_left + 22, title_top}, galley, ui::kText);
  ui::paint_gauge_scale(p, panel.min_x + pad, panel.max_x - pad, panel.min_y + band, t);

  const ui::Vec2 body_at{panel.min_x + pad, panel.min_y + band + 22};
  const ui::Vec2 detail_at{body_at.x, body_at.y + body_h + 18};
  const float cx = panel.center().x;
  const float row_top = tight ? panel.max_y - 0.8f * pad - 26 - 50 : detail_at.y + d + 26;
  if (tight) d = std::clamp(row_top - 26 - detail_at.y, 0.0f, d);
  p.push_clip({body_at.x, body_at.y, body_at.x + inner, std::max(row_top - 26, body_at.y)});
  p.text(body_at, body_galley, kBody);
  p.pop_clip();
  p.push_clip({detail_at.x, detail_at.y, detail_at.x + inner, detail_at.y + d});
  p.text(detail_at, detail_galley, kDetail);
  p.pop_clip();

  std::optional<std::uint8_t> chosen;
  const float bw = tight ? std::min((inner - 16) / 2, 220.0f) : std::min(inner, 280.0f);
  const float contact_x = tight ? cx - 8 - bw / 2 : cx;
  const ui::Rect contact{contact_x - bw / 2, row_top, contact_x + bw / 2, row_top + 50};
  const bool contact_lit = actions(state, ctx, contact, kContact, lights, chosen);
  contact_plate(p, contact, contact_lit, t);
  ui::paint_text(p, contact_x, contact.center().y, ui::kCenter, lang::t("CONTACT ME"),
                 ui::display(wide ? 16.0f : 14.0f), 3.5f, ui::kBadgeInk);
  ui::paint_text(p, contact_x, contact.max_y + 14, ui::kCenter, link::kContactAddress, ui::proportional(13.5f), 0.5f,
                 ui::kGreyBorder);

  const ui::Rect quit = tight ? ui::Rect{cx + 8, row_top + 6, cx + 8 + bw, row_top + 44}
                              : ui::Rect{cx - bw / 2, contact.max_y + 38, cx + bw / 2, contact.max_y + 38 + 38};
  const bool quit_lit = actions(state, ctx, quit, kQuit, lights, chosen);
  p.fill_rect(quit, 2, {0, 0, 0, static_cast<std::uint8_t>(quit_lit ? 170 : 120)});
  p.stroke_rect(quit, 2, {1.2f, quit_lit ? ui::kAccent : ui::kGreyEdge});
  ui::paint_text(p, quit.center().x, quit.center().y, ui::kCenter, lang::t("QUIT"), ui::bold(14), 2.5f,
                 quit_lit ? ui::kAccent : ui::kText);

  for (float y = s.min_y; y < s.max_y; y += 3) p.line({s.min_x, y}, {s.max_x, y}, {1.0f, kScan});
  return chosen.value_or(kNone);
}

}  // namespace kor::unsupported
