#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim/features/ice.h"
#include "sim/maps/lake_ways.h"
#include "sim/common/math.h"
#include "sim/core/world.h"
#include "sim/fixtures/bot_control.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

constexpr std::size_t kFloe = 8;  // an inner floe 0.74 m thick, thick ice all around

struct IceScene {
  World w = built(Map::Lake);
  std::size_t bot = 0;
  std::array<float, 2> site{};

  // A bot of `kind` with `id`, `offset` east of the floe's site.
  IceScene(BotKind kind, std::int32_t id, float offset) {
    site = w.ice->slabs[kFloe].seed;
    w.spawn_mech(kind, site[0], site[1], 0.0f, true, 1.0f, 210.0f);
    bot = w.mechs.size() - 1;
    Mech& m = w.mechs[bot];
    m.id = id;
    m.pos.x = site[0] + offset;
    m.pos.z = site[1];
  }
  IceSlab& floe() { return w.ice->slabs[kFloe]; }
  Mech& mech() { return w.mechs[bot]; }
  MechControl effect(MechControl in) const { return ice::mech_effect(w, bot, in); }
  std::array<float, 2> move(MechControl in) const {
    const MechControl out = effect(in);
    return {out.move.x, out.move.z};
  }
  // Pit cells within r of (x, z) set to a value.
  void hole(float x, float z, float r, std::uint8_t v) {
    pits::PitGrid& g = *w.terrain.pits;
    for (int j = 0; j < pits::kGrid; ++j) {
      const float pz = static_cast<float>(j) * 0.3125f - 260.0f;
      if (std::fabs(pz - z) > r) continue;
      for (int i = 0; i < pits::kGrid; ++i) {
        const float px = static_cast<float>(i) * 0.3125f - 260.0f;
        if (std::hypot(px - x, pz - z) <= r) g.cells[static_cast<std::size_t>(j * pits::kGrid + i)] = v;
      }
    }
  }
};

// A walk with the gun held and a kick under way.
MechControl walking(float x, float z) {
  MechControl c = test::walking(x, z);
  c.kick = 1;
  c.dodge = 0;
  return c;
}

std::array<float, 2> turned(std::array<float, 2> v, float a, float scale = 1.0f) {
  const float c = math::cos(a), s = math::sin(a);
  return {(c * v[0] - s * v[1]) * scale, (s * v[0] + c * v[1]) * scale};
}

// A planned way's cells become points last cell first, 3 m apart from the grid's origin.
TEST(IceSteer, PathPointsOfTheCells) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> cells;
    std::int32_t width;
    std::vector<XzPoint> points;
  };
  const Case cases[] = {
      {"no cells", {}, 4, {}},
      {"one cell", {6}, 4, {{16.0f, -2.0f}}},
      {"last first", {0, 5, 11}, 4, {{19.0f, 1.0f}, {13.0f, -2.0f}, {10.0f, -5.0f}}},
      {"one column", {2, 1, 0}, 1, {{10.0f, -5.0f}, {10.0f, -2.0f}, {10.0f, 1.0f}}},
  };
  for (const Case& c : cases) {
    std::vector<XzPoint> out{{-1.0f, -1.0f}};  // what is there stays
    lake::path_points(c.cells, c.width, {10.0f, -5.0f}, out);
    ASSERT_EQ(out.size(), c.points.size() + 1) << c.name;
    EXPECT_EQ(out[0].x, -1.0f);
    for (std::size_t i = 0; i < c.points.size(); ++i) {
      EXPECT_EQ(out[i + 1].x, c.points[i].x) << c.name << " " << i;
      EXPECT_EQ(out[i + 1].z, c.points[i].z) << c.name << " " << i;
    }
  }
}

TEST(IceSteer, Hazards) {
  IceScene s(BotKind::Standard, 101, 1.5f);
  const float x = s.site[0], z = s.site[1];
  EXPECT_FALSE(lake::hazard_at(s.w, x, z));
  s.hole(x, z, 0.4f, 128);  // deeper than half
  EXPECT_TRUE(lake::hazard_at(s.w, x, z));
  s.hole(x, z, 0.4f, 127);
  EXPECT_FALSE(lake::hazard_at(s.w, x, z));
  s.floe().state.tag = ice::kOpen;
  EXPECT_TRUE(lake::hazard_at(s.w, x, z));
  EXPECT_FALSE(lake::hazard_at(built(Map::Valley), x, z));

  World v = built(Map::Volcano);
  v.time = 100.0;
  EXPECT_TRUE(lake::hazard_at(v, -20.0f + 33.9f, -205.0f));
  EXPECT_FALSE(lake::hazard_at(v, -150.0f, -100.0f));
  terrain::Layer& lava = v.terrain.write_layer(terrain::kWaterDistance);
  for (float t : {0.79f, 0.81f}) {
    const int i = static_cast<int>((-150.0f + 260.0f) / 1.25f), j = static_cast<int>((-100.0f + 260.0f) / 1.25f);
    for (int dj = 0; dj <= 1; ++dj)
      for (int di = 0; di <= 1; ++di) lava[terrain::cell_index(i + di, j + dj)] = 100.0f + 40.0f * std::log(t);
    EXPECT_EQ(lake::hazard_at(v, -150.0f, -100.0f), t > 0.8f) << t;
  }
}

