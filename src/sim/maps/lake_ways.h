#pragma once
// The walkers' ways over the lake and the volcano: the ground that swallows or
// burns a walker. The way caches (Way) live in the ice sheet and the volcano record.
//
// Other names met for the same things:
//   world::hazard_at = lake::hazard_at
namespace kor {

struct World;

namespace lake {

// Holed or broken ice on the lake; the crater and hot lava on the volcano.
bool hazard_at(const World& w, float x, float z);

}  // namespace lake
}  // namespace kor
