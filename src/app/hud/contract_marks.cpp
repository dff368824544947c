/*
 * Draws a running contract's marks by projecting world positions to UI points and handing lines,
 * triangles and text to the painter. Zone and point marks split the same marker list by radius:
 * markers with one belong to the zone's beacon, those without get their own triangle. The edge
 * arrow follows the first active marker once it leaves the given border. The functions only read
 * the game and keep nothing between calls, so they don't depend on each other's order. Pulses come
 * from the REC clock, which keeps them in step.
 */
#include "app/hud/contract_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "app/match/game.h"
#include "app/match/objective_markers.h"
#include "app/ui/hud_paint.h"
#include "app/ui/text_layout.h"
#include "sim/core/contract.h"
#include "sim/camera/view.h"
#include "sim/core/world.h"

namespace kor::contracts {
namespace {

constexpr ui::Color kGold{255, 200, 87, 255}, kTeal{46, 230, 214, 255}, kRed{255, 107, 94, 255};
constexpr ui::Color kOutline{0, 0, 0, 150};

// Opacity q, each byte rounded to nearest.
ui::Color at(ui::Color c, float q) {
  // Scales the colour bytes along with alpha, so kGold at 0.5 becomes 128, 100, 44, 128. The clamp
  // keeps the cast within a byte when q is above 1.
  auto b = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::clamp(std::round(v * q), 0.0f, 255.0f)); };
  return {b(c.r), b(c.g), b(c.b), b(c.a)};
}

struct Screen {
  const game::Game& g;
  std::uint32_t width, height;
  float scale;
  std::optional<ui::Vec2> operator()(Vec3 p) const {
    const auto s = game::world_to_screen(g, p, width, height);
    // Written as a negated test so that a NaN scale gives no point either, like zero or a negative
    // one.
    if (!s || !(scale > 0)) return std::nullopt;
    return ui::Vec2{s->x / scale, s->y / scale};
  }
};

// Measures over the ground only: a marker 30 m off in x and 40 m in z reads 50 m whatever its
// height. It needs a player, so callers first return on an empty mech list.
std::string distance_label(const ObjectiveMarker& m, const World& w) {
  const Vec3 p = w.player().pos;
  return fmt::format("{} · {} m", m.label, std::lround(std::hypot(m.pos.x - p.x, m.pos.z - p.z)));
}

float clock(const game::Game& g) { return static_cast<float>(g.rec_clock); }

bool phase_running(const World& w) {
  return w.run_phase == RunPhase::Countdown || w.run_phase == RunPhase::Wave;
}

}  // namespace

void hud_zone_ring(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale) {
  const World& w = g.world;
  const ContractDef* def = contract::running(w);
  if (!def || !def->zone || !phase_running(w) || w.mechs.empty()) return;
  const ContractState& s = *w.contract;
  const ContractZone& z = *def->zone;
  const Screen project{g, width, height, scale};
  // Time outside wins over having entered, so a player who came in and left sees red, not teal.
  const ui::Color state = s.outside_time > 0 ? kRed : s.entered_zone ? kTeal : kGold;
  const ui::Color ring = at(state, 0.85f);
  std::optional<ui::Vec2> last;
  // Step 48 lands on step 0 again and closes the circle. A dash ends at each even step from 2,
  // giving 24 dashes of 7.5 degrees with equal gaps.
  for (int k = 0; k <= 48; ++k) {
    const float a = 2.0f * std::numbers::pi_v<float> * static_cast<float>(k) / 48.0f;
    const float x = z.x + z.radius * std::cos(a), zz = z.z + z.radius * std::sin(a);
    const auto pt = project({x, w.terrain.height(x, zz) + 0.6f, zz});
    // The length limit drops a dash whose ends project implausibly far apart, which would streak
    // across the screen.
    if (k >= 2 && k % 2 == 0 && last && pt && std::hypot(pt->x - last->x, pt->y - last->y) < 400.0f)
      p.line(*last, *pt, {2.5f, ring});
    // Stored even when the projection failed, so no dash bridges a missing point.
    last = pt;
  }
  // Inside the zone the ring is enough; the beacon is for finding the way in or back.
  if (s.entered_zone && !(s.outside_time > 0)) return;
  const float ground = w.terrain.height(z.x, z.z);
  const auto top = project({z.x, ground + 9.0f, z.z}), base = project({z.x, ground + 0.6f, z.z});
  if (!top || !base) return;
  const float pulse = 0.75f + 0.25f * std::sin(4.0f * clock(g));
  p.line(*base, *top, {2.0f, at(state, 0.5f * pulse)});
  // The head grows with the stem's height on screen: 60 points give 1.5, and from 72 points on it
  // stays at 1.6.
  const float l = std::min(1.0f + std::abs(base->y - top->y) / 120.0f, 1.6f);
  const std::array<ui::Vec2, 3> tri{ui::Vec2{top->x - 9 * l, top->y - 14 * l}, ui::Vec2{top->x + 9 * l, top->y - 14 * l}, *top};
  p.path(tri, true, at(state, pulse), {1.5f, kOutline});
  // Only the first marker with a radius labels the beacon.
  for (const ObjectiveMarker& m : objective_markers(g))
    if (m.radius > 0) {
      hud::outlined_text(p, {top->x, top->y - 14 * l - 12}, ui::kCenter, distance_label(m, w), hud::bold_font(15), state, 150);
      break;
    }
}

