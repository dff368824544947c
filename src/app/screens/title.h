#pragma once
// The title between runs: the animated logo, the control legend of the device in use, START, the
// OPTIONS row, the map list with the tutorial entry, the update banner and the app's last worker
// error. The same entry hosts the options in its place. Two layouts: the desktop one with
// clickable, focusable widgets, and the touch one whose buttons and cells are touch targets the
// shell acts on. It changes no game state: everything leaves through `Outputs`.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/input/touch_layout.h"
#include "app/screens/collector.h"
#include "app/screens/common.h"
#include "app/screens/legends.h"
#include "app/screens/options.h"

namespace kor::game {
struct Game;
}

namespace kor::title {

using screens::Rect;

inline constexpr std::uint8_t kTutorial = 255, kNoMap = 254;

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

struct Outputs {
  screens::Collector options;  // the options action, option targets, act list, volume target
  std::vector<app::TapTargets::MapTile> map_targets;
  std::pair<std::uint8_t, std::uint8_t> garage{255, 0};
  bool start = false;
  std::uint8_t map = kNoMap;
  std::uint8_t menu = 255;
  bool banner_shown = false;  // the update banner was drawn this frame
};

// The desktop layout's navigation record, kept under "title-grid" in the toolkit's memory.
struct Grid {
  std::vector<std::pair<ui::Id, std::uint8_t>> cells;
  std::uint64_t columns = 1;
  ui::Id start;
  ui::Id options;  // none when absent
  std::uint8_t selected = kNoMap;
};
std::optional<Grid> grid_state(ui::Context& ctx);
// The widget a pad direction moves the focus to (0 down, 1 left, 2 right, 3 up), if the grid has one.
std::optional<ui::Id> grid_step(const Grid& grid, ui::Id focused, std::uint8_t direction);

struct Inputs {
  const game::Game* game = nullptr;
  const std::string* worker_error = nullptr;
  bool touch_mode = false;
  screens::Margins margins;
  const options::Context* options = nullptr;
  const options::View* view = nullptr;
  bool options_shown = false;
  bool banner_due = false;
  std::uint64_t banner_build = 0;
  std::uint8_t pad_family = 0;  // 0 none, 1..4
  screens::Lights lights;
};
Outputs screen(ui::Context& ctx, const Inputs& in);

// The entry the list shows selected: the tutorial when chosen, else the map chosen, being built
// or live, in that order.
std::uint8_t selected(const game::Game& g);

struct Cell {
  Rect rect;
  std::uint8_t map = 0;
};
// Nine cells in a row when they fit at 92 points or more (never on a TV's desktop layout), else
// rows of five. On the desktop the list grows upwards and its last row is centred on
// `reference_y`; for touch it grows downwards from it.
std::vector<Cell> map_cells(float centre_x, float reference_y, float max_cell_width, float available_width,
                            bool desktop, bool tv);
// Paints the cells of `map_cells` with their labels.
std::vector<Cell> map_list(ui::Painter& p, float centre_x, float reference_y, std::uint8_t selected,
                           float max_cell_width, float available_width, bool desktop, bool tv);

// A button of the title and the options: a touch target in touch mode, else a focusable click
// region whose click writes the action. Returns whether it shows lit.
bool act_button(ui::Context& ctx, Rect r, const app::OptionsAction& action, bool touch_mode, screens::Lights lights,
                screens::Collector& out);
ui::Id act_id(const app::OptionsAction& action);

// "VELMORA" in the display face with its glitching copies and the gauge under it.
void logo(ui::Painter& p, float cx, float cy, float size, float max_width, double time);
// The slice offsets of a glitching frame, as fractions of the logo's size (tests read them).
float logo_slice_offset(std::uint32_t frame, std::uint32_t slice);

std::string update_banner(std::uint64_t build);

// The desktop layout's numbers: unit and logo size for a screen of W x H points.
struct DesktopUnits {
  float unit = 0, logo = 0;
};
DesktopUnits desktop_units(float width, float height);
// Where the desktop layout's pieces stand (y from the screen's top), for a legend of `entries`
// cells and a map list of `map_rows` rows.
struct DesktopPlan {
  float unit = 0, logo = 0;
  bool narrow = false;  // the legend in two rows
  float logo_y = 0, legend_top = 0, legend_end = 0, start_y = 0;
  bool legend = true;   // false where even closed up it would stand behind the map list
};
DesktopPlan desktop_plan(float width, float height, float content_top, std::uint32_t entries, bool remote,
                         std::size_t map_rows);

// Where the touch layout's pieces stand (y from the screen's top) over the controls of `controls`:
// TAP TO START and under it the map list stand between the logo and the controls when the list
// fits there (always so on a tablet), else TAP TO START at the stick's height.
struct TouchPlan {
  float logo = 0, logo_y = 0;
  float tap_y = 0;     // TAP TO START's middle
  float list_y = 0;    // the map list's reference line
  float controls = 0;  // the top of the round buttons
};
TouchPlan touch_plan(float width, float height, float content_top, const touch::TouchLayout& controls, bool tv);

}  // namespace kor::title
