#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cmath>
#include <optional>

#include "sim/city/city.h"
#include "sim/combat/weapons.h"
#include "sim/control/autopilot.h"
#include "sim/core/contract.h"
#include "sim/core/waves.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"
#include "sim/features/ice.h"
#include "sim/maps/canyon.h"
#include "sim/maps/volcano.h"

namespace kor {
namespace {

// A free run on the valley whose first wave is about to arrive, the player under
// the autopilot's hand.
World wave_run() {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.player_control = 1;
  w.run_phase = RunPhase::Countdown;
  w.wave_countdown = 1.0f;
  return w;
}

Lob shell_at(float x, float z, bool from_player) {
  Lob l;
  l.landing = Vec3{x, 0.0f, z};
  l.elapsed = 1.3f;
  l.flight_time = 2.6f;
  l.from_player = from_player ? 1 : 0;
  return l;
}

float lava(const World& w, float x, float z) { return volcano::lava_at(w.terrain, x, z, static_cast<float>(w.time)); }

// The worst lava at 3, 7 and 12 m along (dx, dz) from (x, z).
float lava_ahead(const World& w, float x, float z, float dx, float dz) {
  float worst = 0.0f;
  for (const float d : {3.0f, 7.0f, 12.0f}) worst = std::max(worst, lava(w, x + d * dx, z + d * dz));
  return worst;
}

TEST(Autopilot, SafeDirectionsKeepClearOfLavaAndOpenIce) {
  const std::array<Vec3, 4> dirs = {Vec3{1.0f, 0.0f, 0.0f}, Vec3{0.0f, 0.0f, 1.0f}, Vec3{-1.0f, 0.0f, 0.0f},
                                    Vec3{0.0f, 0.0f, -1.0f}};
  // Every direction is safe off the ice and the lava: the first is taken.
  EXPECT_EQ(autopilot::safe_direction(built(Map::Valley), Vec3{0.0f}, dirs), dirs[0]);

  // On the volcano: a point beside a flow that lies to its +x.
  const World& v = built(Map::Volcano);
  std::optional<Vec3> at;
  for (float z = -200.0f; z < 200.0f && !at; z += 2.5f)
    for (float x = -200.0f; x < 200.0f && !at; x += 2.5f)
      if (lava(v, x, z) < 0.05f && lava_ahead(v, x, z, 1.0f, 0.0f) > 0.6f &&
          lava_ahead(v, x, z, -1.0f, 0.0f) < 0.3f)
        at = Vec3{x, 0.0f, z};
  ASSERT_TRUE(at.has_value());
  const std::optional<Vec3> away = autopilot::safe_direction(v, *at, dirs);
  ASSERT_TRUE(away.has_value());
  EXPECT_NE(*away, dirs[0]);
  EXPECT_LT(lava_ahead(v, at->x, at->z, away->x, away->z), 0.3f);

  // On the lake: open water all round leaves no safe way.
  World l = built(Map::Lake);
  const IceSlab& mid = l.ice->slabs[l.ice->slabs.size() / 2];
  const float mx = mid.seed[0], mz = mid.seed[1];
  for (IceSlab& s : l.ice->slabs)
    if (std::hypot(s.seed[0] - mx, s.seed[1] - mz) < 24.0f) s.state.tag = ice::kOpen;
  EXPECT_FALSE(autopilot::safe_direction(l, Vec3{mx, 0.0f, mz}, dirs).has_value());
}

// A floe breaking underfoot is dashed off, away from its centre.
TEST(Autopilot, DashesOffABreakingFloe) {
  World w = built(Map::Lake);
  w.clear_enemies();
  w.mechs.resize(1);
  w.player_control = 1;
  const auto floe = std::find_if(w.ice->slabs.begin(), w.ice->slabs.end(), [&](const IceSlab& s) {
    return !s.edge && s.state.tag == ice::kIntact && ice::floe_index_at(*w.ice, s.seed[0] + 1.5f, s.seed[1]) &&
           &w.ice->slabs[*ice::floe_index_at(*w.ice, s.seed[0] + 1.5f, s.seed[1])] == &s;
  });
  ASSERT_NE(floe, w.ice->slabs.end());
  w.place_player(floe->seed[0] + 1.5f, floe->seed[1], 0.0f);
  w.spawn_mech(BotKind::Standard, floe->seed[0] + 1.5f, floe->seed[1] + 40.0f, 0.0f, false, 1.0f, 1.0e6f);
  autopilot::Autopilot a = autopilot::start(w);
  EXPECT_EQ(autopilot::drive_player(a, w).dodge, 0);
  floe->state.tag = ice::kCracking;
  const TickInput in = autopilot::drive_player(a, w);
  EXPECT_EQ(in.dodge, 1);
  EXPECT_GT(in.move_x, 0.9f);
}

// Beside a flow, the autopilot's strafe round a bot bends away from the lava.
TEST(Autopilot, TurnsAwayFromLavaAhead) {
  World w = built(Map::Volcano);
  w.clear_enemies();
  w.mechs.resize(1);
  w.player_control = 1;
  std::optional<Vec3> at;
  for (float z = -200.0f; z < 200.0f && !at; z += 2.5f)
    for (float x = -200.0f; x < 200.0f && !at; x += 2.5f)
      if (lava(w, x, z) < 0.05f && lava_ahead(w, x, z, 1.0f, 0.0f) > 0.6f && lava_ahead(w, x, z, -1.0f, 0.0f) < 0.3f)
        at = Vec3{x, 0.0f, z};
  ASSERT_TRUE(at.has_value());
  w.place_player(at->x, at->z, 0.0f);
  // A bot 40 m to +z: the first strafe (the side flips on the first call) runs along +x, into the flow.
  w.spawn_mech(BotKind::Standard, at->x, at->z + 40.0f, 0.0f, false, 1.0f, 1.0e6f);
  autopilot::Autopilot a = autopilot::start(w);
  const TickInput in = autopilot::drive_player(a, w);
  const Vec3 p = w.player().pos;
  EXPECT_LT(lava_ahead(w, p.x, p.z, in.move_x, in.move_z), 0.3f) << in.move_x << " " << in.move_z;
  a = autopilot::start(w);
  a.careful = false;
  const TickInput reckless = autopilot::drive_player(a, w);
  EXPECT_GT(lava_ahead(w, p.x, p.z, reckless.move_x, reckless.move_z), 0.3f) << "without care it walks on";
}

// Running hot in the dark yard, the autopilot holds its guns and falls back through the streets.
TEST(Autopilot, FallsBackToCoolInThePort) {
  World w = built(Map::Port);
  w.clear_enemies();
  w.mechs.resize(1);
  w.player_control = 1;
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Standard, p.x, p.z + 40.0f, 0.0f, false, 1.0f, 1.0e6f);
  struct Case {
    float heat;
    bool back;
  };
  for (const Case c : {Case{0.3f, false}, Case{0.75f, true}}) {
    w.player().heat = c.heat;
    autopilot::Autopilot a = autopilot::start(w);
    const TickInput in = autopilot::drive_player(a, w);
    EXPECT_EQ(a.cooling, c.back) << c.heat;
    if (c.back) {
      EXPECT_EQ(in.fire, 0);
    }
    // Toward the bot lies +z: the strafe runs across it, the retreat away from it.
    EXPECT_EQ(in.move_z < -0.3f, c.back) << c.heat << ": " << in.move_x << " " << in.move_z;
  }
}

// A fight on a map with buildings, no bot but the one placed, the player under the autopilot.
World fight_on(Map map) {
  World w = built(map);
  w.clear_enemies();
  w.mechs.resize(1);
  w.player_control = 1;
  w.run_phase = RunPhase::Wave;
  return w;
}

glm::vec2 ground(Vec3 p) { return {p.x, p.z}; }

// The way a move points (scaled moves point the same way).
glm::vec2 heading_of(const TickInput& in) { return glm::normalize(glm::vec2{in.move_x, in.move_z}); }

// A bot behind a building: the autopilot walks to the next point of the coarse graph, as the
// bots do, not the fine graph's (built here as when tethers are out), which hugs the walls and
// takes the alleys. Then the tick takes the player that way.
TEST(Autopilot, WalksRoundBuildingsByTheCoarseGraph) {
  World city = fight_on(Map::City);
  city::ensure_fine_nav(*city.terrain.city);
  for (int t = 0; t < 120 && !city.terrain.city->fine_nav; ++t) city.step(TickInput{}, 0.0f);
  ASSERT_TRUE(city.terrain.city->fine_nav);
  struct Case {
    glm::vec2 player, bot;
  };
  const Case cases[] = {
      {{-67.4f, -90.4f}, {-35.6f, -80.5f}},  // the fine graph's way runs into an alley
      {{-98.9f, 67.5f}, {-139.3f, 87.2f}},
      {{142.6f, 106.4f}, {100.8f, 113.2f}},
      {{-3.7f, -91.9f}, {-29.2f, -112.2f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player.x << ", " << c.player.y);
    World w = city;
    w.place_player(c.player.x, c.player.y, 0.0f);
    w.spawn_mech(BotKind::Standard, c.bot.x, c.bot.y, 0.0f, false, 1.0f, 1.0e6f);
    const City& map = *w.terrain.city;
    const glm::vec2 p = ground(w.player().pos), b = ground(w.mechs.back().pos);
    const glm::vec2 want = city::route_target_coarse(map, p, b, 3.6f);
    ASSERT_NE(want, b) << "the way is round a building";
    ASSERT_NE(city::route_target_fine(map, p, b), want) << "the fine graph goes another way";
    autopilot::Autopilot a = autopilot::start(w);
    const TickInput in = autopilot::drive_player(a, w);
    EXPECT_EQ(in.fire, 0) << "the building stands in the line";
    const glm::vec2 to = glm::normalize(want - p), got = heading_of(in);
    EXPECT_NEAR(got.x, to.x, 1e-5f);
    EXPECT_NEAR(got.y, to.y, 1e-5f);
    for (int t = 0; t < 40; ++t) w.step(autopilot::drive_player(a, w), 0.0f);
    const glm::vec2 walked = ground(w.player().pos) - p;
    EXPECT_GT(glm::length(walked), 1.0f);
    EXPECT_GT(glm::dot(glm::normalize(walked), to), 0.95f) << walked.x << ", " << walked.y;
  }
}

// Running hot in the yard, the autopilot falls back along the coarse graph too.
TEST(Autopilot, FallsBackInThePortByTheCoarseGraph) {
  struct Case {
    glm::vec2 player, bot;
  };
  const Case cases[] = {
      {{-47.9f, -79.5f}, {-82.3f, -106.8f}},
      {{73.9f, -86.6f}, {39.2f, -114.3f}},
      {{11.8f, 26.8f}, {44.5f, 29.3f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.player.x << ", " << c.player.y);
    World w = fight_on(Map::Port);
    w.place_player(c.player.x, c.player.y, 0.0f);
    w.spawn_mech(BotKind::Standard, c.bot.x, c.bot.y, 0.0f, false, 1.0f, 1.0e6f);
    w.player().heat = 0.75f;
    const City& map = *w.terrain.city;
    const glm::vec2 p = ground(w.player().pos);
    const glm::vec2 away = -glm::normalize(ground(w.mechs.back().body_point()) - p);
    const glm::vec2 back = p + 45.0f * away;
    const glm::vec2 want = city::route_target_coarse(map, p, back, 3.6f);
    ASSERT_NE(city::route_target_fine(map, p, back), want) << "the fine clearance goes another way";
    autopilot::Autopilot a = autopilot::start(w);
    const TickInput in = autopilot::drive_player(a, w);
    ASSERT_TRUE(a.cooling);
    const glm::vec2 to = glm::normalize(want - p), got = heading_of(in);
    EXPECT_NEAR(got.x, to.x, 1e-5f);
    EXPECT_NEAR(got.y, to.y, 1e-5f);
  }
}

TEST(Autopilot, HazardsNearThePlayerAreYieldedByStrictDistance) {
  World w = wave_run();
  struct Case {
    float dx;
    bool from_player;
    bool yielded;
  };
  const Case cases[] = {{10.49f, false, true}, {10.5f, false, false}, {3.0f, true, false}};
  for (const Case& c : cases) {
    w.lobs = {shell_at(100.0f + c.dx, 50.0f, c.from_player)};
    autopilot::Hazards hz(w, 100.0f, 50.0f);
    const std::optional<autopilot::Hazard> h = hz.next();
    EXPECT_EQ(h.has_value(), c.yielded) << c.dx;
    if (h) {
      EXPECT_FLOAT_EQ(h->ox, -c.dx);
      EXPECT_EQ(h->radius, 8.0f);
    }
    // Exhausted stays exhausted.
    EXPECT_FALSE(hz.next());
    EXPECT_FALSE(hz.next());
  }
  // The danger list: shells in list order with their weights; the skip flag hides all.
  w.lobs = {shell_at(1.0f, 2.0f, false), shell_at(3.0f, 4.0f, true)};
  autopilot::Dangers d(w);
  const auto a = d.next(), b = d.next();
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->x, 1.0f);
  EXPECT_EQ(b->x, 3.0f);
  EXPECT_FLOAT_EQ(a->weight, 0.5f);
  EXPECT_EQ(a->radius, 8.0f);
  EXPECT_FALSE(d.next());
  EXPECT_FALSE(autopilot::Dangers(w, true).next());
}

// A turbine shot down through the tick is on the danger list and the hazard walk while it falls
// and once it lies on the ground, and the autopilot walks the player out of its circle.
TEST(Autopilot, AFallingOrFallenTurbineIsAHazard) {
  World w = built(Map::Wind);
  w.mechs.resize(1);
  const Turbine& t = w.farm->turbines[0];
  weapons::hit_turbine(w, 0, {t.x, t.y + 5.0f, t.z}, {1.0f, 0.0f, 0.0f}, 1000.0f);
  const auto listed = [&] {
    std::optional<autopilot::Danger> found;
    for (autopilot::Dangers d(w); const auto e = d.next();)
      if (e->radius == 12.6f) found = e;
    return found;
  };
  bool while_falling = false, near_while_falling = false;
  for (int k = 0; k < 900 && t.state.kind != TurbineState::Kind::Fallen; ++k) {
    w.step(TickInput{}, 0.0f);
    if (t.state.kind != TurbineState::Kind::Falling) continue;
    while_falling = while_falling || listed().has_value();
    w.farm->pending.reset();
    const auto h = autopilot::Hazards(w, t.wreck_x() + 10.0f, t.wreck_z()).next();
    near_while_falling = near_while_falling || (h && h->radius == 12.6f);
  }
  ASSERT_EQ(t.state.kind, TurbineState::Kind::Fallen);
  EXPECT_TRUE(while_falling) << "on the danger list while it fell";
  EXPECT_TRUE(near_while_falling) << "in the hazard walk while it fell";
  const float tip_x = t.x + 48.0f * t.state.dir_x, tip_z = t.z + 48.0f * t.state.dir_z;
  const std::optional<autopilot::Danger> down = listed();
  ASSERT_TRUE(down) << "on the ground it is still a danger";
  EXPECT_EQ(down->x, tip_x);
  EXPECT_EQ(down->z, tip_z);
  EXPECT_EQ(down->weight, 1.0f);
  w.farm->pending.reset();  // no lightning on its way
  const std::optional<autopilot::Hazard> h = autopilot::Hazards(w, tip_x + 15.0f, tip_z).next();
  ASSERT_TRUE(h);
  EXPECT_EQ(h->radius, 12.6f);
  EXPECT_FLOAT_EQ(h->ox, 15.0f);
  EXPECT_FALSE(autopilot::Hazards(w, tip_x + 15.2f, tip_z).next()) << "15.1 m and farther";

  // The autopilot, circling a bot further out, leaves that to walk out of the tower's circle.
  w.run_phase = RunPhase::Wave;
  w.place_player(tip_x + 8.0f, tip_z, 0.0f);
  const Vec3 p = w.player().pos;
  const glm::vec2 away = glm::normalize(glm::vec2{p.x - tip_x, p.z - tip_z});
  w.spawn_mech(BotKind::Standard, p.x + 40.0f * away.x, p.z + 40.0f * away.y, 0.0f, false, 1.0f, 210.0f);
  autopilot::Autopilot pilot = autopilot::start(w);
  pilot.side_timer = 1.0f;
  const TickInput in = autopilot::drive_player(pilot, w);
  ASSERT_EQ(in.target, w.mechs.back().id);
  EXPECT_GT(in.move_x * away.x + in.move_z * away.y, 0.9f) << in.move_x << ", " << in.move_z;
}

TEST(Autopilot, CirclesATargetInsideTheBandAndClosesFromAfar) {
  struct Case {
    float distance;
    float approach;  // the move's share toward the target
  };
  const Case cases[] = {{40.0f, 0.0f}, {60.0f, std::sqrt(0.5f)}, {20.0f, -std::sqrt(0.5f)}};
  for (const Case& c : cases) {
    World w = wave_run();
    w.run_phase = RunPhase::Wave;
    // Dry ground all round: no water turns the move.
    w.place_player(24.0f, 58.0f, 0.0f);
    const Vec3 p = w.player().pos;
    w.spawn_mech(BotKind::Standard, p.x + c.distance, p.z, 0.0f, false, 1.0f, 210.0f);
    autopilot::Autopilot a = autopilot::start(w);
    a.side_timer = 1.0f;
    const TickInput in = autopilot::drive_player(a, w);
    ASSERT_TRUE(in.aim);
    EXPECT_EQ(in.target, w.mechs.back().id);
    EXPECT_NEAR(in.move_x, c.approach, 0.05f) << c.distance;
    EXPECT_NEAR(std::hypot(in.move_x, in.move_z), 1.0f, 1e-4f);
    EXPECT_EQ(in.fire, 1);
  }
}

TEST(Autopilot, HeatStopsTheGunUntilItHasCooled) {
  World w = wave_run();
  w.run_phase = RunPhase::Wave;
  const Vec3 p = w.player().pos;
  w.spawn_mech(BotKind::Standard, p.x + 40.0f, p.z, 0.0f, false, 1.0f, 210.0f);
  autopilot::Autopilot a = autopilot::start(w);
  const float heats[] = {0.86f, 0.6f, 0.49f};
  const std::uint8_t fire[] = {0, 0, 1};
  for (int i = 0; i < 3; ++i) {
    w.player().heat = heats[i];
    EXPECT_EQ(autopilot::drive_player(a, w).fire, fire[i]) << heats[i];
  }
}

TEST(Autopilot, FightsAValleyWaveAndSurvivesAMinute) {
  World w = wave_run();
  autopilot::Autopilot a = autopilot::start(w);
  for (int t = 0; t < 60 * 60 && w.run_phase != RunPhase::Lost; ++t) w.step(autopilot::drive_player(a, w), 0.0f);
  EXPECT_TRUE(w.player().alive);
  EXPECT_NE(w.run_phase, RunPhase::Lost);
  EXPECT_GE(w.robots_destroyed + w.run_kills, 1u);
  EXPECT_GT(w.shots_fired, 0u);
}

TEST(Autopilot, WalksIntoTheRidgeOfAHoldContract) {
  World w = built(Map::Valley);
  w.player_control = 1;
  contract::begin(w, 0);
  autopilot::Autopilot a = autopilot::start(w);
  ASSERT_TRUE(a.goal_on);
  for (int t = 0; t < 60 * 60 && !w.contract->entered_zone; ++t) w.step(autopilot::drive_player(a, w), 0.0f);
  EXPECT_EQ(w.contract->entered_zone, 1);
}

// A bot on the far terrace: the autopilot takes the canyon's route rather than the
// river bed or a ledge, and closes on it.
TEST(Autopilot, CrossesTheCanyonByItsRoute) {
  World w = built(Map::Canyon);
  w.mechs.resize(1);
  w.player_control = 1;
  const double z = 40.0;
  const float ex = static_cast<float>(canyon::centre_x(z) + canyon::rim_at({1, z, 1}) + 6.0);
  const float wx = static_cast<float>(canyon::centre_x(z) - canyon::rim_at({1, z, 0}) - 6.0);
  w.place_player(ex, static_cast<float>(z), 0.0f);
  w.spawn_mech(BotKind::Standard, wx, static_cast<float>(z), 0.0f, false, 1.0f, 1.0e6f);
  const float start = std::hypot(wx - ex, 0.0f);
  autopilot::Autopilot a = autopilot::start(w);
  const std::uint32_t drops = w.canyon->falls[0];
  for (int t = 0; t < 40 * 60; ++t) {
    w.step(autopilot::drive_player(a, w), 0.0f);
    const Vec3 p = w.player().pos;
    ASSERT_FALSE(canyon::on_river(p.x, p.z) && p.y < 12.0f) << "in the river bed at tick " << t;
  }
  EXPECT_TRUE(a.route_point.has_value());
  EXPECT_EQ(w.canyon->falls[0], drops) << "no ledge jumped";
  const Vec3 p = w.player().pos, b = w.mechs[1].pos;
  EXPECT_LT(std::hypot(b.x - p.x, b.z - p.z), start);
}

TEST(Autopilot, SameWorldsStayBitIdentical) {
  World x = wave_run();
  World y = x;
  autopilot::Autopilot ax = autopilot::start(x), ay = autopilot::start(y);
  for (int t = 0; t < 10 * 60; ++t) {
    x.step(autopilot::drive_player(ax, x), 0.0f);
    y.step(autopilot::drive_player(ay, y), 0.0f);
  }
  EXPECT_EQ(world::state_hash(x), world::state_hash(y));
  EXPECT_EQ(x.events, y.events);
  EXPECT_EQ(ax.dodge_count, ay.dodge_count);
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(RayPick, PicksAMechCloseToTheRayInFrontOfTheOrigin) {
  World w = built(Map::Valley);
  w.clear_enemies();
  w.spawn_mech(BotKind::Spotter, 50.0f, 50.0f, 0.0f, false, 1.0f, 32.0f);
  const Mech& m = w.mechs.back();
  struct Case {
    Vec3 origin;
    float limit;
    bool picked;
  };
  const Case cases[] = {
      {Vec3{50.0f - 2.3f, m.pos.y, 0.0f}, 600.0f, true},
      {Vec3{50.0f - 2.5f, m.pos.y, 0.0f}, 600.0f, false},
      {Vec3{50.0f, m.pos.y, 49.5f}, 600.0f, false},  // every sample within 1 m ahead
      {Vec3{50.0f - 1.0f, m.pos.y, 0.0f}, 40.0f, false},  // beyond the greatest distance
  };
  for (const Case& c : cases) {
    const auto hit = world::ray_hits_mech(c.origin, Vec3{0.0f, 0.0f, 1.0f}, c.limit, m, 1);
    EXPECT_EQ(hit.has_value(), c.picked) << c.origin.x << " " << c.origin.z;
    if (hit) {
      EXPECT_NEAR(hit->distance, 50.0f, 1e-3f);
    }
  }
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

// The valley's last wave under the autopilot, over several seeds: clearing it wins
// the run, so a win is the whole wave beaten without a hand on the controls.
TEST(Autopilot, WinsTheValleysLastWaveOnSomeSeeds) {
  int wins = 0, losses = 0;
  for (const std::uint64_t seed : {2u, 5u}) {
    World w = built(Map::Valley);
    w.clear_enemies();
    w.player_control = 1;
    w.rng = Pcg32::from_seed(seed);
    w.wave = world::kWaveCount;
    w.run_phase = RunPhase::Countdown;
    w.wave_countdown = 1.0f;
    autopilot::Autopilot a = autopilot::start(w);
    int t = 0;
    for (; t < 60 * 240 && w.run_phase != RunPhase::Won && w.run_phase != RunPhase::Lost; ++t)
      w.step(autopilot::drive_player(a, w), 0.0f);
    wins += w.run_phase == RunPhase::Won;
    losses += w.run_phase == RunPhase::Lost;
    std::printf("seed %llu: %s after %.1f s, hull %.0f, kills %u\n", static_cast<unsigned long long>(seed),
                w.run_phase == RunPhase::Won ? "won" : (w.run_phase == RunPhase::Lost ? "lost" : "fighting"),
                t / 60.0, w.player().hull, w.run_kills);
  }
  EXPECT_GE(wins, 1);
  std::printf("%d won, %d lost\n", wins, losses);
}

}  // namespace
}  // namespace kor
