// Stacks and loose containers: a stack stands as one static box until it breaks
// into one body per level; containers pushed hard enough come loose, tumble and
// settle again. At most kMaxLoose are loose at a time.
#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/error.h"
#include "sim/common/num.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {
namespace {

// The reference lasts until spawn_object appends to the list, which may move the objects.
PortObject& object_at(Port& p, std::size_t i) {
  if (i >= p.objects.size()) panic(fmt::format("port: object {} of {}", i, p.objects.size()));
  return p.objects[i];
}

// The user data holds the object's id, not its index; line_of_sight compares it with the target.
// Mass comes from mass_scale alone, so a crushed box weighs the same, and release_all relies on
// the same 9 * mass_scale.
Collider object_collider(std::uint32_t id, Vec3 half, float mass_scale, BodyHandle body, Vec3 offset) {
  Collider c;
  c.shape = physics::cuboid(half);
  c.parent = body;
  c.local.translation = offset;
  c.mass = 9.0f * mass_scale;
  c.friction = 0.55f;
  c.restitution = 0.04f;
  c.memberships = 0x8;
  c.filter = 0xF;
  c.force_events = true;
  c.force_threshold = 180.0f;
  c.user = UserData{id, kObjectTag, 0};
  return c;
}

void append_event(World& w, WorldEvent e) { w.events.push_back(e); }

}  // namespace

std::size_t spawn_object(World& w, Vec3 position, Quat rotation, Vec3 half, float hue, std::uint8_t level,
                         Vec3 velocity, float mass_scale, bool loose) {
  // Makes room before the new object is added, so that a list at kMaxLoose returns to kMaxLoose
  // rather than passing it.
  if (loose) cull_loose(w);
  Port& p = *w.port;
  const std::uint32_t id = p.next_object_id++;
  BodyDesc d;
  d.type = loose ? BodyType::Dynamic : BodyType::Fixed;
  d.pose = Pose{position, rotation};
  d.linvel = velocity;
  d.gravity_scale = 1.0f;
  d.linear_damping = 0.05f;
  d.angular_damping = 0.6f;
  PortObject o;
  o.body = w.physics.insert_body(d);
  o.collider = w.physics.insert_collider(object_collider(id, half, mass_scale, o.body, Vec3{0.0f}));
  o.rotation = rotation;
  o.id = id;
  o.half = half;
  o.hue = hue;
  // upright_in_place measures from rest_pos, which settling does not update: a container that
  // comes to rest more than 1.2 m away no longer counts as in place.
  o.pos = o.rest_pos = position;
  o.mass_scale = mass_scale;
  o.velocity = velocity;
  o.loose = o.was_loose = loose;
  o.level = level;
  p.objects.push_back(std::move(o));
  if (loose) p.loose_count += 1;
  return p.objects.size() - 1;
}

// Settles at most one object, and only at the limit. The pick is the largest loose_time, which
// release_object starts at 0; on a tie the later index wins.
void cull_loose(World& w) {
  if (!w.port) return;
  Port& p = *w.port;
  std::size_t count = 0;
  std::optional<std::size_t> oldest;
  for (std::size_t i = 0; i < p.objects.size(); ++i) {
    if (!p.objects[i].loose) continue;
    ++count;
    if (!oldest || !total_less(p.objects[i].loose_time, p.objects[*oldest].loose_time)) oldest = i;
  }
  if (count >= kMaxLoose && oldest) settle_object(w, *oldest);
}

void settle_object(World& w, std::size_t i) {
  PortObject& o = object_at(*w.port, i);
  if (!o.loose) return;
  // Cleared before register_rect below, which turns loose objects away.
  o.loose = false;
  {
    BodyMut body = w.physics.body_mut(o.body);
    body->set_linvel(Vec3{0.0f});
    body->set_angvel(Vec3{0.0f});
    body->set_body_type(BodyType::Fixed);
    // The body's pose is copied back first, since register_rect works out its bounds from o.pos
    // and o.rotation.
    o.rotation = body->pose.rotation;
    o.pos = body->pose.translation;
  }
  register_rect(w, i);
}

