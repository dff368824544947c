/*
 * Checks how a world keeps its wrecks, loose bodies, mech links and physics in step as mechs lose
 * limbs, die and are removed, and that a clone steps to the same state as its source. The two
 * helpers change the world through the wreck code, drawing ids and random numbers from the world's
 * own counter and stream, so later counts depend on the cuts made before.
 */
#include <gtest/gtest.h>

#include <set>

#include "sim/destruction/wreck.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

// What the damage rule does for a lost limb and for a death, on mech `i`.
void lose_limb(World& w, std::size_t i, std::uint8_t tag) {
  Mech& m = w.mechs[i];
  // Tags count from 1 and health slots from 0, so tag 3 clears slot 2; tag 0 would wrap to a huge
  // index.
  m.part_health[tag - 1u] = 0.0f;
  const wreck::Detached d = wreck::detach_part(nullptr, m, w.part_templates[static_cast<std::size_t>(m.kind)], tag,
                                               w.physics, w.mech_bodies, w.next_id, w.rng, Vec3{1.0f, 0.0f, 0.0f});
  for (const wreck::DetachedPiece& p : d.pieces) w.mech_links.push_back(MechLink{m.id, p.id});
}
void wreck_mech(World& w, std::size_t i, bool blast) {
  Mech& m = w.mechs[i];
  const std::vector<MechPart>& parts = w.part_templates[static_cast<std::size_t>(m.kind)];
  m.alive = false;
  w.wrecks.push_back(wreck::spawn_from_mech(wreck::piece_bodies_for_mech(m, parts, w.physics), m, w.physics,
                                            w.mech_bodies, w.next_id, w.rng, Vec3{0.0f, 0.0f, 1.0f}, blast));
}

TEST(WorldWrecks, RemoveMechReleasesItsBodies) {
  World w = built(Map::Valley);
  const std::uint32_t first_id = w.next_id;
  const std::size_t rigid = w.physics.bodies().size();
  lose_limb(w, 1, 1);  // mech 1's cannon
  wreck_mech(w, 1, false);
  lose_limb(w, 2, 3);  // mech 2's leg A
  const WorldStats s = w.stats();
  // The cannon was cut first, so the wreck holds nine of its ten pieces; the leg adds shin and
  // foot.
  EXPECT_EQ(s.loose, 1u + 9u + 2u);
  EXPECT_EQ(s.wrecks, 1u);
  EXPECT_EQ(w.physics.bodies().size(), rigid + 12);

  // Every loose body took a fresh id from the counter.
  std::set<std::int32_t> ids;
  for (const wreck::WreckPiece& p : w.mech_bodies) ids.insert(p.id);
  EXPECT_EQ(ids.size(), 12u);
  // The counter holds the last id given out, so the first new one is one above it.
  EXPECT_EQ(*ids.begin(), static_cast<std::int32_t>(first_id + 1));
  EXPECT_EQ(*ids.rbegin(), static_cast<std::int32_t>(w.next_id));

  // A mech with nothing tied to it changes nothing.
  World same = w;
  same.remove_mech(w.mechs[3].id);
  EXPECT_EQ(test::first_difference(same, w), "");

  const std::int32_t gone = w.mechs[1].id;
  // The wreck's nine pieces go, and so does the cannon cut before the death: 12 - 10 = 2 stay.
  w.remove_mech(gone);
  EXPECT_TRUE(w.wrecks.empty());
  ASSERT_EQ(w.mech_bodies.size(), 2u);
  ASSERT_EQ(w.mech_links.size(), 2u);
  EXPECT_EQ(w.mech_links[0].mech_id, w.mechs[2].id);
  EXPECT_EQ(w.physics.bodies().size(), rigid + 2);
  EXPECT_EQ(w.physics.joints().size(), 1u);  // the cut leg's ankle
  EXPECT_EQ(w.stats().loose, 2u);
  EXPECT_EQ(w.stats().wrecks, 0u);
  // The counter never goes back.
  lose_limb(w, 3, 2);
  EXPECT_EQ(w.mech_bodies.back().id, *ids.rbegin() + 1);
}

TEST(WorldWrecks, CopyOfAWorldWithAWreckStaysEqual) {
  World a = built(Map::Valley);
  wreck_mech(a, 1, true);
  lose_limb(a, 2, 4);
  World b = a.clone();
  EXPECT_EQ(test::first_difference(a, b), "");
  // Kept to show that the piece moved; otherwise the equality checks could pass on two idle
  // worlds.
  const Vec3 start = a.physics.body(a.mech_bodies.front().body).pose.translation;
  for (int t = 0; t < 90; ++t) {
    a.step(TickInput{}, 0.0f);
    b.step(TickInput{}, 0.0f);
  }
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_NE(a.physics.body(a.mech_bodies.front().body).pose.translation, start);
}

}  // namespace
}  // namespace kor
