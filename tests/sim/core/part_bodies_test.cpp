/*
 * Throws a loose chunk of a town building at the player's mech and steps the whole world for 60
 * ticks to see what the contact does. Each test reads chunk_ids just before the throw, because the
 * next chunk spawned takes that value as its id; later the slab is picked out of the chunk list by
 * it.
 */
#include <gtest/gtest.h>

#include <optional>

#include "sim/fixtures/city_world.h"

namespace kor {
namespace {

// A slab of wall, 1.6 x 0.4 x 1.6 m, as a loose chunk of building 0 of the town.
std::size_t throw_slab(World& w, Vec3 centre, Vec3 velocity) {
  const Vec3 h{0.8f, 0.2f, 0.8f};
  const fracture::Piece p{centre - h, centre + h, 0, 0};
  const std::optional<std::size_t> i =
      collapse::spawn_chunk(w, 0, {p}, std::nullopt, velocity, Vec3{0.0f}, 0, std::nullopt);
  // A refused spawn is recorded as a failure but does not stop the caller, which goes on with
  // index 0.
  if (!i) ADD_FAILURE() << "no chunk";
  return i.value_or(0);
}

TEST(PartBodies, AFallingChunkStrikesTheMechUnderIt) {
  World w = test::town();
  const float hull = w.player().hull;
  const std::uint32_t id = w.chunks.chunk_ids;
  throw_slab(w, w.player().body_point() + Vec3{0.0f, 4.0f, 0.0f}, {0.0f, -9.0f, 0.0f});
  for (int t = 0; t < 60; ++t) w.step(TickInput{}, 0.0f);
  EXPECT_LT(w.player().hull, hull);
  EXPECT_GT(w.chunks.player_collapse_damage, 0.0f);
  for (const collapse::CollapseChunk& c : w.chunks.collapse_chunks) {
    if (c.id != id) continue;
    EXPECT_EQ(c.crushed.size(), 1u) << "struck once";
  }
}

TEST(PartBodies, ALoosePieceBouncesOffAStandingMech) {
  World w = test::town();
  const Vec3 body = w.player().body_point();
  const std::uint32_t id = w.chunks.chunk_ids;
  throw_slab(w, body + Vec3{-5.0f, 0.0f, 0.0f}, {7.0f, 0.0f, 0.0f});
  // The slab flies towards +x, so the largest x seen is its furthest advance. It stays empty if
  // the slab never had a body.
  std::optional<float> nearest;
  for (int t = 0; t < 60; ++t) {
    w.step(TickInput{}, 0.0f);
    for (const collapse::CollapseChunk& c : w.chunks.collapse_chunks)
      if (c.id == id && c.body) {
        const float x = w.physics.body(*c.body).pose.translation.x;
        nearest = nearest ? std::max(*nearest, x) : x;
      }
  }
  ASSERT_TRUE(nearest);
  EXPECT_LT(*nearest, body.x) << "the slab stops at the mech instead of passing through it";
}

}  // namespace
}  // namespace kor
