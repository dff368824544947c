#pragma once
// The garage: the parts page (four slot tiles and a grid of choice cards for the selected slot)
// over the hangar, and the medals page, under one header with BACK, the page button and the
// salvage. It changes no game state: it returns a `GarageAction` that the frame applies through
// the progress purchases, and hands the hangar its stage, focus, preview and drag through the
// shared preview state.
#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "app/screens/common.h"
#include "app/ui/areas.h"

namespace kor::garage {

// (kind, value): 255 nothing, 0 BACK, 1 fit legs, 2 fit a gun, 3 fit a paint.
using GarageAction = std::pair<std::uint8_t, std::uint8_t>;
inline constexpr GarageAction kNoAction{255, 0};

// Nonzero while the medals page shows; lives for the process.
inline std::atomic<std::uint8_t> MEDALS_OPEN{0};

// The card the player tapped last, kept under "garage-tapped": (category, item), 255 none.
using Tapped = std::pair<std::uint8_t, std::uint8_t>;
std::optional<Tapped> load_tapped(ui::Context& ctx, ui::Id id);
void store_tapped(ui::Context& ctx, ui::Id id, Tapped t);

GarageAction screen(ui::Context& ctx, ui::Painter& p, ui::Rect screen_rect, ui::Rect content, bool touch_mode,
                    screens::Lights lights);

// The slot the garage opens on the first time: KOR_GARAGE "gun" 2, "paint" 3, else 0.
std::uint64_t first_slot(std::string_view env_value);

// How the card grid fits the list area: columns, card width and height, compact or not.
struct GridFit {
  std::uint32_t columns = 1;
  float width = 0, height = 0;
  bool compact = false;
};
GridFit fit_grid(std::size_t rows, bool paint, float inner_width, float list_height, float gap);

// A paint's two swatch colours (body and stripe) as 0xRRGGBB; outside 1..8 the factory finish.
std::pair<std::uint32_t, std::uint32_t> swatch_colors(std::uint8_t paint);
// Two-colour paint swatch: colour A over the rectangle, colour B in its bottom band.
void paint_swatch(ui::Painter& p, ui::Rect r, std::uint8_t paint);

}  // namespace kor::garage

namespace kor::contracts {
// An invisible hit region over `r` in a floating area of its own, id ("contracts", key).
ui::Response nav_button(ui::Context& ctx, ui::Id key, ui::Rect r, bool enabled);
}  // namespace kor::contracts
