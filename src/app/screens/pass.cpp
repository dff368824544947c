#include "app/screens/pass.h"

#include "app/hud/reel_overlay.h"
#include "app/tutorial/touch_controls.h"
#include "app/garage/contract_debrief.h"
#include "app/garage/screen.h"
#include "app/hud/training_complete.h"
#include "app/match/game.h"
#include "app/screens/calibration_screen.h"
#include "app/screens/debrief.h"
#include "app/screens/options.h"
#include "app/screens/title.h"
#include "app/screens/tv.h"
#include "app/tutorial/onboard.h"
#include "app/settings/switches.h"
#include "app/telemetry/consent_screen.h"

namespace kor::ui {

using namespace screens;

void frame_closure(Context& ctx, const PassInputs& in, UiActions& out) {
  const game::Game* g = in.game;
  const bool touch = touch_mode(in);
  const Lights lights{touch, in.tv, in.pad_active};

  // 1. The HUD's place (the HUD itself is drawn first), and the tutorial's skip card under a
  // pointer. A video being made or made hides both.
  const bool hud_ran = !in.export_shown;
  if (hud_ran && in.info.skip_card && !in.info.touch_ui && !in.cursor_grabbed) {
    const Rect card = *in.info.skip_card;
    ui::Area area(ctx, "tutorial-skip", ui::Order::Foreground, card.min());
    const ui::Response r = area.region("tutorial-skip", card, ui::sense::kClick);
    if (r.hovered) ctx.set_cursor(ui::Cursor::PointingHand);
    if (r.clicked) out.skip_tutorial = true;
  }

  // 3. The title (the graphics calibration screen takes its place while one runs). Under the
  // consent question it is only a picture: nothing on it answers.
  const bool run_active = g && g->run_active;
  const bool asking = !in.calibration && !run_active && in.consent;
  if (in.calibration) {
    calibration_screen(*in.calibration, ctx, touch,
                       {in.info.margins.left, in.info.margins.top, in.info.margins.right, in.info.margins.bottom});
    if (in.title_options_open) options::stand_aside(ctx);  // they come back with the focus they had
  } else if (g) {
    title::Inputs t;
    t.game = g;
    t.worker_error = in.worker_error;
    t.touch_mode = touch;
    t.margins = in.info.margins;
    t.options = in.options;
    t.view = in.view;
    t.options_shown = in.title_options_open && in.pause_allowed;
    t.pad_family = in.pad_family;
    t.lights = lights;
    t.banner_due = in.banner_due;
    t.banner_build = in.banner_build;
    title::Outputs to = title::screen(ctx, t);
    if (asking) to = {};
    out.start_requested = out.start_requested || to.start;
    out.map_choice = to.map;
    if (to.menu != 255) out.menu_action = to.menu;
    if (to.garage.first != 255) out.garage_action = to.garage;
    out.options_action = to.options.action;
    out.map_targets = std::move(to.map_targets);
    out.option_targets = std::move(to.options.option_targets);
    out.volume_target = to.options.volume;
    if (to.banner_shown) out.banner_seen = in.banner_build;
  }

  // 4. The consent question, else the new pilot's card, over the title.
  if (asking) {
    const consent::Margins margins{in.info.margins.left, in.info.margins.top, in.info.margins.right,
                                   in.info.margins.bottom};
    out.consent_choice = consent::screen(*in.consent, ctx, {touch, margins, in.tv, in.pad_active});
  } else if (!in.calibration && g && in.onboard && !run_active) {
    const onboard::Insets insets{in.info.margins.left, in.info.margins.top, in.info.margins.right, in.info.margins.bottom};
    out.onboard_choice = onboard::screen(*in.onboard, ctx, touch, insets, in.tv, in.pad_active);
  }

  // 5. The end of a run: the training's screen, the wave run's debrief, the garage after a
  // contract or the contract's debrief; a video's card in their place.
  if (!hud_ran) {
    if (in.export_card) in.export_card();
  } else if (g) {
    if (g->run_active && !g->paused && g->world.tutorial) {
      switch (tutorial::complete_screen(ctx, *g, {in.tv, in.pad_active})) {
        case 0: out.first_operation = true; break;
        case 1: out.leave_to_title = true; break;
        default: break;
      }
    }
    if (!g->contract_result) {
      debrief::Options d;
      d.replay_offered = !g->highlights.empty();
      d.margins = in.info.margins;
      d.lights = lights;
      switch (debrief::screen(ctx, *g, d)) {
        case 0: out.leave_to_title = true; break;
        case 1: out.play_again = true; break;
        case 2: out.reel_action = {255, 0}; break;
        default: break;
      }
    } else if (g->garage_open && g->summary && !g->reel && g->end_delay <= 0.0f) {
      const Rect S = ctx.screen_rect();
      out.garage_action = garage::screen(ctx, ctx.painter({ui::Order::Background, "garage"}), S,
                                         content_of(S, in.info.margins), touch, lights);
    } else {
      out.menu_action = contracts::debrief_screen(ctx, *g, touch, lights, in.info.margins);
    }
  }

  // 6. The reel's overlay over the replayed world.
  if (g && g->reel && !env::clean()) {
    // Touch-style screens take the large controls; where no fullscreen button is drawn (a TV, no
    // window) the top right corner is the reel's.
    const hud::ReelInput ri{in.info.margins.left, in.info.margins.top, in.info.margins.right, in.info.margins.bottom,
                            in.pause_options_open, touch, in.display_kind};
    if (const hud::ReelAction a = hud::reel_overlay(ctx, *g, ri); a.first != 255) out.reel_action = a;
  }

  // 7. The touch controls, the corner icons and the pause screen with its options panel.
  if (g && hud_ran) {
    if (g->run_active && in.hud && in.input) hud::touch_controls(ctx, *in.hud, *in.input, *g);
    pause::Corner corner{in.info.margins,  in.info.touch_ui,   in.info.overlay_hidden, in.info.pointer,
                         in.info.fullscreen, in.info.fullscreen_offered, in.info.toast, in.info.toast_left};
    ui::fullscreen_button(ctx, corner);
    if (in.pause_allowed) {
      pause::button(ctx, *g, corner);
      pause::Inputs p;
      p.game = g;
      p.developer_open = in.developer_open;
      p.options_open = in.pause_options_open;
      p.touch_mode = touch;
      p.margins = in.info.margins;
      p.smoke_on = in.smoke_on;
      p.smoke_blocked = in.smoke_blocked;
      p.developer = in.developer;
      p.pad_family = in.pad_family;
      p.lights = lights;
      pause::Result pr = pause::screen(ctx, p);
      out.pause_action = pr.action;
      out.pause_targets = std::move(pr.targets);
      if (g->paused && in.pause_options_open && in.options && in.view) {
        Collector c = pause::options_panel(ctx, touch, in.info.margins, *in.options, *in.view, lights);
        if (c.action) out.options_action = c.action;
        out.option_targets = std::move(c.option_targets);
        out.volume_target = c.volume;
      }
    }
  }
  if (!in.pause_allowed || !hud_ran) out.pause_targets.clear();

  // 8. The bug form.
  if (in.bug_form) in.bug_form();

  // 9. The pairing panel over everything, then the focus ring.
  (void)tv::qr_panel(ctx, in.tv, in.pad_active);
  tv::focus_ring(ctx, in.tv && !in.bug_form_up);

  // 10. The settings window, else a shader error on its own.
  if (in.settings_open && in.tune && in.settings)
    ui::settings_window(*in.tune, *in.settings, in.shader_error ? *in.shader_error : std::nullopt);
  else if (in.shader_error && *in.shader_error)
    settings::shader_error_window(**in.shader_error);
}

}  // namespace kor::ui
