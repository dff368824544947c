// Pads into the input record and the menus.
#include "app/shell/pads.h"

#include <algorithm>

#include "app/match/game.h"
#include "app/settings/aim.h"
#include "app/settings/switches.h"
#include "app/screens/title.h"
#include "app/screens/tv.h"
#include "app/shell/app.h"
#include "app/export/export.h"
#include "app/telemetry/telemetry.h"
#include "app/ui/ui.h"
#include "base/log.h"
#include "platform/gamepad.h"

namespace kor::gamepad {
namespace {

RawPad raw_of(const platform::PadReading& r) {
  RawPad p;
  p.name = r.name;
  p.vendor = r.vendor;
  p.dpad_up = r.dpad_up;
  p.dpad_down = r.dpad_down;
  p.dpad_left = r.dpad_left;
  p.dpad_right = r.dpad_right;
  p.left_x = r.left_x;
  p.left_y = r.left_y;
  p.right_x = r.right_x;
  p.right_y = r.right_y;
  p.left_trigger_value = r.left_trigger;
  p.right_trigger_value = r.right_trigger;
  p.south = r.south;
  p.east = r.east;
  p.west = r.west;
  p.north = r.north;
  p.left_shoulder = r.left_shoulder;
  p.right_shoulder = r.right_shoulder;
  p.start = r.start;
  return p;
}

}  // namespace

std::optional<std::vector<PadState>> backend_start() {
  std::optional<std::vector<platform::PadReading>> polled = platform::poll_pads();
  if (!polled) return std::nullopt;
  std::vector<PadState> pads;
  pads.reserve(polled->size());
  for (const auto& r : *polled) pads.push_back(pad_state(raw_of(r)));
  return pads;
}

std::vector<PadState> update() {
  std::vector<PadState> pads = backend_start().value_or(std::vector<PadState>{});
  if (const std::optional<std::string>& test_pad = kor::env::pad()) {
    const auto family = env::text("KOR_PAD_FAMILY");
    // Checked once: the pretend pad is polled every frame.
    static const bool checked = [&] {
      if (family && *family != "ps" && *family != "playstation" && *family != "switch" && *family != "nintendo" &&
          *family != "xbox")
        log::bad_switch("kor_app::input", "KOR_PAD_FAMILY", *family, "is not ps or switch; the Xbox glyphs");
      const std::vector<float> stick = env::collect_numbers(*test_pad);
      const auto pieces = static_cast<std::size_t>(std::count(test_pad->begin(), test_pad->end(), ',')) + 1;
      if (*test_pad != "used" && (stick.size() != pieces || pieces > 2))
        log::bad_switch("kor_app::input", "KOR_PAD", *test_pad,
                        "is not used or x,y; a pad whose stick rests where a number does not read");
      return true;
    }();
    (void)checked;
    pads.push_back(virtual_pad(*test_pad, family ? std::optional<std::string_view>(*family) : std::nullopt));
  }
  return pads;
}

void backend_poll(float strength, std::uint32_t duration_ms) {
  const auto r = rumble_of(strength, duration_ms);
  platform::rumble_pads(r ? r->magnitude : 0, r ? r->ticks : 0);
}

}  // namespace kor::gamepad

