// The loose-body record of a wreck piece, the proxy sets of standing mechs and the
// lookups of pieces by id.
#include <algorithm>
#include <cmath>

#include "sim/destruction/wreck.h"

namespace kor {
namespace wreck {

// Derives size, mass and density from the shapes and the physics body; burn and fire values are
// left for the caller to set.
WreckPiece WreckPiece::create(std::int32_t id, std::vector<WreckShape> shapes, BodyHandle body,
                              const Physics& physics, const PiecePaint& paint) {
  const Body& b = physics.body(body);
  WreckPiece p;
  float radius = 0.3f;
  float volume = 0.0f;
  for (const WreckShape& s : shapes) {
    const Vec3 h = half_extents(s.shape) * s.scale;
    // The radius reaches from the piece's origin to a shape's centre plus 0.7 of its half
    // diagonal, so it is an estimate that box corners can stick out of.
    radius = std::max(radius, length(s.pos) + 0.7f * length(h));
    // Each shape counts as 60% of its bounding box: half extents of 0.5 give 8 * 0.125 * 0.6 =
    // 0.6.
    volume += 8.0f * h.x * h.y * h.z * 0.6f;
  }
  volume = std::max(volume, 0.05f);
  p.rot = b.pose.rotation;
  p.shapes = std::move(shapes);
  p.body = body;
  p.paint = paint;
  p.id = id;
  p.pos = b.pose.translation;
  // An inverse mass of zero means an immovable body; it is recorded as mass 0, and its density
  // then clamps to 0.3.
  p.mass = b.mass_props.inv_mass == 0.0f ? 0.0f : 1.0f / b.mass_props.inv_mass;
  p.radius = radius;
  p.density = std::clamp(p.mass / volume, 0.3f, 8.0f);
  return p;
}

void follow_pose(MechPieceSet& set, const Mech& mech, Physics& physics) {
  for (std::size_t i = 0; i < kPieceCount; ++i) {
    if (!set.pieces[i]) continue;
    const Transform& bone = mech.bones[kPieces[i].bones[0]];
    const Pose pose{bone.pos, bone.rot};
    BodyMut b = physics.body_mut(set.pieces[i]->body);
    // A body more than 6 away is placed at the bone directly, since a kinematic target that far
    // off would sweep it through the world at great speed.
    if (length(b->pose.translation - bone.pos) > 6.0f) {
      if (!(b->pose == pose)) {
        b->set_pose(pose);
        b->wake_up();
      }
    } else if (b->is_kinematic()) {
      b->set_next_kinematic_pose(pose);
    }
  }
}

}  // namespace wreck

namespace bodies {

void remove_queued(wreck::MechPieceSet set, Physics& physics) {
  for (std::optional<wreck::PieceBody>& p : set.pieces)
    if (p) physics.remove_body(p->body);
}

std::optional<std::size_t> piece_index(const std::vector<wreck::WreckPiece>& pieces, std::int32_t id) {
  for (std::size_t i = 0; i < pieces.size(); ++i)
    if (pieces[i].id == id) return i;
  return std::nullopt;
}

// Bodies are removed first because the records about to be erased hold their handles.
void remove_pieces(std::vector<wreck::WreckPiece>& pieces, std::int32_t id, Physics& physics) {
  for (const wreck::WreckPiece& p : pieces)
    if (p.id == id) physics.remove_body(p.body);
  std::erase_if(pieces, [id](const wreck::WreckPiece& p) { return p.id == id; });
}

}  // namespace bodies
}  // namespace kor
