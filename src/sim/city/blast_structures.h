#pragma once
// One hit on whatever structure stands at a point: a shell bursting on a wall, a
// kick, a shot or a body striking a building. Off the port map the hit holes the
// facade, shakes the building's frame and throws dust and debris off the surface.
#include "sim/common/transform.h"

namespace kor {

struct World;

namespace port {

// `n` is the unit normal pointing out of the struck surface.
void blast_structures(World& w, Vec3 p, Vec3 n, float strength);

}  // namespace port
}  // namespace kor
