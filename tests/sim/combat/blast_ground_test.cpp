/*
 * Sets off blasts in prepared worlds and checks what they leave on the ground, in water and in the
 * lists behind the effects. Several tests copy the world first and compare with the copy, or do
 * the expected work on the copy by hand. Scorch marks and ripples are written at a running index,
 * so that index has to be read from before the blast to find the new entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "sim/maps/carve.h"
#include "sim/combat/weapons.h"
#include "sim/core/world.h"
#include "sim/fixtures/terrain_layers.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

// Heights are compared byte by byte, so two craters are equal only if the same arithmetic made
// them; being close is not enough.
bool same_ground(const Terrain& a, const Terrain& b) {
  return std::memcmp(a.layer(terrain::kHeight).data(), b.layer(terrain::kHeight).data(), sizeof(terrain::Layer)) ==
             0 &&
         a.marks == b.marks;
}

bool same_work(const DesertWork& a, const DesertWork& b) {
  return a.min_i == b.min_i && a.min_j == b.min_j && a.max_i == b.max_i && a.max_j == b.max_j && a.timer == b.timer;
}

TEST(BlastGround, AirBurstsLeaveTheGroundGroundBurstsDigAndBurn) {
  const World base = levelled(Map::Valley, 1.0f);
  // Five metres up: near enough to stir the air by the ground, too high to dig.
  World air = base;
  weapons::explode(air, {0.0f, 6.0f, 0.0f}, 1.0f, {});
  ASSERT_EQ(air.fx.pulses.size(), base.fx.pulses.size() + 1);
  // The pulse is put on the ground below the blast, at 1 m, and not at the burst's own 6 m.
  EXPECT_EQ(air.fx.pulses.back().position, Vec3(0.0f, 1.0f, 0.0f));
  EXPECT_TRUE(same_ground(air.terrain, base.terrain));
  EXPECT_EQ(air.fx.scorch.entries, base.fx.scorch.entries);

  World ground = base;
  weapons::explode(ground, {0.0f, 1.5f, 0.0f}, 1.0f, {});
  // The burst is 0.5 m above the ground and digs 0.75 m at its centre.
  EXPECT_NEAR(ground.terrain.height(0.0f, 0.0f), 1.0f - 0.75f, 1e-5f);
  EXPECT_NE(ground.terrain.marks, base.terrain.marks);
  EXPECT_EQ(ground.fx.scorch.entries[base.fx.scorch.next], (std::array<float, 4>{0.0f, 0.0f, 5.2f, 1.0f}));

  // Over the lake a low air burst still presses a shock into the ice.
  World lake = levelled(Map::Lake, 1.0f);
  const std::uint64_t next = lake.fx.scorch.next;
  weapons::explode(lake, {30.0f, 5.0f, -100.0f}, 1.0f, {});
  const float m = 0.5f;
  // With m = 0.5 the third value is 1.15 x 5.2 = 5.98 and the fourth is 0.275 + 0.35 = 0.625.
  EXPECT_EQ(lake.fx.scorch.entries[next], (std::array<float, 4>{30.0f, -100.0f, (0.3f * (1.0f - m) + 1.0f) * 5.2f,
                                                                0.55f * m + 0.35f}));
}

TEST(BlastGround, TheRecentListsKeepTheNewest) {
  World w = levelled(Map::Valley, 1.0f);
  w.fx.pulses.clear();
  w.fx.blast_fronts.clear();
  for (int i = 0; i < 7; ++i) weapons::explode(w, {static_cast<float>(i), 1.2f, 0.0f}, 0.01f, {});
  ASSERT_EQ(w.fx.pulses.size(), 6u);
  // Seven blasts at x = 0 to 6 go through a list of six, so the one at 0 drops out; the list of
  // four below keeps 3 to 6.
  EXPECT_EQ(w.fx.pulses.front().position.x, 1.0f);
  EXPECT_EQ(w.fx.pulses.back().radius, 0.05f);
  ASSERT_EQ(w.fx.blast_fronts.size(), 4u);
  EXPECT_EQ(w.fx.blast_fronts.front().x, 3.0f);
  // A blast 6 m up is a recent blast but not a ground one.
  weapons::explode(w, {9.0f, 7.0f, 0.0f}, 2.0f, {});
  EXPECT_EQ(w.fx.pulses.back().position.x, 6.0f);
  EXPECT_EQ(w.fx.blast_fronts.back().x, 9.0f);
  EXPECT_EQ(w.fx.blast_fronts.back().strength, 2.0f);
}

TEST(BlastGround, WaterThrowsAColumnAndRipplesAndLeavesTheBottom) {
  struct Case {
    Map map;
    float ground, y;
    bool hole, wet;
  };
  // The first row is the wet case. The next two fail it by one thing each, a burst too high and
  // water too shallow; the lake rows differ just in the hole.
  const Case cases[] = {
      {Map::Valley, -3.0f, 0.5f, false, true},
      {Map::Valley, -3.0f, 1.3f, false, false},
      {Map::Valley, -0.1f, 0.5f, false, false},
      {Map::Lake, 0.5f, 0.8f, true, true},
      {Map::Lake, 0.5f, 0.8f, false, false},
  };
  for (const Case& c : cases) {
    World w = levelled(c.map, c.ground);
    const float x = 40.0f, z = -60.0f;
    // A cell of 128 reads as a hole and 127 does not, so the two lake rows stand on either side of
    // the limit. Maps without pits skip this.
    if (w.terrain.pits) w.terrain.pits->cells.assign(pits::kCells, c.hole ? 128 : 127);
    EXPECT_EQ(weapons::blast_site(w, {x, c.y, z}, 1.0f).wet, c.wet) << c.ground << " " << c.y;
  }

  World w = levelled(Map::Valley, -3.0f);
  w.time = 12.5;
  const World before = w;
  weapons::explode(w, {40.0f, 0.5f, -60.0f}, 2.0f, {});
  for (int i = 0; i < 4; ++i) {
    // The ring has ten entries: four ripples from index 8 would land on 8, 9, 0 and 1. An entry
    // holds x, z, the world time and 1.4 x the strength, here 2.8.
    const std::array<float, 4>& e = w.fx.ripples.entries[(before.fx.ripples.next + static_cast<std::uint64_t>(i)) % 10];
    EXPECT_NEAR(e[0], 40.0f, 1.0f);
    EXPECT_NEAR(e[1], -60.0f, 1.0f);
    EXPECT_EQ(e[2], 12.5f);
    EXPECT_EQ(e[3], 1.4f * 2.0f);
  }
  EXPECT_EQ(w.fx.ripples.next, (before.fx.ripples.next + 4) % 10);
  bool splash = false;
  for (const WorldEvent& e : w.events) splash |= e == WorldEvent::sound_amount(10, 40.0f, 0.0f, -60.0f, 2.0f);
  EXPECT_TRUE(splash);
  EXPECT_TRUE(same_ground(w.terrain, before.terrain));
  EXPECT_EQ(w.debris_pools[bodies::kChunks].items.size(), before.debris_pools[bodies::kChunks].items.size());
}

TEST(BlastGround, TheDesertDigsSettlesRefillsAndUncovers) {
  World w = built(Map::Desert);
  ASSERT_TRUE(w.desert && w.desert->props.size() >= 2);
  const float x = 30.0f, z = 40.0f;
  const float y = w.terrain.height(x, z) + 0.5f;
  w.desert->props[0].x = x + 6.9f, w.desert->props[0].z = z, w.desert->props[0].progress = 0.0f;
  w.desert->props[1].x = x, w.desert->props[1].z = z + 7.1f, w.desert->props[1].progress = 0.0f;
  // Copied before the blast. The queueing and digging are then done on it by hand, with the
  // numbers that a blast of strength 1 has to match.
  World ref = w;
  weapons::explode(w, {x, y, z}, 1.0f, {});

  desert::queue_settle(*ref.desert, x, z, 7.0f, 3.0f);
  desert::queue_refill(*ref.desert, x, z, 3.64f);
  ref.terrain.crater_weighted(x, z, 2.8f, 0.8f, 0.12f, -std::numeric_limits<float>::infinity(),
                              [](float px, float pz) { return carve::full(px, pz); });
  ASSERT_EQ(w.desert->settle.size(), ref.desert->settle.size());
  ASSERT_EQ(w.desert->refill.size(), ref.desert->refill.size());
  EXPECT_TRUE(same_work(w.desert->settle.back(), ref.desert->settle.back()));
  EXPECT_TRUE(same_work(w.desert->refill.back(), ref.desert->refill.back()));
  EXPECT_EQ(std::memcmp(w.terrain.layer(terrain::kHeight).data(), ref.terrain.layer(terrain::kHeight).data(),
                        sizeof(terrain::Layer)),
            0);
  // 6.9 m away is within the 7 m reach and 7.1 m is not. One blast of strength 1 uncovers half of
  // the prop.
  EXPECT_EQ(w.desert->props[0].progress, 0.5f);
  EXPECT_EQ(w.desert->props[1].progress, 0.0f);
}

TEST(BlastGround, AWreckComesFreeOnTheEighthShotOnce) {
  World w = built(Map::Desert);
  DesertProp& d = w.desert->props[0];
  d.progress = 0.0f;
  auto freed = [&] {
    std::size_t n = 0;
    for (const WorldEvent& e : w.events) n += e == WorldEvent::notice(notice::kCacheDugFree);
    return n;
  };
  // Each shot adds an eighth, so seven give 0.875. Eighths are exact in binary, so the sums can be
  // compared without a tolerance.
  for (int i = 0; i < 7; ++i) weapons::uncover_wrecks(w, d.x + 4.4f, d.z, 1.0f, 4.5f);
  EXPECT_EQ(d.progress, 0.875f);
  EXPECT_EQ(freed(), 0u);
  const std::size_t puffs = w.fx.billow.particles.size();
  // The first of these two calls reaches 1.0 and frees the wreck; the second must add no notice,
  // sound or dust.
  weapons::uncover_wrecks(w, d.x + 4.4f, d.z, 1.0f, 4.5f);
  weapons::uncover_wrecks(w, d.x + 4.4f, d.z, 1.0f, 4.5f);
  EXPECT_EQ(d.progress, 1.0f);
  EXPECT_EQ(freed(), 1u);
  EXPECT_EQ(w.events.back(), WorldEvent::sound(6, d.x, d.y + 0.4f, d.z, 1).put_f32(16, 0.8f).put_f32(20, 1.0f));
  EXPECT_EQ(w.fx.billow.particles.size(), puffs + 6);
  // Out of reach, nothing moves.
  World far = built(Map::Desert);
  const float progress = far.desert->props[0].progress;
  weapons::uncover_wrecks(far, far.desert->props[0].x + 4.6f, far.desert->props[0].z, 1.0f, 4.5f);
  EXPECT_EQ(far.desert->props[0].progress, progress);
}

TEST(BlastLook, TheSameBlastAtTheSameTimeLooksTheSame) {
  World a = levelled(Map::Valley, 1.0f);
  a.time = 33.25;
  // Copied after the time is set, because the seed is made from position, strength and time.
  World b = a;
  const Vec3 p{5.0f, 1.5f, 7.0f};
  weapons::explode(a, p, 1.0f, {.style = 3});
  weapons::explode(b, p, 1.0f, {.style = 3});
  EXPECT_EQ(a.fx.rng, b.fx.rng);
  EXPECT_EQ(a.fx.billow.particles.size(), b.fx.billow.particles.size());

  const std::uint64_t seed = weapons::blast_seed(p, 1.0f, 33.25);
  EXPECT_NE(seed, weapons::blast_seed(p, 1.0f, 33.25 + kDt64));
  EXPECT_NE(seed, weapons::blast_seed(p, 1.01f, 33.25));
  const weapons::BlastLook look = weapons::blast_look(fx::explosion_look(3, seed, a.fx.fracture_override));
  // The new light is found by its age of 0 and its flash time, not by a fixed slot. It hangs 3 m
  // above the burst: 1.5 + 3.0 = 4.5.
  const auto slot = std::find_if(a.fx.lights.begin(), a.fx.lights.end(),
                                 [](const fx::LightSlot& l) { return l.age == 0.0f && l.flash_time == 0.28f; });
  ASSERT_NE(slot, a.fx.lights.end());
  EXPECT_EQ(slot->position, Vec3(5.0f, 4.5f, 7.0f));
  EXPECT_EQ(slot->intensity, 4200.0f * look.light);
  EXPECT_EQ(slot->burn_time, look.fade);
  EXPECT_EQ(slot->flash_color, look.colour);
  EXPECT_EQ(a.events.back().variant(), look.variant);
}

}  // namespace
}  // namespace kor
