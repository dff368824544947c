// Window events and input routing: who gets each event, in a fixed order, the key chain of
// Escape, mouse buttons and cursor capture, and the pointer logic over the registered targets.
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/match/script.h"
#include "app/screens/tv.h"
#include "app/settings/volume.h"
#include "app/settings/switches.h"
#include "app/shell/app.h"
#include "app/telemetry/telemetry.h"
#include "app/shell/ui_input.h"
#include "app/ui/text.h"
#include "app/ui/ui.h"
#include "app/input/keys.h"
#include "audio/audio.h"
#include "base/log.h"

namespace kor::ui {
namespace {

using EventKind = platform::WindowEventKind;
constexpr std::uint8_t kTouchStarted = 0, kTouchMoved = 1, kTouchEnded = 2;

// The only keys the UI toolkit sees: editing, activation, the focus walk and Escape. Other keys
// are the game's, and their letters still reach a text field as text.
bool ui_key(std::uint8_t k) {
  switch (k) {
    case input::key::letter('A'): case input::key::letter('C'): case input::key::letter('V'): case input::key::letter('X'):
    case input::key::letter('Z'): case input::key::kBackspace: case input::key::kEnter: case input::key::kNumpadEnter: case input::key::kSpace:
    case input::key::kTab: case input::key::kDelete: case input::key::kEnd: case input::key::kHome: case input::key::kArrowDown:
    case input::key::kArrowLeft: case input::key::kArrowRight: case input::key::kArrowUp: case input::key::kEscape:
      return true;
    default:
      return false;
  }
}

// Typing the toolkit takes: not empty, and no control character (C0, DEL or C1) in it, such as
// the Tab, Return or Backspace an input method sends as text beside its key.
bool typed_text(std::string_view text) {
  if (text.empty()) return false;
  for (const char32_t c : decode_utf8(text))
    if (c <= 0x1F || (c >= 0x7F && c <= 0x9F)) return false;
  return true;
}

}  // namespace

bool on_window_event(Ui& ui, const platform::WindowEvent& event, float s) {
  bool consumed = false;
  switch (event.kind) {
    case EventKind::Key:
      if (event.key && ui_key(*event.key)) consumed = ui.on_key(*event.key, event.pressed, event.modifiers, event.at);
      break;
    case EventKind::Text:
      if (!typed_text(event.text)) return false;
      // On a TV no field takes typing: what the remote types goes to the field that asked.
      if (env::tv().on && tv::remote_type(event.text)) return true;
      consumed = ui.on_text(event.text);
      break;
    case EventKind::CursorMoved:
      ui.on_cursor(static_cast<float>(event.x) / s, static_cast<float>(event.y) / s);
      break;
    case EventKind::CursorLeft:
      ui.on_cursor_left();
      break;
    case EventKind::MouseButton:
      if (event.button != platform::MouseButton::Other)
        consumed = ui.on_button(event.button == platform::MouseButton::Left    ? 0
                                : event.button == platform::MouseButton::Right ? 1
                                                                               : 2,
                                event.pressed, event.at);
      break;
    case EventKind::Wheel:
      consumed = ui.on_wheel(static_cast<float>(event.x), static_cast<float>(event.y));
      break;
    case EventKind::Touch: {
      using P = Ui::TouchPhase;
      const P phase = event.phase == kTouchStarted ? P::Started : event.phase == kTouchMoved ? P::Moved
                      : event.phase == kTouchEnded          ? P::Ended
                                                                  : P::Cancelled;
      consumed = ui.on_touch(event.touch_id, phase, static_cast<float>(event.x) / s, static_cast<float>(event.y) / s,
                             event.at);
      break;
    }
    case EventKind::Focused:
    case EventKind::Unfocused:
      ui.on_focus(event.kind == EventKind::Focused);
      break;
    default:
      break;
  }
  return consumed;
}

void take_input(Ui& ui, float ppp, std::uint32_t width, std::uint32_t height, double dt) {
  ui.begin_frame(static_cast<float>(width) / ppp, static_cast<float>(height) / ppp, ppp, dt);
}

}  // namespace kor::ui

