// The UI pass's HUD step: the HUD's record filled from the game and the shell (safe insets,
// battery, pointer, pad, touch state), the HUD drawn, and its skip card handed back.
#include <cmath>

#include "app/hud/hud.h"
#include "app/match/game.h"
#include "app/shell/app.h"
#include "app/ui/context.h"
#include "app/ui/ui.h"
#include "platform/power.h"
#include "sim/camera/screen.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

// The frame's last power poll.
void read_battery(HudFeed& feed, const std::optional<platform::Battery>& b) {
  // No poll result gives the unknown state with a level of 1, so the level means something only
  // when the state is not unknown.
  feed.input.battery_state = !b ? kBatteryUnknown : b->charging ? kBatteryCharging : kBatteryDischarging;
  feed.input.battery_level = b ? b->level : 1.0f;
}

}  // namespace

// The input record outlives the frame, so fields set only on some paths are cleared before the
// draw. What the draw leaves in it is read afterwards: the tutorial card here, the threat points
// in `tap_targets`.
void draw_for(app::App& app) {
  if (!app.game || !app.ui) return;
  // A hidden HUD draws nothing, so the last frame's card and threat points are dropped, or they
  // would stay behind as touch regions.
  if (app.overlay.hud_hidden) {
    app.overlay.skip_card.reset();
    app.hud.input.threat_points.clear();
    return;
  }
  const game::Game& g = *app.game;
  ui::Context& ctx = app.ui->context();
  // The fallback to 1 keeps the divisions in `points` valid.
  const float ppp = ctx.pixels_per_point() > 0 ? ctx.pixels_per_point() : 1.0f;
  HudInput& in = app.hud.input;
  read_battery(app.hud, app.battery);
  const touch::Insets insets = app.safe_insets();
  in.safe_insets = {insets.left, insets.top, insets.right, insets.bottom};
  in.pause_options_open = app.options_open;
  in.touch_ui = app.overlay.touch_controls;
  in.touch_layout = app.input.layout;
  // 0 means no pad in use, so families are shifted up by one: enumerator 0 is stored as 1.
  in.pad_family = app.input.pad_active && app.pads.family_in_use
                      ? static_cast<std::uint8_t>(1 + static_cast<std::uint8_t>(*app.pads.family_in_use))
                      : 0;
  in.pointer_aim.reset();
  in.tutorial_card.reset();
  in.threat_points.clear();
  const auto points = [&](glm::vec2 px) { return ui::Vec2{px.x / ppp, px.y / ppp}; };
  // The first source present wins. The free cursor counts only when it is neither grabbed nor
  // replaced by touch controls.
  if (g.fp_aim_point) in.pointer_aim = points(*g.fp_aim_point);
  else if (g.crosshair) in.pointer_aim = points(*g.crosshair);
  else if (app.input.cursor && !app.input.cursor_grabbed && !app.overlay.touch_controls)
    in.pointer_aim = points({(*app.input.cursor)[0], (*app.input.cursor)[1]});

  const ui::Rect screen = ctx.screen_rect();
  // Rounding, not truncation, keeps a product such as 1279.9999 at 1280 pixels.
  const auto width = static_cast<std::uint32_t>(std::lround(screen.width() * ppp));
  const auto height = static_cast<std::uint32_t>(std::lround(screen.height() * ppp));
  draw(ctx, g, in, width, height, ppp);

  if (in.tutorial_card)
    app.overlay.skip_card = app::Rect{in.tutorial_card->min_x, in.tutorial_card->min_y, in.tutorial_card->max_x,
                                      in.tutorial_card->max_y};
  else
    app.overlay.skip_card.reset();
}

// Rebuilds the list from nothing on each call, leaving it empty without a running game or during
// touch aiming.
void tap_targets(app::App& app, std::uint32_t width, std::uint32_t height, float ppp) {
  std::vector<input::TapTarget>& targets = app.input.targets;
  targets.clear();
  if (!app.game || !app.game->run_active || app.game->touch_aiming) return;
  const game::Game& g = *app.game;
  const view::Camera camera = game::frame_camera(g);
  // Index 0 is skipped and never becomes a target.
  for (std::size_t i = 1; i < g.world.mechs.size(); ++i) {
    const Mech& m = g.world.mechs[i];
    if (!m.alive || !game::visible(g.world, m)) continue;
    if (const auto at = view::mech_label_pos(camera, width, height, ppp, m)) targets.push_back({at->x, at->y, at->id});
  }
  // A mech may appear twice, by its label and by its threat point, under the same id.
  for (const ThreatPoint& t : app.hud.input.threat_points) targets.push_back({t.at.x, t.at.y, t.mech_id});
}

}  // namespace kor::hud
