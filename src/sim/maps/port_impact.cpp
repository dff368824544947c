// The yard's answer to blasts and hits: stacks pushed and toppled, stacks near the
// blast broken open, containers shoved loose, torn, bent, crushed and heated, steel
// scraps thrown off the tear, lamps shot out and crane loads set swinging.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {
namespace {

// What a sight line may pass through: its own box or its own collider.
struct SightOwner {
  std::optional<std::uint64_t> box;
  std::optional<std::uint32_t> object;
};

// 1 when nothing but the owner stands between the two points, else 0.
float blast_sight(const World& w, Vec3 from, Vec3 to, const SightOwner& owner) {
  // A blocker within the last 0.3 m before `to` does not count, so a surface right at the target
  // leaves it in sight. Ends closer than 0.4 m count as clear, which also keeps the division by
  // `dist` away from zero.
  const Vec3 d = to - from;
  const float dist = glm::length(d);
  if (dist < 0.4f) return 1.0f;
  const Vec3 dir = d / dist;
  if (w.terrain.city) {
    const std::optional<city::RayHit> hit = city::raycast(*w.terrain.city, from, dir, dist);
    // An empty `owner.box` compares unequal to every building index, so without an owning box each
    // building hit short of the target blocks the line.
    if (hit && hit->distance < dist - 0.3f && owner.box != static_cast<std::uint64_t>(hit->building)) return 0.0f;
  }
  QueryFilter f;
  f.predicate = [&owner](ColliderHandle, const Collider& c) {
    // City boxes are the City test's.
    if (c.kind() == 6) return false;
    return !(owner.object && c.kind() == kObjectTag && c.tag() == *owner.object);
  };
  const std::optional<RayHit> hit = w.physics.cast_ray_filtered(from, dir, dist, f);
  if (hit && hit->distance < dist - 0.3f) return 0.0f;
  return 1.0f;
}

// An impulse in world axes and the world point it is meant to act on.
struct Push {
  Vec3 impulse;
  Vec3 point;
};

// P is the blast, s its strength and R its reach; O, Q and H are the box's centre, rotation and
// half extents, m its mass and r the speed in m/s the blast must be able to give it. Returns
// nothing when the box is out of reach or held too firmly.
std::optional<Push> blast_push(const World& w, Vec3 P, float s, float R, Vec3 O, Quat Q, Vec3 H, float m, float r,
                               const SightOwner& owner) {
  const Quat qi = glm::inverse(Q);
  const Vec3 l = qi * (P - O);
  // The point of the box nearest the blast, found by clamping in the box's own frame. It equals P
  // when the blast is inside the box, so d is then about 0.
  const Vec3 N = O + Q * glm::clamp(l, -H, H);
  const float d = glm::length(N - P);
  if (d > R) return std::nullopt;
  // n runs from the blast to the nearest point. Within 5 cm that direction is unreliable, so the
  // line to the centre replaces it, and straight up remains if even those two points coincide.
  Vec3 n{0.0f, 1.0f, 0.0f};
  if (d > 0.05f) {
    n = (N - P) / d;
  } else if (const float len = glm::length(O - P); len > 0.0f) {
    n = (O - P) / len;
  }
  const Vec3 nl = qi * n;
  // A quarter of the box's silhouette area seen along n, so a container takes a larger impulse
  // broadside than end on.
  const float A4 = std::abs(nl.x) * H.y * H.z + H.z * std::abs(nl.y) * H.x + std::abs(nl.z) * H.x * H.y;
  float J = ((s * 8.0f * A4) * 4.0f) / (d * d + 2.0f) * std::max(0.0f, 1.0f - (d / R) * (d / R));
  // Caps the speed gained at 8 m/s. A box whose r is above 8 therefore cannot be moved by any
  // blast.
  J = std::min(J, 8.0f * m);
  // Tested on the unshielded impulse, which spares the two sight queries for a box that could not
  // move anyway.
  if (J < r * m) return std::nullopt;
  // One line ends 0.15 m in front of the near face and the other at the centre. Both clear keeps
  // the full impulse, one clear keeps 0.575 of it, and none keeps 0.15.
  const float o = (blast_sight(w, P, N - 0.15f * n, owner) + blast_sight(w, P, O, owner)) / 2.0f;
  J *= 0.85f * o + 0.15f;
  // Aiming 2 m above the centre gives the push some lift.
  Vec3 u = O - P + Vec3{0.0f, 2.0f, 0.0f};
  const float ul = glm::length(u);
  u = ul > 0.0f ? u / ul : n;
  Vec3 v;
  // The vertical part is made non-negative even when the blast is overhead. In the downward case
  // 1.1661904 is sqrt(1 + 0.6²), so v is as long as the horizontal part of u: u = (0.6, -0.8, 0)
  // gives length 0.6, and a push straight down fades to nothing.
  if (u.y >= 0.0f)
    v = glm::normalize(Vec3{u.x, 0.6f * u.y + 0.6f, u.z});
  else
    v = Vec3{u.x, 0.6f * math::hypot(u.x, u.z), u.z} / 1.1661904f;
  const float sx = l.x >= 0.0f ? 1.0f : -1.0f;
  // The point of action lies off the centre, towards the blast's end of the box and above its
  // middle, so the impulse can turn the box as well as shift it.
  const Vec3 A = 0.7f * N + 0.3f * O + Q * Vec3{sx * 0.35f * H.x, 0.5f * H.y, 0.0f};
  return Push{J * v, A};
}

float box_distance(Vec3 p, Vec3 lo, Vec3 hi) { return glm::length(p - glm::clamp(p, lo, hi)); }

// Stacks are axis-aligned with (x, y, z) as their lowest corner; the distance is 0 inside.
float stack_distance(const Stack& s, Vec3 p) {
  return box_distance(p, {s.x, s.y, s.z}, {s.x + s.length, s.y + s.height, s.z + s.width});
}

// The ids index `Port::objects`; those past its end are passed over.
bool has_level_in_place(const Port& p, const Stack& s) {
  return std::any_of(s.object_ids.begin(), s.object_ids.end(), [&](std::uint64_t i) {
    return i < p.objects.size() && upright_in_place(p.objects[i]);
  });
}

// The tear, the bend and the scraps of one container caught by a blast.
void breach(World& w, std::size_t i, Vec3 P, float s) {
  Port& port = *w.port;
  PortObject& o = port.objects[i];
  const Box3 b = object_box(o);
  const Quat Q = o.rotation;
  const Vec3 l = glm::inverse(Q) * (P - b.centre);
  // The struck face is the one whose axis has the largest offset relative to the half extent. With
  // half (6, 1.3, 1.2) and l (3, 2.6, 0) the ratios are 0.5, 2 and 0, so the tear goes on the top.
  const Vec3 ratio = glm::abs(l) / b.half;
  const int axis = (ratio.z >= ratio.x && ratio.z >= ratio.y) ? 2 : (ratio.y >= ratio.x ? 1 : 0);
  const float sign = l[axis] >= 0.0f ? 1.0f : -1.0f;
  Vec3 normal{0.0f};
  normal[axis] = sign;
  Vec3 centre = glm::clamp(l, -b.half, b.half);
  // Pins the tear to the face itself, also when the blast was inside the container.
  centre[axis] = sign * b.half[axis];
  const float face_half = std::min(b.half[(axis + 1) % 3], b.half[(axis + 2) % 3]);
  const float limit = 0.9f * face_half;
  // Strength 1 gives 1.25 m before the hashed variation, and the tear stays within 0.9 of the
  // face's shorter half side.
  const float r = std::min((0.45f * std::sqrt(s) + 0.8f) * (0.85f + 0.3f * sh((P.x + static_cast<float>(o.id)) * 311.7f + 127.1f * o.hue)), limit);
  // Read before the breach is stored. A later blast only widens the existing tear by 0.4 of its
  // own radius, leaving its place and face alone, and throws no scraps.
  const bool first = !o.breach;
  if (o.breach)
    o.breach->radius = std::min(o.breach->radius + 0.4f * r, limit);
  else
    o.breach = Breach{normal, centre, r};
  // A container bends once: the smallest angle set here, 0.035, already fails this test next time.
  // The vector lies along the container's y or z axis, whichever offset is larger, and its length
  // is the angle.
  if (glm::dot(o.bend, o.bend) < 1e-6f) {
    const float angle = std::min(0.045f * std::sqrt(s) + 0.035f, 0.1f);
    Vec3 ax = std::abs(l.z) < std::abs(l.y) ? Vec3{0.0f, l.y, 0.0f} : Vec3{0.0f, 0.0f, l.z};
    const float al = glm::length(ax);
    ax = al > 0.0f ? ax / al : Vec3{0.0f, 0.0f, 1.0f};
    o.bend = ax * angle;
  }
  o.heat = std::min(o.heat + 0.1f, 0.6f);
  const Breach br = *o.breach;
  const Vec3 B = b.centre + Q * br.centre;
  fx::add_smoke_source(w.fx, B, 1.5f * br.radius, 0.95f, 10.0f, 0.12f);
  if (!first) return;
  const float id = static_cast<float>(o.id);
  const int count = 3 + static_cast<int>(std::floor(3.0f * sh(id * 127.1f + 311.7f * P.z)));
  const Vec3 n = Q * br.normal;
  const Vec3 colour = 0.8f * livery(o.hue, o.level);
  for (int k = 0; k < count; ++k) {
    // Each scrap takes a fresh seed that feeds all its hashes, so scraps of one tear differ and no
    // random generator is advanced.
    const std::uint32_t seed = port.debris_seed++;
    const float kk = 1.37f * static_cast<float>(seed);
    const auto H = [&](float j, float m) { return sh((kk + j) * 127.1f + (id + m) * 311.7f); };
    const float o1 = 1.6f * br.radius * (H(1, 0.71f) - 0.5f), o2 = 1.6f * br.radius * (H(2, 1.42f) - 0.5f);
    // Spreads the scraps within the plane of the face, leaving the component along its normal at
    // zero.
    const Vec3 off = axis == 0 ? Vec3{0.0f, o2, o1} : axis == 1 ? Vec3{o1, 0.0f, o2} : Vec3{o1, o2, 0.0f};
    DebrisPiece d;
    d.seed = seed;
    d.pos = B + 0.2f * n + Q * off;
    Vec3 e{H(3, 2.13f) - 0.5f, 0.0f, H(4, 2.84f) - 0.5f};
    const float el = glm::length(e);
    e = el > 0.0f ? e / el : Vec3{0.0f};
    d.velocity = n * (3.0f + 4.0f * H(5, 3.55f)) * std::min(std::sqrt(s), 1.5f) + Vec3{0.0f, 2.5f + 4.0f * H(6, 4.26f), 0.0f} +
                 2.5f * (Q * e);
    Vec3 sa{H(7, 4.97f) - 0.5f, H(8, 5.68f) - 0.5f, H(9, 6.39f) - 0.5f};
    const float sl = glm::length(sa);
    sa = sl > 0.0f ? sa / sl : Vec3{1.0f, 0.0f, 0.0f};
    d.spin = (4.0f + 8.0f * H(10, 7.1f)) * sa;
    Quat A(1.0f, 0.0f, 0.0f, 0.0f);
    // A turns +y onto the face normal so the scrap's thin side points outwards. The half-way
    // quaternion used below collapses to zero when n points straight down, so a half turn about z
    // stands in.
    if (n.y < -0.99999976f) {
      A = Quat(0.0f, 0.0f, 0.0f, 1.0f);
    } else if (!(n.y > 0.99999976f)) {
      const Vec3 c = glm::cross(Vec3{0.0f, 1.0f, 0.0f}, n);
      A = glm::normalize(Quat(1.0f + n.y, c.x, c.y, c.z));
    }
    const float h13 = H(13, 9.23f);
    d.rotation = A * Quat(math::cos(kPi * h13), 0.0f, math::sin(kPi * h13), 0.0f);
    d.size = {0.3f + 0.6f * H(11, 7.81f), 0.05f, 0.2f + 0.4f * H(12, 8.52f)};
    d.colour = colour * (0.85f + 0.3f * H(14, 9.94f));
    d.smoke = 0.75f;
    port.debris.push_back(d);
  }
  // Over the limit, the oldest scraps at the front are dropped.
  if (port.debris.size() > kMaxDebris)
    port.debris.erase(port.debris.begin(), port.debris.end() - static_cast<std::ptrdiff_t>(kMaxDebris));
}

}  // namespace

