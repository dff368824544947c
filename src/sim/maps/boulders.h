#pragma once
// Loose rocks strewn over the natural maps, each one draw instance, and the
// filter that drops those clashing with a map's own features.
#include <vector>

#include "sim/draw/draw_instance.h"
#include "sim/common/fn_ref.h"
#include "sim/common/rng.h"
#include "sim/terrain/terrain.h"

namespace kor {

struct Desert;

namespace terrain {
// Up to 220 rocks from up to 4,000 tries of four draws each; none and no draws on
// the city and the port.
std::vector<DrawInstance> scatter_boulders(const Terrain& t, Pcg32& rng);
}  // namespace terrain

namespace boulders {
// Drops the rocks inside the desert's basins, on the lake's ice, within 12 m of
// a wind-farm turbine site, or where the map's own spawn test fails. The desert
// is absent off its map.
void filter(std::vector<DrawInstance>& list, Map map, const Desert* desert, FnRef<bool(float x, float z)> spawn_ok);
}  // namespace boulders

}  // namespace kor
