/*
 * Exercises the timed effects held in an Fx: warm marks, gouges, light slots, blast fronts and
 * delayed particles. Each test fills an Fx through the adding functions or by hand, moves time on
 * with explicit steps or time stamps, and reads the lists back. The lists are capped in different
 * ways: warm marks give up the weakest, gouges and blast fronts the oldest. Lights and delayed
 * particles draw from the shared fx.rng, so their tests replay a copy of it to pin the number of
 * draws.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "sim/fx/fx.h"
#include "sim/common/math.h"

namespace kor::fx {
namespace {

using glm::vec3;

// Warm marks are stored only once the port's look is applied; a default Fx ignores them.
Fx port() {
  Fx fx;
  apply_map_look(fx, Map::Port);
  return fx;
}

TEST(WarmMarks, OnlyOnThePortAndAboveTheFloor) {
  Fx valley;
  add_smoke_source(valley, vec3(0.0f), 2.0f, 0.5f, 10.0f, 0.0f);
  EXPECT_TRUE(valley.warm.empty());
  Fx fx = port();
  // A strength of 0.03 is already too weak to be stored.
  add_smoke_source(fx, vec3(0.0f), 2.0f, 0.03f, 10.0f, 0.0f);
  EXPECT_TRUE(fx.warm.empty());
  add_smoke_source(fx, vec3(1.0f, 2.0f, 3.0f), 2.0f, 1.5f, 0.05f, 0.3f);
  ASSERT_EQ(fx.warm.size(), 1u);
  const WarmMark& m = fx.warm[0];
  // The strength of 1.5 passed in is capped at 1.
  EXPECT_EQ(m.strength, 1.0f);
  EXPECT_EQ(m.decay_rate, 10.0f);  // duration at least 0.1 s
  EXPECT_EQ(m.spread, 0.3f);
  EXPECT_EQ(m.position, vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(m.radius, 2.0f);
  EXPECT_EQ(warmth_at(fx, vec3(1.0f, 2.0f, 3.0f)), 1.0f);
  // Warmth falls off as (1 - d²/r²)²: 1 m from the centre of a 2 m mark that is (1 - 1/4)², about
  // 0.56.
  EXPECT_FLOAT_EQ(warmth_at(fx, vec3(2.0f, 2.0f, 3.0f)), 0.75f * 0.75f);
  EXPECT_EQ(warmth_at(fx, vec3(4.0f, 2.0f, 3.0f)), 0.0f);
}

TEST(WarmMarks, WarmthIsTheStrongestMarkFallingOffToItsRadius) {
  Fx fx = port();
  EXPECT_EQ(warmth_at(fx, vec3(0.0f)), 0.0f) << "no marks";
  fx.warm = {WarmMark{vec3(0.0f), 2.0f, 0.5f, 1.0f, 0.0f}, WarmMark{vec3(3.0f, 0.0f, 0.0f), 2.0f, 0.8f, 1.0f, 0.0f}};
  struct Case {
    const char* name;
    vec3 at;
    float want;
  };
  // Overlapping marks do not add up. At x = 1.5 both centres are 1.5 away and the falloff is about
  // 0.19 for each, so the marks give about 0.10 and 0.15, and 0.15 is the answer.
  const Case cases[] = {
      {"the first's centre", vec3(0.0f), 0.5f},
      {"the second's centre", vec3(3.0f, 0.0f, 0.0f), 0.8f},
      {"half way up the first: height counts", vec3(0.0f, 1.0f, 0.0f), 0.5f * 0.75f * 0.75f},
      {"between, the stronger wins", vec3(1.5f, 0.0f, 0.0f), 0.8f * (1.0f - 2.25f / 4.0f) * (1.0f - 2.25f / 4.0f)},
      {"on the first's rim", vec3(-2.0f, 0.0f, 0.0f), 0.0f},
      {"outside both", vec3(0.0f, 0.0f, 5.0f), 0.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(warmth_at(fx, c.at), c.want) << c.name;
}

TEST(WarmMarks, MergeIntoCloseLargerMark) {
  Fx fx = port();
  add_smoke_source(fx, vec3(0.0f), 2.0f, 0.6f, 4.0f, 0.0f);
  add_smoke_source(fx, vec3(0.0f), 2.0f, 0.7f, 1.0f, 5.0f);
  ASSERT_EQ(fx.warm.size(), 1u);
  // 0.6 + 0.7 is capped at 1. The radius grows from 2 to about 2.24, which is a quarter more area,
  // and stays under the limit of 2.5 times the new mark's radius.
  EXPECT_EQ(fx.warm[0].strength, 1.0f);
  EXPECT_FLOAT_EQ(fx.warm[0].radius, std::sqrt(1.25f) * 2.0f);
  EXPECT_EQ(fx.warm[0].decay_rate, 0.25f);  // the longer duration wins
  EXPECT_EQ(fx.warm[0].spread, 0.0f);      // kept

  // A small mark near a big one adds its strength scaled by the area ratio and does
  // not grow it past 2.5 of its own radius.
  Fx big = port();
  add_smoke_source(big, vec3(0.0f), 4.0f, 0.2f, 4.0f, 0.0f);
  add_smoke_source(big, vec3(1.0f, 0.0f, 0.0f), 1.0f, 0.4f, 4.0f, 0.0f);
  ASSERT_EQ(big.warm.size(), 1u);
  // The areas are as 1 to 16, so 0.2 + 0.4 / 16 = 0.225.
  EXPECT_FLOAT_EQ(big.warm[0].strength, 0.225f);
  EXPECT_EQ(big.warm[0].radius, 4.0f);

  // The existing mark must be at least 0.8 of the new radius, and the new centre
  // strictly within 0.35 of it.
  Fx apart = port();
  add_smoke_source(apart, vec3(0.0f), 1.0f, 0.5f, 4.0f, 0.0f);
  add_smoke_source(apart, vec3(0.0f), 2.0f, 0.5f, 4.0f, 0.0f);
  // The second call finds a mark of radius 1, below the 1.6 it needs. This third one lies exactly
  // 0.35 x 2 = 0.7 from the other two, which is not strictly within the limit, so nothing merges.
  add_smoke_source(apart, vec3(0.7f, 0.0f, 0.0f), 2.0f, 0.5f, 4.0f, 0.0f);
  EXPECT_EQ(apart.warm.size(), 3u);
}

TEST(WarmMarks, FullListReplacesTheWeakest) {
  Fx fx = port();
  for (int i = 0; i < 96; ++i) {
    // Mark 40 is made the weakest by far; the others run from 0.5 to 0.595. The 10 m spacing keeps
    // these 1 m marks from merging, so the list really fills up.
    const float s = i == 40 ? 0.05f : 0.5f + 0.001f * static_cast<float>(i);
    add_smoke_source(fx, vec3(10.0f * static_cast<float>(i), 0.0f, 0.0f), 1.0f, s, 4.0f, 0.0f);
  }
  add_smoke_source(fx, vec3(0.0f, 0.0f, 500.0f), 1.0f, 0.9f, 4.0f, 0.0f);
  ASSERT_EQ(fx.warm.size(), 96u);
  // Removal moves the last mark into the gap and the new one goes on the end, so the list's order
  // does not tell the marks' ages.
  EXPECT_EQ(fx.warm[40].position.x, 950.0f);  // the former last took its place
  EXPECT_EQ(fx.warm[95].position.z, 500.0f);
}

TEST(WarmMarks, SpreadFadeAndDrop) {
  Fx fx = port();
  add_smoke_source(fx, vec3(0.0f), 1.0f, 0.8f, 2.0f, 3.0f);
  add_smoke_source(fx, vec3(50.0f, 0.0f, 0.0f), 1.0f, 0.031f, 2.0f, 0.0f);
  step_warm(fx, 1.0f);
  ASSERT_EQ(fx.warm.size(), 1u);
  // The spread is added to the square of the radius: 1 + 3 x 1 s = 4, whose root is 2. The
  // strength is divided by the same growth in area, on top of its decay over 2 s. The other mark
  // would be down to about 0.019 and is gone.
  EXPECT_EQ(fx.warm[0].radius, 2.0f);
  EXPECT_FLOAT_EQ(fx.warm[0].strength, 0.8f * math::exp(-0.5f) / 4.0f);
}

TEST(Gouges, ExtendOrStartPieces) {
  Fx fx;
  // Handle 0 means there is no earlier piece, so the trail starts at the start point given. The
  // returned handle is the new piece's serial.
  const std::uint32_t h = extend_trail(fx, 0, 0.0f, 0.0f, 0.5f, 0.0f, 0.4f, 0.1f, 1.0f, 0);
  EXPECT_EQ(h, 1u);
  EXPECT_EQ(fx.gouge_revision, 1u);
  // Within 1.3 m of the start: the same piece grows.
  EXPECT_EQ(extend_trail(fx, h, 9.0f, 9.0f, 1.3f, 0.0f, 0.6f, 0.05f, 2.0f, 0), h);
  ASSERT_EQ(fx.gouges.size(), 1u);
  EXPECT_EQ(fx.gouges[0].bx, 1.3f);
  EXPECT_EQ(fx.gouges[0].width_b, 0.6f);
  // The deeper of the old and new depths is kept, while the end, its width and the time follow the
  // latest call. The start point of (9, 9) is ignored because the handle was found.
  EXPECT_EQ(fx.gouges[0].depth, 0.1f);
  EXPECT_EQ(fx.gouges[0].time_torn, 2.0f);
  EXPECT_EQ(fx.gouge_revision, 2u);
  // Farther: a new piece continues from its end.
  const std::uint32_t h2 = extend_trail(fx, h, 9.0f, 9.0f, 2.0f, 1.0f, 0.5f, 0.2f, 3.0f, 1);
  EXPECT_EQ(h2, 2u);
  ASSERT_EQ(fx.gouges.size(), 2u);
  EXPECT_EQ(fx.gouges[1].ax, 1.3f);
  EXPECT_EQ(fx.gouges[1].az, 0.0f);
  EXPECT_EQ(fx.gouges[1].width_a, 0.6f);
  EXPECT_EQ(fx.gouges[1].kind, 1);

  // A handle older than the newest eight starts afresh at the given start.
  for (int i = 0; i < 8; ++i) add_gouge_point(fx, 50.0f, 50.0f, 1.0f, 0.1f, 4.0f);
  EXPECT_EQ(fx.gouges.back().kind, 3);
  EXPECT_EQ(fx.gouges.back().serial, 10u);
  // The eight points took serials 3 to 10, so serial 2 has just dropped out of the search and its
  // end can no longer be continued.
  extend_trail(fx, h2, 7.0f, 8.0f, 2.5f, 1.0f, 0.5f, 0.2f, 3.0f, 0);
  EXPECT_EQ(fx.gouges.back().ax, 7.0f);
  EXPECT_EQ(fx.gouges.back().az, 8.0f);
  EXPECT_EQ(fx.gouges.size(), 11u);
}

TEST(Gouges, APointIsAHeapOfZeroLengthUnderTheSameCapAndCounters) {
  Fx fx;
  extend_trail(fx, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, 1.0f, 0);
  add_gouge_point(fx, 4.0f, -2.0f, 0.7f, 0.3f, 2.5f);
  ASSERT_EQ(fx.gouges.size(), 2u);
  const GougePiece& g = fx.gouges[1];
  // Both ends coincide, and so do both widths below.
  EXPECT_EQ((std::array{g.ax, g.az, g.bx, g.bz}), (std::array{4.0f, -2.0f, 4.0f, -2.0f}));
  EXPECT_EQ(g.width_a, 0.7f);
  EXPECT_EQ(g.width_b, 0.7f);
  EXPECT_EQ(g.depth, 0.3f);
  EXPECT_EQ(g.time_torn, 2.5f);
  EXPECT_EQ(g.kind, 3);
  EXPECT_EQ(g.serial, 2u);
  EXPECT_EQ(fx.gouge_serial, 2u);
  EXPECT_EQ(fx.gouge_revision, 2u);
  // Its serial is a handle like any other: a trail from it starts where it lies.
  extend_trail(fx, g.serial, 9.0f, 9.0f, 8.0f, -2.0f, 0.5f, 0.1f, 3.0f, 0);
  EXPECT_EQ(fx.gouges.back().ax, 4.0f);
  EXPECT_EQ(fx.gouges.back().width_a, 0.7f);
  // The 161st piece pushes out the oldest.
  for (int i = 0; i < 158; ++i) add_gouge_point(fx, 0.0f, 0.0f, 0.5f, 0.1f, 4.0f);
  ASSERT_EQ(fx.gouges.size(), 160u);
  EXPECT_EQ(fx.gouges.front().serial, 2u);
  // Each of the 161 additions raises the revision once; pushing out the oldest piece in the same
  // call does not count again.
  EXPECT_EQ(fx.gouge_revision, 161u);
}

TEST(Gouges, CapAndExpiry) {
  Fx fx;
  for (int i = 0; i < 161; ++i)
    extend_trail(fx, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, static_cast<float>(i), 0);
  ASSERT_EQ(fx.gouges.size(), 160u);
  EXPECT_EQ(fx.gouges.front().serial, 2u);
  // Serials keep counting past the cap, so a handle is not the piece's index in the list.
  EXPECT_EQ(fx.gouge_serial, 161u);

  Fx old;
  // The pieces are stored in the order they were added, here with times 10, 5 and 100, so the
  // front one is not the one torn earliest.
  extend_trail(old, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, 10.0f, 0);
  extend_trail(old, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, 5.0f, 0);
  extend_trail(old, 0, 0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.1f, 100.0f, 0);
  // The oldest is still young enough: nothing goes, even the older one behind it.
  expire_gouges(old, 130.0f);
  EXPECT_EQ(old.gouges.size(), 3u);
  EXPECT_EQ(old.gouge_revision, 3u);
  // A piece lasts 120 s and expiry works from the front, stopping at the first piece young enough.
  // At 130 the front is exactly 120 old and shields the one behind it; at 130.5 both go, and the
  // revision rises once for the two.
  expire_gouges(old, 130.5f);
  ASSERT_EQ(old.gouges.size(), 1u);
  EXPECT_EQ(old.gouges[0].time_torn, 100.0f);
  EXPECT_EQ(old.gouge_revision, 4u);
}

TEST(LightSlots, ChoiceAndPhases) {
  Fx fx;
  const vec3 white{1.0f}, orange{1.0f, 0.5f, 0.1f};
  start_slot_effect(fx, vec3(1.0f, 2.0f, 3.0f), white, 10.0f, 0.1f, 1.0f, orange);
  EXPECT_EQ(fx.lights[5].age, 0.0f);  // every slot idle: the last one
  start_slot_effect(fx, vec3(0.0f), white, 1.0f, 0.1f, 1.0f, orange);
  // Slot 5 has just started and has spent nothing, so the last of the idle slots is taken.
  EXPECT_EQ(fx.lights[4].age, 0.0f);

  // lights() looks ahead by the time given without ageing the slots. Halfway through the 0.1 s
  // rise the intensity is the square of one half, a quarter of 10.
  std::array<Light, kLightSlots> l = lights(fx, 0.05f);
  EXPECT_FLOAT_EQ(l[5].intensity, 2.5f);
  EXPECT_EQ(l[5].color, white);
  EXPECT_EQ(l[5].position, vec3(1.0f, 2.0f, 3.0f));
  EXPECT_EQ(l[0].intensity, 0.0f);
  EXPECT_EQ(l[0].color, vec3(0.0f));

  const Pcg32 before = fx.rng;
  step_lights(fx, 0.5f);
  Pcg32 ref = before;
  for (int i = 0; i < 6; ++i) ref.next_u32();
  EXPECT_EQ(fx.rng, ref);  // six draws, idle slots too
  const float flicker = fx.lights[5].flicker;
  EXPECT_GE(flicker, 0.8f);
  EXPECT_LT(flicker, 1.2f);
  // 0.6 s is the 0.1 s rise plus half of the 1 s tail. The tail starts at 0.12 of the peak, so 10
  // x 0.12 x 0.5 = 0.6 remains, times the flicker, and the colour is now the second one given.
  l = lights(fx, 0.1f);  // T = 0.6 s
  EXPECT_FLOAT_EQ(l[5].intensity, 10.0f * 0.12f * 0.5f * flicker);
  EXPECT_EQ(l[5].color, orange);
  // 0.5 + 0.7 = 1.2 s is past the 1.1 s the effect lasts.
  EXPECT_EQ(lights(fx, 0.7f)[5].intensity, 0.0f);

  // Equal spent ratios: the later slot.
  for (LightSlot& s : fx.lights) s = LightSlot{};
  fx.lights[2].age = 5.0f;
  fx.lights[3].age = 5.0f;
  start_slot_effect(fx, vec3(0.0f), white, 1.0f, 0.1f, 1.0f, orange);
  EXPECT_EQ(fx.lights[3].age, 0.0f);
  EXPECT_EQ(fx.lights[2].age, 5.0f);
}

TEST(BlastFronts, NewestFourForThreeSeconds) {
  Fx fx;
  for (int i = 0; i < 5; ++i) push_blast(fx, static_cast<float>(i), 0.0f, 1.0f);
  ASSERT_EQ(fx.blast_fronts.size(), 4u);
  EXPECT_EQ(fx.blast_fronts[0].x, 1.0f);
  // The front at x = 2 reaches exactly 3 s in the step below and is removed; those at 1, 3 and 4
  // keep their order.
  fx.blast_fronts[1].age = 2.5f;
  step_blast_fronts(fx, 0.5f);
  ASSERT_EQ(fx.blast_fronts.size(), 3u);
  EXPECT_EQ(fx.blast_fronts[1].x, 3.0f);
  EXPECT_EQ(fx.blast_fronts[0].age, 0.5f);
}

TEST(DelayedParticles, ReleasedInOrderWhenDue) {
  Fx fx;
  Particle late;
  late.life = 1.0f;
  late.size = 7.0f;
  late.frozen = 1;
  // The queue is deliberately filled with the longest delay first: an entry that is not yet due
  // must not hold back those behind it.
  delay_particle(fx, 0.5f, late);
  delay_ember(fx, 0.01f, vec3(4.0f, 5.0f, 6.0f));
  late.size = 8.0f;
  delay_particle(fx, 0.01f, late);

  const Pcg32 before = fx.rng;
  release_delayed(fx, 0.02f);
  // The ember's five draws and prepare, then the particle's prepare.
  Pcg32 ref = before;
  for (int i = 0; i < 8 + 3; ++i) ref.next_u32();
  // An ember costs 5 + 3 draws and a ready particle 3. The entry still waiting costs none, so its
  // random values depend on when it is released.
  EXPECT_EQ(fx.rng, ref);
  ASSERT_EQ(fx.glow.particles.size(), 1u);
  EXPECT_EQ(fx.glow.particles[0].position, vec3(4.0f, 5.0f, 6.0f));
  ASSERT_EQ(fx.billow.particles.size(), 1u);
  EXPECT_EQ(fx.billow.particles[0].size, 8.0f);
  EXPECT_EQ(fx.billow.particles[0].frozen, 1);
  // The test sets only life; life_total has been filled in from it by the time the particle is
  // out.
  EXPECT_EQ(fx.billow.particles[0].life_total, 1.0f);
  ASSERT_EQ(fx.delayed.size(), 1u);
  EXPECT_FLOAT_EQ(fx.delayed[0].delay, 0.48f);
  // The remaining delay is used up exactly, and that already counts as due.
  release_delayed(fx, 0.48f);
  EXPECT_TRUE(fx.delayed.empty());
  EXPECT_EQ(fx.billow.particles.size(), 2u);
}

}  // namespace
}  // namespace kor::fx
