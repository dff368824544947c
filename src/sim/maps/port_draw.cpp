// The port's share of a frame's draw list: the prebuilt scenery, the standing
// stacks, the containers that exist as bodies (whole, or cut into plates around a
// tear and folded at their thirds, with flung doors when burst), flying scraps,
// the cranes' moving parts and the floodlight heads. Reads the record only.
#include <algorithm>
#include <cmath>

#include "sim/common/math.h"
#include "sim/maps/port.h"

namespace kor::port {
namespace {

constexpr Quat kIdentity{1.0f, 0.0f, 0.0f, 0.0f};

// The first four params fill extra and the last four fill place. In this file the leading number
// is 0 for a stack, 1 for a whole container, 9 for a cut plate, 8 for a cable, 5 for a lamp head
// and 4 for other plain parts.
DrawInstance box(Quat rot, std::array<float, 8> params, std::int32_t id, Vec3 pos, Vec3 scale, Vec3 colour) {
  DrawInstance d;
  put_rot(d, rot);
  std::copy(params.begin(), params.begin() + 4, d.extra);
  std::copy(params.begin() + 4, params.end(), d.place);
  d.id = id;
  put3(d.pos, pos);
  put3(d.scale, scale);
  put3(d.color, colour);
  d.mesh = MeshKey::of(MeshTag::UnitBox);
  d.material = kPortStyle;
  return d;
}

std::int32_t id_of(std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); }

// The shortest turn of `from` onto the unit vector `to`.
Quat turn(Vec3 from, Vec3 to, Vec3 half_turn_axis) {
  const float d = glm::dot(from, to);
  if (d > 0.99999976f) return kIdentity;
  // For opposite vectors the cross product vanishes and gives no axis, so the caller supplies one;
  // it must be a unit vector at right angles to `from`.
  if (d < -0.99999976f) return Quat(0.0f, half_turn_axis.x, half_turn_axis.y, half_turn_axis.z);
  const Vec3 c = glm::cross(from, to);
  // Adding 1 to the cosine yields the half-angle quaternion without trigonometry: at right angles
  // d is 0, and (1, c) normalised is a quarter turn.
  return glm::normalize(Quat(1.0f + d, c.x, c.y, c.z));
}

struct Piece {
  Vec3 lo{0.0f}, hi{0.0f};
  bool hinged = false;
  Vec3 hinge{0.0f};
  Quat rot = kIdentity;
};

void face_slab(int a, int b, float lo_a, float hi_a, float lo_b, float hi_b, Vec3 lo, Vec3 hi, std::vector<Piece>& out) {
  // Slivers of 0.02 or less are dropped, as are inverted ranges, which arise when the window
  // around a hole reaches the plate's edge.
  if (!(hi_a - lo_a > 0.02f) || !(hi_b - lo_b > 0.02f)) return;
  Piece p{lo, hi};
  p.lo[a] = lo_a;
  p.hi[a] = hi_a;
  p.lo[b] = lo_b;
  p.hi[b] = hi_b;
  out.push_back(p);
}

// Plates of the six faces, the breached one tiled around its hole.
std::vector<Piece> cut(const PortObject& o, float hx, float hh, float hz, float door) {
  std::vector<Piece> out;
  // All pieces are laid out in the container's own frame, centred on its middle; emit_object moves
  // them into the world.
  const Vec3 lo{-hx, -hh, -hz}, hi{hx, hh, hz};
  const float id = static_cast<float>(o.id);
  for (int axis = 0; axis < 3; ++axis) {
    for (const float sigma : {-1.0f, 1.0f}) {
      // The door end of a burst container is left open because emit_object hangs the two leaves
      // there.
      if (o.burst && axis == 0 && sigma == door) continue;
      Vec3 plo = lo, phi = hi;
      if (sigma > 0.0f)
        plo[axis] = hi[axis] - 0.05f;
      else
        phi[axis] = lo[axis] + 0.05f;
      if (!(o.breach && sigma * o.breach->normal[axis] > 0.5f)) {
        out.push_back({plo, phi});
        continue;
      }
      // The two axes lying in the face: z and y for an x face, x and z for a y face, x and y for a
      // z face.
      const int u = axis == 0 ? 2 : 0, v = axis == 1 ? 2 : 1;
      const float bu = o.breach->centre[u], bv = o.breach->centre[v], r = o.breach->radius;
      // The window around the hole is its radius plus 0.8 on each side, clipped to the plate. Only
      // this window is tiled; four plain slabs cover the rest without overlapping.
      const float U0 = std::max(bu - (r + 0.8f), plo[u]), U1 = std::min(bu + (r + 0.8f), phi[u]);
      const float V0 = std::max(bv - (r + 0.8f), plo[v]), V1 = std::min(bv + (r + 0.8f), phi[v]);
      face_slab(u, v, plo[u], U0, plo[v], phi[v], plo, phi, out);
      face_slab(u, v, U1, phi[u], plo[v], phi[v], plo, phi, out);
      face_slab(u, v, U0, U1, plo[v], V0, plo, phi, out);
      face_slab(u, v, U0, U1, V1, phi[v], plo, phi, out);
      // Tiles are at most 0.5 wide: a window of 2.6 gives 6 tiles of about 0.43. The minimum of 1
      // avoids a division by zero when clipping leaves no width.
      const int nu = std::max(static_cast<int>(std::ceil(2.0f * (U1 - U0))), 1);
      const int nv = std::max(static_cast<int>(std::ceil(2.0f * (V1 - V0))), 1);
      const float du = (U1 - U0) / static_cast<float>(nu), dv = (V1 - V0) / static_cast<float>(nv);
      Vec3 n{0.0f};
      n[axis] = sigma;
      // Neighbouring flat tiles in a row are joined into one slab, which saves pieces, as
      // emit_object draws no more than 64.
      for (int m = 0; m < nv; ++m) {
        float run = 0.0f;
        bool running = false;
        const float v0 = V0 + static_cast<float>(m) * dv;
        const auto close = [&](float end) {
          if (running) face_slab(u, v, run, end, v0, v0 + dv, plo, phi, out);
          running = false;
        };
        for (int j = 0; j < nu; ++j) {
          const float u0 = U0 + static_cast<float>(j) * du;
          const float tu = u0 + du * 0.5f, tv = v0 + dv * 0.5f;
          const float delta = math::hypot(tu - bu, tv - bv);
          // The hole's radius varies from tile to tile, which makes its edge ragged. The variation
          // is worked out from the tile, hue and id, so no random generator is touched while
          // drawing.
          const float rt = (0.7f + 0.6f * sh((3.7f * static_cast<float>(j) + o.hue) * 127.1f +
                                             (id + static_cast<float>(m)) * 311.7f)) * r;
          // With rt at 1, a tile 1.9 from the centre stays flat, one at 1.4 is bent and one at 0.8
          // is missing.
          if (delta >= rt + 0.75f) {
            if (!running) {
              run = u0;
              running = true;
            }
            continue;
          }
          close(u0);
          if (delta < rt) continue;
          Vec3 e{0.0f};
          e[u] = tu - bu;
          e[v] = tv - bv;
          const float el = glm::length(e);
          e = el > 0.0f ? e / el : Vec3{0.0f};
          Piece p{plo, phi};
          p.lo[u] = u0;
          p.hi[u] = u0 + du;
          p.lo[v] = v0;
          p.hi[v] = v0 + dv;
          Vec3 t = (p.lo + p.hi) * 0.5f;
          p.hinged = true;
          // The hinge sits on the tile's side away from the hole, so the torn side is the one that
          // moves.
          p.hinge = t + e * (std::abs(e[u]) * du + std::abs(e[v]) * dv) / 2.0f;
          // The bend is strongest at the hole's edge and fades to nothing 0.75 further out. With
          // this sign about e x n, the torn side turns outwards.
          const float angle = -1.1f * (1.0f - (delta - rt) / 0.75f) *
                              (0.6f + 0.6f * sh((1.3f * static_cast<float>(j) + o.hue) * 311.7f +
                                                (id + static_cast<float>(m)) * 127.1f));
          const Vec3 ax = glm::cross(e, n);
          const float al = glm::length(ax);
          p.rot = al > 0.0f ? glm::angleAxis(angle, ax / al) : kIdentity;
          out.push_back(p);
        }
        close(U1);
      }
    }
  }
  // Flat plates are split where the end thirds begin, so that fold can turn each piece as a rigid
  // whole. A full-length plate becomes three; hinged tiles stay whole.
  if (glm::dot(o.bend, o.bend) >= 1e-6f) {
    for (const float plane : {-hx / 3.0f, hx / 3.0f}) {
      std::vector<Piece> split;
      for (const Piece& p : out) {
        if (!p.hinged && p.lo.x < plane - 0.01f && p.hi.x > plane + 0.01f) {
          Piece a = p, b = p;
          a.hi.x = plane;
          b.lo.x = plane;
          split.push_back(a);
          split.push_back(b);
        } else {
          split.push_back(p);
        }
      }
      out = std::move(split);
    }
  }
  return out;
}

// The fold of the end thirds: the turn and its pivot for a point at x.
std::optional<std::pair<Quat, Vec3>> fold(const PortObject& o, float x, float hx, float hh, float hz) {
  const float angle = glm::length(o.bend);
  // The middle third never turns. The negated tests also turn away a NaN.
  if (!(angle >= 1e-4f) || !(std::abs(x) > hx / 3.0f)) return std::nullopt;
  const Vec3 k = o.bend / angle;
  const float s = x >= 0.0f ? 1.0f : -1.0f;
  // This is how far the container's cross-section reaches towards the bend, which puts the pivot
  // on that side. A bend along +z pivots at z = hz, and both ends swing towards +z.
  const float w = std::abs(k.y) * hh + std::abs(k.z) * hz;
  const Vec3 axis = s * Vec3{0.0f, -k.z, k.y};
  const float al = glm::length(axis);
  if (!(al > 0.0f)) return std::nullopt;
  return std::pair{glm::angleAxis(angle, axis / al), Vec3{s * hx / 3.0f, w * k.y, w * k.z}};
}

void emit_object(const PortObject& o, std::vector<DrawInstance>& out) {
  const Box3 b = object_box(o);
  const Quat Q = o.rotation;
  const Vec3 c = b.centre;
  const float hx = o.half.x, hh = b.half.y, hz = o.half.z;
  const float temp = 0.55f * o.heat + 0.11f;
  // The side is worked out from hue and level, not stored. The same value must go to cut and to
  // the leaves below, or the doors would hang on a closed end.
  const float door = hash12(o.hue, static_cast<float>(o.level)) > 0.5f ? 1.0f : -1.0f;
  if (!o.breach && glm::dot(o.bend, o.bend) < 1e-6f) {
    out.push_back(box(Q, {1.0f, o.hue, 1.0f, temp, static_cast<float>(o.level), o.crush, o.wear, o.burst ? 1.0f : 0.0f},
                      id_of(910000000ull + o.id), c, {2.0f * hx, 2.0f * hh, 2.0f * hz}, Vec3{1.0f}));
  } else {
    const std::vector<Piece> pieces = cut(o, hx, hh, hz, door);
    // The cap of 64 matches the 64 ids set aside for each object, so plates of neighbouring
    // objects cannot share an id.
    for (std::size_t n = 0; n < pieces.size() && n < 64; ++n) {
      const Piece& pc = pieces[n];
      Vec3 p = (pc.lo + pc.hi) * 0.5f;
      const Vec3 size = pc.hi - pc.lo;
      Quat R = kIdentity;
      // The order matters: the tile turns on its hinge, then the fold turns the result, and the
      // container's rotation comes last.
      if (pc.hinged) {
        p = pc.hinge + pc.rot * (p - pc.hinge);
        R = pc.rot;
      }
      if (const auto f = fold(o, p.x, hx, hh, hz)) {
        p = f->second + f->first * (p - f->second);
        R = f->first * R;
      }
      // Level and wear share one number: level 2 with wear 0.5 is sent as 2.5, and the 0.99 cap
      // stops wear from spilling into the level. The y offset is scaled from the drawn height back
      // to half.y.
      out.push_back(box(Q * R,
                        {9.0f, o.hue, 2.0f * hx, temp, static_cast<float>(o.level) + std::min(o.wear, 0.99f),
                         pc.lo.x + hx, (pc.lo.y + hh) * o.half.y / std::max(hh, 0.01f), pc.lo.z + hz},
                        id_of(930000000ull + 64ull * o.id + n), c + Q * p, size, Vec3{1.0f}));
    }
  }
  if (!o.burst) return;
  const Vec3 colour = 0.8f * livery(o.hue, o.level) * (0.85f + 0.3f * hash12(o.hue, 3.1f * static_cast<float>(o.level)));
  const float phi = (1.75f + 0.8f * sh(static_cast<float>(o.id) * 311.7f + o.hue * 127.1f)) * door;
  for (int i = 0; i < 2; ++i) {
    const float sigma = i == 0 ? -1.0f : 1.0f;
    const Quat Ry = glm::angleAxis(-sigma * phi, Vec3{0.0f, 1.0f, 0.0f});
    const Vec3 hinge{door * (hx + 0.03f), 0.0f, sigma * hz};
    // Each leaf is hz wide, so its centre lies hz / 2 from its hinge; unturned, the two would meet
    // in the middle of the end.
    Vec3 centre = hinge + (hz / 2.0f) * (Ry * Vec3{0.0f, 0.0f, -sigma});
    Quat R = Ry;
    if (const auto f = fold(o, centre.x, hx, hh, hz)) {
      centre = f->second + f->first * (centre - f->second);
      R = f->first * Ry;
    }
    out.push_back(box(Q * R, {4.0f, 0.0f, 0.0f, temp, 0.0f, 0.0f, 0.0f, 0.0f},
                      id_of(910500000ull + 2ull * o.id + static_cast<std::uint64_t>(i)), c + Q * centre,
                      {0.06f, 2.0f * hh - 0.1f, hz}, colour));
  }
}

void emit_crane(const Crane& c, std::size_t i, std::vector<DrawInstance>& out) {
  out.push_back(box(kIdentity, {4.0f, c.load_hue, 3.0f, 0.22f * std::min(1.0f - c.health / 88.0f, 1.0f) + 0.25f, 0, 0, 0, 0},
                    0, {c.hook.x, c.hook.y + 1.2f, c.hook.z}, {6.0f, 2.4f, 5.2f}, 0.8f * c.tint));
  // The trolley above is drawn even after the load has gone; cables, frame and container are not.
  if (!c.holding) return;
  const auto [G, T] = load_pose(c);
  const Vec3 S = G + T * Vec3{0.0f, 1.645f, 0.0f};
  // Eight ids are set aside per crane: 1 to 4 for the cables, 5 for the frame and 6 for the
  // container.
  const std::uint64_t base = 920000000ull + 8ull * i;
  static constexpr float kCorners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
  for (std::uint64_t k = 0; k < 4; ++k) {
    const float p0 = kCorners[k][0], p1 = kCorners[k][1];
    const Vec3 top{c.hook.x + 1.6f * p0, c.hook.y, c.hook.z + 0.9f * p1};
    // The upper ends stay fixed to the trolley while the lower ones turn with the load, so the
    // cables follow its swing.
    const Vec3 corner = S + T * Vec3{4.5f * p0, 0.0f, 0.9f * p1};
    const Vec3 d = corner - top;
    const float len = std::max(glm::length(d), 0.001f);
    out.push_back(box(turn({0.0f, 1.0f, 0.0f}, d / len, {0.0f, 0.0f, 1.0f}), {8.0f, 0, 0, 0.1f, 0, 0, 0, 0},
                      id_of(base + k + 1), (top + corner) * 0.5f, {0.09f, len, 0.09f}, {0.2f, 0.2f, 0.2f}));
  }
  out.push_back(box(T, {4.0f, 0, 0, 0.2f, 0, 0, 0, 0}, id_of(base + 5), S, {12.49f, 0.55f, 2.64f}, {0.6f, 0.45f, 0.06f}));
  out.push_back(box(T, {1.0f, c.load_hue, 1.0f, 0.11f, 2.0f, 0, 0, 0}, id_of(base + 6), G, {12.19f, 2.59f, 2.44f},
                    Vec3{1.0f}));
}

}  // namespace

