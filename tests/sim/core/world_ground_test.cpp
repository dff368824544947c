// A world built on a ground made beforehand is the world its map builds alone, and a ground of
// another map is refused.
#include <gtest/gtest.h>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/port.h"

namespace kor {
namespace {

TEST(WorldCreate, OnItsGroundMadeBeforehandIsTheWorldOfItsMap) {
  for (Map m : {Map::Valley, Map::Port, Map::Canyon}) {
    SCOPED_TRACE(map_key(m));
    std::optional<Port> port;
    Result<Terrain> ground = Terrain::generate(m, &port);
    ASSERT_TRUE(ground);
    const Result<World> w = World::create(m, false, std::move(*ground), std::move(port));
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(world::state_hash(*w), world::state_hash(built(m)));
    EXPECT_EQ(w->port.has_value(), m == Map::Port);
  }
  Result<Terrain> valley = Terrain::generate(Map::Valley);
  ASSERT_TRUE(valley);
  const Result<World> wrong = World::create(Map::Desert, false, std::move(*valley), std::nullopt);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "world: the ground of map 0 given for map 1");
}

}  // namespace
}  // namespace kor
