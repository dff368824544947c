// Wind turbines through a run: blasts, hits, falls, landings, crushing and steering.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim/features/farm_live.h"
#include "sim/core/world.h"
#include "sim/fixtures/farm_fixtures.h"

namespace kor {
namespace {

using TurbineKind = TurbineState::Kind;

using test::events_of_kind;
using test::wind_world;

Mech mech_at(std::int32_t id, BotKind kind, bool player, float x, float z) {
  Mech m;
  m.id = id;
  m.kind = kind;
  m.is_player = player;
  m.pos = {x, 0.0f, z};
  return m;
}

Turbine turbine_at(float x, float y, float z) {
  Turbine t;
  t.x = x;
  t.y = y;
  t.z = z;
  return t;
}

TEST(TurbinesInBlast, ReachDamageAndDirection) {
  Turbine falling = turbine_at(0.0f, 0.0f, 0.0f);
  falling.state.kind = TurbineKind::Falling;
  struct Case {
    Vec3 p;
    float reach, s;
    bool hit;
    float dir_x, dir_z, damage;
  };
  const Case cases[] = {
      {{1.0f, 0.0f, 0.0f}, 10.0f, 1.0f, true, -1.0f, 0.0f, 95.0f},                      // inside the tower's skin
      {{0.0f, 5.0f, -7.1f}, 10.0f, 1.0f, true, 0.0f, 1.0f, 47.5f},                      // half way out
      {{7.1f, 0.0f, 0.0f}, 10.0f * std::sqrt(2.0f), 2.0f, true, -1.0f, 0.0f, 2.0f * 95.0f * (1.0f - 5.0f / 14.142136f)},
      {{12.1f, 0.0f, 0.0f}, 10.0f, 1.0f, false, 0.0f, 0.0f, 0.0f},                      // just out of reach
      {{0.0f, 3.0f, 0.0f}, 10.0f, 0.5f, true, 1.0f, 0.0f, 47.5f},                       // on the axis: +x
      {{1.0f, 17.9f, 0.0f}, 10.0f, 1.0f, true, -1.0f, 0.0f, 95.0f},
      {{1.0f, 18.0f, 0.0f}, 10.0f, 1.0f, false, 0.0f, 0.0f, 0.0f},                      // passes over
  };
  for (const Case& c : cases) {
    const auto hits = weapons::turbines_in_blast({turbine_at(0.0f, 0.0f, 0.0f), falling}, c.p, c.reach, c.s);
    ASSERT_EQ(hits.size(), c.hit ? 1u : 0u) << c.p.x << " " << c.p.y << " " << c.p.z;
    if (!c.hit) continue;
    EXPECT_EQ(hits[0].index, 0u);
    EXPECT_FLOAT_EQ(hits[0].dir_x, c.dir_x);
    EXPECT_FLOAT_EQ(hits[0].dir_z, c.dir_z);
    EXPECT_NEAR(hits[0].damage, c.damage, 1e-4f);
  }

  // A rocket-sized blast 7.1 m from a base takes 47.5 off it, pushing it away.
  World w = wind_world();
  const Turbine t0 = w.farm->turbines[0];
  farm::blast(w, {t0.x - 7.1f, t0.y + 1.0f, t0.z}, 1.0f);
  EXPECT_NEAR(w.farm->turbines[0].health, 220.0f - 47.5f, 1e-3f);
  EXPECT_NEAR(w.farm->turbines[0].push_x, 47.5f, 1e-3f);
  EXPECT_EQ(w.farm->turbines[0].push_z, 0.0f);
  for (std::size_t i = 1; i < w.farm->turbines.size(); ++i) EXPECT_EQ(w.farm->turbines[i].health, 220.0f);
}

TEST(HitTurbine, FallsWhenHealthRunsOut) {
  World w = wind_world();
  Farm& f = *w.farm;
  const std::size_t towers = w.terrain.towers.size(), rotors = w.terrain.rotors.size();
  const Turbine& t0 = f.turbines[0];

  farm::hit_turbine(w, 0, 0.0f, 0.0f, 219.0f);
  EXPECT_TRUE(t0.standing());
  EXPECT_TRUE(w.events.empty());
  farm::hit_turbine(w, 0, 0.0f, 0.0f, 1.0f);  // exactly the health left; no push at all
  EXPECT_EQ(t0.health, 0.0f);
  EXPECT_EQ(t0.state, (TurbineState{TurbineKind::Falling, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}));
  EXPECT_EQ(w.terrain.towers.size(), towers - 1);
  EXPECT_EQ(w.terrain.rotors.size(), rotors);  // kept until it lands
  const auto creaks = events_of_kind(w, 22);
  ASSERT_EQ(creaks.size(), 1u);
  EXPECT_EQ(creaks[0].f32_at(8), t0.y + 3.0f);
  EXPECT_EQ(creaks[0].f32_at(16), 1.0f);
  EXPECT_TRUE(events_of_kind(w, event_kind::kNotice).empty());  // the player is far away
  EXPECT_GT(w.fx.glow.particles.size(), 0u);

  // Further hits add up but change nothing else.
  farm::hit_turbine(w, 0, 0.0f, 1.0f, 30.0f);
  EXPECT_EQ(t0.health, -30.0f);
  EXPECT_EQ(t0.push_z, 30.0f);
  EXPECT_EQ(t0.state.dir_x, 1.0f);
  EXPECT_EQ(events_of_kind(w, 22).size(), 1u);

  // Pushes weighted by damage give the fall direction; the co-pilot warns when the
  // fall line comes down near the player.
  const Turbine& t1 = f.turbines[1];
  w.mechs[0].pos = {t1.x + 0.6f * 30.0f, t1.y, t1.z + 0.8f * 30.0f};
  farm::hit_turbine(w, 1, 1.0f, 0.0f, 60.0f);
  farm::hit_turbine(w, 1, 0.0f, 1.0f, 80.0f);
  farm::hit_turbine(w, 1, 0.0f, 0.0f, 100.0f);
  EXPECT_FLOAT_EQ(t1.state.dir_x, 0.6f);
  EXPECT_FLOAT_EQ(t1.state.dir_z, 0.8f);
  const auto cues = events_of_kind(w, event_kind::kNotice);
  ASSERT_EQ(cues.size(), 1u);
  EXPECT_EQ(cues[0].code(), notice::kTurbineHit);

  // Unknown turbines and maps without a farm are left alone.
  farm::hit_turbine(w, f.turbines.size(), 1.0f, 0.0f, 500.0f);
  World valley = built(Map::Valley);
  farm::hit_turbine(valley, 0, 1.0f, 0.0f, 500.0f);
  farm::blast(valley, {0.0f, 0.0f, 0.0f}, 4.0f);
  farm::update(valley);
  EXPECT_EQ(valley.events.size(), built(Map::Valley).events.size());
}

struct Fall {
  int ticks = 0;
  std::vector<int> creaks;  // ticks at which the creak sounded
};

// Runs the farm's tick until turbine i is down.
Fall run_fall(World& w, std::size_t i) {
  Fall out;
  while (w.farm->turbines[i].state.kind != TurbineKind::Fallen && out.ticks < 2000) {
    w.events.clear();
    farm::update(w);
    w.time += kDt64;
    ++out.ticks;
    for (const WorldEvent& e : events_of_kind(w, 22))
      if (e.f32_at(8) == w.farm->turbines[i].y + 4.0f) out.creaks.push_back(out.ticks);
  }
  return out;
}

TEST(TurbineFall, TimelineAndLanding) {
  World w = wind_world();
  const float ground = 6.0f;
  w.terrain.write_layer(terrain::kHeight).fill(ground);
  Farm& f = *w.farm;
  Turbine& tb = f.turbines[3];
  tb.y = ground;
  const std::vector<ColliderId> standing = tb.colliders;
  const std::size_t towers = w.terrain.towers.size(), rotors = w.terrain.rotors.size();
  const std::size_t plates = w.debris_pools[bodies::kPlates].items.size();

  farm::hit_turbine(w, 3, 0.0f, -1.0f, 500.0f);
  w.fx.billow.particles.clear();
  const Fall fall = run_fall(w, 3);
  // Creaks as 0.4 s and 0.8 s pass (the f32 clock, 48 steps of 1/60, stays a hair
  // short of 0.8 s); on flat ground the tower meets it 5.4 s after it began to go.
  EXPECT_EQ(fall.creaks, (std::vector<int>{24, 49}));
  EXPECT_EQ(fall.ticks, 324);

  EXPECT_GT(tb.state.angle, 1.4f);
  EXPECT_LT(tb.state.angle, 1.65f);
  EXPECT_EQ(tb.state.dir_z, -1.0f);
  EXPECT_EQ(tb.smoke_timer, 30.0f);
  EXPECT_EQ(tb.rotor_speed, 0.0f);
  EXPECT_EQ(f.felled_count, 1u);
  EXPECT_EQ(w.terrain.towers.size(), towers - 1);
  EXPECT_EQ(w.terrain.rotors.size(), rotors - 1);
  // Fourteen parts besides the blast's burning pieces, and dust along the tower.
  const auto& pieces = w.debris_pools[bodies::kPlates].items;
  EXPECT_EQ(std::count_if(pieces.begin() + static_cast<std::ptrdiff_t>(plates), pieces.end(),
                          [](const bodies::Debris& d) { return d.kind == 0; }),
            14);
  const std::vector<fx::Particle>& puffs = w.fx.billow.particles;
  EXPECT_EQ(std::count_if(puffs.begin(), puffs.end(),
                          [&](const fx::Particle& p) { return p.color == puffs.front().color; }),
            26);

  // One lying capsule in place of the tower and nacelle.
  for (const ColliderId id : standing) EXPECT_EQ(w.physics.try_collider({id.index, id.generation}), nullptr);
  ASSERT_EQ(tb.colliders.size(), 1u);
  const Collider& lying = w.physics.collider({tb.colliders[0].index, tb.colliders[0].generation});
  EXPECT_EQ(lying.shape->kind, ShapeKind::Capsule);
  EXPECT_EQ(lying.shape->radius, 1.68f);
  EXPECT_EQ(lying.user, (UserData{3, 10, 0}));
  EXPECT_EQ(lying.memberships, 2u);
  EXPECT_EQ(lying.filter, 8u);
  EXPECT_LT(lying.local.translation.z, tb.z - 20.0f);

  // The ground is gouged up along the tower.
  EXPECT_GT(w.terrain.height(tb.x, tb.z - 23.0f), ground + 0.6f);

  const Vec3 tip = tb.tower_point(46.0f);
  const Vec3 mid = (tb.base() + tip) / 2.0f;
  const auto rubble = events_of_kind(w, 21);
  ASSERT_EQ(rubble.size(), 1u);
  EXPECT_EQ(rubble[0].f32_at(12), mid.z);
  EXPECT_EQ(rubble[0].f32_at(16), 0.8f);
  const auto shakes = events_of_kind(w, event_kind::kImpact);
  ASSERT_EQ(shakes.size(), 1u);
  EXPECT_EQ(shakes[0].f32_at(16), 0.45f);
  EXPECT_EQ(shakes[0].f32_at(20), 67.0f);
  // The hub's blast is heard first, then the tower's landing.
  const auto noise = events_of_kind(w, event_kind::kNoise);
  ASSERT_EQ(noise.size(), 2u);
  EXPECT_EQ(noise[0].f32_at(12), 160.0f);
  EXPECT_EQ(noise[1].f32_at(12), 200.0f);
  const auto felled = events_of_kind(w, event_kind::kHighlight);
  ASSERT_EQ(felled.size(), 1u);
  EXPECT_EQ(felled[0].code(), highlight::kFarmFirst);
  EXPECT_EQ(felled[0].f32_at(16), mid.z);

  // A tower whose points never meet the ground comes to rest past 1.65 rad.
  Turbine& high = f.turbines[5];
  high.y = ground + 80.0f;
  farm::hit_turbine(w, 5, 1.0f, 0.0f, 500.0f);
  run_fall(w, 5);
  EXPECT_GT(high.state.angle, 1.65f);
  EXPECT_LT(high.state.angle, 1.68f);
}

TEST(TurbineTick, RotorsRunDownAndSmokeFades) {
  World w = wind_world();
  Turbine& down = w.farm->turbines[2];
  down.state = TurbineState{TurbineKind::Fallen, 0.0f, 1.5f, 0.0f, 1.0f, 0.0f};
  down.rotor_speed = 0.96f;
  down.rotor_angle = kTau - 0.001f;
  down.smoke_timer = 0.01f;
  const float yaw = down.yaw;
  w.fx.billow.particles.clear();
  farm::update(w);
  EXPECT_FLOAT_EQ(down.rotor_speed, 0.96f - 0.96f / 48.0f);
  EXPECT_GE(down.rotor_angle, 0.0f);
  EXPECT_LT(down.rotor_angle, 0.02f);  // wrapped past 2 pi
  EXPECT_EQ(down.yaw, yaw);
  EXPECT_EQ(down.smoke_timer, 0.0f);
  for (const Turbine& t : w.farm->turbines) {
    EXPECT_GE(t.rotor_angle, 0.0f);
    EXPECT_LT(t.rotor_angle, kTau);
  }

  // About a third of the ticks of a smoking turbine puff at its hub.
  down.smoke_timer = 30.0f;
  for (int i = 0; i < 300; ++i) farm::update(w);
  const float puffs = static_cast<float>(w.fx.billow.particles.size());
  EXPECT_GT(puffs, 0.25f * 300.0f);
  EXPECT_LT(puffs, 0.45f * 300.0f);
  EXPECT_NEAR(down.smoke_timer, 25.0f, 1e-3f);
}

// Three blades 120 degrees apart from the hub angle atan2(r, s) turned by the offset.
TEST(TurbineBlades, DirectionsFromTheHubAngle) {
  const float third = kTau / 3.0f;
  struct Case {
    const char* name;
    float r, s, offset;
    int a, end;
    std::vector<float> angles;
  };
  const Case cases[] = {
      {"no hub angle", 0.0f, 1.0f, 0.0f, 0, 3, {0.0f, third, 2.0f * third}},
      {"the rotor turned", 0.0f, 1.0f, 0.5f, 0, 3, {0.5f, 0.5f + third, 0.5f + 2.0f * third}},
      {"facing +x, the last two", 1.0f, 0.0f, 0.25f, 1, 3, {kPi / 2.0f + 0.25f + third, kPi / 2.0f + 0.25f + 2.0f * third}},
      {"an empty range", 1.0f, 1.0f, 0.0f, 2, 2, {}},
  };
  for (const Case& c : cases) {
    const std::vector<float> angles = farm::blade_angles(c.r, c.s, c.offset, c.a, c.end);
    const std::vector<glm::vec2> dirs = farm::blade_directions(c.r, c.s, c.offset, c.a, c.end);
    ASSERT_EQ(angles.size(), c.angles.size()) << c.name;
    ASSERT_EQ(dirs.size(), c.angles.size()) << c.name;
    for (std::size_t i = 0; i < c.angles.size(); ++i) {
      EXPECT_NEAR(angles[i], c.angles[i], 1e-5f) << c.name << " " << i;
      EXPECT_EQ(dirs[i], glm::vec2(math::sin(angles[i]), math::cos(angles[i]))) << c.name << " " << i;
    }
  }
  // The first blade with no hub angle and no turn points along +z: (sin 0, cos 0).
  EXPECT_EQ(farm::blade_directions(0.0f, 1.0f, 0.0f, 0, 1), (std::vector<glm::vec2>{{0.0f, 1.0f}}));
}

TEST(TurbineCrush, DamageByContact) {
  // A tower lying flat along +x from the origin: the hub at 47.2 m.
  Turbine tb = turbine_at(0.0f, 0.0f, 0.0f);
  tb.state = TurbineState{TurbineKind::Fallen, 0.0f, kPi / 2.0f, 0.0f, 1.0f, 0.0f};
  tb.rotor_angle = kPi;  // blade 0 lies back along the tower, to 25.2 m
  struct Case {
    float x, z;
    BotKind kind;
    bool player;
    float damage;
  };
  const Case cases[] = {
      {20.0f, 4.0f, BotKind::Standard, false, 400.0f},  // under the tower
      {20.0f, 4.0f, BotKind::Standard, true, 180.0f},
      {20.0f, 5.5f, BotKind::Standard, false, 0.0f},    // just clear of it
      {47.2f, -6.3f, BotKind::Heavy, false, 400.0f},    // under the hub
      {30.0f, 3.0f, BotKind::Brawler, false, 400.0f},   // tower and blade: the tower's, once
      {20.0f, 4.0f, BotKind::Spotter, false, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_EQ(farm::crush_damage(tb, mech_at(5, c.kind, c.player, c.x, c.z)), c.damage) << c.x << ", " << c.z;

  // A blade alone: blade 1 runs from the hub towards (-0.5, +-0.866).
  tb.rotor_angle = 0.0f;
  const Vec3 hub = tb.tower_point(47.2f);
  const float bx = hub.x - 0.5f * 15.0f, bz = hub.z - 0.8660254f * 15.0f + 3.0f;
  EXPECT_EQ(farm::crush_damage(tb, mech_at(5, BotKind::Standard, false, bx, bz)), 110.0f);
  EXPECT_EQ(farm::crush_damage(tb, mech_at(1, BotKind::Standard, true, bx, bz)), 60.0f);
  Mech dead = mech_at(5, BotKind::Standard, false, 20.0f, 0.0f);
  dead.alive = false;
  EXPECT_EQ(farm::crush_damage(tb, dead), 0.0f);
}

TEST(TurbineSteering, PushesAwayFromTowersLinesAndStrikes) {
  World w = wind_world();
  Farm& f = *w.farm;
  const Turbine t0 = f.turbines[0];
  // A bot at (x, z) walking along `move`; the move it is left with.
  auto steer = [&](std::int32_t id, float x, float z, XzPoint move) {
    w.mechs.resize(1);
    w.mechs.push_back(mech_at(id, BotKind::Standard, false, x, z));
    MechControl c;
    c.move = move;
    c.fire = 1;
    const MechControl out = farm::mech_effect(w, 1, c);
    EXPECT_EQ(out.fire, 1);
    return std::array<float, 2>{out.move.x, out.move.z};
  };
  using Move = std::array<float, 2>;
  const XzPoint north{0.0f, 1.0f};

  // Away from open ground nothing bends.
  EXPECT_EQ(steer(5, 24.0f, 58.0f, north), (Move{0.0f, 1.0f}));
  // 5 m west of a standing tower: c = (1 - 5/11) x 0.5 to the west, g = c / 2.
  const Move near_tower = steer(5, t0.x - 5.0f, t0.z, north);
  const float g = 0.5f * (1.0f - 5.0f / 11.0f) * 0.5f;
  EXPECT_FLOAT_EQ(near_tower[0], -g);
  EXPECT_FLOAT_EQ(near_tower[1], 1.0f - g);
  MechControl walk;
  walk.move = north;
  EXPECT_EQ(w.ground_effects(1, walk).move.x, near_tower[0]);  // the world's chain of map hooks

  // Beside the fall line of a falling tower: straight out sideways.
  f.turbines[0].state = TurbineState{TurbineKind::Falling, 1.0f, 0.1f, 0.0f, 1.0f, 0.0f};
  EXPECT_EQ(steer(5, t0.x + 30.0f, t0.z - 6.0f, {1.0f, 0.0f}), (Move{0.0f, -1.0f}));
  EXPECT_EQ(steer(8, t0.x + 30.0f, t0.z + 6.0f, {1.0f, 0.0f}), (Move{0.0f, 1.0f}));
  f.turbines[0].state = TurbineState{};

  // A charging strike 6 m away, or on the mech itself; ids that are multiples of 4 walk on.
  f.pending = StrikeTarget::at_ground({100.0f, 0.0f, 100.0f});
  f.aim_x = 100.0f;
  f.aim_z = 100.0f;
  const Move dodge = steer(5, 100.0f - 3.6f, 100.0f + 4.8f, north);
  EXPECT_NEAR(dodge[0], -0.6f, 1e-5f);
  EXPECT_NEAR(dodge[1], 0.8f, 1e-5f);
  EXPECT_EQ(steer(8, 100.0f - 3.6f, 100.0f + 4.8f, north), (Move{0.0f, 1.0f}));
  f.pending = StrikeTarget::at_mech(5);
  EXPECT_EQ(steer(5, 24.0f, 58.0f, north), (Move{1.0f, 0.0f}));

  World valley = built(Map::Valley);
  MechControl c;
  c.move = north;
  EXPECT_EQ(farm::mech_effect(valley, 0, c).move.z, 1.0f);
}

TEST(FarmTrees, ClearedAtBuildAndFelledUnderTheTower) {
  const auto sites = farm::route_posts();
  Trees trees;
  trees.grid.resize(Trees::kGridCells);
  const float xs[] = {sites[0].x + 11.9f, sites[0].x + 12.1f, -96.0f + 14.9f, -96.0f - 15.1f};
  const float zs[] = {sites[0].z, sites[0].z, 74.0f, 74.0f};
  for (int i = 0; i < 4; ++i) {
    TreeRecord t;
    t.x = xs[i];
    t.z = zs[i];
    t.height = static_cast<float>(i);
    trees.trees.push_back(t);
    trees.grid[trees::grid_cell(t.x, t.z)].push_back(static_cast<std::uint32_t>(i));
  }
  trees.sway.assign(4, {});
  farm::clear_trees(trees);
  ASSERT_EQ(trees.trees.size(), 2u);
  EXPECT_EQ(trees.trees[0].height, 1.0f);
  EXPECT_EQ(trees.trees[1].height, 3.0f);
  EXPECT_EQ(trees.sway.size(), 2u);
  EXPECT_EQ(trees.grid[trees::grid_cell(xs[1], zs[1])], std::vector<std::uint32_t>{0});
  EXPECT_EQ(trees.grid[trees::grid_cell(xs[3], zs[3])], std::vector<std::uint32_t>{1});

  // A tower lying from (0, 0) to (46, 0) fells the trees within 3 m of it.
  Trees wood;
  wood.grid.resize(Trees::kGridCells);
  const float at[][2] = {{10.0f, 2.9f}, {10.0f, 3.1f}, {47.0f, 2.0f}, {49.5f, 0.0f}, {-2.5f, -1.0f}};
  for (const auto& p : at) {
    TreeRecord t;
    t.x = p[0];
    t.z = p[1];
    wood.grid[trees::grid_cell(t.x, t.z)].push_back(static_cast<std::uint32_t>(wood.trees.size()));
    wood.trees.push_back(t);
  }
  auto felled = farm::trees_under(wood, {0.0f, 5.0f, 0.0f}, {46.0f, 6.0f, 0.0f});
  std::sort(felled.begin(), felled.end());
  EXPECT_EQ(felled, (std::vector<std::uint32_t>{0, 2, 4}));
}

}  // namespace
}  // namespace kor

namespace kor {
namespace {

TEST(TurbineFall, FellsTheTreesUnderTheTower) {
  World w = wind_world();
  w.terrain.write_layer(terrain::kHeight).fill(6.0f);
  Turbine& tb = w.farm->turbines[3];
  tb.y = 6.0f;
  // Stand the first tree where the tower comes down.
  TreeRecord& t = w.trees.trees.at(0);
  std::erase(w.trees.grid[trees::grid_cell(t.x, t.z)], 0u);
  w.trees.grid[trees::grid_cell(tb.x, tb.z - 20.0f)].push_back(0);
  t.x = tb.x;
  t.z = tb.z - 20.0f;
  t.y = 5.8f;
  farm::hit_turbine(w, 3, 0.0f, -1.0f, 500.0f);
  run_fall(w, 3);
  EXPECT_EQ(w.trees.trees[0].fallen, 1);
}

}  // namespace
}  // namespace kor
