/*
 * Draws one frame of the replay overlay and turns the pointer into at most one action for the
 * caller, leaving the reel itself untouched. reel_overlay works out the geometry once, paints
 * veil, shot strip, texts and chevron from it, then lays the buttons and last reads the press.
 * That order matters: the close and vote rects must be known before a press on a control can be
 * told from a tap on the picture. The press record is kept between frames in the toolkit's memory;
 * it is loaded, advanced by press_step and stored again within the same call.
 */
#include "app/hud/reel_overlay.h"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "app/export/overlay.h"
#include "app/hud/hud_frame.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/replay/captions.h"
#include "app/replay/player.h"
#include "app/ui/context.h"
#include "app/ui/text.h"
#include "app/ui/hud_paint.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "app/ui/reel_vote.h"
#include "app/ui/text_layout.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

constexpr Color kCream{255, 241, 214, 255};
constexpr ui::Id kPressId("reel-press");

Color white_alpha(std::uint8_t a) { return ui::scale(kWhite, static_cast<float>(a) / 255.0f); }

// Keeps the outline at 150/255 of the text's own alpha so that both fade together: 255 gives 150,
// 128 gives 75.
std::uint8_t outline_of(Color c) { return static_cast<std::uint8_t>(c.a * 150 / 255); }

std::optional<Vec2> project(const game::CameraView& v, Vec3 p, const Rect& s) {
  const glm::vec4 clip = v.proj * v.view * glm::vec4(p, 1.0f);
  // The negated comparison makes a NaN w fail as well as a point behind or too near the camera.
  // The result may still lie outside s; the chevron code checks that.
  if (!(clip.w > 0.1f)) return std::nullopt;
  return Vec2{s.min_x + (1.0f + clip.x / clip.w) * 0.5f * s.width(), s.min_y + (1.0f - clip.y / clip.w) * 0.5f * s.height()};
}

}  // namespace

float letterbox_fraction(float width, float height) {
  const float a = width / std::max(height, 1.0f);
  // Half of what a 2.39:1 picture leaves free: 16:9 gives 0.128, a squarer landscape stops at
  // 0.13, and a screen wider than 2.39 gets 0.
  return a > 1.0f ? std::clamp((1.0f - a / 2.39f) * 0.5f, 0.0f, 0.13f) : 0.075f;
}

std::string run_clock(float seconds) {
  const double t = std::trunc(static_cast<double>(seconds));
  // NaN and negative times fail t > 0 and become 0, and the upper cap keeps the cast in range.
  // 125.9 is cut to 125 and prints 2:05.
  const std::uint64_t whole = !(t > 0.0) ? 0
                              : t >= 4294967295.0 ? 4294967295u
                                                  : static_cast<std::uint64_t>(t);
  return fmt::format("{}:{:02}", whole / 60, whole % 60);
}

float headline_size(bool narrow, std::size_t length) {
  if (!narrow) return 28.0f;
  return length < 19 ? 20.0f : 16.0f;
}

ReelPointer reel_hover(const ui::Context& ctx) {
  const ui::PointerReading pr = ctx.pointer();
  return {pr.pos, pr.primary_pressed, pr.primary_released, pr.any_down && !pr.primary_released, pr.time};
}

std::optional<ReelPress> reel_state(ui::Context& ctx, ui::Id id) {
  return ctx.memory().load<ReelPress>(id);
}

void reel_press(ui::Context& ctx, ui::Id id, const std::optional<ReelPress>& press) {
  if (press) ctx.memory().store(id, *press);
  else ctx.memory().remove<ReelPress>(id);
}

