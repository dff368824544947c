/*
 * Paints the lesson's guidance in the world and on the HUD: rings to reach, the marked dummy, an
 * arrow at the screen's edge, the lesson panel and the pulsing frame round a readout. The world
 * part reads the simulation's tutorial state and projects points to the screen, leaving out shapes
 * that don't project. The HUD part follows the radio: the cue of the playing line gives a tag, and
 * the tag gives the rectangle to frame. That frame needs the anchors and drawn rectangles already
 * collected in the Frame, so it has to come after them.
 */
#include "app/tutorial/markers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <glm/gtc/quaternion.hpp>

#include "app/hud/hud_frame.h"
#include "app/input/touch_layout.h"
#include "app/match/game.h"
#include "app/tutorial/panel.h"
#include "app/tutorial/tutorial.h"
#include "app/ui/kit.h"
#include "app/ui/painter.h"
#include "sim/core/tutorial_step.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

constexpr ui::Color kRingShadow{0, 0, 0, 90}, kGroundShadow{0, 0, 0, 100}, kGuide{18, 92, 86, 102},
    kBeamHalo{8, 41, 39, 46}, kTargetOutline{0, 0, 0, 110}, kChevronOutline{0, 0, 0, 140}, kArrowOutline{0, 0, 0, 120};
constexpr ui::Color kTealBase{46, 230, 214, 255}, kAmberBase{255, 200, 87, 255};

ui::Color teal(float a) { return ui::scale(kTealBase, a); }
ui::Color amber(float a) { return ui::scale(kAmberBase, a); }

// Terrain below zero counts as zero, the same floor that the camera marks use, so markers don't
// sink into a hollow.
float ground(const World& w, float x, float z) { return std::max(w.terrain.height(x, z), 0.0f); }

// A stroke of no width when its colour is fully transparent.
ui::Stroke stroke(float width, ui::Color c) { return {c.transparent() ? 0.0f : width, c}; }

// No points means no outline at all, so a ring is drawn whole or not drawn.
void closed(ui::Painter& p, const std::optional<std::vector<ui::Vec2>>& pts, float width, ui::Color c) {
  if (pts) p.path(*pts, true, {}, stroke(width, c));
}

void segment(ui::Painter& p, const Projector& project, Vec3 a, Vec3 b, float width, ui::Color c) {
  const auto pa = project(a), pb = project(b);
  if (pa && pb) p.line(*pa, *pb, stroke(width, c));
}

void target_marker(ui::Painter& p, const Projector& project, const Mech& m, bool hint, double time) {
  const auto c = project(m.body_point());
  if (!c) return;
  // An active hint makes the marker beat faster and widens its halo, from 6 to 9.
  const float f = hint ? 8.0f : 5.0f, w = hint ? 9.0f : 6.0f;
  const float q = std::sin(f * static_cast<float>(time)) * 0.5f + 0.5f;
  // A point above the mech, higher for a larger one; if it doesn't project, 30 above the body's
  // centre on the screen serves instead.
  const ui::Vec2 u = project(m.pos + Vec3{0.0f, 7.5f * m.size, 0.0f}).value_or(ui::Vec2{c->x, c->y - 30});
  // The circle follows the mech's size on the screen within limits: 50 between the two points
  // gives 45, while a distant mech with 10 still gets 24.
  const float s = std::clamp(std::abs(c->y - u.y) * 0.9f, 24.0f, 90.0f);
  p.circle(*c, 10 * q + s, {}, stroke(w, teal(0.12f * q + 0.18f)));
  p.circle(*c, 4 * q + s, {}, stroke(2 * q + 1.5f, kTargetOutline));
  p.circle(*c, 4 * q + s, {}, stroke(3, teal(0.3f * q + 0.7f)));
  // Screen y grows downwards, so the wings at t - 18 lie above the tip at t and the chevron points
  // down at the mech. The pulse lifts it by up to 8.
  const float t = u.y - (8 * q + 12);
  const std::array<ui::Vec2, 4> chevron = {ui::Vec2{u.x, t}, {u.x - 13, t - 18}, {u.x, t - 12}, {u.x + 13, t - 18}};
  p.polygon(chevron, teal(0.25f * q + 0.75f));
  p.path(chevron, true, {}, stroke(1.5f, kChevronOutline));
}

