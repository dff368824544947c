// Where the enemies are that the screen does not show: a dart on the edge of an inner frame for
// an enemy off the screen, with its distance and kind; a dim ghost labelled "Lost · cold" where a
// hidden one was last shown; a pulsing bar on the edge the new wave comes from while none of it is
// on the screen. In the touch layout the darts keep clear of the buttons. Also the contract's
// markers, which share the inner frame and the touch avoid list.
#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "app/hud/contract_marks.h"
#include "app/hud/hud_frame.h"
#include "app/hud/world_marks.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/ui/glyphs.h"
#include "app/ui/text_layout.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"
#include "sim/mech/tether_groups.h"

namespace kor::hud {
namespace {

constexpr Color kGhostText{35, 173, 161, 191};

Rect inner_rect(const Frame& f) {
  const Layout& l = f.lay;
  const float d = l.narrow ? 26.0f : 34.0f;
  return {l.left + d, l.top + d, l.right - d, l.bottom - d};
}

// The camera's right and forward axes on the ground, unit length.
std::pair<glm::vec2, glm::vec2> ground_axes(const game::Game& g) {
  const view::Camera cam = game::frame_camera(g);
  auto flat = [](Vec3 v) {
    const glm::vec2 d{v.x, v.z};
    const float len = glm::length(d);
    return len > 0 ? d / len : glm::vec2{0, 1};
  };
  return {flat(cam.rotation * Vec3{1, 0, 0}), flat(cam.rotation * Vec3{0, 0, -1})};
}

// A world offset on the ground as a screen direction, forward up the screen.
Vec2 screen_direction(const game::Game& g, glm::vec2 offset) {
  const auto [right, forward] = ground_axes(g);
  return {glm::dot(offset, right), -glm::dot(offset, forward)};
}

Vec2 unit(Vec2 v) {
  const float len = std::hypot(v.x, v.y);
  return len > 0 ? v * (1.0f / len) : Vec2{0, 1};
}

float ratio(float half, float d) { return std::abs(d) > 0.0001f ? half / std::abs(d) : INFINITY; }

struct Shown {
  Vec3 point;
  bool visible;
  bool threat;
};

// The point a mech is marked at, or none; tether bots stand in by their group.
std::optional<Shown> shown_point(const World& w, std::size_t index, const std::vector<TetherGroup>& groups) {
  const Mech& m = w.mechs[index];
  const Mech& player = w.player();
  if (m.kind == BotKind::Tether) {
    for (const TetherGroup& g : groups) {
      if (g.members.empty() || g.members.front() != index) continue;  // the first member stands for its group
      bool threat = false;
      for (const std::uint64_t i : g.members) threat = threat || aims_at_player(w.mechs[i], player);
      if (!port::mech_visible(w, m.id)) return std::nullopt;
      return Shown{g.centre, true, threat};
    }
    return std::nullopt;
  }
  if (port::mech_visible(w, m.id)) return Shown{m.pos, true, aims_at_player(m, player)};
  if (w.port)
    for (const PortBlip& b : w.port->blips)
      if (b.id == static_cast<std::uint32_t>(m.id)) return Shown{b.pos, false, false};
  if (const auto seen = port::last_seen(w, m.id)) return Shown{seen->first, false, false};
  return std::nullopt;
}

void ghost(Frame& f, Vec2 at) {
  const float p = pulse(f.lay.clock, 3, 0.5f, 0.5f);
  f.p.circle(at, 22, {}, {1.5f, scale(kTeal, 0.45f * p)});
  f.p.circle(at, 13, {}, {1.0f, scale(kTeal, 0.3f * p)});
  outlined_text_std(f.p, {at.x, at.y - 34}, ui::kCenter, lang::t("Lost · cold"), ui::proportional(f.lay.fs - 2),
                    kGhostText);
}

}  // namespace

void touch_avoid(Frame& f) {
  f.touch_avoid.clear();
  if (!f.in.touch_ui || !f.in.touch_layout) return;
  const touch::TouchLayout& t = *f.in.touch_layout;
  const Layout& l = f.lay;
  auto around = [&](float x, float y, float r) { f.touch_avoid.push_back({x - r, y - r, x + r, y + r}); };
  around(t.salvo.x, t.salvo.y, t.salvo.radius + 18);
  for (const touch::Button& b : {t.dodge, t.fly, t.kick}) around(b.x, b.y, t.salvo.radius + 18);
  around(t.fire_x, t.fire_y, t.fire_radius + 18);
  f.touch_avoid.push_back({l.left, l.top, l.left + l.ox + 124, l.y0 + l.fs + 116});
  f.touch_avoid.push_back({l.right_text - 150, l.top, l.right, l.y0 + 3.6f * l.lh});
  // The centred lines' boxes follow the grown placed rects in the avoid list.
  for (std::size_t i = f.placed_in_avoid; i < f.avoid.size(); ++i) f.touch_avoid.push_back(f.avoid[i]);
  if (f.caption) f.touch_avoid.push_back(*f.caption);
  if (f.tutorial_panel) f.touch_avoid.push_back(*f.tutorial_panel);
}

void place_threats(Frame& f) {
  const World& w = f.g.world;
  const Mech& player = w.player();
  const Rect inner = inner_rect(f);
  const Vec2 ic = inner.center();
  const float hw = 0.5f * inner.width(), hh = 0.5f * inner.height();
  const std::vector<TetherGroup> groups = tether::groups(w.mechs);
  const Mech* marked = game::marked_target(f.g);
  const ui::Font small = ui::proportional(f.lay.fs - 2);
  const view::Camera cam = game::frame_camera(f.g);
  const Vec3 origin = cam.first_person ? cam.eye : f.g.drone.focus;
  std::vector<Rect> texts = f.drawn();  // and each dart placed
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive) continue;
    const auto shown = shown_point(w, i, groups);
    if (!shown) continue;
    const float dist = std::hypot(shown->point.x - player.pos.x, shown->point.z - player.pos.z);
    if (dist > 220.0f) continue;
    const auto at = f.project(shown->point + Vec3{0, 4, 0});
    if (at && inner.grown(24).contains(*at)) {
      // The hidden mech's ghost stands where it was last shown.
      if (!shown->visible)
        if (const auto g = f.project(shown->point)) {
          ThreatMark ghost;
          ghost.ghost = true;
          ghost.tip = *g;
          f.threats.push_back(std::move(ghost));
        }
      continue;
    }
    ThreatMark t;
    t.d = at ? unit(*at - ic) : unit(screen_direction(f.g, {shown->point.x - origin.x, shown->point.z - origin.z}));
    const Vec2 d = t.d;
    t.k = 1.0f - std::clamp((dist - 40.0f) / 180.0f, 0.0f, 1.0f);
    t.s = 9.0f + 5.0f * t.k;
    const float s = t.s;
    const Vec2 n{-d.y, d.x};
    t.text = shown->visible ? fmt::format("{} m", std::lround(dist)) : std::string(lang::t("Lost · cold"));
    // The label's centre clear of the dart: past its wings by half the label's reach along d.
    const Rect label_box = text_rect(f.p.layout(), {0, 0}, ui::kCenter, t.text, small);
    const float reach = 0.5f * (std::abs(d.x) * label_box.width() + std::abs(d.y) * label_box.height());
    const Vec2 label_at = d * -(1.4f * s + 3 + reach);
    // The dart with its label and glyph around a tip; a kind's glyph goes below the label on a side
    // edge, else beside it.
    const bool glyph = shown->visible && m.kind != BotKind::Standard;
    const Vec2 glyph_at = label_at + (std::abs(d.x) > std::abs(d.y) ? Vec2{0, label_box.height() / 2 + 8}
                                                                     : Vec2{label_box.width() / 2 + 9, 0});
    const auto footprint = [&](Vec2 t) {
      const Vec2 back = t - d * (1.4f * s);
      std::vector<Rect> out{Rect::around({t, back + n * s, back - n * s}), label_box.translated(t + label_at)};
      if (glyph) out.push_back(Rect{-6, -6, 6, 6}.translated(t + glyph_at));
      return out;
    };
    const auto covers = [&](Vec2 t) {
      const std::vector<Rect> marks = footprint(t);
      return std::any_of(texts.begin(), texts.end(), [&](const Rect& r) {
        return std::any_of(marks.begin(), marks.end(), [&](const Rect& m) { return r.overlaps(m); });
      });
    };
    const auto near_button = [&](Vec2 t) {
      return std::any_of(f.touch_avoid.begin(), f.touch_avoid.end(),
                         [&](const Rect& r) { return r.grown(16).contains(t); });
    };
    // Slid along its edge off the touch buttons, and off the HUD's texts and the darts before it;
    // with no room on the edge (a caption across it), drawn in from the edge, below what covers it.
    Vec2 tip = ic + d * std::min(ratio(hw, d.x), ratio(hh, d.y));
    const bool on_side = ratio(hw, d.x) < ratio(hh, d.y);
    const auto free = [&](Vec2 t) { return !near_button(t) && !covers(t); };
    if (!free(tip)) {
      const Vec2 along = on_side ? Vec2{0, 1} : Vec2{1, 0};
      const Vec2 inward = on_side ? Vec2{d.x < 0 ? 1.0f : -1.0f, 0} : Vec2{0, d.y < 0 ? 1.0f : -1.0f};
      std::optional<Placed> moved = place_label(1, 80, tip, along, inner, free);
      for (float depth = 6; !moved && depth <= 180; depth += 6)
        moved = place_label(0, 20, tip + inward * depth, along, inner, free);
      if (moved) tip = moved->point;
    }
    const std::vector<Rect> marks = footprint(tip);
    texts.insert(texts.end(), marks.begin(), marks.end());
    f.darts.insert(f.darts.end(), marks.begin(), marks.end());
    t.tip = tip;
    t.label = tip + label_at;
    f.dart_labels.push_back(text_rect(f.p.layout(), t.label, ui::kCenter, t.text, small));
    t.visible = shown->visible;
    t.threat = shown->threat;
    t.marked = marked == &m;
    if (glyph) t.glyph = tip + glyph_at;
    t.kind = static_cast<std::uint8_t>(m.kind);
    t.id = static_cast<std::uint32_t>(m.id);
    f.threats.push_back(std::move(t));
  }
}

