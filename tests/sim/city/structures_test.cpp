#include <gtest/gtest.h>

#include <cmath>

#include "sim/city/blast_structures.h"
#include "sim/combat/weapons.h"
#include "sim/core/city_stage.h"
#include "sim/fixtures/city_world.h"
#include "sim/fixtures/events.h"

namespace kor {
namespace {

using test::count_kind;

// Building 0 of the town: its west facade is x = 100 for z in 100..113.6, up to 11.6 m.
constexpr Vec3 kFacade{100.0f, 5.0f, 106.0f};
constexpr Vec3 kWest{-1.0f, 0.0f, 0.0f};

TEST(BlastStructures, HolesTheFacadeAndThrowsDustDebrisAndAFlash) {
  struct Case {
    float s;
    std::uint8_t detail;
    std::size_t puffs, pieces;
  };
  const Case cases[] = {
      {1.0f, 3, 5, 4},  // ceil(5), ceil(4 x 1.0)
      {0.0f, 0, 0, 1},  // no dust at 0; ceil(2 x 0.25) = 1 piece
      {4.0f, 1, 10, 4},  // ceil(10), ceil(10 x 0.35)
  };
  for (const Case& k : cases) {
    World w = test::town();
    w.detail = k.detail;
    const std::size_t billows = w.fx.billow.particles.size(), glows = w.fx.glow.particles.size();
    port::blast_structures(w, kFacade, kWest, k.s);
    EXPECT_GE(w.fx.billow.particles.size(), billows + k.puffs) << k.s;
    EXPECT_GE(w.fx.glow.particles.size(), glows + 1) << k.s;
    EXPECT_GE(w.debris_pools[bodies::kBricks].items.size(), k.pieces) << k.s;
    EXPECT_EQ(count_kind(w, 5), 1u);
    EXPECT_EQ(count_kind(w, event_kind::kNoise), 1u);
    if (k.s > 0.0f) {
      EXPECT_FALSE(w.terrain.city->walls.dirty_slots.empty()) << k.s;
    }
  }
  // Without a city the world's generator still takes its one draw.
  World valley = built(Map::Valley);
  Pcg32 expected = valley.rng;
  expected.next_u32();
  port::blast_structures(valley, kFacade, kWest, 1.0f);
  EXPECT_EQ(valley.rng, expected);
}

TEST(BlastStructures, ARocketOnAFacadeHolesItThroughTheShotPath) {
  World w = test::town();
  weapons::explode(w, kFacade + 0.8f * kWest, 1.0f, weapons::ExplosionOpts{});
  EXPECT_FALSE(w.terrain.city->walls.dirty_slots.empty());
  EXPECT_FALSE(w.debris_pools[bodies::kBricks].items.empty());
  EXPECT_EQ(count_kind(w, event_kind::kNoise), 2u);  // the wall's and the blast's
}

TEST(CityImpacts, QueuedImpactsBlastAndThrowDebrisInTheTick) {
  struct Case {
    float damage;
    std::uint8_t detail;
    std::size_t pieces;
  };
  const Case cases[] = {{0.0f, 0, 1}, {0.0f, 3, 3}, {1.0f, 3, 3}};
  for (const Case& k : cases) {
    World w = test::town();
    w.detail = k.detail;
    w.terrain.city->impacts.push_back({kFacade, kWest, 1.0f, k.damage, 0.0f});
    world::city_impacts(w);
    EXPECT_TRUE(w.terrain.city->impacts.empty());
    EXPECT_EQ(w.debris_pools[bodies::kBricks].items.size(), k.pieces);
    EXPECT_EQ(w.damage_source, DamageSource{});
  }
  // Through the tick: the list is drained and the same input gives the same world.
  World a = test::town(), b = test::town();
  for (World* w : {&a, &b}) {
    w->terrain.city->impacts.push_back({kFacade, kWest, 3.0f, 1.0f, 0.0f});
    for (int i = 0; i < 30; ++i) w->step(TickInput{}, 0.0f);
    EXPECT_TRUE(w->terrain.city->impacts.empty());
  }
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_EQ(a.rng, b.rng);
  EXPECT_EQ(a.fx.rng, b.fx.rng);
  EXPECT_EQ(a.terrain.city->boxes, b.terrain.city->boxes);
}

TEST(ChunkHit, SlabsWallsOpeningsAndTheRay) {
  World w = test::town();
  City& c = *w.terrain.city;
  struct Case {
    Vec3 from, to;
    bool hit;
    Vec3 point, normal;
  };
  const Case cases[] = {
      // Inside building 0 on the second storey, falling: lands on its slab at 5.35 m.
      {{106.0f, 5.6f, 106.0f}, {106.0f, 5.2f, 106.0f}, true, {106.0f, 5.35f, 106.0f}, {0.0f, 1.0f, 0.0f}},
      // Falling but not reaching the slab this step.
      {{106.0f, 6.0f, 106.0f}, {106.0f, 5.9f, 106.0f}, false, {}, {}},
      // Sideways out through the closed west wall.
      {{100.5f, 6.0f, 106.0f}, {99.5f, 6.0f, 106.0f}, true, {100.0f, 6.0f, 106.0f}, {1.0f, 0.0f, 0.0f}},
      // From the street into the facade: the ray query.
      {{99.0f, 6.0f, 106.0f}, {101.0f, 6.0f, 106.0f}, true, {100.0f, 6.0f, 106.0f}, {-1.0f, 0.0f, 0.0f}},
      // No move at all.
      {{99.0f, 6.0f, 106.0f}, {99.0f, 6.0f, 106.0f}, false, {}, {}},
  };
  for (const Case& k : cases) {
    const ChunkHit h = city::chunk_hit(c, k.from, k.to);
    ASSERT_EQ(h.hit, k.hit) << k.from.x << " " << k.from.y;
    if (!k.hit) continue;
    EXPECT_NEAR(h.point.x, k.point.x, 1e-4f);
    EXPECT_NEAR(h.point.y, k.point.y, 1e-4f);
    EXPECT_NEAR(h.point.z, k.point.z, 1e-4f);
    EXPECT_EQ(h.normal, k.normal);
  }
  // A wall blown open lets the piece through.
  for (std::uint32_t i = 0; i < 6; ++i) city::blast(c, {100.0f, 6.0f, 106.0f}, 2.0f, 3.0f, i, true);
  const Vec3 from{100.5f, 6.0f, 106.0f}, to{99.5f, 6.0f, 106.0f};
  ASSERT_TRUE(walls::passes(c.walls, 0, c.shapes[0], {100.0f, 6.0f, 106.0f}));
  EXPECT_FALSE(city::chunk_hit(c, from, to).hit);
}

TEST(CityDebris, APieceThrownAtAWallStopsAtIt) {
  World w = test::town();
  bodies::DebrisPool& pool = w.debris_pools[bodies::kBricks];
  bodies::spawn_debris(pool, w.fx.rng, {96.0f, 6.0f, 106.0f}, {12.0f, 2.0f, 0.0f}, 0.4f, 10.0f, 1);
  const std::int32_t id = pool.items.back().id;
  for (int i = 0; i < 60; ++i) {
    w.step(TickInput{}, 0.0f);
    for (const bodies::Debris& d : w.debris_pools[bodies::kBricks].items)
      if (d.id == id) {
        ASSERT_LT(d.pos.x, 100.0f) << i;
      }
  }
}

TEST(PartBodies, MadeNearLooseObjectsKeptFartherAndDropped) {
  World w = test::town();
  ASSERT_FALSE(w.cars.list.empty());
  w.mech_proxies.clear();
  for (Car& c : w.cars.list) c.awake = false;
  const Vec3 at = w.player().pos;
  Car& car = w.cars.list[0];
  auto proxies_of_player = [&] {
    std::size_t n = 0;
    for (const auto& s : w.mech_proxies) n += s.mech_id == w.player().id;
    return n;
  };
  struct Step {
    bool awake;
    float distance;
    std::size_t sets;
  };
  const Step steps[] = {
      {true, 40.0f, 0},   // too far to make one
      {true, 29.0f, 1},   // made
      {true, 44.0f, 1},   // kept
      {false, 10.0f, 0},  // nothing loose: dropped
  };
  for (const Step& s : steps) {
    car.awake = s.awake;
    car.pos = at + Vec3{s.distance, 0.0f, 0.0f};
    world::part_bodies(w);
    EXPECT_EQ(proxies_of_player(), s.sets) << s.distance;
  }
}

// A standing mech's pushers are kinematic and follow its animated pose tick by tick, as the
// player walks past a car woken beside it.
TEST(PartBodies, FollowTheMechsPose) {
  World w = test::town();
  ASSERT_FALSE(w.cars.list.empty());
  w.mech_proxies.clear();
  for (Car& c : w.cars.list) c.awake = false;
  Car& car = w.cars.list[0];
  int followed = 0;
  for (int tick = 0; tick < 90; ++tick) {
    car.awake = true;
    car.pos = w.player().pos + Vec3{8.0f, 0.0f, 0.0f};
    TickInput in;
    in.move_z = 1.0f;
    w.step(in, 0.0f);
    for (const wreck::MechPieceSet& set : w.mech_proxies) {
      if (set.mech_id != w.player().id) continue;
      for (std::size_t i = 0; i < wreck::kPieceCount; ++i) {
        if (!set.pieces[i]) continue;
        const Body& b = w.physics.body(set.pieces[i]->body);
        ASSERT_TRUE(b.is_kinematic()) << tick;
        const Transform& bone = w.player().bones[wreck::kPieces[i].bones[0]];
        ASSERT_LT(length(b.pose.translation - bone.pos), 1e-3f) << "tick " << tick << " piece " << i;
        ++followed;
      }
    }
  }
  EXPECT_GT(followed, 500);
}

}  // namespace
}  // namespace kor