// Points from the screen's edge towards a focus that is out of view, with the player's distance to
// it. No arrow appears while the point 2 above the focus projects inside the screen rectangle.
void edge_arrow(ui::Painter& p, const game::Game& g, const Projector& project, Vec3 focus, ui::Rect screen, float pulse) {
  if (const auto at = project(focus + Vec3{0.0f, 2.0f, 0.0f});
      at && at->x >= screen.min_x && at->x <= screen.max_x && at->y >= screen.min_y && at->y <= screen.max_y)
    return;
  // Turns the offset into the camera's own axes, where negative z is ahead, so x and y can be read
  // as directions on the screen.
  const Vec3 v = glm::inverse(g.drone.rotation) * (focus - g.drone.eye);
  // Ahead, the height is just flipped for a y that grows downwards. Behind, the sum can't be
  // negative, so the arrow goes to the lower part of the screen: an offset of (4, 1, 10) gives 2 +
  // 1 = 3 and the direction (0.8, 0.6).
  const float e = v.z < 0.0f ? -v.y : 0.5f * std::abs(v.x) + std::abs(v.y);
  ui::Vec2 d{v.x, e};
  const float len = std::hypot(d.x, d.y);
  // A focus at the camera itself, or a length that isn't finite, has no direction; straight down
  // is used.
  d = len < 0.0001f || !std::isfinite(len) ? ui::Vec2{0.0f, 1.0f} : ui::Vec2{d.x / len, d.y / len};
  const ui::Vec2 m = screen.center();
  // Finds how far the direction runs before it meets the nearer edge. On 800 by 480 with (0.8,
  // 0.6) the sides allow 500 and the bottom 400, so the tip lies 320 right of the centre and 240
  // below it. A unit direction always passes one of the two tests, so k ends up finite.
  float k = std::numeric_limits<float>::infinity();
  if (std::abs(d.x) > 0.0001f) k = std::min(k, screen.width() / 2 / std::abs(d.x));
  if (std::abs(d.y) > 0.0001f) k = std::min(k, screen.height() / 2 / std::abs(d.y));
  const ui::Vec2 P{m.x + k * d.x, m.y + k * d.y};
  const ui::Vec2 n{-d.y, d.x};
  const std::array<ui::Vec2, 4> head = {P, ui::Vec2{P.x - 16 * d.x + 10 * n.x, P.y - 16 * d.y + 10 * n.y},
                                        ui::Vec2{P.x - 10 * d.x, P.y - 10 * d.y},
                                        ui::Vec2{P.x - 16 * d.x - 10 * n.x, P.y - 16 * d.y - 10 * n.y}};
  p.polygon(head, teal(pulse));
  p.path(head, true, {}, stroke(1, kArrowOutline));
  const float metres = glm::length(g.world.player().pos - focus);
  ui::paint_text(p, P.x - 32 * d.x, P.y - 32 * d.y, ui::kCenter, fmt::format("{:.0f} m", metres), ui::bold(13), 0, teal(pulse));
}

}  // namespace

std::optional<std::vector<ui::Vec2>> circle_points(const World& w, float x, float z, float radius, bool on_ground,
                                                   float height, const Projector& project, int n) {
  std::vector<ui::Vec2> out;
  out.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    // The step is always a fortieth of a turn, whatever n is: 40 points close the circle, and 20
    // would give half of it.
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 40.0f;
    const float px = x + radius * std::cos(a), pz = z + radius * std::sin(a);
    // On the ground, the height is taken anew at each point, so the outline follows slopes; the
    // 0.2 keeps it just above the surface.
    const float h = on_ground ? ground(w, px, pz) + 0.2f : height;
    const auto at = project(Vec3{px, h, pz});
    // One point that doesn't project gives up the whole circle; leaving it out would join its
    // neighbours with a false straight line.
    if (!at) return std::nullopt;
    out.push_back(*at);
  }
  return out;
}

// Like circle_points on the ground, but always a full turn of 36 points, 10 degrees apart, and
// 0.15 above the surface.
std::optional<std::vector<ui::Vec2>> ring_points(const World& w, float x, float z, float radius, const Projector& project) {
  std::vector<ui::Vec2> out;
  out.reserve(36);
  for (int i = 0; i < 36; ++i) {
    const float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / 36.0f;
    const float px = x + radius * std::cos(a), pz = z + radius * std::sin(a);
    const auto at = project(Vec3{px, ground(w, px, pz) + 0.15f, pz});
    if (!at) return std::nullopt;
    out.push_back(*at);
  }
  return out;
}

