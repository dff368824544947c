// The hideout's sight rule and the bridges: blasts and shots wear a bridge down,
// it cracks at each quarter of its health and at none it shatters into fracture
// pieces. Pieces over the river fall as bodies; no route crosses it afterwards.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"
#include "sim/shapes/fracture.h"

namespace kor::canyon {
namespace {

// Makes the falling body for one piece. It takes six numbers from w.rng in a fixed order, one per
// statement; changing their count or order shifts every later draw from that generator.
BodyHandle piece_body(World& w, const fracture::Solid& cell, Vec3 scale, Vec3 local, Vec3 at, Quat q, Vec3 blast) {
  const Vec3 away = at - blast;
  const float len = length(away);
  // A blast exactly at the piece's centre gives no direction, so the push is zero instead of a
  // division by zero.
  const Vec3 n = len > 0.0f ? away / len : Vec3{0.0f};
  BodyDesc d;
  d.pose = Pose{at, q};
  const float u0 = w.rng.next_f32();
  const float u1 = w.rng.next_f32();
  const float u2 = w.rng.next_f32();
  // The blast pushes only sideways; its height has no effect on the velocity. With draws from 0 to
  // 1, the vertical speed lies between -1.75 and -1.05, so pieces start downwards.
  d.linvel = {2.5f * n.x + 1.2f * u0 - 0.6f, 0.7f * u1 - 1.75f, 2.5f * n.z + 1.2f * u2 - 0.6f};
  const float r0 = w.rng.next_f32();
  const float r1 = w.rng.next_f32();
  const float r2 = w.rng.next_f32();
  d.angvel = {2.0f * r0 - 1.0f, r1 - 0.5f, 2.0f * r2 - 1.0f};
  d.gravity_scale = 1.0f;
  d.linear_damping = 0.05f;
  d.angular_damping = 0.4f;
  const BodyHandle body = w.physics.insert_body(d);
  // The points come out relative to the piece's centre, which is where the body's pose sits, so
  // the collider needs no offset. If no hull can be built, the body is still returned, without a
  // collider.
  const std::vector<Vec3> points = shrink_vertices(cell.verts, scale, local);
  if (std::optional<SharedShape> hull = physics::convex_hull(points)) {
    Collider c;
    c.shape = std::move(*hull);
    c.parent = body;
    c.density = 2.3f;
    c.friction = 0.9f;
    c.restitution = 0.05f;
    c.memberships = 8;
    c.filter = 15;
    c.user = UserData{0, 1, 0};
    w.physics.insert_collider(std::move(c));
  }
  return body;
}

// Distance from p to the bridge's box: its turned footprint and its height range.
float box_distance(const Platform& s, Vec3 p) {
  // Each axis gives only the excess beyond the box, so a point inside has distance 0. A point 3 m
  // past the end and 4 m above the top, within the width, is 5 m away.
  const float oa = std::max(std::fabs(along(s, p.x, p.z)) - s.half_length, 0.0f);
  const float oc = std::max(std::fabs(across(s, p.x, p.z)) - s.half_width, 0.0f);
  const float bottom = s.top - s.full_height;
  const float oy = p.y < bottom ? bottom - p.y : (p.y > s.top ? p.y - s.top : 0.0f);
  return std::sqrt(oa * oa + oc * oc + oy * oy);
}

}  // namespace

// Only a mech inside the hideout can be hidden: it shows if the player is inside too and nearer
// than 32 m. An unknown id counts as visible.
bool mech_visible(const World& w, std::int32_t id) {
  if (!w.canyon || w.mechs.empty()) return true;
  const auto it = std::find_if(w.mechs.begin(), w.mechs.end(), [&](const Mech& m) { return m.id == id; });
  if (it == w.mechs.end() || !in_hideout(it->pos)) return true;
  const Vec3 p = w.player().pos;
  return in_hideout(p) && length(it->pos - p) < 32.0f;
}

bool player_in_hideout(const World& w) { return w.canyon && !w.mechs.empty() && in_hideout(w.player().pos); }

std::vector<std::uint32_t> mechs_on_rock(const std::vector<Mech>& mechs, const Platform& top) {
  std::vector<std::uint32_t> out;
  for (const Mech& m : mechs)
    if (mech_on_slab(m, top)) out.push_back(static_cast<std::uint32_t>(m.id));
  return out;
}

// Takes every hit on a bridge, not just the last one. Hits that leave some health only wear it
// down; the rest runs once, as a broken bridge returns early. An amount that is zero, negative or
// NaN is ignored.
void shatter_rock(World& w, std::size_t index, Vec3 blast, float amount) {
  if (!w.canyon || !(amount > 0.0f)) return;
  CanyonBridge& rock = w.canyon->bridges[index];
  if (rock.broken) return;
  Platform& top = w.terrain.platforms[rock.slab];
  // The first hit fixes the fracture pattern, and later hits keep it. Bit 0 is the bridge index's
  // parity, bits 1 and 2 the side hit along and across: bridge 3 hit at along 5, across -2 gives 1
  // + 2 = 3.
  if (!rock.kind_chosen) {
    rock.kind_chosen = 1;
    rock.fracture_kind = static_cast<std::uint8_t>((index & 1) | (along(top, blast.x, blast.z) > 0.0f ? 2 : 0) |
                                                   (across(top, blast.x, blast.z) > 0.0f ? 4 : 0));
  }
  const float before = std::floor(4.0f * (1.0f - rock.health / kBridgeHealth));
  rock.health -= amount;
  // Hits from other sources leave this record alone, so the highlight below credits the last mech
  // that hit the bridge, even if something else finished it.
  if (w.damage_source.tag == 1) {
    rock.hit_by_mech = 1;
    rock.hit_by = static_cast<std::uint32_t>(w.damage_source.id);
  }
  const float worn = 1.0f - rock.health / kBridgeHealth;
  if (rock.health > 0.0f) {
    // Sounds only when a quarter mark is passed, and once per hit: wear going from 0.2 to 0.55
    // takes the floor from 0 to 2 and pushes one event.
    if (std::floor(4.0f * worn) > before) w.events.push_back(WorldEvent::sound_amount(22, top.cx, top.top, top.cz, worn));
    return;
  }

  // The riders must be gathered before the slab goes inactive, since mech_on_slab finds nobody on
  // an inactive slab.
  rock.riders = mechs_on_rock(w.mechs, top);
  top.active = 0;
  if (rock.collider && w.physics.colliders().contains(*rock.collider)) w.physics.remove_collider(*rock.collider);
  rock.collider.reset();

  const Quat q = slab_rotation(top);
  const Vec3 scale{2.0f * top.half_length, top.full_height, 2.0f * top.half_width};
  const Vec3 centre{top.cx, top.top - top.full_height * 0.5f, top.cz};
  std::vector<RockPiece> pieces;
  const std::size_t count = fracture::piece_count(1, rock.fracture_kind);
  for (std::size_t j = 0; j < count; ++j) {
    const fracture::Solid cell = fracture::pieces(1, rock.fracture_kind, j);
    const Vec3 local = fracture::centroid(cell) * scale;
    const Vec3 at = centre + q * local;
    RockPiece p{q, 0, {}, -local, at, static_cast<std::uint8_t>(j)};
    // A piece gets a body only where the ground under its centre is at least 1 m below the slab's
    // underside. With top 20 and height 2 the limit is 17: ground at 16 lets it fall, ground at 18
    // doesn't. Pieces without a body stay in the list.
    if (!(w.terrain.height(at.x, at.z) > top.top - top.full_height - 1.0f)) {
      p.has_body = 1;
      p.body = piece_body(w, cell, scale, local, at, q, blast);
    }
    pieces.push_back(p);
  }

  // The graph is shared, so a changed copy replaces it and holders of the old pointer keep an
  // unchanged one. The closed bit blocks every edge that crosses this slab; cached routes were
  // worked out without it and have to go.
  auto graph = std::make_shared<CanyonGraph>(*w.canyon->graph);
  graph->closed |= slab_bit(rock.slab);
  w.canyon->graph = std::move(graph);
  w.canyon->route_cache.clear();
  w.canyon->route_assignments.clear();

  const std::uint32_t player_id = static_cast<std::uint32_t>(w.player().id);
  const auto others = static_cast<std::uint32_t>(
      std::count_if(rock.riders.begin(), rock.riders.end(), [&](std::uint32_t id) { return id != player_id; }));
  const bool by_player = rock.hit_by_mech == 1 && rock.hit_by == player_id;
  w.events.push_back(WorldEvent::highlight(highlight::kRockShatters)
                         .put_u8(5, by_player ? 1 : 0)
                         .put_point(8, top.cx, top.top, top.cz)
                         .put_u32(20, others));
  rock.broken = 1;
  rock.broken_at = static_cast<float>(w.time);
  rock.pieces = std::move(pieces);
  rock.kind_chosen = 1;

  w.events.push_back(WorldEvent::sound_amount(21, top.cx, top.top, top.cz, 0.8f));
  w.events.push_back(WorldEvent::impact(top.cx, top.top, top.cz, 0.35f, 70.0f));
  for (int k = 0; k < 24; ++k) {
    const float a = 0.9f * static_cast<float>(k);
    // Spreads the puffs evenly over the bridge's length: k = 0 sits at -half_length, k = 23 at
    // +half_length.
    const float o = (static_cast<float>(k) / 23.0f - 0.5f) * 2.0f * top.half_length;
    const float x = top.cx + top.cos_heading * o, z = top.cz + top.sin_heading * o;
    fx::emit_ground_dust(w.fx, w.terrain.height(x, z), x, z, 2.0f, 0.8f, 3.0f * math::cos(a), 3.0f * math::sin(a));
  }
}

std::vector<Vec3> shrink_vertices(std::span<const Vec3> vertices, Vec3 scale, Vec3 centre) {
  std::vector<Vec3> out;
  out.reserve(vertices.size());
  for (const Vec3& v : vertices) {
    Vec3 p = v * scale - centre;
    const float d = length(p);
    // The two limits meet at 0.125 m. A vertex 1 m out moves to 0.95 m, one at 0.1 m to 0.06 m,
    // and one at the centre stays put, which also avoids dividing by zero.
    if (d > 0.0f) p = p * (std::max(d - 0.05f, 0.6f * d) / d);
    out.push_back(p);
  }
  return out;
}

std::optional<std::pair<std::size_t, float>> rocks_in_reach(std::span<const CanyonBridge> rocks,
                                                            std::span<const Platform> boxes, Vec3 p, float reach) {
  for (std::size_t i = 0; i < rocks.size(); ++i) {
    if (rocks[i].broken) continue;
    const float d = box_distance(boxes[rocks[i].slab], p);
    // Returns the first match in list order, which need not be the nearest.
    if (d < reach) return std::pair{i, d};
  }
  return std::nullopt;
}

void blast_rocks(World& w, Vec3 p, float s) {
  if (!w.canyon) return;
  const float reach = 2.5f * s + 3.0f;
  // Every unbroken bridge in reach, in order: the scan goes on past each one it shatters.
  for (std::size_t from = 0; from < w.canyon->bridges.size();) {
    const std::span<const CanyonBridge> rest = std::span<const CanyonBridge>(w.canyon->bridges).subspan(from);
    const std::optional<std::pair<std::size_t, float>> hit = rocks_in_reach(rest, w.terrain.platforms, p, reach);
    if (!hit) return;
    // The search saw only the rest of the list, so its index is counted from `from`.
    const std::size_t i = from + hit->first;
    // Damage falls in a straight line to zero at the edge of the reach. For s = 2 the reach is 8
    // m: 220 at the box itself, 110 at 4 m.
    shatter_rock(w, i, p, s * 110.0f * (1.0f - hit->second / reach));
    // Moves on even if the bridge survived; otherwise the same one would be found again.
    from = i + 1;
  }
}

void hit_rock(World& w, std::size_t slab, Vec3 p, float amount) {
  if (!w.canyon) return;
  for (std::size_t i = 0; i < w.canyon->bridges.size(); ++i)
    if (w.canyon->bridges[i].slab == slab) {
      shatter_rock(w, i, p, amount * 0.25f);
      return;
    }
}

}  // namespace kor::canyon
