// Whole busy fights on every map, played on every lane path of the simulation and with new
// blocks filled with a pattern: each ends in the same world, bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "fight/busy_fight.h"
#include "fight/filling_new.h"
#include "sim/city/city.h"
#include "sim/core/recorder.h"
#include "sim/fixtures/world_compare.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fx/fx.h"
#include "sim/physics/physics_engine.h"

namespace kor {
namespace {

constexpr int kTicks = 1800;

// A way through the tick: the lane widths of the effects, the waypoint solve and the broadphase,
// and whether an unchanged push is skipped; and what new blocks hold.
struct Path {
  const char* name;
  bool eight;
  bool skip_pushes;
  std::optional<std::uint8_t> fill;
};
constexpr Path kPaths[] = {
    {"eight lanes", true, true, std::nullopt},
    {"eight lanes, new blocks of 0xff", true, true, 0xff},
    {"four lanes, every push written, new blocks of 0xbe", false, false, 0xbe},
};

void take(const Path& p) {
  fx::use_eight_lanes(p.eight);
  city::relax_eight_lanes(p.eight);
  physics_engine::box_eight_lanes(p.eight);
  PhysicsEngine::skip_unchanged_pushes = p.skip_pushes;
}

const std::map<Map, std::uint64_t> kEndHashes = {
    {Map::Valley, 0x80fed31a269161f6ull}, {Map::Desert, 0x9a5dcadd745c76e9ull},
    {Map::City, 0x87e7a0e73497145bull},   {Map::Port, 0xd31c3ce1f4e9c762ull},
    {Map::Lake, 0x33b405048097a4ceull},   {Map::Wind, 0xbdb0468b90fb074eull},
    {Map::Volcano, 0x16b6f5e4020ff289ull}, {Map::Canyon, 0x95cb0a55564f0e5aull},
};

class BusyFightOn : public testing::TestWithParam<Map> {};

TEST_P(BusyFightOn, EndsInOneWorldOnEveryPath) {
  const Map map = GetParam();
  const World& start = built(map);
  for (const Path& p : kPaths) {
    SCOPED_TRACE(p.name);
    take(p);
    const std::uint64_t filled = test::FillNewBlocks::filled();
    test::BusyFight f = [&] {
      std::optional<test::FillNewBlocks> fill;
      if (p.fill) fill.emplace(*p.fill);
      test::BusyFight fight = test::busy_fight(start);
      for (int t = 0; t < kTicks; ++t) test::busy_step(fight);
      return fight;
    }();
    EXPECT_EQ(test::FillNewBlocks::filled() > filled, p.fill.has_value());
    const std::uint64_t hash = world::state_hash(f.world);
    EXPECT_EQ(hash, kEndHashes.at(map)) << fmt::format("0x{:016x}", hash);
    // A busy fight: bots fell and were sent in, salvos flew, parts lay about, birds rose.
    EXPECT_GE(f.sent, 2 * test::kBusyBots);
    EXPECT_TRUE(f.salvos);
    EXPECT_GE(f.most_bodies, 10u);
    EXPECT_TRUE(f.birds_up);
  }
  take(kPaths[0]);
}

// A copy goes on as its original only from a tick where the original's physics engine was
// dropped, as the recorder drops it at its keyframes: there both build their engine afresh. A copy
// taken mid-stretch builds one without the original's contact and solver caches, and drifts.
TEST_P(BusyFightOn, ACopyAtAKeyframeGoesOnAsItsOriginal) {
  take(kPaths[0]);
  test::BusyFight f = test::busy_fight(built(GetParam()));
  while (f.tick < static_cast<int>(2 * recorder::kKeyframeEvery)) test::busy_step(f);
  Recorder rec;
  rec.tick = static_cast<std::uint64_t>(f.tick);
  rec.record(f.world, TickInput{});
  ASSERT_EQ(rec.keyframes.size(), 1u);
  test::BusyFight copy = f;
  copy.world = *rec.keyframes.back().world;  // without the events so far, which no tick reads
  const auto before = static_cast<std::ptrdiff_t>(f.world.events.size());
  for (int t = 0; t < 40; ++t) test::busy_step(f);
  test::BusyFight mid_stretch = f;
  for (int t = 0; t < 560; ++t) test::busy_step(f);
  while (copy.tick < f.tick) test::busy_step(copy);
  while (mid_stretch.tick < f.tick) test::busy_step(mid_stretch);
  f.world.events.erase(f.world.events.begin(), f.world.events.begin() + before);
  EXPECT_EQ(test::first_difference(f.world, copy.world), "");
  EXPECT_EQ(world::state_hash(f.world), world::state_hash(copy.world));
  EXPECT_NE(world::state_hash(f.world), world::state_hash(mid_stretch.world)) << "a copy taken between the drops";
}

INSTANTIATE_TEST_SUITE_P(Fight, BusyFightOn,
                         testing::Values(Map::Valley, Map::Desert, Map::City, Map::Port, Map::Lake, Map::Wind,
                                         Map::Volcano, Map::Canyon),
                         [](const testing::TestParamInfo<Map>& i) { return std::string(map_key(i.param)); });

}  // namespace
}  // namespace kor
