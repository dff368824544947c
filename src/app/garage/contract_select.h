#pragma once
// The contract list the title shows in place of its menu: the six contracts as cards grouped by
// map with their stars, the locked maps with what they still need, the star total and salvage,
// and BACK, GARAGE and MEDALS. It returns a `ContractAction` byte; the frame applies it. The star
// and the map titles are shared with the contract debrief.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "app/screens/common.h"

namespace kor::contracts {

// 0..5 start contract n; 6 close the list; 7 retry; 8 next contract; 9 back to the list;
// 10 watch the highlights; 11 the garage; 12 the medals; 255 nothing.
using ContractAction = std::uint8_t;
inline constexpr ContractAction kNothing = 255;

struct ContractCard {
  std::uint8_t map = 0;
  std::uint8_t contract = 255;  // 255: a locked card for the whole map
};
// The cards in order: the valley's contracts, then each map that opens with stars.
std::vector<ContractCard> cards(std::uint32_t total_stars);

struct Grid {
  std::uint32_t columns = 1, rows = 1;
  float card_w = 0, card_h = 0, left = 0;
};
Grid grid(std::size_t n, float x0, float x1, float cards_top, float bottom);

ContractAction select_screen(ui::Context& ctx, ui::Painter& p, ui::Rect screen_rect, ui::Rect content, bool touch_mode,
                             screens::Lights lights);

// A five-pointed star: filled when `fill` is given, outlined when the stroke is wider than 0.
void paint_star(ui::Painter& p, float cx, float cy, float radius, std::optional<ui::Color> fill, ui::Stroke stroke);
// "VALLEY" ... "CANYON" in the language in effect ("STORM" for the wind farm); others "VALLEY".
std::string_view map_title(std::uint8_t map);

}  // namespace kor::contracts
