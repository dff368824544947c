// The bots through the tick: each kind alone against a standing player, the ways
// around holes in the ice and the volcano's crater, ash that hides the player, a
// whole wave on the valley, and same-input worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "sim/control/bots.h"
#include "sim/core/waves.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/fixtures/world_cache.h"
#include "sim/maps/canyon.h"
#include "sim/maps/lake_ways.h"

namespace kor {
namespace {

using test::has_event;

// A wave run with one bot of `kind` standing `distance` m straight ahead of the player.
World duel(Map map, BotKind kind, float distance) {
  World w = built(map);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  const Mech& p = w.player();
  const Vec3 ahead = p.pos + Vec3{math::sin(p.heading), 0.0f, math::cos(p.heading)} * distance;
  w.wave_ids = {w.spawn_enemy(kind, ahead.x, ahead.z)};
  return w;
}

TickInput standing(const World& w) {
  TickInput in;
  in.cam_target = w.player().pos;
  in.aim = w.player().pos + Vec3{0.0f, 2.0f, 10.0f};
  return in;
}

float gap(const World& w, std::size_t i) {
  return math::hypot(w.mechs[i].pos.x - w.player().pos.x, w.mechs[i].pos.z - w.player().pos.z);
}

bool shot_by(const World& w, std::int32_t id) {
  return std::any_of(w.projectiles.begin(), w.projectiles.end(), [id](const Projectile& s) { return s.shooter == id; });
}

TEST(Bots, EachKindAloneDoesItsWork) {
  struct Case {
    std::string name;
    BotKind kind;
    float distance;
    int ticks;
    std::function<bool(const World&, bool fired, float start_gap)> done;
  };
  const Case cases[] = {
      {"standard approaches and fires", BotKind::Standard, 70.0f, 600,
       [](const World& w, bool fired, float g0) { return fired && gap(w, 1) < g0 - 10.0f; }},
      {"brawler leaps and stomps the player", BotKind::Brawler, 30.0f, 600,
       [](const World& w, bool, float) {
         return has_event(w, event_kind::kHighlight, highlight::kStompNearPlayer) && w.player().hull < w.player().hull_max;
       }},
      {"artillery shells", BotKind::Artillery, 80.0f, 480,
       [](const World& w, bool, float) {
         return std::any_of(w.lobs.begin(), w.lobs.end(), [&](const Lob& l) { return l.shooter == w.mechs[1].id; });
       }},
      {"spotter orbits and pings", BotKind::Spotter, 40.0f, 480,
       [](const World& w, bool, float) {
         return has_event(w, 28) && gap(w, 1) > 18.0f && gap(w, 1) < 36.0f;
       }},
      {"tether shoots its wire", BotKind::Tether, 16.0f, 600,
       [](const World& w, bool, float) { return !w.tether_wires.empty() && has_event(w, 38); }},
  };
  for (const Case& c : cases) {
    World w = duel(Map::Valley, c.kind, c.distance);
    const float g0 = gap(w, 1);
    bool fired = false;
    int t = 0;
    for (; t < c.ticks && !c.done(w, fired, g0); ++t) {
      w.step(standing(w), 0.0f);
      fired = fired || shot_by(w, w.mechs[1].id);
    }
    EXPECT_LT(t, c.ticks) << c.name << ": gap " << gap(w, 1) << ", hull " << w.player().hull;
  }
}

TEST(Bots, WaysGoAroundTheCraterAndHolesInTheIce) {
  struct Case {
    std::string name;
    Map map;
  };
  for (const Case& c : {Case{"volcano crater", Map::Volcano}, Case{"lake holes", Map::Lake}}) {
    World w = duel(c.map, BotKind::Standard, 30.0f);
    Vec3 from{-80.0f, 0.0f, -205.0f}, to{40.0f, 0.0f, -205.0f};
    if (c.map == Map::Lake) {
      // A band of open water across the line between two intact floes.
      const auto mid = std::find_if(w.ice->slabs.begin(), w.ice->slabs.end(), [&](const IceSlab& s) {
        for (const float dx : {-30.0f, 30.0f})
          if (!ice::floe_index_at(*w.ice, s.seed[0] + dx, s.seed[1])) return false;
        return !s.edge && s.state.tag == ice::kIntact;
      });
      ASSERT_NE(mid, w.ice->slabs.end());
      const float mx = mid->seed[0], mz = mid->seed[1];
      for (IceSlab& s : w.ice->slabs)
        if (std::fabs(s.seed[0] - mx) < 6.0f && std::fabs(s.seed[1] - mz) < 14.0f) s.state.tag = ice::kOpen;
      from = {mx - 24.0f, 0.0f, mz};
      to = {mx + 24.0f, 0.0f, mz};
    }
    ASSERT_TRUE(lake::hazard_at(w, (from.x + to.x) / 2.0f, (from.z + to.z) / 2.0f)) << c.name;
    Mech& bot = w.mechs[1];
    bot.pos = from;
    const Vec3 p = lake::route_bot(w, 1, to);
    EXPECT_FALSE(p.x == to.x && p.z == to.z) << c.name << ": a way is planned";
    const std::vector<Way>& ways = c.map == Map::Volcano ? w.volcano->ways : w.ice->ways;
    ASSERT_EQ(ways.size(), 1u) << c.name;
    for (const XzPoint& q : ways[0].path) EXPECT_FALSE(lake::hazard_at(w, q.x, q.z)) << c.name;
    EXPECT_LT(math::hypot(ways[0].path.back().x - to.x, ways[0].path.back().z - to.z), 3.0f) << c.name;
    // The cached way serves the next tick without a new plan; a clear line drops it.
    const Vec3 again = lake::route_bot(w, 1, to);
    EXPECT_EQ(again.x, p.x) << c.name;
    bot.pos = to - Vec3{2.0f, 0.0f, 0.0f};
    EXPECT_EQ(lake::route_bot(w, 1, to).x, to.x) << c.name;
    EXPECT_TRUE(ways.empty()) << c.name;
  }
}

TEST(Bots, AshHidesThePlayerAndHoldsTheGuns) {
  for (const bool ash : {false, true}) {
    World w = duel(Map::Volcano, BotKind::Standard, 40.0f);
    const Vec3 mid = (w.mechs[1].pos + w.player().pos) * 0.5f;
    if (ash) {
      w.volcano->clouds.clear();
      w.volcano->clouds.push_back(volcano::AshCloud{mid.x, mid.z, 0.0f, 0.0f, mid.y - 8.0f,
                                                    static_cast<float>(w.time) - 30.0f, 600.0f, 16.0f});
    } else {
      w.volcano->clouds.clear();
    }
    EXPECT_EQ(w.can_see(w.mechs[1], w.player(), true), !ash);
    w.mechs[1].since_shot = 0.0f;
    EXPECT_EQ(w.can_see(w.player(), w.mechs[1], false), !ash) << "a shot just fired is still hidden";
    bool fired = false;
    for (int t = 0; t < 300; ++t) {
      w.step(standing(w), 0.0f);
      fired = fired || shot_by(w, w.mechs[1].id);
      if (ash) w.volcano->clouds.resize(1);
    }
    EXPECT_EQ(fired, !ash) << (ash ? "in ash" : "in clear air");
  }
}

// The valley's first wave, arriving through its countdown, taken as the run's last: against a
// player that stands (with a third of its hull, so that it falls soon) or fights back.
World wave_run(bool fight, int ticks) {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player_control = 1;
  w.player().hull = 0.3f * w.player().hull_max;
  for (int t = 0; t < ticks && w.run_phase != RunPhase::Lost && w.run_phase != RunPhase::Won; ++t) {
    TickInput in = standing(w);
    if (fight) {
      // The nearest living bot, held in the sights.
      Mech& p = w.player();
      p.hull = p.hull_max;
      for (std::size_t i = 1; i < w.mechs.size(); ++i)
        if (w.mechs[i].alive) {
          in.aim = w.mechs[i].body_point();
          in.fire = 1;
          break;
        }
    }
    w.step(in, 0.0f);
    if (w.run_phase == RunPhase::Wave && w.wave == 1) {
      EXPECT_EQ(w.count_alive_listed(), 2u) << "the first wave has arrived";
      w.wave = world::kWaveCount;
    }
  }
  return w;
}

TEST(Bots, AWaveOnTheValleyFightsThePlayer) {
  const World lost = wave_run(false, 60 * 60);
  EXPECT_EQ(lost.run_phase, RunPhase::Lost) << "a player who stands is beaten";
  EXPECT_GT(lost.player_damage_by_kind[0] + lost.player_damage_by_kind[3], 0.0f);
  const World fought = wave_run(true, 60 * 60);
  EXPECT_EQ(fought.run_phase, RunPhase::Won) << "wave " << fought.wave << ", kills " << fought.run_kills;
  EXPECT_EQ(fought.run_kills, 2u);
}

TEST(Bots, SameInputsGiveTheSameWorld) {
  for (const Map map : {Map::Valley, Map::City, Map::Lake, Map::Volcano}) {
    auto run = [map] {
      World w = built(map);
      w.clear_enemies();
      w.player_control = 1;
      w.run_phase = RunPhase::Wave;
      const Vec3 p = w.player().pos;
      for (int k = 0; k < 6; ++k) {
        const float a = static_cast<float>(k) * 1.047f;
        w.wave_ids.push_back(w.spawn_enemy(static_cast<BotKind>(k), p.x + 35.0f * math::sin(a), p.z + 35.0f * math::cos(a)));
      }
      for (int t = 0; t < 360; ++t) w.step(standing(w), 0.0f);
      return w;
    };
    const World a = run(), b = run();
    EXPECT_EQ(world::state_hash(a), world::state_hash(b)) << map_key(map);
    EXPECT_EQ(a.rng.state, b.rng.state) << map_key(map);
  }
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// A tether bot fighting on the volcano: lava under it ends it; lava beside it
// bends its move away, so it keeps fighting.
TEST(Bots, TetherInLavaThroughTheTick) {
  for (const bool under : {true, false}) {
    World w = duel(Map::Volcano, BotKind::Tether, 14.0f);
    w.tether_aim_option = 1;
    const Vec3 b = w.mechs[1].pos;
    volcano::add_lava(w.terrain, under ? b.x : b.x + 30.0f, b.z, 4.0f, static_cast<float>(w.time));
    for (int t = 0; t < 30; ++t) w.step(standing(w), 0.0f);
    EXPECT_EQ(w.mechs[1].alive, !under) << (under ? "lava under it" : "lava 30 m off");
  }
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// A guided barrage walks its shells in: beyond the player, then short of it, 26 m
// out while the spotter meter is empty and on the player once it is full.
TEST(Bots, WalkingFireLandsBeyondThenShortOfThePlayer) {
  World w = duel(Map::Valley, BotKind::Artillery, 80.0f);
  const Vec3 p = w.player().pos;
  const Vec3 b = w.mechs[1].pos;
  const float len = std::hypot(p.x - b.x, p.z - b.z);
  const Vec3 u{(p.x - b.x) / len, 0.0f, (p.z - b.z) / len};
  auto landed_near = [&](Vec3 at) {
    const Vec3 l = w.lobs.back().landing;
    return std::fabs(l.x - at.x) <= 2.5f && std::fabs(l.z - at.z) <= 2.5f;
  };

  roles::bot_fire(w, 1, 2.6f);
  EXPECT_EQ(w.shell_count, 0u) << "no contract, no walking fire";
  EXPECT_TRUE(landed_near(p));

  w.contract = contract::new_state(contract::index_of("city.eyes-in-the-sky"));
  ASSERT_TRUE(contract::running(w)->walking_fire());
  const float sides[] = {1.0f, -1.0f, 1.0f};
  for (const float s : sides) {
    roles::bot_fire(w, 1, 2.6f);
    EXPECT_TRUE(landed_near(p + u * (26.0f * s))) << s;
  }
  w.contract->spotted = 1.0f;
  roles::bot_fire(w, 1, 2.6f);
  EXPECT_TRUE(landed_near(p));
  EXPECT_EQ(w.shell_count, 4u);

  // The other contracts do not walk their fire; long sight is the storm front's and the spotter's.
  w.contract = contract::new_state(contract::index_of("desert.storm-front"));
  EXPECT_FALSE(contract::running(w)->walking_fire());
  EXPECT_TRUE(contract::running(w)->long_sight());
  w.contract = contract::new_state(contract::index_of("valley.hold-the-ridge"));
  EXPECT_FALSE(contract::running(w)->long_sight());
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// A standard bot down on the canyon's river with the player up on the rim has no line to fire
// along: it holds its gun and walks its route instead.
TEST(Bots, InTheGorgeAStandardBotHoldsItsGun) {
  World w = duel(Map::Canyon, BotKind::Standard, 30.0f);
  const float z = 20.0f;
  const float river = static_cast<float>(canyon::river_x(z));
  ASSERT_TRUE(canyon::on_river(river, z));
  w.place_player(river + 45.0f, z, -kPi / 2.0f);
  ASSERT_FALSE(canyon::on_river(w.player().pos.x, z));
  Mech& bot = w.mechs[1];
  bot.pos = {river, w.terrain.height(river, z), z};
  ASSERT_LT(bot.pos.y, 12.0f);
  bool fired = false;
  for (int t = 0; t < 300 && !fired; ++t) {
    w.step(standing(w), 0.0f);
    fired = shot_by(w, bot.id);
  }
  EXPECT_EQ(w.mechs[1].role->alert, 1) << "engaged";
  EXPECT_FALSE(fired);
}

// A roaming canyon bot keeps its roaming points off the river, the hideout and the lifts.
TEST(Bots, CanyonRoamingPointsAreClearSpots) {
  World w = duel(Map::Canyon, BotKind::Standard, 30.0f);
  // The player far off, out of the bot's reach.
  const Mech& p = w.player();
  w.place_player(p.pos.x - 150.0f * math::sin(p.heading), p.pos.z - 150.0f * math::cos(p.heading), p.heading);
  w.mechs[1].role->home = w.mechs[1].pos;
  w.mechs[1].role->wanders = false;  // a guard that roams, not a hunter
  int picked = 0;
  for (int t = 0; t < 240; ++t) {
    // Standing on its roaming point, the bot picks the next one this tick.
    const Vec3 at = w.mechs[1].pos;
    w.mechs[1].role->wander = at;
    w.step(standing(w), 0.0f);
    const Vec3 q = w.mechs[1].role->wander;
    if (q.x == at.x && q.z == at.z) continue;
    ++picked;
    EXPECT_TRUE(canyon::spot_clear(w.terrain, q.x, q.z)) << q.x << ", " << q.z;
  }
  EXPECT_GT(picked, 100);
}

}  // namespace
}  // namespace kor