namespace kor::app {

void App::gamepad_state() {
  std::vector<gamepad::PadState> list;
  if (pending_pads) {
    list = std::move(*pending_pads);
    pending_pads.reset();
  } else {
    list = gamepad::update();
  }
  if (list.empty() && !pads.had_pads) return;

  const Clock::time_point now = Clock::now();
  const float dt = pads_called_at ? std::min(std::chrono::duration<float>(now - *pads_called_at).count(), 0.25f)
                                  : 1.0f / 60.0f;
  pads_called_at = now;
  pads.manual_aim = aim::pad_manual();
  // A paused run is not played: the pad walks the pause panel.
  const bool playing = game && game->run_active && !game->summary.has_value() && !game->paused;
  const bool was_used = pads.pad_used;
  const gamepad::Mapped mapped = gamepad::map_pads(pads, list, dt, playing);
  if (pads.pad_used) input.pad_active = true;
  // The pad is the input in use when it is touched after a time without it, not when it appears.
  if (pads.pad_used && !was_used) telemetry::input_probe("gamepad");
  if (!mapped.actions) {
    input.pad_active = false;
    input.pad.reset();
  } else {
    // A frame that stops at its gates after the poll reads no record: the presses in it wait for
    // the frame that does.
    input.pad = pad_unread && input.pad ? gamepad::keep_presses(*input.pad, *mapped.actions) : *mapped.actions;
    pad_unread = true;
    input.pad_connected = std::any_of(list.begin(), list.end(), [](const auto& p) { return p.connected != 0; });
  }
  // A text on its way from the remote to a field: until the field has it, the pad neither plays
  // nor walks the menus (its presses are kept as seen, so none acts later).
  if (tv::thread_state().text) {
    input.pad.reset();
    return;
  }

  for (const gamepad::MenuCode code : mapped.codes) {
    using gamepad::MenuCode;
    if (code == MenuCode::Start) {
      // Back: a pairing code first, then the options (a page back to their main page), then the
      // pause overlay, a running export, else pause the run.
      if (tv::link_shown()) tv::clear_link();
      else if ((options_open || options_at_start) && options_page >= 1 && options_page <= 6) options_page = 0;
      else if (options_open) options_open = false;
      else if (options_at_start) options_at_start = false;
      else if (video_export && video::active(video_export->phase)) video::cancel(*video_export);
      else if (game && game::back(*game)) {
        // Back at a run's end: the reel skipped, or the debrief left for the title.
      }
      else if (game && game->paused) set_paused(false);
      else if (game && game->run_active && !game->summary.has_value()) set_paused(true);
      input::reset(input);
      continue;
    }
    // Left and right step a replay on screen through its highlights.
    if (game && game->reel && (code == MenuCode::Left || code == MenuCode::Right)) {
      if (code == MenuCode::Left) game::reel_previous(*game);
      else game::reel_next(*game);
      continue;
    }
    if (!ui) continue;
    // A window of the toolkit's own (a form, the settings) walks its fields in order: down and
    // right are Tab, up and left Shift+Tab.
    if (code != MenuCode::Confirm && ui->window_shown()) {
      const std::uint16_t shift = code == MenuCode::Up || code == MenuCode::Left ? 1 : 0;
      ui->on_key(input::key::kTab, true, shift);
      ui->on_key(input::key::kTab, false, shift);
      continue;
    }
    // Confirm with nothing focused is the game's Enter: it goes on from a debrief or starts. Over
    // a window of the toolkit's own it is the window's alone.
    if (code == MenuCode::Confirm && !ui->keyboard_focus_ahead() && !ui->window_shown())
      input.pressed.push_back(input::key::kEnter);
    // On the title a direction moves along its grid of map cells, START and OPTIONS; a card
    // in front of the title keeps its directions.
    if (code != MenuCode::Confirm && !ui->context().focus_held()) {
      const auto grid = title::grid_state(ui->context());
      const auto focused = ui->context().focused_id();
      static constexpr std::uint8_t kDirection[4] = {3, 0, 1, 2};  // up, down, left, right
      if (grid && !focused) {
        ui->context().request_focus(grid->start);
        continue;
      }
      if (grid && focused) {
        if (const auto next = title::grid_step(*grid, *focused, kDirection[static_cast<std::uint8_t>(code)])) {
          ui->context().request_focus(*next);
          continue;
        }
      }
    }
    const std::uint8_t key = code == MenuCode::Up      ? input::key::kArrowUp
                             : code == MenuCode::Down  ? input::key::kArrowDown
                             : code == MenuCode::Left  ? input::key::kArrowLeft
                             : code == MenuCode::Right ? input::key::kArrowRight
                                                       : input::key::kEnter;
    ui->on_key(key, true, 0);
    ui->on_key(key, false, 0);
  }
}

}  // namespace kor::app
