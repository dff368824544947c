// The common push of stomps, kicks and blasts, and the count of lost legs.
#include <algorithm>

#include "sim/mech/mech.h"

namespace kor {

// Pushes the mech sideways, kicks the body springs and breaks off a running dodge or kick.
void Mech::shove(Vec3 dir, float amount, float stun, float tilt) {
  const Vec3 push = dir * amount;
  vel.x += push.x;
  vel.z += push.z;
  const Vec3 local = unyaw(push, legs_yaw);
  body_spin[0] += 0.12f * local.z;
  body_spin[1] -= 0.12f * local.x;
  body_height_vel -= 0.15f * length(push);
  dodge_time = dodge_burn = 0.0f;
  if (kick_phase != 2) {
    kick_phase = 2;
    // The kicking foot is set down where it is drawn, but no higher than where the kick began.
    Foot& f = feet[kick_leg == 1 ? 1 : 0];
    f.swinging = false;
    f.planted = Vec3{f.drawn.x, std::min(f.drawn.y, kick_from.y), f.drawn.z};
    f.drawn = f.planted;
  }
  // A weaker stun does not shorten a stronger one still running. The length is kept above zero.
  if (stun_timer <= stun) {
    stun_timer = stun;
    stun_length = std::max(stun, 0.001f);
  }
  // Uses dir without amount, so the lean depends on tilt.
  const Vec3 d = unyaw(dir, legs_yaw);
  shove_lean = {d.z * tilt, -d.x * tilt};
  body_spin[0] += 5.0f * shove_lean[0];
  body_spin[1] += 5.0f * shove_lean[1];
  body_height_vel -= 4.0f * tilt + 1.0f;
}

int Mech::legs_lost() const {
  return (part_health[2] <= 0.0f ? 1 : 0) + (part_health[3] <= 0.0f ? 1 : 0);
}

}  // namespace kor
