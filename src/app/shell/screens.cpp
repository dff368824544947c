// The frame's side of the UI pass: what the screens are shown (the options' texts, the settings
// they display, the frame's UI record) and what becomes of their choices after the pass.
#include <algorithm>
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "app/hud/hud.h"
#include "app/hud/training_complete.h"
#include "app/lang/choice.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/perf/calibrate.h"
#include "app/perf/quality.h"
#include "app/progress/progress.h"
#include "app/screens/pass.h"
#include "app/settings/aim.h"
#include "app/settings/dev.h"
#include "app/settings/look_text.h"
#include "app/settings/switches.h"
#include "app/settings/volume.h"
#include "app/screens/calibration_screen.h"
#include "app/shell/app.h"
#include "app/telemetry/consent_screen.h"
#include "app/telemetry/telemetry.h"
#include "app/telemetry/update.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "audio/audio.h"
#include "platform/gamepad.h"

namespace kor::app {

// Builds the quality line and the device line for the options. The name comes from the first
// source that applies: the manual level, the calibrated pick, the preset matching the current
// look, then CUSTOM.
App::OptionsTexts App::options_texts() const {
  OptionsTexts out;
  const bool calibrated = calibration_applies();
  const auto order = static_cast<quality::Order>(screen);
  std::string label;
  if (calibrated) {
    // The pick depends on the target rate, the battery state and the screen order, so the label
    // can change without a new calibration. tune.calib is dereferenced here, so
    // calibration_applies() may hold only while it has a value.
    const quality::Pick p = quality::pick_for_fps(*tune.calib, target_fps, on_battery, order);
    label = quality::level_label(p.level, p.factor, order);
  }
  std::string name;
  std::string_view how;
  if (tune.manual) {
    name = std::string(quality::name(*tune.manual));
    how = "chosen";
  } else {
    if (calibrated) name = label;
    else if (const auto preset = render::Look::preset_index(tune.look)) name = std::string(quality::name(*preset));
    else name = std::string(lang::t("CUSTOM"));
    how = calibrated ? "calibrated" : "default";
  }
  // Turns seconds per frame into a rate, using the display's period while no pace is set: a period
  // of 0.02 s shows as 50 FPS.
  const double held = 1.0 / (pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period);
  out.quality = lang::fill(lang::t("{name} · {fps} FPS · {how}"),
                           {{"name", name}, {"fps", fmt::format("{:.0f}", held)}, {"how", lang::t(how)}});
  if (calibrated) {
    out.device = lang::fill(lang::t("Calibrated: {quality}"), {{"quality", label}});
  } else {
    // Only a start preset below 3 is named as such. Preset 1 stays 1, while a missing preset, a
    // missing GPU or a value of 3 and up all give the name of level 3.
    const auto tier = gpu ? gpu->profile.start_preset : std::nullopt;
    out.device = lang::fill(lang::t("This device’s: {quality}"),
                            {{"quality", quality::name(tier && *tier < 3 ? *tier : 3)}});
  }
  out.automatic = !tune.manual;
  // Zero here also stands for "no manual level", so readers must look at `automatic` before
  // trusting it.
  out.level = tune.manual.value_or(0);
  out.msaa = tune.look.msaa > 1;
  out.lite = tune.look.lite;
  return out;
}

// Joins the held rate with optional parts for battery and calibration, each bringing its own
// leading separator, so a part left out leaves no gap in the line.
std::string App::frame_stats_text() const {
  const double held = 1.0 / (pacer.pace_period > 0 ? pacer.pace_period : pacer.display_period);
  std::string out = lang::fill(lang::t("{fps} fps held"), {{"fps", fmt::format("{:.0f}", held)}});
  if (on_battery) out += lang::t(" · on battery");
  if (calibration_applies()) {
    std::string ms;
    // The slash goes before each cost except the first: costs of 4.2 and 6 become "4.2/6.0".
    for (const float c : tune.calib->costs) ms += (ms.empty() ? "" : "/") + fmt::format("{:.1f}", c);
    out += lang::fill(lang::t(" · calibration: {ms}"), {{"ms", ms}});
  }
  return out;
}

// Zero means no connected pad or no known family. Real families are shifted up by one so the
// enumerator with value 0 stays distinct: value 2 is returned as 3.
std::uint8_t App::pad_family() const {
  if (!input.pad_connected || !pads.family_in_use) return 0;
  return static_cast<std::uint8_t>(1 + static_cast<std::uint8_t>(*pads.family_in_use));
}

// Collects the options' current values from several modules into one snapshot for the pass.
// Nothing is changed here; choices come back in UiActions and take effect in apply_ui_actions.
options::View App::options_view() const {
  options::View v;
  v.page = options_page;
  v.volume = volume::percent();
  v.camera_style = camera::style();
  v.aim_free = aim::is_free();
  v.pad_manual = aim::pad_manual();
  v.pad_assist = aim::pad_assist();
  v.pad_connected = input.pad_connected;
  v.pad_family = pad_family();
  v.tv = env::tv().on;
  v.developer = dev::developer();
  v.textured_mech = dev::textured_mech();
  v.progress = progress::enabled();
  v.language = static_cast<std::uint8_t>(lang::current());
  v.language_chosen = lang::has_choice();
  // The system language's own table supplies this name, whatever language is current, so it can
  // differ from `language` above.
  v.system_language = std::string(lang::table(lang::system_language()).name);
  for (const lang::Lang l : lang::menu_entries()) v.menu_languages.push_back(static_cast<std::uint8_t>(l));
  std::tie(v.update_available, v.update_build) = update::available();
  v.update_checked = update::checked();
  return v;
}

settings::View App::settings_view() const {
  settings::View v;
  v.status = options_texts().quality;
  v.note = frame_stats_text();
  v.ms = static_cast<float>(frame_ms_ema);
  v.fps = static_cast<float>(fps);
  v.adaptive_scale = adaptive.scale;
  v.msaa_allowed = screen != 2;
  // Tufts are drawn indirectly and shadows need comparison samplers.
  v.tufts_allowed = !gpu || gpu->caps.indirect;
  // Like the tufts, shadows count as available while there is no GPU state to ask.
  v.shadows_shown = !gpu || gpu->caps.compare;
  v.can_vibrate = input.pad_connected && platform::pads_rumble();
  v.haptics.reserve(haptics.history.size());
  for (const game::HapticFrame& f : haptics.history) v.haptics.push_back({f.body, f.sharpness, f.pulse});
  return v;
}

// Draws the HUD, gathers the pass's inputs, runs the pass and returns its choices for
// apply_ui_actions. `ui` must exist, since it is dereferenced unchecked. `in` holds pointers to
// locals such as `context`, `view`, `tuning` and `shader_error`, so these are declared at function
// scope to stay alive until frame_closure returns.
screens::UiActions App::run_ui_pass() {
  // The HUD first, unless a video's card stands in its place: it hands back the tutorial's skip
  // card that the pass makes clickable.
  const bool export_shown = video_export || pending_video;
  if (!export_shown) hud::draw_for(*this);
  ui::Context& ctx = ui->context();
  const float s = ui_scale();
  screens::PassInputs in;
  in.game = game.get();
  if (!export_shown && !overlay.hud_hidden) in.hud = &hud.input;
  in.input = &input;
  const touch::Insets insets = safe_insets();
  in.info.margins = {insets.left, insets.top, insets.right, insets.bottom};
  if (overlay.skip_card)
    in.info.skip_card = ui::Rect{overlay.skip_card->left, overlay.skip_card->top, overlay.skip_card->right,
                                 overlay.skip_card->bottom};
  in.info.touch_ui = overlay.touch_controls;
  in.info.touch_seen = input.touch_used;
  in.info.overlay_hidden = overlay.hud_hidden;
  // The cursor is divided by the UI scale to match the layout's units: at a scale of 2, a cursor x
  // of 300 becomes 150.
  if (input.cursor) in.info.pointer = ui::Vec2{(*input.cursor)[0] / s, (*input.cursor)[1] / s};
  in.info.fullscreen = window && window->is_fullscreen();
  in.info.fullscreen_offered = overlay.fullscreen_button && window != nullptr;
  if (toast) {
    in.info.toast = toast->text;
    in.info.toast_left = static_cast<float>(toast->seconds);
  }
  in.cursor_grabbed = input.cursor_grabbed;
  in.touch_forced = touch_ui;
  in.pad_active = input.pad_active;
  in.pad_family = pad_family();
  in.tv = env::tv().on;
  // The reel keeps the top right corner only for a fullscreen button that is drawn there.
  in.display_kind = in.info.fullscreen_offered ? 1 : 2;
  in.developer_open = dev_section_open;
  in.pause_options_open = options_open;
  in.title_options_open = options_at_start;
  // The banner is asked for only outside an active run; during one, both fields keep their
  // defaults.
  if (!(game && game->run_active)) std::tie(in.banner_due, in.banner_build) = update::banner_due();
  // During a run with the options closed, the texts and the view are not built, which spares their
  // formatting and lookups on ordinary play frames.
  const bool texts = !(game && game->run_active) || options_open;
  options::Context context;
  options::View view;
  if (texts) {
    const OptionsTexts t = options_texts();
    context = {!t.automatic, t.level, t.quality, t.device, tune.look.gpu_smoke, render::Look::quality(tune.look) == 0};
    view = options_view();
    in.options = &context;
    in.view = &view;
  }
  in.smoke_on = tune.look.gpu_smoke;
  in.smoke_blocked = render::Look::quality(tune.look) == 0;
  in.developer = dev::developer();
  std::optional<std::string> shader_error;
  if (gpu && gpu->renderer) shader_error = gpu->renderer->build_error();
  // The full settings view, with its haptics history, is built only for the developer overlay;
  // otherwise an empty one stands in and is not handed over.
  const settings::View tuning = dev_overlay ? settings_view() : settings::View{};
  if (dev_overlay) {
    in.tune = &tune;
    in.settings_open = true;
    in.settings = &tuning;
  }
  in.shader_error = &shader_error;
  screens::UiActions out;
  in.calibration = calibration.get();
  // The consent question over the title; a calibration asked for comes first.
  in.consent = consent && !calibration_request ? &*consent : nullptr;
  in.onboard = onboard_screen ? &*onboard_screen : nullptr;
  in.export_shown = export_shown;
  // Cleared before the pass so that an answer from an earlier frame is not carried into this one.
  card_action = 254;  // none, unless the card is drawn and answers
  in.export_card = [this] { export_card(); };
  // The form over the game; while it is up the pause panel is not drawn.
  in.bug_form_up = bug_flow.form_up();
  in.pause_allowed = !in.bug_form_up;
  in.bug_form = [this, &ctx] { bug_form = bug::form_window(ctx, bug_flow); };
  ui::frame_closure(ctx, in, out);
  // Stored only when a choice was made, so a frame without one does not overwrite a choice still
  // waiting for apply_ui_actions.
  if (out.consent_choice != consent::kNone) consent_chosen = out.consent_choice;
  return out;
}

// Carries out the pass's choices. Touch targets, the banner, the volume slider and consent are
// handled before the game check, so they work without a match; everything after it needs one. The
// three target lists are moved out of `out`, so the flow functions called at the end must not rely
// on them.
void App::apply_ui_actions(screens::UiActions out) {
  taps.map_tiles = std::move(out.map_targets);
  taps.option_rows = std::move(out.option_targets);
  taps.pause_cards = std::move(out.pause_targets);
  if (out.banner_seen) update::banner_seen(*out.banner_seen);
  // Follows this frame's pass. When no slider was reported, the old rectangle and track ends stay
  // in place, so they mean something only while `valid` is true.
  volume_slider.valid = out.volume_target.has_value();
  if (out.volume_target) {
    volume_slider.rect = out.volume_target->rect;
    volume_slider.track_left = out.volume_target->track_left;
    volume_slider.track_right = out.volume_target->track_right;
  }
  // The options' Stats opens the consent question's options form, in place of one open before.
  if (std::exchange(stats_request, false)) {
    consent.emplace();
    consent->options_form = true;
  }
  // Taking the choice and resetting it in one step makes consent_results run once per choice.
  if (const std::uint8_t chosen = std::exchange(consent_chosen, consent::kNone); chosen != consent::kNone)
    consent_results(chosen);
  if (!game) return;
  // 254 means nothing was picked. A choice of 2 changes both the match and tune.map, while 255
  // reaches pick_map but leaves tune.map as it was.
  if (out.map_choice != 254) {
    game::pick_map(*game, out.map_choice);
    // The next start opens on the map picked last; the tutorial is no map of its own.
    if (out.map_choice != 255) tune.map = static_cast<Map>(out.map_choice);
  }
  // The option is stamped with the time the UI context gives for the input, or with the present
  // moment when there is no UI.
  if (out.options_action) apply_option(*out.options_action, ui ? ui->context().input_at() : Clock::now());
  if (out.skip_tutorial && game->run_active && game->world.tutorial) {
    telemetry::menu_event("tutorial_skip_card");
    game->skip_latch = true;
  }
  if (out.onboard_choice && onboard_screen && !game->run_active) onboard_choice(*out.onboard_choice);
  // A start is ignored during a run, and also while env_override(consent) holds.
  if (out.start_requested && !game->run_active && !consent::env_override(consent)) title_start();
  // Kind 255 stands for no pause action.
  if (out.pause_action.kind != 255) pause_action(out.pause_action.kind, out.pause_action.argument);
  garage_flow_actions(out);
  // Runs last because it can retry the match or leave to the title, so the run_active checks above
  // see the state from before that change.
  run_flow_actions(out);
}

}  // namespace kor::app
