#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>
#include <vector>

#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/sand.h"

namespace kor {
namespace {

TEST(SandWindow, OriginFollowsInSteps) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  EXPECT_EQ(s.origin_x, -28.8000011f);
  EXPECT_EQ(s.origin_z, 14.4000006f);
  EXPECT_EQ(s.dirty, (Sand::Rect{0, 0, 639, 639}));
  EXPECT_EQ(s.depth.size(), 409600u);

  s.dirty.reset();
  s.depth[Sand::kCells * 300 + 300] = -0.5f;
  s.recentre(26.3f, 58.0f);  // short of half a step: the window stays
  EXPECT_FALSE(s.dirty.has_value());
  EXPECT_EQ(s.origin_x, -28.8000011f);

  s.settling.push_back({{1, 1, 5, 5}, 4.0f});
  s.recentre(26.5f, 58.0f);  // one step on: 96 cells
  EXPECT_FLOAT_EQ(s.origin_x, -28.8000011f + Sand::kStep);
  EXPECT_EQ(s.at(300 - 96, 300), -0.5f);
  EXPECT_EQ(s.at(300, 300), 0.0f);
  EXPECT_TRUE(s.settling.empty());
  EXPECT_EQ(s.dirty, (Sand::Rect{0, 0, 639, 639}));
}

TEST(SandWindow, CraterDigsAndHeapsTheRim) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  const float cx = s.origin_x + 48.0f, cz = s.origin_z + 48.0f;
  s.crater(cx, cz, 1.0f, 0.3f);
  double total = 0.0;
  for (int j = 0; j < Sand::kCells; ++j) {
    for (int i = 0; i < Sand::kCells; ++i) {
      const float d = std::hypot(s.origin_x + 0.15f * (i + 0.5f) - cx, s.origin_z + 0.15f * (j + 0.5f) - cz);
      const float v = s.at(i, j);
      total += v;
      if (d < 0.81f) {
        EXPECT_FLOAT_EQ(v, -0.3f);
      } else if (d > 1.01f && d < 1.79f) {
        EXPECT_GT(v, 0.0f);
      } else if (d > 1.81f) {
        EXPECT_EQ(v, 0.0f);
      }
    }
  }
  EXPECT_NEAR(total, 0.0, 1e-3);  // what was dug lies on the rim
  ASSERT_EQ(s.settling.size(), 1u);
  EXPECT_EQ(s.settling[0].seconds_left, 4.0f);
  // Box 2.1 m around the centre (cells 306 to 333 in single precision), widened by 4.
  EXPECT_EQ(s.settling[0].cells, (Sand::Rect{302, 302, 337, 337}));

  // A second stamp never raises the dent's floor.
  const auto before = s.depth;
  s.crater(cx + 0.2f, cz, 0.5f, 0.1f);
  EXPECT_EQ(s.at(320, 320), before[320 * 640 + 320]);
}

TEST(SandWindow, StampsAtTheEdgeAreDropped) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  s.dirty.reset();
  s.crater(s.origin_x + 0.4f, s.origin_z + 48.0f, 0.1f, 0.3f);
  s.groove(s.origin_x + 95.9f, s.origin_z + 40.0f, s.origin_x + 95.9f, s.origin_z + 50.0f, 0.1f, 0.2f);
  s.imprint(s.origin_x + 48.0f, s.origin_z + 95.0f, 0.0f, 0.62f, 0.97f, 0.2f);
  EXPECT_EQ(std::accumulate(s.depth.begin(), s.depth.end(), 0.0f), 0.0f);
  EXPECT_TRUE(s.settling.empty());
  EXPECT_FALSE(s.dirty.has_value());
}

TEST(SandWindow, ImprintAndGrooveFollowTheirOutlines) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  const float cx = s.origin_x + 48.0f, cz = s.origin_z + 48.0f;
  s.imprint(cx, cz, 0.0f, 0.62f, 0.97f, 0.2f);
  // Yaw 0 faces +z: the foot is long along z.
  EXPECT_FLOAT_EQ(s.at(320, 320 + 4), -0.2f);  // 0.675 m along
  EXPECT_GE(s.at(320 + 4, 320), -0.2f);
  EXPECT_GT(s.at(320 + 6, 320), -0.05f);       // 0.975 m across is outside
  Sand g = Sand::make(24.0f, 58.0f, 0.62f);
  g.groove(cx - 2.0f, cz, cx + 2.0f, cz, 0.4f, 0.1f);
  EXPECT_FLOAT_EQ(g.at(320 + 10, 320), -0.1f);
  EXPECT_FLOAT_EQ(g.at(320 - 10, 320), -0.1f);
  EXPECT_GE(g.at(320, 320 + 4), 0.0f);
}