float object_distance(const PortObject& o, Vec3 p) {
  const Box3 b = object_box(o);
  const Vec3 l = glm::inverse(o.rotation) * (p - b.centre);
  return glm::length(l - glm::clamp(l, -b.half, b.half));
}

void impact(World& w, Vec3 P, float s) {
  if (!w.port) return;
  const float R6 = 6.0f * std::sqrt(s), R = 11.0f * std::sqrt(s);
  // Lamps and crane loads are picked by their distance at the moment of the blast and damaged
  // last, after the stacks and containers have been dealt with.
  std::vector<std::pair<std::size_t, float>> lamps, cranes;
  for (std::size_t i = 0; i < w.port->lamps.size(); ++i) {
    const Lamp& l = w.port->lamps[i];
    const float d = glm::length(l.pos - P);
    if (l.on && d < 1.2f * R6) lamps.push_back({i, d});
  }
  for (std::size_t i = 0; i < w.port->cranes.size(); ++i) {
    const Crane& c = w.port->cranes[i];
    const float d = load_distance(c, P);
    if (c.holding && d < 1.2f * R6) cranes.push_back({i, d});
  }

  struct StackPush {
    std::size_t stack;
    float amount;
    Vec3 dir;
  };
  // Gathered before any stack topples, so one collapse cannot change how the others are judged.
  std::vector<StackPush> stack_pushes;
  for (std::size_t i = 0; i < w.port->stacks.size(); ++i) {
    const Stack& st = w.port->stacks[i];
    if (st.fixed || st.levels < 2 || !(st.standing || has_level_in_place(*w.port, st))) continue;
    const float d = stack_distance(st, P);
    if (!(d < 3.5f)) continue;
    // Full effect holds out to 0.8 m. At contact a strength above 0.4 is needed to pass the 1.6
    // threshold.
    const float k = std::min(1.2f - 0.25f * d, 1.0f) * 4.0f * s;
    if (!(k > 1.6f)) continue;
    const float lv = std::min(static_cast<float>(st.levels - 1), std::max(std::floor((P.y - 2.0f) / kTier), 0.0f));
    // Higher hits strain a stack more. At contact with s = 1, k is 4, so the top level adds 0.768
    // and the lowest of four adds 0.538; strain is kept between blasts, so two such top hits reach
    // 1 and topple the stack.
    const float amount = ((lv + 1.0f) * 0.4f / static_cast<float>(st.levels) + 0.6f) * ((k - 1.6f) * 0.32f);
    Vec3 dir{st.x + st.length / 2.0f - P.x, 0.0f, st.z + st.width / 2.0f - P.z};
    const float len = glm::length(dir);
    dir = len > 0.0f ? dir / len : Vec3{0.0f, 0.0f, 1.0f};
    stack_pushes.push_back({i, amount, dir});
  }
  for (const StackPush& sp : stack_pushes) {
    Stack& st = w.port->stacks[sp.stack];
    st.strain += sp.amount;
    if (st.strain >= 1.0f) topple_stack(w, sp.stack, sp.dir, std::clamp(s, 0.4f, 1.4f), false, 0);
  }

  std::vector<PushRequest> requests;
  for (std::size_t i = 0; i < w.port->stacks.size(); ++i) {
    const Stack& st = w.port->stacks[i];
    if (!st.standing || st.fixed || !(stack_distance(st, P) <= R)) continue;
    const SightOwner owner{st.box_index >= 0 ? std::optional<std::uint64_t>(st.box_index) : std::nullopt, {}};
    for (std::uint64_t k = 0; k < st.levels; ++k) {
      const Vec3 O{st.x + st.length / 2.0f, st.y + (static_cast<float>(k) + 0.5f) * kTier, st.z + st.width / 2.0f};
      // Each level above adds 1.8 m/s to the resistance: the top level needs 0.9 and the lowest of
      // four 6.3. With four or more above it reaches 8.1, beyond the 8 m/s cap in `blast_push`.
      const float r = (2.0f * static_cast<float>(st.levels - 1 - k) + 1.0f) * 0.9f;
      if (const std::optional<Push> push = blast_push(w, P, s, R, O, Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                                      {st.length / 2.0f, 1.295f, st.width / 2.0f}, 9.0f, r, owner))
        requests.push_back({PushRequest::StackLevel, i, k, glm::length(push->impulse) / 9.0f - r, push->impulse,
                            push->point, r});
    }
  }
  for (std::size_t i = 0; i < w.port->objects.size(); ++i) {
    const PortObject& o = w.port->objects[i];
    if (!(glm::length(o.pos - P) <= glm::length(o.half) + R)) continue;
    const Box3 b = object_box(o);
    // A loose container resists nothing, and one that has been loose before holds less firmly than
    // one never moved.
    const float r = o.loose ? 0.0f
                            : (2.0f * static_cast<float>(connected_stack(w, i)) + 1.0f) * (o.was_loose ? 0.35f : 0.9f);
    const float m = 9.0f * o.mass_scale;
    if (const std::optional<Push> push = blast_push(w, P, s, R, b.centre, o.rotation, b.half, m, r, {{}, o.id}))
      requests.push_back({PushRequest::Object, i, 0, glm::length(push->impulse) / m - r, push->impulse, push->point, r});
  }
  // Stack levels and separate containers go in as one batch, each with its speed in excess of its
  // resistance.
  release_all(w, std::move(requests));

  fx::add_smoke_source(w.fx, P, 2.0f * std::sqrt(s), 1.0f, 12.0f, 0.5f);
  const float g = w.terrain.height(P.x, P.z);
  if (P.y - g < 6.0f) fx::add_smoke_source(w.fx, {P.x, g, P.z}, 3.2f * std::sqrt(s), 0.7f, 14.0f, 0.3f);
  const int puffs = static_cast<int>(std::floor(5.0f * std::sqrt(s)));
  for (int k = 0; k < puffs; ++k) {
    const float fk = static_cast<float>(k);
    const float a = kTau * sh((1.7f * fk + P.x) * 127.1f + 311.7f * P.z);
    const float rho = 3.5f * sh((fk + P.z) * 127.1f + (0.3f * P.x) * 311.7f) + 1.5f;
    const float x = P.x + rho * math::cos(a), z = P.z + rho * math::sin(a);
    fx::add_smoke_source(w.fx, {x, w.terrain.height(x, z), z}, 0.3f, 0.85f, 5.0f, 0.03f);
  }

  for (Stack& st : w.port->stacks) {
    if (!st.standing) continue;
    st.heat = std::min(st.heat + std::max(0.0f, 1.0f - stack_distance(st, P) / R) * 0.3f * s, 0.6f);
  }
  for (PortObject& o : w.port->objects) {
    const float d = std::max(0.0f, glm::length(o.pos - P) - 0.6f * glm::length(o.half));
    o.heat = std::min(o.heat + std::max(0.0f, 1.0f - d / R) * 0.3f * s, 0.6f);
  }

  const float open = 1.3f * std::sqrt(s);
  // Stacks are opened before the search for torn containers, so those they break into can be torn
  // by the same blast.
  for (std::size_t i = 0; i < w.port->stacks.size(); ++i) {
    const Stack& st = w.port->stacks[i];
    if (st.standing && !st.fixed && stack_distance(st, P) < open) break_stack(w, i);
  }
  std::vector<std::size_t> torn;
  for (std::size_t i = 0; i < w.port->objects.size(); ++i)
    if (object_distance(w.port->objects[i], P) < open) torn.push_back(i);
  for (const std::size_t i : torn) breach(w, i, P, s);
  for (const std::size_t i : torn) {
    PortObject& o = w.port->objects[i];
    // Containers already crushed to 0.3 or more are left as they are.
    if (!(o.crush < 0.3f)) continue;
    crush_object(w, i, 0.35f);
    PortObject& c = w.port->objects[i];
    c.burst = true;
    c.wear = 1.0f;
    if (!c.loose && loose_objects(*w.port) < kMaxLoose) release_object(w, i);
  }

  // Falls linearly from 4s + 0.5 at the blast to 0.5 at the edge of reach.
  for (const auto& [i, d] : lamps) damage_lamp(w, i, (1.0f - d / (1.2f * R6)) * s * 4.0f + 0.5f);
  for (const auto& [i, d] : cranes) damage_crane(w, i, P, (1.0f - d / (1.2f * R6)) * s * 4.0f + 0.5f, false);
}

