// What a blast leaves on the ground: the crater (or the pits and rubble of a city),
// the sand window's dish, the desert's settling and refilling sand, shock and burn
// marks, and the buried wrecks it digs free. All of it is simulation state.
#include <cmath>
#include <limits>

#include "sim/maps/carve.h"
#include "sim/maps/desert.h"
#include "sim/common/math.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"

namespace kor::weapons {

void ground_burst(World& w, Vec3 p, float s, const BlastSite& site, bool ice_cracked) {
  const float a = std::sqrt(s);
  if (p.y > site.g0 + 2.5f) {
    if (site.h < 8.0f && w.lake) {
      const float m = 1.0f - site.h / 8.0f;
      if (w.sand) w.sand->crater(p.x, p.z, 1.6f * a, 0.25f * a * m);
      w.fx.scorch.put(p.x, p.z, (0.3f * (1.0f - m) + 1.0f) * 5.2f * a, 0.55f * m + 0.35f);
    }
    return;
  }
  if (!ice_cracked) {
    if (w.terrain.city) {
      w.pit_effects(p.x, p.z, s);
    } else if (w.desert) {
      w.terrain.crater_weighted(p.x, p.z, 2.8f * a, 0.8f * a, 0.12f, -std::numeric_limits<float>::infinity(),
                                [](float x, float z) { return carve::full(x, z); });
    } else {
      w.terrain.blast_crater(p.x, p.z, 2.6f * a, 0.75f * a);
    }
  }
  if (w.sand) w.sand->crater(p.x, p.z, 2.0f * a, 0.4f * a);
  if (w.desert) {
    desert::queue_settle(*w.desert, p.x, p.z, 7.0f * a, 3.0f);
    desert::queue_refill(*w.desert, p.x, p.z, 3.64f * a);
    uncover_wrecks(w, p.x, p.z, 4.0f * s, 2.5f * a + 4.5f);
  }
  w.fx.scorch.put(p.x, p.z, 5.2f * a, 1.0f);
  w.terrain.scorch(p.x, p.z, s);
}

void uncover_wrecks(World& w, float x, float z, float amount, float radius) {
  if (!w.desert) return;
  for (DesertProp& d : w.desert->props) {
    if (!(d.progress < 1.0f)) continue;
    const float dx = d.x - x, dz = d.z - z;
    if (!(std::sqrt(dx * dx + dz * dz) <= radius)) continue;
    d.progress = std::min(1.0f, d.progress + amount * 0.125f);
    for (int i = 0; i < 6; ++i) {
      const float t = fx::r(w.fx) * kTau;
      const float up = fx::r(w.fx);
      const float c = math::cos(t), sn = math::sin(t);
      fx::emit_kickup(w.fx, {d.x + 1.6f * c, d.y + 0.4f, d.z + 1.6f * sn}, {2.0f * c, 0.8f + 1.2f * up, 2.0f * sn},
                      0.9f, 0.5f);
    }
    if (d.progress >= 1.0f) {
      w.events.push_back(WorldEvent::notice(notice::kCacheDugFree));
      w.events.push_back(WorldEvent::sound(6, d.x, d.y + 0.4f, d.z, 1).put_f32(16, 0.8f).put_f32(20, 1.0f));
    }
  }
}

}  // namespace kor::weapons
