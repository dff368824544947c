/*
 * Turns the lamps into plain light tuples in two steps: one pass drops the dark lamps and puts the
 * squared distance in front as a sort key, then the nearest `count` are kept and the key is
 * stripped.
 */
#include "sim/maps/port_lights.h"

#include <algorithm>
#include <cmath>

namespace kor::world {

std::vector<LightEntry> event_light_entries(std::span<const Lamp> lamps, Vec3 camera) {
  std::vector<LightEntry> out;
  out.reserve(lamps.size());
  for (const Lamp& l : lamps) {
    const float w = l.level;
    if (!(w > 0.01f)) continue;
    // Measured to the stored lamp point, not to the lowered one that is output, so moving this
    // offset would change which lamps count as nearest.
    const float dx = l.pos.x - camera.x, dy = l.pos.y - camera.y, dz = l.pos.z - camera.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    out.push_back({d2, l.pos.x, l.pos.y - 0.8f, l.pos.z, l.colour.x * w, l.colour.y * w, l.colour.z * w});
  }
  return out;
}

std::vector<RenderLight> sorted_render_entries(std::span<const Lamp> lamps, Vec3 camera, std::size_t count) {
  std::vector<LightEntry> entries = event_light_entries(lamps, camera);
  // Stable, so lamps at equal distances keep their order; a NaN distance sorts last.
  std::stable_sort(entries.begin(), entries.end(), [](const LightEntry& a, const LightEntry& b) {
    if (std::isnan(b[0])) return !std::isnan(a[0]);
    return a[0] < b[0];
  });
  std::vector<RenderLight> out;
  const std::size_t n = std::min(count, entries.size());
  out.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    const LightEntry& e = entries[i];
    out.push_back({e[1], e[2], e[3], e[4], e[5], e[6]});
  }
  return out;
}

}  // namespace kor::world
