/*
 * Turns mech state into HUD shapes and one screen point, keeping nothing between calls. The two
 * painters issue their shapes at once around an anchor point, with y growing downwards. The ring
 * and the screen point take the player from the front of the mech list and give up early when the
 * list is empty or the player is dead, while the diagram also draws a dead mech.
 */
#include "app/hud/mech_marks.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/hud_paint.h"
#include "sim/core/world.h"

namespace kor::hud {

void part_diagram(ui::Painter& p, const Mech& m, float x, float y, float s) {
  auto fill_of = [](float f) -> ui::Color {
    if (f > 0.6f) return {202, 209, 210, 217};
    if (f > 0.3f) return {217, 91, 80, 217};
    return {217, 50, 50, 217};
  };
  // A dead mech counts as 0 everywhere, so its whole figure takes the last colour. A maximum of 0
  // gives 0 instead of a division. Health 50 of 100 gives 0.5 and the middle colour.
  auto fraction = [&](float health, float max) {
    if (!m.alive) return 0.0f;
    return std::clamp(max > 0 ? health / max : 0.0f, 0.0f, 1.0f);
  };
  struct Piece {
    ui::Rect rect;
    float health, max;
    bool body;
  };
  const Piece pieces[5] = {
      {{x - 2 * s, y - 3 * s, x + 2 * s, y + 0.2f * s}, m.hull, m.hull_max, true},
      {{x + 2.4f * s, y - 2.6f * s, x + 3.8f * s, y}, m.part_health[0], m.part_health_max[0], false},
      {{x - 3.8f * s, y - 2.6f * s, x - 2.4f * s, y}, m.part_health[1], m.part_health_max[1], false},
      {{x + 0.5f * s, y + 0.6f * s, x + 1.8f * s, y + 4.0f * s}, m.part_health[3], m.part_health_max[3], false},
      {{x - 1.8f * s, y + 0.6f * s, x - 0.5f * s, y + 4.0f * s}, m.part_health[2], m.part_health_max[2], false},
  };
  for (const Piece& piece : pieces) {
    // A lost limb of a living mech is left hollow, which tells it from one that is badly damaged
    // but still there. The body is filled in every case.
    if (m.alive && !piece.body && piece.health <= 0) {
      p.stroke_rect(piece.rect, 1, {1.0f, {107, 111, 111, 115}}, ui::StrokePlace::Inside);
      continue;
    }
    p.fill_rect(piece.rect, 1, fill_of(fraction(piece.health, piece.max)));
  }
}

void lance_charge_ring(ui::Painter& p, const std::vector<Mech>& mechs, float x, float y, float clock) {
  if (mechs.empty()) return;
  const Mech& player = mechs.front();
  if (player.gun != Gun::Lance || !player.alive || !(player.lance_charge > 0)) return;
  const float f = std::min(1.0f, player.lance_charge / 1.1f);
  constexpr float kPi = std::numbers::pi_v<float>;
  auto arc = [&](float end, int n) {
    std::vector<ui::Vec2> pts;
    // With y downwards, -pi/2 is the top of the ring and growing angles run clockwise.
    const float a0 = -kPi / 2;
    for (int i = 0; i <= n; ++i) {
      const float a = a0 + (end - a0) * static_cast<float>(i) / static_cast<float>(n);
      pts.push_back({x + 24 * std::cos(a), y + 24 * std::sin(a)});
    }
    return pts;
  };
  p.polyline(arc(3 * kPi / 2, 53), {4, {0, 0, 0, 80}});
  // Steps stay at about 0.12 radians for any length: a charge of 0.55 gives f = 0.5, half a turn
  // and 27 steps. At least 2 keep a tiny charge drawable.
  const int n = std::max(2, static_cast<int>(std::ceil(2 * kPi * f / 0.12f)));
  const bool full = f >= 1.0f;
  const float pulse = std::abs(std::sin(14 * clock)) * 0.3f + 0.7f;
  const ui::Color c = full ? ui::scale({232, 247, 255, 255}, pulse) : ui::Color{143, 211, 255, 255};
  p.polyline(arc(-kPi / 2 + 2 * kPi * f, n), {3, c});
  if (full) outlined_text_std(p, {x, y + 36}, ui::kCenter, lang::t("PIERCE"), bold_font(11), c);
}

std::optional<ui::Vec2> mech_screen_pos(const game::Game& g, std::uint32_t width, std::uint32_t height, float ui_scale) {
  const World& w = g.world;
  if (w.mechs.empty()) return std::nullopt;
  const Mech& player = w.mechs.front();
  if (!player.alive || g.drone.style == CameraStyle::FirstPerson) return std::nullopt;
  // Only the distance comes from the aim point; the direction is the mech's heading, where 0 faces
  // +z. An aim point 3 m away still gives 8 m.
  const float d = std::max(8.0f, std::hypot(w.aim_point.x - player.pos.x, w.aim_point.z - player.pos.z));
  Vec3 at{player.pos.x + d * std::sin(player.heading), 0.0f, player.pos.z + d * std::cos(player.heading)};
  at.y = std::max(0.0f, w.terrain.height(at.x, at.z)) + 1.5f;
  const auto screen = game::world_to_screen(g, at, width, height);
  if (!screen || !(ui_scale > 0)) return std::nullopt;
  return ui::Vec2{screen->x / ui_scale, screen->y / ui_scale};
}

}  // namespace kor::hud
