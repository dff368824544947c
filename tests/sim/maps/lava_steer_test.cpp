#include <gtest/gtest.h>

#include <cmath>

#include "sim/common/math.h"
#include "sim/maps/volcano.h"
#include "sim/core/world.h"
#include "sim/fixtures/bot_control.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

using test::add_bot;
using test::same;
using test::walking;

constexpr float kNow = 300.0f;
constexpr float kX = 150.0f, kZ = -100.0f;  // a grid node far from vents and crater
constexpr std::int32_t kHeeds = 100;        // id whose hash (0.4566) heeds vents and bombs
constexpr std::int32_t kIgnores = 113;      // id whose hash (0.0782) ignores them

// A volcano world at kNow without any lava.
World cold_volcano() {
  World w = built(Map::Volcano);
  w.time = kNow;
  w.terrain.write_layer(terrain::kWaterDistance).fill(volcano::kLavaNone);
  return w;
}

// Lava of heat `level` now on the grid nodes for which `inside(dx, dz)` holds,
// dx and dz measured from (kX, kZ).
template <class Inside>
void paint(World& w, float level, Inside inside) {
  auto& layer = w.terrain.write_layer(terrain::kWaterDistance);
  const float stamp = static_cast<float>(w.time) + 40.0f * std::log(level);
  for (int row = 0; row < terrain::kGrid; ++row)
    for (int col = 0; col < terrain::kGrid; ++col) {
      const float x = -260.0f + 1.25f * static_cast<float>(col), z = -260.0f + 1.25f * static_cast<float>(row);
      if (inside(x - kX, z - kZ)) layer[terrain::cell_index(col, row)] = stamp;
    }
}

TEST(VolcanoRecord, BuiltOnTheVolcanoMapOnly) {
  const World& w = built(Map::Volcano);
  ASSERT_TRUE(w.volcano);
  const float first[] = {9.0f, 18.0f, 13.5f, 23.0f, 29.0f};
  ASSERT_EQ(w.volcano->vents.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const volcano::Vent& v = w.volcano->vents[i];
    EXPECT_EQ(v.pos, Vec3(volcano::kVents[i].x, w.terrain.height(v.pos.x, v.pos.z), volcano::kVents[i].z));
    EXPECT_EQ(v.next_time, first[i]);
    EXPECT_EQ(v.state, volcano::VentState::Idle);
  }
  EXPECT_EQ(w.volcano->rng.state, 0x89aa390f780bb92eULL);
  EXPECT_EQ(w.volcano->rng.increment, 0xf434006fULL);
  EXPECT_TRUE(w.volcano->bombs.empty() && w.volcano->hides.empty() && w.volcano->ways.empty());
  EXPECT_FALSE(built(Map::Valley).volcano);
  EXPECT_FALSE(built(Map::Lake).volcano);
}

TEST(VolcanoSteer, IdHashes) {
  EXPECT_EQ(volcano::id_hash(100), 7660816.0f * 0x1p-24f);
  EXPECT_EQ(volcano::id_hash(113), 1312644.0f * 0x1p-24f);
  EXPECT_EQ(volcano::id_hash(0), 124220.0f * 0x1p-24f);
  EXPECT_EQ(volcano::id_hash(100, 0), 7371927.0f * 0x1p-24f);
  EXPECT_EQ(volcano::id_hash(101, 7), 7557944.0f * 0x1p-24f);
  EXPECT_EQ(volcano::id_hash(0xffffffffu, 0xffffffffu), 3467967.0f * 0x1p-24f);  // wraps
}

TEST(VolcanoSteer, EscapeCost) {
  World w = cold_volcano();
  const volcano::Point p{kX, kZ}, g{0.0f, 1.0f};
  // No lava within 6 m: 1.5 - 2 (d . g).
  EXPECT_EQ(volcano::escape_cost(w.terrain, p, 0.18f, kNow, g, {1.0f, 0.0f}), 1.5f);
  EXPECT_EQ(volcano::escape_cost(w.terrain, p, 0.18f, kNow, g, {0.0f, 1.0f}), -0.5f);
  // Lava everywhere within 30 m: 40 plus four times the lava ahead.
  paint(w, 1.0f, [](float dx, float dz) { return std::fabs(dx) < 50.0f && std::fabs(dz) < 50.0f; });
  EXPECT_EQ(volcano::escape_cost(w.terrain, p, 0.18f, kNow, g, {1.0f, 0.0f}), 44.0f);
  EXPECT_EQ(volcano::escape_cost(w.terrain, p, 0.18f, kNow, g, {0.0f, -1.0f}), 46.0f);
}

