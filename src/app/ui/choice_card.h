#pragma once
// The selectable card of the menu screens: backdrop, edge, corner marks, a title fitted to the
// card, an optional subtitle and the "CURRENT" badge across the top edge. A pure painting
// routine: the calling screen lays the cards out, hit-tests them and decides `selected`.
#include <string_view>

#include "app/ui/kit.h"

namespace kor::garage {

void choice_card(ui::Painter& p, ui::Rect rect, std::string_view title, std::string_view subtitle, bool selected,
                 bool current, float scale, float fade);
// Spaced text painted with (x, y) as its vertical centre (and horizontal centre when centred);
// returns what the visible text covers (the spacing after the last glyph left out).
ui::Rect card_text(ui::Painter& p, float x, float y, ui::Align align, std::string_view text, ui::Font font,
                   float spacing, ui::Color color);
void card_corners(ui::Painter& p, ui::Rect rect, float arm, ui::Stroke stroke);
ui::TextJob card_text_job(std::string_view text, ui::Font font, float spacing, ui::Color color);

}  // namespace kor::garage