void damage_object(World& w, std::uint32_t i, Vec3 P, Vec3 D, float a) {
  if (!w.port || i >= w.port->objects.size()) return;
  PortObject& o = w.port->objects[i];
  o.health -= 8.0f * a;
  o.heat = std::min(o.heat + 0.012f * a, 1.0f);
  fx::add_smoke_source(w.fx, P, 0.6f, 0.6f, 5.0f, 0.04f);
  o.wear = std::min(o.wear + 0.05f * a, 1.0f);
  // h is the speed the hit must exceed to shift the container; it stays 0 when the container moves
  // at once.
  float h = 0.0f;
  bool move_now = false;
  if (o.health <= 0.0f) {
    if (!o.burst) {
      o.burst = true;
      fx::emit_sparks(w.fx, P, 14, 1.2f);
      w.events.push_back(WorldEvent::sound(6, P.x, P.y, P.z, 1).put_f32(16, 0.7f).put_f32(20, 0.6f));
    }
    if (w.port->objects[i].loose) {
      move_now = true;
    } else if (connected_stack(w, i) > 0) {
      // A spent container with others connected to it is crushed fully and released, without the
      // push from the hit.
      crush_object(w, i, 1.0f);
      release_object(w, i);
      return;
    } else {
      h = 1.0f;
    }
  } else if (o.loose) {
    move_now = true;
  } else {
    h = 2.0f * static_cast<float>(connected_stack(w, i)) + 1.0f;
  }
  if (!move_now) {
    // A container that was never loose stays put here. One that was, with nothing connected, has h
    // = 0.35 and moves once a exceeds 0.45.
    if (!w.port->objects[i].was_loose) return;
    h *= 0.35f;
    if (7.0f * a / 9.0f <= h) return;
  }
  release_all(w, {{PushRequest::Object, i, 0, 7.0f * a / 9.0f - h, 7.0f * a * D, P, h}});
}

