/*
 * Paints HUD marks at places in the world, in three separate passes: world_marks, target_marks and
 * hit_popups. Each pass reads the game, projects world points to the screen and draws through the
 * painter without changing the game. A point that does not project gives no position, so the mark
 * that needs it, or that part of the mark, is left out. Shell and danger rings add the tick
 * accumulator to the simulation's progress, which keeps them moving between ticks. Entry 0 of the
 * mech list is the player, so loops over the other mechs start at 1.
 */
#include "app/hud/world_marks.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "app/hud/danger_zones.h"
#include "app/hud/hud_frame.h"
#include "app/lang/lang.h"
#include "app/match/game.h"
#include "app/screens/part_outline.h"
#include "app/ui/glyphs.h"
#include "sim/combat/lob.h"
#include "sim/core/world.h"
#include "sim/maps/canyon.h"
#include "sim/maps/port_live.h"
#include "sim/mech/tether_groups.h"

namespace kor::game {

// The pointer refers into the world's mech list, so it must not be kept across a change to that
// list. Null is the ordinary answer when nothing is marked, and callers have to test for it.
const Mech* marked_target(const Game& g) {
  if (!g.touch_target || !g.touch_controls || g.touch_aiming || g.touch_target_delay > 0.0f) return nullptr;
  const std::vector<Mech>& mechs = g.world.mechs;
  for (std::size_t i = 1; i < mechs.size(); ++i)
    if (mechs[i].alive && mechs[i].id == *g.touch_target) return &mechs[i];
  return nullptr;
}

std::vector<DrawInstance> mech_tag(const Game& g, std::size_t index) {
  std::vector<DrawInstance> parts;
  const World& w = g.world;
  if (index >= w.mechs.size()) return parts;
  const Mech& m = w.mechs[index];
  m.emit_parts(w.part_templates[static_cast<std::size_t>(m.kind)], parts);
  // The blend works on parts that emit_parts has already appended, so the two calls cannot be
  // swapped.
  g.prev_poses.blend(parts, g.tick_alpha);
  return parts;
}

}  // namespace kor::game