// Registers the footprint of a fixed object that spans heights 3.2 to 3.3. An upright container
// centred at 3.3 with half height 1.285 runs from 2.015 to 4.585 and qualifies; one whose bottom
// is at 4.6 does not. has_rect keeps it from being added twice.
void register_rect(World& w, std::size_t i) {
  Port& p = *w.port;
  PortObject& o = object_at(p, i);
  const auto [lo, hi] = object_bounds(o);
  if (o.loose || !(hi.y >= 3.3f) || !(lo.y <= 3.2f) || o.has_rect) return;
  o.has_rect = true;
  // Pulls each side in by 12% of the extent, at most 0.8 m: an extent of 2.5 m loses 0.3 m a side,
  // one of 12 m loses 0.8 m.
  const float hx = std::min((hi.x - lo.x) * 0.12f, 0.8f), hz = std::min((hi.z - lo.z) * 0.12f, 0.8f);
  o.rect = {lo.x + hx, lo.z + hz, hi.x - hx, hi.z - hz};
  o.rect_top = hi.y;
  p.rects_added.push_back({o.rect[0], o.rect[1], o.rect[2], o.rect[3], o.rect_top});
}

namespace {

// The fixed objects resting on object a, each object's box taken from `box` (its object_bounds).
template <class Box>
std::vector<std::size_t> objects_on_boxes(const Port& p, std::size_t a, const Box& box) {
  if (a >= p.objects.size()) panic(fmt::format("port: object {} of {}", a, p.objects.size()));
  const PortObject& oa = p.objects[a];
  const auto [lo_a, hi_a] = box(a);
  // A cheap distance test that spares far objects the box work below.
  const float reach = glm::length(oa.half) + 6.6f;
  std::vector<std::size_t> out;
  for (std::size_t j = 0; j < p.objects.size(); ++j) {
    const PortObject& o = p.objects[j];
    if (j == a || o.loose || !(glm::length(o.pos - oa.pos) <= reach)) continue;
    const auto [lo, hi] = box(j);
    // The bottom of j must lie more than 0.5 m above a's bottom and less than 0.5 m above a's top,
    // with over 0.2 m of overlap in x and z. For a box from 2.0 to 4.6 that means a bottom between
    // 2.5 and 5.1, so a neighbour standing level with it is rejected. As j's bottom is higher than
    // a's, following this relation upwards cannot loop back.
    if (lo.y > lo_a.y + 0.5f && lo.y < hi_a.y + 0.5f && lo.x < hi_a.x - 0.2f && hi.x > lo_a.x + 0.2f &&
        lo.z < hi_a.z - 0.2f && hi.z > lo_a.z + 0.2f)
      out.push_back(j);
  }
  return out;
}

}  // namespace

std::vector<std::size_t> objects_on(const World& w, std::size_t a) {
  const Port& p = *w.port;
  return objects_on_boxes(p, a, [&p](std::size_t j) { return object_bounds(p.objects[j]); });
}

// Counts what rests on a, directly or through other objects, leaving out a itself. The count stops
// at kMaxConnected.
std::size_t connected_stack(const World& w, std::size_t a) {
  // The walk meets the same neighbours from each object it reaches: every box is made once.
  const Port& p = *w.port;
  std::vector<std::optional<std::pair<Vec3, Vec3>>> boxes(p.objects.size());
  const auto box = [&](std::size_t j) -> const std::pair<Vec3, Vec3>& {
    if (!boxes[j]) boxes[j] = object_bounds(p.objects[j]);
    return *boxes[j];
  };
  std::vector<std::size_t> work{a}, found;
  while (!work.empty()) {
    const std::size_t j = work.back();
    work.pop_back();
    for (const std::size_t c : objects_on_boxes(p, j, box)) {
      // An object lying across two others is reached twice but counted once.
      if (std::find(found.begin(), found.end(), c) != found.end() || found.size() >= kMaxConnected) continue;
      found.push_back(c);
      work.push_back(c);
    }
  }
  return found.size();
}

