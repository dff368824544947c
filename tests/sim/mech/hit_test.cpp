/*
 * Pins down how a mech is hit: which spheres its parts offer, how a hit is shared between part and
 * hull, how the body is thrown, and which weak point a heavy shows to a viewer. Part tags 1 to 4
 * index part_health at tag - 1, and a part at zero counts as lost, which the sphere list and the
 * weak point then follow. Damage draws from a passed generator, so the tests compare its state as
 * well as the results.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sim/mech/mech.h"
#include "sim/fixtures/mech_ground.h"

namespace kor {
namespace {

using test::expect_vec_near;

std::size_t count_tag(const HitSphereList& l, std::uint8_t tag) {
  std::size_t n = 0;
  for (const HitSphere& h : l) n += h.tag == tag;
  return n;
}

// A lost cannon gives up its one sphere and a lost leg one of its two, so 9 falls to 7.
TEST(HitSpheres, CountsFollowTheLivingParts) {
  Mech m = test::standing();
  const HitSphereList whole = m.hit_spheres();
  ASSERT_EQ(whole.size(), 9u);
  expect_vec_near(whole[0].centre, m.body_point(), 0.0f);
  EXPECT_EQ(whole[0].radius, 1.75f);
  EXPECT_EQ(whole[2].centre, m.bones[0].pos);
  EXPECT_EQ(whole[5].tag, part_tag::kCannon);
  EXPECT_EQ(whole[6].tag, part_tag::kPod);
  EXPECT_EQ(whole[6].centre, m.bones[7].pos);

  m.part_health[0] = 0.0f;
  m.part_health[2] = 0.0f;
  const HitSphereList hurt = m.hit_spheres();
  EXPECT_EQ(hurt.size(), 7u);
  EXPECT_EQ(count_tag(hurt, part_tag::kCannon), 0u);
  EXPECT_EQ(count_tag(hurt, part_tag::kLeftLeg), 1u);  // the thigh stays
  EXPECT_EQ(count_tag(hurt, part_tag::kRightLeg), 2u);
}

// Build changes the spheres: the brawler has the full set scaled by 0.8 (1.75 becomes 1.4), while
// the spotter and the tether have one and two spheres of their own.
TEST(HitSpheres, ByKind) {
  const auto ground = test::flat();
  const Mech brawler = Mech::new_bot(1, 1, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  const HitSphereList b = brawler.hit_spheres();
  ASSERT_EQ(b.size(), 9u);
  EXPECT_FLOAT_EQ(b[0].radius, 1.75f * 0.8f);
  EXPECT_FLOAT_EQ(b[6].radius, 0.72f * 0.8f);

  const Mech spotter = Mech::new_bot(1, 4, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  const HitSphereList s = spotter.hit_spheres();
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].radius, 1.5f);
  EXPECT_EQ(s[0].centre, spotter.bones[1].pos);

  const Mech tether = Mech::new_bot(1, 5, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  const HitSphereList t = tether.hit_spheres();
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].radius, 0.6f);
  expect_vec_near(t[1].centre, tether.bones[0].pos - Vec3(0.0f, 0.38f, 0.0f), 1e-6f);
  EXPECT_EQ(count_tag(t, part_tag::kHull), 2u);
}

// A living part takes the hit and what exceeds its health is dropped; with spill the hull also
// takes half of the whole hit. Once the part is gone, 80 percent goes to the hull.
TEST(Damage, PartHullSplit) {
  struct Case {
    const char* name;
    std::uint8_t tag;
    float part_before;
    bool spill;
    float amount;
    float hull_taken;
    float part_after;
    std::uint8_t lost;
  };
  // With spill, 50 on an arm of 30 costs the hull 25, not the 20 left over. 255 in the last column
  // means that no part was lost by this hit, as when the arm was gone before.
  const Case cases[] = {
      {"arm lost, no spill", 1, 30.0f, false, 50.0f, 0.0f, 0.0f, 1},
      {"arm lost, spill", 1, 30.0f, true, 50.0f, 25.0f, 0.0f, 1},
      {"arm already lost", 1, 0.0f, false, 50.0f, 40.0f, 0.0f, 255},
      {"arm scratched", 1, 30.0f, true, 10.0f, 5.0f, 20.0f, 255},
      {"pod to exactly zero", 2, 30.0f, false, 30.0f, 0.0f, 0.0f, 2},
      {"hull", 0, 30.0f, true, 12.0f, 12.0f, 30.0f, 255},
      {"other tag is hull", 7, 30.0f, false, 12.0f, 12.0f, 30.0f, 255},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Mech m = test::standing();
    if (c.tag >= 1 && c.tag <= 4) m.part_health[c.tag - 1] = c.part_before;
    Pcg32 rng = rng_start::kWorld;
    const DamageResult r = m.damage_part(c.tag, Vec3(0.0f, 0.0f, 1.0f), c.amount, false, c.spill, rng);
    EXPECT_FLOAT_EQ(100.0f - m.hull, c.hull_taken);
    if (c.tag >= 1 && c.tag <= 4) {
      EXPECT_EQ(m.part_health[c.tag - 1], c.part_after);
    }
    EXPECT_EQ(r.lost, c.lost);
    EXPECT_FALSE(r.destroyed);
    Pcg32 one = rng_start::kWorld;
    one.next_u32();
    // Equal state proves exactly one draw; another number of draws would shift every later result
    // taken from the same generator.
    EXPECT_EQ(rng, one);  // one draw per hit
  }
}

TEST(Damage, DestroyedMechTakesNothingAndNoDraw) {
  Mech m = test::standing();
  // The hull is left at 100, so it is the flag that turns the hit away.
  m.alive = false;
  Pcg32 rng = rng_start::kWorld;
  const DamageResult r = m.damage_part(0, Vec3(1.0f, 0.0f, 0.0f), 500.0f, true, true, rng);
  EXPECT_FALSE(r.destroyed);
  EXPECT_EQ(r.lost, part_tag::kNone);
  EXPECT_EQ(m.hull, 100.0f);
  EXPECT_EQ(rng, rng_start::kWorld);
}

TEST(Damage, HullAtZeroIsDestroyed) {
  Mech m = test::standing();
  Pcg32 rng = rng_start::kWorld;
  // The limit is inclusive: 100 from 100 leaves 0 and destroys. The zero direction must be
  // accepted too.
  EXPECT_TRUE(m.damage_part(0, Vec3(0.0f), 100.0f, false, false, rng).destroyed);
  EXPECT_EQ(m.hull, 0.0f);
}

TEST(Damage, ShoveAndLostLeg) {
  Mech m = test::standing();
  Pcg32 rng = rng_start::kWorld;
  Pcg32 peek = rng;
  // Read from a copy, this is the number the hit itself will draw, so the random turn can be
  // predicted.
  const float u = peek.next_f32();
  // A strong hit along +x on a mech facing +z: rolls it, pushes the hips, takes the leg.
  const DamageResult r = m.damage_part(3, Vec3(1.0f, 0.0f, 0.0f), 38.0f, true, false, rng);
  // k is 0.228, so the hips drop at 0.912 + 3 = 3.912 and the roll is -(1.368 + 1.2) = -2.568; the
  // 3 and the 1.2 come from losing the leg.
  const float k = 38.0f * 0.006f;
  EXPECT_EQ(r.lost, part_tag::kLeftLeg);
  EXPECT_EQ(m.part_health[2], 0.0f);
  EXPECT_FLOAT_EQ(m.body_height_vel, -4.0f * k - 3.0f);
  EXPECT_FLOAT_EQ(m.body_spin[1], -6.0f * k - 1.2f);
  EXPECT_NEAR(m.body_spin[0], 0.0f, 1e-6f);
  EXPECT_FLOAT_EQ(m.body_offset_vel.x, 12.0f * k);
  EXPECT_FLOAT_EQ(m.turn_rate, 8.0f * k * (u - 0.5f));

  Mech right = test::standing();
  right.damage_part(4, Vec3(0.0f), 40.0f, false, false, rng);
  // With no direction to push along, the lost leg's own roll is left, and it is opposite in sign
  // to the left leg's.
  EXPECT_FLOAT_EQ(right.body_spin[1], 1.2f);
}

TEST(Damage, PartFraction) {
  Mech m = test::standing();
  m.hull = 25.0f;
  m.part_health[1] = 15.0f;
  m.part_health[3] = 0.0f;
  EXPECT_FLOAT_EQ(m.part_fraction(7), 0.25f);
  EXPECT_FLOAT_EQ(m.part_fraction(0), 0.25f);
  EXPECT_FLOAT_EQ(m.part_fraction(2), 0.5f);
  EXPECT_EQ(m.part_fraction(4), 0.0f);
  // A hull below zero reads as 0, and so does one whose maximum is zero.
  m.hull = -10.0f;
  EXPECT_EQ(m.part_fraction(0), 0.0f);
  m.hull_max = 0.0f;
  EXPECT_EQ(m.part_fraction(0), 0.0f);
}

// The answer rests on the cosine between the heavy's facing and the level direction to the viewer:
// 0 from behind, otherwise leg 3, or leg 4 once 3 is lost.
TEST(HeavyWeakPoint, SideByViewpoint) {
  const auto ground = test::flat();
  Mech heavy = Mech::new_bot(1, 3, 0.0f, 0.0f, 0.0f, 100.0f, ground);  // faces +z
  struct Case {
    const char* name;
    Vec3 view;
    bool left_lost;
    std::uint8_t want;
  };
  // The last two views lie 1 m away, so their z is the cosine itself; they place the limit between
  // -0.32 and -0.33. A view straight above has no level direction and counts as the front.
  const Case cases[] = {
      {"behind", Vec3(0.0f, 0.0f, -30.0f), false, 0},
      {"front", Vec3(0.0f, 0.0f, 30.0f), false, 3},
      {"front, left leg lost", Vec3(0.0f, 0.0f, 30.0f), true, 4},
      {"side", Vec3(30.0f, 0.0f, 0.0f), false, 3},
      {"own position", Vec3(0.0f, 9.0f, 0.0f), false, 3},
      {"behind, just", Vec3(-std::sqrt(1.0f - 0.33f * 0.33f), 0.0f, -0.33f), false, 0},
      {"behind, not quite", Vec3(-std::sqrt(1.0f - 0.32f * 0.32f), 0.0f, -0.32f), false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One heavy serves all cases, so the leg is set again each time.
    heavy.part_health[2] = c.left_lost ? 0.0f : 22.8f;
    EXPECT_EQ(mech::heavy_hit_side(heavy, c.view), c.want);
  }
  const Mech standard = Mech::new_bot(1, 0, 0.0f, 0.0f, 0.0f, 100.0f, ground);
  EXPECT_EQ(mech::heavy_hit_side(standard, Vec3(0.0f, 0.0f, 30.0f)), 0);
}

}  // namespace
}  // namespace kor