void hud_point_markers(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale) {
  const World& w = g.world;
  if (w.mechs.empty()) return;
  const Screen project{g, width, height, scale};
  const float pulse = 0.75f + 0.25f * std::sin(4.0f * clock(g));
  const Vec3 player = w.player().pos;
  for (const ObjectiveMarker& m : objective_markers(g)) {
    if (m.radius > 0) continue;
    const auto pt = project(m.pos + Vec3{0, 9, 0});
    if (!pt) continue;
    // Inactive markers stay steady at 0.7 in both opacity and size, and carry no label.
    const float t = m.active ? pulse : 0.7f, s = m.active ? 1.0f : 0.7f;
    const ui::Color c = at(kGold, t);
    const std::array<ui::Vec2, 3> tri{ui::Vec2{pt->x - 8 * s, pt->y - 12 * s}, ui::Vec2{pt->x + 8 * s, pt->y - 12 * s}, *pt};
    p.path(tri, true, c, {1.5f, kOutline});
    if (m.active)
      hud::outlined_text(p, {pt->x, pt->y - 24}, ui::kCenter, distance_label(m, w), hud::bold_font(14), c, 150);
    const float near = std::hypot(m.pos.x - player.x, m.pos.z - player.z);
    // The bar appears once there is progress, or earlier when the player is within 40 m over the
    // ground.
    if (m.kind == 1 && (m.progress > 0 || near < 40.0f)) {
      const ui::Rect bar{pt->x - 28, pt->y + 6, pt->x + 28, pt->y + 12};
      p.fill_rect(bar.grown(1.5f), 2, kOutline);
      // Clamped so that the fill stays inside its 56 points; a progress of 0.25 fills 14.
      p.fill_rect({bar.min_x, bar.min_y, bar.min_x + 56 * std::clamp(m.progress, 0.0f, 1.0f), bar.max_y}, 1, c);
      p.stroke_rect(bar, 1, {1.0f, at(kGold, 0.7f * t)});
    }
  }
}

void hud_edge_arrow(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale,
                    ui::Rect edge, float label_size, std::span<const ui::Rect> occupied) {
  const World& w = g.world;
  if (w.mechs.empty() || !w.player().alive) return;
  // Held in a local because `active` points into it until the label is drawn.
  const std::vector<ObjectiveMarker> markers = objective_markers(g);
  const auto active = std::find_if(markers.begin(), markers.end(), [](const ObjectiveMarker& m) { return m.active; });
  if (active == markers.end() || active->inside) return;
  const Vec3 point = active->pos + Vec3{0, 6, 0};
  // A point that projects but lies beyond `edge` still gets the arrow.
  if (const auto pt = Screen{g, width, height, scale}(point); pt && edge.contains(*pt)) return;

  const view::Camera cam = game::frame_camera(g);
  const Vec3 v = glm::inverse(cam.rotation) * (point - cam.eye);
  // In eye space the view looks along -z, and y flips because screen y grows downwards. For a
  // point behind the eye only the side matters, with a slight downward tilt.
  ui::Vec2 d = v.z < 0 ? ui::Vec2{v.x, -v.y} : ui::Vec2{v.x < 0 ? -1.0f : 1.0f, 0.15f};
  const float len = std::hypot(d.x, d.y);
  const ui::Vec2 u = len < 0.0001f ? ui::Vec2{0, 1} : d * (1.0f / len);
  const float hw = 0.5f * edge.width(), hh = 0.5f * edge.height();
  // Distances along u to the vertical and horizontal borders; the nearer one is hit first. With
  // half sizes 400 and 300 and u = (0.6, 0.8) they are 667 and 375, so the tip lands 225 right of
  // and 300 below the centre. At least one is finite because u has unit length.
  const float tx = std::abs(u.x) > 0.0001f ? hw / std::abs(u.x) : INFINITY;
  const float ty = std::abs(u.y) > 0.0001f ? hh / std::abs(u.y) : INFINITY;
  ui::Vec2 q = edge.center() + u * std::min(tx, ty);
  const auto blocked = [&](ui::Vec2 c) {
    return std::any_of(occupied.begin(), occupied.end(), [&](const ui::Rect& r) { return r.grown(16).contains(c); });
  };
  // The search direction runs along the border that was hit: vertical on the left and right sides,
  // horizontal on the top and bottom. With no place returned, the tip stays where it was.
  if (blocked(q))
    if (const auto moved = hud::place_contract_label(1, 79, q, tx <= ty ? ui::Vec2{0, 1} : ui::Vec2{1, 0}, edge, occupied))
      q = moved->point;
  const ui::Color c = at(kGold, 0.8f + 0.2f * std::sin(4.0f * clock(g)));
  const ui::Vec2 b = q - u * 18.2f, notch = q - u * 10.4f, n{-u.y, u.x};
  // The notch makes the whole dart concave, so it is painted as two triangles sharing the line
  // from tip to notch.
  const std::array<ui::Vec2, 3> left{q, b + n * 13.0f, notch}, right{q, notch, b - n * 13.0f};
  p.path(left, true, c, {1.5f, kOutline});
  p.path(right, true, c, {1.5f, kOutline});
  const std::string label = distance_label(*active, w);
  const ui::Font font = hud::bold_font(label_size - 1);
  const ui::GalleyRef galley = ui::layout_text(p.layout(), label, font, {});
  const float lw = galley->rect.width(), lh = galley->rect.height();
  // Steps inwards from the dart's base by the label's half extent in that direction plus a gap; a
  // sideways arrow with a label 80 wide puts its centre 52 points behind the base.
  const ui::Vec2 centre = b - u * (std::abs(u.x) * (lw / 2 + 6) + std::abs(u.y) * (lh / 2 + 3) + 6);
  hud::outlined_text(p, centre, ui::kCenter, label, font, c, 150);
}

}  // namespace kor::contracts