// Returns indices into p.objects, lowest level first, or nothing if the stack is fixed or already
// broken. The containers start fixed; letting them go is left to the caller.
std::optional<std::vector<std::uint64_t>> break_stack(World& w, std::size_t s) {
  Port& p = *w.port;
  if (s >= p.stacks.size()) panic(fmt::format("port: stack {} of {}", s, p.stacks.size()));
  {
    Stack& st = p.stacks[s];
    if (!st.standing || st.fixed) return std::nullopt;
    st.standing = false;
    p.stacks_broken += 1;
    p.revision += 1;
    if (st.box_index >= 0) {
      // The static box must go before the containers are spawned, as they fill the same space.
      w.physics.remove_colliders_of(static_cast<std::size_t>(st.box_index));
      p.hidden_boxes.push_back(static_cast<std::uint64_t>(st.box_index));
    }
  }
  std::vector<std::uint64_t> ids;
  const Stack st = p.stacks[s];
  // At most six containers are made, so the result can be shorter than st.levels.
  for (std::uint8_t j = 0; j < std::min<std::uint8_t>(st.levels, 6); ++j) {
    const Vec3 at{st.x + st.length / 2.0f, (static_cast<float>(j) + 0.5f) * kTier + 2.0f, st.z + st.width / 2.0f};
    // Trimming 0.03 m from the half sizes leaves each container 0.06 m shorter and narrower than
    // the stack.
    const std::size_t i = spawn_object(w, at, Quat(1.0f, 0.0f, 0.0f, 0.0f),
                                       {st.length / 2.0f - 0.03f, 1.285f, st.width / 2.0f - 0.03f}, st.hue, j,
                                       Vec3{0.0f}, 1.0f, false);
    // Looked up after the spawn, which may have moved the list.
    PortObject& o = w.port->objects[i];
    o.health = st.health[j];
    // Health of 60 or more gives no wear, 30 gives 0.3 and 0 gives 0.6.
    o.wear = std::clamp(1.0f - o.health / 60.0f, 0.0f, 1.0f) * 0.6f;
    o.heat = st.heat;
    register_rect(w, i);
    ids.push_back(i);
  }
  // Kept so that a later topple_stack can find the containers of a stack that no longer stands.
  w.port->stacks[s].object_ids = ids;
  return ids;
}

// Tips a stack over along d with strength b, breaking it first if it still stands. With from_hit,
// levels below hit_level stay put, the hit level is crushed and dropped without speed, and those
// above are thrown.
void topple_stack(World& w, std::size_t s, Vec3 d, float b, bool from_hit, std::uint64_t hit_level) {
  if (!w.port) return;
  Port& p = *w.port;
  if (s >= p.stacks.size()) panic(fmt::format("port: stack {} of {}", s, p.stacks.size()));
  if (p.stacks[s].fixed) return;
  std::vector<std::pair<bool, std::size_t>> entries;
  if (p.stacks[s].standing) {
    const std::optional<std::vector<std::uint64_t>> ids = break_stack(w, s);
    if (!ids) return;
    for (const std::uint64_t i : *ids) entries.push_back({true, static_cast<std::size_t>(i)});
  } else {
    // For a stack already broken, entries stay aligned with levels, and containers that have
    // shifted or tipped are marked false.
    entries = settled_objects(p.stacks[s].object_ids, 0, p.stacks[s].levels, p.objects);
  }
  // With nothing left upright, no topple is counted and no events are sent.
  if (std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.first; })) return;
  Port& port = *w.port;
  port.topples += 1;
  const Stack st = port.stacks[s];
  const std::size_t n = st.levels;
  std::vector<std::pair<Vec3, Vec3>> vel(n);
  for (std::size_t j = 0; j < n; ++j) {
    // Falling mainly along z, the stack turns like one rigid body about its bottom edge on that
    // side, so speed grows with height H. With b = 1 the turn rate t is 0.7, or 0.35 from a hit.
    if (std::abs(d.z) >= std::abs(d.x)) {
      float t = b * 0.35f + 0.35f;
      if (from_hit) t *= 0.5f;
      const float m = d.z > 0.0f ? 1.0f : -1.0f;
      const float o = d.z > 0.0f ? st.z + st.width : st.z;
      const float zc = st.z + st.width / 2.0f;
      const float H = (static_cast<float>(j) + 0.5f) * kTier;
      const float r1 = w.rng.next_f32();
      const float r2 = w.rng.next_f32();
      vel[j] = {{r1 * 0.6f - 0.3f, -m * t * (zc - o), m * t * H}, {m * t, r2 * 0.3f - 0.15f, 0.0f}};
    } else {
      // Falling mainly along x, higher levels get more speed: of five levels, the lowest gets 0.5
      // * b and the top 2.9 * b along d. Random numbers are drawn for levels skipped below too, so
      // the number of draws depends on n and the direction alone.
      const float f = static_cast<float>(j) / static_cast<float>(n) * 3.0f;
      const float r0 = w.rng.next_f32();
      const float r1 = w.rng.next_f32();
      const float r2 = w.rng.next_f32();
      vel[j] = {{(f + 0.5f) * b * d.x, (f + 0.5f) * b * d.y + 0.4f, (f + 0.5f) * b * d.z},
                {r0 * 0.6f - 0.3f, r1 * 0.8f - 0.4f, r2 * 0.6f - 0.3f}};
    }
  }
  for (std::size_t j = 0; j < entries.size() && j < n; ++j) {
    if (!entries[j].first) continue;
    if (from_hit && j < hit_level) continue;
    const std::size_t i = entries[j].second;
    const bool hit = from_hit && j == hit_level;
    if (hit) crush_object(w, i, 1.0f);
    // This also frees whatever rests on the container, so a later level may be loose already; its
    // velocity is still set here, after the body has become dynamic.
    release_object(w, i);
    BodyMut body = w.physics.body_mut(w.port->objects[i].body);
    body->set_linvel(hit ? Vec3{0.0f} : vel[j].first);
    body->set_angvel(hit ? Vec3{0.0f} : vel[j].second);
    body->wake_up();
  }
  const Vec3 at{st.x + st.length / 2.0f, st.y + 0.6f * st.height, st.z + st.width / 2.0f};
  append_event(w, WorldEvent::highlight(highlight::kPortFirst).put_point(8, at.x, at.y, at.z).put_u32(20, st.levels));
  append_event(w, WorldEvent::sound_amount(21, at.x, at.y, at.z, std::min(static_cast<float>(st.levels) / 5.0f, 1.0f) * 0.45f));
  append_event(w, WorldEvent::sound_amount(22, at.x, at.y, at.z, 0.8f));
  append_event(w, WorldEvent::impact(at.x, at.y, at.z, 0.05f, 50.0f));
}

