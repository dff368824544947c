// Obstacles and push-out: cliffs and objects ahead, deep water, the lake's pits,
// trees, towers and other mechs, the move itself, then the city's buildings with
// the impacts that hard bumps leave for the buildings.
#include <algorithm>
#include <cmath>
#include <limits>

#include "sim/core/world.h"
#include "sim/mech/step_stages.h"

namespace kor::mech {
namespace {

// 45.8 degrees each way.
XzPoint turned_left(float x, float z) { return {0.6967067f * x - 0.7173561f * z, 0.7173561f * x + 0.6967067f * z}; }
// The same angle the other way. The squares of the two factors add up to 1, so neither turn
// changes the speed.
XzPoint turned_right(float x, float z) { return {0.6967067f * x + 0.7173561f * z, 0.6967067f * z - 0.7173561f * x}; }

// Steers the horizontal velocity away from a blocked look-ahead: left, then right,
// slowed to 0.6; stopped when both sides are blocked.
template <class Blocked>
void steer_off(Mech& m, float la, Blocked blocked) {
  // la is a time, so the probed point lies further out the faster the mech moves.
  if (!blocked(m.pos.x + m.vel.x * la, m.pos.z + m.vel.z * la)) return;
  for (const XzPoint v : {turned_left(m.vel.x, m.vel.z), turned_right(m.vel.x, m.vel.z)}) {
    if (!blocked(m.pos.x + v.x * la, m.pos.z + v.z * la)) {
      // A velocity of (0, 10) with the left side free becomes about (-4.3, 4.2), which is speed 6.
      m.vel.x = 0.6f * v.x;
      m.vel.z = 0.6f * v.z;
      return;
    }
  }
  m.vel.x = m.vel.z = 0.0f;
}

// Breaks trees the mech runs into fast enough and leans it away from the others. The speed v is
// taken once before the query, so slowing at one tree does not spare the next one in the same
// tick.
void trees_in_the_way(Mech& m, MechStepContext& ctx) {
  Trees& trees = ctx.trees;
  const float s = m.size;
  const float v = hlen(m.vel);
  const bool flying = jet_flying(m);
  trees::collect_near(trees, trees::grid_query(m.pos.x, m.pos.z, 4.0f), [&](std::uint32_t index) {
    const TreeRecord& tr = trees.trees.at(index);
    if (tr.fallen) return;
    // A jet mech passes over a tree once it is above 60 percent of its height: a tree of 10
    // standing at 0 stops mattering above 6.
    if (flying && tr.y + 0.6f * tr.height < m.pos.y) return;
    const float reach = 1.92f * s + tr.spacing;
    const float dx = tr.x - m.pos.x, dz = tr.z - m.pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (d >= reach) return;
    const bool thick = trees::trunk_radius(trees, index, 0.1f) > 0.55f;
    // Needs motion toward the tree as well as speed, so a mech walking away from a trunk it
    // touches does not fell it.
    if (m.vel.x * dx + m.vel.z * dz > 0.0f && v > (thick ? 3.5f : 1.2f)) {
      float at;
      // The random draw comes last in the test, so it is used up just for thin, closely spaced
      // trees; moving it would shift every later draw from this generator. Otherwise the break
      // lies 0.7 to 1.8 above the foot of the tree.
      if (!thick && tr.spacing < 0.6f && ctx.rng.next_f32() < 0.3f)
        at = tr.y;  // torn out at the root
      else
        at = tr.y + 0.7f + 1.1f * ctx.rng.next_f32();
      if (trees::smash(trees, index, at, m.vel.x, m.vel.z, Felling::hinge(0.04f * v + 0.12f), ctx.physics, ctx.fx,
                       ctx.events) &&
          !trees.falling.empty())
        trees.falling.back().last_crushed = static_cast<std::uint32_t>(m.id);
      // Applied per tree, whether or not smash succeeded: two thin trees in one tick leave 0.72 *
      // 0.72, about 52 percent of the speed.
      const float keep = thick ? 0.5f : 0.72f;
      m.vel.x *= keep;
      m.vel.z *= keep;
      ctx.events.push_back(WorldEvent::impact(m.pos.x, m.pos.y, m.pos.z, 0.05f, 30.0f));
      m.body_spin[0] -= 0.25f;
    } else if (d > 0.001f) {
      // A soft push, not the full overlap.
      const float k = 0.5f * (reach - d) / reach / d;
      m.pos.x -= dx * k;
      m.pos.z -= dz * k;
    }
  });
}

void towers(Mech& m, const Terrain& terrain) {
  for (const Circle& c : terrain.towers) {
    const float r = c.radius + 2.04f * m.size;
    const float dx = m.pos.x - c.x, dz = m.pos.z - c.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // At the very centre no direction exists, so the tower is skipped rather than dividing by
    // nearly zero.
    if (!(d > 0.001f && d < r)) continue;
    const float ux = dx / d, uz = dz / d;
    m.pos.x = c.x + ux * r;
    m.pos.z = c.z + uz * r;
    // Just the inward part of the velocity is taken away, so the mech slides along the tower
    // instead of sticking to it.
    const float out = m.vel.x * ux + m.vel.z * uz;
    if (out < 0.0f) {
      m.vel.x -= out * ux;
      m.vel.z -= out * uz;
    }
  }
}

void other_mechs(Mech& m, const MechStepContext& ctx) {
  const float s = m.size;
  const bool flying = jet_flying(m);
  for (const MechProxy& p : ctx.proxies) {
    if (p.id == m.id) continue;
    // A full-size mech is not moved by small ones, while a small one still gives way to it in its
    // own step.
    if (s >= 0.5f && p.size < 0.5f) continue;
    if (flying && std::fabs(p.pos.y - m.pos.y) > 3.0f * s) continue;
    const float r = (p.size + s) * 2.04f;
    const float dx = m.pos.x - p.pos.x, dz = m.pos.z - p.pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!(d > 0.01f && d < r)) continue;
    // The other mech moves the other half in its own step.
    const float k = 0.5f * (r - d) / d;
    m.pos.x += dx * k;
    m.pos.z += dz * k;
  }
}

void buildings(Mech& m, const StepTick& t, MechStepContext& ctx) {
  if (!ctx.terrain.city) return;
  City& city = *ctx.terrain.city;
  const float s = m.size;
  const bool flying = jet_flying(m);
  // Where roofs count as ground a jet mech keeps its height limit on the roof too, or
  // the push would shove a mech that has landed there straight off the edge.
  const float limit = city.is_static || !(m.jets && ctx.terrain.roof_ground) ? -std::numeric_limits<float>::infinity()
                                                                              : t.start_y;
  const MechPush push = city::push_mech_out(city, m.pos, 2.16f * s, limit);
  if (!push.pushed) return;
  const glm::vec2 n = push.direction;
  // Speed along the push direction: negative means the mech is still driving into the wall. The
  // slide below happens on every such contact, while the impact after it also depends on the
  // cooldown.
  const float vk = n.x * m.vel.x + n.y * m.vel.z;
  if (!(vk < 0.0f)) return;
  m.vel.x -= n.x * vk;
  m.vel.z -= n.y * vk;
  const bool hard = vk < -3.2f;
  // In a static city light contacts count too, at the shorter cooldown; elsewhere a bump must be
  // hard to leave an impact.
  if (!(hard || (city.is_static && vk < -0.05f)) || m.bump_cooldown > 0.0f) return;
  m.bump_cooldown = hard ? 0.8f : 0.25f;
  // Goes back from the mech by the same 2.16 sizes used for the push, which puts the point at the
  // wall, 3.5 sizes up.
  const Vec3 hit{m.pos.x - 2.16f * s * n.x, m.pos.y + 3.5f * s, m.pos.z - 2.16f * s * n.y};
  // Snaps the normal to its larger axis: (0.8, -0.6) becomes (1, 0, 0).
  const Vec3 axis = std::fabs(n.x) > std::fabs(n.y) ? Vec3{n.x > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f}
                                                    : Vec3{0.0f, 0.0f, n.y > 0.0f ? 1.0f : (n.y < 0.0f ? -1.0f : 0.0f)};
  CityImpact impact;
  impact.point = hit;
  impact.normal = axis;
  // vk is negative, so both speed terms add: vk = -4 gives 0.4 + 1 + 0.192 = 1.592.
  impact.strength = std::min(0.4f - 0.25f * vk + 0.012f * vk * vk, 7.0f);
  impact.damage = m.is_player && (vk < -9.0f || !flying) ? 1.0f : 0.0f;
  // The inward part is already out of vel, so this is the sliding speed plus the closing speed.
  impact.push = hlen(m.vel) - vk;
  city.impacts.push_back(impact);
  if (!hard) return;
  ctx.events.push_back(
      WorldEvent::sound_amount(6, hit.x, hit.y, hit.z, std::min(-0.125f * vk, 1.0f), 1).put_f32(20, 1.0f));
  ctx.events.push_back(WorldEvent::impact(hit.x, hit.y, hit.z, 0.04f - 0.01f * vk, 30.0f));
  m.body_spin[0] -= 0.2f;
  if (city.is_static) return;
  const Vec3 at = hit + axis * 0.4f;
  for (int i = 0; i < 6; ++i) {
    const float vx = fx::range(ctx.fx, -1.5f, 1.5f);
    const float vy = fx::range(ctx.fx, 0.5f, 2.0f);
    const float vz = fx::range(ctx.fx, -1.5f, 1.5f);
    fx::emit_dust(ctx.fx, at, axis * 1.2f + Vec3{vx, vy, vz});
  }
}

}  // namespace

