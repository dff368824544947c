#pragma once
// The walkers' ways over the lake and the volcano: the ground that swallows or
// burns a walker, the straight-line test over it, and the planned ways around it.
// The way caches (Way) live in the ice sheet and the volcano record.
//
// Other names met for the same things:
//   world::hazard_at = lake::hazard_at
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "sim/common/transform.h"
#include "sim/mech/bot_role.h"

namespace kor {

struct World;

namespace lake {

// Holed or broken ice on the lake; the crater and hot lava on the volcano.
bool hazard_at(const World& w, float x, float z);

// Ground that a walker of load `load` (charging or not) should keep off.
bool weak_at(const World& w, float x, float z, float load, bool charging);

// No hazard and no weak ground on the straight line a..b (cut to 160 m).
bool line_clear(const World& w, XzPoint a, XzPoint b, float load, bool charging);

// The points of a planned way's cells (indices into a grid `width` cells wide of 3 m cells
// from `origin`), appended from the last cell to the first.
void path_points(std::span<const std::int32_t> cells, std::int32_t width, XzPoint origin, std::vector<XzPoint>& out);

// The point of `path` to steer for from `from`: (found, index).
std::pair<bool, std::size_t> way_point(const World& w, XzPoint from, std::span<const XzPoint> path, float load,
                                       bool charging);

// The point a walker should steer for this tick on its way to `target`: the target
// itself on a clear line, else the next point of a planned and cached way. Hands over
// to the city's waypoints on the city maps; y is always the target's.
Vec3 route_bot(World& w, std::size_t index, Vec3 target);

}  // namespace lake
}  // namespace kor
