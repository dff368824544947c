#pragma once
// Where the world may put a walker: free ground for a spawn, and a wanted point
// turned into a nearby clear spot. They read the World only.
#include <optional>

#include <glm/vec2.hpp>

namespace kor {

struct World;

namespace world {

// Free ground for a spawn: on the map, off water and thin ice, woods, buildings,
// craters, the volcano's crater and lava.
bool is_clear_ground(const World& w, float x, float z);
// The wanted point, clamped to the map and moved onto a street when it stands in
// a city block, or none when the stricter spot tests refuse it there.
std::optional<glm::vec2> clear_spot_near(const World& w, float x, float z);

}  // namespace world
}  // namespace kor
