#pragma once
// Texts that name gamepad buttons: each glyph character (U+E100..U+E10A) becomes a run of
// no-break spaces exactly as wide as its chip and a gap, so the text lays out and wraps as usual
// and the chips are painted over the runs afterwards. Also the search for a free row on which a
// prompt line covers nothing already on the screen, tried at a few wrap widths by the caller.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "app/ui/text.h"

namespace kor::ui {
class Painter;
class TextLayout;
}

namespace kor::hud {

struct PromptChip {
  ui::Rect rect;  // relative to the galley's top-left
  std::uint8_t id = 0;
};

struct LaidPrompt {
  ui::GalleyRef galley;
  std::vector<PromptChip> chips;  // in text order
  float chip_height = 0;
  ui::Rect rect() const { return galley ? galley->rect : ui::Rect{}; }
};

// `family` is the pad family (onboard::pad_family) the chips are measured in.
LaidPrompt layout_prompt(ui::TextLayout& layout, std::string_view text, ui::Font font, ui::Color color, float wrap,
                         ui::Align align, std::uint8_t family);
// Paints a laid-out prompt with its rect's top-left at `at`: four black copies one point off at
// `outline_alpha`, the text in `color`, then its chips unlit at the text's alpha.
void draw_prompt(ui::Painter& p, const LaidPrompt& prompt, ui::Vec2 at, ui::Color color, float outline_alpha,
                 std::uint8_t family);

struct PromptRequest {
  ui::TextLayout* layout = nullptr;
  std::string_view text;
  ui::Color color;
  float base_width = 0;
  bool keep_out = false;      // the row starts under `keep_out_bottom`
  float keep_out_bottom = 0;
  ui::Vec2 margin;            // added to the prompt's size for the row's box
  ui::Rect bounds;            // only its top and bottom are read
  float preferred = 0.5f;     // the preferred row as a share of the bounds' height
  float centre_x = 0;
  std::span<const ui::Rect> avoid;
  ui::Rect frame;             // only its top is read
  std::uint8_t family = 255;
  float size = 19;            // of the bold text
};

struct PromptRow {
  float y = 0;         // the row's centre
  float wrap = 0;      // the wrap width it was laid out at
  float distance = 0;  // from the preferred row
};

// The prompt in the bold family at the request's size wrapped at base width x `factor`, and the first
// free row for it around the preferred one; paints nothing.
std::optional<PromptRow> paint_prompt(const PromptRequest& request, float factor);

}  // namespace kor::hud
