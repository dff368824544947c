#pragma once
// The options screen: one framed panel with the main page (a row per setting, the contact block
// and the version row) and the pages LANGUAGE, GRAPHICS, DEVELOPER, SOUND, CAMERA and AIM. It is
// drawn by the title while its options are open and by the pause options panel over a paused
// run. Immediate: it paints the page it is given and records the action of the button pressed;
// the frame applies it (App::apply_option), which is also where the page changes.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/collector.h"
#include "app/shell/link.h"
#include "app/screens/common.h"

namespace kor::options {

using screens::Rect;

inline constexpr std::uint8_t kMain = 0, kLanguage = 1, kGraphics = 2, kDeveloper = 3, kSound = 4, kCamera = 5,
                              kAim = 6;

// What the frame tells the screen each frame.
struct Context {
  bool manual = false;            // the quality was chosen by hand
  std::uint64_t manual_preset = 0;
  std::string quality_line;       // "{name} · {fps} FPS · {how}"
  std::string auto_line;          // "This device’s: {quality}" or "Calibrated: {quality}"
  bool gpu_smoke = false;
  bool smoke_hidden = false;      // the quality in force draws no smoke
};

// The settings shown, read from their owners by the frame.
struct View {
  std::uint8_t page = kMain;      // above 6 shows the main page
  std::uint8_t volume = 100;
  std::uint8_t camera_style = 2;
  bool aim_free = false, pad_manual = false, pad_assist = true;
  bool pad_connected = false;
  std::uint8_t pad_family = 0;    // 0 none, 1..4
  bool tv = false;
  bool developer = false, progress = false, textured_mech = false;
  std::uint8_t language = 0;      // lang::Lang
  bool language_chosen = false;   // an explicit choice over the system's
  std::string system_language;    // the native name the system's preferred languages give
  std::vector<std::uint8_t> menu_languages;
  bool update_available = false;
  bool update_checked = false;  // no "Up to date" before a check said so
  std::uint64_t update_build = 0;
};

// The panel's numbers for a content rectangle of W x H points.
struct Geometry {
  bool compact = false, narrow = false;
  float panel_width = 0, header = 0, row_height = 0, pad = 0, inner_width = 0, button_width = 0;
  float contact_block = 0, strip = 0;
  bool contact_row = false;  // a short screen: the contact block is one row, its text left out
  std::uint32_t columns = 1, rows = 0;  // sub-page grid, and the page's rows (main: with VERSION)
  float card_height = 0, pitch = 0, content_pad = 0;
  float panel_height = 0;
  float logo = 0;       // the logo's size above the panel, 0 for none
  float panel_top = 0;  // from the content rectangle's top
};

struct Layout {
  float width = 0, height = 0;
  bool tv = false, touch_mode = false, from_pause = false;
  bool pad_connected = false, developer = false;
  std::uint8_t page = kMain;
  std::size_t languages = 0;     // the language page's grid items
  float contact_text_height = 0; // the contact text as laid out at the geometry's wrap width
};
Geometry geometry(const Layout& in);
// Whether the main page shows the AIM row.
bool aim_row_shown(bool touch_mode, bool tv, bool pad_connected);
// The wrap width of the contact text.
float contact_wrap(const Geometry& g);

// The arrows over the panel's buttons, which it lays out in rows (buttons whose heights overlap
// by half the smaller one's share a row): Down and Up go to the next or the previous row's
// button nearest across, Left and Right along the row; the first and last rows and a row's ends
// keep the focus where it is. None for a region that is not among the buttons.
std::optional<ui::Id> row_step(std::span<const std::pair<ui::Id, Rect>> buttons, ui::Id from, std::uint8_t direction);

// The slider's level for a pointer at x over the track: steps of 10.
std::uint8_t volume_from_x(float left, float right, float x);

struct Frame {
  Rect screen, content;
  bool touch_mode = false;
  double time = 0;
  bool from_pause = false;
  screens::Lights lights;
};
void screen(ui::Context& ctx, ui::Painter& p, const Frame& frame, const Context& context, const View& view,
            screens::Collector& out);
// For a frame in which a screen stands in the open options' place (a calibration started from
// them): when they come back, the focus is back on the button it was on.
void stand_aside(ui::Context& ctx);

// The sensing part of the SOUND page's slider over `hit`: `active` while the primary button is
// held since it went down on it; a drag records the level under the pointer as it changes, a
// click or the drag's end records it as final.
void volume_slider(ui::Context& ctx, Rect hit, float track_left, float track_right, bool& active,
                   std::uint8_t level, std::optional<app::OptionsAction>& action);

// The options' mail link; the site's pages are net::site_url's.
using link::kContactAddress;  // one address for the options, the mail link and the crash dialog
std::string mail_link();

}  // namespace kor::options

namespace kor::pause {
// The options over a paused run: their own layer over the pause screen.
screens::Collector options_panel(ui::Context& ctx, bool touch_mode, screens::Margins margins,
                                 const options::Context& context, const options::View& view, screens::Lights lights);
}  // namespace kor::pause
