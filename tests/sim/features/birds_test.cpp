#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "sim/features/birds.h"
#include "sim/common/num.h"
#include "sim/fixtures/events.h"

namespace kor {
namespace {

using test::count_kind;

// Grassy ground 2 m high everywhere: every spot is a landing spot.
Terrain meadow() {
  Terrain t = Terrain::make(Map::Valley);
  t.write_layer(terrain::kHeight).fill(2.0f);
  t.write_layer(terrain::kGrass).fill(1.0f);
  return t;
}

// One flock on the ground with birds at the given points.
Birds flock_at(const Terrain& t, std::initializer_list<glm::vec2> points) {
  Birds b;
  Flock f;
  for (const glm::vec2 p : points) {
    Bird bird;
    bird.position = Vec3{p.x, t.height(p.x, p.y) + 0.06f, p.y};
    bird.idle_timer = 1.0f;
    f.members.push_back(b.birds.size());
    b.birds.push_back(bird);
  }
  b.flocks.push_back(f);
  return b;
}

TEST(BirdsStartle, WhoTakesFright) {
  const Terrain t = meadow();
  Pcg32 rng = Pcg32::from_seed(5);
  std::vector<WorldEvent> events;
  // A bird exactly at the radius stays put, and nothing is drawn.
  Birds b = flock_at(t, {{5.0f, 0.0f}});
  birds::startle(b, 0.0f, 0.0f, 5.0f, t, rng, events);
  EXPECT_FALSE(b.flocks[0].active);
  EXPECT_EQ(rng, Pcg32::from_seed(5));
  EXPECT_TRUE(events.empty());

  // On the leader itself: no flee direction, only the scatter.
  b = flock_at(t, {{10.0f, 20.0f}, {12.0f, 20.0f}, {30.0f, 20.0f}});
  b.birds[2].state = 2;  // already flying: neither launched again nor counted
  Pcg32 expect = rng;
  const float u1 = expect.next_f32(), u2 = expect.next_f32(), u3 = expect.next_f32(), u4 = expect.next_f32();
  const float u5 = expect.next_f32(), u6 = expect.next_f32();
  birds::startle(b, 10.0f, 20.0f, 4.0f, t, rng, events);
  EXPECT_EQ(rng, expect);
  const Flock& f = b.flocks[0];
  EXPECT_TRUE(f.active);
  EXPECT_EQ(f.threat, (Vec3{10.0f, 0.0f, 20.0f}));
  EXPECT_EQ(f.flee_timer, 10.0f + 8.0f * u1);
  EXPECT_EQ(f.target, (Vec3{10.0f + (80.0f * u2 - 40.0f), 2.0f + 16.0f + 10.0f * u4, 20.0f + (80.0f * u3 - 40.0f)}));
  EXPECT_EQ(b.birds[0].state, 1);
  EXPECT_EQ(b.birds[0].launch_delay, 0.35f * u5);
  EXPECT_EQ(b.birds[1].launch_delay, 2.0f / 4.0f * 0.3f + 0.35f * u6);
  EXPECT_EQ(b.birds[2].state, 2);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind(), 11);
  EXPECT_EQ(events[0].f32_at(4), 10.0f);
  EXPECT_EQ(events[0].u32_at(16), 2u);