void world_markers(ui::Painter& p, const game::Game& g, std::uint32_t width, std::uint32_t height, float scale,
                   ui::Rect screen, double time) {
  const World& w = g.world;
  if (!w.tutorial || w.mechs.empty()) return;
  const Projector project(g, width, height, scale);
  // Runs between 0.65 and 1, so the markers beat without fading out.
  const float pulse = std::abs(std::sin(3.0f * static_cast<float>(time))) * 0.35f + 0.65f;
  std::optional<Vec3> focus;

  const std::vector<tutorial::Mark> rings = tutorial::hud_marks(w);
  for (const tutorial::Mark& r : rings) {
    // The first ring listed takes the focus, and with it the one edge arrow, even when more rings
    // are shown.
    if (!focus) focus = Vec3{r.x, r.y, r.z};
    if (r.kind == 1) {
      const auto pts = circle_points(w, r.x, r.z, r.radius, false, r.y, project);
      closed(p, pts, 6, kRingShadow);
      closed(p, pts, 3.5f, teal(pulse));
      // The guide line ties a ring in the air to the ground below. It stops short of the centre by
      // a fifth of the radius: height 14 and radius 5 end it at 13.
      segment(p, project, {r.x, ground(w, r.x, r.z), r.z}, {r.x, r.y - 0.2f * r.radius, r.z}, 1, kGuide);
      continue;
    }
    const bool pad = r.kind == 2;
    const auto base = [&](float a) { return pad ? amber(a) : teal(a); };
    // The dark, wider stroke goes first so that it shows as a rim on both sides of the coloured
    // one.
    closed(p, circle_points(w, r.x, r.z, r.radius, true, 0, project), 4, kGroundShadow);
    closed(p, circle_points(w, r.x, r.z, r.radius, true, 0, project), 2.5f, base(pulse));
    closed(p, circle_points(w, r.x, r.z, 0.6f * r.radius, true, 0, project), 1.2f, base(0.6f * pulse));
    if (pad) {
      if (const auto at = project({r.x, r.y + 0.3f, r.z}))
        ui::paint_text(p, at->x, at->y, ui::kCenter, "H", ui::bold(18), 0, amber(pulse));
    } else {
      segment(p, project, {r.x, r.y + 0.3f, r.z}, {r.x, r.y + 26.0f, r.z}, 6, kBeamHalo);
      segment(p, project, {r.x, r.y + 0.3f, r.z}, {r.x, r.y + 26.0f, r.z}, 2, teal(0.7f * pulse));
    }
  }

  const TutorialStage stage = w.tutorial->stage;
  if (stage == TutorialStage::Aim || stage == TutorialStage::Fire || stage == TutorialStage::Salvo) {
    const std::optional<std::int32_t> id = stage == TutorialStage::Aim ? tutorial::aim_dummy(w) : tutorial::stage_target(w);
    if (id) {
      const Mech* m = game::find_mech(w, *id);
      if (m && m->alive) target_marker(p, project, *m, g.tutorial && g.tutorial->hint_active, time);
      // A target gets the arrow only when there are no rings.
      if (m && rings.empty()) focus = m->body_point();
    }
  }
  if (focus) edge_arrow(p, g, project, *focus, screen, pulse);
}

void tutorial_panel(Frame& f) {
  if (!f.tutorial || f.tutorial_complete || !f.g.tutorial) return;
  const Layout& l = f.lay;
  const float x = l.left + l.ox, y = l.top + 6;
  // Touch uses the space up to 140 before right_text; otherwise it is half the layout, at most
  // 420. Both have a floor of 150, so a layout of 1000 gives 420, one of 700 gives 350 and one of
  // 280 gives 150.
  const float width = std::max(f.in.touch_ui ? l.right_text - 140 - x : std::min((l.right - l.left) / 2, 420.0f), 150.0f);
  tutorial::PanelInput in;
  in.state = &*f.g.tutorial;
  in.shell_incoming = !f.g.world.lobs.empty();
  in.scheme = f.g.scheme;
  in.pad_family = f.in.pad_family;
  in.aim = tutorial::aim_modes();
  const tutorial::TutorialPanelResult r = tutorial::panel(f.p, in, x, y, width, f.input_time);
  ui::Rect panel = r.panel;
  if (panel.width() > 0 && panel.height() > 0) {
    f.placed.push_back(panel.grown(2, 2));
    f.keep_out.push_back(panel);
  }
  if (r.skip) {
    f.placed.push_back(r.skip_rect.grown(2, 2));
    f.keep_out.push_back(r.skip_rect);
    f.in.tutorial_card = r.skip_rect;
    // The rectangle kept for the frame spans both the panel and its skip button.
    panel = {std::min(panel.min_x, r.skip_rect.min_x), std::min(panel.min_y, r.skip_rect.min_y),
             std::max(panel.max_x, r.skip_rect.max_x), std::max(panel.max_y, r.skip_rect.max_y)};
  }
  f.tutorial_panel = panel;
}