void threat_markers(Frame& f) {
  const ui::Font small = ui::proportional(f.lay.fs - 2);
  for (const ThreatMark& t : f.threats) {
    if (t.ghost) {
      ghost(f, t.tip);
      continue;
    }
    const Vec2 d = t.d, n{-d.y, d.x};
    const float s = t.s;
    const Vec2 wing_a = t.tip - d * (1.4f * s) + n * s, wing_b = t.tip - d * (1.4f * s) - n * s,
               notch = t.tip - d * (0.8f * s);
    if (!t.visible) {
      const std::array<Vec2, 4> outline{t.tip, wing_a, notch, wing_b};
      f.p.path(outline, true, {}, {1.5f, scale(kTeal, pulse(f.lay.clock, 3, 0.5f, 0.5f) * 0.3f + 0.5f)});
      outlined_text_std(f.p, t.label, ui::kCenter, t.text, small, kGhostText);
      continue;
    }
    const float flash = t.threat ? std::sin(9.0f * static_cast<float>(f.lay.clock)) * 0.25f + 0.75f : 1.0f;
    const Color c = scale(t.threat ? kWarningRed : kTeal, (0.25f * t.k + 0.75f) * flash);
    const std::array<Vec2, 3> first{t.tip, wing_a, notch}, second{t.tip, notch, wing_b};
    f.p.path(first, true, c, {});
    f.p.path(second, true, c, {});
    outlined_text_std(f.p, t.label, ui::kCenter, t.text, small, c);
    if (t.glyph) kind_glyph(f.p, t.glyph->x, t.glyph->y, t.kind, 4.5f, c);
    if (t.marked) f.p.circle(t.tip, 2 * s, {}, {1.5f, c});
    f.in.threat_points.push_back({t.tip, t.id});
  }
}