namespace kor::hud {
namespace {

constexpr float kTau = 2.0f * std::numbers::pi_v<float>;
constexpr Color kShellBlue{143, 211, 255, 255};
constexpr Color kShadow{0, 0, 0, 90};
constexpr Color kRear{255, 79, 216, 255};

// Heights below zero count as zero, and the 0.15 lift keeps marks just above the surface: a height
// of -2 gives 0.15, a height of 3 gives 3.15.
float ground_at(const World& w, float x, float z) { return std::max(w.terrain.height(x, z), 0.0f) + 0.15f; }

// 36 points of a circle on the ground, projected; none when any point does not project.
std::optional<std::vector<Vec2>> ground_ring(const World& w, const Projector& project, float cx, float cz, float r) {
  std::vector<Vec2> out;
  out.reserve(36);
  for (int i = 0; i < 36; ++i) {
    // The points stand 10 degrees apart, so i = 9 lies a quarter turn on, at (cx, cz + r). The
    // last one is at 350 degrees, and callers close the path to join it to the first.
    const float a = kTau * static_cast<float>(i) / 36.0f;
    const float x = cx + r * std::cos(a), z = cz + r * std::sin(a);
    const auto at = project({x, ground_at(w, x, z), z});
    // One lost point drops the whole ring, because closing the remaining points would draw a false
    // straight edge across it.
    if (!at) return std::nullopt;
    out.push_back(*at);
  }
  return out;
}

void hideout_tags(const TagRequest& r, const World& w) {
  const Mech& player = w.player();
  if (!w.canyon || !player.alive || !canyon::in_hideout(player.pos) || r.g.drone.cockpit) return;
  paint_mech_tag(r, 0, kTeal, {11, 76, 71, 255});
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    // Other mechs need both tests: standing in the hideout and being visible. The player's own
    // silhouette, index 0, is painted without the second one.
    if (m.alive && canyon::in_hideout(m.pos) && port::mech_visible(w, m.id)) paint_mech_tag(r, i, kRedDot, {76, 16, 16, 255});
  }
}

void landing_rings(ui::Painter& p, const World& w, const Projector& project, float e) {
  for (const Lob& l : w.lobs) {
    if (!l.from_player) continue;
    // Flight progress plus the share of the flight since the last tick: 1.0 of 2.0 elapsed with e
    // = 0.1 gives 0.55. The flight time is a divisor, so it must be positive.
    const float f = std::clamp(std::min(l.elapsed / l.flight_time, 1.0f) + e / l.flight_time, 0.0f, 1.0f);
    // The disc grows towards the fixed ring of radius 8 and meets it at f = 1. At f = 0.55 its
    // radius is 4.4, and it starts no smaller than 0.4.
    if (const auto disc = ground_ring(w, project, l.landing.x, l.landing.z, 8.0f * std::max(f, 0.05f)))
      p.path(*disc, true, ui::scale(kShellBlue, 0.1f + 0.15f * f), {});
    if (const auto ring = ground_ring(w, project, l.landing.x, l.landing.z, 8.0f)) {
      // The wider dark stroke goes first, so 0.75 of it shows on either side of the blue one.
      p.path(*ring, true, {}, {3.5f, kShadow});
      p.path(*ring, true, {}, {2.0f, kShellBlue});
    }
  }
}

void mortar_ring(ui::Painter& p, const game::Game& g, const Projector& project) {
  const World& w = g.world;
  const Mech& player = w.player();
  if (player.gun != Gun::Mortar || !player.alive || !g.run_active) return;
  const Vec3 at = roles::mortar_aim_point(w, player.mortar_point());
  // A dashed ring: each of the 18 slices spans 20 degrees and draws only its first 10. A dash is
  // projected by itself, so one that fails leaves a gap instead of removing the ring as in
  // ground_ring.
  for (int i = 0; i < 18; ++i) {
    const float a0 = kTau * static_cast<float>(i) / 18.0f, a1 = kTau * (static_cast<float>(i) + 0.5f) / 18.0f;
    const float x0 = at.x + 8 * std::cos(a0), z0 = at.z + 8 * std::sin(a0);
    const float x1 = at.x + 8 * std::cos(a1), z1 = at.z + 8 * std::sin(a1);
    const auto s0 = project({x0, ground_at(w, x0, z0), z0}), s1 = project({x1, ground_at(w, x1, z1), z1});
    if (s0 && s1) p.line(*s0, *s1, {1.5f, {86, 127, 153, 153}});
  }
}

void danger_rings(ui::Painter& p, const World& w, const Projector& project, double clock, float e) {
  const auto t = static_cast<float>(clock);
  for (DangerZones zones(w); const auto z = zones.next();) {
    // As with the shells, the accumulator is turned into a share of the duration, so the disc does
    // not move in tick-sized steps.
    const float a = std::clamp(z->progress + e / z->duration, 0.0f, 1.0f);
    const float s = std::sin((18.0f * a + 6.0f) * t);
    // The absolute value folds the sine, so the brightness stays between 0.6 and 1.0 and the ring
    // never blinks out.
    const Color c = ui::scale(kWarningRed, 0.6f + 0.4f * std::abs(s));
    const auto outer = ground_ring(w, project, z->centre.x, z->centre.z, z->radius);
    // Without the outer ring the zone's disc and cross are skipped too.
    if (!outer) continue;
    if (const auto disc = ground_ring(w, project, z->centre.x, z->centre.z, std::max(a, 0.05f) * z->radius))
      p.path(*disc, true, ui::scale(kRedDot, 0.18f + 0.22f * a), {});
    p.path(*outer, true, {}, {3.5f, kShadow});
    p.path(*outer, true, {}, {2.0f, c});
    const float k = 0.3f * z->radius;
    // The y of each vec2 holds a world z. A radius of 10 puts the ends of the cross 3 units from
    // the centre.
    const std::array<glm::vec2, 4> ends{glm::vec2{z->centre.x - k, z->centre.z}, glm::vec2{z->centre.x + k, z->centre.z},
                                        glm::vec2{z->centre.x, z->centre.z - k}, glm::vec2{z->centre.x, z->centre.z + k}};
    std::array<Vec2, 4> at;
    bool all = true;
    for (int i = 0; i < 4 && all; ++i) {
      const auto s = project({ends[i].x, ground_at(w, ends[i].x, ends[i].y), ends[i].y});
      all = s.has_value();
      if (s) at[i] = *s;
    }
    // The cross is drawn only with all four ends known; the loop above stops at the first one that
    // fails, leaving later entries of the array unset.
    if (!all) continue;
    p.line(at[0], at[1], {1.5f, c});
    p.line(at[2], at[3], {1.5f, c});
  }
}

void kind_glyphs(ui::Painter& p, const World& w, const Projector& project) {
  const Mech& player = w.player();
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    // Standard bots carry no glyph, and Tether bots get theirs per group in tether_groups.
    if (!m.alive || m.kind == BotKind::Standard || m.kind == BotKind::Tether) continue;
    const Vec3 anchor = m.kind == BotKind::Spotter ? m.body_point() + Vec3{0, 2.2f, 0} : m.pos + Vec3{0, 9 * m.size, 0};
    if (const auto at = project(anchor))
      kind_glyph(p, at->x, at->y, static_cast<std::uint8_t>(m.kind), 6.0f,
                 aims_at_player(m, player) ? Color{217, 91, 80, 217} : Color{39, 196, 182, 217});
  }
}