namespace {

// The tag of the readout the playing tour line explains, while the tutorial runs.
std::optional<std::uint8_t> tour_tag(const Frame& f) {
  if (!f.tutorial || f.tutorial_complete || !f.g.tutorial) return std::nullopt;
  const std::uint8_t tag = tutorial::hint_anchor(f.g.radio);
  // hint_anchor answers 255 when no tour line plays, so this one test covers that and any tag
  // without a readout.
  if (tag > 6) return std::nullopt;
  return tag;
}

// On a desktop heat and fuel are rows under the player's mech, which the status lines place.
bool under_the_mech(const Frame& f, std::uint8_t tag) { return !f.in.touch_ui && (tag == 3 || tag == 6); }

// The pulsing ring round the readout's rect r, and its pointer. `over`: what is painted after
// the ring and lies over it.
void ring_with_pointer(Frame& f, std::uint8_t tag, const Rect& r, std::span<const Rect> over = {}) {
  // The other readouts, texts and panels, which the ring passes behind and the pointer keeps off;
  // not what holds the readout itself.
  std::vector<Rect> others;
  for (const TourAnchor& a : f.anchors)
    if (a.tag != tag) others.push_back(a.rect);
  // A rectangle over the readout's centre is taken as its holder and left out; otherwise the
  // clipping would hide the ring and no place for the pointer would count as clear.
  for (const Rect& d : f.drawn())
    if (!d.contains(r.center())) others.push_back(d);
  others.insert(others.end(), over.begin(), over.end());
  const float pulse = static_cast<float>(std::sin(6.0 * f.input_time) * 0.5 + 0.5);
  const float grow = 3 * pulse + 5;
  const Rect around = r.grown(grow, grow);
  // Lines of a column sit closer than the ring's width.
  paint_in(f.p, clip_around(f.p.clip(), around.grown(4.5f), others), [&] {
    f.p.stroke_rect(around, 6, {4.5f, {0, 0, 0, 110}}, ui::StrokePlace::Outside);
    f.p.stroke_rect(around, 6, {2.5f, ui::scale(kTeal, 0.4f * pulse + 0.6f)}, ui::StrokePlace::Outside);
  });

  // The pointer: a triangle just outside the ring, on the side towards the screen's centre, or
  // turned the least that takes it off the other readouts (in a column, to its outer side).
  const Vec2 c = r.center();
  const Vec2 to = f.lay.screen.center() - c;
  const float length = std::sqrt(to.x * to.x + to.y * to.y);
  const Vec2 towards{to.x / length, to.y / length};
  // A readout exactly at the screen's centre gives 0 / 0 and no direction, so it keeps its ring
  // and gets no pointer.
  if (!std::isfinite(towards.x) || !std::isfinite(towards.y)) return;
  const auto pointer_at = [&](Vec2 d) {
    const float half_w = 0.5f * r.width(), half_h = 0.5f * r.height();
    // The distance from the centre to the rectangle's border along d. For 100 by 40 and (0.6, 0.8)
    // the sides are 83 away and the bottom 25, so the tip starts 31 to 37 from the centre as it
    // pulses. An axis with almost no share counts as infinite, which leaves the choice to the
    // other.
    const float ex = std::abs(d.x) <= 0.0001f ? std::numeric_limits<float>::infinity() : half_w / std::abs(d.x);
    const float ey = std::abs(d.y) <= 0.0001f ? std::numeric_limits<float>::infinity() : half_h / std::abs(d.y);
    const float reach = std::min(ex, ey) + 6 + 6 * pulse;
    const Vec2 side{-d.y * 10.0f, d.x * 10.0f};
    const Vec2 base{c.x + d.x * (reach + 22), c.y + d.y * (reach + 22)};
    return std::array<Vec2, 3>{Vec2{c.x + d.x * reach, c.y + d.y * reach}, Vec2{base.x + side.x, base.y + side.y},
                               Vec2{base.x - side.x, base.y - side.y}};
  };
  const auto clear = [&](const std::array<Vec2, 3>& t) {
    // The margin is half the outline's width of 1.5, so the stroke keeps clear too.
    const Rect box = Rect::around({t[0], t[1], t[2]}).grown(0.75f);
    return std::none_of(others.begin(), others.end(), [&](const Rect& o) { return o.overlaps(box); });
  };
  std::array<Vec2, 3> pointer = pointer_at(towards);
  // Tries 15 degrees to one side, then to the other, then 30, up to a half turn, and takes the
  // first clear place. The break leaves the inner loop, and the outer one ends because the pointer
  // is now clear. If nothing is clear, it stays turned towards the centre.
  for (int step = 1; step <= 12 && !clear(pointer); ++step)
    for (const float sign : {1.0f, -1.0f}) {
      const float turn = sign * static_cast<float>(step) * std::numbers::pi_v<float> / 12;  // 15 degrees a step
      const float cs = std::cos(turn), sn = std::sin(turn);
      const Vec2 d{towards.x * cs - towards.y * sn, towards.x * sn + towards.y * cs};
      if (const auto turned = pointer_at(d); clear(turned)) {
        pointer = turned;
        break;
      }
    }
  f.p.path(pointer, true, ui::scale(kTeal, 0.25f * pulse + 0.75f), {1.5f, {0, 0, 0, 140}});
}

}  // namespace

