/*
 * Checks how loose debris is spawned, stepped, collected and drawn, mostly against exact numbers.
 * A test takes a pool from make_pools and fills it through spawn_debris, which consumes a random
 * generator, or by pushing a hand-built piece that draws nothing. A Bench then steps the pool, and
 * its effects, events and clock carry over from one step to the next, whichever pool is stepped.
 * FakeCity answers hit queries for a roof and a wall, so hits can be worked out by hand. Copies of
 * a generator replay the same draws, which is how expected values are predicted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/destruction/debris.h"
#include "sim/common/num.h"

namespace kor::bodies {
namespace {

// Advances its own copy of the first generator, so the caller's stays where it was. Equal states
// give 0; if 1000 draws do not reach the second state, the result is -1.
int draws_between(Pcg32 from, const Pcg32& to) {
  for (int n = 0; n <= 1000; ++n) {
    if (from == to) return n;
    from.next_u32();
  }
  return -1;
}

// A world's worth of the state the step touches, on flat ground at 0 m.
struct Bench {
  Terrain terrain = Terrain::make(Map::Valley);
  fx::Fx fx;
  std::vector<WorldEvent> events;
  double time = 0.0;

  void step(DebrisPool& pool, const fx::ChunkCity* city = nullptr) {
    // The clock moves after the call, so the first step runs at time 0.
    step_debris(pool, kDt, terrain, city, fx, events, time);
    time += kDt64;
  }
  // Steps until every piece rests; the ticks taken, or -1.
  int settle(DebrisPool& pool, const fx::ChunkCity* city = nullptr) {
    // Rest is tested before the step, so a pool already at rest, or an empty one, returns 0.
    // Callers assert more than 0 to show that something still had to move. The cap of 1200 ticks
    // is 20 s.
    for (int t = 0; t < 1200; ++t) {
      bool all = true;
      for (const Debris& d : pool.items) all = all && d.resting;
      if (all) return t;
      step(pool, city);
    }
    return -1;
  }
};

Debris piece(Vec3 pos, Vec3 vel, float size, float life, std::uint8_t kind) {
  Debris d;
  d.pos = pos;
  d.vel = vel;
  d.size = size;
  d.life = life;
  d.kind = kind;
  return d;
}

// A flat roof at 10 m over |x|, |z| < 5 and a wall across x = 20 facing -x.
struct FakeCity {
  bool roof = true;

  // Treats the motion from a to b as a segment. The outputs count only when it returns true: a
  // crossing of the roof plane outside the slab has already written them.
  bool operator()(Vec3 a, Vec3 b, Vec3& point, Vec3& normal) const {
    if (roof && a.y >= 10.0f && b.y < 10.0f) {
      // The condition puts a.y above b.y, so the divisor is positive. From y = 12 to y = 8 the
      // fraction is 2 / 4 = 0.5.
      const float t = (a.y - 10.0f) / (a.y - b.y);
      point = a + (b - a) * t;
      normal = Vec3{0.0f, 1.0f, 0.0f};
      if (std::abs(point.x) < 5.0f && std::abs(point.z) < 5.0f) return true;
    }
    // Also reached when the roof plane was crossed beside the slab. The start must lie left of the
    // wall, so pieces placed at x = 30 or 40 fall without meeting it.
    if (a.x < 20.0f && b.x >= 20.0f) {
      const float t = (20.0f - a.x) / (b.x - a.x);
      point = a + (b - a) * t;
      normal = Vec3{-1.0f, 0.0f, 0.0f};
      return true;
    }
    return false;
  }
};

TEST(Debris, FourPoolsOfTheWorld) {
  const DebrisPools pools = make_pools();
  struct Row {
    std::uint64_t limit;
    std::uint8_t tag, variant;
    std::uint32_t d0, d1, d2;
    std::int32_t base;
    std::uint8_t material;
  };
  // Rows follow the pool index, so row 0 is kRods and row 1 is kPlates. The bases lie a million
  // apart and the counter stays below a million, so ids of different pools cannot meet.
  const Row rows[kPoolCount] = {
      {260, 2, 8, 65, 65, 340, 2000000, 9},
      {120, 1, 0, 500, 80, 350, 3000000, 10},
      {200, 8, 0, 0, 0, 0, 4000000, 11},
      {220, 1, 0, 240, 110, 170, 5000000, 21},
  };
  for (std::size_t i = 0; i < kPoolCount; ++i) {
    SCOPED_TRACE(i);
    const DebrisPool& p = pools[i];
    EXPECT_EQ(p.limit, rows[i].limit);
    EXPECT_EQ(p.shape.tag, rows[i].tag);
    EXPECT_EQ(p.shape.a, rows[i].variant);
    EXPECT_EQ(p.shape.d0, rows[i].d0);
    EXPECT_EQ(p.shape.d1, rows[i].d1);
    EXPECT_EQ(p.shape.d2, rows[i].d2);
    EXPECT_EQ(p.id_base, rows[i].base);
    EXPECT_EQ(p.counter, 0);
    EXPECT_EQ(p.material, rows[i].material);
    EXPECT_TRUE(p.items.empty());
    EXPECT_GE(p.items.capacity(), p.limit);

    // Ids are the base plus the counter, which wraps back to 0 at the millionth spawn.
    DebrisPool q = p;
    Pcg32 g = rng_start::kWorld;
    spawn_debris(q, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 5.0f, 0);
    EXPECT_EQ(q.items.back().id, rows[i].base + 1);
    // Two spawns before the wrap: the next id ends in 999999 and the one after is the bare base,
    // for example 2000000, an id that a new pool does not start with.
    q.counter = 999998;
    spawn_debris(q, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 5.0f, 0);
    EXPECT_EQ(q.items.back().id, rows[i].base + 999999);
    spawn_debris(q, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 5.0f, 0);
    EXPECT_EQ(q.items.back().id, rows[i].base);
    EXPECT_EQ(q.counter, 0);
  }
}

TEST(Debris, FullPoolDropsItsOldestAndNeverReallocates) {
  DebrisPool pool = make_pools()[kPlates];
  Pcg32 g = rng_start::kFx;
  // The address is compared after five pieces too many. It can hold with room for just the limit
  // only if the oldest leaves before the new piece is appended.
  const Debris* storage = pool.items.data();
  for (int i = 0; i < 125; ++i)
    spawn_debris(pool, g, Vec3{static_cast<float>(i), 0.0f, 0.0f}, Vec3{0.0f}, 1.0f, 9.0f, 1);
  ASSERT_EQ(pool.items.size(), 120u);
  EXPECT_EQ(pool.items.data(), storage);
  // Pieces 0 to 4 left, oldest first; the newest is last.
  EXPECT_EQ(pool.items.front().pos.x, 5.0f);
  EXPECT_EQ(pool.items.front().id, 3000006);
  EXPECT_EQ(pool.items.back().pos.x, 124.0f);
  EXPECT_EQ(pool.items.back().id, 3000125);

  // A copy keeps its room too.
  DebrisPool copy = pool;
  const Debris* copied = copy.items.data();
  spawn_debris(copy, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 9.0f, 1);
  EXPECT_EQ(copy.items.data(), copied);
  DebrisPool assigned = make_pools()[kPlates];
  assigned = make_pools()[kRods];
  assigned = copy;
  EXPECT_GE(assigned.items.capacity(), 120u);
  EXPECT_EQ(assigned.items, copy.items);
}

TEST(Debris, SpawnDrawsSixNumbersForOrientationAndSpin) {
  DebrisPool pool = make_pools()[kBricks];
  Pcg32 g = rng_start::kWorld;
  Pcg32 replay = g;
  spawn_debris(pool, g, Vec3{1.0f, 2.0f, 3.0f}, Vec3{4.0f, 5.0f, 6.0f}, 0.7f, 20.0f, 2);
  EXPECT_EQ(draws_between(rng_start::kWorld, g), 6);

  // Declarators in one statement are evaluated from left to right, which fixes the order of the
  // draws. As arguments of one call, their order would be unspecified.
  const float u1 = replay.next_f32(), u2 = replay.next_f32(), u3 = replay.next_f32();
  const float u4 = replay.next_f32(), u5 = replay.next_f32(), u6 = replay.next_f32();
  Debris want;
  want.rot = qmul(qmul(pitch_quat(6.0f * u1), yaw_quat(6.0f * u2)), roll_quat(6.0f * u3));
  want.id = 5000001;
  want.pos = Vec3{1.0f, 2.0f, 3.0f};
  want.vel = Vec3{4.0f, 5.0f, 6.0f};
  want.spin = Vec3{30.0f * u4 - 15.0f, 30.0f * u5 - 15.0f, 30.0f * u6 - 15.0f};
  want.size = 0.7f;
  want.life = 20.0f;
  want.kind = 2;
  // Compares the whole piece, so fields not set in want must still have their defaults after a
  // spawn.
  EXPECT_EQ(pool.items.back(), want);
  EXPECT_NEAR(qdot(want.rot, want.rot), 1.0f, 1e-6f);

  // The generator's state alone decides the piece.
  DebrisPool other = make_pools()[kBricks];
  Pcg32 same = rng_start::kWorld;
  spawn_debris(other, same, Vec3{1.0f, 2.0f, 3.0f}, Vec3{4.0f, 5.0f, 6.0f}, 0.7f, 20.0f, 2);
  EXPECT_EQ(other.items, pool.items);

  // Burning pieces are kind 1 and never divide by a zero burn time.
  spawn_burning_debris(pool, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 10.0f, 0.0f);
  EXPECT_EQ(pool.items.back().kind, 1);
  EXPECT_EQ(pool.items.back().burn, 0.0f);
  EXPECT_EQ(pool.items.back().burn_total, 0.001f);
  spawn_burning_debris(pool, g, Vec3{0.0f}, Vec3{0.0f}, 1.0f, 10.0f, 2.5f);
  EXPECT_EQ(pool.items.back().burn, 2.5f);
  EXPECT_EQ(pool.items.back().burn_total, 2.5f);
  // Three spawns at six draws each: burning adds no draw of its own.
  EXPECT_EQ(draws_between(rng_start::kWorld, g), 18);
}

TEST(Debris, LandsBouncesAndSettlesOnTheGround) {
  Bench b;
  DebrisPool pool = make_pools()[kPlates];
  // Just above the ground, falling fast: one tick brings the first bounce.
  pool.items.push_back(piece(Vec3{3.0f, 0.3f, -4.0f}, Vec3{2.0f, -6.0f, 1.0f}, 0.8f, 30.0f, 1));
  pool.items.push_back(piece(Vec3{-3.0f, 0.3f, 4.0f}, Vec3{0.0f, -6.0f, 0.0f}, 0.8f, 30.0f, 0));
  pool.items.push_back(piece(Vec3{9.0f, 0.3f, 4.0f}, Vec3{0.0f, -6.0f, 0.0f}, 0.8f, 30.0f, 2));
  b.step(pool);

  // Gravity acts before the bounce, so the piece hits at about -6.163 m/s. One tick takes it from
  // 0.3 to about 0.197, just under its rest height of 0.25 * 0.8 = 0.2, to which it is put back.
  const float vy = -6.0f - 9.8f * kDt;
  const Debris& d = pool.items[0];
  EXPECT_EQ(d.pos.y, 0.2f);
  // The bounce keeps 0.55 of the sideways speed and turns 0.35 of the falling speed upward, here
  // about 2.157.
  EXPECT_EQ(d.vel, (Vec3{0.55f * 2.0f, -0.35f * vy, 0.55f * 1.0f}));
  EXPECT_EQ(d.bounces, 1u);
  EXPECT_FALSE(d.resting);
  // One landing sound each for kinds 1 and 0; kind 2 is silent.
  ASSERT_EQ(b.events.size(), 2u);
  EXPECT_EQ(b.events[0].kind(), 6);
  EXPECT_EQ(b.events[0].variant(), 0);
  EXPECT_EQ(b.events[0].f32_at(4), d.pos.x);
  EXPECT_EQ(b.events[0].f32_at(8), 0.2f);
  // Rebound speed over 1.05, held between 0.3 and 0.8. Here 2.157 / 1.05 is about 2.05, so the
  // upper bound applies.
  EXPECT_FLOAT_EQ(b.events[0].f32_at(16), std::clamp(-0.35f * vy / 1.05f, 0.3f, 0.8f));
  EXPECT_EQ(b.events[0].f32_at(20), 0.0f);
  EXPECT_EQ(b.events[1].kind(), 7);
  EXPECT_EQ(b.events[1].f32_at(4), -3.0f);

  ASSERT_GT(b.settle(pool), 0);
  for (const Debris& p : pool.items) {
    EXPECT_EQ(p.pos.y, 0.25f * p.size);
    EXPECT_LE(p.bounces, 3u);
    EXPECT_EQ(p.roof_mark, 0u);
  }
  EXPECT_EQ(b.events.size(), 2u);  // later bounces are silent

  // A resting piece stays put.
  const Debris rested = pool.items[0];
  b.step(pool);
  EXPECT_EQ(pool.items[0].pos, rested.pos);
  EXPECT_EQ(pool.items[0].life, rested.life - kDt);

  // A slow landing rests at once.
  DebrisPool slow = make_pools()[kPlates];
  // With gravity it arrives at about 1.163 m/s and would end the tick near 0.241, below its rest
  // height of 0.25. No bounce is counted, and even kind 1 makes no sound.
  slow.items.push_back(piece(Vec3{0.0f, 0.26f, 0.0f}, Vec3{0.0f, -1.0f, 0.0f}, 1.0f, 30.0f, 1));
  b.step(slow);
  EXPECT_TRUE(slow.items[0].resting);
  EXPECT_EQ(slow.items[0].bounces, 0u);
  EXPECT_EQ(b.events.size(), 2u);
}

TEST(Debris, ExpiresAndKeepsTheOrderOfTheRest) {
  Bench b;
  DebrisPool pool = make_pools()[kBricks];
  // The third life is exactly one tick and reaches 0, which already counts as expired. The fifth,
  // 0.02, has about 0.003 s left after the first step and goes in the second.
  const float lives[] = {0.01f, 5.0f, kDt, 5.0f, 0.02f, 5.0f};
  for (int i = 0; i < 6; ++i)
    pool.items.push_back(piece(Vec3{static_cast<float>(i), 0.25f, 0.0f}, Vec3{0.0f}, 1.0f, lives[i], 2));
  b.step(pool);
  ASSERT_EQ(pool.items.size(), 4u);
  EXPECT_EQ(pool.items[0].pos.x, 1.0f);
  EXPECT_EQ(pool.items[1].pos.x, 3.0f);
  EXPECT_EQ(pool.items[2].pos.x, 4.0f);
  EXPECT_EQ(pool.items[3].pos.x, 5.0f);
  b.step(pool);
  EXPECT_EQ(pool.items.size(), 3u);
  for (int t = 0; t < 300 && !pool.items.empty(); ++t) b.step(pool);
  EXPECT_TRUE(pool.items.empty());
}

TEST(Debris, SinksInWaterAfterOneSplash) {
  Bench b;
  b.terrain.write_layer(terrain::kHeight).fill(-5.0f);
  DebrisPool pool = make_pools()[kChunks];
  pool.items.push_back(piece(Vec3{7.0f, 0.0f, -2.0f}, Vec3{1.0f, -1.0f, 0.0f}, 0.5f, 30.0f, 1));
  pool.items[0].spin = Vec3{0.0f, 2.0f, 0.0f};
  b.step(pool);
  const Debris& d = pool.items[0];
  EXPECT_TRUE(d.splashed);
  EXPECT_EQ(b.fx.ripples.next, 1u);
  const auto& ring = b.fx.ripples.entries[0];
  EXPECT_EQ(ring[0], d.pos.x);
  EXPECT_EQ(ring[1], d.pos.z);
  EXPECT_EQ(ring[2], 0.0f);
  EXPECT_EQ(ring[3], 0.3f);
  EXPECT_EQ(d.spin.y, 2.0f * 0.9f);
  EXPECT_EQ(d.vel.x, 0.85f);

  ASSERT_GT(b.settle(pool), 0);
  // On the bed the rest height is 0.2 of the size, not the 0.25 used on dry land: -5 + 0.1 = -4.9.
  EXPECT_EQ(pool.items[0].pos.y, -5.0f + 0.2f * 0.5f);
  EXPECT_EQ(b.fx.ripples.next, 1u);  // once only
  EXPECT_TRUE(b.events.empty());     // no landing sound under water
}

TEST(Debris, RestsOnARoofUntilTheCityChanges) {
  Bench b;
  FakeCity shape;
  // The test changes shape later and expects the city to notice, so hit has to refer to shape
  // rather than copy it, and shape must outlive city.
  fx::ChunkCity city{.revision = 4, .hit = shape};
  DebrisPool pool = make_pools()[kBricks];
  pool.items.push_back(piece(Vec3{1.0f, 12.0f, 1.0f}, Vec3{0.0f}, 1.2f, 60.0f, 2));
  pool.items.push_back(piece(Vec3{30.0f, 3.0f, 1.0f}, Vec3{0.0f}, 1.2f, 60.0f, 2));
  pool.items.push_back(piece(Vec3{40.0f, 3.0f, 1.0f}, Vec3{0.0f}, 1.0f, 60.0f, 2));
  ASSERT_GT(b.settle(pool, &city), 0);
  EXPECT_EQ(pool.items[0].pos.y, 10.0f + 0.25f * 1.2f);
  // The mark is the city's revision plus 1, which keeps 0 free to mean the ground even at revision
  // 0.
  EXPECT_EQ(pool.items[0].roof_mark, 5u);
  EXPECT_EQ(pool.items[1].roof_mark, 0u);

  // Only the big piece on the ground becomes rubble; the roof piece stays.
  DebrisPool taken = pool;
  // Runs on a copy because the steps below still need the three pieces. The size limit is
  // inclusive: the piece of exactly 1.2 goes, the one of 1.0 is too small, and the roof piece is
  // large enough but carries a mark.
  const std::vector<RestingPiece> rubble = take_resting(taken, 1.2f);
  ASSERT_EQ(rubble.size(), 1u);
  EXPECT_EQ(rubble[0].pos, pool.items[1].pos);
  EXPECT_EQ(rubble[0].size, 1.2f);
  EXPECT_EQ(rubble[0].rot, pool.items[1].rot);
  ASSERT_EQ(taken.items.size(), 2u);
  EXPECT_EQ(taken.items[0], pool.items[0]);
  EXPECT_EQ(taken.items[1], pool.items[2]);

  // The city changes but the roof holds: confirmed again, no motion.
  city.revision = 6;
  // The mark of 5 no longer equals the revision plus 1, so the support is tested again and the
  // mark renewed.
  b.step(pool, &city);
  EXPECT_TRUE(pool.items[0].resting);
  EXPECT_EQ(pool.items[0].roof_mark, 7u);
  // The roof goes: the piece falls to the ground.
  shape.roof = false;
  city.revision = 7;
  b.step(pool, &city);
  EXPECT_FALSE(pool.items[0].resting);
  EXPECT_EQ(pool.items[0].roof_mark, 0u);
  ASSERT_GT(b.settle(pool, &city), 0);
  EXPECT_EQ(pool.items[0].pos.y, 0.25f * 1.2f);

  // A piece still moving is never taken.
  DebrisPool moving = make_pools()[kBricks];
  moving.items.push_back(piece(Vec3{30.0f, 5.0f, 1.0f}, Vec3{0.0f}, 2.0f, 60.0f, 2));
  EXPECT_TRUE(take_resting(moving, 1.2f).empty());
  EXPECT_EQ(moving.items.size(), 1u);
}

TEST(Debris, SlidesOffWalls) {
  Bench b;
  FakeCity shape;
  fx::ChunkCity city{.revision = 0, .hit = shape};
  DebrisPool pool = make_pools()[kBricks];
  pool.items.push_back(piece(Vec3{19.9f, 5.0f, 0.0f}, Vec3{12.0f, 0.0f, 3.0f}, 0.4f, 30.0f, 2));
  pool.items[0].spin = Vec3{1.0f, 0.0f, 0.0f};
  b.step(pool, &city);
  const Debris& d = pool.items[0];
  // The speed into the wall turns back at 0.35, so 12 becomes -4.2. The speed along it keeps 0.6,
  // including the tick of gravity added before the hit.
  EXPECT_FLOAT_EQ(d.vel.x, -0.35f * 12.0f);
  EXPECT_FLOAT_EQ(d.vel.z, 0.6f * 3.0f);
  EXPECT_FLOAT_EQ(d.vel.y, -0.6f * 9.8f * kDt);
  // Put back 0.15 of its size in front of the wall, at 19.94, so the next segment again starts on
  // the near side.
  EXPECT_FLOAT_EQ(d.pos.x, 20.0f - 0.15f * 0.4f);
  EXPECT_EQ(d.spin.x, 0.6f);
}

TEST(Debris, LumpsShedGravelAndBurningPiecesSmokeWhileInFlight) {
  Bench b;
  DebrisPools pools = make_pools();
  for (int i = 0; i < 24; ++i) {
    const Vec3 at{static_cast<float>(i), 40.0f, 0.0f};
    pools[kChunks].items.push_back(piece(at, Vec3{0.0f}, 0.5f, 30.0f, 2));
    pools[kBricks].items.push_back(piece(at, Vec3{0.0f}, 0.5f, 30.0f, 2));
  }
  b.step(pools[kBricks]);
  EXPECT_TRUE(b.fx.billow.particles.empty());
  EXPECT_EQ(b.fx.rng, rng_start::kFx);

  // 24 lumps in the air double the interval of each.
  Pcg32 g = b.fx.rng;
  b.step(pools[kChunks]);
  EXPECT_FALSE(b.fx.billow.particles.empty());
  // The first lump uses the first draw of the step, so its interval is drawn before its particles
  // take theirs. A draw of 0.5 would give 0.095 * 2 = 0.19 s.
  EXPECT_EQ(pools[kChunks].items[0].emit_timer, (0.07f + 0.05f * g.next_f32()) * 2.0f);

  // Fire lasts while the piece burns and has not landed.
  DebrisPool plates = make_pools()[kPlates];
  spawn_burning_debris(plates, b.fx.rng, Vec3{0.0f, 1.0f, 0.0f}, Vec3{0.0f}, 0.5f, 30.0f, 3.0f);
  const std::size_t before = b.fx.billow.particles.size() + b.fx.glow.particles.size();
  b.step(plates);
  EXPECT_EQ(plates.items[0].burn, 3.0f - kDt);
  EXPECT_GT(b.fx.billow.particles.size() + b.fx.glow.particles.size(), before);
  ASSERT_GT(b.settle(plates), 0);
  const float burn = plates.items[0].burn;
  EXPECT_GT(burn, 0.0f);
  b.step(plates);
  EXPECT_EQ(plates.items[0].burn, burn);
}

TEST(Debris, DrawnAsThePoolsShapeSinkingOverTheLastTwoSeconds) {
  DebrisPool pool = make_pools()[kRods];
  Pcg32 g = rng_start::kWorld;
  spawn_debris(pool, g, Vec3{1.0f, 2.0f, 3.0f}, Vec3{0.0f}, 0.5f, 1.0f, 0);
  spawn_debris(pool, g, Vec3{4.0f, 5.0f, 6.0f}, Vec3{0.0f}, 0.5f, 3.0f, 0);
  std::vector<DrawInstance> out(1);  // appended after what is there
  debris_instances(pool, out);
  ASSERT_EQ(out.size(), 3u);
  const DrawInstance& a = out[1];
  EXPECT_EQ(a.rot[0], pool.items[0].rot.x);
  EXPECT_EQ(a.rot[3], pool.items[0].rot.w);
  EXPECT_EQ((std::vector<float>(a.extra, a.extra + 4)), (std::vector<float>{0.0f, -100.0f, 1.0f, 0.0f}));
  EXPECT_EQ((std::vector<float>(a.place, a.place + 4)), (std::vector<float>(4, 0.0f)));
  EXPECT_EQ(a.id, 2000001);
  EXPECT_EQ(a.pos[0], 1.0f);
  // With 1 s of life left it is halfway through the last two seconds and is drawn 0.2 m lower, at
  // 1.8. The second piece has 3 s left and is drawn at its true height.
  EXPECT_EQ(a.pos[1], 2.0f - 1.0f * 0.5f * 0.4f);
  EXPECT_EQ(a.pos[2], 3.0f);
  EXPECT_EQ((std::vector<float>(a.scale, a.scale + 3)), (std::vector<float>(3, 0.5f)));
  EXPECT_EQ((std::vector<float>(a.color, a.color + 3)), (std::vector<float>(3, 1.0f)));
  EXPECT_EQ(a.mesh, pool.shape);
  EXPECT_EQ(a.material, 9);
  EXPECT_EQ(out[2].pos[1], 5.0f);
  EXPECT_EQ(out[2].id, 2000002);
}

TEST(Debris, EqualPoolsSteppedEquallyStayEqual) {
  // A steady rain of pieces from both generators keeps the pools full and churning.
  const auto tick = [](Bench& b, DebrisPools& pools, Pcg32& g, int t) {
    for (std::size_t p = 0; p < kPoolCount; ++p) {
      const float s = static_cast<float>(t % 7);
      spawn_debris(pools[p], g, Vec3{s, 6.0f + s, -s}, Vec3{s - 3.0f, 4.0f, 1.0f}, 0.3f + 0.1f * s,
                   2.0f + s, static_cast<std::uint8_t>(t % 3));
      if (t % 5 == 0) spawn_burning_debris(pools[p], b.fx.rng, Vec3{0.0f, 3.0f, s}, Vec3{1.0f}, 0.6f, 9.0f, 2.0f);
    }
    // Each step moves the bench clock, so four pools advance it by four ticks a round.
    for (DebrisPool& pool : pools) b.step(pool);
  };
  Bench a;
  DebrisPools pa = make_pools();
  Pcg32 ga = rng_start::kWorld;
  for (int t = 0; t < 150; ++t) tick(a, pa, ga, t);

  Bench b;
  // Takes over the state in mid-flight. The effects carry their own generator, so leaving them out
  // would make the burning pieces differ from here on.
  b.fx = a.fx;
  b.events = a.events;
  b.time = a.time;
  DebrisPools pb = pa;
  Pcg32 gb = ga;
  for (int t = 150; t < 400; ++t) {
    tick(a, pa, ga, t);
    tick(b, pb, gb, t);
  }
  for (std::size_t p = 0; p < kPoolCount; ++p) {
    EXPECT_EQ(pa[p].items, pb[p].items);
    EXPECT_EQ(pa[p].counter, pb[p].counter);
  }
  // At about 1.2 spawns a round and lives of 2 to 9 s, even the largest limit is reached, so
  // dropping the oldest is exercised as well.
  EXPECT_EQ(pa[kRods].items.size(), 260u);
  EXPECT_EQ(a.fx.rng, b.fx.rng);
  EXPECT_EQ(a.fx.billow.particles.size(), b.fx.billow.particles.size());
  EXPECT_EQ(a.events, b.events);
  EXPECT_GT(a.events.size(), 100u);
}

}  // namespace
}  // namespace kor::bodies
