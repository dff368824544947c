#pragma once
// Small vector glyphs drawn with lines, circles and polygons only, sharp at any size: the bot
// kinds' symbols (stroked twice, a dark shadow under the colour; never filled), the thumbs of
// the vote buttons and the vote arrow.
#include <cstdint>

#include "app/ui/painter.h"

namespace kor::hud {
// Kinds: 0 standard (nothing), 1 brawler, 2 artillery, 3 heavy, 4 spotter, 5 tether.
void kind_glyph(ui::Painter& p, float x, float y, std::uint8_t kind, float size, ui::Color color);
}  // namespace kor::hud

namespace kor::ui {
void thumb_glyph(Painter& p, float cx, float cy, float radius, bool up, Color color);
}  // namespace kor::ui