// Handles the readouts with a fixed place on the screen; heat and fuel under the mech are left to
// tour_highlight_rows. Both can be called in the same frame, since under_the_mech lets just one of
// them draw.
void tour_highlight(Frame& f) {
  const std::optional<std::uint8_t> tag = tour_tag(f);
  if (!tag || under_the_mech(f, *tag)) return;
  const auto anchor = [&f](std::uint8_t t) -> std::optional<Rect> {
    for (const TourAnchor& a : f.anchors)
      if (a.tag == t) return a.rect;
    return std::nullopt;
  };
  const auto button = [](const touch::Button& b) {
    return Rect{b.x - b.radius, b.y - b.radius, b.x + b.radius, b.y + b.radius};
  };
  std::optional<Rect> r;
  // Hull, speed and map have anchors on all devices. On touch the remaining tags belong to the
  // buttons, whose places come from the touch layout.
  if (*tag <= 2 || !f.in.touch_ui) {
    r = anchor(*tag);
  } else {
    const touch::TouchLayout L =
        touch::layout(f.lay.screen.width(), f.lay.screen.height(),
                      {f.in.safe_insets[0], f.in.safe_insets[1], f.in.safe_insets[2], f.in.safe_insets[3]});
    switch (*tag) {
      case 3: r = Rect{L.fire_x - L.fire_radius, L.fire_y - L.fire_radius, L.fire_x + L.fire_radius,
                       L.fire_y + L.fire_radius}; break;
      case 4: r = button(L.salvo); break;
      case 5: r = button(L.dodge); break;
      // tour_tag lets nothing above 6 through, so what is left here is fuel, shown round the Fly
      // button.
      default: r = button(L.fly); break;
    }
  }
  if (r) ring_with_pointer(f, *tag, *r);
}

void tour_highlight_rows(Frame& f, const std::optional<StatusRows>& rows) {
  const std::optional<std::uint8_t> tag = tour_tag(f);
  if (!tag || !under_the_mech(f, *tag)) return;
  const Mech& m = f.g.world.player();
  // Without rows (a dead mech) the ring stands where they would hang.
  const std::optional<Vec2> at = rows ? rows->anchor : f.project(m.pos);
  if (!at) return;
  // The jet row sits under the heat row while that shows.
  const float down = *tag == 6 && (m.heat > 0.02f || m.overheat_timer > 0.0f) ? 26.0f : 0.0f;
  // The rows and the darts lie over the ring: the rows it frames, the row beside it and a text
  // wider than it cut its edges, which pass behind them.
  std::vector<Rect> over = f.darts;
  if (rows) over.insert(over.end(), rows->rects.begin(), rows->rects.end());
  // The frame is 72 wide and hangs below the anchor. With a text size of 14 it covers 16 to 45
  // below it, and for the jet row under a visible heat row 42 to 71.
  ring_with_pointer(f, *tag, Rect{at->x - 36, at->y + 16 + down, at->x + 36, at->y + 31 + f.lay.fs + down}, over);
}

}  // namespace kor::hud
