#include "sim/mech/jet_shift.h"

#include "sim/core/world.h"

namespace kor::jet {

void shift_mech(World& w, std::size_t index, float dy, Vec3 velocity) {
  Mech& m = w.mechs.at(index);
  if (w.jet_option != 0) {
    w.terrain.roof_ground = w.terrain.city && !w.terrain.city->is_static;
    m.jets = m.is_player;
  } else {
    w.terrain.roof_ground = false;
    m.jets = false;
  }
  m.pos.y += dy;
  m.body_height += dy;
  for (Foot& f : m.feet) {
    f.planted.y += dy;
    f.drawn.y += dy;
    f.swinging = false;
  }
  m.vel = velocity;
  m.airborne = true;
  m.jump_vel = 0.0f;
  m.apex = m.pos.y;
  m.pose_standard();
  // No blend from the old height on the first drawn frame.
  m.prev_bones = m.bones;
}

}  // namespace kor::jet
