/*
 * Paints one menu card from back to front: backdrop, edge, corner marks, title, subtitle, then the
 * badge that marks the current choice. The title is measured once to find a size that fits and
 * then laid out again at that size, both times through the same text job helper so that font and
 * spacing agree.
 */
#include "app/ui/choice_card.h"

#include <algorithm>

#include "app/lang/lang.h"
#include "app/ui/fonts.h"
#include "app/ui/text_layout.h"

namespace kor::garage {

ui::TextJob card_text_job(std::string_view text, ui::Font font, float spacing, ui::Color color) {
  return ui::text_job(text, font, spacing, color);
}

ui::Rect card_text(ui::Painter& p, float x, float y, ui::Align align, std::string_view text, ui::Font font,
                   float spacing, ui::Color color) {
  const ui::TextJob job = card_text_job(text, font, spacing, color);
  const ui::GalleyRef g = p.layout().layout(job);
  // The layout's width includes the spacing after the last glyph; taking it off centres the
  // visible letters rather than shifting them left by half a space. The job must have at least one
  // section.
  const float w = g->rect.width() - job.sections.front().letter_spacing, h = g->rect.height();
  const float x0 = align == ui::Align::Center ? x - w * 0.5f : x, y0 = y - h * 0.5f;
  p.text({x0, y0}, g, color, 1.0f);
  return {x0, y0, x0 + w, y0 + h};
}

void card_corners(ui::Painter& p, ui::Rect r, float l, ui::Stroke s) { ui::paint_corners(p, r, l, s); }

void choice_card(ui::Painter& p, ui::Rect rect, std::string_view title, std::string_view subtitle, bool selected,
                 bool current, float scale, float fade) {
  p.fill_rect(rect, 3, ui::black((selected ? 200.0f : 150.0f) * fade));
  // Being current lights the edge only; the title takes the accent colour just for a selected
  // card.
  const ui::Color edge = selected || current ? ui::kAccent : ui::Color{179, 185, 185, 191};
  p.stroke_rect(rect, 3, {1.6f, ui::scale(edge, fade)}, ui::StrokePlace::Inside);
  card_corners(p, rect.grown(3), 7, {1.4f, ui::scale(edge, 0.8f * fade)});
  float size = std::max(16.0f * scale, 14.0f);
  const ui::Color title_color = ui::scale(selected ? ui::kAccent : ui::kText, fade);
  const ui::GalleyRef fit = p.layout().layout(card_text_job(title, ui::bold(size), 2.2f, title_color));
  // The title keeps 24 points of the width free. On a card 200 wide, a title measured at 220 with
  // size 16 becomes 16 * 176 / 220 = 12.8, so the 14 floor above holds only before this fit.
  if (fit->rect.width() > rect.width() - 24) size = size * (rect.width() - 24) / fit->rect.width();
  const ui::Vec2 c = rect.center();
  if (!subtitle.empty()) {
    card_text(p, c.x, c.y - 8 * scale, ui::Align::Center, title, ui::bold(size), 2.2f, title_color);
    ui::paint_text(p, c.x, c.y + 12 * scale, ui::kCenter, subtitle, ui::proportional(13.5f * scale), 0,
                   ui::scale(ui::kText, 0.6f * fade));
  } else {
    card_text(p, c.x, c.y, ui::Align::Center, title, ui::bold(size), 2.2f, title_color);
  }
  if (!current) return;
  const std::string_view badge = lang::t("CURRENT");
  const ui::TextJob job = card_text_job(badge, ui::bold(10.5f), 1.6f, ui::kBadgeInk);
  const ui::GalleyRef g = p.layout().layout(job);
  // The badge starts 7 points above the card, so it straddles the top edge. The added 12 and 2 are
  // the padding, split evenly by the text offset of 6 and 1 below.
  const ui::Rect br = ui::Rect::from_size({rect.min_x + 12, rect.min_y - 7}, {g->rect.width() + 12, g->rect.height() + 2});
  p.fill_rect(br, 2, ui::scale(ui::kAccent, fade));
  p.text({br.min_x + 6, br.min_y + 1}, g, ui::kBadgeInk, 1.0f);
}

}  // namespace kor::garage