// Strongest excess goes first, because the loose limit may shut out later requests. Equal requests
// keep their order.
void release_all(World& w, std::vector<PushRequest> requests) {
  if (!w.port) return;
  std::stable_sort(requests.begin(), requests.end(),
                   [](const PushRequest& a, const PushRequest& b) { return total_less(b.excess, a.excess); });
  // Stacks broken during this call, with their containers. Without it, a second push on another
  // level of the same stack would find it no longer standing and be dropped.
  std::vector<std::pair<std::size_t, std::vector<std::uint64_t>>> broken;
  for (const PushRequest& r : requests) {
    std::size_t i = static_cast<std::size_t>(r.index);
    if (r.kind == PushRequest::StackLevel) {
      const auto s = static_cast<std::size_t>(r.index);
      if (s >= w.port->stacks.size()) panic(fmt::format("port: stack {} of {}", s, w.port->stacks.size()));
      const auto known = std::find_if(broken.begin(), broken.end(), [&](const auto& e) { return e.first == s; });
      const std::vector<std::uint64_t>* list = nullptr;
      if (known != broken.end()) {
        list = &known->second;
      } else {
        if (!w.port->stacks[s].standing || loose_objects(*w.port) >= kMaxLoose) continue;
        std::optional<std::vector<std::uint64_t>> ids = break_stack(w, s);
        if (!ids) continue;
        broken.push_back({s, std::move(*ids)});
        list = &broken.back().second;
      }
      if (r.level >= list->size()) continue;
      i = static_cast<std::size_t>((*list)[r.level]);
    }
    Port& p = *w.port;
    // Called for its range check; the result is not needed.
    object_at(p, i);
    const float f = 9.0f * p.objects[i].mass_scale;
    if (!p.objects[i].loose) {
      // At the limit the push is dropped, whereas release_object alone would settle another
      // container to make room.
      if (loose_objects(p) >= kMaxLoose) continue;
      release_object(w, i);
    }
    PortObject& o = w.port->objects[i];
    const float wlen = glm::length(r.push);
    o.wear = std::min(1.0f, o.wear + wlen / f * 0.04f);
    // The share of the push left after resistance, at least a quarter. A push of 20 against
    // resistance 2 with mass 9 leaves (20 - 10.8) / 20 = 0.46.
    const float k = std::max(0.25f, (wlen - r.resistance * f * 0.6f) / std::max(wlen, 0.001f));
    const Vec3 J = r.push * k;
    const Box3 box = object_box(o);
    const Vec3 arm = r.point - box.centre;
    BodyMut body = w.physics.body_mut(o.body);
    const Quat q = body->pose.rotation;
    const Vec3 tau = glm::cross(arm, J);
    // The torque is turned into the body's frame, where a box's inertia is three separate numbers,
    // and the resulting spin is turned back below.
    const Vec3 local = glm::inverse(q) * tau;
    const float hx = o.half.x, hy = box.half.y, hz = o.half.z;
    // Inertia of a solid box from its half sizes, using the crushed height.
    const Vec3 inertia = (f / 3.0f) * Vec3{hy * hy + hz * hz, hx * hx + hz * hz, hx * hx + hy * hy};
    Vec3 dw = q * (local / inertia);
    const float len = glm::length(dw);
    // Limits the spin added by one push to 4 while keeping its axis. Several pushes on one
    // container still add up.
    if (len > 4.0f) dw *= 4.0f / len;
    body->wake_up();
    body->set_linvel(body->linvel + J / f);
    body->set_angvel(body->angvel + dw);
  }
}

