/*
 * Checks the state that Fx starts with, what the particle pools accept and what the emitters put
 * into them. Random draws are part of the contract: an emitter takes its own numbers from fx.rng,
 * then push_billow or push_glow draws for fields left unset, and a full pool refuses the particle
 * before that second step. Many tests therefore copy the generator first and either replay the
 * draws in order or count them with draws_between. An extra or reordered draw would change the
 * particles that come after it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sim/fx/fx.h"

namespace kor::fx {
namespace {

using glm::vec3;

// How many outputs `from` must give to reach `to`; -1 if it does not within reason.
int draws_between(Pcg32 from, const Pcg32& to) {
  // The generator was passed by value, so counting does not disturb the caller's; equal states
  // give 0.
  for (int n = 0; n <= 100000; ++n) {
    if (from == to) return n;
    from.next_u32();
  }
  return -1;
}

void fill(ParticlePool& pool) { pool.particles.assign(pool.limit, Particle{}); }

TEST(Fx, NewState) {
  const Fx fx = Fx::create(false);
  EXPECT_EQ(fx.billow.limit, 4800u);
  EXPECT_EQ(fx.glow.limit, 3000u);
  EXPECT_TRUE(fx.billow.stretch_by_air);
  EXPECT_FALSE(fx.glow.stretch_by_air);
  EXPECT_GE(fx.billow.particles.capacity(), 4800u);
  EXPECT_GE(fx.glow.particles.capacity(), 3000u);
  EXPECT_EQ(Fx::create(true).billow.limit, 1800u);

  // The effects generator is the ordinary seeding of 61453.
  EXPECT_EQ(fx.rng, Pcg32::from_seed(61453));
  // The increment is 2 x 61453 + 1; PCG needs it odd to run through its full period.
  EXPECT_EQ(fx.rng.increment, 122907u);
  EXPECT_EQ(fx.rng.state, 0x986cf941dee0c038ULL);
  Pcg32 g = fx.rng;
  EXPECT_EQ(g.next_u32(), 0x7d6b81b3u);
  EXPECT_EQ(g.next_u32(), 0x6012b715u);

  for (const LightSlot& s : fx.lights) {
    EXPECT_EQ(s.age, 1.0f);
    EXPECT_EQ(s.flash_time + s.burn_time + s.intensity, 0.0f);
    EXPECT_EQ(s.flash_color, vec3(1.0f));
    EXPECT_EQ(s.burn_color, vec3(1.0f));
    EXPECT_EQ(s.flicker, 1.0f);
  }
  EXPECT_EQ(fx.ripples.entries[9], (std::array<float, 4>{0.0f, 0.0f, -100.0f, 0.0f}));
  EXPECT_EQ(fx.scorch.entries[19], (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(fx.feet_prev[7], (std::array<float, 4>{0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(fx.bodies[7], (std::array<float, 4>{}));
  EXPECT_EQ(fx.fracture_override, 255);
  EXPECT_FALSE(fx.blast_dust.has_value());

  // A copied pool keeps its room: emission into it never reallocates.
  Fx copy = fx;
  // Copying a std::vector need carry over just its elements, none here, so the pool has to reserve
  // up to its limit again by itself.
  EXPECT_GE(copy.billow.particles.capacity(), 4800u);
  copy = Fx(true);
  EXPECT_GE(copy.billow.particles.capacity(), 1800u);
}

TEST(Fx, RingsWrap) {
  Fx fx;
  for (int i = 0; i < 12; ++i) fx.ripples.put(static_cast<float>(i), 0.0f, 0.0f, 0.0f);
  // Twelve puts into ten entries: puts 10 and 11 replaced entries 0 and 1, and entry 2 is now the
  // oldest.
  EXPECT_EQ(fx.ripples.next, 2u);
  EXPECT_EQ(fx.ripples.entries[0][0], 10.0f);
  EXPECT_EQ(fx.ripples.entries[2][0], 2.0f);
}

TEST(Fx, MapLook) {
  struct Case {
    Map map;
    int sandy, grey, snowy, warm;
    std::optional<vec3> dust;
  };
  const Case cases[] = {
      {Map::Valley, 0, 0, 0, 0, std::nullopt},
      {Map::Desert, 1, 0, 0, 0, vec3(0.74f, 0.62f, 0.45f)},
      {Map::City, 0, 1, 0, 0, std::nullopt},
      {Map::Port, 0, 0, 0, 1, std::nullopt},
      {Map::Lake, 0, 0, 1, 0, std::nullopt},
      {Map::Wind, 0, 0, 0, 0, std::nullopt},
      {Map::Volcano, 0, 0, 0, 0, vec3(0.34f, 0.31f, 0.29f)},
      {Map::Canyon, 0, 0, 0, 0, vec3(0.52f, 0.42f, 0.32f)},
  };
  for (const Case& c : cases) {
    Fx fx;
    apply_map_look(fx, c.map);
    SCOPED_TRACE(std::string(map_key(c.map)));
    EXPECT_EQ(fx.sandy, c.sandy);
    EXPECT_EQ(fx.grey, c.grey);
    EXPECT_EQ(fx.snowy, c.snowy);
    EXPECT_EQ(fx.warm_on, c.warm);
    EXPECT_EQ(fx.blast_dust, c.dust);
  }
}

TEST(FxPool, PrepareDrawsOnlyWhatIsMissing) {
  Fx fx;
  Pcg32 ref = fx.rng;
  Particle p;
  p.life = 2.0f;
  // For angle and spin 0 means unset, while seed and emissive use a negative value, since 0 is a
  // valid choice for them: the second push keeps seed 0 without a draw.
  p.angle = 0.0f;
  p.spin = 0.0f;
  p.emissive = -1.0f;
  p.seed = -1.0f;
  p.heat = 0.5f;
  push_billow(fx, p);
  EXPECT_EQ(draws_between(ref, fx.rng), 3);
  const Particle& q = fx.billow.particles.back();
  EXPECT_EQ(q.life_total, 2.0f);
  // The replay must follow the order in which the push draws: angle, spin, seed.
  EXPECT_EQ(q.angle, ref.next_f32() * kTau);
  EXPECT_EQ(q.spin, ref.next_f32() * 0.6f - 0.3f);
  EXPECT_EQ(q.seed, ref.next_f32() * 4.0f);
  // Emissive follows from heat and costs no draw: 1 with heat 0.5 here, 0 with heat 0 below.
  EXPECT_EQ(q.emissive, 1.0f);

  p.heat = 0.0f;
  p.angle = 1.0f;
  p.spin = -0.2f;
  p.seed = 0.0f;
  const Pcg32 before = fx.rng;
  push_glow(fx, p);
  EXPECT_EQ(fx.rng, before);
  EXPECT_EQ(fx.glow.particles.back().emissive, 0.0f);
  EXPECT_EQ(fx.glow.particles.back().angle, 1.0f);
}

TEST(FxPool, FullPoolDropsWithoutDrawing) {
  Fx fx(true);
  // Dust draws twice before it looks at the pool and three times in prepare.
  for (int i = 0; i < 1801; ++i) emit_dust(fx, vec3(0.0f), vec3(0.0f));
  EXPECT_EQ(fx.billow.particles.size(), 1800u);
  // The 1800 stored particles cost 2 + 3 draws apiece and the refused one costs 2, which makes
  // 9002.
  EXPECT_EQ(draws_between(Fx(true).rng, fx.rng), 1800 * 5 + 2);

  const Pcg32 before = fx.rng;
  push_billow(fx, Particle{});
  EXPECT_EQ(fx.rng, before);
  EXPECT_EQ(fx.billow.particles.size(), 1800u);
}

TEST(FxPool, DropFrozenKeepsOrder) {
  Fx fx;
  for (int i = 0; i < 6; ++i) {
    Particle p;
    p.angle = p.spin = 1.0f;
    p.size = static_cast<float>(i);
    // Billows 0, 2 and 4 are frozen, leaving sizes 1, 3 and 5; in the glow pool just the last one
    // is, leaving 0 to 4.
    p.frozen = (i % 2 == 0) ? 1 : 0;
    push_billow(fx, p);
    p.frozen = i == 5 ? 1 : 0;
    push_glow(fx, p);
  }
  drop_frozen(fx);
  ASSERT_EQ(fx.billow.particles.size(), 3u);
  ASSERT_EQ(fx.glow.particles.size(), 5u);
  EXPECT_EQ(fx.billow.particles[0].size, 1.0f);
  EXPECT_EQ(fx.billow.particles[2].size, 5.0f);
  EXPECT_EQ(fx.glow.particles[4].size, 4.0f);
}

// Each emitter's draws with room in both pools and with both pools full, and what it
// adds to each pool.
TEST(FxEmitters, DrawCountsWithRoomAndFull) {
  const vec3 p{1.0f, 2.0f, 3.0f}, v{0.5f, 1.0f, -0.5f}, w{0.0f, 0.0f, 1.0f};
  struct Case {
    const char* name;
    std::function<void(Fx&)> emit;
    // Room minus full is what the pushes drew: for the dust 5 - 2 = 3, one each for angle, spin
    // and seed. Flutter gives 6 - 4 = 2, as its recipe already sets one of them. The snow puff
    // draws nothing itself, and q decides how many fields are left to fill.
    int room, full;
    std::size_t billows, glows;
  };
  // The lambdas hold references to p, v and w, which outlive the table. Counts written as sums
  // split into parts: the snow spray matches a splash of 0.5 (100 and 70) plus three billows at 9
  // and 6 draws.
  const Case cases[] = {
      {"dust", [&](Fx& f) { emit_dust(f, p, v); }, 5, 2, 1, 0},
      {"dirt", [&](Fx& f) { emit_dirt(f, p, v); }, 5, 2, 1, 0},
      {"snow puff q 0.5", [&](Fx& f) { emit_snow_puff(f, p, v, 0.5f, 1.0f, 2.0f, 0.5f); }, 0, 0, 1, 0},
      {"snow puff q 0", [&](Fx& f) { emit_snow_puff(f, p, v, 0.5f, 1.0f, 2.0f, 0.0f); }, 1, 0, 1, 0},
      {"snow puff q -0.5", [&](Fx& f) { emit_snow_puff(f, p, v, 0.5f, 1.0f, 2.0f, -0.5f); }, 1, 0, 1, 0},
      {"snow puff q -0.125", [&](Fx& f) { emit_snow_puff(f, p, v, 0.5f, 1.0f, 2.0f, -0.125f); }, 2, 0, 1, 0},
      {"footfall 2", [&](Fx& f) { emit_footfall(f, p, v, 2); }, 14, 8, 2, 0},
      {"footfall -1", [&](Fx& f) { emit_footfall(f, p, v, -1); }, 0, 0, 0, 0},
      {"splash 0.5", [&](Fx& f) { emit_splash(f, 1.0f, 2.0f, 0.5f); }, 100, 70, 10, 0},
      {"splash NaN", [&](Fx& f) { emit_splash(f, 1.0f, 2.0f, NAN); }, 0, 0, 0, 0},
      {"splash -1", [&](Fx& f) { emit_splash(f, 1.0f, 2.0f, -1.0f); }, 0, 0, 0, 0},
      {"ground dust", [&](Fx& f) { emit_ground_dust(f, 3.0f, 1.0f, 2.0f, 1.0f, 0.5f, 0.0f, 0.0f); }, 7, 4, 1, 0},
      {"clods 3", [&](Fx& f) { emit_clods(f, p, 3); }, 21, 12, 3, 0},
      {"gravel", [&](Fx& f) { emit_gravel(f, p, v, 0.5f); }, 7, 4, 1, 0},
      {"ember", [&](Fx& f) { emit_ember(f, p); }, 8, 5, 0, 1},
      {"smoke", [&](Fx& f) { emit_smoke(f, p, 1.0f, 0.5f); }, 8, 5, 1, 0},
      {"steam", [&](Fx& f) { emit_steam(f, p); }, 7, 4, 1, 0},
      {"fire", [&](Fx& f) { emit_fire(f, p, v, 0.5f); }, 10, 4, 1, 1},
      {"flutter", [&](Fx& f) { emit_flutter(f, p, v); }, 6, 4, 1, 0},
      {"flutter random", [&](Fx& f) { emit_flutter_random(f, p); }, 9, 7, 1, 0},
      {"muzzle", [&](Fx& f) { emit_muzzle(f, p, w, 1.0f, 0); }, 36, 12, 2, 6},
      {"mech burn", [&](Fx& f) { emit_mech_burn(f, p, w, v); }, 23, 11, 3, 1},
      {"exhaust", [&](Fx& f) { emit_exhaust(f, p, 0.5f); }, 7, 4, 1, 0},
      {"ice shards 2", [&](Fx& f) { emit_ice_shards(f, p, 2, 1.0f); }, 16, 10, 2, 0},
      {"snow spray 0.5", [&](Fx& f) { emit_snow_spray(f, p, 0.5f); }, 100 + 27, 70 + 18, 13, 0},
      {"jet blast", [&](Fx& f) { emit_jet_blast(f, p, w, v, 1.0f, false); }, 18, 9, 2, 1},
      {"jet blast smoke", [&](Fx& f) { emit_jet_blast(f, p, w, v, 1.0f, true); }, 22, 10, 3, 1},
      {"chips", [&](Fx& f) { emit_chips(f, p, v); }, 9, 6, 1, 0},
      {"kickup", [&](Fx& f) { emit_kickup(f, p, v, 1.0f, 0.4f); }, 7, 4, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fx room;
    const Pcg32 start = room.rng;
    c.emit(room);
    EXPECT_EQ(draws_between(start, room.rng), c.room);
    EXPECT_EQ(room.billow.particles.size(), c.billows);
    EXPECT_EQ(room.glow.particles.size(), c.glows);

    // Counting from the other state's start works because both constructors seed the generator
    // alike.
    Fx full(true);
    fill(full.billow);
    fill(full.glow);
    c.emit(full);
    EXPECT_EQ(draws_between(start, full.rng), c.full);
    EXPECT_EQ(full.billow.particles.size(), full.billow.limit);
    EXPECT_EQ(full.glow.particles.size(), full.glow.limit);
  }
}

// The pool test is per pool: a full billow pool does not stop the glows.
TEST(FxEmitters, OnePoolFull) {
  Fx fx;
  fill(fx.billow);
  const Pcg32 start = fx.rng;
  emit_mech_burn(fx, vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), vec3(0.0f));
  // The burn takes its own 11 draws regardless of room, then 3 for the one glow that fits; its
  // three billows would have added 9 more, giving 23.
  EXPECT_EQ(draws_between(start, fx.rng), 11 + 3);
  ASSERT_EQ(fx.glow.particles.size(), 1u);
  const Particle& g = fx.glow.particles[0];
  EXPECT_EQ(g.frozen, 1);
  EXPECT_EQ(g.life, 1.0f);
}

TEST(FxEmitters, GroundDustRecipe) {
  Fx fx;
  Pcg32 ref = fx.rng;
  emit_ground_dust(fx, -2.0f, 5.0f, 6.0f, 2.0f, 0.4f, 1.0f, -1.0f);
  // Declarators in one declaration are evaluated left to right, so the four draws keep the
  // emitter's order; as arguments of a single call their order would be unspecified.
  const float jx = ref.next_f32(), vy = ref.next_f32(), jz = ref.next_f32(), lr = ref.next_f32();
  const Particle& p = fx.billow.particles.at(0);
  EXPECT_EQ(p.position, vec3(5.0f, 0.8f, 6.0f));  // ground below 0 counts as 0
  // A draw lies between 0 and 1, so the sideways speed strays at most 0.5 from the one passed in,
  // and the upward part stays between 0.3 and 1.2.
  EXPECT_EQ(p.velocity, vec3(1.0f + jx - 0.5f, 0.3f + 0.9f * vy, -1.0f + jz - 0.5f));
  EXPECT_EQ(p.life, 2.5f + 2.0f * lr);
  EXPECT_EQ(p.life_total, p.life);
  EXPECT_EQ(p.angle, ref.next_f32() * kTau);
  EXPECT_EQ(p.growth, 2.8f);
  EXPECT_EQ(p.color, vec3(0.36f, 0.29f, 0.2f));

  Fx lake;
  apply_map_look(lake, Map::Lake);
  emit_ground_dust(lake, 1.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f, 0.0f);
  EXPECT_EQ(lake.billow.particles[0].color, vec3(0.84f, 0.87f, 0.92f));
  Fx city;
  apply_map_look(city, Map::City);
  emit_ground_dust(city, 1.0f, 0.0f, 0.0f, 1.0f, 0.4f, 0.0f, 0.0f);
  // Ground dust keeps its default colour under the city look, unlike the footfall tested below.
  EXPECT_EQ(city.billow.particles[0].color, vec3(0.36f, 0.29f, 0.2f));
  EXPECT_EQ(city.billow.particles[0].position.y, 1.4f);
}

TEST(FxEmitters, LookColours) {
  auto footfall_colour = [](Map m) {
    Fx fx;
    apply_map_look(fx, m);
    // The emitter reads the look from the state, so the look has to be applied first.
    emit_footfall(fx, vec3(0.0f), vec3(0.0f), 1);
    return fx.billow.particles.at(0).color;
  };
  EXPECT_EQ(footfall_colour(Map::Lake), vec3(0.74f, 0.78f, 0.84f));
  EXPECT_EQ(footfall_colour(Map::Desert), vec3(0.6f, 0.48f, 0.32f));
  EXPECT_EQ(footfall_colour(Map::City), vec3(0.2f, 0.19f, 0.18f));
  EXPECT_EQ(footfall_colour(Map::Valley), vec3(0.1f, 0.075f, 0.05f));
}

// Sparks redraw a direction until it falls inside the unit ball; count the tries
// with a reference generator.
TEST(FxEmitters, SparksDrawsAndDirection) {
  Fx fx;
  Pcg32 ref = fx.rng;
  emit_sparks(fx, vec3(0.0f), 40, 0.5f);
  int expected = 0;
  for (int i = 0; i < 40; ++i) {
    for (;;) {
      float d2 = 0.0f;
      for (int a = 0; a < 3; ++a) {
        const float e = -1.0f + ref.next_f32() * 2.0f;
        d2 += e * e;
      }
      expected += 3;
      // A try costs 3 draws, kept or not: a spark accepted on its second try takes 6 + 5 = 11. The
      // lower bound keeps out vectors too short to give a direction.
      if (d2 > 0.0001f && d2 <= 1.0f) break;
    }
    // Two draws of the emitter and three of the push are skipped, not checked, to put the
    // reference at the start of the next spark.
    for (int k = 0; k < 2 + 3; ++k) ref.next_u32();
    expected += 5;
  }
  EXPECT_EQ(draws_between(Fx().rng, fx.rng), expected);
  ASSERT_EQ(fx.glow.particles.size(), 40u);
  for (const Particle& p : fx.glow.particles) {
    EXPECT_GE(p.velocity.y, 2.0f);
    // Sideways speed is bounded by 16 times the scale passed in, here 8.
    EXPECT_LE(std::hypot(p.velocity.x, p.velocity.z), 16.0f * 0.5f);
    EXPECT_EQ(p.ground_mode, 1);
  }

  // An impact is twelve sparks, a flash and a puff.
  Fx hit;
  emit_impact(hit, vec3(0.0f), vec3(1.0f, 0.0f, 0.0f));
  EXPECT_EQ(hit.glow.particles.size(), 13u);
  ASSERT_EQ(hit.billow.particles.size(), 1u);
  EXPECT_EQ(hit.billow.particles[0].velocity, vec3(-2.0f, 1.0f, 0.0f));
  // The twelve sparks fill glows 0 to 11, so the flash is glow 12.
  EXPECT_EQ(hit.glow.particles[12].life, 0.07f);
}

TEST(FxEmitters, AttachedGlowsAndDirections) {
  Fx fx;
  const vec3 u{1.0f, 0.0f, 2.0f};
  emit_jet_blast(fx, vec3(0.0f), vec3(0.0f, -4.0f, 0.0f), u, 0.5f, false);
  const Particle& g = fx.glow.particles.at(0);
  EXPECT_EQ(g.frozen, 1);
  EXPECT_EQ(g.anchor_velocity, u);
  EXPECT_EQ(g.position, vec3(0.0f, -0.6f, 0.0f));  // direction normalised
  EXPECT_EQ(g.alpha, 0.45f);
  EXPECT_EQ(g.size, 1.9f);

  // A zero direction stays zero.
  Fx still;
  // Normalising a zero vector would divide by zero and spread NaN into position and velocity, so
  // the emitter has to leave it as it is.
  emit_mech_burn(still, vec3(1.0f), vec3(0.0f), vec3(0.0f));
  EXPECT_EQ(still.billow.particles.at(2).position, vec3(1.0f));
  EXPECT_EQ(still.billow.particles.at(2).velocity, vec3(0.0f));

  Fx gun;
  emit_muzzle(gun, vec3(0.0f), vec3(1.0f, 0.0f, 0.0f), 2.0f, 1);
  EXPECT_EQ(gun.glow.particles.at(0).color, vec3(6.0f, 3.2f, 1.2f));
  EXPECT_EQ(gun.glow.particles.at(0).streak, 1.4f);
  EXPECT_EQ(gun.glow.particles.at(2).position, vec3(1.2f, 0.0f, 0.0f));
  // With the muzzle along x, this glow leaves sideways along z with a slight rise.
  EXPECT_EQ(gun.glow.particles.at(4).velocity, vec3(0.0f, 0.15f, 1.0f));
}

TEST(FxEmitters, SameCallsSameState) {
  auto run = [] {
    Fx fx;
    apply_map_look(fx, Map::Desert);
    // Fifty rounds add 50 x (6 + 5) = 550 glows, below the limit of 3000, so no glow is refused
    // and the comparison covers them all.
    for (int i = 0; i < 50; ++i) {
      const float t = static_cast<float>(i);
      emit_footfall(fx, vec3(t, 0.0f, 0.0f), vec3(0.0f), 3);
      emit_muzzle(fx, vec3(0.0f, t, 0.0f), vec3(0.0f, 0.0f, 1.0f), 1.0f, 0);
      emit_sparks(fx, vec3(0.0f), 5, 1.0f);
      emit_snow_spray(fx, vec3(t), 0.7f);
    }
    return fx;
  };
  const Fx a = run(), b = run();
  // Sizes are compared first because the lambda below walks x and indexes y without a check of its
  // own.
  ASSERT_EQ(a.billow.particles.size(), b.billow.particles.size());
  ASSERT_EQ(a.glow.particles.size(), b.glow.particles.size());
  EXPECT_EQ(a.rng, b.rng);
  // Byte for byte, up to the last field (the record ends in padding).
  auto same = [](const std::vector<Particle>& x, const std::vector<Particle>& y) {
    // Comparing bytes is stricter than comparing floats with ==, as it also tells -0 from +0.
    for (std::size_t i = 0; i < x.size(); ++i)
      if (std::memcmp(&x[i], &y[i], offsetof(Particle, frozen) + 1) != 0) return false;
    return true;
  };
  EXPECT_TRUE(same(a.billow.particles, b.billow.particles));
  EXPECT_TRUE(same(a.glow.particles, b.glow.particles));
}

}  // namespace
}  // namespace kor::fx