void tether_groups(ui::Painter& p, const World& w, const Projector& project) {
  const Mech& player = w.player();
  for (const TetherGroup& group : tether::groups(w.mechs)) {
    // One member that aims at the player, or that has a wire attached, turns the whole group's
    // marks to the hot colour.
    bool hot = false;
    for (const std::uint64_t i : group.members) {
      const Mech& m = w.mechs[i];
      hot = hot || aims_at_player(m, player) ||
            std::any_of(w.tether_wires.begin(), w.tether_wires.end(), [&](const TetherWire& t) { return t.bot == m.id; });
    }
    const Color c = hot ? Color{230, 96, 85, 230} : Color{41, 207, 193, 230};
    std::vector<Vec2> kept;
    // Gathers the screen points that the box must enclose. A member whose raised point does not
    // project adds nothing, while one whose feet alone fail still counts.
    for (const std::uint64_t i : group.members) {
      const Mech& m = w.mechs[i];
      const auto raised = project(m.pos + Vec3{0, 2.5f, 0});
      if (!raised) continue;
      kept.push_back(*raised);
      if (const auto feet = project(m.pos)) kept.push_back(*feet);
      const Vec2 q = *raised;
      // Screen y grows downwards, so the flat edge is on top and the tip points down at the bot.
      const std::array<Vec2, 3> tri{Vec2{q.x - 3.5f, q.y - 3.5f}, Vec2{q.x + 3.5f, q.y - 3.5f}, Vec2{q.x, q.y + 2.1f}};
      p.path(tri, true, c, {1.0f, {0, 0, 0, 140}});
    }
    if (kept.empty()) continue;
    // The bounds start from the first kept point, which is why an empty list has to be skipped
    // above.
    float x0 = kept[0].x, y0 = kept[0].y, x1 = x0, y1 = y0;
    for (const Vec2 k : kept) x0 = std::min(x0, k.x), y0 = std::min(y0, k.y), x1 = std::max(x1, k.x), y1 = std::max(y1, k.y);
    x0 -= 9, y0 -= 9, x1 += 9, y1 += 9;
    // Corner arms stay at or below 0.3 of either side, so two arms on one edge cannot meet. A
    // single point padded by 9 gives a box of 18 by 18 and arms of 5.4.
    const float arm = std::min({0.3f * (x1 - x0), 7.0f, 0.3f * (y1 - y0)});
    const ui::Stroke s{1.6f, c};
    p.line({x0, y0}, {x0 + arm, y0}, s), p.line({x0, y0}, {x0, y0 + arm}, s);
    p.line({x1, y0}, {x1 - arm, y0}, s), p.line({x1, y0}, {x1, y0 + arm}, s);
    p.line({x0, y1}, {x0 + arm, y1}, s), p.line({x0, y1}, {x0, y1 - arm}, s);
    p.line({x1, y1}, {x1 - arm, y1}, s), p.line({x1, y1}, {x1, y1 - arm}, s);
    kind_glyph(p, 0.5f * (x0 + x1), y0 - 10, 5, 6.0f, c);
  }
}

}  // namespace