TEST(SandWindow, SettlingMovesSteepSteps) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  s.depth[300 * 640 + 300] = 0.3f;
  // One cell visited: its x pair, then its z pair with the new value.
  s.settling.push_back({{300, 300, 301, 301}, 0.03f});
  s.update(1.0f / 60.0f);
  // Threshold 0.093 m: 8 % of the 0.207 m excess moves.
  EXPECT_NEAR(s.at(301, 300), 0.01656f, 1e-7f);
  EXPECT_NEAR(s.at(300, 301), (0.3f - 0.01656f - 0.093f) * 0.08f, 1e-7f);
  EXPECT_NEAR(s.at(300, 300), 0.3f - 0.01656f - (0.3f - 0.01656f - 0.093f) * 0.08f, 1e-6f);
  ASSERT_EQ(s.slides.size(), 1u);
  EXPECT_NEAR(s.slides[0].amount, 0.01656f, 1e-7f);
  EXPECT_EQ(s.settling.size(), 1u);
  s.update(1.0f / 60.0f);
  EXPECT_TRUE(s.settling.empty());

  // A step within the repose does not move.
  Sand calm = Sand::make(24.0f, 58.0f, 0.62f);
  calm.depth[300 * 640 + 300] = 0.09f;
  calm.settling.push_back({{299, 299, 301, 301}, 1.0f});
  calm.update(1.0f / 60.0f);
  EXPECT_EQ(calm.at(301, 300), 0.0f);
  EXPECT_TRUE(calm.slides.empty());
}

// The settling pass as written down: every cell of every region in order, its x pair, then its
// z pair with the new value. The pass itself only visits the steep cells.
std::vector<Sand::Slide> settle_every_cell(Sand& s, float dt) {
  const float limit = s.repose * Sand::kCell;
  const auto slide = [limit](float& a, float& b) {
    const float diff = a - b;
    const float excess = std::fabs(diff) - limit;
    if (!(excess > 0.0f)) return 0.0f;
    const float t = std::copysign(1.0f, diff) * excess * 0.5f * 0.16f;
    a -= t;
    b += t;
    return t;
  };
  std::vector<Sand::Slide> out;
  for (Sand::Region& r : s.settling) {
    r.seconds_left -= dt;
    const std::uint64_t max_x = std::min<std::uint64_t>(r.cells.max_x, Sand::kCells - 2);
    const std::uint64_t max_z = std::min<std::uint64_t>(r.cells.max_z, Sand::kCells - 2);
    float biggest = 0.0f;
    std::uint64_t bi = 0, bj = 0;
    for (std::uint64_t j = r.cells.min_z; j < max_z; ++j) {
      for (std::uint64_t i = r.cells.min_x; i < max_x; ++i) {
        float& c = s.depth[j * Sand::kCells + i];
        const float tx = std::fabs(slide(c, s.depth[j * Sand::kCells + i + 1]));
        const float tz = std::fabs(slide(c, s.depth[(j + 1) * Sand::kCells + i]));
        if (std::max(tx, tz) > biggest) {
          biggest = std::max(tx, tz);
          bi = i;
          bj = j;
        }
      }
    }
    if (biggest > 0.003f)
      out.push_back({s.origin_x + Sand::kCell * (static_cast<float>(bi) + 0.5f),
                     s.origin_z + Sand::kCell * (static_cast<float>(bj) + 0.5f), biggest});
  }
  std::erase_if(s.settling, [](const Sand::Region& r) { return r.seconds_left <= 0.0f; });
  return out;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(SandWindow, SettlingVisitsExactlyTheCellsAFullWalkMoves) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  // Dents of every kind, one at the window's far corner (its region is cut at the last pair).
  const float cx = s.origin_x + 48.0f, cz = s.origin_z + 48.0f;
  s.crater(cx, cz, 1.0f, 0.3f);
  s.crater(cx + 1.2f, cz + 0.4f, 0.6f, 0.25f);
  s.imprint(cx - 4.0f, cz + 3.0f, 0.7f, 0.62f, 0.97f, 0.2f);
  s.groove(cx - 8.0f, cz - 6.0f, cx + 8.0f, cz - 5.0f, 0.3f, 0.15f);  // wider than 64 cells
  s.crater(s.origin_x + 95.3f, s.origin_z + 95.3f, 0.1f, 0.3f);
  ASSERT_EQ(s.settling.size(), 5u);
  // Rough ground across two 64-cell stretches of a wide region: long runs of steep cells, each
  // slide moving the next cell of the run. Signed zeros, a NaN and an infinity among them.
  std::uint32_t seed = 12345u;
  for (int j = 100; j < 140; ++j) {
    for (int i = 100; i < 240; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float u = static_cast<float>(seed >> 8) / 16777216.0f;
      s.depth[static_cast<std::size_t>(j) * Sand::kCells + static_cast<std::size_t>(i)] =
          u < 0.1f ? -0.0f : u < 0.2f ? 0.0f : 0.6f * u - 0.3f;
    }
  }
  s.depth[120 * Sand::kCells + 163] = std::numeric_limits<float>::quiet_NaN();
  s.depth[130 * Sand::kCells + 200] = std::numeric_limits<float>::infinity();
  s.settling.push_back({{98, 98, 241, 141}, 0.5f});
  // Steps at the repose, give or take a rounding, and a cliff at the ramp's top.
  s.settling.push_back({{400, 400, 410, 410}, 0.5f});
  for (int j = 400; j <= 410; ++j)
    for (int i = 400; i <= 410; ++i)
      s.depth[static_cast<std::size_t>(j) * Sand::kCells + static_cast<std::size_t>(i)] =
          static_cast<float>(i - 400) * (0.62f * Sand::kCell);

  Sand plain = s;
  for (int tick = 0; tick < 40; ++tick) {
    s.update(1.0f / 60.0f);
    const std::vector<Sand::Slide> expected = settle_every_cell(plain, 1.0f / 60.0f);
    ASSERT_TRUE(same_bits(s.depth, plain.depth)) << "tick " << tick;
    ASSERT_EQ(s.slides.size(), expected.size()) << "tick " << tick;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      EXPECT_EQ(s.slides[k].x, expected[k].x);
      EXPECT_EQ(s.slides[k].z, expected[k].z);
      EXPECT_EQ(std::memcmp(&s.slides[k].amount, &expected[k].amount, sizeof(float)), 0);
    }
    ASSERT_EQ(s.settling.size(), plain.settling.size());
  }
  EXPECT_TRUE(std::isnan(s.depth[120 * Sand::kCells + 163]));
  EXPECT_FALSE(s.settling.empty());
}

