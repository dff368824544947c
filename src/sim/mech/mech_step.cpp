// The mech step's order of stages.
#include "sim/mech/mech_step.h"

#include "sim/mech/weapon_fire.h"

namespace kor {

void mech::fill_proxies(std::span<const Mech> mechs, std::vector<MechProxy>& out) {
  out.clear();
  for (const Mech& m : mechs) {
    if (!m.alive || m.kind == BotKind::Spotter) continue;
    MechProxy p;
    p.id = m.id;
    p.pos = m.pos;
    p.size = m.size;
    const bool walker = m.fall == MechFall::Standing && m.kind != BotKind::Tether;
    const Vec3 fwd{math::sin(m.legs_yaw), 0.0f, math::cos(m.legs_yaw)};
    for (std::size_t i = 0; i < 2; ++i) {
      const Foot& f = m.feet[i];
      if (!walker || f.swinging || !(m.part_health[2 + i] > 0.0f)) continue;
      p.feet[i].present = 1;
      p.feet[i].point = f.drawn + fwd * (0.35f * m.size);
    }
    out.push_back(p);
  }
}

void mech::step(Mech& m, float dt, const MechControl& input, MechStepContext& ctx) {
  m.prev_bones = m.bones;
  m.landed_feet = 0;
  if (!m.alive) {
    m.dead_time += dt;
    return;
  }
  // The bodies of the spotter, the tether and the legged walker join here.
  if (m.kind == BotKind::Spotter || m.kind == BotKind::Tether || m.fall != MechFall::Standing) return;
  mech::fire_weapons(m, dt, input, ctx);
}

}  // namespace kor
