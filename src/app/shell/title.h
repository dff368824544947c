#pragma once
// The title between runs as far as it goes for now: START and the list of maps with the tutorial
// entry. Drawn by the UI pass; choices leave through the returned record and the tap targets,
// never by changing the game here.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/shell/window_state.h"

namespace kor::game {
struct Game;
}
namespace kor::ui {
class Context;
}

namespace kor::app::title {

inline constexpr std::uint8_t kTutorial = 255;

// The list's entries in order: the tutorial, then the maps by id ("STORM" is the wind farm).
inline constexpr std::array<std::pair<std::uint8_t, std::string_view>, 9> kEntries = {{{kTutorial, "TUTORIAL"},
                                                                                      {0, "VALLEY"},
                                                                                      {1, "DESERT"},
                                                                                      {2, "CITY"},
                                                                                      {3, "PORT"},
                                                                                      {4, "LAKE"},
                                                                                      {5, "STORM"},
                                                                                      {6, "VOLCANO"},
                                                                                      {7, "CANYON"}}};

struct Cell {
  Rect rect;  // points
  std::uint8_t map = 0;
};

// The cells of the map list, in entry order: nine in a row when they fit at 92 points or more
// (never on a TV's desktop layout), else rows of five. On the desktop the list grows upwards
// and its last row is centred on `reference_y`; for touch it grows downwards from it.
std::vector<Cell> map_cells(float centre_x, float reference_y, float max_cell_width, float available_width,
                            bool desktop, bool tv);

// The entry the list shows selected: the tutorial when chosen, else the map queued, being built
// or live, in that order.
std::uint8_t selected(const game::Game& g);

// The START button's rectangle on a screen of that size in points.
Rect start_button(float width, float height);

struct Choice {
  bool start = false;
  std::optional<std::uint8_t> map;
};

// The title on the context's screen. With touch the cells are tap targets (the pointer logic acts
// on them) and nothing is returned; otherwise the clicks come back.
Choice screen(ui::Context& ctx, const game::Game& g, bool touch, bool tv, TapTargets& taps);

}  // namespace kor::app::title
