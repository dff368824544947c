// The draw records of destruction: the pieces of falling chunks and of cracked panels with
// their crack marks, and the shapes of wreck pieces. Read-only passes over the world; each
// record names a shared mesh by its key.
#include <cmath>

#include <fmt/core.h>

#include "sim/destruction/collapse.h"
#include "sim/core/world.h"
#include "sim/destruction/wreck.h"

namespace kor {
namespace {

// Fills what falling and hanging pieces have in common. Position, and for falling pieces rotation
// and id, are left to the caller.
DrawInstance building_piece(const City& c, std::uint32_t b, const fracture::Piece& p) {
  // Both arrays are indexed by building below, so the index has to fit both.
  if (b >= c.shapes.size() || b >= c.walls.first_panel.size())
    panic(fmt::format("index out of bounds: building {} of {}", b, c.shapes.size()));
  const BuildingShape& s = c.shapes[b];
  DrawInstance d;
  d.extra[0] = s.variation;
  d.extra[1] = s.max.z - s.min.z;
  d.extra[2] = static_cast<float>(s.floors);
  d.extra[3] = static_cast<float>(c.walls.first_panel[b]);
  d.place[0] = p.min.x - s.min.x;
  d.place[1] = p.min.y - s.min.y;
  d.place[2] = p.min.z - s.min.z;
  d.place[3] = s.max.x - s.min.x;
  put3(d.scale, p.max - p.min);
  put3(d.color, s.color);
  d.mesh.tag = static_cast<std::uint8_t>(MeshTag::Piece);
  d.mesh.a = p.axis;
  d.mesh.b = p.kind;
  d.mesh.c = p.piece;
  d.material = 18;
  return d;
}

// Eases from 0 to 1 with flat ends; t must already be clamped to that range, as both callers do.
float smooth(float t) { return t * t * (3.0f - 2.0f * t); }

// The shade of a shape: charred near the fire point as the burn spreads, else worn.
float tone(const wreck::WreckPiece& w, const wreck::WreckShape& s) {
  if (!w.fire_point) return w.wear;
  const float d = length(s.pos - *w.fire_point);
  // The burn front starts 0.4 m from the fire point and moves outwards with fire_age.
  const float reach = 5.5f * w.fire_age + 0.4f;
  const float a = std::clamp((d - 1.2f) / 2.6f, 0.0f, 1.0f);
  const float c = std::clamp((reach - d) / 1.4f, 0.0f, 1.0f);
  // Ahead of the front the value is 0.12. Well behind it, it is 0.98 within 1.2 m of the fire
  // point and falls to 0.49 from 3.8 m on.
  return 0.12f + smooth(c) * ((1.0f - 0.5f * smooth(a)) * 0.98f - 0.12f);
}

float nearest(float x) { return std::round(x); }  // halves away from zero

}  // namespace

namespace collapse {

void draw_instances(const World& w, std::vector<DrawInstance>& out) {
  if (!w.terrain.city) return;
  const City& c = *w.terrain.city;
  for (const CollapseChunk& ch : w.chunks.collapse_chunks) {
    for (std::size_t i = 0; i < ch.pieces.size(); ++i) {
      const fracture::Piece& p = ch.pieces[i];
      DrawInstance d = building_piece(c, ch.building, p);
      put_rot(d, ch.rotation);
      d.id = draw_id::collapse_piece(static_cast<std::int32_t>(ch.id), static_cast<std::uint32_t>(i));
      // The piece's box is in the building's unmoved coordinates, so its centre is taken relative
      // to the chunk's centre, turned, and then moved to where the chunk is now.
      put3(d.pos, ch.position + rotate(ch.rotation, (p.min + p.max) * 0.5f - ch.centre));
      out.push_back(d);
    }
  }
  for (const HangingPiece& h : w.chunks.hanging_pieces) {
    DrawInstance d = building_piece(c, h.building, h.piece);
    // A hanging piece has not moved, so the centre of its box is already its place in the world.
    put3(d.pos, (h.piece.min + h.piece.max) * 0.5f);
    out.push_back(d);
    for (const CrackMark& m : h.marks) {
      DrawInstance k;
      put_rot(k, m.rotation);
      put3(k.pos, m.pos);
      // A mark is a thin bar, stretched to its size along its own z axis.
      put3(k.scale, {0.028f, 0.028f, m.size});
      put3(k.color, {0.09f, 0.05f, 0.03f});
      k.mesh.tag = static_cast<std::uint8_t>(MeshTag::UnitBox);
      k.material = 19;
      out.push_back(k);
    }
  }
}

}  // namespace collapse

namespace wreck {

// Folds a direction onto a square (octahedral mapping) so that it fits one float. The floor on the
// sum keeps a zero normal from dividing by zero.
float pack_normal(Vec3 n) {
  const float l1 = std::max(std::fabs(n.x) + std::fabs(n.y) + std::fabs(n.z), 1e-6f);
  float u = n.x / l1, v = n.y / l1;
  // Directions with negative z are folded into the corners of the square, which the upper half
  // leaves free.
  if (n.z < 0.0f) {
    const float fu = (1.0f - std::fabs(v)) * (u < 0.0f ? -1.0f : 1.0f);
    const float fv = (1.0f - std::fabs(u)) * (v < 0.0f ? -1.0f : 1.0f);
    u = fu;
    v = fv;
  }
  const float pu = std::clamp(u / 2.0f + 0.5f, 0.0f, 1.0f);
  const float pv = std::clamp(v / 2.0f + 0.5f, 0.0f, 1.0f);
  // Two numbers from 0 to 2047 share the float. The largest result, 4194303, is below 2^24 and
  // therefore exact. The normal (0, 0, 1) gives 1024 twice, or 2098176.
  return 2048.0f * nearest(2047.0f * pu) + nearest(2047.0f * pv);
}

void draw_instances(const std::vector<WreckPiece>& pieces, std::vector<DrawInstance>& out) {
  for (const WreckPiece& w : pieces) {
    for (std::size_t k = 0; k < w.shapes.size(); ++k) {
      const WreckShape& s = w.shapes[k];
      // k still counts absent shapes, so the ids of the others do not shift when one is lost.
      if (!s.present) continue;
      DrawInstance d;
      put_rot(d, qmul(w.rot, s.rot));
      d.extra[0] = tone(w, s);
      d.extra[1] = -100.0f;
      if (s.is_cut()) {
        // Heat is carried in the same slot as the plain -100: a heat of 0.5 gives -105.
        d.extra[1] = -100.0f - 10.0f * std::clamp(w.heat, 0.0f, 1.0f);
        // The first cut takes up the four place values, so the second has to fit its normal into
        // one float to leave room for its offset.
        d.extra[2] = pack_normal(s.cuts[1].normal);
        d.extra[3] = s.cuts[1].offset;
        d.place[0] = s.cuts[0].normal.x;
        d.place[1] = s.cuts[0].normal.y;
        d.place[2] = s.cuts[0].normal.z;
        d.place[3] = s.cuts[0].offset;
      }
      d.id = draw_id::wreck_piece(w.id, static_cast<std::int32_t>(k));
      put3(d.pos, w.pos + rotate(w.rot, s.pos));
      put3(d.scale, s.scale);
      put3(d.color, s.part_type == 3 ? w.paint[1] : w.paint[0]);
      d.mesh = s.shape;
      d.material = s.part_type;
      out.push_back(d);
    }
  }
}

}  // namespace wreck
}  // namespace kor