  // Away from the noise, 120 m on; a second noise finds no bird on the ground.
  b = flock_at(t, {{0.0f, 0.0f}});
  expect = rng;
  expect.next_f32();
  const float ux = expect.next_f32();
  birds::startle(b, -10.0f, 0.0f, 30.0f, t, rng, events);
  EXPECT_EQ(b.flocks[0].target.x, 120.0f + (80.0f * ux - 40.0f));
  const Pcg32 after = rng;
  birds::startle(b, 0.0f, 0.0f, 30.0f, t, rng, events);
  EXPECT_EQ(rng, after);
}

TEST(BirdsUpdate, FlightLandingAndRest) {
  const Terrain t = meadow();
  Pcg32 rng = Pcg32::from_seed(11);
  std::vector<WorldEvent> events;
  Birds b = flock_at(t, {{150.0f, 150.0f}, {151.0f, 150.0f}, {150.0f, 152.0f}, {148.0f, 151.0f}, {153.0f, 153.0f}});
  b.chirp_timer = 1e9f;
  // Fleeing along +x towards the map's edge: the target is held at 220 m.
  birds::startle(b, 100.0f, 150.0f, 60.0f, t, rng, events);
  EXPECT_EQ(b.flocks[0].target.x, 220.0f);
  bool flew = false;
  int ticks = 0;
  for (; ticks < 60 * 60 && b.flocks[0].active; ++ticks) {
    birds::update(b, kDt, t, rng, events, Vec3{0.0f});
    const Flock& f = b.flocks[0];
    // Targets and landing spots stay within +-220 m.
    EXPECT_LE(std::abs(f.target.x), 220.0f);
    EXPECT_LE(std::abs(f.target.z), 220.0f);
    if (f.landing) {
      EXPECT_LE(std::abs(f.landing->x), 220.0f);
      EXPECT_LE(std::abs(f.landing->z), 220.0f);
      EXPECT_EQ(f.landing->y, 2.0f);
    }
    for (const Bird& bird : b.birds) {
      EXPECT_LE(length(bird.velocity), 14.0f + 1e-3f);
      flew = flew || bird.state == 2;
    }
  }
  EXPECT_TRUE(flew);
  ASSERT_FALSE(b.flocks[0].active) << "still flying after a minute";
  EXPECT_FALSE(b.flocks[0].landing);
  EXPECT_GT(ticks, 600);  // at least the 10 s of flight
  for (const Bird& bird : b.birds) {
    EXPECT_EQ(bird.state, 0);
    EXPECT_EQ(bird.velocity, Vec3{0.0f});
    EXPECT_GE(bird.position.y, 2.06f - 1e-5f);
    EXPECT_LE(bird.position.y, 2.18f + 1e-5f);
  }
}

TEST(BirdsUpdate, NoLandingSpotMeansFourSecondsMore) {
  const Terrain bare = Terrain::make(Map::Valley);  // sea-level ground without cover
  Pcg32 rng = Pcg32::from_seed(3);
  std::vector<WorldEvent> events;
  Birds b = flock_at(bare, {{0.0f, 0.0f}});
  b.chirp_timer = 1e9f;
  birds::startle(b, 0.0f, 0.0f, 10.0f, bare, rng, events);
  b.flocks[0].flee_timer = 0.5f * kDt;
  birds::update(b, kDt, bare, rng, events, Vec3{0.0f});
  EXPECT_FALSE(b.flocks[0].landing);
  EXPECT_EQ(b.flocks[0].flee_timer, 4.0f);
}

TEST(BirdsUpdate, ChirpsFromARestingFlockNearTheCamera) {
  const Terrain t = meadow();
  struct Case {
    Vec3 camera;
    bool empty_first;
    std::size_t chirps;
  };
  for (const Case c : {Case{{0.0f, 0.0f, 0.0f}, false, 1}, Case{{95.0f, 0.0f, 0.0f}, false, 0},
                       Case{{0.0f, 0.0f, 0.0f}, true, 0}}) {
    Birds b = flock_at(t, {{0.0f, 0.0f}, {1.0f, 0.0f}, {2.0f, 0.0f}});
    if (c.empty_first) b.flocks.insert(b.flocks.begin(), Flock{});
    b.chirp_timer = 0.5f * kDt;
    Pcg32 rng = Pcg32::from_seed(9);
    std::vector<WorldEvent> events;
    birds::update(b, kDt, t, rng, events, c.camera);
    EXPECT_GE(b.chirp_timer, 1.5f);
    EXPECT_LT(b.chirp_timer, 5.0f);
    ASSERT_EQ(count_kind(events, 12), c.chirps);
    if (c.chirps == 1) {
      EXPECT_EQ(events[0].f32_at(8), 2.06f);
    }
  }
}

bool same_bits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Flocks in the air with mates at exactly 12 m and 1.6 m along each axis and just inside and
// outside, mates on the ground, waiting to lift off or just lifted, with NaN and infinite
// positions, negative zeros, and a member listed twice: the sums from the slots agree with the
// walk over the members bit for bit.
TEST(BirdsUpdate, NeighbourSumsAsThePlainWalk) {
  Pcg32 rng = Pcg32::from_seed(31);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float edges[] = {12.0f, -12.0f, std::nextafter(12.0f, 0.0f), std::nextafter(12.0f, 13.0f), 1.6f, -1.6f,
                         std::nextafter(1.6f, 0.0f), 0.0f, -0.0f};
  int near = 0, far = 0, pushed = 0;
  for (int round = 0; round < 200; ++round) {
    Birds b;
    for (int k = 0; k < 3; ++k) b.flocks.emplace_back();
    const Vec3 centre{in(-200, 200), in(5, 40), in(-200, 200)};
    for (int i = 0; i < 40; ++i) {
      Bird bird;
      bird.flock = static_cast<std::uint64_t>(i % 3);
      bird.state = static_cast<std::uint8_t>(i % 7 == 0 ? 0 : 1 + i % 2);
      bird.launch_delay = i % 5 == 0 ? 0.3f : (i % 5 == 1 ? 0.0f : -0.01f);
      const int shape = static_cast<int>(rng.next_u32() % 4);
      Vec3 p = centre + Vec3{in(-10, 10), in(-4, 4), in(-10, 10)};
      if (shape == 1) {
        p = centre;
        p[static_cast<int>(rng.next_u32() % 3)] += edges[rng.next_u32() % std::size(edges)];
      } else if (shape == 2) {
        p = centre + Vec3{in(-1, 1), in(-1, 1), in(-1, 1)};
      }
      bird.position = p;
      bird.velocity = Vec3{in(-9, 9), in(-3, 3), in(-9, 9)};
      if (i % 11 == 3) bird.velocity = Vec3{-0.0f, -0.0f, -0.0f};
      b.flocks[bird.flock].members.push_back(b.birds.size());
      b.birds.push_back(bird);
    }
    if (round % 10 == 0) b.birds[4].position.x = nan;
    if (round % 10 == 1) b.birds[5].position.z = inf;
    if (round % 10 == 2) b.birds[6].velocity.y = -inf;
    b.flocks[0].members.push_back(b.flocks[0].members[1]);
    // Bird by bird as the update goes: each asks with itself hidden, then moves, lands or lifts
    // off and is put back, so those after it see it as it now is.
    birds::Mates mates(b);
    ASSERT_TRUE(mates.usable);
    for (std::size_t i = 0; i < b.birds.size(); ++i) {
      const birds::Neighbours want = birds::neighbours(b, i);
      mates.hide(i);
      const birds::Neighbours got = birds::neighbours(mates, b, i);
      ASSERT_EQ(got.count, want.count) << round << " " << i;
      for (int a = 0; a < 3; ++a) {
        EXPECT_TRUE(same_bits(got.vel_sum[a], want.vel_sum[a])) << round << " " << i;
        EXPECT_TRUE(same_bits(got.pos_sum[a], want.pos_sum[a])) << round << " " << i;
      }
      EXPECT_TRUE(same_bits(got.push_y, want.push_y)) << round << " " << i;
      EXPECT_TRUE(same_bits(got.push_xz.x, want.push_xz.x) && same_bits(got.push_xz.y, want.push_xz.y));
      near += static_cast<int>(want.count);
      far += b.flocks[b.birds[i].flock].members.size() > want.count + 1 ? 1 : 0;
      pushed += want.push_y != 0.0f ? 1 : 0;
      Bird& moved = b.birds[i];
      moved.position += Vec3{in(-2, 2), in(-1, 1), in(-2, 2)};
      moved.velocity = Vec3{in(-9, 9), in(-3, 3), in(-9, 9)};
      if (rng.next_u32() % 6 == 0) moved.state = 0;
      if (rng.next_u32() % 6 == 0) moved.state = 2;
      moved.launch_delay -= 0.2f;
      mates.put(b, i);
    }
  }
  // Past the caps, or with a member naming no bird, the slots are not used.
  Birds many;
  many.flocks.emplace_back();
  for (std::size_t i = 0; i <= Birds::kMaxBirds; ++i) {
    many.flocks[0].members.push_back(i);
    many.birds.emplace_back();
  }
  EXPECT_FALSE(birds::Mates(many).usable);
  many.birds.resize(3);
  many.flocks[0].members = {0, 1, 2};
  EXPECT_TRUE(birds::Mates(many).usable);
  many.flocks[0].members.push_back(3);
  EXPECT_FALSE(birds::Mates(many).usable);
  many.flocks[0].members.pop_back();
  many.birds[2].flock = 1;
  EXPECT_FALSE(birds::Mates(many).usable);
  EXPECT_GT(near, 20000);
  EXPECT_GT(far, 2000);
  EXPECT_GT(pushed, 500);
}

}  // namespace
}  // namespace kor
