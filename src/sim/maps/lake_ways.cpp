/*
 * Tells whether a spot is deadly ground: on the volcano the crater's disc or strong lava, on the
 * lake a deep enough pit or a floe no longer intact, elsewhere nothing.
 */
#include "sim/maps/lake_ways.h"

#include "sim/common/math.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"

namespace kor::lake {

bool hazard_at(const World& w, float x, float z) {
  if (w.volcano)
    return math::hypot(x + 20.0f, z + 205.0f) < 34.0f ||
           volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time)) > 0.8f;
  if (!w.ice) return false;
  if (w.terrain.pits && pits::depth_at(*w.terrain.pits, x, z) > 0.5f) return true;
  const std::optional<std::size_t> n = ice::floe_index_at(*w.ice, x, z);
  return n && w.ice->slabs[*n].state.tag != ice::kIntact;
}

}  // namespace kor::lake