TEST(VolcanoSteer, EscapeDirectionKeepsTheStartUnlessStrictlyCheaper) {
  // No lava: the cost is 1.5 - 2 (d . g), least along g = +z.
  const World& w = cold_volcano();
  const volcano::Point p{kX, kZ}, g{0.0f, 1.0f};
  const float a3 = 3.0f * (kPi / 8.0f);
  const volcano::Point k3{math::cos(a3), math::sin(a3)}, mirrored{-k3.x, k3.z};
  struct Case {
    volcano::Point d0;
    int first, end;
    volcano::Point want;
  };
  const Case cases[] = {
      {mirrored, 0, 4, mirrored},                            // as cheap as i = 3: the start stays
      {{1.0f, 0.0f}, 0, 16, {math::cos(4.0f * (kPi / 8.0f)), math::sin(4.0f * (kPi / 8.0f))}},
      {{0.0f, -1.0f}, 0, 1, {1.0f, 0.0f}},                   // i = 0 is cheaper
      {{0.0f, -1.0f}, 5, 5, {0.0f, -1.0f}},                  // an empty range
  };
  EXPECT_EQ(math::cos(0.0f), 1.0f);  // the bots' start (1, 0) is the first sample itself
  EXPECT_EQ(math::sin(0.0f), 0.0f);
  for (const Case& c : cases) {
    const volcano::Escape e = volcano::escape_direction(w.terrain, p, 0.18f, kNow, g, c.d0, c.first, c.end);
    EXPECT_EQ(e.dir.x, c.want.x) << c.first << ".." << c.end;
    EXPECT_EQ(e.dir.z, c.want.z) << c.first << ".." << c.end;
    EXPECT_EQ(e.cost, volcano::escape_cost(w.terrain, p, 0.18f, kNow, g, c.want));
  }
}

TEST(VolcanoSteer, UnchangedOffTheVolcano) {
  for (Map map : {Map::Valley, Map::Lake}) {
    World w = built(map);
    const std::size_t i = add_bot(w, BotKind::Brawler, kHeeds, 0.0f, 0.0f);
    const MechControl c = walking(0.3f, 0.8f);
    EXPECT_TRUE(same(volcano::mech_effect(w, i, c), c)) << map_key(map);
  }
}

TEST(VolcanoSteer, PushedFromVentsBombsAndCrater) {
  const volcano::Point vent = volcano::kVents[0], crater = volcano::kCrater;
  struct Case {
    const char* name;
    std::int32_t id;
    volcano::Point at;
    bool erupting, bomb;  // vent 0 erupting; a bomb landing 2 m to +x
    XzPoint move;         // expected, from a walk of (0, 2)
  };
  const Case cases[] = {
      {"on an erupting vent", kHeeds, vent, true, false, {2.0f, 0.0f}},
      {"on an idle vent", kHeeds, vent, false, false, {0.0f, 2.0f}},
      {"vent, heedless id", kIgnores, vent, true, false, {0.0f, 2.0f}},
      {"under a bomb", kHeeds, {kX, kZ}, false, true, {-2.0f, 0.0f}},
      {"bomb, heedless id", kIgnores, {kX, kZ}, false, true, {0.0f, 2.0f}},
      {"crater centre", kHeeds, crater, false, false, {0.0f, 2.0f}},
      {"crater, heedless id", kIgnores, {crater.x, crater.z + 10.0f}, false, false, {0.0f, 2.0f}},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    World w = cold_volcano();
    if (t.erupting) w.volcano->vents[0].state = volcano::VentState::Erupting;
    if (t.bomb) w.volcano->bombs.push_back({.target = Vec3{t.at.x + 2.0f, 0.0f, t.at.z}});
    const std::size_t i = add_bot(w, BotKind::Standard, t.id, t.at.x, t.at.z);
    MechControl c = walking(0.0f, 2.0f);
    c.dodge = 1;
    const MechControl r = volcano::mech_effect(w, i, c);
    EXPECT_EQ(r.move.x, t.move.x);
    EXPECT_EQ(r.move.z, t.move.z);
    EXPECT_EQ(r.fire, 1);
    EXPECT_EQ(r.kick_target, 7);
  }
  // A slow walker pushed out of the crater still walks at full speed.
  World w = cold_volcano();
  const std::size_t i = add_bot(w, BotKind::Standard, kIgnores, crater.x, crater.z);
  const MechControl r = volcano::mech_effect(w, i, walking(0.3f, 0.0f));
  EXPECT_EQ(r.move.x, 0.0f);
  EXPECT_EQ(r.move.z, 1.0f);
  EXPECT_EQ(r.dodge, 0);
}

TEST(VolcanoSteer, OutOfLava) {
  // Lava over a wide field whose near edge lies 3 m to +x.
  auto field = [](float dx, float dz) { return dx <= 3.0f && dx > -40.0f && std::fabs(dz) < 40.0f; };
  World w = cold_volcano();
  paint(w, 1.0f, field);
  const std::size_t i = add_bot(w, BotKind::Standard, kHeeds, kX, kZ);
  const MechControl r = volcano::mech_effect(w, i, MechControl{});
  EXPECT_NEAR(std::hypot(r.move.x, r.move.z), 1.0f, 1e-6f);  // standing still: a move of length 1
  EXPECT_GT(r.move.x, 0.9f);

  // Lava of 0.25 tolerated by an engaged bot, fled by a roaming one (edge 5 m to +z).
  World mild = cold_volcano();
  paint(mild, 0.25f, [](float dx, float dz) { return std::fabs(dx) < 40.0f && dz <= 5.0f && dz > -40.0f; });
  for (const int alert : {0, 1}) {
    World m = mild;
    const std::size_t k = add_bot(m, BotKind::Standard, kHeeds, kX, kZ, static_cast<std::uint8_t>(alert));
    const MechControl c = walking(1.0f, 0.0f);
    const MechControl out = volcano::mech_effect(m, k, c);
    if (alert == 1) {
      EXPECT_TRUE(same(out, c));
    } else {
      EXPECT_GT(out.move.z, 0.9f);
      EXPECT_NEAR(std::hypot(out.move.x, out.move.z), 1.0f, 1e-6f);
    }
  }
}

