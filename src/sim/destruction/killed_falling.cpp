// Destroyed mechs flung by their death blow: a ballistic arc with a tumble, smoke and
// flame, then a blast on landing and two dark remains left in the heap.
#include <algorithm>
#include <cmath>

#include "sim/core/physics_stage.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::world {

namespace {

// The hull and the torn second piece; `mesh` is a rounded box in millimetres.
DrawInstance remains(Quat q, Vec3 at, float ground, float scale_y, MeshKey mesh) {
  DrawInstance d;
  d.rot[0] = q.x;
  d.rot[1] = q.y;
  d.rot[2] = q.z;
  d.rot[3] = q.w;
  d.extra[0] = 0.9f;
  d.extra[1] = ground + 0.3f;
  d.extra[2] = 1.0f;
  d.pos[0] = at.x;
  d.pos[1] = at.y;
  d.pos[2] = at.z;
  d.scale[0] = 1.0f;
  // Only the height is scaled, which lets land flatten the hull to 0.7 without another mesh.
  d.scale[1] = scale_y;
  d.scale[2] = 1.0f;
  d.color[0] = d.color[1] = d.color[2] = 0.12f;
  d.mesh = mesh;
  d.material = 1;
  return d;
}

MeshKey rounded_box(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t bevel) {
  MeshKey k = MeshKey::of(MeshTag::RoundedBox);
  k.d0 = x;
  k.d1 = y;
  k.d2 = z;
  k.d3 = bevel;
  return k;
}

float landing_ground(const World& w, float x, float z) {
  // Ground below zero counts as zero, so a mech over a bed at -3 lands at 0; over a 12 m roof it
  // lands at 12.
  float g = std::max(w.terrain.height(x, z), 0.0f);
  if (w.terrain.city && city::building_within(*w.terrain.city, x, z, 0.6f, -INFINITY))
    g = std::max(g, city::max_roof_near(*w.terrain.city, x, z, 0.6f));
  return g;
}

void land(World& w, Mech& m, float g) {
  // Clearing the flag ends the arc: killed_mechs_falling skips this mech from the next tick, so it
  // lands once.
  m.dying = false;
  const Vec3 p{m.pos.x, g + 0.3f, m.pos.z};
  weapons::explode(w, p, 0.5f, {.owner = m.id, .style = 7});
  for (int i = 0; i < 8; ++i) {
    // Each draw has its own statement because C++ leaves the order of function arguments open, and
    // the random sequence must not depend on it. The sideways speeds span -6 to 6, the upward one
    // 3 to 9.
    const float u1 = w.rng.next_f32();
    const float u2 = w.rng.next_f32();
    const float u3 = w.rng.next_f32();
    const float u4 = w.rng.next_f32();
    bodies::spawn_debris(w.debris_pools[bodies::kPlates], w.rng, p,
                         Vec3{-6.0f + 12.0f * u1, 3.0f + 6.0f * u2, -6.0f + 12.0f * u3}, 0.3f + 0.39999998f * u4,
                         20.0f, 1);
  }
  const Quat q = qmul(yaw_quat(m.legs_yaw), roll_quat(0.25f));
  heap_insert(w, remains(q, Vec3{m.pos.x, g + 0.35f, m.pos.z}, g, 0.7f, rounded_box(1400, 500, 1800, 160)));
  // The offset is turned by q, so the second piece keeps its place relative to the tilted hull.
  heap_insert(w, remains(qmul(q, yaw_quat(0.6f)), p + rotate(q, Vec3{0.3f, 0.1f, 0.4f}), g, 1.0f,
                         rounded_box(3600, 140, 240, 50)));
}

}  // namespace

void killed_mechs_falling(World& w) {
  const float dt = kDt;
  for (Mech& m : w.mechs) {
    if (!m.dying) continue;
    m.vel.x *= 1.0f - 0.4f * dt;
    m.vel.z *= 1.0f - 0.4f * dt;
    // Speed is updated before position, so this tick's move already includes gravity. Drag acts on
    // the horizontal speed only.
    m.vel.y -= 13.0f * dt;
    m.pos += dt * m.vel;

    m.legs_yaw += 5.0f * dt;
    // This tilt stops at 0.9, reached from level after 0.75 s, while the other keeps growing and
    // makes the tumble.
    m.hover_tilt[0] = std::min(m.hover_tilt[0] + 1.2f * dt, 0.9f);
    m.hover_tilt[1] += 2.0f * dt;
    m.pose_tumbling(m.bob_time);

    // Smoke draws from the effects' own generator and leaves the sequence of w.rng untouched.
    if (w.fx.rng.next_f32() < 0.8f) fx::emit_smoke(w.fx, m.pos, 0.8f, 0.6f);
    if (!w.fx.glow.full()) {
      fx::Particle flame;
      flame.color = Vec3{9.0f, 4.0f, 1.2f};
      flame.alpha = 0.8f;
      flame.position = m.pos;
      flame.size = 1.1f;
      flame.life = 1.0f;
      flame.fade_in = 0.08f;
      fx::push_glow(w.fx, flame);
    }

    const float g = landing_ground(w, m.pos.x, m.pos.z);
    // The time limit ends an arc that never meets the ground. Blast and remains are then still
    // placed at ground height g, not at the mech's height.
    if (m.pos.y <= g + 0.4f || m.dead_time >= 8.0f) land(w, m, g);
  }
}

}  // namespace kor::world
