#pragma once
// The in-game overlay, styled as a camcorder viewfinder: corner brackets of the safe frame, a
// blinking REC with its timecode, a battery gauge, the camera's position, the centre cross, the
// counter and alert lines, the co-pilot's caption, the status lines under the player's mech, the
// part brackets and the reticle. It reads the `Game` once a frame and never changes it; every
// shape goes through one painter on the background layer "osd".
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/hud/hud_input.h"
#include "app/ui/geometry.h"

namespace kor::ui {
class Context;
class Painter;
class TextureRegistry;
}
namespace kor::game {
struct Game;
}
namespace kor::app {
class App;
}

namespace kor::hud {

// The whole overlay of one frame, on the "osd" layer of the context. `width` and `height` are the
// frame's physical pixels, `scale` its pixels per UI point.
void draw(ui::Context& ctx, const game::Game& g, HudInput& in, std::uint32_t width, std::uint32_t height,
          float scale);
// The same on any painter: `screen` is the screen in UI points, `input_time` the toolkit's clock;
// the minimap's relief goes into `textures` (none: the minimap draws without it).
void paint(ui::Painter& p, ui::Rect screen, double input_time, const game::Game& g, HudInput& in,
           std::uint32_t width, std::uint32_t height, float scale, ui::TextureRegistry* textures = nullptr);

// The UI pass's HUD step: fills the App's HUD record from the game and the shell, draws the HUD
// while a game exists, and hands the tutorial's skip card back to the App's overlay.
void draw_for(app::App& app);

// The touch input's tap targets after the UI pass: the visible enemies at their label points and
// the edge darts the HUD drew, unless the player aims by hand. `ppp` is pixels a point.
void tap_targets(app::App& app, std::uint32_t width, std::uint32_t height, float ppp);

// "hh:mm:ss:ff" of the REC clock at 30 frames a second.
std::string timecode(double clock);

// Where the status rows may stand: inside `frame`, clear of the HUD's texts and panels.
struct StatusRoom {
  std::optional<ui::Rect> frame;
  std::vector<ui::Rect> keep_off;
};
// The anchor of a stack of rows, `rows` their rects around it: kept inside the frame from top to
// bottom, then moved the least that takes every row off every rect to keep off, while the stack
// stays inside; up or down, and sideways no more than 48 points. With no such place, the nearest
// clear one inside the frame however far aside; unmoved when nothing is clear.
ui::Vec2 status_anchor(ui::Vec2 anchor, std::span<const ui::Rect> rows, const StatusRoom& room);

// Where the rows under the player's mech hang this frame: the anchor moved by `status_anchor`,
// and the rects the rows cover there. None when the player is dead or off the screen.
struct StatusRows {
  ui::Vec2 anchor;
  std::vector<ui::Rect> rects;
};
std::optional<StatusRows> status_rows(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height,
                                      float scale, float text_size, const StatusRoom& room = {});

// The player-centred layer: the condition, jet, stealth and wind rows under the player's mech,
// the kick prompt, the lock-on warning and the tethered banner. `banner_row` is the y that the
// alert lines keep for the lock-on banner. The rows stand where `status_rows` put them (found
// first, so that what goes under them can be painted before them).
void status_lines(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale,
                  float text_size, float banner_row, const std::optional<StatusRows>& rows);

}  // namespace kor::hud