// Needs a port and a valid index, since `at` throws otherwise. A lamp already out ignores further
// hits.
void damage_lamp(World& w, std::size_t i, float a) {
  Lamp& l = w.port->lamps.at(i);
  if (!l.on) return;
  l.health -= 8.0f * a;
  const Vec3 L = l.pos - Vec3{0.0f, 0.7f, 0.0f};
  if (l.health > 0.0f) {
    fx::emit_sparks(w.fx, L, 6, 0.8f);
    return;
  }
  l.on = false;
  l.flicker = 0.6f;
  w.port->revision += 1;
  fx::push_glow(w.fx, fx::flash({12.0f, 10.0f, 7.0f}, 1.0f, L, Vec3{0.0f}, 3.0f, 0.12f, 2.0f));
  fx::emit_sparks(w.fx, L, 30, 1.2f);
  for (int k = 0; k < 16; ++k) {
    // Separate declarations fix the order of the three draws; as function arguments their order
    // would be unspecified and a replay could differ.
    const float u1 = w.fx.rng.next_f32(), u2 = w.fx.rng.next_f32(), u3 = w.fx.rng.next_f32();
    fx::Particle shard = fx::flash({1.6f, 1.7f, 1.8f}, 1.0f, L, {8.0f * u1 - 4.0f, 4.0f * u2 - 1.0f, 8.0f * u3 - 4.0f},
                                   0.06f, 2.2f, 0.6f);
    shard.gravity = 9.8f;
    fx::push_glow(w.fx, fx::bouncing(shard, 0.15f));
  }
  w.events.push_back(WorldEvent::sound_amount(4, L.x, L.y, L.z, 0.12f));
  w.events.push_back(WorldEvent::sound(6, L.x, L.y, L.z, 1).put_f32(16, 0.6f).put_f32(20, 0.2f));
}