namespace kor::app {
namespace {

using K = platform::WindowEventKind;
namespace key = input::key;

constexpr float kCornerBox = 44.0f;
constexpr std::uint8_t kPressed = 0, kMoved = 1, kReleased = 2, kCancelled = 3;

bool is_arrow(std::uint8_t k) { return k >= key::kArrowDown && k <= key::kArrowUp; }

// A failed full-screen switch says why, for 5 s.
void toast_failure(std::optional<Toast>& toast, std::optional<std::string> failure) {
  if (failure) toast = Toast{std::move(*failure), 5.0};
}

}  // namespace

void App::window_event(platform::EventLoop& loop, const platform::WindowEvent& event) {
  // 1. Idle wake.
  if (idle && event.kind != K::RedrawRequested) {
    idle = false;
    if (window) window->request_redraw();
  }

  // 2. The unsupported-GPU screen takes every event; closing it ends the loop.
  if (unsupported) {
    if (event.kind == K::RedrawRequested) {
      gamepad_state();
      unsupported->pad_in_use = input.pad_active;
    }
    unsupported::on_window_event(*unsupported, loop, window.get(), ui.get(), event);
    return;
  }

  const float s = ui_scale();
  // 3. The full-screen corner button, 44 x 44 points at the top right; off-screen without a GPU.
  if (window && overlay.fullscreen_button) {
    const float w = gpu ? static_cast<float>(gpu->config.width) / s : -1000.0f;
    const Rect box{w - 54.0f, 6.0f, w - 54.0f + kCornerBox, 6.0f + kCornerBox};
    bool consumed = false;
    if (event.kind == K::Touch) {
      const float x = static_cast<float>(event.x) / s, y = static_cast<float>(event.y) / s;
      const bool mine = fullscreen_touch.held && fullscreen_touch.pointer == event.touch_id;
      if (event.phase == kPressed && box.contains(x, y, 0.0f) && !overlay.hud_hidden) {
        fullscreen_touch = {true, event.touch_id};
        consumed = true;
      } else if (mine && event.phase == kMoved) {
        consumed = true;
      } else if (mine && (event.phase == kReleased || event.phase == kCancelled)) {
        fullscreen_touch.held = false;
        if (event.phase == kReleased) toast_failure(toast, toggle_fullscreen());
        consumed = true;
      }
    } else if (event.kind == K::MouseButton && event.button == platform::MouseButton::Left) {
      if (event.pressed && input.cursor && !overlay.hud_hidden &&
          box.contains((*input.cursor)[0] / s, (*input.cursor)[1] / s, 0.0f)) {
        fullscreen_mouse = true;
        toast_failure(toast, toggle_fullscreen());
        consumed = true;
      } else if (!event.pressed && fullscreen_mouse) {
        fullscreen_mouse = false;
        consumed = true;
      }
    } else if (event.kind == K::Key && event.pressed && !event.repeat && event.key == key::letter('F') &&
               !dev_overlay && !bug_flow.form_up()) {
      // The key goes on through the stages. While the bug form is up it is the form's alone: an
      // F typed there is a letter.
      toast_failure(toast, toggle_fullscreen());
    }
    if (consumed) return;
  }

  // 4. A touch put down is the input in use, whether it lands on the toolkit or the game.
  if (event.kind == K::Touch && event.phase == kPressed) {
    telemetry::input_probe("touch");
    input.touch_used = true;
    input.pad_active = false;
  }

  // 5. A key, the wheel or a mouse press means the pad is not the input in use; a TV's remote
  // comes as keys.
  if (event.kind == K::Key && event.pressed && !event.repeat)
    telemetry::input_probe(env::tv().on ? "remote" : "keyboard");
  else if ((event.kind == K::MouseButton && event.pressed) || event.kind == K::Wheel)
    telemetry::input_probe("mouse");
  if (!env::tv().on && ((event.kind == K::Key && event.pressed) || event.kind == K::Wheel ||
                        (event.kind == K::MouseButton && event.pressed)))
    input.pad_active = false;

  // 6. Touches in play skip the toolkit.
  bool skip_ui = false;
  if (event.kind == K::Touch) {
    const bool in_play = game && game->run_active && !game->summary.has_value() && !game->paused && !dev_overlay;
    if (in_play) skip_ui = true;
    else if (event.phase == kReleased || event.phase == kCancelled) input::touch_remove(input, event.touch_id);
  }

  // 7. While the bug form is up, keys, typing, the pointer and touches are the form's alone.
  if (bug_flow.form_up() && ui &&
      (event.kind == K::Key || event.kind == K::Text || event.kind == K::CursorMoved || event.kind == K::Wheel ||
       event.kind == K::MouseButton || event.kind == K::Touch)) {
    if (event.kind == K::CursorMoved) input.cursor = input::Point{static_cast<float>(event.x), static_cast<float>(event.y)};
    // A TV's remote walks the form with its arrows as a pad does, by Tab (up and left back):
    // its fields take no typing there, so the arrows have no caret to move.
    if (event.kind == K::Key && event.key && is_arrow(*event.key) && env::tv().on) {
      const bool back = *event.key == key::kArrowUp || *event.key == key::kArrowLeft;
      (void)ui->on_key(key::kTab, event.pressed, back ? 1 : 0);
      return;
    }
    (void)ui::on_window_event(*ui, event, s);
    return;
  }

  // A choosing key held since before the screen showed chooses nothing on it.
  if (held_from_before(event)) return;

  // 8. The UI toolkit.
  if (!skip_ui && ui) {
    const bool consumed = ui::on_window_event(*ui, event, s);
    if (consumed) return;
  }

  // 9. The App's own handling.
  switch (event.kind) {
    case K::Resized:
      if (gpu) surface_size();
      break;
    case K::CloseRequested:
      save_state();
      loop.exit();
      break;
    case K::Focused:
      telemetry::on_shown();
      break;
    case K::Unfocused:
      input::reset(input);
      choosing.down = choosing.stale = 0;  // their releases go elsewhere
      update_window(false);
      pause_on_focus_loss();
      telemetry::on_hidden();
      break;
    case K::Key:
      key_chain(event, loop);
      break;
    case K::CursorMoved:
      input.cursor = input::Point{static_cast<float>(event.x), static_cast<float>(event.y)};
      if (volume_slider.drag.held && volume_slider.drag.pointer == kMousePointer)
        pointer_logic(kMousePointer, kMoved, static_cast<float>(event.x) / s, static_cast<float>(event.y) / s,
                      false);
      break;
    case K::CursorLeft:
      input.cursor.reset();
      break;
    case K::MouseButton:
      mouse_button(event);
      break;
    case K::Touch:
      if (calibration) {  // a tap cancels a running calibration, as a click does
        if (event.phase == kReleased) calibration_skip = true;
        input::touch_remove(input, event.touch_id);
        break;
      }
      pointer_logic(event.touch_id, event.phase, static_cast<float>(event.x) / s, static_cast<float>(event.y) / s,
                    true, event.at.value_or(Clock::now()));
      break;
    case K::RedrawRequested:
      frame();
      if (capture::stop_requested()) loop.exit();  // a finished or failed scripted run
      if (window && !idle && !pacer::wait_deadline(pacer, Clock::now())) window->request_redraw();
      break;
    default:
      break;
  }
}

std::uint64_t App::screen_shown() const {
  std::uint64_t s = options_page;
  std::uint32_t at = 8;
  const auto add = [&](bool on) { s |= static_cast<std::uint64_t>(on) << at++; };
  add(options_open);
  add(options_at_start);
  add(consent.has_value());
  add(onboard_screen.has_value());
  add(calibration != nullptr);
  add(video_export || pending_video);
  add(bug_flow.form_up());
  if (game) {
    add(game->run_active);
    add(game->paused);
    add(game->summary.has_value());
    add(game->summary && game->end_delay <= 0.0f);
    add(game->reel.has_value());
    add(game->contracts_open);
    add(game->garage_open);
  }
  return s;
}

void App::note_screen() {
  const std::uint64_t now = screen_shown();
  if (now == choosing.screen) return;
  choosing.screen = now;
  choosing.stale |= choosing.down;
}

bool App::held_from_before(const platform::WindowEvent& event) {
  if (event.kind != K::Key || !event.key) return false;
  const std::uint8_t bit = *event.key == key::kEnter         ? 1
                           : *event.key == key::kNumpadEnter ? 2
                           : *event.key == key::kSpace       ? 4
                                                             : 0;
  if (bit == 0) return false;
  // The screen may have moved on since the last frame, by this key's own press (a skipped reel).
  note_screen();
  if (!event.pressed) {
    choosing.down &= static_cast<std::uint8_t>(~bit);
    choosing.stale &= static_cast<std::uint8_t>(~bit);
    return false;
  }
  // Pressed before a run's end screen showed (to skip a reel that ended by itself, say): meant
  // for what was there. So is a press handed over before the frame after the end screen's first,
  // whatever its stamp. A repeat of a key not seen going down was held before the window knew.
  const bool early = end_screen_new || (event.at && end_screen_since && *event.at < *end_screen_since);
  if (early || (event.repeat && (choosing.down & bit) == 0)) choosing.stale |= bit;
  else if (!event.repeat) choosing.stale &= static_cast<std::uint8_t>(~bit);
  choosing.down |= bit;
  return (choosing.stale & bit) != 0;
}

void App::key_chain(const platform::WindowEvent& event, platform::EventLoop& loop) {
  if (!event.key) return;  // no known physical position
  const std::uint8_t k = *event.key;
  const bool escape = event.pressed && k == key::kEscape;
  if (calibration && escape) {  // cancels a running calibration, and nothing else happens
    calibration_skip = true;
    return;
  }

  // 1. Escape closes the first thing open; its repeats close too.
  if (escape && close_first_open()) return;
  // A held Escape's repeats go no further: they neither pause, skip nor quit.
  if (escape && event.repeat) return;
  // 2. Arrows step the volume on the sound page.
  if (event.pressed && is_arrow(k) && (options_open || options_at_start) && options_page == 4) {
    const bool up = k == key::kArrowRight || k == key::kArrowUp;
    const std::uint8_t value = volume::step(up);
    if (value != volume::percent()) {
      OptionsAction a;
      a.kind = OptionKind::Volume;
      a.value = value;
      a.flag = true;
      apply_option(a);
    }
    return;
  }
  // 3. Escape while a replay plays skips it; the run's debrief follows.
  if (escape && game && game->reel) {
    game::skip_replay(*game, true);
    return;
  }
  // Escape once a run has ended goes the screen's way back: past the sign-off to the reel or
  // the debrief, from a debrief to the title or the contracts. It never quits from there.
  if (escape && game && game->run_active && game->summary && !game->paused) {
    if (game::back(*game)) input::reset(input);
    return;
  }
  // The other keys of a replay's shots.
  if (event.pressed && !event.repeat && reel_key(k)) return;
  // 4. The pause key.
  if (event.pressed && !event.repeat && pause_key(k)) return;
  // 5. Escape with nothing else to close: free the cursor, else quit.
  if (escape) {
    if (input.cursor_grabbed) {
      update_window(false);
      toast = Toast{std::string(lang::t("Click: resume aiming")), 3.0};
      return;
    }
    save_state();
    loop.exit();
    return;
  }
  // Tab opens and closes the settings window in play; in the menus it walks the focus.
  if (event.pressed && !event.repeat && k == key::kTab &&
      (dev_overlay || (game && game->run_active && !game->paused && !game->summary.has_value()))) {
    dev_overlay = !dev_overlay;
    return;
  }
  // H hides the overlay for a clean view of the world (and shows it again), in play or not.
  if (event.pressed && !event.repeat && k == key::letter('H')) overlay.hud_hidden = !overlay.hud_hidden;
  // 6. Record the key.
  input::key_state(input, k, event.pressed ? input::KeyState::Pressed : input::KeyState::Released);
}

bool App::close_first_open() {
  if (consent) {  // closed without an answer, and no run follows
    consent.reset();
  } else if (onboard_screen) {  // the new pilot's question, unanswered: asked again at the next START
    onboard_screen.reset();
  } else if (options_page >= 1 && options_page <= 6) {
    options_page = 0;
  } else if (options_open) {
    options_open = false;
  } else if (options_at_start) {
    options_at_start = false;
  } else if (game && game->garage_open) {  // as the garage's BACK, on either page
    game->garage_open = false;
  } else if (game && game->contracts_open && !game->run_active) {
    game->contracts_open = false;
  } else {
    return false;
  }
  return true;
}

void App::mouse_button(const platform::WindowEvent& event) {
  const bool left = event.button == platform::MouseButton::Left;
  if (calibration && left && event.pressed) {  // a click cancels a running calibration
    calibration_skip = true;
    return;
  }
  const float s = ui_scale();
  if (left && !input.cursor_grabbed && pointer_for_ui()) {
    if (!event.pressed) input.mouse_buttons[0] = false;
    if (input.cursor)
      pointer_logic(kMousePointer, event.pressed ? kPressed : kReleased, (*input.cursor)[0] / s,
                    (*input.cursor)[1] / s, false, event.at.value_or(Clock::now()));
    return;
  }
  if (event.pressed && !input.cursor_grabbed && game && game->run_active && !game->summary.has_value() && !game->paused &&
      !dev_overlay && !touch_ui && !input.touch_used)
    update_window(true);
  const int slot = event.button == platform::MouseButton::Left     ? 0
                   : event.button == platform::MouseButton::Middle ? 1
                   : event.button == platform::MouseButton::Right  ? 2
                                                                   : -1;
  if (slot < 0) return;
  input.mouse_buttons[static_cast<std::size_t>(slot)] = event.pressed;
  // A click that goes up again before the next frame still counts there.
  if (event.pressed) input.mouse_pressed[static_cast<std::size_t>(slot)] = true;
}

void App::pointer_logic(std::uint64_t pointer, std::uint8_t phase, float x, float y, bool touch,
                        Clock::time_point at) {
  const bool released = phase == kReleased;
  // 0. The consent question covers the title from its first frame: its cards, in touch mode tap
  // targets rather than toolkit regions, are all a tap or a click may reach, even before they
  // are laid out (a TV lays out none).
  if (consent && !(game && game->run_active)) {
    if (released)
      if (const std::optional<std::uint8_t> level = consent::tapped(*consent, x, y)) consent_results(*level);
    return;
  }
  // 1. A paused match: the options or the pause cards.
  if (game && game->paused) {
    if (touch) input::touch_remove(input, pointer);
    if (options_open || options_at_start) {
      if (!drag_volume(pointer, phase, x, y) && released) {
        for (const auto& row : taps.option_rows)
          if (row.rect.contains(x, y, 8.0f)) {
            apply_option(row.action, at);
            break;
          }
      }
      return;
    }
    if (phase == kPressed) {
      pause_press = {true, pointer};
    } else if ((released || phase == kCancelled) && pause_press.held && pause_press.pointer == pointer) {
      pause_press.held = false;
      if (released)
        for (const auto& card : taps.pause_cards)
          if (card.rect.contains(x, y, 8.0f)) {
            pause_action(card.code, card.argument);
            break;
          }
    }
    return;
  }
  // 2. The pause button of the touch controls.
  if (phase == kPressed && game && game->run_active && !game->summary.has_value() && overlay.touch_controls &&
      !overlay.hud_hidden) {
    const float cx = std::max(overlay.pause_anchor[0], 22.0f) + 10.0f;
    const float cy = std::max(overlay.pause_anchor[1], 18.0f) + 10.0f;
    if (std::abs(x - cx) <= 22.0f && std::abs(y - cy) <= 22.0f) {
      set_paused(true);
      return;
    }
  }
  // 3. The touch controls.
  if (touch) {
    const float s = ui_scale();
    const float w = gpu ? static_cast<float>(gpu->config.width) / s : 1.0f;
    const float h = gpu ? static_cast<float>(gpu->config.height) / s : 1.0f;
    input::touch_event(input, pointer, static_cast<input::Phase>(phase), x, y, touch::layout(w, h, safe_insets()));
  }
  // 5. The new pilot's card covers the title: a release on one of its cards chooses it, and
  // nothing behind it takes the pointer.
  if (onboard_screen && !(game && game->run_active)) {
    if (released)
      for (const auto& card : onboard_screen->targets)
        if (card.rect.grown(6.0f).contains({x, y})) {
          onboard_choice(card.card);
          break;
        }
    input.touches.clear();
    return;
  }
  // 6.1 The tutorial's skip card.
  if (overlay.skip_card && game && game->run_active && game->world.tutorial && !game->paused &&
      overlay.skip_card->contains(x, y, 6.0f)) {
    if (released) {
      telemetry::menu_event("tutorial_skip_card");
      game->skip_latch = true;
    }
    return;
  }
  // 6.2 The volume slider.
  if (drag_volume(pointer, phase, x, y) || !game) return;
  // 6.3 Map tiles.
  std::optional<std::uint8_t> tile;
  for (const auto& t : taps.map_tiles)
    if (t.rect.contains(x, y, 8.0f)) {
      tile = t.map;
      break;
    }
  // 6.4 Option rows.
  for (const auto& row : taps.option_rows)
    if (row.rect.contains(x, y, 8.0f)) {
      if (released && !game->run_active) {
        apply_option(row.action, at);
        input.touches.clear();
      }
      return;
    }
  if (game->run_active) return;
  // 6.7 The start-up options screen keeps no touches.
  if (options_at_start) {
    input.touches.clear();
    return;
  }
  // The contract list and the garage stand in the title's place: a tap beside their buttons
  // starts nothing.
  if (game->contracts_open || game->garage_open) {
    input.touches.clear();
    return;
  }
  // 6.6 A release on the title picks the tile under it, or anywhere else starts the run.
  if (!released) return;
  if (tile) {
    game::pick_map(*game, *tile);
    if (*tile != 255) tune.map = static_cast<Map>(*tile);
  } else if (!consent::env_override(consent)) {  // KOR_CONSENT asks first, as for START
    title_start();
  }
  input.touches.clear();
}

}  // namespace kor::app
