/*
 * Paints the overlay of one frame by building a single `Frame` and passing it through the stages
 * in a fixed order. Early stages leave the rects of what they drew in its lists, and later ones
 * read them to find free room, so moving a stage changes what the others can avoid. Places for the
 * edge darts and the status rows are found before either is painted. The layout, projection and
 * lock-on helpers here serve those stages.
 */
#include "app/hud/hud.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "app/hud/hud_frame.h"
#include "app/match/game.h"
#include "app/tutorial/markers.h"
#include "app/ui/context.h"
#include "sim/camera/view.h"
#include "sim/core/world.h"

namespace kor::hud {

float pulse(double clock, float w, float a, float b) {
  // The absolute value makes it repeat every pi / w seconds, half a sine's period. With a = 0.4
  // and b = 0.6 it runs between 0.4 and 1.
  return a + b * std::abs(std::sin(w * static_cast<float>(clock)));
}

Layout layout_of(Rect screen, const std::array<float, 4>& insets, double clock) {
  Layout l;
  l.screen = screen;
  l.narrow = screen.width() < 640.0f;
  // A safe inset replaces the margin when larger and is not added to it: 47 gives 47, and 10 still
  // gives 22.
  l.left = screen.min_x + std::max(insets[0], 22.0f);
  l.top = screen.min_y + std::max(insets[1], 18.0f);
  l.right = screen.max_x - std::max(insets[2], 22.0f);
  l.bottom = screen.max_y - std::max(insets[3], 18.0f);
  l.fs = l.narrow ? 12.0f : 14.0f;
  l.ox = l.narrow ? 28.0f : 38.0f;
  // On a wide screen from 0 with no insets the top line is at 18 + 10 + 8.4 = 36.4, and lines are
  // 20.3 apart.
  l.y0 = l.top + 10.0f + 0.6f * l.fs;
  l.lh = 1.45f * l.fs;
  l.right_text = l.right - l.ox;
  l.centre = screen.center();
  l.clock = clock;
  return l;
}

// The view matrix is computed once here, so all points of a frame share one camera. A scale that
// is not positive becomes 1, which keeps the later division valid.
Projector::Projector(const game::Game& g, std::uint32_t width, std::uint32_t height, float scale)
    : view_proj_(view::view_projection(game::frame_camera(g))),
      width_(width),
      height_(height),
      scale_(scale > 0 ? scale : 1.0f),
      right_(g.drone.rotation * Vec3{1.0f, 0.0f, 0.0f}) {}

std::optional<Vec2> Projector::operator()(Vec3 p) const {
  const auto at = view::world_to_screen(view_proj_, p, width_, height_);
  // Coordinates that are not finite count as no point, so callers need only test the optional.
  if (!at || !std::isfinite(at->x) || !std::isfinite(at->y)) return std::nullopt;
  return Vec2{at->x / scale_, at->y / scale_};
}

Frame::Frame(ui::Painter& painter, const game::Game& game, HudInput& input, std::uint32_t w, std::uint32_t h, float s,
             Rect screen, double time)
    : p(painter),
      g(game),
      in(input),
      width(w),
      height(h),
      scale(s),
      input_time(time),
      lay(layout_of(screen, input.safe_insets, game.rec_clock)),
      project(game, w, h, s) {
  tutorial = g.world.tutorial.has_value();
  tutorial_complete = g.tutorial_completed;
}

bool aims_at_player(const Mech& bot, const Mech& player) {
  return player.alive && glm::distance(bot.aim, player.pos) <= 9.0f && glm::distance(bot.pos, player.pos) <= 140.0f;
}

std::optional<float> locking(const Mech& m) {
  if (!m.alive || m.is_player || !m.role || !(m.role->attack_timer > 0.0f)) return std::nullopt;
  // The timer counts down: 0.5 s left of a 2 s charge gives 0.75.
  const float b = 1.0f - m.role->attack_timer / m.role->charge_total;
  if (std::isnan(b)) return std::nullopt;
  return b;
}

float lock_progress(std::span<const Mech> mechs, float start) {
  float best = start;
  for (const Mech& m : mechs)
    if (const auto b = locking(m)) best = std::max(best, *b);
  return best;
}

std::vector<Rect> Frame::drawn() const {
  std::vector<Rect> out = keep_out;
  out.insert(out.end(), placed.begin(), placed.end());
  if (caption) out.push_back(caption_plate(*caption));
  if (cross) out.push_back(*cross);
  out.insert(out.end(), dart_labels.begin(), dart_labels.end());
  return out;
}

namespace {
// A playing replay has its own overlay.
bool shown(const game::Game& g, const HudInput& in) {
  // The garage after a contract films the hangar, not the run.
  return g.run_active && !in.pause_options_open && !g.world.mechs.empty() && !g.reel && !g.garage_open;
}
}  // namespace

void paint(ui::Painter& p, Rect screen, double input_time, const game::Game& g, HudInput& in, std::uint32_t width,
           std::uint32_t height, float scale, ui::TextureRegistry* textures) {
  if (!shown(g, in)) return;
  Frame f(p, g, in, width, height, scale, screen, input_time);
  f.textures = textures;
  frame_brackets(f);
  centre_cross(f);
  if (!f.tutorial) rec_line(f);
  // A summary alone doesn't end the overlay; the full HUD stays until the end delay has run out.
  const bool over = g.summary.has_value() && g.end_delay <= 0.0f;
  if (over || g.paused) {
    // Without this the skip button of an earlier frame would stay in the record while no panel is
    // drawn.
    in.tutorial_card.reset();
    return;
  }
  battery_line(f);
  position_lines(f);
  readouts(f);
  in.tutorial_card.reset();
  // The tutorial panel (its rect in f.tutorial_panel), before the minimap that sits under it in
  // the touch layout; the avoid list is made after the minimap.
  tutorial_panel(f);
  place_minimap(f);
  // Grown copies, taken only now so that the tutorial panel and the minimap are among them.
  for (const Rect& r : f.placed) f.avoid.push_back(r.grown(8, 2));
  // Recorded before later stages add their own boxes, so that the first part of the list can still
  // be told apart.
  f.placed_in_avoid = f.avoid.size();
  if (f.tutorial && !f.tutorial_complete) world_markers(p, g, width, height, scale, screen, input_time);
  f.next_free_line = f.lay.y0 + 1.9f * f.lay.fs;
  alert_lines(f);
  tour_highlight(f);
  if (!f.tutorial_complete) caption(f);
  touch_avoid(f);
  // Cleared ahead of the return below, so a completed tutorial leaves no points of the previous
  // frame behind.
  in.threat_points.clear();
  if (f.tutorial_complete) return;
  // The rows under the mech move off the caption and the darts, and their tour ring follows them
  // and lies under them: the darts' places and the rows' are found before any of them is painted.
  place_threats(f);
  // Takes `avoid` as it stands after the alert lines and the caption; the caption's plate, the
  // cross and the darts are added separately.
  StatusRoom room{Rect{f.lay.left, f.lay.top, f.lay.right, f.lay.bottom}, f.avoid};
  if (f.caption) room.keep_off.push_back(caption_plate(*f.caption));
  if (f.cross) room.keep_off.push_back(*f.cross);
  room.keep_off.insert(room.keep_off.end(), f.darts.begin(), f.darts.end());
  const std::optional<StatusRows> rows = status_rows(p, g, width, height, scale, f.lay.fs, room);
  tour_highlight_rows(f, rows);
  threat_markers(f);
  contract_markers(f);
  wave_bar(f);
  // Gets the rows found above, so they are painted where the tour ring was told they are.
  status_lines(p, g, width, height, scale, f.lay.fs, f.next_free_line, rows);
  part_brackets(f);
  reticle(f);
}

void draw(ui::Context& ctx, const game::Game& g, HudInput& in, std::uint32_t width, std::uint32_t height,
          float scale) {
  // `paint` tests this too, as it can be called on its own; here it spares asking the context for
  // a painter when nothing is to be shown.
  if (!shown(g, in)) return;
  paint(ctx.painter({ui::Order::Background, "osd"}), ctx.screen_rect(), ctx.time(), g, in, width, height, scale,
        &ctx.textures());
}

}  // namespace kor::hud
