/*
 * Paints the touch controls from the current game and touch state, keeping nothing between frames.
 * The walk stick comes first because it needs no mech; everything after it reads the player's
 * mech, so an empty world ends the painting there. One flag, worked out for Fire, also turns
 * Salvo, Dodge and Fly to their blocked look. The buttons share one routine for disc, recharge arc
 * and label, and the tutorial pulse comes last, drawn over the control it points at.
 */
#include "app/tutorial/touch_controls.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "app/hud/hud_frame.h"
#include "app/hud/hud_input.h"
#include "app/input/input.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/context.h"
#include "app/ui/hud_paint.h"
#include "app/ui/text_layout.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

constexpr ui::Color kRed{255, 59, 59, 255}, kBlockedRed{179, 41, 41, 179};

ui::Color white_a(std::uint8_t a) { return ui::scale(kWhite, static_cast<float>(a) / 255.0f); }
ui::Color teal_a(std::uint8_t a) { return ui::scale(kTeal, static_cast<float>(a) / 255.0f); }

// The sweep is a fraction of a full turn cut into 48 equal steps, both ends included. With y
// pointing down, growing angles run clockwise: from -90 degrees (the top) a sweep of 0.25 ends at
// 0 degrees, the right-hand side. A sweep of 0 puts all 49 points on the start.
std::array<ui::Vec2, 49> arc(ui::Vec2 c, float r, float start_deg, float sweep) {
  std::array<ui::Vec2, 49> out{};
  for (std::size_t i = 0; i < out.size(); ++i) {
    const float a = (start_deg + static_cast<float>(i) * sweep * 360.0f / 48.0f) * std::numbers::pi_v<float> / 180.0f;
    out[i] = {c.x + r * std::cos(a), c.y + r * std::sin(a)};
  }
  return out;
}

// Stick touches are left out before their button is compared, so the thumb on the walk stick
// cannot light a button.
bool pressed_button(const input::InputState& touch, std::uint8_t button) {
  return std::any_of(touch.touches.begin(), touch.touches.end(), [&](const input::Touch& t) {
    return t.mode != input::TouchMode::Stick && t.button == button;
  });
}

void plain_text(ui::Painter& p, ui::Vec2 at, std::string_view text, ui::Font font, ui::Color c) {
  ui::paint_text(p, at.x, at.y, ui::kCenter, text, font, 0, c);
}

}  // namespace

std::array<ui::Vec2, 49> touch_button_arc(ui::Vec2 c, float r, float fill) { return arc(c, r, -90.0f, fill); }
std::array<ui::Vec2, 49> heat_arc(ui::Vec2 c, float r, float heat) { return arc(c, r, 90.0f, heat); }

void touch_button(ui::Painter& p, ui::Vec2 c, float r, float fill, bool ready, bool pressed, std::string_view label) {
  const float e = pressed ? 0.8f : 0.3f;
  p.circle(c, r, {0, 0, 0, static_cast<std::uint8_t>(pressed ? 130 : 70)});
  p.circle(c, r, {}, {1.5f, ui::scale(kWhite, e)});
  const auto pts = touch_button_arc(c, r, fill);
  p.polyline(pts, {3.0f, ready ? kTeal : white_a(128)});
  const ui::Color colour = ready ? kTeal : white_a(153);
  float size = 13.0f;
  // The label is measured at 13 points and shrunk in proportion when it is wider than 1.7 radii,
  // though not below 9. With r = 30 the limit is 51: a width of 68 gives 13 * 51 / 68 = 9.75, a
  // width of 102 would give 6.5 and stays at 9.
  const float width = p.layout().layout(ui::text_job(label, ui::bold(size), 0, colour))->rect.width();
  if (width > 1.7f * r) size = std::max(13.0f * 1.7f * r / width, 9.0f);
  plain_text(p, c, label, ui::bold(size), colour);
}