// Each pass covers all the outlines before the next begins, so one part's halo or rim does not lie
// over a neighbour's fill. The nearly opaque fill comes last and covers the rims inside the
// silhouette, leaving mainly the outer edge.
void paint_mech_tag(const TagRequest& r, std::size_t index, Color rim, Color fill) {
  const Projection proj{&r.g, r.width, r.height, r.scale};
  std::vector<std::vector<Vec2>> outlines;
  for (const DrawInstance& d : game::mech_tag(r.g, index))
    if (auto o = part_outline(proj, d)) outlines.push_back(std::move(*o));
  // The pulse moves the halo's scale between 0.18 and 0.40. A transparent rim gets a halo of zero
  // width.
  const ui::Stroke halo{rim.transparent() ? 0.0f : 8.0f, ui::scale(rim, 0.22f * r.pulse + 0.18f)};
  for (const auto& o : outlines) r.p.path(o, true, {}, halo);
  for (const auto& o : outlines) r.p.path(o, true, {}, {3.5f, rim});
  // Darkens a channel slightly and rounds it: 76 becomes 69.92 and then 70.
  const auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::min(255.0f, std::round(0.92f * v))); };
  const Color inside{dim(fill.r), dim(fill.g), dim(fill.b), 235};
  for (const auto& o : outlines) r.p.path(o, true, inside, {});
}

void world_marks(ui::Painter& p, const game::Game& g, const Projector& project, std::uint32_t width,
                 std::uint32_t height, float scale) {
  const World& w = g.world;
  const auto e = static_cast<float>(w.tick_accumulator);
  // Shifts the sine from -1..1 to the 0..1 that TagRequest expects.
  const float pulse = 0.5f + 0.5f * std::sin(3.0f * static_cast<float>(g.rec_clock));
  hideout_tags({g, width, height, scale, p, pulse}, w);
  landing_rings(p, w, project, e);
  mortar_ring(p, g, project);
  danger_rings(p, w, project, g.rec_clock, e);
  kind_glyphs(p, w, project);
  tether_groups(p, w, project);
}

