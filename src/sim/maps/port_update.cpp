// The port's tick: contacts knock, push and crush; loose containers are tracked,
// damped and settled; crush hits land; cranes, lamps, the City's view of the yard,
// the waypoint rebuild, flying debris, cooling and the sight rules follow.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/error.h"
#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/maps/port_live.h"

namespace kor::port {
namespace {

// These small records hold what contacts finds while it reads the world. Nothing is changed until
// the scan is over; update then works through each list in turn.
struct StackKnock {
  std::size_t stack;
  float dx, dz, k;
};
struct KnockSound {
  std::size_t object;
  Vec3 point;
  float k;
  bool other_nonzero;
};
struct CrushContact {
  std::size_t object;
  std::uint32_t mech_id;
  Vec3 velocity;
  float y;
};
struct CrushHit {
  std::size_t mech;
  Vec3 velocity;
  float damage;
};

// Damage from speed s and mass scale m. The speed part is clamped to 0..75 and reaches its cap at
// s = 13. For s = 10 and m = 1 it is 6 * 7 + 12 = 54; with m = 1.2 the result is 1.2 * (54 + 5) =
// 70.8.
float crush_damage(float s, float m) {
  return m * (std::min(75.0f, std::max(0.0f, (s - 4.0f) * 7.0f + 12.0f)) + (m - 1.0f) * 25.0f);
}

// Turns a mech id into its place in w.mechs, or nothing if it is dead or gone. The index holds
// only as long as the list keeps its order.
std::optional<std::size_t> alive_mech(const World& w, std::uint32_t id) {
  for (std::size_t i = 0; i < w.mechs.size(); ++i)
    if (static_cast<std::uint32_t>(w.mechs[i].id) == id && w.mechs[i].alive) return i;
  return std::nullopt;
}

void contacts(World& w, std::vector<StackKnock>& knocks, std::vector<PushRequest>& pushes,
              std::vector<KnockSound>& sounds, std::vector<CrushContact>& crushes) {
  const Port& p = *w.port;
  for (const ContactRecord& c : w.physics.contacts) {
    // Each contact is looked at from both ends, so two loose containers hitting each other give
    // one reading for each. The normal is flipped for the second side.
    for (int side = 0; side < 2; ++side) {
      const std::uint32_t kind = side == 0 ? c.kind1 : c.kind2, index = side == 0 ? c.tag1 : c.tag2;
      const std::uint32_t other_kind = side == 0 ? c.kind2 : c.kind1, other = side == 0 ? c.tag2 : c.tag1;
      if (kind != kObjectTag || index >= p.objects.size() || !p.objects[index].loose) continue;
      const PortObject& o = p.objects[index];
      const float J = c.impulse, k = J / 9.0f;
      const Vec3 P = c.point, N = side == 0 ? c.normal : -c.normal;
      // This is the stored velocity, which the tracking loop in update refreshes only after this
      // scan. It therefore still shows how the container moved before the hit was taken over.
      const Vec3 v = o.velocity;
      const float s = glm::length(v);
      if (other_kind == 4) {
        if (v.y < -2.5f && s > 4.0f) crushes.push_back({index, other, v, P.y});
      } else {
        // The impulse that may push is capped by the container's own speed: at speed 3 no more
        // than 27 counts, and 60% of that is passed on. A heavy solver impulse on a slow container
        // thus cannot shove a stack away.
        const float Jc = std::min(J, 9.0f * std::max(s, 1.0f));
        const Vec3 G = N * Jc * 0.6f;
        const float g = glm::length(G);
        if (other_kind == 6 && other < p.box_owners.size() && p.box_owners[other].kind == OwnerKind::Stack) {
          const std::size_t si = p.box_owners[other].index;
          const Stack& st = p.stacks.at(si);
          if (st.standing && !st.fixed) {
            // The knock points from the contact to the middle of the stack, level with the ground.
            // A contact exactly at the middle has no direction, so +z stands in and the division
            // by zero is avoided.
            if (k > 2.2f) {
              Vec3 d{st.x + st.length / 2.0f - P.x, 0.0f, st.z + st.width / 2.0f - P.z};
              const float len = glm::length(d);
              d = len > 0.0f && std::isfinite(len) ? d / len : Vec3{0.0f, 0.0f, 1.0f};
              knocks.push_back({si, d.x, d.z, k});
            }
            // The level hit is counted in tiers from height 2, the level of the port's ground.
            // Points below that count as level 0, points above the stack as its top level.
            auto l = static_cast<std::int64_t>(std::max(0.0f, std::floor((P.y - 2.0f) / kTier)));
            const std::int64_t top = static_cast<std::int64_t>(st.levels) - 1;
            std::int64_t above = 0;
            if (l > top)
              l = top;
            else
              above = top - l;
            // Resistance grows with the levels resting on the one hit. In a stack of 4 struck at
            // level 1, two lie above, so R = 5 * 0.9 = 4.5.
            const float R = (2.0f * static_cast<float>(above) + 1.0f) * 0.9f;
            if (g / 9.0f > R)
              pushes.push_back({PushRequest::StackLevel, si, static_cast<std::uint64_t>(l), g / 9.0f - R, G, P, R});
          }
        } else if (other_kind == kObjectTag && other < p.objects.size() && !p.objects[other].loose) {
          const auto n = static_cast<float>(connected_stack(w, other));
          // A container that was loose before resists less: with n = 1, R is 3 * 0.35 = 1.05
          // instead of 2.7.
          const float R = (2.0f * n + 1.0f) * (p.objects[other].was_loose ? 0.35f : 0.9f);
          const float q = g / (p.objects[other].mass_scale * 9.0f);
          // A push just over the resistance counts only if its horizontal share alone beats R. A
          // mostly vertical blow must exceed R by more than 4.
          if (q > R + 4.0f || (q > R && math::hypot(N.x, N.z) * q > R))
            pushes.push_back({PushRequest::Object, other, 0, q - R, G, P, R});
        }
      }
      if (k > 1.8f) sounds.push_back({index, P, k, other_kind != 0});
    }
  }
}

void crane_and_city_changes(World& w) {
  Port& p = *w.port;
  if (p.rects_removed.empty() && p.rects_added.empty() && p.hidden_boxes.empty()) return;
  // The queues are taken over and left empty, so each change is applied once.
  const std::vector<ObstacleRect> removed = std::exchange(p.rects_removed, {});
  const std::vector<ObstacleRect> added = std::exchange(p.rects_added, {});
  const std::vector<std::uint64_t> hidden = std::exchange(p.hidden_boxes, {});
  std::vector<std::uint64_t> blocks;
  // Only the block noted last is compared, so a block can appear twice in the list. The second
  // visit then finds the top already stored and does not raise the revision again.
  const auto touch = [&](const ObstacleRect& r) {
    const std::optional<std::uint64_t> b = rect_block(r.x0, r.z0, r.x1, r.z1);
    if (b && (blocks.empty() || blocks.back() != *b)) blocks.push_back(*b);
  };
  for (const ObstacleRect& r : added) touch(r);
  for (const ObstacleRect& r : removed) touch(r);
  if (w.terrain.city) city::apply_port_changes(*w.terrain.city, hidden, added, removed);
  // Only a request: update restarts the waypoints when its timer allows.
  p.nav_dirty = true;
  for (const std::uint64_t b : blocks) {
    const float top = stack_top_at(p.objects, b, block_stack_top(p.stacks, b, 0.0f));
    float& stored = p.block_tops[b];
    if (top != stored || std::isnan(top) || std::isnan(stored)) {
      stored = top;
      p.revision += 1;
    }
  }
}

// Moves each flying piece by one tick. The factors for smoke, fall and drag are per tick, not
// scaled by kDt, so they belong to one tick length.
void fly_debris(World& w) {
  Port& p = *w.port;
  std::vector<std::pair<Vec3, float>> puffs;
  for (DebrisPiece& d : p.debris) {
    d.smoke *= 0.99722606f;
    d.age += kDt;
    // Landed pieces skip the motion but still age and lose smoke, so they too are removed at 45.
    if (d.landed) continue;
    d.velocity.y -= 0.16333334f;
    d.velocity *= 0.99583334f;
    d.pos += d.velocity * kDt;
    const float spin = glm::length(d.spin);
    // The guard keeps the axis from being divided by a spin near zero; normalizing stops rounding
    // from building up in the rotation.
    if (spin > 0.001f) d.rotation = glm::normalize(glm::angleAxis(spin * kDt, d.spin / spin) * d.rotation);
    const float g = w.terrain.height(d.pos.x, d.pos.z) + 0.05f;
    if (d.pos.y < g) {
      d.pos.y = g;
      // A slow touch ends the flight, a faster one bounces with 30% of the fall speed. A piece
      // hitting at 8 leaves at 2.4, so on level ground its next touch is slow enough to land.
      if (std::abs(d.velocity.y) < 2.5f) {
        d.landed = true;
        const Vec3 f = d.rotation * Vec3{1.0f, 0.0f, 0.0f};
        // The seed picks one of five slight tilts from -0.08 to 0.08: seed 7 leaves 2, which gives
        // 0. The piece keeps its heading but loses its pitch and roll.
        const float t = static_cast<float>(d.seed % 5) * 0.04f - 0.08f;
        d.rotation = glm::angleAxis(-math::atan2(f.z, f.x), Vec3{0.0f, 1.0f, 0.0f}) *
                     glm::angleAxis(t, Vec3{0.0f, 0.0f, 1.0f});
        // g already includes the 0.05 clearance, so it is taken off again and the piece rests with
        // half its height above the terrain.
        d.pos.y = g + d.size.y * 0.5f - 0.05f;
        puffs.push_back({d.pos, d.smoke});
      } else {
        d.velocity *= Vec3{0.5f, -0.3f, 0.5f};
        d.spin *= 0.5f;
      }
    }
  }
  std::erase_if(p.debris, [](const DebrisPiece& d) { return d.age >= 45.0f; });
  for (const auto& [at, smoke] : puffs) fx::add_smoke_source(w.fx, at, 0.6f, smoke * 0.7f, 6.0f, 0.03f);
}

}  // namespace

// Runs one tick of the port. Contacts are read first, then stacks topple and containers come
// loose, so the tracking loop sees this tick's releases. Crush hits are gathered from contacts and
// from tracking and land together afterwards.
void update(World& w) {
  if (!w.port) return;
  std::vector<StackKnock> knocks;
  std::vector<PushRequest> pushes;
  std::vector<KnockSound> sounds;
  std::vector<CrushContact> crush_contacts;
  std::vector<CrushHit> hits;
  contacts(w, knocks, pushes, sounds, crush_contacts);

  for (const StackKnock& k : knocks) {
    Stack& st = w.port->stacks.at(k.stack);
    // A stack can be in the list several times, and an earlier knock may have brought it down.
    if (!st.standing) continue;
    // Strain adds up over knocks. One of strength 4 adds 1.8 * 0.35 + 0.35 = 0.98 and just leaves
    // a fresh stack standing, while three of barely 2.2 topple it.
    st.strain += (k.k - 2.2f) * 0.35f + 0.35f;
    if (st.strain >= 1.0f) topple_stack(w, k.stack, {k.dx, 0.0f, k.dz}, std::clamp(k.k / 6.0f, 0.3f, 1.0f), false, 0);
  }
  release_all(w, std::move(pushes));

  for (const KnockSound& s : sounds) {
    // The index was noted before the topples and releases above, so it is checked against the list
    // as it is now.
    if (s.object >= w.port->objects.size()) continue;
    PortObject& o = w.port->objects[s.object];
    // Wear grows with every knock in the list, even when the cooldown below keeps it silent.
    o.wear = std::min(1.0f, o.wear + (s.k - 1.8f) * 0.015f);
    if (o.knock_cooldown > 0.0f) continue;
    o.knock_cooldown = 0.25f;
    const Vec3 P = s.point;
    w.events.push_back(WorldEvent::sound(6, P.x, P.y, P.z, s.other_nonzero ? 1 : 0)
                           .put_f32(16, std::clamp((s.k - 1.8f) / 6.0f, 0.3f, 1.0f))
                           .put_f32(20, std::min(o.mass_scale, 1.2f) * 0.8f));
    if (s.k > 4.0f) {
      w.events.push_back(WorldEvent::impact(P.x, P.y, P.z, std::min(0.08f, 0.006f * s.k + 0.02f), 40.0f));
      fx::emit_sparks(w.fx, P, 8, 1.0f);
      fx::emit_ground_dust(w.fx, w.terrain.height(P.x, P.z), P.x, P.z, 2.0f, 0.4f, 0.0f, 0.0f);
    }
  }

  for (const CrushContact& c : crush_contacts) {
    const std::optional<std::size_t> m = alive_mech(w, c.mech_id);
    if (!m) continue;
    PortObject& o = w.port->objects[c.object];
    const auto id = static_cast<std::int32_t>(c.mech_id);
    // The list of mechs a container has crushed is shared with the tracking loop below, so the
    // same container does not hurt one mech through both tests.
    if (std::find(o.crushed.begin(), o.crushed.end(), id) != o.crushed.end()) continue;
    const Vec3 B = w.mechs[*m].body_point();
    // Contacts lower than half a unit under the body point do not count. They are not noted
    // either, so a later, higher contact can still hit.
    if (c.y > B.y - 0.5f) {
      o.crushed.push_back(id);
      hits.push_back({*m, c.velocity, crush_damage(glm::length(c.velocity), o.mass_scale)});
    }
  }

  std::vector<BodyHandle> damp;
  std::vector<std::size_t> settle;
  for (std::size_t i = 0; i < w.port->objects.size(); ++i) {
    PortObject& o = w.port->objects[i];
    o.knock_cooldown -= kDt;
    if (!o.loose) continue;
    const Body* body = w.physics.try_body(o.body);
    if (!body) panic(fmt::format("port: object {} has lost its body", i));
    o.rotation = body->pose.rotation;
    o.pos = body->pose.translation;
    // The stored speed drops by at most 8% a tick, and keeps its direction while it does. A
    // container stopped dead from 10 still shows 9.2 after one tick and stays above 4 for ten,
    // long enough for the crush tests to see the fall.
    if (glm::length(o.velocity) * 0.92f > glm::length(body->linvel))
      o.velocity *= 0.92f;
    else
      o.velocity = body->linvel;
    o.loose_time += kDt;
    const float s = glm::length(o.velocity);
    if (s < 0.25f && glm::length(body->angvel) < 0.3f)
      o.rest_time += kDt;
    else
      o.rest_time = 0.0f;
    // Damping is switched on once, when the lowest point comes within 0.25 of the ground level 2,
    // so free fall is not slowed.
    if (!o.damped && object_bounds(o).first.y < 2.25f) {
      o.damped = true;
      damp.push_back(o.body);
    }
    // A container settles when physics puts it to sleep, when it has been still for 0.6 s, or
    // after 12 s loose, so one that keeps jittering ends too.
    if (body->sleeping || o.rest_time > 0.6f || o.loose_time > 12.0f) settle.push_back(i);
    if (o.velocity.y < -2.5f && s > 4.0f) {
      for (std::size_t m = 0; m < w.mechs.size(); ++m) {
        const Mech& mech = w.mechs[m];
        if (!mech.alive || std::find(o.crushed.begin(), o.crushed.end(), mech.id) != o.crushed.end()) continue;
        // The mech's body point is taken into the container's own axes and clamped to its box,
        // which gives the nearest point of the box. With a half height of 1.2 and the mech 3 below
        // the centre the distance is 1.8, a hit.
        const Vec3 local = glm::inverse(o.rotation) * (mech.body_point() - o.pos);
        if (glm::length(local - glm::clamp(local, -o.half, o.half)) < 2.1f) {
          o.crushed.push_back(mech.id);
          hits.push_back({m, o.velocity, crush_damage(s, o.mass_scale)});
        }
      }
    }
  }
  for (const BodyHandle h : damp) {
    BodyMut b = w.physics.body_mut(h);
    b->linear_damping = 0.8f;
    b->angular_damping = 2.0f;
  }
  // Settling waits until the loop above has let go of its references to objects and bodies.
  for (const std::size_t i : settle) settle_object(w, i);

  const auto now = static_cast<float>(w.time);
  for (const CrushHit& h : hits) {
    Port& p = *w.port;
    const auto id = static_cast<std::uint32_t>(w.mechs[h.mech].id);
    // A mech takes at most one crush hit in 0.6 s. Of several hits in the same tick only the first
    // lands, as it starts the timer at now.
    if (std::any_of(p.crush_cooldowns.begin(), p.crush_cooldowns.end(),
                    [&](const IdTimer& t) { return t.id == id && now - t.value < 0.6f; }))
      continue;
    std::erase_if(p.crush_cooldowns, [&](const IdTimer& t) { return t.id == id; });
    p.crush_cooldowns.push_back({id, now});
    const float D = w.mechs[h.mech].is_player ? h.damage * 0.7f : h.damage;
    p.crush_total += D;
    const Vec3 B = w.mechs[h.mech].body_point();
    w.events.push_back(WorldEvent::sound(6, B.x, B.y, B.z, 1).put_f32(16, 1.0f).put_f32(20, 1.0f));
    w.events.push_back(WorldEvent::impact(B.x, B.y, B.z, 0.12f, 50.0f));
    fx::emit_sparks(w.fx, B + Vec3{0.0f, 1.0f, 0.0f}, 20, 1.3f);
    fx::emit_ground_dust(w.fx, w.terrain.height(B.x, B.z), B.x, B.z, 3.0f, 0.5f, 0.0f, 0.0f);
    const float len = glm::length(h.velocity);
    // A velocity without a usable length counts as straight down.
    const Vec3 dir = len > 0.0f && std::isfinite(len) ? h.velocity / len : Vec3{0.0f, -1.0f, 0.0f};
    // The cause is set only around this call, so later damage is not put down to crushing.
    w.damage_cause = "crush";
    w.damage_mech(h.mech, 0, dir, D, false, true);
    w.damage_cause.reset();
  }

  update_cranes(w);
  update_lamps(w);

  // The box of every container, loose or not, is appended for the City. The conjugate of a unit
  // rotation is its inverse and turns world directions into box axes.
  if (w.terrain.city)
    for (const PortObject& o : w.port->objects)
      w.terrain.city->occluders.push_back({glm::conjugate(o.rotation), o.pos, o.half});

  // Runs after the topples, settling and cranes, so the rects they queue are applied in the same
  // tick.
  crane_and_city_changes(w);

  Port& p = *w.port;
  // The timer also runs while nothing changes, so the first change after a quiet second is served
  // at once and later ones wait for up to a second.
  p.nav_timer -= kDt;
  if (p.nav_timer <= 0.0f && p.nav_dirty) {
    p.nav_dirty = false;
    p.nav_timer = 1.0f;
    if (w.terrain.city) city::restart_nav(*w.terrain.city);
  }

  fly_debris(w);
  // The factor is per tick: heat halves in about 1660 ticks.
  for (Stack& s : w.port->stacks) s.heat *= 0.9995834f;
  for (PortObject& o : w.port->objects) o.heat *= 0.9995834f;
  update_sight(w);
}

}  // namespace kor::port
