// Knock-down falls after the physics step: each fall drives its mech from the part
// bodies until the mech lies still or time runs out, then the mech gets up at a safe
// spot between where it lies and where it was kicked.
#include <cmath>

#include "sim/core/physics_stage.h"
#include "sim/terrain/pits.h"
#include "sim/common/take.h"
#include "sim/core/world.h"

namespace kor::world {

namespace {

Mech* mech_of(World& w, std::int32_t id) {
  for (Mech& m : w.mechs)
    if (m.id == id) return &m;
  return nullptr;
}

bool safe_spot(const World& w, float x, float z, float y, float radius) {
  const Terrain& t = w.terrain;
  const float g = ground_height_at(t, x, z, y + 1.0f);
  if (!(g > -2.4f)) return false;  // deep water
  if (w.map() == Map::Lake && t.pits && pits::depth_at(*t.pits, x, z) > 0.9f) return false;  // a hole in the ice
  if (blocked_by_object(t.blocks, x, z, g)) return false;
  return !(t.city && city::building_within(*t.city, x, z, radius, t.roof_ground ? g : -INFINITY));
}

// The first of seven points from the pelvis back to where the kick landed that is
// safe to stand on; the kick's point itself when none is.
Vec3 stand_point(const World& w, Vec3 lying, Vec3 kicked, float radius) {
  for (int k = 0; k <= 6; ++k) {
    const float t = static_cast<float>(k) / 6.0f;
    const Vec3 p{(1.0f - t) * lying.x + t * kicked.x, (1.0f - t) * lying.y + t * kicked.y,
                 (1.0f - t) * lying.z + t * kicked.z};
    if (safe_spot(w, p.x, p.z, p.y, radius)) return p;
  }
  return kicked;
}

void stand_up(World& w, Mech& m, Vec3 kicked) {
  const Transform root = m.bones[0];
  const float radius = 2.16f * m.size;
  Vec3 at = stand_point(w, root.pos, kicked, radius);
  const Terrain& t = w.terrain;
  if (t.city) {
    const float floor = t.roof_ground ? ground_height_at(t, at.x, at.z, root.pos.y + 1.0f) : -INFINITY;
    city::push_mech_out(*t.city, at, radius, floor);
  }
  at.y = ground_height_at(t, at.x, at.z, root.pos.y + 1.0f);
  // Up facing the way the pelvis faces.
  const Vec3 f3 = rotate(root.rot, Vec3{0.0f, 0.0f, 1.0f});
  const float yaw = f3.x * f3.x + f3.z * f3.z < 0.000001f ? 0.0f : math::atan2(f3.x, f3.z);
  m.begin_rise(at, yaw);
}

}  // namespace

void fall_stage(World& w) {
  std::size_t i = 0;
  while (i < w.falls.size()) {
    Mech* m = mech_of(w, w.falls[i].mech_id);
    if (!m || !m->alive || m->fall != MechFall::Falling) {
      fall::end(take_swapped(w.falls, i), w.physics);
      continue;
    }
    Fall& f = w.falls[i];
    const fall::Progress p = fall::update(f, kDt, *m, w.physics, w.terrain, w.fx, w.events, w.camera_target);
    const Vec3 b = m->bones[0].pos;
    const float h = b.y - ground_height_at(w.terrain, b.x, b.z, b.y);
    const bool over = f.time >= 6.0f || (p.peak_speed < 0.8f && f.time >= 1.6f && h < 3.0f * m->size) ||
                      (f.time >= 2.2f && p.settle_time >= 0.3f);
    if (!over) {
      ++i;
      continue;
    }
    Fall done = take_swapped(w.falls, i);
    const Vec3 kicked = done.start_position;
    fall::end(std::move(done), w.physics);
    stand_up(w, *m, kicked);
  }
}

}  // namespace kor::world
