// Trees that shake, fall and break: the shake spring, felling, the colliders of a
// felled slice, and the per-tick life of the felled pieces as rigid bodies. Every
// draw is from the effects generator, in the order written here.
#include <algorithm>
#include <cmath>

#include "sim/weather/air.h"
#include "sim/fx/fx.h"
#include "sim/common/math.h"
#include "sim/common/num.h"
#include "sim/features/trees.h"

namespace kor::trees {
namespace {

// These tags tell who is on each side of a contact. attach_pieces writes the piece tag into its
// colliders, and update and contact compare against all three.
constexpr std::uint32_t kPieceTag = 3;
constexpr std::uint32_t kTrunkTag = 2;
constexpr std::uint32_t kMechTag = 4;
constexpr float kCosHingeTilt = 0.87758255f;  // cos 0.5 rad
constexpr std::size_t kBodyBudget = 90;
constexpr std::size_t kAwakeBudget = 120;

// Contact records hold the impulse over one step; the rules here are in forces.
float force_of(const ContactRecord& c) { return c.impulse / kDt; }

ColliderHandle handle_of(ColliderId id) { return ColliderHandle{id.index, id.generation}; }

Vec3 up_of(Quat q) { return rotate(q, Vec3{0.0f, 1.0f, 0.0f}); }

// Speed of a point on a rigid body: the centre's velocity plus the part due to spin.
Vec3 velocity_at(Vec3 linvel, Vec3 angvel, Vec3 com, Vec3 point) { return linvel + cross(angvel, point - com); }

// A bouncing bit of wood or earth in the billow pool. Draws the velocity spread
// (x, y, z), the size and the spin, in that order.
struct Bits {
  Vec3 color;
  float spread;      // x and z velocity, +-
  float rise_lo, rise_hi;
  float size_lo, size_hi;
  float life;
};
void push_bit(fx::Fx& fx, const Bits& b, Vec3 at, float base_vx, float base_vz) {
  // Each draw has its own statement because C++ leaves the evaluation order of function arguments
  // open, and the order of draws must stay fixed.
  const float vx = fx::range(fx, -b.spread, b.spread);
  const float vy = fx::range(fx, b.rise_lo, b.rise_hi);
  const float vz = fx::range(fx, -b.spread, b.spread);
  const float size = fx::range(fx, b.size_lo, b.size_hi);
  const float spin = fx::range(fx, -10.0f, 10.0f);
  fx::Particle p = fx::particle(b.color, 1.0f, at, {base_vx + vx, vy, base_vz + vz}, size, 0.0f, 0.0f, b.life,
                                {.gravity = 9.8f}, {0.08f, 0.2f, 0.2f, 0.3f});
  p.spin = spin;
  fx::push_billow(fx, fx::bouncing(p, 0.1f));
}

constexpr Bits kChips{{0.55f, 0.42f, 0.26f}, 3.0f, 1.0f, 4.0f, 0.08f, 0.18f, 1.8f};
constexpr Bits kEarth{{0.24f, 0.17f, 0.1f}, 3.0f, 1.0f, 4.0f, 0.08f, 0.18f, 1.8f};
constexpr Bits kSplinters{{0.3f, 0.22f, 0.13f}, 4.0f, 1.0f, 5.0f, 0.1f, 0.25f, 2.0f};

// A leaf or wood bit at centre + offset, velocity base + spread; draws the offset
// (x, y, z), then the velocity (x, y, z).
struct Flutter {
  float off_xz, off_y_lo, off_y_hi;
  float vel_xz, vel_y_lo, vel_y_hi;
};
void flutter(fx::Fx& fx, const Flutter& f, Vec3 centre) {
  const float ox = fx::range(fx, -f.off_xz, f.off_xz);
  const float oy = fx::range(fx, f.off_y_lo, f.off_y_hi);
  const float oz = fx::range(fx, -f.off_xz, f.off_xz);
  const float vx = fx::range(fx, -f.vel_xz, f.vel_xz);
  const float vy = fx::range(fx, f.vel_y_lo, f.vel_y_hi);
  const float vz = fx::range(fx, -f.vel_xz, f.vel_xz);
  fx::emit_flutter(fx, centre + Vec3{ox, oy, oz}, {vx, vy, vz});
}

// Pieces are remembered by id between passes and looked up again here, since the vector can grow
// and move in the meantime.
std::optional<std::size_t> find_piece(const Trees& trees, std::uint32_t id) {
  for (std::size_t i = 0; i < trees.falling.size(); ++i)
    if (trees.falling[i].id == id) return i;
  return std::nullopt;
}

// A piece that has lost its body falls back to its origin, which is the foot of the whole tree and
// not the middle of the piece.
Vec3 centre_of_mass(const Physics& physics, const TreePiece& p) {
  return p.body ? physics.body(*p.body).world_com() : p.position;
}

// What the contact pass leaves for the later passes of the tick.
struct KnockDown {
  // Felling appends to the list of pieces and swaps colliders, so a struck tree is only noted here
  // and felled once the contact and motion loops are done.
  std::uint32_t tree;
  float height;
  Vec3 velocity;
};
struct ContactOut {
  std::vector<TreeCrush>& crushes;
  std::vector<std::uint32_t>& splits;
  std::vector<KnockDown>& knocks;
};

// A hard landing on anything but a trunk or a mech.
void impact(Trees& trees, TreePiece& p, float force, Vec3 point, Vec3 v_point, Physics& physics, Terrain& terrain,
            fx::Fx& fx, std::vector<WorldEvent>& events, air::Air& air, std::vector<std::uint32_t>& splits) {
  const TreeRecord& t = trees.trees[p.tree];
  const TreeKind& k = kind_of(t.kind);
  const float s = k.split;
  const Vec3 up = up_of(p.rotation);
  // Breaks only when the piece reaches well past both sides of the split fraction, was struck
  // above it and moved faster than 6 m/s there. With a split at 0.5 on a 10 m tree, a blow 7 m up
  // the trunk counts as 0.7 and qualifies.
  if (p.lo < s - 0.05f && s + 0.1f < p.hi && dot(point - p.position, up) / t.height > s && length(v_point) > 6.0f)
    splits.push_back(p.id);
  // Strength of the landing, from 0.075 to 1. A mass of 1.5 struck with a force of 3.75 gives 0.5
  // times 0.5, or 0.25.
  const float g = std::clamp(p.mass / 3.0f, 0.3f, 1.0f) * std::clamp(force / p.mass / 5.0f, 0.25f, 1.0f);

  Vec3 now{0.0f};
  if (p.body) {
    const Body& b = physics.body(*p.body);
    now = velocity_at(b.linvel, b.angvel, b.world_com(), point);
  }
  const Vec3 cached = velocity_at(p.linvel, p.angvel, centre_of_mass(physics, p), point);
  // Compares the body's present velocity with the one cached at the end of the last update. A
  // piece pressed hard against the ground but hardly changing speed makes no sound or jolt.
  if (length(now - cached) >= 1.5f) {
    events.push_back(WorldEvent::sound_amount(9, point.x, point.y, point.z, g));
    events.push_back(WorldEvent::impact(point.x, point.y, point.z, 0.06f * g, 70.0f));
  }
  events.push_back(WorldEvent::noise(point.x, point.z, 30.0f));

  const float top = std::min(p.hi, 1.0f);
  for (int i = 0; i < 8; ++i) {
    // Samples the middles of eight equal lengths of the piece. From 0.2 to 1 of a 10 m tree they
    // run from 2.5 m to 9.5 m along the trunk.
    const float tk = ((static_cast<float>(i) + 0.5f) * (top - p.lo) / 8.0f + p.lo) * t.height;
    const Vec3 at = p.position + up * tk;
    // Parts still high above the ground raise no dust and take no draws, so the number of draws
    // depends on how the piece lies.
    if (!(at.y - terrain.height(at.x, at.z) < 2.5f)) continue;
    const float jx = fx::range(fx, -1.0f, 1.0f);
    const float jz = fx::range(fx, -1.0f, 1.0f);
    const float dx = at.x + jx, dz = at.z + jz;
    fx::emit_ground_dust(fx, terrain.height(dx, dz), dx, dz, 0.4f * g + 1.2f, 0.55f * g, 0.0f, 0.0f);
    terrain::stamp_mark(terrain, at.x, at.z, 0.25f * t.girth, 255);
  }

  // Only a piece that reaches above the split fraction carries the crown.
  if (s < p.hi) {
    // Air pushed out where the crown lands.
    const Vec3 c = p.position + up * (0.7f * t.height);
    air.push_mass(c.x, c.z, std::max(t.crown, 2.0f),
                  g * (kPi * t.crown * t.crown * t.height * 0.4f * 0.15f / 20.0f) * 10.0f);
    if (!t.few_leaves)
      for (int i = 0; i < 8; ++i) flutter(fx, {2.5f, 0.5f, 3.0f, 3.0f, 1.0f, 4.0f}, c);
  }

  // Blocks further landings and mech hits for a while; without it a piece in steady contact would
  // land again on every tick.
  p.cooldown = 0.4f;
  // The first landing raises the damping so that the log settles. Upper halves made by split start
  // as landed and keep the lighter damping they were created with.
  if (!p.landed) {
    p.landed = true;
    if (p.body) {
      BodyMut b = physics.body_mut(*p.body);
      b->wake_up();
      b->linear_damping = 0.8f;
      b->angular_damping = 2.5f;
    }
  }
}

void contact(Trees& trees, TreePiece& p, std::uint32_t other_kind, std::uint32_t other_id, float force, Vec3 point,
             Physics& physics, Terrain& terrain, fx::Fx& fx, std::vector<WorldEvent>& events, air::Air& air,
             ContactOut& out) {
  // Uses the cached velocity, because the body's own may already have been changed by the
  // collision being judged.
  const Vec3 v_point = velocity_at(p.linvel, p.angvel, centre_of_mass(physics, p), point);
  if (other_kind == kTrunkTag) {
    const std::size_t j = other_id;
    // A piece ignores its own tree, trees already down and indices out of range.
    if (j == p.tree || j >= trees.trees.size() || trees.trees[j].fallen) return;
    const float r = trunk_radius(trees, j, 0.1f);
    // Thicker trunks need a harder push: a radius of 0.2 gives a limit of 3.2, a radius of 0.5 a
    // limit of 9.5.
    if (force > 30.0f * r * r + 2.0f) out.knocks.push_back({other_id, point.y, v_point});
    return;
  }
  if (other_kind == kMechTag) {
    // Shares the cooldown with landings, so a piece that has just hit the ground cannot crush in
    // the same moment. Mech contacts return here and never count as a landing.
    if (p.cooldown <= 0.0f && force > 2.0f && p.last_crushed != other_id) {
      out.crushes.push_back({other_id, force, point, v_point, p.mass});
      p.cooldown = 0.5f;
    }
    return;
  }
  // The limit is per unit of mass: a piece of mass 2 needs a force of 3.
  if (force / p.mass >= 1.5f && p.cooldown <= 0.0f)
    impact(trees, p, force, point, v_point, physics, terrain, fx, events, air, out.splits);
}

// Motion of a piece with a body over the step: pose, hinge, crown air and leaves,
// floating, and the velocities cached for the next tick's contacts.
void follow_body(Trees& trees, TreePiece& p, float dt, Physics& physics, const Terrain& terrain, fx::Fx& fx,
                 std::vector<WorldEvent>& events, air::Air& air, float time) {
  const TreeRecord& t = trees.trees[p.tree];
  {
    const Body& b = physics.body(*p.body);
    p.rotation = b.pose.rotation;
    p.position = b.pose.translation;
  }
  p.age += dt;
  const Vec3 up = up_of(p.rotation);
  // The up vector has unit length, so its y is the cosine of the tilt. Past 0.5 rad, or after 8
  // seconds in case the tree hangs up, the hinge goes and the piece moves freely.
  if (p.joint && (p.age > 8.0f || up.y < kCosHingeTilt)) {
    physics.remove_joint(*p.joint);
    p.joint.reset();
  }
  if (p.hi > kind_of(t.kind).split) {
    const Vec3 c = p.position + up * (0.7f * t.height);
    const Body& b = physics.body(*p.body);
    const Vec3 w = velocity_at(b.linvel, b.angvel, b.world_com(), c);
    const float speed = length(w);
    // Reaches its cap of 3 at a speed of 12.
    p.rustle = std::min(0.25f * speed, 3.0f);
    if (speed > 1.0f) {
      air.push_op(c.x, c.z, t.crown + 1.0f, 0.4f * w.x, 0.4f * w.z, 1.5f);
      const float ground = terrain.height(c.x, c.z);
      // The downdraught grows as the falling crown nears the ground: nothing at 6 m, half strength
      // at 3 m.
      if (w.y < 0.0f && c.y - ground < 6.0f)
        air.push_mass(c.x, c.z, t.crown + 1.0f,
                      (1.0f - (c.y - ground) / 6.0f) * kPi * t.crown * t.crown * 0.15f * -w.y / 20.0f);
      // A chance per tick, not scaled by dt. At speed 3 a leafy crown has 0.5 times 0.18, or 0.09;
      // from speed 9 it stays at 0.27.
      const float chance = std::min(speed / 6.0f, 1.5f) * (t.few_leaves ? 0.04f : 0.18f);
      if (fx::r(fx) < chance) {
        const float ox = fx::range(fx, -2.0f, 2.0f);
        const float oy = fx::range(fx, -1.5f, 1.5f);
        const float oz = fx::range(fx, -2.0f, 2.0f);
        fx::emit_flutter(fx, c + Vec3{ox, oy, oz}, 0.4f * w);
      }
    }
  } else {
    p.rustle = 0.0f;
  }

  // Three tenths of the piece's length, but at least 0.6. The lower half of a 10 m tree gives 1.5.
  const float radius = std::max((std::min(p.hi, 1.0f) - p.lo) * t.height * 0.3f, 0.6f);
  bool in_water = p.in_water;
  const std::optional<float> entered = physics.buoyancy(*p.body, radius, 0.55f, terrain, in_water);
  p.in_water = in_water;
  const Body& b = physics.body(*p.body);
  // Slow entries make no splash. An entry value of 4 gives a size of 0.5.
  if (entered && *entered > 1.5f) {
    const float size = std::clamp(*entered / 8.0f, 0.3f, 1.4f);
    const Vec3 com = b.world_com();
    fx::emit_splash(fx, com.x, com.z, size);
    fx.ripples.put(com.x, com.z, time, 0.35f * size + 0.2f);
    events.push_back(WorldEvent::sound_amount(10, com.x, com.y, com.z, size));
  }
  // Kept for the next update, whose contact pass runs before this function and needs the speeds
  // from before the blow.
  p.linvel = b.linvel;
  p.angvel = b.angvel;
}

// Breaks a piece in two at its kind's split fraction; the upper half becomes a new
// piece on a body of its own that never touches the lower half.
void split(Trees& trees, std::size_t index, Physics& physics, fx::Fx& fx, std::vector<WorldEvent>& events) {
  // This reference dies when the new half is appended below, so everything needed from it,
  // including the break point, must be read before that.
  TreePiece& p = trees.falling[index];
  const TreeRecord& t = trees.trees[p.tree];
  const float s = kind_of(t.kind).split;
  // Also makes a second request for the same piece harmless: once cut, its range no longer spans
  // the split fraction.
  if (!p.body || !(p.lo < s && s < p.hi)) return;
  const BodyHandle first = *p.body;
  // A copy, because removing colliders changes the body's own list while the loop walks it.
  const std::vector<ColliderHandle> old = physics.body(first).colliders;
  for (const ColliderHandle c : old) physics.remove_collider(c);
  // The lower half keeps the body, the id and any hinge; only its colliders and mass are rebuilt,
  // now ending at the cut.
  p.mass = attach_pieces(trees.trees, p.tree, p.lo, s, p.id, first, physics);
  const float old_hi = p.hi;
  p.hi = s;

  BodyDesc d;
  // Both halves keep the whole tree's frame with its origin at the foot. Heights along the trunk
  // stay fractions of the full tree, however often it has been cut.
  d.pose = physics.body(first).pose;
  d.gravity_scale = 1.0f;
  d.linear_damping = 0.1f;
  d.angular_damping = 0.6f;
  const BodyHandle second = physics.insert_body(d);
  const std::uint32_t id = trees.next_piece_id++;
  const float mass = attach_pieces(trees.trees, p.tree, s, old_hi, id, second, physics);
  // The two meet at the cut, so without this they would push each other apart from the first step.
  physics.exclude_pair(first, second);

  const Body& a = physics.body(first);
  const Vec3 com = physics.body(second).world_com();
  // The new body starts with the speed the unbroken piece had at that point, so the break itself
  // adds no jump in motion.
  const Vec3 linvel = velocity_at(a.linvel, a.angvel, a.world_com(), com);
  // The small extra spin comes from a hash of position and id and so takes nothing from the
  // effects generator.
  const float q = 78.233f * com.z + 12.9898f * com.x;
  const float m = 0.37f * static_cast<float>(id);
  Vec3 jitter{0.0f};
  for (int k = 0; k < 3; ++k)
    jitter[k] = (sine_hash(q + (m + static_cast<float>(k + 3)) * 37.719f) - 0.5f) * 1.6f;
  const Vec3 first_angvel = a.angvel;
  {
    BodyMut b = physics.body_mut(second);
    b->set_linvel(linvel);
    b->set_angvel(first_angvel + jitter);
  }

  TreePiece half;
  half.prev_position = half.position = p.position;
  half.prev_rotation = half.rotation = p.rotation;
  half.id = id;
  half.tree = p.tree;
  half.lo = s;
  half.hi = old_hi;
  half.linvel = linvel;
  half.angvel = first_angvel;
  half.mass = mass;
  half.cooldown = 0.4f;
  half.body = second;
  half.last_crushed = p.last_crushed;
  half.landed = true;
  const Vec3 at = p.position + up_of(p.rotation) * (s * t.height);
  // May reallocate the list; no reference to an older piece is used after this.
  trees.falling.push_back(half);
  ++trees.revision;

  events.push_back(WorldEvent::sound(8, at.x, at.y, at.z));
  for (int i = 0; i < 12; ++i) flutter(fx, {2.0f, 0.0f, 2.0f, 4.0f, 1.0f, 5.0f}, at);
  for (int i = 0; i < 8; ++i) push_bit(fx, kSplinters, at, 0.0f, 0.0f);
}

// Past 90 bodies, the oldest piece that has lain still a while loses its body; past
// 120 it need not be asleep. One a tick.
void freeze_one(Trees& trees, Physics& physics) {
  std::size_t bodies = 0;
  for (const TreePiece& p : trees.falling) bodies += p.body ? 1 : 0;
  if (bodies <= kBodyBudget) return;
  std::optional<std::size_t> pick;
  for (std::size_t i = 0; i < trees.falling.size(); ++i) {
    const TreePiece& p = trees.falling[i];
    // Pieces of 5 seconds or less are spared even when the count is over both budgets, so a tick
    // may free nothing.
    if (!p.body || !(p.age > 5.0f)) continue;
    // With 100 bodies only sleeping pieces qualify; with 121 an awake one may be taken as well.
    if (bodies <= kAwakeBudget && !physics.body(*p.body).sleeping) continue;
    if (!pick || p.age >= trees.falling[*pick].age) pick = i;
  }
  if (!pick) return;
  TreePiece& p = trees.falling[*pick];
  // The hinge goes before the body it is attached to. The piece itself stays in the list at its
  // last pose.
  if (p.joint) physics.remove_joint(*p.joint);
  physics.remove_body(*p.body);
  p.joint.reset();
  p.body.reset();
  // Equal previous and current poses make the piece read as still from this tick on.
  p.prev_position = p.position;
  p.prev_rotation = p.rotation;
  p.rustle = 0.0f;
}

}  // namespace

void hit(Trees& trees, std::size_t index, float push_x, float push_z, float amount) {
  TreeRecord& t = trees.trees[index];
  if (t.fallen) return;
  // The floor avoids a division by zero; a push of zero length leaves a zero axis.
  const float len = std::max(std::sqrt(push_x * push_x + push_z * push_z), 1e-6f);
  // Horizontal and square to the push, so that a positive turn leans the top along it: a push
  // towards +x gives the axis (0, 0, -1). A later hit replaces the axis but adds to the rate.
  t.axis = {push_z / len, 0.0f, -push_x / len};
  t.shake_rate += amount;
  const auto i = static_cast<std::uint32_t>(index);
  // An index may stand in the list only once, or shake_step would advance that tree twice per
  // tick.
  if (std::find(trees.shaking.begin(), trees.shaking.end(), i) == trees.shaking.end()) trees.shaking.push_back(i);
}

void shake_step(Trees& trees, float dt) {
  // A shake moves only its own tree: the renderer re-poses these instead of rebuilding.
  trees.moved = trees.shaking;
  if (trees.shaking.empty()) return;
  for (const std::uint32_t i : trees.shaking) trees.shake_prev[i] = {0.0f, trees.trees[i].shake};
  std::erase_if(trees.shaking, [&](std::uint32_t i) {
    TreeRecord& t = trees.trees[i];
    if (t.fallen) return true;
    // The rate is updated first and the new rate then moves the angle. This order keeps the spring
    // from gaining energy as it would if both used the old values.
    t.shake_rate += (-40.0f * t.shake - 3.2f * t.shake_rate) * dt;
    t.shake += t.shake_rate * dt;
    // Both must be small, since a swinging tree passes through zero angle at full speed.
    if (std::fabs(t.shake_rate) < 0.003f && std::fabs(t.shake) < 0.0005f) {
      t.shake_rate = 0.0f;
      t.shake = 0.0f;
      return true;
    }
    return false;
  });
}

// Builds the colliders for the part of a tree between two height fractions and returns their total
// mass. Old colliders are not removed, so split must clear the body first.
float attach_pieces(const std::vector<TreeRecord>& list, std::size_t index, float from, float to, std::uint32_t id,
                    BodyHandle body, Physics& physics) {
  const TreeRecord& t = list[index];
  const TreeKind& k = kind_of(t.kind);
  float total = 0.0f;
  const auto attach = [&](SharedShape shape, float at, float mass, float friction) {
    Collider c;
    c.shape = std::move(shape);
    c.parent = body;
    c.local = Pose{{0.0f, at, 0.0f}, kIdentityQuat};
    c.friction = friction;
    c.mass = mass;
    c.memberships = physics::group::kMoving;
    c.filter = 15;
    c.filter_contacts = true;
    c.force_events = true;
    // The limit is a force times the step length, matching contact records, which hold impulses.
    // Light parts count as mass 0.3.
    c.force_threshold = 60.0f * std::max(mass, 0.3f) * kDt;
    c.user = UserData{id, kPieceTag, 0};
    physics.insert_collider(std::move(c));
    total += mass;
  };
  const float g = std::min(to, k.trunk_end);
  // A stretch of trunk of 0.2 m or less gets no capsule.
  if (t.height * g > t.height * from + 0.2f) {
    const float len = t.height * (g - from);
    // One radius for the whole capsule, taken at its middle. With the trunk ending at 0.8, a piece
    // from 0 to 0.4 lies a quarter of the way from the base radius to the top radius.
    const float r = (std::clamp((g + from) / 2.0f / k.trunk_end, 0.0f, 1.0f) * (k.top_radius - k.base_radius) +
                     k.base_radius) *
                    t.girth;
    // The round caps add a radius at each end, so they are taken off the half length to keep the
    // whole capsule as long as the wood.
    attach(physics::capsule(std::max(len / 2.0f - r, 0.02f), r), t.height * (from + g) / 2.0f,
           2.5132742f * r * r * len, 0.9f);
  }
  for (std::size_t b = 0; b < k.block_count; ++b) {
    const TreeKind::Block& block = k.blocks[b];
    // The lower bound counts and the upper does not, so a block exactly at a cut goes to the upper
    // half alone.
    if (!(from <= block.at && block.at < to)) continue;
    const float s = block.size * t.girth;
    attach(physics::round_cuboid({0.42f * s, 0.3f * s, 0.42f * s}, 0.2f * s), t.height * block.at,
           0.050265487f * s * s * s, 1.2f);
  }
  // Contact handling divides by this mass, so a piece that got no colliders must not return zero.
  return std::max(total, 0.05f);
}

bool smash(Trees& trees, std::size_t index, float hit_height, float push_x, float push_z, const Felling& felling,
           Physics& physics, fx::Fx& fx, std::vector<WorldEvent>& events) {
  TreeRecord& t = trees.trees[index];
  // Several pieces can knock the same tree in one tick; the first call fells it and the rest end
  // here.
  if (t.fallen) return false;
  if (t.collider) {
    physics.remove_collider(handle_of(*t.collider));
    t.collider.reset();
  }
  const TreeKind& k = kind_of(t.kind);
  // The break height as a fraction, capped by the kind and by 0.55. On a 10 m tree with no lower
  // cap, a hit 3 m up breaks at 0.3 and one 8 m up at 0.55.
  float e = std::min(std::min(0.55f, k.break_cap), std::max(0.0f, (hit_height - t.y) / t.height));
  // A stump under 0.25 m is not kept; the tree comes out whole, with earth instead of wood chips.
  if (!(t.height * e >= 0.25f)) e = 0.0f;
  if (e > 0.0f)
    t.collider = spawn_body(trees, index, e, [&](const FixedCollider& c) { return insert_fixed(physics, c); });
  t.fallen = 1;
  t.standing = e;
  t.shake = 0.0f;
  t.shake_rate = 0.0f;

  const Vec3 base{t.x, t.y, t.z};
  const Quat yaw = yaw_quat(t.yaw);
  BodyDesc d;
  // The body's origin is the foot of the tree even when a stump stays behind, as attach_pieces
  // places its parts by height from there.
  d.pose = Pose{base, yaw};
  d.gravity_scale = 1.0f;
  d.linear_damping = 0.1f;
  d.angular_damping = 0.5f;
  const BodyHandle body = physics.insert_body(d);
  const std::uint32_t id = trees.next_piece_id++;
  const float mass = attach_pieces(trees.trees, index, e, 1.0f, id, body, physics);

  // A push with no horizontal direction fells the tree towards +x.
  const Vec3 n = normalize_or(Vec3{push_x, 0.0f, push_z}, Vec3{1.0f, 0.0f, 0.0f});
  const Vec3 axis = normalize_or(Vec3{n.z, 0.0f, -n.x}, Vec3{0.0f, 0.0f, -1.0f});
  const Vec3 pivot{t.x, t.y + e * t.height, t.z};
  std::optional<JointHandle> joint;
  if (felling.kind == Felling::Kind::Hinge) {
    const Vec3 w = axis * felling.speed;
    const Vec3 com = physics.body(body).world_com();
    {
      BodyMut b = physics.body_mut(body);
      // Spin and speed together describe a pure turn about the pivot, so the joint has nothing to
      // correct in its first step.
      b->set_angvel(w);
      b->set_linvel(cross(w, com - pivot));
    }
    // The joint frame's X is the hinge axis; on the tree it is the same frame in
    // body coordinates.
    const Pose hinge{pivot, yaw_quat(math::atan2(-axis.z, axis.x))};
    Joint j;
    j.body1 = physics.anchor_body;
    j.body2 = body;
    // The same world frame written in each body's own coordinates, so the joint starts without
    // strain.
    j.frame1 = inverse(physics.body(physics.anchor_body).pose) * hinge;
    j.frame2 = inverse(d.pose) * hinge;
    j.locked_axes = 0b110111;  // all but the rotation about X
    joint = physics.insert_joint(j);
  } else {
    BodyMut b = physics.body_mut(body);
    b->set_linvel(felling.velocity);
    b->set_angvel(axis * felling.spin);
  }

  TreePiece p;
  p.prev_position = p.position = base;
  p.prev_rotation = p.rotation = yaw;
  p.id = id;
  p.tree = static_cast<std::uint32_t>(index);
  p.lo = e;
  p.hi = 1.0f;
  p.mass = mass;
  p.cooldown = 0.3f;
  p.body = body;
  p.joint = joint;
  // Can move the list, which is why update calls this only outside its loops over the pieces.
  trees.falling.push_back(p);
  ++trees.revision;

  events.push_back(WorldEvent::sound(8, t.x, t.y + e * t.height + 1.0f, t.z));
  events.push_back(WorldEvent::noise(t.x, t.z, 40.0f));
  for (int i = 0; i < 4; ++i) {
    const float ox = fx::range(fx, -2.0f, 2.0f);
    const float oy = fx::range(fx, 0.5f, 0.9f);
    const float oz = fx::range(fx, -2.0f, 2.0f);
    const float vx = fx::range(fx, -2.0f, 2.0f);
    const float vy = fx::range(fx, -0.5f, 1.5f);
    const float vz = fx::range(fx, -2.0f, 2.0f);
    fx::emit_flutter(fx, {t.x + ox, t.y + t.height * oy, t.z + oz}, {vx, vy, vz});
  }
  const Vec3 chips_at{t.x, t.y + e * t.height + 0.3f, t.z};
  for (int i = 0, count = e > 0.0f ? 6 : 10; i < count; ++i)
    push_bit(fx, e > 0.0f ? kChips : kEarth, chips_at, 3.0f * n.x, 3.0f * n.z);
  if (e == 0.0f) fx::emit_clods(fx, {t.x, t.y + 0.4f, t.z}, 6);
  return true;
}

std::vector<TreeCrush> update(Trees& trees, float dt, Physics& physics, Terrain& terrain, fx::Fx& fx,
                              std::vector<WorldEvent>& events, air::Air& air, float time) {
  std::vector<TreeCrush> crushes;
  // With no piece on the ground or in the air there is nothing to match contacts against.
  if (trees.falling.empty()) return crushes;
  std::vector<std::uint32_t> splits;
  std::vector<KnockDown> knocks;
  ContactOut out{crushes, splits, knocks};

  // Each side of a contact in turn as the piece's own.
  for (const ContactRecord& c : physics.contacts) {
    const float force = force_of(c);
    // A contact between two pieces is handled twice, once from the view of each.
    for (int side = 0; side < 2; ++side) {
      const std::uint32_t own_kind = side == 0 ? c.kind1 : c.kind2;
      const std::uint32_t own_id = side == 0 ? c.tag1 : c.tag2;
      if (own_kind != kPieceTag) continue;
      const std::optional<std::size_t> i = find_piece(trees, own_id);
      if (!i) continue;
      // Holds a reference into the list of pieces, so nothing called from here may append to it;
      // splits and felled trees are queued instead.
      contact(trees, trees.falling[*i], side == 0 ? c.kind2 : c.kind1, side == 0 ? c.tag2 : c.tag1, force, c.point,
              physics, terrain, fx, events, air, out);
    }
  }

  for (TreePiece& p : trees.falling) {
    p.cooldown -= dt;
    // Must come before follow_body overwrites the pose with the new one.
    p.prev_position = p.position;
    p.prev_rotation = p.rotation;
    if (p.body) follow_body(trees, p, dt, physics, terrain, fx, events, air, time);
  }

  // Each split appends a piece, so the index is looked up afresh. New halves are first followed on
  // the next tick.
  for (const std::uint32_t id : splits)
    if (const std::optional<std::size_t> i = find_piece(trees, id)) split(trees, *i, physics, fx, events);

  for (const KnockDown& k : knocks) {
    const float v = std::sqrt(k.velocity.x * k.velocity.x + k.velocity.z * k.velocity.z);
    // Turns the sideways speed of the blow into a turning rate: 4 m/s on a 10 m tree gives 0.4
    // rad/s.
    const float speed = std::clamp(v / trees.trees[k.tree].height, 0.1f, 0.6f);
    smash(trees, k.tree, k.height, k.velocity.x, k.velocity.z, Felling::hinge(speed), physics, fx, events);
  }

  // Runs last so that the bodies added by splits and felled trees are counted.
  freeze_one(trees, physics);
  return crushes;
}

}  // namespace kor::trees
