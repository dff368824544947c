#pragma once
// The shot tool's scenes: draw lists made from the simulation's own emitters, or a zoo of every
// mesh the draw records name.
#include <memory>
#include <string_view>
#include <vector>

#include <glm/vec3.hpp>

#include "base/error.h"
#include "sim/common/map.h"
#include "sim/draw/draw_instance.h"

namespace kor {
struct Terrain;
struct Trees;
}

namespace kor::shot {

struct Scene {
  std::vector<DrawInstance> instances;
  glm::vec3 eye{0.0f}, target{0.0f};
  float time = 0.0f;
  std::shared_ptr<const Trees> trees;  // the map's vegetation, when the scene has one
  std::shared_ptr<Terrain> terrain;    // the map's ground as the scene left it, when it changed it
};

// "zoo", "forest" (the valley's trees and shrubs), "street" (the city, a facade holed by a blast),
// "yard" (the port's stacks and containers) and "mechs" (the player's mech in every paint).
Result<Scene> make_scene(std::string_view name, Map& map);

}  // namespace kor::shot
