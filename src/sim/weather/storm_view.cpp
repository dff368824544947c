/*
 * Reads the weather front for the renderer and the HUD, and sets fronts going. The two readers
 * leave the world unchanged and sample density at a position and time, while the starter writes
 * the front's fields directly. It places the front from the player's axis position, so it needs at
 * least one mech.
 */
#include "sim/weather/storm_view.h"

#include <algorithm>

#include "sim/core/world.h"

namespace kor::desert {

StormView storm_render_params(const World& w, float time, Vec3 camera) {
  StormView v;
  const StormFront* front = w.weather_front();
  if (!front) return v;
  if (w.desert) {
    const std::vector<DesertBasin>& basins = w.desert->basins;
    for (std::size_t k = 0; k < v.spots.size() && k < basins.size(); ++k)
      v.spots[k] = {basins[k].x, basins[k].z, basins[k].radius, basins[k].phase};
  } else if (w.ice && !w.mechs.empty()) {
    v.spots = ice::breaking_floes_near(*w.ice, w.player().pos.x, w.player().pos.z);
  }
  if (front->active()) {
    v.state = StormView::kActive;
    v.lead = front->lead_at(time);
    v.trail = v.lead - front->band_width;
  } else {
    v.state = StormView::kInactive;
  }
  // Density is sampled for an inactive front too; lead and trail then keep their zeros.
  v.camera_density = front->density_at(camera.x, camera.z, time);
  if (!w.mechs.empty()) v.player_density = front->density_at(w.player().pos.x, w.player().pos.z, time);
  return v;
}

bool storm_hud_state(const World& w) {
  if (!w.desert || !w.desert->storm.active() || w.mechs.size() < 2) return false;
  const Mech& player = w.player();
  // The negated test also turns away a NaN density, and exactly 0.1 counts as outside.
  if (!player.alive || !(w.desert->storm.density_at(player.pos.x, player.pos.z, static_cast<float>(w.time)) > 0.1f))
    return false;
  bool hunted = false;
  for (std::size_t i = 1; i < w.mechs.size(); ++i) {
    const Mech& m = w.mechs[i];
    if (!m.alive || !m.role) continue;
    if (m.role->sees) return false;
    hunted = true;
  }
  // With no living bot that has a role, the answer is false.
  return hunted;
}

void start_storm(World& w, float lead_seconds, float band_width) {
  if (w.mechs.empty()) return;
  const Vec3 p = w.player().pos;
  auto start = [&](StormFront& f) {
    f.flags |= 1u;
    f.start_time = static_cast<float>(w.time);
    // Zero lead_seconds gives the player's own axis position; more sets it further back.
    f.offset = StormFront::axis_position(p.x, p.z) - StormFront::kSpeed * lead_seconds;
    f.band_width = band_width;
    f.wave = w.wave;
  };
  if (w.desert) start(w.desert->storm);
  if (w.ice) start(w.ice->front);
}

}  // namespace kor::desert
