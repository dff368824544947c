#pragma once
// The pause screen: a framed panel with PAUSED and its blinking sign, a status line (wave,
// targets or training step, run clock) and a column of buttons: RESUME, [SKIP STEP], OPTIONS,
// QUIT or LEAVE TUTORIAL, REPORT A BUG, [DEVELOPER]; in developer mode a page of developer
// buttons. In touch mode the buttons are published as touch targets instead of widgets. Also
// the two corner icons of the overlay: the pause icon (touch play) and the fullscreen icon with
// the notice line under it.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/common.h"
#include "app/shell/window_state.h"

namespace kor::game {
struct Game;
}

namespace kor::pause {

using screens::Rect;
using screens::Vec2;

// Kinds: 0 resume, 1 options, 2 quit, 3 skip step, 4 report a bug, 5 developer page (argument 1
// open, 0 close), 6 finish (argument 1 won, 0 lost), 7 GPU smoke; 255 none.
struct Action {
  std::uint8_t kind = 255, argument = 0;
  bool operator==(const Action&) const = default;
};

struct Inputs {
  const game::Game* game = nullptr;
  bool developer_open = false, options_open = false;
  bool touch_mode = false;
  screens::Margins margins;
  bool smoke_on = false, smoke_blocked = false;
  bool developer = false;         // developer mode
  std::uint8_t pad_family = 0;    // 0 none, 1..4
  screens::Lights lights;
};

struct Result {
  Action action;
  std::vector<app::TapTargets::PauseCard> targets;  // touch mode: the buttons in drawing order
};
Result screen(ui::Context& ctx, const Inputs& in);
// One button: with `collect` (touch mode) only its target is listed and it is never lit;
// otherwise a region that senses clicks and focus and writes `out` when activated. Lit or not:
// hovered or focused, but not hovered while another button holds the focus.
bool actions(ui::Context& ctx, Rect r, Action action, bool collect, screens::Lights lights,
             std::vector<app::TapTargets::PauseCard>& targets, Action& out);
// The primary button's plate: three cut hexagons, red and cyan fringes under the accent face.
void plate(ui::Painter& p, Rect r, bool lit);

// The panel for an available area of A_w x A_h points with n rows under the primary row.
struct Geometry {
  float title = 74, primary = 52, row = 40, gap = 14, pad = 28;
  float width = 0, height = 0;
  float title_size = 30, primary_text = 17;
};
Geometry geometry(float available_width, float available_height, std::uint32_t rows);

struct Button {
  Rect rect;
  Action action;
  std::string text;
  std::uint8_t look = 0;  // 0 primary, 1 normal, 2 small, 3 GPU smoke
};
// The buttons of the page shown, in drawing order, inside a screen rectangle; `tutorial` while an
// unfinished tutorial runs (SKIP STEP, LEAVE TUTORIAL).
std::vector<Button> buttons(const Inputs& in, bool tutorial, Rect screen);

// "WAVE 2/5  ·  3 TARGETS  ·  00:03:07".
std::string status_line(const game::Game& g, bool developer_page);

// The corner icons.
struct Corner {
  screens::Margins margins;
  bool touch_ui = false, overlay_hidden = false;
  std::optional<Vec2> pointer;
  bool fullscreen = false, fullscreen_offered = true;
  std::optional<std::string> toast;
  float toast_left = 0;
};
void button(ui::Context& ctx, const game::Game& g, const Corner& c);

}  // namespace kor::pause

namespace kor::ui {
// The full-screen icon at the top right (none on a TV), and the notice under it.
void fullscreen_button(Context& ctx, const pause::Corner& c);
// The icon's box, which a click on takes the window to full screen and back.
Rect fullscreen_box(Rect screen);
}  // namespace kor::ui