// One tick of `update` on s and of the plain walk over every cell on plain: the same depths,
// slides and regions.
void step_alike(Sand& s, Sand& plain, int tick) {
  s.update(1.0f / 60.0f);
  const std::vector<Sand::Slide> expected = settle_every_cell(plain, 1.0f / 60.0f);
  ASSERT_TRUE(same_bits(s.depth, plain.depth)) << "tick " << tick;
  ASSERT_EQ(s.slides.size(), expected.size()) << "tick " << tick;
  for (std::size_t k = 0; k < expected.size(); ++k)
    ASSERT_EQ(std::memcmp(&s.slides[k], &expected[k], sizeof(Sand::Slide)), 0) << "tick " << tick;
  ASSERT_EQ(s.settling.size(), plain.settling.size());
}

// Checks `update` against the plain walk over every cell for `ticks` ticks, from the same sand.
void settle_alike(Sand s, int ticks) {
  Sand plain = s;
  for (int tick = 0; tick < ticks && !::testing::Test::HasFatalFailure(); ++tick) step_alike(s, plain, tick);
}

// Dents of every kind falling on one another for 6 s, three more a while later, the window
// filled in now and then, then left to settle: the depths and slides of a walk over every cell
// of every region, tick by tick, though regions that moved nothing are passed over until a dent
// or a slide falls near them.
TEST(SandWindow, OverlappingDentsSettleAsAPlainWalk) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  const float cx = s.origin_x + 48.0f, cz = s.origin_z + 48.0f;
  Sand plain = s;
  std::uint32_t seed = 777u;
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::size_t passed_over = 0;
  for (int tick = 0; tick < 760; ++tick) {
    // Later dents fall among regions gone still.
    if ((tick % 9 == 0 && tick < 360) || tick == 420 || tick == 450 || tick == 480) {
      const float x = cx + 6.0f * next() - 3.0f, z = cz + 6.0f * next() - 3.0f, u = next();
      for (Sand* t : {&s, &plain}) {
        if (u < 0.4f) t->imprint(x, z, 6.0f * u, 0.62f, 0.97f, 0.2f);
        else if (u < 0.7f) t->crater(x, z, 0.3f + u, 0.3f);
        else t->groove(x, z, x + 2.0f, z - 1.0f, 0.3f, 0.15f);
      }
    }
    if (tick % 150 == 149) {
      s.scale(0.97f);
      for (float& c : plain.depth) c *= 0.97f;
    }
    for (const Sand::Region& r : s.settling) passed_over += r.still_until != 0 ? 1 : 0;
    step_alike(s, plain, tick);
    ASSERT_FALSE(HasFatalFailure());
  }
  EXPECT_GT(passed_over, 200u);
  EXPECT_TRUE(s.settling.empty());
}

