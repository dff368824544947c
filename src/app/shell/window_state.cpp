// Pause and resume, the pause panel's actions, cursor capture, full screen and the options.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <ostream>

#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/net/web_host.h"
#include "app/progress/progress.h"
#include "app/screens/options.h"
#include "app/screens/tv.h"
#include "app/settings/aim.h"
#include "app/settings/dev.h"
#include "app/settings/store.h"
#include "app/settings/volume.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/shell/logger.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "app/shell/link.h"
#include "app/ui/ui.h"
#include "app/ui/scale.h"
#include "audio/audio.h"
#include "base/log.h"
#include "sim/camera/drone.h"

namespace kor::app {
namespace {

// Turns keys, panel cards and options rows into changes of the match, the window and the stored
// settings. Pausing and resuming meet in set_paused(), which flips the match's flag, resets the
// input, switches the sound and hands the cursor over through update_window(). An options action
// goes through apply_option(), which names it to telemetry first, then acts and sets the page to
// show next; drag_volume() builds Volume actions and sends them the same way. The pages are plain
// numbers: 0 the list, 1 languages, 2 graphics, 3 developer, 4 sound, 5 camera, 6 aim.
constexpr std::uint8_t kEnter = input::key::kEnter, kNumpadEnter = input::key::kNumpadEnter,
                       kEscape = input::key::kEscape;

// A run stops being open once it has a summary, even while run_active is still set, so a finished
// run can't be paused.
bool in_open_run(const game::Game& g) { return g.run_active && !g.summary.has_value(); }

// Null audio is allowed, so callers pass audio.get() unchecked.
void pause_sound(audio::Audio* audio, bool paused) {
  if (!audio) return;
  audio->set_paused(paused);
  log::debug(kTarget, "sound {}", paused ? "paused" : "on");
}

}  // namespace

std::uint8_t slider_value(float x, float track_left, float track_right) {
  // The track counts as at least 1 wide, which keeps a zero-width track from dividing by zero. A
  // drag past either end clamps to 0 or 1.
  const float t = std::clamp((x - track_left) / std::max(track_right - track_left, 1.0f), 0.0f, 1.0f);
  // Rounding happens on tenths, before the scaling to percent: on a track from 100 to 300, x = 175
  // gives t = 0.375, then 3.75, rounded to 4, so 40.
  return static_cast<std::uint8_t>(std::round(t * 10.0f) * 10.0f);
}

// Does nothing when the state already matches, so repeated calls neither log nor reset the input.
// Only pausing needs an open run; resuming works without one, and it also closes the options.
void App::set_paused(bool paused) {
  if (!game || paused == game->paused) return;
  const char* name = nullptr;
  if (paused) {
    if (!in_open_run(*game)) return;
    game->paused = true;
    dev_section_open = false;
    name = "paused";
  } else {
    game->paused = false;
    dev_section_open = false;
    options_open = false;
    name = "resumed";
  }
  log::info(kTarget, "{} at {:.3f} s of game time (rec {:.2f} s)", name, game->world.time, game->rec_clock);
  // The frame clock restarts here, so time measured from last_frame doesn't reach back before the
  // switch.
  last_frame = Clock::now();
  idle = false;
  if (window) window->request_redraw();
  // Input held across the switch is dropped in both directions, before the cursor changes hands.
  input::reset(input);
  pause_sound(audio.get(), paused);
  // Pausing passes false and so frees the cursor. Resuming captures it only for an open run played
  // without the developer overlay or touch controls.
  update_window(!paused && in_open_run(*game) && !dev_overlay && !touch_ui && !overlay.touch_controls);
}

void App::pause_on_focus_loss() {
  // With KOR_CAPTURE set, losing the focus leaves the match running.
  if (!env::text("KOR_CAPTURE")) set_paused(true);
}

// Returns true when the key was used up here. Escape resumes even with a row focused; only Enter
// gives way to the row.
bool App::pause_key(std::uint8_t key) {
  if (!game) return false;
  // Enter on a focused panel row is the row's; otherwise it resumes like Escape.
  const bool row_focused = ui && ui->keyboard_focus_ahead();
  if (game->paused && (key == kEscape || ((key == kEnter || key == kNumpadEnter) && !row_focused))) {
    set_paused(false);
    return true;
  }
  // The open-run check is repeated here because set_paused() would quietly refuse, and the key
  // would then count as used with nothing done.
  if (!game->paused && key == kEscape && in_open_run(*game)) {
    set_paused(true);
    return true;
  }
  return false;
}

// The codes are those the pause cards carry in TapTargets::PauseCard; argument matters only for 5
// (open or close the section) and 6 (1 is won, anything else lost).
void App::pause_action(std::uint8_t code, std::uint8_t argument) {
  switch (code) {
    case 0:
      set_paused(false);
      break;
    case 2:
      if (game) {
        log::info(kTarget, "quit to the title at {:.3f} s of game time", game->world.time);
        // Leaving doesn't pass through set_paused(), so the sound, input and cursor are put right
        // one by one below.
        game::leave_to_title(*game);
      }
      // The title has its sounds: the pause's silence ends with the run.
      pause_sound(audio.get(), false);
      input::reset(input);
      update_window(false);
      break;
    case 3:  // SKIP STEP: the tutorial moves on to its next lesson
      if (game) {
        telemetry::menu_event("tutorial_skip");
        if (game->run_active && game->world.tutorial) game->skip_latch = true;
      }
      // Resumes even when no tutorial is running; in that case the latch stays untouched.
      set_paused(false);
      break;
    case 4:
      (void)bug::request(bug_flow, BugSource::PauseMenu);
      break;
    case 5:
      dev_section_open = argument != 0;
      break;
    case 6:
      if (game) {
        log::info(kTarget, "developer: the run ends {} at {:.3f} s of game time", argument == 1 ? "won" : "lost",
                  game->world.time);
        // The end goes through the next tick, so the run's log replays it; nothing of it is kept.
        if (in_open_run(*game)) {
          // The event is only left pending here, so the run is still open when set_paused(false)
          // below decides on the cursor.
          game->dev_finish = true;
          game->pending_event = TickEvent{argument == 1 ? tick_event::kWin : tick_event::kLose, {}};
        }
      }
      // Cleared here as well, since set_paused() returns early when the match isn't paused.
      dev_section_open = false;
      set_paused(false);
      break;
    case 7:
      tune.look.gpu_smoke = !tune.look.gpu_smoke;
      log::info(kTarget, "developer: gpu smoke {}", tune.look.gpu_smoke ? "on" : "off");
      break;
    default:  // 1 and anything unknown: the options over the pause panel
      options_open = true;
      options_page = 0;
      break;
  }
}

// input.cursor_grabbed is the state compared against, so asking for the current state costs
// nothing.
void App::update_window(bool grab) {
  if (!window || grab == input.cursor_grabbed) return;
  if (auto done = window->set_cursor_grab(grab); !done) {
    log::warn(kTarget, "mouse capture: {}", done.error().message);
    // A refused grab leaves every flag as it was, so the next call with the same wish tries again.
    return;
  }
  grab_changed_at = Clock::now();
  window->show_cursor(!grab);
  input.cursor_grabbed = grab;
  cursor_grabbed = grab;
  // Motion gathered before the switch is thrown away; otherwise it could turn the aim as soon as
  // the cursor is captured.
  mouse_delta = {0, 0};
  log::debug(kTarget, "cursor: {}", grab ? "captured for aiming" : "free");
}

float App::ui_scale() const {
  return ui::window_scale(window ? std::optional(window->scale_factor()) : std::nullopt, env::tv().on, env::tv().zoom);
}

touch::Insets App::safe_insets() const {
  const std::optional<std::array<float, 4>>& set = env::safe_insets();
  const env::Tv& tv = env::tv();
  if (!tv.on) return set ? touch::Insets{(*set)[0], (*set)[1], (*set)[2], (*set)[3]} : touch::Insets{};
  // A desktop window reports no insets of its own. On a TV the minimums, in pixels, hold over
  // KOR_SAFE's points as well.
  std::array<float, 4> px{0, 0, 0, 0};
  // The margins are compared in pixels while KOR_SAFE is in points: at zoom 2 an inset of 10
  // points goes in as 20 pixels, and a resulting margin of 48 pixels would come back as 24 points.
  if (set)
    for (std::size_t k = 0; k < 4; ++k) px[k] = (*set)[k] * tv.zoom;
  const std::array<float, 4> m = tv::safe_margins({0, 1, 2, 3}, px);
  return {m[0] / tv.zoom, m[1] / tv.zoom, m[2] / tv.zoom, m[3] / tv.zoom};
}

// Tells whether the pointer belongs to the UI and not to the match. During play that holds only
// over the pause button; in a paused run it holds while cards are registered.
bool App::pointer_for_ui() const {
  if (!game) return false;
  const float s = ui_scale();
  // Option rows count only while the options are open, so rows left from an earlier pass don't
  // claim the pointer.
  const bool cards = !taps.pause_cards.empty() || (options_open && !taps.option_rows.empty());
  if (game->run_active && !game->paused) {
    if (!overlay.touch_controls || overlay.hud_hidden || game->summary.has_value() || !input.cursor) return false;
    const float x = (*input.cursor)[0] / s, y = (*input.cursor)[1] / s;
    // The button's centre lies 10 points in from the anchor, which is held to at least (22, 18).
    // An anchor of (0, 0) gives the centre (32, 28), so x from 10 to 54 and y from 6 to 50 hit.
    const float cx = std::max(overlay.pause_anchor[0], 22.0f) + 10.0f;
    const float cy = std::max(overlay.pause_anchor[1], 18.0f) + 10.0f;
    return std::abs(x - cx) <= 22.0f && std::abs(y - cy) <= 22.0f;
  }
  if (game->run_active) return cards;
  // With no run active, touch input gives the pointer to the UI outright; a mouse needs the paused
  // state and cards.
  return touch_ui || (game->paused && cards);
}

// Returns the reason for a failure, so the caller can show it; none means it worked or there is no
// window.
std::optional<std::string> App::toggle_fullscreen() {
  if (!window) return std::nullopt;
  const bool on = !window->is_fullscreen();
  if (auto done = window->set_fullscreen(on); !done) {
    std::string why = fmt::format("full screen: {}", done.error().message);
    log::warn(kTarget, "{}", why);
    return why;
  }
  log::info(kTarget, "full screen: {}", on ? "on" : "off");
  return std::nullopt;
}

std::string debug_text(const OptionsAction& a) {
  constexpr std::string_view kNames[] = {
      "Options", "Back",    "Stats",      "Calibrate", "Graphics",  "Quality",  "Languages", "Pick",
      "Site",    "Mail",    "Legal",      "Bug",       "Update",    "Snooze",   "Version",   "Developer",
      "DevOff",  "Camera",  "Drone",      "Aim",       "AimPick",   "PadAimPick", "PadAssist", "GpuSmoke",
      "Progress", "MechModel", "Sound",   "Volume"};
  // The kind is used as an index, so the names must keep the order of OptionKind. A new kind needs
  // its name at the same place here and in option_menu_name().
  const std::string_view name = kNames[static_cast<std::size_t>(a.kind)];
  const auto some = [](const auto& v) { return v ? fmt::format("{}", *v) : std::string("none"); };
  switch (a.kind) {
    case OptionKind::Quality: return fmt::format("{}({})", name, some(a.quality));
    case OptionKind::Pick: return fmt::format("{}({})", name, some(a.lang));
    case OptionKind::Update: return fmt::format("{}({})", name, a.flag);
    case OptionKind::Drone: return fmt::format("{}({})", name, a.value);
    case OptionKind::AimPick:
    case OptionKind::PadAimPick: return fmt::format("{}({})", name, a.flag ? 1 : 0);
    case OptionKind::Volume: return fmt::format("{}({}, {})", name, a.value, a.flag);
    default: return std::string(name);
  }
}

std::ostream& operator<<(std::ostream& out, const OptionsAction& a) { return out << debug_text(a); }

std::string option_menu_name(const OptionsAction& a, bool pad_assist_now) {
  constexpr std::string_view kNames[] = {
      "options", "back",   "stats",   "calibrate", "graphics", "quality", "languages", "pick",      "site",   "mail",
      "legal",   "bug",    "update",  "snooze",    "version",  "developer", "devoff",  "camera",    "drone",  "aim",
      "aimpick", "padaimpick", "padassist", "gpusmoke", "progress", "mechmodel", "sound", "volume"};
  switch (a.kind) {
    case OptionKind::Quality: return a.quality ? fmt::format("quality_{}", *a.quality) : "quality_auto";
    case OptionKind::Pick:
      return a.lang ? fmt::format("lang_{}", lang::table(static_cast<lang::Lang>(*a.lang)).code) : "lang_auto";
    case OptionKind::Update: return a.flag ? "update_banner" : "update";
    // The mask keeps the style within 0 to 3, so a value of 5 is named as style 1.
    case OptionKind::Drone: return fmt::format("camera_{}", camera_style::key(static_cast<CameraStyle>(a.value & 3)));
    case OptionKind::AimPick: return a.flag ? "aim_free" : "aim_lock";
    case OptionKind::PadAimPick: return a.flag ? "pad_aim_manual" : "pad_aim_lock";
    // The name tells what the action will do, so it is the opposite of the present state: assist
    // on gives "pad_assist_off".
    case OptionKind::PadAssist: return pad_assist_now ? "pad_assist_off" : "pad_assist_on";
    // Steps of a drag give an empty name; only the committed value, such as "volume_40", is named.
    case OptionKind::Volume: return a.flag ? fmt::format("volume_{}", a.value) : std::string();
    default: return std::string(kNames[static_cast<std::size_t>(a.kind)]);
  }
}

void App::apply_option(const OptionsAction& a, Clock::time_point at) {
  // The options can be open over the pause panel or at the start, each with its own flag. Unless
  // options_open is set, Options and Back act on the start's flag.
  bool& flag = options_open ? options_open : options_at_start;
  // This has to come before the switch: PadAssist flips the very state the name is made from, and
  // afterwards the name would say the reverse.
  telemetry::menu_event(option_menu_name(a, aim::pad_assist()));
  switch (a.kind) {
    case OptionKind::Options:
      flag = true;
      options_page = 0;
      break;
    case OptionKind::Back:
      // From a subpage Back returns to the list; from the list it closes the screen.
      if (options_page >= 1 && options_page <= 6) options_page = 0;
      else flag = false;
      break;
    case OptionKind::Stats:
      stats_request = true;
      break;
    case OptionKind::Calibrate:
      calibration_request = true;
      options_page = 0;
      break;
    case OptionKind::Languages: options_page = 1; break;
    case OptionKind::Graphics: options_page = 2; break;
    case OptionKind::Developer: options_page = 3; break;
    case OptionKind::Sound: options_page = 4; break;
    case OptionKind::Camera: options_page = 5; break;
    case OptionKind::Aim: options_page = 6; break;
    case OptionKind::Quality:
      quality_pick = QualityPick{a.quality};
      options_page = 0;
      break;
    case OptionKind::Pick:
      // A failed write is the store's to report; the choice holds for this run all the same.
      (void)store::write("lang", lang::set_choice(a.lang.has_value(), static_cast<lang::Lang>(a.lang.value_or(0))));
      options_page = 0;
      break;
    case OptionKind::Drone:
      camera::set_style(a.value);
      options_page = 0;
      break;
    case OptionKind::AimPick:
      aim::save(a.flag);
      options_page = 0;
      break;
    case OptionKind::PadAimPick:
      aim::set_pad_manual(a.flag);
      options_page = 0;
      break;
    // A toggle keeps its page open, unlike the picks above, which return to the list.
    case OptionKind::PadAssist:
      aim::toggle_assist();
      break;
    case OptionKind::GpuSmoke:
      tune.look.gpu_smoke = !tune.look.gpu_smoke;
      log::info(kTarget, "developer: gpu smoke {}", tune.look.gpu_smoke ? "on" : "off");
      break;
    case OptionKind::Volume: {
      const bool cue = volume::save(a.value, a.flag);
      if (audio) {
        // The new level is applied before the cue, so the player hears the cue at the volume just
        // chosen.
        audio->set_volume(volume::level());
        if (cue) {
          audio->start();
          audio->cue();
        }
      }
      break;
    }
    case OptionKind::Version:
      // Most taps end here: the developer page opens only when version_tap() returns true, which
      // it judges with the time of the tap.
      if (dev::version_tap(at)) {
        telemetry::menu_event("developer_on");
        options_page = 3;
      }
      break;
    case OptionKind::DevOff:
      dev::set_developer(false);
      options_page = 0;
      break;
    case OptionKind::MechModel:
      dev::set_mech_model(!dev::textured_mech());
      break;
    case OptionKind::Site:
      link::open(net::site_url("/"));
      break;
    case OptionKind::Mail:
      link::open(options::mail_link());
      break;
    case OptionKind::Legal:
      link::open(net::site_url("/legal"));
      break;
    case OptionKind::Progress:
      progress::dev_switch(!progress::enabled());
      break;
    case OptionKind::Bug:
      (void)bug::request(bug_flow, BugSource::Options);
      break;
    case OptionKind::Update:
      update::open_target(a.flag, link::open_detached);
      break;
    case OptionKind::Snooze:
      update::snooze();
      break;
  }
}

// Phase 0 is the press, 1 a move, and 2 or 3 ends the drag. Returns true when the slider used the
// event.
bool App::drag_volume(std::uint64_t pointer, std::uint8_t phase, float x, float y) {
  const bool ends = phase == 2 || phase == 3;
  VolumeSlider& s = volume_slider;
  if ((options_open || options_at_start) && options_page == 4 && s.valid) {
    if (phase == 0 && s.rect.contains(x, y, 0.0f)) s.drag = {true, pointer};
    // Only the pointer that began on the slider moves it. It may leave the rectangle while held,
    // as slider_value() clamps x.
    if (s.drag.held && s.drag.pointer == pointer) {
      const std::uint8_t value = slider_value(x, s.track_left, s.track_right);
      if (ends) s.drag.held = false;
      // A press or move that stays on the same step is swallowed without an action. An end goes
      // through even when unchanged, because it carries the commit: releasing at 40 sends
      // Volume(40, true).
      if (!((phase == 0 || phase == 1) && value == volume::percent())) {
        OptionsAction a;
        a.kind = OptionKind::Volume;
        a.value = value;
        a.flag = ends;
        apply_option(a);
      }
      return true;
    }
    return false;
  }
  // If the sound page closes during a drag, the end still frees the capture, but the event is left
  // to others.
  if (ends && s.drag.held && s.drag.pointer == pointer) s.drag.held = false;
  return false;
}

}  // namespace kor::app
