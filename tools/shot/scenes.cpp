#include "scenes.h"

#include <cmath>
#include <optional>

#include <glm/gtc/quaternion.hpp>

#include "base/log.h"
#include "sim/city/city.h"
#include "sim/combat/weapons.h"
#include "sim/core/collect_instances.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/draw/scenery.h"
#include "sim/features/cars.h"
#include "sim/features/trees.h"
#include "sim/mech/loadout.h"

namespace kor::shot {
namespace {

using scenery::mesh;

DrawInstance at(glm::vec3 p, glm::vec3 scale, glm::vec3 colour, MeshKey key, std::uint8_t material,
                float turn = 0.0f) {
  return scenery::instance(glm::angleAxis(turn, glm::vec3(0, 1, 0)), p, scale, colour, key, material);
}

// Every mesh key the draw records use, on a grid of 3 m, with the glass, a torn wreck and a shock dome,
// partly in a wall's shadow.
Scene zoo() {
  Scene s;
  const glm::vec3 steel{0.18f, 0.2f, 0.22f}, paint{0.5f, 0.08f, 0.05f};
  std::vector<DrawInstance> row;
  auto put = [&](DrawInstance d) { row.push_back(d); };
  put(at({}, {1, 1, 1}, steel, mesh(MeshTag::RoundedBox, 0, 2000, 1000, 1200, 150), 0, 0.4f));
  put(at({}, {1, 1, 1}, paint, mesh(MeshTag::Box, 0, 1500, 1500, 1500), 3, 0.3f));
  {
    MeshKey k = mesh(MeshTag::Frustum, 12, 400, 700, 1800);
    put(at({}, {1, 1, 1}, steel, k, 0));
  }
  {
    MeshKey k = mesh(MeshTag::Frustum, 16, 0, 800, 1600);
    put(at({}, {1, 1, 1}, paint, k, 3));
  }
  put(at({}, {1, 1, 1}, {0.6f, 0.6f, 0.55f}, mesh(MeshTag::Sphere, 16, 900), 24));
  put(at({}, {1, 1, 1}, steel, mesh(MeshTag::Torus, 0, 800, 250), 1));
  put(at({}, {1, 1, 1}, {}, mesh(MeshTag::Rock), 14));
  put(at({}, {3, 3, 3}, {}, mesh(MeshTag::Lump), 16));
  {
    DrawInstance b = at({0, 1.2f, 0}, {3, 3, 3}, {}, mesh(MeshTag::Bird), 15);
    b.extra[0] = 0.8f;
    b.extra[1] = 0.5f;
    put(b);
  }
  put(at({}, {1.2f, 1.6f, 0.8f}, {0.35f, 0.3f, 0.26f}, mesh(MeshTag::UnitBox), 19));
  {
    DrawInstance glass = at({}, {1, 1, 1}, {}, mesh(MeshTag::RoundedBox, 0, 1800, 1400, 200, 60), 5, 0.5f);
    glass.extra[2] = 1.0f;
    put(glass);
  }
  {
    // A wreck torn along one plane: what lies past z = 0.3 m of the part is cut away.
    DrawInstance torn = at({}, {1, 1, 1}, {}, mesh(MeshTag::RoundedBox, 0, 1600, 1200, 1600, 120), 2, 0.7f);
    torn.extra[0] = 0.6f;
    torn.extra[1] = -120.0f;
    torn.extra[3] = 1000.0f;
    torn.place[2] = 1.0f;
    torn.place[3] = 0.1f;
    put(torn);
  }
  const glm::vec3 car_colours[4] = {{0.5f, 0.04f, 0.03f}, {0.05f, 0.12f, 0.4f}, {0.6f, 0.6f, 0.58f}, {0.05f, 0.2f, 0.06f}};
  for (std::uint8_t k = 0; k < 4; ++k) put(at({}, {1, 1, 1}, car_colours[k], mesh(MeshTag::Car, k), 22, 0.6f));
  {
    MeshKey whole = mesh(MeshTag::Piece, 0);
    whole.c = 255;
    put(at({}, {2.5f, 2, 0.3f}, {0.55f, 0.5f, 0.45f}, whole, 18));
    for (std::uint8_t piece = 0; piece < 3; ++piece) {
      MeshKey k = mesh(MeshTag::Piece, 0);
      k.b = 1;
      k.c = piece;
      put(at({0, 0.3f * piece, 0}, {2.5f, 2, 0.3f}, {0.55f, 0.5f, 0.45f}, k, 18));
    }
  }
  for (std::uint8_t v = 0; v < 3; ++v) put(at({}, {2, 2, 2}, {1, 1, 1}, mesh(MeshTag::Prop, v), 13));
  for (std::uint8_t k = 0; k < 4; ++k) put(at({}, {5, 5, 5}, {1, 1, 1}, mesh(MeshTag::Tree, k, 1), 12));
  {
    MeshKey fallen = mesh(MeshTag::Tree, 0);
    fallen.b = 9;
    put(at({}, {5, 5, 5}, {1, 1, 1}, fallen, 12));
  }
  const int columns = 6;
  for (std::size_t i = 0; i < row.size(); ++i) {
    DrawInstance d = row[i];
    const float x = (static_cast<float>(i % columns) - (columns - 1) * 0.5f) * 4.0f;
    const float z = -static_cast<float>(i / columns) * 5.5f;
    d.pos[0] += x;
    d.pos[2] += z;
    d.pos[1] += d.mesh.tag == static_cast<std::uint8_t>(MeshTag::RoundedBox) || d.mesh.tag <= 4 ? 1.0f : 0.0f;
    s.instances.push_back(d);
  }
  // A wall on the sun's side (low in the north-west) lays its shadow over the back rows' left half,
  // so the same meshes show lit and in shadow.
  s.instances.push_back(at({-6.0f, 4.0f, -27.0f}, {1, 1, 1}, {0.4f, 0.38f, 0.35f},
                           mesh(MeshTag::RoundedBox, 0, 14000, 8000, 600, 100), 0));
  // The shock dome of a blast 30 ms ago, beside the grid.
  DrawInstance dome = at({20, 0, -22}, {1, 1, 1}, {1, 1, 1}, mesh(MeshTag::Sphere, 24, 1000), 17);
  s.time = 1.0f;
  dome.extra[1] = s.time - 0.03f;
  dome.extra[2] = 1.0f;
  s.instances.push_back(dome);
  // The valley's hills would hide the grid and shade it: it stands on a floor 60 m up.
  s.instances.push_back(at({2.0f, -0.1f, -11.0f}, {1, 1, 1}, {0.45f, 0.44f, 0.42f},
                           mesh(MeshTag::RoundedBox, 0, 50000, 200, 44000, 20), 0));
  constexpr float kLift = 60.0f;
  for (DrawInstance& d : s.instances) d.pos[1] += kLift;
  s.eye = {4.0f, 11.0f + kLift, 13.0f};
  s.target = {3.0f, kLift, -11.0f};
  return s;
}

}  // namespace

// A blast against the first facade a look from `eye` along `dir` (turned a little to either hand)
// meets on the second storey, and a second for the world to settle; the hole it leaves is in the
// world's wall panels.
Result<void> hole_facade(World& world, glm::vec3 eye, glm::vec2 dir, const TickInput& input) {
  if (!world.terrain.city) return fail("shot: the map has no city");
  const glm::vec3 from{eye.x, 2.0f + 3.2f + 1.6f, eye.z};
  std::optional<glm::vec3> at;
  float best = 60.0f;
  for (const float turn : {0.12f, -0.12f, 0.2f, -0.2f}) {
    const float c = std::cos(turn), s = std::sin(turn);
    const glm::vec3 d{dir.x * c - dir.y * s, 0.0f, dir.x * s + dir.y * c};
    const auto hit = city::raycast(*world.terrain.city, from, d, best);
    // Far enough that the parked cars stay whole.
    if (!hit || hit->distance >= best || hit->distance < 20.0f) continue;
    best = hit->distance;
    at = from + d * hit->distance + hit->normal * 0.8f;
  }
  if (!at) return fail("shot: no facade in view");
  const std::uint32_t opened = world.terrain.city->walls.opened_count;
  weapons::explode(world, *at, 1.5f, {});
  for (int t = 0; t < 60; ++t) replay::apply_and_step(input, world);
  if (world.terrain.city->walls.opened_count == opened) return fail("shot: the blast opened no wall");
  log::info("kor_shot", "the blast holed the facade at {:.1f}, {:.1f}, {:.1f}", at->x, at->y, at->z);
  return {};
}

Result<Scene> make_scene(std::string_view name, Map& map) {
  if (name == "zoo") return zoo();
  if (name != "forest" && name != "street" && name != "yard" && name != "mechs")
    return fail("shot: unknown scene {}", name);
  map = name == "street" ? Map::City : name == "yard" ? Map::Port : Map::Valley;
  auto world = World::create(map, false);
  if (!world) return std::unexpected(world.error());
  Scene s;
  s.trees = std::make_shared<const Trees>(world->trees);
  if (name == "forest") {
    trees::emit_instances(world->trees, s.instances);
    s.eye = {0.0f, 70.0f, 150.0f};
    s.target = {0.0f, 0.0f, 20.0f};
    return s;
  }
  if (name == "street") {
    if (world->cars.list.empty()) return fail("shot: the city has no parked cars");
    // Down the street, behind the first parked car.
    const Car& car = world->cars.list.front();
    const glm::vec3 c = cars::centre(car);
    const glm::vec2 f = cars::forward(car);
    s.eye = c + glm::vec3(-f.x * 11.0f, 3.5f, -f.y * 11.0f);
    s.target = c + glm::vec3(f.x * 6.0f, 0.0f, f.y * 6.0f);
    TickInput input;
    input.cam_pos = s.eye;
    input.cam_target = s.target;
    if (auto hit = hole_facade(*world, s.eye, f, input); !hit)
      return std::unexpected(hit.error());
    // Cars are gathered round the camera.
    world->camera_pos = c;
    world::collect_instances(*world, s.instances);
    s.terrain = std::make_shared<Terrain>(world->terrain);
    return s;
  }
  if (name == "yard") {
    // Along a lane of the container yard at a walker's height, the stacks on both hands.
    world->camera_pos = {-33.0f, 6.0f, -27.0f};
    world::collect_instances(*world, s.instances);
    s.eye = {-33.0f, 6.0f, -27.0f};
    s.target = {10.0f, 3.0f, -21.0f};
    return s;
  }
  // The player's mech in the stock paint and in each of the eight, side by side: the box form
  // behind, the textured form in front.
  const Mech& player = world->player();
  const auto& parts = world->part_templates[static_cast<std::size_t>(player.kind)];
  mech::set_textured_model(true);
  glm::vec3 centre{0.0f};
  for (int form = 0; form < 2; ++form)
    for (std::uint8_t p = 0; p < 9; ++p) {
      Mech m = player;
      m.colors = paint::colors(p);
      std::vector<DrawInstance> one;
      m.emit_parts(parts, one, form == 1);
      for (DrawInstance& d : one) {
        d.pos[0] += (static_cast<float>(p) - 4.0f) * 6.0f;
        d.pos[2] += form == 0 ? -6.0f : 4.0f;
        s.instances.push_back(d);
      }
    }
  for (const DrawInstance& d : s.instances) centre += glm::vec3(d.pos[0], d.pos[1], d.pos[2]);
  centre /= static_cast<float>(std::max<std::size_t>(s.instances.size(), 1));
  s.eye = centre + glm::vec3(0.0f, 6.0f, 30.0f);
  s.target = centre;
  return s;
}

}  // namespace kor::shot