void target_marks(ui::Painter& p, const game::Game& g, const Projector& project, std::uint32_t width,
                  std::uint32_t height, float scale, float fs) {
  const World& w = g.world;
  const Mech& player = w.player();
  const Mech* target = nullptr;
  // The target comes from the pointer or from the touch controls, never from both. A pointer id
  // with no living mech behind it leaves the target null, and nothing is drawn.
  if (!g.touch_controls) {
    if (g.pointer_target)
      for (std::size_t i = 1; i < w.mechs.size() && !target; ++i)
        if (w.mechs[i].alive && w.mechs[i].id == static_cast<std::int32_t>(*g.pointer_target)) target = &w.mechs[i];
  } else {
    target = game::marked_target(g);
  }
  if (!target) return;
  // Exists only for pointer play. The crosshair point is divided by the scale to reach the
  // painter's units, so a scale of zero leaves it empty.
  std::optional<Vec2> cross;
  if (!g.touch_controls)
    if (const auto c = game::crosshair_screen_point(g, width, height); c && scale > 0) cross = Vec2{c->x / scale, c->y / scale};

  glm::vec2 dir{target->pos.x - player.pos.x, target->pos.z - player.pos.z};
  const float dist = glm::length(dir);
  // With the player exactly on the target there is no direction; a zero vector avoids the division
  // and ends up as not behind.
  dir = dist > 0 ? dir / dist : glm::vec2{0.0f};
  // The dot product of the line from player to target with the target's heading is 1 when the
  // target faces straight away. A dot of 0.325 gives 0.425 / 0.85 = 0.5, so the rear colours start
  // above that, within about 71 degrees of directly behind.
  float rear = std::clamp((dir.x * std::sin(target->heading) + dir.y * std::cos(target->heading) + 0.1f) / 0.85f, 0.0f, 1.0f);
  // Smoothstep keeps 0, 0.5 and 1 where they are, so it does not move the threshold below.
  rear = rear * rear * (3 - 2 * rear);
  const bool behind = rear > 0.5f;
  const Color m = behind ? kRear : kTeal;
  const Vec3 body = target->body_point();
  if (const auto at = project(body + Vec3{0, 1, 0})) {
    const Vec2 q = *at;
    if (cross) {
      const Vec2 v = q - *cross;
      const float len = std::hypot(v.x, v.y);
      // The share of the line that lies inside the 44 by 52 bracket box. For v = (220, 0) it is
      // 0.1, so the line stops 22 short of the centre, on the box's edge. A crosshair inside the
      // box gives 1, and the 0.001 prevents a division by zero.
      const float z = std::min({22.0f / std::max(std::abs(v.x), 0.001f), 26.0f / std::max(std::abs(v.y), 0.001f), 1.0f});
      // The line starts 17 away from the crosshair, so a gap above 20 leaves at least 3 to draw.
      // The test also proves len positive before the division.
      if ((1 - z) * len > 20) {
        const Vec2 u = v * (1.0f / len);
        const auto dim = [](std::uint8_t c) { return static_cast<std::uint8_t>(0.6f * c); };
        p.line(*cross + u * 17, q - v * z, {1.0f, {dim(m.r), dim(m.g), dim(m.b), 153}});
      }
    }
    const float wd = behind ? 2.5f : 2.0f;
    const float x0 = q.x - 22, x1 = q.x + 22, y0 = q.y - 26, y1 = q.y + 26;
    const ui::Stroke s{wd, m};
    p.line({x0, y0}, {x0 + 8, y0}, s), p.line({x0, y0}, {x0, y0 + 8}, s);
    p.line({x1, y0}, {x1 - 8, y0}, s), p.line({x1, y0}, {x1, y0 + 8}, s);
    p.line({x0, y1}, {x0 + 8, y1}, s), p.line({x0, y1}, {x0, y1 - 8}, s);
    p.line({x1, y1}, {x1 - 8, y1}, s), p.line({x1, y1}, {x1, y1 - 8}, s);
    if (behind) outlined_text_std(p, {q.x, q.y + 36}, ui::kCenter, lang::t("Rear"), bold_font(fs - 1), kRear);
    kind_glyph(p, q.x - 32, q.y - 20, static_cast<std::uint8_t>(target->kind), 5.0f, m);
  }
  // The distance over 165 is used as a time: at 82.5 apart the mark sits half a second of the
  // target's velocity ahead. It is projected separately from the brackets, so either can appear
  // without the other.
  const float lead = glm::distance(body, player.body_point()) / 165.0f;
  if (const auto at = project(body + target->vel * lead)) p.circle(*at, 3.5f, {}, {1.5f, m});
}

void hit_popups(ui::Painter& p, const game::Game& g, const Projector& project, float fs) {
  const World& w = g.world;
  const ui::Font font = bold_font(fs);
  // A rear hit says more than a deflection: a bot with both shows only the rear hit.
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || !(m.hit_event_timer > 0.0f) || m.hit_timer > 0.0f) continue;
    // Stays at 1 until the timer falls to 0.5, then runs down to 0. With 0.25 left f is 0.5, so
    // the text has risen by 5 and its colour is scaled by 0.4.
    const float f = std::clamp(2.0f * m.hit_event_timer, 0.0f, 1.0f);
    if (const auto at = project(m.body_point() + Vec3{0, 3 * m.size, 0}))
      outlined_text_std(p, {at->x, at->y - 10 * (1 - f)}, ui::kCenter, lang::t("Deflected"), font,
                        ui::scale({238, 246, 247, 255}, 0.8f * f));
  }
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || !(m.hit_timer > 0.0f)) continue;
    // The same curve on the rear hit's timer: with 0.1 left f is 0.2 and the text has risen by 8.
    const float f = std::clamp(2.0f * m.hit_timer, 0.0f, 1.0f);
    if (const auto at = project(m.body_point() + Vec3{0, 3, 0}))
      outlined_text_std(p, {at->x, at->y - 10 * (1 - f)}, ui::kCenter, lang::t("Rear ×1.9"), font, ui::scale(kTeal, f));
  }
}

}  // namespace kor::hud
