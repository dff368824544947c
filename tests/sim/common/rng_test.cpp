/*
 * Pins Pcg32 to exact values, so a change to its start pairs, seeding, stepping or output function
 * fails here. Integer draws, their float form and a separately written output formula are each
 * compared.
 */
#include <gtest/gtest.h>

#include "sim/common/rng.h"

namespace kor {
namespace {

TEST(Pcg32, StartPairsGiveKnownOutputs) {
  Pcg32 world = rng_start::kWorld;
  // Peeking leaves the state alone, so the first draw returns this same value.
  EXPECT_EQ(world.peek(), 0xf96c6befu);
  EXPECT_EQ(world.next_u32(), 0xf96c6befu);
  EXPECT_EQ(world.next_u32(), 0x6ae1da6bu);
  EXPECT_EQ(world.next_u32(), 0x4a8042a5u);

  Pcg32 fx = rng_start::kFx;
  EXPECT_EQ(fx.next_u32(), 0x7d6b81b3u);
  EXPECT_EQ(fx.next_u32(), 0x6012b715u);
  Pcg32 air = rng_start::kAir;
  EXPECT_EQ(air.next_u32(), 0xa1f7d8a9u);
  EXPECT_EQ(air.next_u32(), 0x6c98ceb9u);
  Pcg32 volcano = rng_start::kVolcano;
  EXPECT_EQ(volcano.next_u32(), 0xb65f1aa1u);
  EXPECT_EQ(volcano.next_u32(), 0xa1f8f62cu);
}

TEST(Pcg32, UnitFloats) {
  Pcg32 world = rng_start::kWorld;
  EXPECT_FLOAT_EQ(world.next_f32(), 0.97431058f);
  EXPECT_FLOAT_EQ(world.next_f32(), 0.41750872f);
  EXPECT_FLOAT_EQ(world.next_f32(), 0.29101956f);
  // The largest output maps just below one.
  EXPECT_EQ(static_cast<float>(0xffffffffu >> 8) * 5.9604645e-8f, 1.0f - 0x1p-24f);
}

TEST(Pcg32, SeedingAndTheTwoOutputForms) {
  Pcg32 g = Pcg32::from_seed(0);
  EXPECT_EQ(g.increment, 1u);
  EXPECT_EQ(g.state, 0x4643d02bbf7ba16dULL);
  EXPECT_EQ(g.next_u32(), 0x69c87837u);

  Pcg32 a = Pcg32::from_seed(0x1234567890abcdefULL);
  for (int i = 0; i < 1000; ++i) {
    // The output comes from the state before the step, so it is read ahead of next_u32.
    std::uint64_t old = a.state;
    auto other = static_cast<std::uint32_t>((((old >> 18) ^ old) >> 27) & 0xffffffffu);
    auto r = static_cast<std::uint32_t>(old >> 59);
    // The mask matters when r is 0: 32 - 0 would shift by the full width, which is undefined,
    // while 32 & 31 gives 0.
    other = (other >> r) | (other << ((32u - r) & 31u));
    Pcg32 copy = a;
    ASSERT_EQ(a.next_u32(), other);
    ASSERT_EQ(copy.next_u32(), other);
  }
}

}  // namespace
}  // namespace kor
