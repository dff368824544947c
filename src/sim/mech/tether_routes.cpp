// What a tether bot needs to make a wire and to get about: the leg it aims at, the
// line to it, its steering point and its keeping off low ground.
#include <cmath>

#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/maps/lake_ways.h"
#include "sim/mech/tether.h"

namespace kor::tether {

// With both legs standing, the bone nearer to the bot wins, and equal distances give bone 9. With
// one leg left, its bone is taken whatever the distance. With neither, the bone keeps the anchor's
// default and only the offset changes.
TetherAnchor leg_anchor(const std::vector<Mech>& mechs, std::size_t bot_index) {
  const Mech& p = mechs[0];
  const Mech& t = mechs[bot_index];
  const bool left = p.part_health[2] > 0.0f, right = p.part_health[3] > 0.0f;
  TetherAnchor a;
  a.offset = Vec3{0.0f, -1.3f, 0.0f};
  if (left && right)
    a.bone = length(p.bones[12].pos - t.pos) < length(p.bones[9].pos - t.pos) ? 12 : 9;
  else if (left)
    a.bone = 9;
  else if (right)
    a.bone = 12;
  else
    a.offset = Vec3{0.0f, -0.3f, 0.0f};
  a.point = p.part_to_world(static_cast<std::size_t>(a.bone), a.offset);
  return a;
}

bool line_clear(const World& w, std::size_t bot_index) {
  const Mech& t = w.mechs[bot_index];
  const SegmentHit h = w.trace_segment(t.nose_point(), leg_anchor(w.mechs, bot_index).point, t.id);
  // A trace that ends on any other kind of hit, or on a mech with another info1, counts as
  // blocked.
  return h.is(HitKind::Mech) && h.info1 == 0;
}

XzPoint route_to(World& w, std::size_t bot_index, XzPoint target) {
  if (w.lake || w.volcano) {
    const Vec3 r = lake::route_bot(w, bot_index, Vec3{target.x, w.player().pos.y, target.z});
    return {r.x, r.z};
  }
  Mech& m = w.mechs[bot_index];
  if (!w.terrain.city || !m.role) return target;
  BotRole& r = *m.role;
  if (r.steer && r.steer_timer > 0.0f && math::hypot(m.pos.x - r.steer->x, m.pos.z - r.steer->z) >= 1.5f)
    return *r.steer;
  // A running timer without a steering point means the last query found no detour, so the target
  // stands until the timer ends.
  if (!r.steer && r.steer_timer > 0.0f) return target;
  r.steer_timer = 0.3f;
  const glm::vec2 q = city::route_target_fine(*w.terrain.city, {m.pos.x, m.pos.z}, {target.x, target.z});
  if (math::hypot(q.x - target.x, q.y - target.z) > 0.01f) {
    r.steer = XzPoint{q.x, q.y};
    return *r.steer;
  }
  r.steer.reset();
  return target;
}

MechControl adjust_move(const World& w, std::size_t bot_index, MechControl c) {
  c = world::feature_effects(w, bot_index, c);
  if (w.map() != Map::Valley && w.map() != Map::Wind) return c;
  const float speed = math::hypot(c.move.x, c.move.z);
  if (speed < 0.001f) return c;
  const Mech& m = w.mechs[bot_index];
  const float dx = c.move.x / speed, dz = c.move.z / speed;
  // Ground counts as low only when it lies under 0.3 and more than 0.02 below the bot's own. From
  // 0.2, a probe of 0.19 passes and one of 0.1 does not, so a bot already down there can still
  // walk out.
  const float u = w.terrain.height(m.pos.x, m.pos.z) - 0.02f;
  auto low = [&](float x, float z) {
    const float h = w.terrain.height(m.pos.x + 3.0f * x, m.pos.z + 3.0f * z);
    return h < 0.3f && h < u;
  };
  if (!low(dx, dz)) return c;
  // The angles grow from 0.5 to 2.2 rad on alternating sides, so the smallest turn that works
  // wins, at unchanged speed. If all eight are low, the move stays as it was.
  for (const float a : {0.5f, -0.5f, 1.0f, -1.0f, 1.6f, -1.6f, 2.2f, -2.2f}) {
    const float ca = math::cos(a), sa = math::sin(a);
    const float x = dx * ca - dz * sa, z = dx * sa + dz * ca;
    if (!low(x, z)) {
      c.move = {x * speed, z * speed};
      return c;
    }
  }
  return c;
}

}  // namespace kor::tether
