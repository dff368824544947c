// What the player aims with: teal brackets around the enemy part under the aim; in the first
// person a crosshair with the gun's own aim diamond, the lance ring and a lock-on ring that
// shrinks as a lock closes; in the third person a mark at the pointer, the lance ring and the
// heading diamond ahead of the mech, clipped around every HUD text.
#include <algorithm>
#include <cmath>
#include <numbers>

#include <glm/geometric.hpp>

#include "app/hud/hud_frame.h"
#include "app/hud/mech_marks.h"
#include "app/hud/world_marks.h"
#include "app/match/game.h"
#include "sim/core/world.h"

namespace kor::hud {
namespace {

const Mech* living(const World& w, std::int32_t id) {
  for (const Mech& m : w.mechs)
    if (m.id == id && m.alive) return &m;
  return nullptr;
}

// Four ticks from `inner` to `outer` around k (right, left, down, up) on a dark shadow, and the
// centre dot.
void crosshair(ui::Painter& p, Vec2 k, Color c) {
  const Vec2 dirs[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const Vec2 d : dirs) {
    p.line(k + d * 6, k + d * 15, {3.5f, {0, 0, 0, 90}});
    p.line(k + d * 6, k + d * 15, {1.5f, c});
  }
  p.circle(k, 1.5f, c);
}

void diamond(ui::Painter& p, Vec2 at, float r) {
  const Vec2 pts[4] = {{at.x, at.y - r}, {at.x + r, at.y}, {at.x, at.y + r}, {at.x - r, at.y}};
  p.path(pts, true, {}, {1.5f, kTeal});
}

void first_person(Frame& f) {
  const World& w = f.g.world;
  const Mech& player = w.player();
  const Vec2 centre = f.lay.screen.center();
  lance_charge_ring(f.p, w.mechs, centre.x, centre.y, static_cast<float>(f.lay.clock));
  const Vec2 k = f.in.pointer_aim.value_or(centre);
  // The automatic aim leaves the aim hit empty for most kinds, so the marked target lights the
  // crosshair too.
  const bool on_target = f.g.aim_hit.part != 255 || game::marked_target(f.g);
  crosshair(f.p, k, on_target ? kTeal : kMarkerGrey);

  if (player.alive) {
    const Transform& gun = player.bones[4];
    const Vec3 forward = gun.rot * Vec3{0, 0, 1};
    const Vec3 tip = gun.pos + forward * 2.1f;
    const float d = std::clamp(glm::length(w.aim_point - tip), 10.0f, 300.0f);
    if (const auto at = f.project(tip + forward * d); at && std::hypot(at->x - k.x, at->y - k.y) > 14) diamond(f.p, *at, 7);
  }

  // The first mech locking on starts the fold over the ones after it.
  const auto first = std::find_if(w.mechs.begin(), w.mechs.end(), [](const Mech& m) { return locking(m).has_value(); });
  if (first == w.mechs.end()) return;
  const float most = lock_progress(std::span(first + 1, w.mechs.end()), *locking(*first));
  const float r = 52 - 26 * most;
  const Color c = scale(kRedDot, std::abs(std::sin((20 * most + 10) * static_cast<float>(f.lay.clock))) * 0.45f + 0.55f);
  f.p.circle(k, r, {}, {2, c});
  const float h = std::numbers::sqrt2_v<float> / 2;
  const Vec2 diagonals[4] = {{h, h}, {-h, h}, {h, -h}, {-h, -h}};
  for (const Vec2 d : diagonals) f.p.line(k + d * (r - 6), k + d * (r + 6), {2, c});
}

void third_person(Frame& f) {
  const World& w = f.g.world;
  if (const auto& at = f.in.pointer_aim) {
    // Aiming by hand with a thumb or the right stick, the pointer is the aim marker.
    if (f.g.touch_aiming) {
      paint_marker(f.p, at->x, at->y, f.g.aim_hit.part != 255);
    } else {
      f.p.circle(*at, 15, {}, {1.5f, kLightGrey});
      f.p.circle(*at, 1.5f, kWhite);
    }
  }
  const auto ahead = mech_screen_pos(f.g, f.width, f.height, f.scale);
  if (const auto ring = f.in.pointer_aim ? f.in.pointer_aim : ahead)
    lance_charge_ring(f.p, w.mechs, ring->x, ring->y, static_cast<float>(f.lay.clock));
  if (!ahead) return;

  // The heading diamond, clipped around the texts and panels it would cross.
  const Rect box{ahead->x - 9, ahead->y - 9, ahead->x + 9, ahead->y + 9};
  paint_in(f.p, clip_around(f.p.clip(), box, f.drawn()), [&] { diamond(f.p, *ahead, 8); });
}

}  // namespace

void part_brackets(Frame& f) {
  const game::AimHit hit = f.g.aim_hit;
  if (hit.part == 255) return;
  const Mech* m = living(f.g.world, hit.id);
  if (!m) return;
  const HitSphereList spheres = m->hit_spheres();
  const HitSphere* sphere = nullptr;
  for (const HitSphere& s : spheres)
    if (s.tag == hit.part) {
      sphere = &s;
      break;
    }
  if (!sphere) return;
  const auto c = f.project(sphere->centre);
  const auto q = f.project(sphere->centre + f.project.right() * sphere->radius);
  if (!c || !q) return;
  const float rr = std::max(7.0f, 1.15f * std::hypot(q->x - c->x, q->y - c->y));
  const float arm = std::max(4.0f, 0.45f * rr);
  const ui::Stroke s{1.5f, kTeal};
  for (const float sx : {-1.0f, 1.0f})
    for (const float sy : {-1.0f, 1.0f}) {
      const Vec2 corner{c->x + sx * rr, c->y + sy * rr};
      f.p.line(corner, {corner.x - sx * arm, corner.y}, s);
      f.p.line(corner, {corner.x, corner.y - sy * arm}, s);
    }
}

void reticle(Frame& f) {
  if (f.g.drone.cockpit) first_person(f);
  else third_person(f);
}

}  // namespace kor::hud