void damage_crane(World& w, std::size_t i, Vec3 P, float a, bool soft) {
  // Drawn before the `holding` test, so a call advances the world's generator by two whether or
  // not the crane still holds a load.
  const float u1 = w.rng.next_f32(), u2 = w.rng.next_f32();
  Crane& c = w.port->cranes.at(i);
  if (!c.holding) return;
  const float sx = u1 < 0.5f ? -1.0f : 1.0f, sz = u2 < 0.5f ? -1.0f : 1.0f;
  // A soft hit does 0.4 of the damage but swings the load 1.6 times as hard: at a = 1 that is 3.2
  // health and a kick of 0.08, against 8 and 0.05.
  c.health -= 8.0f * a * (soft ? 0.4f : 1.0f);
  const float kick = (0.02f * a + 0.03f) * (soft ? 1.6f : 1.0f);
  c.swing_rate[0] += sx * kick;
  c.swing_rate[1] += sz * kick;
  c.flash_timer = std::max(c.flash_timer, 0.3f);
  // The timer test keeps further hits from restarting a fall that is under way.
  if (c.health <= 0.0f && c.fall_timer <= 0.0f) {
    c.fall_timer = 1.8f;
    c.cable += 0.6f;
    c.swing_rate = {c.swing_rate[0] + 0.25f * sx, c.swing_rate[1] - 0.25f * sz};
    w.events.push_back(WorldEvent::sound_amount(22, P.x, P.y, P.z, 1.0f));
    w.events.push_back(WorldEvent::sound(5, P.x, P.y, P.z, 1));
  }
  if (!soft) fx::emit_sparks(w.fx, P, 8, 1.0f);
}

