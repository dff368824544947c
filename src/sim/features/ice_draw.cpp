// The floating ice pieces as the frame draws them.
#include "sim/common/math.h"
#include "sim/features/ice.h"

namespace kor::ice {

// Appends one box instance per ice piece to the caller's list; loose pieces bob and rock on sines
// of the time, offset by their own spin, while frozen ones keep their stored pose.
void piece_instances(const Ice& ice, float t, std::vector<DrawInstance>& out) {
  const std::size_t first = out.size();
  default_transforms(ice.pieces.size(), out);
  for (std::size_t k = 0; k < ice.pieces.size(); ++k) {
    const IcePiece& q = ice.pieces[k];
    Quat rot = q.rotation;
    Vec3 pos = q.position;
    if (!q.frozen) {
      const float s = q.spin;
      pos.y += 0.035f * math::sin(1.3f * t + s);
      const Quat tilt = qmul(pitch_quat(0.03f * math::sin(1.7f * s + 1.1f * t)), roll_quat(0.03f * math::cos(s + 0.9f * t)));
      rot = qmul(tilt, q.rotation);
    }
    // The list may already hold other instances, so piece k sits k places after the old end.
    DrawInstance& d = out[first + k];
    put_rot(d, rot);
    d.extra[1] = -100.0f;
    d.extra[2] = 1.0f;
    d.id = draw_id::ice_piece(q.id);
    put3(d.pos, pos);
    put3(d.scale, {q.length, q.height, q.width});
    put3(d.color, {0.36f, 0.46f, 0.54f});
    d.mesh = MeshKey::of(MeshTag::Box);
    d.mesh.d0 = d.mesh.d1 = d.mesh.d2 = 1000;
    d.material = 24;
  }
}

}  // namespace kor::ice
