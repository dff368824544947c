// Building a world from a map id alone: every draw comes from generators with
// fixed starting values, so one map always gives the same world.
#include <utility>

#include "sim/maps/boulders.h"
#include "sim/features/farm_live.h"
#include "sim/maps/lake.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"

namespace kor {

// The ground generator hands back the port through the pointer, so both go on together to the
// other overload. When generation fails, its message is wrapped and no world is built.
Result<World> World::create(Map map, bool lite) {
  std::optional<Port> port;
  Result<Terrain> generated = Terrain::generate(map, &port);
  if (!generated) return fail("world: {}", generated.error().message);
  return create(map, lite, std::move(*generated), std::move(port));
}

// Takes ground that is already generated. Its stored map number must equal the one asked for,
// since the map features below are chosen by map but built from this terrain.
Result<World> World::create(Map map, bool lite, Terrain terrain, std::optional<Port> port) {
  if (terrain.map != static_cast<std::uint8_t>(map))
    return fail("world: the ground of map {} given for map {}", int{terrain.map}, static_cast<int>(map));
  std::optional<Desert> desert;
  std::optional<Lake> lake;
  std::optional<Ice> ice;
  if (map == Map::Desert) desert = terrain::build_desert(terrain);
  if (map == Map::Lake) {
    lake = terrain::build_lake(terrain);
    ice = ice::build_sheet();
  }

  // One generator goes to the trees, the boulders and the features in this order, and is then kept
  // as the world's own. Moving or adding a draw shifts the ones after it.
  Pcg32 rng = rng_start::kWorld;
  Trees trees = terrain::scatter_trees(terrain, rng, lite);
  if (desert) desert::clear_trees(trees, *desert);
  if (lake) lake::clear_trees(trees);
  if (map == Map::Wind) farm::clear_trees(trees);
  std::vector<DrawInstance> boulders = terrain::scatter_boulders(terrain, rng);
  // Only the canyon and the volcano test the spot itself; on the other maps the test answers true
  // at once.
  boulders::filter(boulders, map, desert ? &*desert : nullptr, [&](float x, float z) {
    if (map == Map::Canyon) return canyon::spawn_ok(terrain, x, z);
    return map != Map::Volcano || volcano::spawn_ok(terrain, x, z);
  });

  Physics physics(terrain);
  // Holds the local physics by reference, so it may only be used before that object is moved into
  // the world.
  auto insert = [&physics](const FixedCollider& c) { return insert_fixed(physics, c); };
  std::optional<Farm> farm;
  if (map == Map::Wind) farm = terrain::build_farm(terrain, insert);
  std::optional<volcano::Volcano> mountain;
  if (map == Map::Volcano) {
    mountain.emplace();
    volcano::build_vents(terrain, mountain->vents);
  }
  std::optional<canyon::Canyon> gorge;
  if (map == Map::Canyon) gorge = canyon::build_features(terrain, physics);
  for (const DrawInstance& b : boulders) {
    // The instance keeps its rotation as x, y, z, w while Quat takes w first, hence index 3 in
    // front.
    const Quat rot{b.rot[3], b.rot[0], b.rot[1], b.rot[2]};
    physics.add_static_box(Vec3{b.pos[0], b.pos[1], b.pos[2]}, rot, Vec3{b.scale[0], b.scale[1], b.scale[2]});
  }
  if (terrain.city) {
    std::vector<BuildingBox> boxes;
    // Boxes with a negative building index belong to no building and stay out; cast to unsigned,
    // -1 would become 4294967295.
    for (const CityBox& b : terrain.city->boxes)
      if (b.building >= 0) boxes.push_back({b.min, b.max, static_cast<std::uint32_t>(b.building)});
    physics.add_city_buildings(boxes, terrain.city->shapes.size());
  }
  trees::add_trunk_colliders(trees, insert);
  Birds birds = terrain::build_features(terrain, rng);

  // From here on the local terrain and physics are moved from: later code must read w.terrain and
  // w.physics.
  World w{std::move(terrain), std::move(physics)};
  w.rng = rng;
  w.desert = std::move(desert);
  w.lake = std::move(lake);
  w.ice = std::move(ice);
  w.trees = std::move(trees);
  w.boulders = std::move(boulders);
  w.farm = std::move(farm);
  w.volcano = std::move(mountain);
  w.port = std::move(port);
  w.canyon = std::move(gorge);
  w.birds = std::move(birds);

  const world::WorldGround ground(w.terrain);
  // The player has to be the first mech: the tick reads its dodge from mechs[0] and a run setup
  // replaces the front one.
  w.mechs.push_back(Mech::create(world::kPlayerId, 0, true, world::kPlayerColors, world::kPlayerX,
                                 world::kPlayerZ, kPi, world::kPlayerHull, world::kPlayerSpeed, ground));
  w.air = air::Air::create({w.camera_target.x, w.camera_target.z}, w.farm ? air::kFarmBaseSpeed : air::kBaseSpeed);
  w.fx = fx::Fx(lite);
  fx::apply_map_look(w.fx, map);
  for (std::size_t k = 0; k < kBotKindCount; ++k) w.part_templates[k] = mech::parts_for_kind(static_cast<std::uint8_t>(k));
  if (map == Map::Desert || map == Map::Lake) {
    w.sand = Sand::make(w.camera_target.x, w.camera_target.z, map == Map::Desert ? 0.62f : 1.4f);
    // Soft spots come from the desert's basins alone, so the lake's sand gets none here.
    if (w.desert)
      for (const DesertBasin& b : w.desert->basins) w.sand->soft_spots.push_back({b.x, b.z, b.radius, b.phase});
  }
  // The port's city is static and has no parked cars.
  if (w.terrain.city && !w.terrain.city->is_static) w.cars = city::park_cars(*w.terrain.city, w.physics);
  for (int i = 0; i < 4; ++i) w.spawn_backdrop_bot(true);
  return w;
}

World::World(Terrain&& t, Physics&& p) : physics(std::move(p)), terrain(std::move(t)) {}
World::World(const World&) = default;
World::World(World&&) noexcept = default;
World& World::operator=(const World&) = default;
World& World::operator=(World&&) noexcept = default;
World::~World() = default;

}  // namespace kor