void contract_markers(Frame& f) {
  contracts::hud_point_markers(f.p, f.g, f.width, f.height, f.scale);
  contracts::hud_edge_arrow(f.p, f.g, f.width, f.height, f.scale, inner_rect(f), f.lay.fs, f.touch_avoid);
}

void wave_bar(Frame& f) {
  const World& w = f.g.world;
  const float e = w.run_clock - w.wave_started_at;
  if (w.run_phase != RunPhase::Wave || e > 9.0f || !w.player().alive) return;
  const Rect inner = inner_rect(f);
  for (const std::int32_t id : w.wave_ids)
    if (const Mech* m = game::find_mech(w, id); m && m->alive && port::mech_visible(w, id))
      if (const auto at = f.project(m->pos + Vec3{0, 4, 0}); at && inner.contains(*at)) return;
  const Vec2 d = unit(screen_direction(f.g, {w.wave_bearing[0], w.wave_bearing[1]}));
  const Vec2 ic = inner.center();
  const float hw = 0.5f * inner.width(), hh = 0.5f * inner.height();
  const bool side = ratio(hw, d.x) < ratio(hh, d.y);
  Vec2 p = ic + d * std::min(ratio(hw, d.x), ratio(hh, d.y));
  const Vec2 out = side ? Vec2{d.x < 0 ? -1.0f : 1.0f, 0} : Vec2{0, d.y < 0 ? -1.0f : 1.0f};
  p = p + out * 12.0f;
  const Vec2 along = side ? Vec2{0, 1} : Vec2{1, 0};
  const float s = side ? p.y - ic.y : p.x - ic.x;
  const float half = std::max(0.0f, (side ? hh : hw) - 12.0f);
  const float from = std::max(-half, s - 90.0f), to = std::min(half, s + 90.0f);
  const Vec2 base = side ? Vec2{p.x, ic.y} : Vec2{ic.x, p.y};
  const float clock = static_cast<float>(f.lay.clock);
  const float a = std::clamp(9.0f - e, 0.0f, 1.0f) * std::clamp(4.0f * e, 0.0f, 1.0f) * (std::sin(5.0f * clock) * 0.3f + 0.7f);
  const Color c = scale(kTeal, a);
  const Vec2 in = out * -7.0f;
  const Vec2 a0 = base + along * from, a1 = base + along * to, b0 = a0 + in, b1 = a1 + in;
  // Along the top edge it runs through the REC line and the counter: behind them.
  paint_in(f.p, clip_around(f.p.clip(), Rect::around({a0, a1, b0, b1}).grown(2), f.drawn()), [&] {
    f.p.line(a0, a1, {4.0f, c});
    f.p.line(b0, b1, {1.5f, scale(c, 0.5f)});
  });
}

}  // namespace kor::hud
