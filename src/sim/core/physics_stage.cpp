// The physics stage of the tick, before and after the one physics step: the
// spotter's beams, the debris pools and their lasting rubble, then the contacts of
// mech bodies, the bounce limit of landed bodies and their hard ground strikes.
#include "sim/core/physics_stage.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "sim/common/num.h"
#include "sim/core/sight.h"
#include "sim/core/world.h"
#include "sim/maps/carve.h"

namespace kor::world {

namespace {

constexpr std::uint32_t kGroundKind = 0;

bool in_crater(const Terrain& t, float x, float z, float margin) {
  for (const Circle& c : t.towers)
    if (math::hypot(x - c.x, z - c.z) < c.radius + margin) return true;
  return false;
}

// One landing picked this tick; `piece` indexes World::mech_bodies, so it holds only while that
// list keeps its order.
struct Strike {
  std::size_t piece;
  Vec3 point;
  float speed;  // downward, m/s
};

// The mech body side of a contact with the ground.
std::optional<std::uint32_t> ground_side(const ContactRecord& c) {
  // The two sides of a contact can come in either order, so both are tried. A piece touching
  // another piece, or something other than the ground, gives nothing.
  if (c.kind1 == wreck::kWreckPieceKind && c.kind2 == kGroundKind) return c.tag1;
  if (c.kind2 == wreck::kWreckPieceKind && c.kind1 == kGroundKind) return c.tag2;
  return std::nullopt;
}

// Heavy enough, fast enough, not too often: the landings that dig the ground.
std::vector<Strike> collect_strikes(const World& w) {
  // Only reads the world: strike_ground changes strike counts, cooldowns and velocities, so the
  // whole list is picked before the first strike is applied.
  std::vector<Strike> out;
  for (const ContactRecord& c : w.physics.contacts) {
    const std::optional<std::uint32_t> tag = ground_side(c);
    if (!tag) continue;
    const std::optional<std::size_t> i = bodies::piece_index(w.mech_bodies, static_cast<std::int32_t>(*tag));
    if (!i) continue;
    const wreck::WreckPiece& p = w.mech_bodies[*i];
    const float vy = p.prev_vel.y;
    // A piece touching the ground at several points gets one strike, at its first contact that
    // passes the test.
    const bool listed = std::any_of(out.begin(), out.end(), [&](const Strike& s) { return s.piece == *i; });
    // Impulse over mass is a speed change: a piece of mass 2 needs an impulse above 2. A piece
    // with three ground strikes counted is passed over.
    if (p.mass >= 1.4f && p.ground_strikes <= 2 && p.strike_cooldown <= 0.0f && !listed && vy < -2.5f &&
        c.impulse / p.mass > 1.0f)
      out.push_back(Strike{*i, c.point, -vy});
  }
  return out;
}

// Needs a city in the terrain, which strike_ground checks first. Nothing is dug near a building or
// crater, or for a weak strike: at mass 2, e passes 3.2 only above about 5.7 m/s.
void dig_pit(World& w, Vec3 at, float r0, float e) {
  const City& c = *w.terrain.city;
  const float rc = std::min(2.2f, 0.35f * r0 + 0.12f * e);
  if (city::building_within(c, at.x, at.z, 0.5f, -INFINITY) || in_crater(w.terrain, at.x, at.z, 0.5f) ||
      e <= 3.2f || !w.terrain.pits)
    return;
  // A value between 0 and 50 taken from the place alone, so the same spot gives the same one. fmod
  // keeps the sign: x = -10, z = 0 gives -3.7, which becomes 46.3.
  float h = std::fmod(0.37f * at.x + 0.61f * at.z, 50.0f);
  if (h < 0.0f) h += 50.0f;
  pits::carve_shallow(*w.terrain.pits, at.x, at.z, rc, h, [](float x, float z, float) { return carve::full(x, z); });
}

void dig_crater(World& w, Vec3 at, float mass, float r0, float e, float g) {
  // With r0 = 1, e = 4 and g = 1 the radius comes to 1.19 and is raised to 1.2, and the depth is
  // 0.2; the sand then gets 0.96 and 0.16.
  const float r = std::min(3.0f, std::max(1.2f, 0.55f * r0 + 0.16f * e));
  const float d = std::min(0.4f, 0.05f * g * e);
  w.terrain.crater(at.x, at.z, r, d, 0.3f, -INFINITY, 1, [](float, float) { return 1.0f; }, false);
  if (w.sand) w.sand->crater(at.x, at.z, 0.8f * r, 0.8f * d);

  // Flying dirt from a generator of the strike's own, so nothing else's draws move.
  const std::uint64_t bx = std::bit_cast<std::uint32_t>(at.x), bz = std::bit_cast<std::uint32_t>(at.z);
  Pcg32 gen = Pcg32::from_seed(((bx << 32) | bz) ^ (std::uint64_t{std::bit_cast<std::uint32_t>(mass)} << 7));
  // The caller passes g above 0, so n is at least 2 and the division by it below holds. With e = 4
  // and g = 1 it is 8 pieces, spread evenly round a ring.
  const int n = sat_cast<int>(std::min(10.0f, 2.0f + 1.5f * e * g));
  const float a = math::sin(3.1f * at.x);
  const float out = 1.5f + 0.3f * e;
  for (int i = 0; i < n; ++i) {
    const float angle = static_cast<float>(i) / static_cast<float>(n) * kTau + a;
    const float ca = math::cos(angle), sa = math::sin(angle);
    bodies::spawn_debris(w.debris_pools[bodies::kChunks], gen, Vec3{at.x + 0.6f * r * ca, at.y + 0.2f, at.z + 0.6f * r * sa},
                         Vec3{out * ca, 2.0f + 0.4f * e, out * sa}, 0.3f + 0.08f * e, 14.0f, 2);
  }
  fx::emit_ground_dust(w.fx, w.terrain.height(at.x, at.z), at.x, at.z, 1.0f + 0.25f * e, 0.5f * g, 0.0f, 0.0f);
}

void strike_ground(World& w, const Strike& s) {
  wreck::WreckPiece& p = w.mech_bodies[s.piece];
  p.ground_strikes += 1;
  p.strike_cooldown = 0.35f;
  const float m = p.mass;
  // The cube root of the kinetic energy, so size grows slowly with speed: mass 2 at 4 m/s has
  // energy 16 and e of about 2.5.
  const float e = math::cbrt(0.5f * m * s.speed * s.speed);
  const float r0 = std::min(2.0f, std::max(0.6f, p.radius));
  const Vec3 at = s.point;
  const float g = w.ground_softness(at.x, at.z, at.y);
  // A city that is not static takes pits whatever the softness; other ground, a static city's
  // included, takes a crater only where it is soft.
  if (w.terrain.city && !w.terrain.city->is_static) dig_pit(w, at, r0, e);
  else if (g > 0.0f) dig_crater(w, at, m, r0, e, g);
  if (!(g > 0.0f)) return;

  // Soft ground swallows the bounce.
  p.landing_timer = 0.4f;
  p.landing_softness = g;
  // With g = 1, k is 0.95: an upward 3 m/s drops to 0.15, sideways speed loses 19% and spin about
  // a third. The min leaves a body that is still moving down at its own speed.
  const float k = 0.6f * g + 0.35f;
  BodyMut b = w.physics.body_mut(p.body);
  const Vec3 v = b->linvel;
  b->set_linvel(Vec3{v.x * (1.0f - 0.2f * k), std::min((1.0f - k) * std::max(v.y, 0.0f), v.y), v.z * (1.0f - 0.2f * k)});
  b->set_angvel(b->angvel * (1.0f - 0.35f * k));
}

}  // namespace

void heap_insert(World& w, const DrawInstance& d) {
  const std::uint32_t cap = kHeapCapacity[std::min<std::uint8_t>(w.detail, 4)];
  if (w.heap.size() < cap) {
    w.heap.push_back(d);
    return;
  }
  // Reached when the heap is full or the detail was lowered; the resize then cuts the records past
  // the new capacity. The cursor is wrapped before use because the last insert may have left it at
  // the capacity, or beyond a smaller one.
  w.heap.resize(cap);
  w.heap_cursor %= std::max<std::uint64_t>(cap, 1);
  w.heap[w.heap_cursor] = d;
  ++w.heap_cursor;
}

DrawInstance rubble_instance(const bodies::DebrisPool& pool, const bodies::RestingPiece& piece) {
  DrawInstance d;
  d.rot[0] = piece.rot.x;
  d.rot[1] = piece.rot.y;
  d.rot[2] = piece.rot.z;
  d.rot[3] = piece.rot.w;
  d.extra[1] = -100.0f;
  d.extra[2] = 1.0f;
  d.pos[0] = piece.pos.x;
  d.pos[1] = piece.pos.y;
  d.pos[2] = piece.pos.z;
  d.scale[0] = d.scale[1] = d.scale[2] = piece.size;
  d.mesh = pool.shape;
  d.material = pool.material;
  return d;
}

void spotter_beams(World& w) {
  const std::optional<Vec3> spotter = roles::spotter_seeing_player(w);
  const Mech& player = w.player();
  if (!spotter || !player.alive) return;
  const Vec3 s = *spotter;
  const Vec3 body = player.body_point();
  fx::push_glow(w.fx, fx::frozen_glow({1.4f, 4.5f, 7.0f}, 0.35f, body, 0.1f, player.vel, body - s, 1.0f));

  // Links to the bots charging a salvo, blinking at about 2.2 Hz.
  if (!(math::sin(14.0f * static_cast<float>(w.time)) > -0.2f)) return;
  // Only living bots with a role and a running attack timer get a link. The sine test above keeps
  // the links lit for about 56% of each blink.
  for (const Mech& m : w.mechs) {
    if (m.is_player || !m.alive || !m.role || !(m.role->attack_timer > 0.0f)) continue;
    const Vec3 p = m.bones[7].pos;
    fx::push_glow(w.fx, fx::frozen_glow({1.6f, 5.5f, 9.0f}, 0.85f, p, 0.24f, Vec3{0.0f}, p - s, 1.0f));
    if (!w.fx.glow.full()) fx::push_glow(w.fx, fx::frozen_glow({1.6f, 5.5f, 9.0f}, 0.85f, s, 1.4f, Vec3{0.0f}));
  }
}

void step_debris_pools(World& w) {
  std::optional<fx::ChunkCity> city;
  // `hit` dereferences this pointer unchecked, so it is handed to the pools only when there is a
  // city.
  const City* c = w.terrain.city ? &*w.terrain.city : nullptr;
  auto hit = [c](Vec3 from, Vec3 to, Vec3& point, Vec3& normal) {
    const ChunkHit h = city::chunk_hit(*c, from, to);
    point = h.point;
    normal = h.normal;
    return h.hit;
  };
  if (c) city = fx::ChunkCity{c->revision, hit};
  for (bodies::DebrisPool& pool : w.debris_pools)
    bodies::step_debris(pool, kDt, w.terrain, city ? &*city : nullptr, w.fx, w.events, w.time);

  bodies::DebrisPool& bricks = w.debris_pools[bodies::kBricks];
  // Only the brick pool leaves lasting rubble. Bricks lying over a building's footprint or inside
  // a crater circle are skipped and get no heap record.
  for (const bodies::RestingPiece& piece : bodies::take_resting(bricks, 1.2f)) {
    const float x = piece.pos.x, z = piece.pos.z;
    // A radius of a millimetre: with none the footprint test never reports.
    if (w.terrain.city && city::building_within(*w.terrain.city, x, z, 0.001f, -INFINITY)) continue;
    if (in_crater(w.terrain, x, z, 0.0f)) continue;
    heap_insert(w, rubble_instance(bricks, piece));
  }
}

std::vector<physics::Splash> contact_stage(World& w) {
  std::vector<physics::Splash> splashes =
      physics::process_contacts(w.mech_bodies, kDt, w.physics, w.terrain, w.fx, w.events);

  for (const wreck::WreckPiece& p : w.mech_bodies) {
    // landing_timer and landing_softness were set by strike_ground in an earlier tick, since this
    // loop runs before this tick's strikes.
    if (!(p.landing_timer > 0.0f)) continue;
    BodyMut b = w.physics.body_mut(p.body);
    const Vec3 v = b->linvel;
    if (!(v.y > 0.4f)) continue;
    // Only the upward speed above 0.4 is reduced: at softness 1, 2.4 m/s becomes 0.4 + 2.0 * 0.2 =
    // 0.8.
    b->set_linvel(Vec3{v.x, 0.4f + (v.y - 0.4f) * (1.0f - 0.8f * p.landing_softness), v.z});
    b->wake_up();
  }

  for (const Strike& s : collect_strikes(w)) strike_ground(w, s);
  return splashes;
}

}  // namespace kor::world
