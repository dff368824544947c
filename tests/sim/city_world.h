#pragma once
// A city-map world whose buildings are replaced by a few given ones, damageable,
// with their static colliders rebuilt.
#include <vector>

#include "sim/world.h"
#include "world_cache.h"

namespace kor::test {

inline BuildingShape storeys(float x, float z, float w, float d, std::uint8_t floors) {
  BuildingShape s;
  s.min = {x, 1.5f, z};
  s.max = {x + w, 2.0f + 3.2f * static_cast<float>(floors), z + d};
  s.color = {0.5f, 0.5f, 0.5f};
  s.floors = floors;
  return s;
}

inline World city_world(std::vector<BuildingShape> shapes) {
  World w = built(Map::City);
  for (std::size_t i = 0; i < w.physics.building_colliders.size(); ++i) w.physics.remove_colliders_of(i);
  City c = city::from_blocks(std::move(shapes), {}, {}, {}, {});
  c.is_static = false;
  for (const BuildingShape& s : c.shapes) c.frames.push_back(frame::from_shape(s.min, s.max, s.floors));
  c.walls = walls::build(c.shapes);
  std::vector<BuildingBox> boxes;
  for (const CityBox& b : c.boxes) boxes.push_back({b.min, b.max, static_cast<std::uint32_t>(b.building)});
  w.physics.add_city_buildings(boxes, c.shapes.size());
  w.terrain.city = std::move(c);
  w.events.clear();
  return w;
}

// Building 0: three storeys of 2 x 2 bays at (100, 100); 1: a one-storey single bay; 2:
// three storeys across a 6.4 m gap east of building 0.
inline World town() {
  return city_world({storeys(100.0f, 100.0f, 13.6f, 13.6f, 3), storeys(130.0f, 100.0f, 6.8f, 6.8f, 1),
                     storeys(120.0f, 100.0f, 6.8f, 13.6f, 3)});
}

}  // namespace kor::test
