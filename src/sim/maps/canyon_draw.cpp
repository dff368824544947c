// The canyon's draw records: the bridges (whole, worn apart or in pieces), the
// hideout's roof and lit gates, and the lifts with their frames, moving decks and
// stop lamps.
#include <algorithm>
#include <cmath>

#include "sim/core/world.h"
#include "sim/maps/canyon_live.h"
#include "sim/shapes/fracture.h"

namespace kor::canyon {
namespace {

constexpr Vec3 kRockColour{0.43f, 0.2f, 0.09f};
constexpr Vec3 kFrameColour{0.16f, 0.15f, 0.14f};
constexpr Vec3 kYellow{0.78f, 0.5f, 0.05f};
constexpr Vec3 kGreen{0.15f, 1.0f, 0.3f};
constexpr Vec3 kRed{1.0f, 0.12f, 0.05f};

// The box has an edge of 1 m, so a record's scale is directly its full size in metres.
MeshKey box_mesh() {
  MeshKey k = MeshKey::of(MeshTag::Box);
  k.d0 = k.d1 = k.d2 = 1000;
  return k;
}

MeshKey sphere_mesh(std::uint32_t radius_mm) {
  MeshKey k = MeshKey::of(MeshTag::Sphere);
  k.a = 8;
  k.d0 = radius_mm;
  return k;
}

MeshKey piece_mesh(std::uint8_t variant, std::uint8_t piece) {
  MeshKey k = MeshKey::of(MeshTag::Piece);
  k.a = 1;
  k.b = variant;
  k.c = piece;
  return k;
}

// Parts that stay put, such as the hideout, the lift frames and the stop posts, leave id at 0;
// bridge pieces, moving lift parts and stop lamps pass their own.
DrawInstance record(Quat rot, Vec3 pos, Vec3 scale, Vec3 colour, std::uint8_t material, MeshKey mesh,
                    std::int32_t id = 0) {
  DrawInstance d;
  put_rot(d, rot);
  put3(d.pos, pos);
  put3(d.scale, scale);
  put3(d.color, colour);
  d.material = material;
  d.mesh = mesh;
  d.id = id;
  return d;
}

void set4(float (&dst)[4], float a, float b, float c, float e) {
  dst[0] = a;
  dst[1] = b;
  dst[2] = c;
  dst[3] = e;
}

// A bridge is drawn in one of three ways: fallen pieces at their own poses, one whole piece while
// no fracture kind is chosen, or all pieces in place, shifted by wear.
void emit_bridge(const World& w, std::size_t n, std::vector<DrawInstance>& out) {
  const CanyonBridge& rock = w.canyon->bridges[n];
  const Platform& s = w.terrain.platforms[rock.slab];
  const Vec3 size{2.0f * s.half_length, s.full_height, 2.0f * s.half_width};
  // The slab stores its top, so the middle lies half a thickness lower: 16.35 - 1.2 = 15.15 m.
  const Vec3 mid{s.cx, s.top - s.full_height * 0.5f, s.cz};
  const Quat q = slab_rotation(s);
  const Vec3 axis = q * Vec3{1.0f, 0.0f, 0.0f};
  // Each bridge owns 64 ids and a piece adds its index, so an index of 64 or more would run into
  // the next bridge's range.
  const std::int32_t base = draw_id::wrap(static_cast<std::uint32_t>(draw_id::kCanyonRockBase) + 64u * static_cast<std::uint32_t>(n));
  const std::uint8_t variant = rock.kind_chosen == 1 ? rock.fracture_kind : 0;
  // The scale is the whole bridge's size for single pieces too, since piece meshes are cut from a
  // unit block. `place` holds the bridge's resting middle even for a piece that has fallen
  // elsewhere.
  const auto add = [&](Quat rot, Vec3 pos, MeshKey mesh, std::int32_t id) {
    DrawInstance d = record(rot, pos, size, kRockColour, 14, mesh, id);
    set4(d.extra, 0.0f, axis.x, axis.z, -3.0f);
    set4(d.place, mid.x, mid.y, mid.z, 0.0f);
    out.push_back(d);
  };
  if (rock.broken) {
    for (const RockPiece& p : rock.pieces)
      add(p.rotation, p.pos + p.rotation * p.local_offset, piece_mesh(variant, p.piece), base + p.piece);
    return;
  }
  if (!rock.kind_chosen) {
    add(q, mid, piece_mesh(0, fracture::kWholePiece), base);
    return;
  }
  // Wear runs from 0 at full health to 1 at none; the max keeps health below zero from pushing it
  // past 1.
  const float k = 1.0f - std::max(rock.health, 0.0f) / kBridgeHealth;
  const std::size_t count = fracture::piece_count(1, variant);
  for (std::size_t j = 0; j < count; ++j) {
    const Vec3 c = fracture::centroid(fracture::pieces(1, variant, j));
    // The centroid is a fraction of the slab, so c.x near 0 is mid-span and 0.5 an end. Slump is 1
    // in the middle and 0 at the ends, where the bridge rests on its banks.
    const float slump = 1.0f - std::min(2.0f * std::fabs(c.x), 1.0f);
    // Offsets are metres in the slab's frame, which q then turns. At half wear a piece with c.x =
    // 0.25 has slump 0.5 and sinks 0.45 * 0.5 * 0.25, about 0.06 m; at full wear mid-span sinks
    // 0.45 m.
    const Vec3 o{0.12f * c.x * k, -0.45f * k * slump * slump, 0.1f * c.z * k};
    add(q, mid + q * o, piece_mesh(variant, static_cast<std::uint8_t>(j)), base + static_cast<std::int32_t>(j));
  }
}

// These numbers repeat the roof slab and slot made in canyon_gen.cpp. The roof box spans 27 to
// 35.8 m, just under the slab's top at 36, and the gates stand at its two ends, 17 m either side
// of z = -134. Move one and the other must follow.
void emit_hideout(std::vector<DrawInstance>& out) {
  DrawInstance roof =
      record(yaw_quat(-kPi * 0.5f), {0.0f, 31.4f, -134.0f}, {34.0f, 8.8f, 15.0f}, {0.37f, 0.22f, 0.12f}, 14, box_mesh());
  set4(roof.extra, 0.0f, 0.0f, 0.99999994f, -3.0f);
  set4(roof.place, 0.0f, 31.4f, -134.0f, 0.0f);
  out.push_back(roof);
  for (const float z : {-151.0f, -117.0f}) {
    for (const float x : {-5.6f, 5.6f}) {
      // Posts reach from the 16 m floor to the roof's underside at 27 m.
      DrawInstance post = record(kIdentityQuat, {x, 21.5f, z}, {0.7f, 11.0f, 0.7f}, {1.0f, 1.0f, 1.0f}, 16, box_mesh());
      set4(post.extra, 0.0f, 16.0f, 1.0f, 0.0f);
      out.push_back(post);
    }
    DrawInstance lintel =
        record(kIdentityQuat, {0.0f, 26.65f, z}, {12.1f, 0.7f, 0.8f}, {1.0f, 1.0f, 1.0f}, 16, box_mesh());
    set4(lintel.extra, 0.0f, 16.0f, 1.0f, 0.0f);
    out.push_back(lintel);
    // The lamps hang just outside the gates.
    const float lz = z < -134.0f ? z - 0.6f : z + 0.6f;
    DrawInstance lamp =
        record(kIdentityQuat, {0.0f, 25.9f, lz}, {1.0f, 1.0f, 1.0f}, {1.0f, 0.62f, 0.25f}, 6, sphere_mesh(350));
    set4(lamp.extra, 0.0f, 16.0f, 1.2f, 0.0f);
    out.push_back(lamp);
  }
}

// k indexes both the terrain's blocks and kLifts, which works because the generator adds one block
// per spot in the same order.
void emit_lift(const World& w, std::size_t k, std::vector<DrawInstance>& out) {
  const Block& lift = w.terrain.blocks[k];
  const WallSpot& spot = kLifts[k];
  const double c = centre_x(spot.z), r = rim_at(spot);
  // e is the width of the wall's slope, 2.4 m east and 3.4 m west, as in the generator. With it x1
  // and x2 land on the points that lift_top and lift_foot give; change them together.
  const double sigma = spot.side != 0 ? 1.0 : -1.0, e = spot.side != 0 ? 2.4 : 3.4;
  const auto x1 = static_cast<float>(c + sigma * (r + e + 7.0));  // rim stop
  const auto x2 = static_cast<float>(c + sigma * (r - 11.5));     // floor stop
  const float z = static_cast<float>(spot.z);
  const Vec3 d{lift.cos_heading, 0.0f, lift.sin_heading};
  const Vec3 n{-lift.sin_heading, 0.0f, lift.cos_heading};
  const Quat q = yaw_quat(math::atan2(-d.z, d.x));
  const Vec3 centre{lift.cx, 0.0f, lift.cz};
  // `now` is the deck's present height, not a time.
  const float h1 = lift.low, h2 = lift.high, now = lift.top;
  const float top = h2 + 10.0f;
  const float l = lift.half_length, wd = lift.half_width;

  const auto frame = [&](Vec3 pos, Vec3 scale, float bottom) {
    DrawInstance b = record(q, pos, scale, kFrameColour, 0, box_mesh());
    set4(b.extra, 0.25f, bottom, 1.0f, 0.0f);
    out.push_back(b);
  };
  // Towers: those on the rim side of the lift stand on the upper terrace.
  for (const float sa : {-1.0f, 1.0f})
    for (const float sn : {-1.0f, 1.0f}) {
      // n may point to either side, so its x is compared with the direction from floor stop to rim
      // stop. For a lift from 16 to 26 m the rim towers run from 25 to 36 m and the others from 16
      // to 36 m.
      const bool rim = (sn * n.x) * (x1 - x2) > 0.0f;
      const float bottom = rim ? h2 - 1.0f : h1;
      const Vec3 p = centre + d * (sa * (l + 0.45f)) + n * (sn * (wd + 0.45f));
      frame({p.x, 0.5f * (top + bottom), p.z}, {0.5f, top - bottom, 0.5f}, bottom);
    }
  // Beams: a ring at the top and the two long sides at the rim's height.
  for (const float sn : {-1.0f, 1.0f}) {
    const Vec3 p = centre + n * (sn * (wd + 0.45f));
    frame({p.x, top - 0.2f, p.z}, {2.0f * (l + 0.45f), 0.4f, 0.4f}, top - 0.4f);
  }
  for (const float sa : {-1.0f, 1.0f}) {
    const Vec3 p = centre + d * (sa * (l + 0.45f));
    frame({p.x, top - 0.2f, p.z}, {0.4f, 0.4f, 2.0f * (wd + 0.45f)}, top - 0.4f);
  }
  // Only the sides across d get this beam; one on the other two would bar the way to the foot or
  // the rim.
  for (const float sa : {-1.0f, 1.0f}) {
    const Vec3 p = centre + d * (sa * (l + 0.45f));
    frame({p.x, h2 - 0.2f, p.z}, {0.4f, 0.4f, 2.0f * (wd + 0.45f)}, h2 - 0.4f);
  }
  MeshKey torus = MeshKey::of(MeshTag::Torus);
  torus.d0 = 1100;
  torus.d1 = 180;
  DrawInstance pulley = record(q, {centre.x, top + 1.3f, centre.z}, {1.0f, 1.0f, 1.0f}, kFrameColour, 0, torus);
  pulley.extra[0] = 0.25f;
  out.push_back(pulley);

  // Each lift owns 32 ids: 0 to 12 for the moving parts in the order they are emitted, 16 and 17
  // for the lamps. Adding or reordering parts shifts the ids of those after it.
  const std::int32_t base = draw_id::wrap(static_cast<std::uint32_t>(draw_id::kCanyonBridgeBase) + 32u * static_cast<std::uint32_t>(k));
  const auto moving = [&](int part, Vec3 pos, Vec3 scale, Vec3 colour, float grime) {
    DrawInstance m = record(q, pos, scale, colour, 0, box_mesh(), base + part);
    set4(m.extra, grime, now - 0.3f, 1.0f, 0.0f);
    out.push_back(m);
  };
  // The box is centred 0.15 m below `now`, so its upper face is exactly the height walkers stand
  // on.
  moving(0, {centre.x, now - 0.15f, centre.z}, {2.0f * l, 0.3f, 2.0f * wd}, {0.3f, 0.28f, 0.25f}, 0.3f);
  int part = 1;
  for (const float sa : {-1.0f, 1.0f})
    for (const float sn : {-1.0f, 1.0f}) {
      // Set in by half a post's thickness, the outer faces end flush with the deck's edge.
      const Vec3 p = centre + d * (sa * (l - 0.15f)) + n * (sn * (wd - 0.15f));
      moving(part++, {p.x, now + 1.9f, p.z}, {0.3f, 3.8f, 0.3f}, kYellow, 0.25f);
    }
  for (const float sn : {-1.0f, 1.0f}) {
    const Vec3 p = centre + n * (sn * (wd - 0.15f));
    moving(part++, {p.x, now + 3.8f, p.z}, {2.0f * l, 0.3f, 0.3f}, kYellow, 0.25f);
    moving(part++, {p.x, now + 1.2f, p.z}, {2.0f * l, 0.2f, 0.2f}, kYellow, 0.25f);
  }
  for (const float sa : {-1.0f, 1.0f}) {
    const Vec3 p = centre + d * (sa * (l - 0.15f));
    moving(part++, {p.x, now + 3.8f, p.z}, {0.3f, 0.3f, 2.0f * wd}, kYellow, 0.25f);
    moving(part++, {p.x, now + 1.2f, p.z}, {0.2f, 0.2f, 2.0f * wd}, kYellow, 0.25f);
  }

  // Stop posts with their lamps, about 2 m from each stop towards the lift.
  const std::pair<float, bool> stops[2] = {{x2, false}, {x1, true}};
  for (const auto& [sx, rim] : stops) {
    // The floor of 0.001 avoids dividing by zero should a stop coincide with the lift.
    const float dx = lift.cx - sx, dz = lift.cz - z, len = std::max(std::hypot(dx, dz), 0.001f);
    const float px = sx + 2.0f * dx / len, pz = z + 2.0f * dz / len;
    const float ground = w.terrain.height(px, pz);
    DrawInstance post = record(kIdentityQuat, {px, ground + 1.3f, pz}, {0.2f, 2.6f, 0.2f}, kFrameColour, 0, box_mesh());
    set4(post.extra, 0.3f, ground, 1.0f, 0.0f);
    out.push_back(post);
    // Green needs the deck within 0.1 m of this stop and the lift walkable. The stops are 10 m
    // apart in height, so at most one lamp is green, and both are red on the way.
    const bool here = std::fabs(now - (rim ? h2 : h1)) < 0.1f && lift.walkable;
    DrawInstance lamp = record(kIdentityQuat, {px, ground + 2.8f, pz}, {1.0f, 1.0f, 1.0f}, here ? kGreen : kRed, 6,
                               sphere_mesh(320), base + (rim ? 17 : 16));
    set4(lamp.extra, 0.0f, ground, 1.4f, 0.0f);
    out.push_back(lamp);
  }
}

}  // namespace

// Appends to `out` without clearing it. The smaller of the two counts bounds the loop, as
// emit_lift reads both tables at k.
void emit_instances(const World& w, std::vector<DrawInstance>& out) {
  if (!w.canyon) return;
  for (std::size_t n = 0; n < w.canyon->bridges.size(); ++n) emit_bridge(w, n, out);
  emit_hideout(out);
  for (std::size_t k = 0; k < std::min(w.terrain.blocks.size(), kLifts.size()); ++k) emit_lift(w, k, out);
}

}  // namespace kor::canyon