// Steering changes the velocity first, then trees, towers and mechs shift the position, then the
// move is made. Buildings come last so that they correct the place the mech really ends up in.
void push_out(Mech& m, StepTick& t, MechStepContext& ctx) {
  const float dt = t.dt;
  const Terrain& terrain = ctx.terrain;
  const float v0 = hlen(m.vel);
  // Looks at least 8 ticks ahead, and at least 1.5 units: at speed 2 and dt 0.02 that is 0.75 s. A
  // mech almost at rest gets 0, which skips the steering.
  const float la = v0 > 0.001f ? std::max(8.0f * dt, 1.5f / v0) : 0.0f;
  const bool flying = jet_flying(m);
  t.before = m.pos;

  if (terrain.map == static_cast<std::uint8_t>(Map::Canyon) && !m.airborne) {
    // A mech already inside an object ignores the object test, or every direction would be blocked
    // and it could never walk out.
    const bool inside = world::blocked_by_object(terrain.blocks, m.pos.x, m.pos.z, m.pos.y);
    if (la > 0.0f) {
      steer_off(m, la, [&](float x, float z) {
        return world::ground_height_at(terrain, x, z, m.pos.y) > t.ground + 1.3f ||
               (!inside && world::blocked_by_object(terrain.blocks, x, z, m.pos.y));
      });
    }
    m.vel.y = 0.0f;
  }
  if (!flying) {
    const float ahead = terrain.height(m.pos.x + 8.0f * dt * m.vel.x, m.pos.z + 8.0f * dt * m.vel.z);
    // The second condition lets a mech in deep water climb out at full speed; it slows just when
    // the ground ahead is lower still.
    if (ahead < -2.4f && ahead < terrain.height(m.pos.x, m.pos.z)) m.vel *= 0.2f;
  }
  if (terrain.map == static_cast<std::uint8_t>(Map::Lake) && terrain.pits && la > 0.0f && !flying) {
    const pits::PitGrid& grid = *terrain.pits;
    steer_off(m, la, [&](float x, float z) { return pits::depth_at(grid, x, z) > 0.9f; });
    m.vel.y = 0.0f;
  }
  trees_in_the_way(m, ctx);
  towers(m, terrain);
  other_mechs(m, ctx);
  m.pos.x = std::clamp(m.pos.x + m.vel.x * dt, -240.0f, 240.0f);
  m.pos.z = std::clamp(m.pos.z + m.vel.z * dt, -240.0f, 240.0f);
  // Counted down before the buildings read it, and left to run below zero.
  m.bump_cooldown -= dt;
  buildings(m, t, ctx);
}

}  // namespace kor::mech
