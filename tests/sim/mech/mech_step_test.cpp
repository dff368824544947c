/*
 * Runs mechs through the simulation step, either in a full world or in a small yard with chosen
 * ground, and checks what comes out. Each tick takes one control per mech, moves and poses the
 * mechs, and collects actions such as kicks and rounds. Mechs see each other through proxies
 * filled before the loop, so the order in which they are stepped does not matter to their pushing.
 * The tests cover repeatability, contact, kicks, hovering, cliffs and standing still.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "sim/fixtures/mech_yard.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::moving;
using test::Yard;

// Moves, buttons and aims that change over the run, the same for every copy.
std::vector<MechControl> inputs_at(int k, std::size_t count) {
  // The controls depend only on the tick and the mech's index, so a run can be replayed from any
  // tick. Adding the index to the angle sends the mechs different ways; dodge is held for 3 ticks
  // in 97 and jet for 40 in 131.
  std::vector<MechControl> in(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float a = 0.013f * static_cast<float>(k) + static_cast<float>(i);
    in[i].move = XzPoint{std::cos(a), std::sin(a)};
    in[i].dodge = (k + static_cast<int>(i)) % 97 < 3 ? 1 : 0;
    in[i].jet = (k + 2 * static_cast<int>(i)) % 131 < 40 ? 1 : 0;
  }
  return in;
}

void run(World& w, test::WorldLoop& loop, int from, int to) {
  for (int k = from; k < to; ++k) {
    for (std::size_t i = 0; i < w.mechs.size(); ++i) {
      const float a = 0.021f * static_cast<float>(k);
      w.mechs[i].model = static_cast<std::uint8_t>(i % 4);
      // The aim circles the mech at a distance of 30 and is set again on each tick because it is
      // relative to a position that moves.
      w.mechs[i].aim = w.mechs[i].pos + Vec3{30.0f * std::sin(a), 0.0f, 30.0f * std::cos(a)};
    }
    loop.tick(w, inputs_at(k, w.mechs.size()));
  }
}

TEST(MechStep, CopiesStepIdentically) {
  World a = built(Map::Valley);
  for (int i = 0; i < 7; ++i)
    a.spawn_mech(static_cast<BotKind>(i % 6), 20.0f + 9.0f * static_cast<float>(i), 40.0f, 0.5f, false, 1.0f, 200.0f);
  a.player().jets = true;
  test::WorldLoop la;
  run(a, la, 0, 200);
  World b = a;  // a copy mid-run
  // The copy gets a fresh loop while the first run keeps its old one. Anything in the loop that
  // carried over between ticks and affected the mechs would make the two runs differ, so such
  // state belongs in the World.
  test::WorldLoop lb;
  run(a, la, 200, 500);
  run(b, lb, 200, 500);
  ASSERT_EQ(a.mechs.size(), b.mechs.size());
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  for (std::size_t i = 0; i < a.mechs.size(); ++i) {
    // Comparing bytes is stricter than ==, which treats 0.0 and -0.0 as equal.
    EXPECT_EQ(std::memcmp(&a.mechs[i].pos, &b.mechs[i].pos, sizeof(Vec3)), 0) << i;
    EXPECT_EQ(std::memcmp(&a.mechs[i].bones, &b.mechs[i].bones, sizeof(BonePose)), 0) << i;
    EXPECT_EQ(a.mechs[i].heat, b.mechs[i].heat) << i;
  }
  EXPECT_EQ(a.events, b.events);
  // Equal next numbers show that both runs drew equally often. Drawing advances the generators, so
  // this comes after the hash.
  EXPECT_EQ(a.rng.next_u32(), b.rng.next_u32());
  EXPECT_EQ(a.fx.rng.next_u32(), b.fx.rng.next_u32());
  // And the mechs did move.
  EXPECT_GT(std::hypot(a.player().pos.x - 24.0f, a.player().pos.z - 58.0f), 5.0f);
}

TEST(MechStep, ProxiesSeeThePreviousTick) {
  Yard y;
  y.add(0.0f, 0.0f, 0.0f, false, 0);
  // The pair ends 4.08 apart, so at 3.08 the overlap is 1.0 and each is pushed by 0.5. If the
  // second mech saw the first one already moved, it would be pushed by less.
  y.add(3.08f, 0.0f, 0.0f, false, 0);
  mech::fill_proxies(y.mechs, y.proxies);
  ASSERT_EQ(y.proxies.size(), 2u);
  EXPECT_EQ(y.proxies[1].pos, y.mechs[1].pos);
  EXPECT_EQ(y.proxies[0].feet[0].present, 1u);
  // The proxy's foot point lies 0.35 ahead of the drawn foot, which is +z at this yaw.
  test::expect_vec_near(y.proxies[0].feet[1].point, y.mechs[0].feet[1].drawn + Vec3{0.0f, 0.0f, 0.35f});
  // Both push by half the overlap, each from where the other stood before the loop.
  y.tick();
  EXPECT_NEAR(y.mechs[0].pos.x, -0.5f, 1e-3f);
  EXPECT_NEAR(y.mechs[1].pos.x, 3.58f, 1e-3f);

  y.mechs[0].feet[0].swinging = true;
  y.mechs[1].alive = false;
  mech::fill_proxies(y.mechs, y.proxies);
  // Dead mechs get no proxy, so an index into the proxies is not an index into the mechs. A foot
  // in the air is marked absent.
  ASSERT_EQ(y.proxies.size(), 1u);
  EXPECT_EQ(y.proxies[0].feet[0].present, 0u);
}

TEST(MechStep, KickSwingStrikesOnceAndEnds) {
  Yard y;
  Mech& m = y.add(0.0f, 0.0f);
  m.model = 0;
  // The kick is set up by hand in its swing phase, so the test does not depend on the rules for
  // starting one.
  m.kick_phase = 1;
  m.kick_leg = 1;
  m.kick_time = 0.0f;
  m.kick_dir = Vec3{0.0f, 0.0f, 1.0f};
  m.kick_reach = 3.0f;
  m.kick_lift = 0.1f;
  m.kick_target = 9;
  m.kick_from = m.feet[1].drawn;
  m.feet[1].swinging = true;
  int ended = -1;
  for (int k = 0; k < 60 && ended < 0; ++k) {
    y.tick();
    if (y.mechs[0].kick_phase == 2) ended = k;
  }
  // The action is sent on a single tick of the swing, however long the foot stays near its target.
  ASSERT_EQ(y.actions.size(), 1u);
  const auto* kick = std::get_if<action::Kick>(&y.actions[0]);
  ASSERT_NE(kick, nullptr);
  EXPECT_EQ(kick->kicker, 1);
  EXPECT_EQ(kick->target, 9);
  EXPECT_GT(kick->foot.z, 2.5f);
  // Ticks are counted from zero, so ended + 1 have passed. The tolerance of one tick allows for
  // the swing ending on a tick boundary.
  EXPECT_NEAR(static_cast<float>(ended + 1) * kDt, 0.57f, kDt);
  EXPECT_FALSE(y.mechs[0].feet[1].swinging);
  // landed_feet has one bit per foot, 1 for foot 0 and 2 for foot 1.
  EXPECT_TRUE(y.mechs[0].landed_feet & 2u);  // the kicking foot comes down
}

TEST(MechStep, SpotterHoversAndTurnsAtItsLimit) {
  Yard y;
  Mech& s = y.add(0.0f, 0.0f, 0.0f, false, 4);
  // The small sideways offset keeps the aim from lying exactly opposite the heading, where neither
  // turning direction is shorter.
  s.aim = Vec3{0.1f, 13.0f, -50.0f};  // behind
  s.pos.y = 5.0f;
  float fastest = 0.0f;
  for (int k = 0; k < 600; ++k) {
    y.tick();
    fastest = std::max(fastest, std::fabs(y.mechs[0].turn_rate));
  }
  EXPECT_NEAR(y.mechs[0].pos.y, 13.0f, 0.05f);
  // The peak must reach the limit as well as stay under it, so the turn has to be long enough to
  // get up to full rate.
  EXPECT_NEAR(fastest, 2.5f, 1e-4f);
  for (const Transform& b : y.mechs[0].bones) EXPECT_EQ(b.rot, y.mechs[0].bones[0].rot);
}

TEST(MechStep, TetherStopsAtACliffAndFiresBolts) {
  // Water below -0.35 m beyond x = 3.
  Yard y([](float x, float) { return x > 3.0f ? -3.0f : 0.0f; });
  Mech& t = y.add(0.0f, 0.0f, kPi / 2.0f, false, 5);
  t.aim = Vec3{0.0f, 0.5f, 40.0f};
  for (int k = 0; k < 240; ++k) {
    MechControl c = moving(1.0f, 0.0f);
    c.fire = 1;
    y.tick({c});
  }
  EXPECT_LT(y.mechs[0].pos.x, 3.0f);
  // One bolt every 0.28 s: 17 ticks.
  EXPECT_NEAR(static_cast<float>(y.actions.size()), 240.0f / 17.0f, 1.5f);
  for (const MechAction& a : y.actions) {
    const auto* r = std::get_if<action::Round>(&a);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->damage, 0.15f);
    EXPECT_EQ(r->shooter, 1);
  }
  // A tether along the cliff's edge walks on.
  Yard along([](float x, float) { return x > 3.0f ? -3.0f : 0.0f; });
  along.add(0.0f, 0.0f, 0.0f, false, 5);
  along.run(120, {moving(0.0f, 1.0f)});
  EXPECT_GT(along.mechs[0].pos.z, 5.0f);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(MechStep, StandingStillStaysPut) {
  for (const std::uint8_t model : {std::uint8_t{0}, std::uint8_t{2}}) {
    test::Yard y;
    Mech& m = y.add(5.0f, -7.0f, 0.7f);
    m.model = model;
    // A copy, because m refers to the mech that is about to be stepped.
    const Vec3 at = m.pos;
    y.run(180);
    // Compared exactly: even a tiny drift per tick would add up over the 180 ticks and show here.
    EXPECT_EQ(y.mechs[0].pos, at) << int(model);
    EXPECT_EQ(y.mechs[0].vel, Vec3(0.0f)) << int(model);
    EXPECT_NEAR(y.mechs[0].body_height, at.y + 4.3f, 0.05f) << int(model);  // the rest stance's hips
    EXPECT_TRUE(y.actions.empty());
  }
}

}  // namespace
}  // namespace kor