// A fight through the world step on both sandy maps (sixteen bots, the player firing at one):
// the window's dents at times through it, with what the world step left of which regions are
// still, settle as the plain walk settles them, to their end. Gives how often a region was still.
std::size_t fight_settles_alike(Map map) {
  World w = built(map).clone();
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  const Mech p = w.player();  // a copy: each spawn may move the mech list
  constexpr BotKind kinds[] = {BotKind::Standard, BotKind::Brawler, BotKind::Artillery, BotKind::Heavy};
  for (int i = 0; i < 16; ++i) {
    const float a = p.heading + (static_cast<float>(i) - 7.5f) * 0.12f;
    const float d = 25.0f + 2.3f * static_cast<float>(i);
    w.spawn_enemy(kinds[i % 4], p.pos.x + d * math::sin(a), p.pos.z + d * math::cos(a));
    w.mechs.back().hull = w.mechs.back().hull_max = 1.0e7f;
  }
  w.player().gun = Gun::AutocannonMk2;
  std::size_t still = 0;
  for (int tick = 0; tick <= 480; ++tick) {
    TickInput in;
    in.aim = w.mechs[8].body_point();
    in.fire = 1;
    in.cam_target = w.player().pos;
    in.cam_pos = w.player().pos + Vec3{0.0f, 30.0f, 40.0f};
    w.step(in, 0.0f);
    for (const Sand::Region& r : w.sand->settling) still += r.still_until != 0 ? 1 : 0;
    if (tick % 40 == 0) settle_alike(*w.sand, 1);
  }
  EXPECT_GT(w.sand->settling.size(), 40u);
  settle_alike(*w.sand, 240);
  return still;
}

TEST(SandWindow, FightDentsSettleAsAPlainWalk) {
  for (const Map map : {Map::Desert, Map::Lake}) {
    SCOPED_TRACE(map_key(map));
    const std::size_t still = fight_settles_alike(map);
    if (map == Map::Lake) {
      EXPECT_GT(still, 1000u);
    }
  }
}

TEST(SandWindow, Softness) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  EXPECT_EQ(s.softness(0.0f, 0.0f), 0.0f);
  s.soft_spots.push_back({10.0f, 10.0f, 8.0f, 1.0f});
  EXPECT_EQ(s.softness(10.0f, 10.0f), 1.0f);
  EXPECT_EQ(s.softness(10.0f, 20.1f), 0.0f);
  const float mid = s.softness(10.0f, 10.0f + 6.0f);
  EXPECT_GT(mid, 0.0f);
  EXPECT_LT(mid, 1.0f);
}

TEST(SandWindow, DepthBetweenCellCentres) {
  Sand s = Sand::make(24.0f, 58.0f, 0.62f);
  s.depth[Sand::kCells * 10 + 20] = -0.4f;  // cell (20, 10)
  s.depth[Sand::kCells * 10 + 21] = 0.2f;
  s.depth[Sand::kCells * 11 + 20] = 0.6f;
  auto centre = [&](float i, float j) {
    return std::pair{s.origin_x + Sand::kCell * (i + 0.5f), s.origin_z + Sand::kCell * (j + 0.5f)};
  };
  const auto [x0, z0] = centre(20.0f, 10.0f);
  EXPECT_NEAR(s.depth_at(x0, z0), -0.4f, 1e-5f);
  const auto [xm, zm] = centre(20.5f, 10.5f);
  EXPECT_NEAR(s.depth_at(xm, zm), (-0.4f + 0.2f + 0.6f) / 4.0f, 1e-5f);
  const auto [xa, za] = centre(20.25f, 10.0f);
  EXPECT_NEAR(s.depth_at(xa, za), -0.4f + 0.25f * 0.6f, 1e-5f);
  // Off the window, or short of the first cell centre, the sand lies flat.
  EXPECT_EQ(s.depth_at(s.origin_x, s.origin_z), 0.0f);
  EXPECT_EQ(s.depth_at(s.origin_x + 200.0f, z0), 0.0f);
  EXPECT_EQ(s.depth_at(NAN, z0), 0.0f);
}

}  // namespace
}  // namespace kor