void emit_instances(const Port& p, std::vector<DrawInstance>& out) {
  out.insert(out.end(), p.props.begin(), p.props.end());
  for (const Stack& s : p.stacks) {
    if (!s.standing) continue;
    // A stack's x, y and z mark its low corner, hence the added halves. Health of 30 out of 60
    // sends 0.5 as damage.
    out.push_back(box(kIdentity,
                      {0.0f, s.hue, static_cast<float>(s.levels), 0.55f * s.heat + 0.1f,
                       std::max(1.0f - s.health[0] / 60.0f, 0.0f), std::min(s.strain, 1.0f), 0.0f, 0.0f},
                      0, {s.x + s.length / 2.0f, s.y + s.height / 2.0f, s.z + s.width / 2.0f},
                      {s.length, s.height, s.width}, Vec3{1.0f}));
  }
  for (const PortObject& o : p.objects) emit_object(o, out);
  for (const DebrisPiece& d : p.debris)
    out.push_back(box(d.rotation, {4.0f, 0, 0, 0.85f * d.smoke + 0.11f, 0, 0, 0, 0}, id_of(940000000ull + d.seed), d.pos,
                      d.size, d.colour));
  for (std::size_t i = 0; i < p.cranes.size(); ++i) emit_crane(p.cranes[i], i, out);
  static constexpr Vec3 kAims[4] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Lamp& l : p.lamps) {
    for (int k = 0; k < 4; ++k) {
      const Vec3 D = kAims[k];
      // Each head looks outwards and about 50 degrees below the horizontal.
      const Vec3 a = glm::normalize(Vec3{0.64f * D.x, -0.77f, 0.64f * D.z});
      const float seed = (!l.on && k != 2) ? 1.0f : 0.0f;
      out.push_back(box(turn({0.0f, -1.0f, 0.0f}, a, {0.0f, 0.0f, 1.0f}),
                        {5.0f, seed, l.level, 0.1f * l.afterglow + 0.22f, 0, 0, 0, 0}, 0,
                        l.pos + 1.55f * D + Vec3{0.0f, 0.35f, 0.0f}, {1.15f, 0.38f, 0.85f}, l.colour));
    }
  }
}

}  // namespace kor::port
