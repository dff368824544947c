#pragma once
// The painting kit the menus share: the palette, text jobs and anchored text (letter spacing cut
// to 0.15 for CJK text), the button, the list row with its nine pictograms, corner brackets, the
// gauge scale, the backdrop and the icon badge. Nothing here keeps state: every call paints
// from its arguments. Anchors pack (horizontal, vertical) as low and high byte, each 0 start,
// 1 centre, 2 end: 0x0101 centre and centre, 0x0100 left and centre.
#include <cstdint>
#include <string_view>

#include "app/ui/painter.h"
#include "app/ui/text.h"

namespace kor::ui {

inline constexpr Color kAccent{46, 230, 214, 255};
inline constexpr Color kAccentHover{139, 245, 236, 255};
inline constexpr Color kText{238, 246, 247, 255};
inline constexpr Color kBadgeInk{4, 19, 18, 255};
inline constexpr Color kGreyEdge{143, 148, 148, 153};
inline constexpr Color kAmber{224, 168, 72, 255};
inline constexpr Color kGold{255, 200, 87, 255};
inline constexpr Color kMinusRed{255, 107, 94, 255};
inline constexpr Color kGreyBorder{131, 135, 136, 140};
inline constexpr Color kButtonFill{0, 0, 0, 170};
inline constexpr Color kHighlightFill{5, 52, 49, 230};
inline constexpr Color kRowFill{0, 0, 0, 120};
inline constexpr Color kBackdrop{0, 0, 0, 70};
inline constexpr Color kGaugeLine{60, 62, 62, 64};
inline constexpr Color kGaugeTick{83, 86, 86, 89};

using Anchor = std::uint16_t;
inline constexpr Anchor kLeftTop = 0x0000, kCenterTop = 0x0001, kLeftCenter = 0x0100, kCenter = 0x0101,
                        kRightCenter = 0x0102, kLeftBottom = 0x0200, kCenterBottom = 0x0201, kRightBottom = 0x0202;
// The point to put a box of `size` at so that its `anchor` lies on (x, y).
Vec2 anchored(float x, float y, Anchor anchor, Vec2 size);

// One section with the whole text, no wrap, the spacing through the CJK rule.
TextJob text_job(std::string_view text, Font font, float spacing, Color color);
GalleyRef layout_job(TextLayout& layout, const TextJob& job);
GalleyRef layout_text(TextLayout& layout, std::string_view text, Font font, Color color);
GalleyRef layout_text_wrapped(TextLayout& layout, std::string_view text, Font font, Color color, float wrap);

// Paints at the anchor; the width leaves out the spacing after the last glyph.
Rect paint_text(Painter& p, float x, float y, Anchor anchor, std::string_view text, Font font, float spacing,
                Color color);
// A text laid out to fit `room` points across: at its size when it fits there, else shrunk to
// fit but not below `smallest`; when even that is too wide, broken onto at most `rows` rows and
// shrunk on until every row fits (to 3/4 of `smallest`), and only then cut with "…". Rows are
// aligned by `align`.
GalleyRef fit_text(TextLayout& layout, std::string_view text, Font font, float spacing, Color color, float room,
                   float smallest, std::uint32_t rows = 1, Align align = Align::Left);
// A text laid out to fit `room` points across, wrapping before it shrinks: at its size on up to
// `rows` rows; when that does not hold it, shrunk until it does, but not below `smallest`, where it
// takes the rows it needs. A word wider than the room is broken at the floor rather than shrunk.
GalleyRef wrap_fit_text(TextLayout& layout, std::string_view text, Font font, Color color, float room,
                        float smallest, std::uint32_t rows);
// The width of a laid-out text without the spacing after its last glyph.
float text_width(const Galley& g);
// Paints a laid-out text at the anchor, as paint_text places its text.
Rect paint_galley(Painter& p, float x, float y, Anchor anchor, const GalleyRef& g, Color color);
// `r` grows to both sides when the label needs more room.
Rect paint_button(Painter& p, Rect& r, std::string_view text, bool highlighted, float font_size);
// Pictogram kinds: 0 sliders, 1 back chevron, 2 gauge, 3 outward link, 4 envelope, 5 globe,
// 6 speaker, 7 film camera, 8 crosshair.
Rect paint_list_row(Painter& p, Rect r, std::string_view text, std::uint8_t kind, bool selected, float fade);
float list_row_width(Painter& p, std::string_view text);
void paint_corners(Painter& p, Rect r, float length, Stroke stroke);
// The ticks' and the marker's heights times `scale`.
void paint_gauge_scale(Painter& p, float x0, float x1, float y, double time, float scale = 1.0f);
void paint_backdrop(Painter& p, Rect r);
// Badge kinds: 0 ring and dot, 1 four ways, 2 left and right, 3 target, 4 play and pause, 5 back.
void paint_icon_badge(Painter& p, float cx, float cy, float radius, std::uint8_t kind, Color color);

}  // namespace kor::ui