TEST(IceSteer, OffTheLakeAndOutOfTheWater) {
  World valley = built(Map::Valley);
  valley.spawn_mech(BotKind::Standard, 0.0f, 0.0f, 0.0f, true, 1.0f, 210.0f);
  EXPECT_TRUE(test::same(ice::mech_effect(valley, valley.mechs.size() - 1, walking(0.3f, 0.4f)), walking(0.3f, 0.4f)));

  // Sinking or being lifted out: a standing record; the kick target passes through.
  IceScene s(BotKind::Standard, 101, 1.5f);
  MechControl standing = walking(0.0f, 0.0f);
  standing.kick = 0;
  standing.fire = 0;
  MechControl in = walking(0.3f, 0.4f);
  in.salvo = in.dodge = in.jet = 1;
  s.mech().sink_time = 0.001f;
  EXPECT_TRUE(test::same(s.effect(in), standing));
  s.mech().sink_time = 0.0f;
  s.mech().hop = MechHop{};
  EXPECT_TRUE(test::same(s.effect(in), standing));
}

TEST(IceSteer, WalkingOffABreakingFloe) {
  // The dodge flag by kind and id: id 101 rolls 0.2225, 103 0.2923, 104 0.5686, 107 0.4496.
  struct Case {
    BotKind kind;
    std::int32_t id;
    std::uint8_t dodge;
  };
  for (const Case c : {Case{BotKind::Standard, 101, 1}, Case{BotKind::Heavy, 101, 0}, Case{BotKind::Standard, 104, 0},
                       Case{BotKind::Brawler, 104, 1}, Case{BotKind::Artillery, 103, 1},
                       Case{BotKind::Artillery, 107, 0}, Case{BotKind::Spotter, 106, 0}}) {
    IceScene s(c.kind, c.id, 1.5f);
    s.floe().state = {ice::kCracking, 0.3f};
    MechControl want = walking(1.0f, 0.0f);
    want.dodge = c.dodge;
    EXPECT_TRUE(test::same(s.effect(walking(0.0f, -0.5f)), want)) << c.id;
  }

  // A stressed floe sends all but a heavy off, and clears the flag.
  for (const BotKind kind : {BotKind::Standard, BotKind::Heavy}) {
    IceScene s(kind, 101, 1.5f);
    s.floe().damage = 0.61f;
    MechControl in = walking(0.0f, -0.5f);
    in.dodge = 1;
    const MechControl want = walking(1.0f, 0.0f);
    EXPECT_TRUE(test::same(s.effect(in), kind == BotKind::Heavy ? in : want));
    s.floe().damage = 0.6f;
    EXPECT_TRUE(test::same(s.effect(in), in));
  }

  // Standing on the site itself with no way to go: off along +x at full unit speed.
  IceScene still(BotKind::Standard, 104, 0.0f);
  still.floe().state = {ice::kCracking, 0.0f};
  EXPECT_EQ(still.move(walking(0.0f, 0.0f)), (std::array<float, 2>{1.0f, 0.0f}));
  EXPECT_EQ(still.move(walking(0.0f, -0.02f)), (std::array<float, 2>{0.0f, -1.0f}));
}

TEST(IceSteer, TheWayOffBendsAroundHoles) {
  // A badly stressed floe, still intact: the breaking floe itself would count as a hazard.
  IceScene s(BotKind::Standard, 104, 1.5f);
  s.floe().damage = 0.7f;
  const float x = s.mech().pos.x, z = s.mech().pos.z;
  // A hole 4 m ahead: the first free turn is +0.45 rad.
  s.hole(x + 4.0f, z, 0.5f, 200);
  ASSERT_TRUE(lake::hazard_at(s.w, x + 4.0f, z));
  EXPECT_EQ(s.move(walking(0.0f, 0.0f)), turned({1.0f, 0.0f}, 0.45f));
  // Holes at 2 m in every direction up to 2.8 rad either way: the way off stays.
  s.hole(x, z, 2.3f, 200);
  s.hole(x, z, 1.7f, 0);
  EXPECT_EQ(s.move(walking(0.0f, 0.0f)), (std::array<float, 2>{1.0f, 0.0f}));
}

TEST(IceSteer, LookingAheadForWeakIce) {
  IceScene s(BotKind::Standard, 104, 1.5f);
  s.w.time = 10.0;
  const float x = s.mech().pos.x, z = s.mech().pos.z;
  s.hole(x + 9.0f, z, 1.0f, 255);  // open water 9 m ahead
  const MechControl in = walking(0.6f, 0.0f);
  EXPECT_EQ(s.move(in), turned({1.0f, 0.0f}, 0.45f, 0.6f));
  EXPECT_TRUE(test::same(s.effect(walking(0.04f, 0.0f)), walking(0.04f, 0.0f)));  // standing: left alone

  // While the way planner steers the walker, it is left to it.
  s.w.ice->ways.push_back(Way{{}, 0.0f, 0.0f, 104, 9.75f, 9.8f});
  EXPECT_TRUE(test::same(s.effect(in), in));
  s.w.ice->ways.back().used_at = 9.75f;
  EXPECT_EQ(s.move(in), turned({1.0f, 0.0f}, 0.45f, 0.6f));
  s.w.ice->ways.clear();

  // Weak under its own load only: a charging bot heading for the player presses on.
  s.hole(x + 9.0f, z, 1.0f, 0);
  const std::optional<std::size_t> ahead = ice::floe_index_at(*s.w.ice, x + 9.0f, z);
  ASSERT_TRUE(ahead);
  s.w.ice->slabs[*ahead].thickness = 0.15f;
  EXPECT_EQ(s.move(in), turned({1.0f, 0.0f}, 0.45f, 0.6f));
  s.mech().role->attack_timer = 0.5f;
  s.w.player().pos = Vec3{x + 40.0f, 0.0f, z + 5.0f};
  EXPECT_TRUE(test::same(s.effect(in), in));
  s.w.player().pos = Vec3{x, 0.0f, z + 40.0f};  // charging, but not at the player
  EXPECT_EQ(s.move(in), turned({1.0f, 0.0f}, 0.45f, 0.6f));
}

}  // namespace
}  // namespace kor