void paint_touch_controls(ui::Painter& p, ui::Rect screen, double time, const HudInput& in,
                          const input::InputState& touch, const game::Game& g) {
  // This return has to stay ahead of push_clip, or the clip would be left on the painter.
  if (!in.touch_ui || in.pause_options_open || g.summary || g.paused) return;
  // A layout stored with the touch state wins; one is worked out from the screen size and the safe
  // insets only when there is none.
  const touch::TouchLayout L = touch.layout ? *touch.layout : touch::layout(screen.width(), screen.height(),
                                                                             {in.safe_insets[0], in.safe_insets[1],
                                                                              in.safe_insets[2], in.safe_insets[3]});
  const float b = L.size;
  p.push_clip(screen);

  // 1. The walk stick: where the thumb holds it, else its idle place.
  const auto stick = std::find_if(touch.touches.begin(), touch.touches.end(),
                                  [](const input::Touch& t) { return t.mode == input::TouchMode::Stick; });
  if (stick != touch.touches.end()) {
    const ui::Vec2 base{stick->origin[0], stick->origin[1]};
    ui::Vec2 d{stick->current[0] - base.x, stick->current[1] - base.y};
    const float len = std::hypot(d.x, d.y);
    // The knob stops at the rim while keeping the thumb's direction: with b = 25 a drag of (30,
    // 40) is 50 long and becomes (15, 20). The division runs only for a length above b, so a
    // resting thumb does not divide by zero.
    if (len > b) d = {d.x * b / len, d.y * b / len};
    p.circle(base, b, {0, 0, 0, 40});
    p.circle(base, b, {}, {1.5f, white_a(140)});
    const ui::Vec2 knob{base.x + d.x, base.y + d.y};
    p.circle(knob, 0.38f * b, white_a(89));
    p.circle(knob, 0.38f * b, {}, {1.5f, white_a(230)});
  } else {
    const ui::Vec2 c{L.stick_x, L.stick_y};
    p.circle(c, b, {}, {1.0f, white_a(46)});
    p.circle(c, 0.38f * b, {}, {1.0f, white_a(64)});
    outlined_text_std(p, {c.x, c.y + b + 12}, ui::kCenter, lang::t("Walk"), ui::proportional(12), white_a(115));
  }
  // Everything below needs the player's mech. The clip is popped here too, since this path skips
  // the pop at the end.
  if (g.world.mechs.empty()) {
    p.pop_clip();
    return;
  }
  const Mech& m = g.world.player();

  // 2., 3. Fire with its heat arc.
  const bool blocked = m.overheat_timer > 0.0f || m.fall != MechFall::Standing;
  // A touch that is neither the stick nor on a button is an aiming finger; it lights Fire and gets
  // its own ring further down.
  const bool aiming = std::any_of(touch.touches.begin(), touch.touches.end(), [](const input::Touch& t) {
    return t.mode != input::TouchMode::Stick && t.button == input::kNoButton;
  });
  const ui::Color base = blocked ? kBlockedRed : aiming ? kTeal : kWhite;
  const ui::Vec2 fc{L.fire_x, L.fire_y};
  const float rf = L.fire_radius;
  p.circle(fc, rf, {0, 0, 0, static_cast<std::uint8_t>(aiming ? 90 : 45)});
  p.circle(fc, rf, {}, {aiming ? 2.5f : 1.5f, ui::scale(base, aiming ? 0.9f : 0.4f)});
  // Heat up to 0.02 draws no arc. The arc lies 5 points outside the button's ring and turns red
  // above 0.7, or at any drawn heat while blocked.
  if (m.heat > 0.02f) {
    const auto pts = heat_arc(fc, rf + 5, m.heat);
    p.polyline(pts, {3.0f, blocked || m.heat > 0.7f ? kRed : teal_a(179)});
  }
  plain_text(p, {fc.x, fc.y - 6}, lang::t("Fire"), ui::bold(15), ui::scale(base, aiming ? 1.0f : 0.7f));
  if (g.touch_controls && !g.touch_aiming) {
    // The count starts after the first mech; begin() + 1 is valid because the empty list has
    // already returned. The target hint needs at least two others alive, as with one there is
    // nothing to switch to.
    const auto others = std::count_if(g.world.mechs.begin() + 1, g.world.mechs.end(), [](const Mech& o) { return o.alive; });
    if (others >= 2) plain_text(p, {fc.x, fc.y + 12}, lang::t("\u2039 target \u203a"), ui::proportional(11), white_a(128));
  }
  for (const input::Touch& t : touch.touches)
    if (t.mode != input::TouchMode::Stick && t.button == input::kNoButton)
      p.circle({t.current[0], t.current[1]}, 14, {}, {1.5f, ui::scale(base, 0.8f)});

  // 4. Salvo.
  {
    const bool ready = m.rocket_cooldown <= 0.0f && !blocked;
    // The seconds left replace the name only during a plain cooldown; a blocked mech keeps the
    // word, with an empty arc.
    const std::string label = ready || blocked ? std::string(lang::t("Salvo")) : fmt::format("{:.1f}", m.rocket_cooldown);
    // A cooldown of 1.5 gives 1 - 1.5 / 6 = 0.75 of the arc, and one longer than 6 keeps the arc
    // empty instead of going negative.
    const float fill = ready ? 1.0f : blocked ? 0.0f : 1.0f - std::min(m.rocket_cooldown / 6.0f, 1.0f);
    touch_button(p, {L.salvo.x, L.salvo.y}, L.salvo.radius, fill, ready, pressed_button(touch, 1), label);
  }
  // 5. Dodge.
  {
    // These legs carry two dodge cooldowns, and the one that ends sooner decides, so the button is
    // ready as soon as either is.
    const float t = m.legs == Legs::StriderMk2 ? std::min(m.dodge_cooldown, m.dodge_cooldown_b) : m.dodge_cooldown;
    const bool ready = t <= 0.0f && !blocked;
    const float fill = blocked ? 0.0f : t <= 0.0f ? 1.0f : 1.0f - std::clamp(t / 2.2f, 0.0f, 1.0f);
    touch_button(p, {L.dodge.x, L.dodge.y}, L.dodge.radius, fill, ready, pressed_button(touch, 0), lang::t("Dodge"));
  }
  // 6. Fly in a fly run, else Slow-mo.
  const ui::Vec2 third{L.fly.x, L.fly.y};
  if (g.world.jet_option != 0) {
    // Below the 0.05 fuel needed to start, the button still shows ready while the jet is already
    // thrusting, so it does not grey out in mid-burn.
    const bool ready = !blocked && (m.fuel > 0.05f || m.thrusting);
    touch_button(p, third, L.fly.radius, m.fuel, ready, m.thrusting || pressed_button(touch, 2), lang::t("Fly"));
  } else {
    const float fill = std::clamp(g.slowmo_meter / 10.0f, 0.0f, 1.0f);
    // Slow-mo ignores the blocked flag. It needs 0.5 on the meter to show ready, but stays ready
    // while running, even below that.
    const bool ready = g.slowmo_active || g.slowmo_meter >= 0.5f;
    touch_button(p, third, L.fly.radius, fill, ready, g.slowmo_active || pressed_button(touch, 2), lang::t("Slow-mo"));
  }
  // 7. Kick, when offered.
  if (L.kick_shown) {
    const ui::Vec2 kc{L.kick.x, L.kick.y};
    const bool ready = kick_ready(m);
    if (ready) {
      // q swings between 0 and 1, which moves the ring from 4 to 7 points outside the button and
      // its strength from 0.35 to 0.75.
      const float q = std::sin(7.0f * static_cast<float>(g.rec_clock)) * 0.5f + 0.5f;
      p.circle(kc, L.kick.radius + 4 + 3 * q, {}, {2.0f, ui::scale(kTeal, 0.4f * q + 0.35f)});
    }
    // A kick that is unavailable for a reason other than its cooldown shows a full arc in the grey
    // of a button that is not ready.
    const float fill = ready ? 1.0f : 1.0f - std::clamp(m.kick_cooldown / 1.1f, 0.0f, 1.0f);
    touch_button(p, kc, L.kick.radius, fill, ready, pressed_button(touch, 3), lang::t("Kick"));
  }

  // 9. The lesson's control pulses.
  if (g.tutorial && !g.tutorial_completed) {
    using tutorial::Lesson;
    const tutorial::TutorialState& t = *g.tutorial;
    std::optional<std::pair<ui::Vec2, float>> target;
    switch (t.lesson) {
      case Lesson::Walk:
      case Lesson::Run: target = {{L.stick_x, L.stick_y}, b}; break;
      case Lesson::Aim:
      case Lesson::Fire: target = {fc, rf}; break;
      case Lesson::Salvo: target = {{L.salvo.x, L.salvo.y}, L.salvo.radius}; break;
      case Lesson::Dodge: target = {{L.dodge.x, L.dodge.y}, L.dodge.radius}; break;
      case Lesson::Jump:
      case Lesson::Jet: target = {third, L.fly.radius}; break;
      // Other lessons have no control to point at, so target stays empty and nothing pulses.
      default: break;
    }
    if (target) {
      float a = t.hint_active ? 0.85f : 0.45f, f = t.hint_active ? 7.0f : 3.5f;
      // Lobs in the world during the dodge lesson force the fast rate and add strength: 0.45
      // becomes 0.6, or 0.85 becomes 1.0 with a hint active.
      if (t.lesson == Lesson::Dodge && !g.world.lobs.empty()) {
        f = 7.0f;
        a += 0.15f;
      }
      // The sine is mapped to 0.35..1 before the strength is applied, so the ring does not fade
      // out fully. At a = 0.45, q peaks at 0.45: the ring is then 7.25 points outside the control,
      // at a strength of 0.565.
      const float q = ((std::sin(f * static_cast<float>(time)) * 0.5f + 0.5f) * 0.65f + 0.35f) * a;
      p.circle(target->first, target->second + 5 + 5 * q, {}, {2.5f, ui::scale(kTeal, 0.7f * q + 0.25f)});
    }
  }
  p.pop_clip();
}

void touch_controls(ui::Context& ctx, const HudInput& in, const input::InputState& touch, const game::Game& g) {
  paint_touch_controls(ctx.painter({ui::Order::Background, "touch"}), ctx.screen_rect(), ctx.time(), in, touch, g);
}

}  // namespace kor::hud