void blast_port_structures(World& w, Vec3 P, Vec3 n, float s) {
  if (!w.port) return;
  std::optional<BoxOwner> owner;
  if (w.terrain.city)
    if (const std::optional<std::uint32_t> b = city::sphere_hits_building(*w.terrain.city, P, 0.35f);
        b && *b < w.port->box_owners.size())
      owner = w.port->box_owners[*b];
  fx::emit_impact(w.fx, P, -n);
  fx::add_smoke_source(w.fx, P, 0.25f * std::sqrt(s) + 0.5f, std::min(0.2f * s + 0.55f, 1.0f), 5.0f * s, 0.04f);
  if (owner && owner->kind == OwnerKind::Stack) {
    Stack& st = w.port->stacks.at(owner->index);
    st.heat = std::min(st.heat + 0.012f * s, 1.0f);
  }
  if (s <= 1.5f) w.events.push_back(WorldEvent::sound(5, P.x, P.y, P.z, 1));
  if (!owner) return;
  switch (owner->kind) {
    case OwnerKind::CraneTrolley:
    case OwnerKind::CraneLoad:
      damage_crane(w, owner->index, P, s, owner->kind == OwnerKind::CraneLoad);
      break;
    case OwnerKind::Stack: {
      Stack& st = w.port->stacks.at(owner->index);
      if (!st.standing) break;
      const auto k = static_cast<std::size_t>(
          std::min(static_cast<float>(st.levels - 1), std::max(std::floor((P.y - 2.0f) / kTier), 0.0f)));
      st.health[k] -= 8.0f * s;
      // Fixed stacks lose health and gain heat but are not toppled here.
      if (st.fixed) break;
      // The lowest spent level gives way. The top level is left out because nothing rests on it,
      // so a single-level stack does not topple this way.
      for (std::size_t j = 0; j + 1 < st.levels; ++j) {
        if (st.health[j] > 0.0f) continue;
        // Falls away from the struck face; a hit on a level face has no horizontal direction and
        // uses +x.
        Vec3 dir{-n.x, 0.0f, -n.z};
        const float len = glm::length(dir);
        dir = len > 0.0f ? dir / len : Vec3{1.0f, 0.0f, 0.0f};
        topple_stack(w, owner->index, dir, 0.3f, true, j);
        break;
      }
      break;
    }
    case OwnerKind::LampHead:
      damage_lamp(w, owner->index, s);
      break;
    default:
      break;
  }
}

}  // namespace kor::port