ReelAction reel_overlay(ui::Context& ctx, const game::Game& g, const ReelInput& in) {
  // current() is dereferenced just below, so an ended reel has to leave here.
  if (!g.reel || g.reel->over()) return kNoReelAction;
  const replay::Replay& r = *g.reel;
  const HighlightClip& shot = *r.current();
  const std::size_t current = static_cast<std::size_t>(r.index);
  ui::Painter& p = ctx.painter({ui::Order::Background, "reel"});
  const Rect s = ctx.screen_rect();
  // The clip stays pushed until pop_clip at the end, so no early return may come between the two.
  p.push_clip(s);
  const float w = s.width(), h = s.height();
  const bool narrow = w < 640.0f;

  // Frame geometry.
  const float letterbox = letterbox_fraction(w, h) * h;
  const float m = narrow ? 14.0f : 34.0f;
  const float L = s.min_x + std::max(in.left, m), R = s.max_x - std::max(in.right, m);
  const bool corner = in.display_kind != 2 && !in.pause_options_open;
  const float strip_end = corner ? std::min(R, s.max_x - 60.0f) : R;
  const float T = s.min_y + std::max(in.top, 0.0f) + (narrow ? 8.0f : 14.0f);
  const float Y1 = T + (narrow ? 26.0f : 30.0f);
  const float B = s.max_y - std::max(letterbox / 2.0f, in.bottom + (narrow ? 64.0f : 40.0f));
  const bool shot_on = r.phase != replay::Phase::Loading;

  // Fade veil.
  if (r.fade > 0.0f) p.fill_rect(s, 0.0f, ui::black(std::trunc(std::clamp(r.fade * 255.0f, 0.0f, 255.0f))));

  // Shot strip.
  const std::size_t n = r.highlights.size();
  const float gap = n < 13 ? 4.0f : 2.0f;
  // With 1000 points and 5 shots a segment is (1000 - 16) / 5 = 196.8 wide. The floor of 2 keeps
  // segments visible in a very long reel.
  const float sw = std::max((strip_end - L - static_cast<float>(n - 1) * gap) / static_cast<float>(n), 2.0f);
  const std::vector<float> fills = replay::fill_levels(n, current, shot_on ? r.progress() : 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float x0 = L + static_cast<float>(i) * (sw + gap), x1 = x0 + sw;
    p.fill_rect({x0 - 1, T - 2.5f, x1 + 1, T + 2.5f}, 3, ui::black(60));
    p.fill_rect({x0, T - 1.5f, x1, T + 1.5f}, 2, white_alpha(89));
    const float f = fills[i];
    if (f > 0.0f) p.fill_rect({x0, T - 1.5f, x0 + f * sw, T + 1.5f}, 2, i == current ? kTeal : kWhite);
  }

  const float ramp = r.caption_ramp();
  if (shot_on && !r.overlay_hidden) {
    // Title row.
    const Vec2 tri[3] = {{L, Y1 - 6}, {L + 10, Y1}, {L, Y1 + 6}};
    p.polygon(tri, kTeal);
    const Rect title = outlined_text(p, {L + 18, Y1}, ui::kLeftCenter, lang::t("REPLAY"), bold_font(narrow ? 12.0f : 15.0f),
                                     kWhite, 150);
    if (r.speed < 0.6)
      outlined_text(p, {title.max_x + 12, Y1}, ui::kLeftCenter, fmt::format("\u00D7{:.2f}", r.speed / 0.82),
                    bold_font(narrow ? 12.0f : 15.0f), kTeal, 150);

    // Headline.
    const float k = (1.0f - r.fade) * ramp;
    const std::string line = reel::kill_feed_line(shot);
    const std::string big = lang::upper(line);
    float size = headline_size(narrow, ui::decode_utf8(line).size());
    const float width = ui::layout_text(p.layout(), big, display_font(size), kWhite)->rect.width();
    // The first size is only a guess from the character count; the measured width corrects it. A
    // text 1400 wide at 28 points in a room of 1000 goes down to 20, and 11 is the floor.
    if (width > R - L) size = std::max(size * (R - L) / width, 11.0f);
    const Rect head = outlined_text(p, {L, B - 4}, ui::kLeftBottom, big, display_font(size), ui::scale(kWhite, k), 150);
    p.line({L, head.min_y - 6}, {L + 44 * k, head.min_y - 6}, ui::Stroke{2, ui::scale(kTeal, k)});

    // Caption line and the wave it happened in.
    float x = L;
    const float text_size = narrow ? 13.0f : 15.0f;
    if (const std::optional<std::string> cap = reel::caption(shot)) {
      // The caption follows the headline: nothing until ramp 0.3, half at 0.65, full at 1.
      const float k2 = std::clamp((ramp - 0.3f) / 0.7f, 0.0f, 1.0f) * (1.0f - r.fade);
      const Color c = ui::scale(kCream, k2);
      const Rect cr = outlined_text(p, {x, B + 2}, ui::kLeftTop, *cap, bold_font(text_size), c, outline_of(c));
      const Color dot = ui::scale(kWhite, k2 * 0.5f);
      const Rect sr = outlined_text(p, {cr.max_x, B + 2}, ui::kLeftTop, "  \u00B7  ", ui::proportional(text_size), dot,
                                    outline_of(dot));
      x = sr.max_x;
    }
    const std::string wave = lang::fill(lang::t("Wave {n} \u00B7 {t}"),
                                        {{"n", shot.wave}, {"t", std::string_view{run_clock(shot.run_clock)}}});
    outlined_text(p, {x, B + 2}, ui::kLeftTop, wave, ui::proportional(text_size), ui::scale(kWhite, k * 0.75f), 150);

    // The chevron over the player's mech.
    if (r.world && r.camera && !r.world->world.mechs.empty()) {
      const Mech& me = r.world->world.mechs.front();
      const std::optional<game::CameraView> view = r.camera_view(g.aspect);
      if ((me.alive || me.dying) && view) {
        std::optional<Vec2> base = project(*view, r.player_point, s);
        const std::optional<Vec2> top = project(*view, r.player_point + Vec3{0.0f, 1.5f * me.size, 0.0f}, s);
        if (base && top) {
          base->y -= 8.0f;
          // Screen y grows downward, so the smaller y is the higher point; taking it keeps the tip
          // above both projected points from any camera angle. A base at 400 has become 392, and
          // with the top at 350 the tip is 345.
          const float sx = base->x, tip = std::min(base->y, top->y) - 5.0f;
          if (sx >= s.min_x + 12 && sx <= s.max_x - 12 && tip >= s.min_y + letterbox + 18 &&
              tip <= s.max_y - letterbox - 18) {
            const float k4 = ramp * (1.0f - r.fade);
            const Vec2 chevron[3] = {{sx - 6.5f, tip - 5}, {sx, tip}, {sx + 6.5f, tip - 5}};
            const float shade = std::clamp(90.0f * k4, 0.0f, 255.0f);
            if (shade >= 1.0f) p.polyline(chevron, ui::Stroke{3.5f, ui::black(shade)});
            p.polyline(chevron, ui::Stroke{2.0f, ui::scale(kTeal, k4)});
            if (k4 * k4 > 0.0f) {
              const Color you = ui::scale(kTeal, k4 * k4);
              outlined_text(p, {sx, tip - 9}, ui::kCenterBottom, lang::tc("the player's mech, in the replay", "You"),
                            bold_font(11), you, outline_of(you));
            }
          }
        }
      }
    }
  }

  // Close button.
  std::optional<ReelAction> action;
  const float cs = narrow || in.large_targets ? 40.0f : 34.0f;
  // With the fullscreen button in the corner, the cross moves left of it if their heights overlap.
  // With s.min_y 0 and Y1 44, a 34-point cross starts at 27, less than 50, so it ends at s.max_x -
  // 60; at Y1 84 it starts at 67 and ends at R + 6.
  const float cx = corner && s.min_y + 50 > Y1 - cs / 2 ? s.max_x - 60 : R + 6;
  const Rect close{cx - cs, Y1 - cs / 2, cx, Y1 + cs / 2};
  ui::Area reel(ctx, "reel", ui::Order::Background, close.min());
  if (ui::close_cross_button(reel, "reel-close", close).clicked) action = ReelAction{0, 0};

  // Vote.
  std::optional<Rect> vote_zone;
  if (!r.overlay_hidden && r.fade < 0.99f) {
    const float size = narrow || in.large_targets ? 38.0f : 32.0f;
    std::optional<float> flash;
    if (r.last_vote && r.last_vote->first == r.index) {
      // The flash of a vote just cast is full for 1.2 of play time, half at 1.45 and gone at 1.7.
      // It is tied to r.index, so moving to another shot ends it.
      const float f = 1.0f - std::clamp((r.play_time - r.last_vote->second - 1.2f) * 2.0f, 0.0f, 1.0f);
      if (f > 0.0f) flash = f;
    }
    const bool voted = current < r.votes.size() && r.votes[current] != 2;
    const bool closing = r.phase == replay::Phase::Closing;
    const bool offered = shot_on && (closing || r.timer >= 1.0f) && !voted;
    if (flash || offered) {
      // Outside the closing phase the buttons fade in from timer 1.0 to 1.4, so 1.2 gives half; in
      // it they are there at once.
      const float alpha = flash ? 1.0f - r.fade
                                : (1.0f - r.fade) * (closing ? 1.0f : std::clamp((r.timer - 1.0f) / 0.4f, 0.0f, 1.0f));
      std::vector<std::int8_t> votes(r.votes.begin(), r.votes.end());
      const float row = flash ? size * 3.0f : 2.0f * size + 6.0f;
      const Vec2 at{close.min_x - 8 - row, Y1 - size / 2};
      ui::Area area(ctx, "reel-vote", ui::Order::Background, at);
      std::optional<std::pair<std::uint8_t, std::uint8_t>> voted_now;
      reel_area(area, ReelVote{flash, votes, current, narrow, alpha, size}, voted_now);
      if (voted_now && !action) action = *voted_now;
      // The zone is 8 points larger than the buttons, so a near miss does not count as a tap on
      // the picture and change the shot.
      vote_zone = Rect{at.x - 8, at.y - 8, at.x + row + 8, at.y + size + 8};
    }
  }

  // Taps, swipes and holds on the picture.
  const ReelPointer pointer = reel_hover(ctx);
  ReelPress press = reel_state(ctx, kPressId).value_or(ReelPress{});
  const Rect close_zone{close.min_x - 8, close.min_y - 8, close.max_x + 8, close.max_y + 8};
  const auto inside = [](const Rect& z, Vec2 v) { return v.x >= z.min_x && v.x <= z.max_x && v.y >= z.min_y && v.y <= z.max_y; };
  const auto on_control = [&](Vec2 v) {
    return inside(close_zone, v) || (vote_zone && inside(*vote_zone, v)) ||
           (corner && inside(Rect{s.max_x - 54, s.min_y + 6, s.max_x - 10, s.min_y + 50}, v));
  };
  const PressOutcome o = press_step(press, pointer, s, action.has_value(), on_control);
  if (o.hold) ctx.request_repaint();
  reel_press(ctx, kPressId, press.state == 2 ? std::nullopt : std::optional(press));
  if (!action && o.action) action = o.action;
  // The hold is compared with the reel's own flag, so a change that lost to another action this
  // frame is sent on a later one. The caller has to apply it to overlay_hidden, or the same action
  // keeps coming.
  if (!action && o.hold != r.overlay_hidden) action = ReelAction{3, o.hold ? 1 : 0};
  p.pop_clip();
  return action.value_or(kNoReelAction);
}

}  // namespace kor::hud
