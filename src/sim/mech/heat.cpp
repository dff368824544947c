// Heat: what firing, dodging and kicking add, and its fall tick by tick. Only the
// player overheats; bots stop just short of it.
#include <algorithm>

#include "sim/fx/fx.h"
#include "sim/mech/mech_step.h"

namespace kor {

void Mech::add_heat(float amount, std::vector<WorldEvent>& events) {
  if (overheat_timer > 0.0f) return;
  if (!is_player) {
    heat = std::min(heat + amount, 0.95f);
    heat_hold = 0.0f;
    return;
  }
  if (legs == Legs::Strider || legs == Legs::StriderMk2) amount *= 1.2f;
  heat += amount;
  heat_hold = 0.0f;
  if (heat >= 1.0f) {
    heat = 1.0f;
    overheat_timer = 2.4f;
    events.push_back(WorldEvent::sound(19, pos.x, pos.y, pos.z));
    events.push_back(WorldEvent::notice(notice::kOverheat));
  }
}

void mech::cool_heat(Mech& m, float dt, float wade, fx::Fx& fx) {
  m.shock_timer = std::max(m.shock_timer - dt, 0.0f);
  if (!(m.overheat_timer > 0.0f)) {
    m.heat_hold += dt;
    const float rate = m.heat_hold <= 0.5f ? 0.1f : 0.3f;
    m.heat = std::max(m.heat - dt * rate * (1.0f + 1.5f * wade), 0.0f);
    return;
  }
  m.overheat_timer -= dt;
  // A full overheat leaves 0.45.
  m.heat = std::max(m.heat - dt * 0.55f / 2.4000001f, 0.0f);
  const Transform& torso = m.bones[1];
  const float s = m.size;
  const float r = fx::r(fx);
  if (m.shock_timer > 0.0f) {
    if (r < 0.3f) {
      const float u1 = fx::r(fx);
      const float u2 = fx::r(fx);
      const float u3 = fx::r(fx);
      const Vec3 at = apply(torso, Vec3{2.4f * u1 - 1.2f, 2.5f * u2 + 0.5f, 3.0f * u3 - 1.5f} * s);
      fx::emit_sparks(fx, at, 3, 0.5f);
    }
  } else if (r < 0.5f) {
    // Two vents on the back.
    const float x0 = fx::r(fx) < 0.5f ? -0.58f : 0.58f;
    fx::emit_steam(fx, apply(torso, Vec3{x0, 3.4f, -0.9f} * s));
  }
  if (m.overheat_timer <= 0.0f) {
    m.overheat_timer = 0.0f;
    m.heat_hold = 0.5f;
  }
}

}  // namespace kor