// Topples the stack nearest to (x, z) that stands, is not fixed and has enough levels. Equal
// distances keep the lower index; with no candidate it returns {false, 0}.
std::pair<bool, std::size_t> push_stack(World& w, float x, float z, std::uint32_t min_levels, Vec3 direction) {
  if (!w.port) return {false, 0};
  const Port& p = *w.port;
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (std::size_t s = 0; s < p.stacks.size(); ++s) {
    const Stack& st = p.stacks[s];
    if (!st.standing || st.fixed || st.levels < min_levels) continue;
    const float d = math::hypot(st.x + st.length / 2.0f - x, st.z + st.width / 2.0f - z);
    if (!best || total_less(d, best_d)) {
      best = s;
      best_d = d;
    }
  }
  if (!best) return {false, 0};
  const float len = glm::length(direction);
  // A zero or non-finite direction falls back to +z.
  const Vec3 dir = len > 0.0f && std::isfinite(len) ? direction / len : Vec3{0.0f, 0.0f, 1.0f};
  topple_stack(w, *best, dir, 1.0f, false, 0);
  return {true, *best};
}

void release_object(World& w, std::size_t i) {
  // Also stops the recursion at the end of this function from handling a container twice when it
  // rests on two others.
  if (object_at(*w.port, i).loose) return;
  // Runs while this object is still marked fixed, so it cannot be the one picked to settle.
  cull_loose(w);
  Port& p = *w.port;
  PortObject& o = p.objects[i];
  o.loose = o.was_loose = true;
  o.loose_time = o.rest_time = 0.0f;
  o.velocity = Vec3{0.0f};
  o.crushed.clear();
  o.damped = false;
  if (o.has_rect) {
    o.has_rect = false;
    // Sends the stored numbers, so they equal those register_rect added even if the bounds have
    // changed since.
    p.rects_removed.push_back({o.rect[0], o.rect[1], o.rect[2], o.rect[3], o.rect_top});
  }
  p.loose_count += 1;
  {
    BodyMut body = w.physics.body_mut(o.body);
    if (!body->is_dynamic()) {
      body->set_body_type(BodyType::Dynamic);
      body->wake_up();
    }
    body->linear_damping = 0.05f;
    body->angular_damping = 0.6f;
  }
  p.peak_loose = std::max<std::uint64_t>(p.peak_loose, loose_objects(p));
  // What rested on this container has lost its support, so it is released too, and so on up the
  // pile.
  for (const std::size_t j : objects_on(w, i)) release_object(w, j);
}

// Crush only grows: a value at or below the present one changes nothing. The height formula and
// the downward offset match object_box and must be changed together with it, or the collider and
// the computed bounds would part.
void crush_object(World& w, std::size_t i, float c) {
  PortObject& o = object_at(*w.port, i);
  if (c <= o.crush) return;
  o.crush = c;
  o.wear = std::max(o.wear, c);
  w.physics.remove_collider(o.collider);
  const float h = (1.0f - 0.45f * c) * o.half.y;
  o.collider = w.physics.insert_collider(
      object_collider(o.id, {o.half.x, h, o.half.z}, o.mass_scale, o.body, {0.0f, h - o.half.y, 0.0f}));
}

std::vector<BodyHandle> object_list(const World& w) {
  std::vector<BodyHandle> out;
  if (!w.port) return out;
  for (const PortObject& o : w.port->objects)
    if (o.loose) out.push_back(o.body);
  return out;
}

}  // namespace kor::port