TEST(VolcanoSteer, DashOutOfDeepLava) {
  auto all = [](float dx, float dz) { return std::fabs(dx) < 40.0f && std::fabs(dz) < 40.0f; };
  World w = cold_volcano();
  const std::size_t brawler = add_bot(w, BotKind::Brawler, 101, kX, kZ);
  const std::size_t spotter = add_bot(w, BotKind::Spotter, 101, kX, kZ);
  int dashes = 0;
  for (int k = 0; k < 100; ++k) {
    w.time = 3.0 * k + 1.5;
    paint(w, 0.7f, all);
    dashes += volcano::mech_effect(w, brawler, MechControl{}).dodge;
    EXPECT_EQ(volcano::mech_effect(w, spotter, MechControl{}).dodge, 0);
  }
  EXPECT_EQ(dashes, 82);  // the brawler's 0.75 chance, one roll per 3 s window
  // Lava below 0.6 is no reason to dash, and a held dodge is dropped.
  for (int k = 0; k < 20; ++k) {
    w.time = 3.0 * k + 1.5;
    paint(w, 0.59f, all);
    MechControl c;
    c.dodge = 1;
    EXPECT_EQ(volcano::mech_effect(w, brawler, c).dodge, 0);
  }
}

TEST(VolcanoSteer, HidePoint) {
  struct Case {
    const char* name;
    float hide_dx;
    std::uint32_t hide_id;
    bool lava_on_way;  // lava 4 m along the way to the hiding point
    bool taken;
  };
  const Case cases[] = {
      {"clear way", 10.0f, kHeeds, false, true},
      {"3 m away", 3.0f, kHeeds, false, false},
      {"lava on the way", 10.0f, kHeeds, true, false},
      {"another bot's", 10.0f, 555, false, false},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.name);
    World w = cold_volcano();
    if (t.lava_on_way) paint(w, 1.0f, [](float dx, float dz) { return dx >= 3.75f && dx <= 5.0f && std::fabs(dz) < 2.0f; });
    w.volcano->hides.push_back({kX + t.hide_dx, kZ, t.hide_id, kNow + 8.0f});
    const std::size_t i = add_bot(w, BotKind::Heavy, kHeeds, kX, kZ);
    const MechControl c = walking(0.0f, -0.5f);
    const MechControl r = volcano::mech_effect(w, i, c);
    if (t.taken) {
      EXPECT_EQ(r.move.x, 1.0f);
      EXPECT_EQ(r.move.z, 0.0f);
      EXPECT_EQ(r.fire, 0);
    } else {
      EXPECT_TRUE(same(r, c));
    }
  }
}

TEST(VolcanoSteer, LavaAhead) {
  // A narrow tongue of lava 3.75 to 10 m ahead (+z) of the bot.
  auto tongue = [](float dx, float dz) { return std::fabs(dx) <= 1.25f && dz >= 3.75f && dz <= 10.0f; };
  const MechControl c = walking(0.0f, 2.0f);
  const float s = math::sin(0.9f), co = math::cos(0.9f);
  for (const float made : {0.0f, 0.2f, 0.25f, 5.0f}) {
    SCOPED_TRACE(made);
    World w = cold_volcano();
    paint(w, 1.0f, tongue);
    w.volcano->ways.push_back(Way{.path = {}, .mech = kHeeds, .tested_at = kNow - made});
    w.volcano->ways.push_back(Way{.path = {}, .mech = 555, .tested_at = kNow});
    const std::size_t i = add_bot(w, BotKind::Standard, kHeeds, kX, kZ);
    const MechControl r = volcano::mech_effect(w, i, c);
    if (made < 0.25f) {
      EXPECT_TRUE(same(r, c));  // a fresh way already steers this bot
    } else {
      EXPECT_EQ(r.move.x, -s * 2.0f);  // 0.45 rad is not enough; 0.9 to the left is clear
      EXPECT_EQ(r.move.z, co * 2.0f);
    }
  }
  // Lava ahead whichever way it turns: the bot keeps its move.
  World w = cold_volcano();
  paint(w, 1.0f, [](float dx, float dz) {
    const float d = std::hypot(dx, dz);
    return d >= 3.0f && d <= 17.0f;
  });
  const std::size_t i = add_bot(w, BotKind::Standard, kHeeds, kX, kZ);
  EXPECT_TRUE(same(volcano::mech_effect(w, i, c), c));
}

}  // namespace
}  // namespace kor
