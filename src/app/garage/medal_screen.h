#pragma once
// The garage's medals page: the medals on show as cards, earned first, and a panel for the one
// selected with its emblem, rule, the paint it opens and what it pays.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/progress/progress.h"
#include "app/screens/common.h"

namespace kor::medals {

inline constexpr std::uint32_t kSalvageEach = 100;

struct Card {
  Medal medal{};
  bool earned = false;
};
// Earned medals first, then the others, each in the order of the medals on show.
std::vector<Card> cards(const Progress& p);

// Where the grid and the detail panel go for `n` cards in the rectangle: side by side when wide.
struct Layout {
  ui::Rect grid, panel;
  std::size_t columns = 3, rows = 1;
  bool side_by_side = false;
};
Layout layout(float left, float right, float top, float bottom, std::size_t n);

void screen(ui::Context& ctx, ui::Painter& p, float left, float right, float top, float bottom, bool touch_mode,
            screens::Lights lights);

// The "bold" size at which the text, with its letter spacing, fits the width.
float fit_font_size(ui::Painter& p, std::string_view text, float largest, float smallest, float width, float spacing);

}  // namespace kor::medals
