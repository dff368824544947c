/*
 * Builds worlds, copies them and steps them with scripted input to show that equal starts and
 * equal inputs give equal states. state_hash serves for quick comparison each tick, while
 * first_difference names the part in which two worlds differ and also covers fields the hash
 * leaves out. Later groups check the random draws and ids of spawning, the run log's setup and
 * checkpoints, and the queries for sight, aim, ground and shots. Random results are predicted by
 * advancing a copy of the world's generator by the same draws, so both the number and the order of
 * draws are part of what is tested.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "sim/core/clear_ground.h"
#include "sim/core/replay.h"
#include "sim/core/runlog.h"
#include "sim/core/world.h"
#include "sim/fixtures/loose_box.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"

namespace kor {
namespace {

// The creation and golden hash tests loop over this list. A map added here also needs an entry in
// the golden table, because golden.at throws for a missing key.
constexpr Map kBuilt[] = {Map::Valley, Map::Desert, Map::City, Map::Port, Map::Lake, Map::Wind, Map::Volcano, Map::Canyon};

// A small stack of loose boxes beside the player, so that the physics has work.
void drop_boxes(World& w, int count) {
  const Vec3 base = w.player().pos + Vec3{6.0f, 0.0f, 0.0f};
  for (int i = 0; i < count; ++i) {
    BodyDesc d;
    d.pose.translation = base + Vec3{0.3f * static_cast<float>(i % 2), 1.0f + 1.1f * static_cast<float>(i), 0.0f};
    // The quaternion is written w first and stands for a turn of 0.2 rad about the vertical axis:
    // cosine and sine of the half angle 0.1. Together with the 0.3 m shift of odd boxes it keeps
    // the stack from being perfectly aligned.
    d.pose.rotation = glm::quat(0.9950042f, 0.0f, 0.0998334f, 0.0f);
    test::add_loose_box(w.physics, d);
  }
}

// A scripted input: the stick and the buttons change over the ticks.
TickInput scripted(int tick) {
  // The input depends on the tick number alone, so two worlds fed the same numbers get the same
  // input. Fire is held for ticks 0 to 19, released for 20 to 39, and so on. Tick 50 carries the
  // win event, so longer runs continue in the Won phase.
  TickInput in;
  in.move_x = std::sin(0.05f * static_cast<float>(tick));
  in.move_z = 0.5f;
  in.fire = (tick / 20) % 2 == 0;
  in.aim = Vec3{30.0f, 2.0f, 20.0f + 0.1f * static_cast<float>(tick)};
  in.cam_target = Vec3{24.0f, 0.0f, 58.0f};
  in.cam_pos = Vec3{24.0f, 40.0f, 100.0f};
  in.yaw = 0.3f;
  if (tick == 50) in.event.kind = tick_event::kWin;
  return in;
}

// The start tick lets a run be continued: 40 ticks from 0 followed by 200 from 40 follow the same
// script as one run of 240.
void run(World& w, int from, int ticks) {
  for (int t = from; t < from + ticks; ++t) replay::apply_and_step(scripted(t), w);
}

TEST(WorldCreate, TwoBuildsOfEachMapAreEqual) {
  for (Map m : kBuilt) {
    Result<World> again = World::create(m, false);
    ASSERT_TRUE(again) << again.error().message;
    EXPECT_EQ(test::first_difference(built(m), *again), "") << map_key(m);
    EXPECT_EQ(world::state_hash(built(m)), world::state_hash(*again)) << map_key(m);
  }
}

TEST(WorldCreate, StartingRosterAndRecords) {
  for (Map m : kBuilt) {
    const World& w = built(m);
    SCOPED_TRACE(map_key(m));
    ASSERT_EQ(w.mechs.size(), 5u);
    const Mech& p = w.player();
    EXPECT_EQ(p.id, 1);
    EXPECT_TRUE(p.is_player);
    EXPECT_FALSE(p.role);
    EXPECT_EQ(p.hull, 520.0f);
    EXPECT_EQ(p.heading, kPi);
    EXPECT_EQ(p.colors, world::kPlayerColors);
    EXPECT_EQ(p.pos.x, 24.0f);
    EXPECT_EQ(p.pos.z, 58.0f);
    for (std::size_t i = 1; i < 5; ++i) {
      const Mech& b = w.mechs[i];
      // Backdrop bots take ids 101 to 104 at indices 1 to 4, and several tests below rely on that
      // match of index and id.
      EXPECT_EQ(b.id, static_cast<std::int32_t>(100 + i));
      EXPECT_EQ(b.kind, BotKind::Standard);
      EXPECT_EQ(b.hull, 210.0f);
      ASSERT_TRUE(b.role);
      EXPECT_EQ(b.role->alert, 0);
      EXPECT_FALSE(b.role->wanders);
      // The home point keeps the bot's x and z but has height 0, not the height of the ground
      // there.
      EXPECT_EQ(b.role->home, (Vec3{b.pos.x, 0.0f, b.pos.z}));
      const float d = std::hypot(b.pos.x - 24.0f, b.pos.z - 58.0f);
      EXPECT_GE(d, 85.0f);
      EXPECT_LE(d, 220.0f);
    }
    // next_id holds the last id given out, not the next free one; the following spawn gets 105.
    EXPECT_EQ(w.next_id, 104u);
    EXPECT_EQ(w.debris_pools[bodies::kRods].limit, 260u);
    EXPECT_EQ(w.debris_pools[bodies::kBricks].id_base, 5000000);
    EXPECT_EQ(w.run_phase, RunPhase::Idle);
    EXPECT_EQ(w.player_control, 0);
    EXPECT_EQ(w.time, 0.0);
    // The physics engine is not created with the world. It appears once the world is stepped, as
    // EqualWorldsStayEqual checks.
    EXPECT_FALSE(w.physics.has_engine());
    EXPECT_EQ(w.boulders.empty(), m == Map::City || m == Map::Port);
    EXPECT_EQ(w.trees.trees.empty(), m == Map::Desert || m == Map::Port);
    EXPECT_EQ(w.terrain.city.has_value(), m == Map::City || m == Map::Port);
    EXPECT_EQ(w.port.has_value(), m == Map::Port);
    EXPECT_EQ(w.canyon.has_value(), m == Map::Canyon);
    EXPECT_EQ(w.desert.has_value(), m == Map::Desert);
    EXPECT_EQ(w.lake.has_value(), m == Map::Lake);
    EXPECT_EQ(w.ice.has_value(), m == Map::Lake);
    EXPECT_EQ(w.farm.has_value(), m == Map::Wind);
    // Asserted, because the block below reads the sand. The soft spots match the basins on the
    // desert and are absent on the lake, where the conditional also avoids reading a desert that
    // does not exist.
    ASSERT_EQ(w.sand.has_value(), m == Map::Desert || m == Map::Lake);
    if (w.sand) {
      EXPECT_EQ(w.sand->repose, m == Map::Desert ? 0.62f : 1.4f);
      EXPECT_FLOAT_EQ(w.sand->origin_x, -28.8f);
      EXPECT_FLOAT_EQ(w.sand->origin_z, 14.4f);
      EXPECT_EQ(w.sand->soft_spots.size(), m == Map::Desert ? w.desert->basins.size() : 0u);
    }
    EXPECT_EQ(w.fx.sandy, m == Map::Desert);
    // The wind field: its own generator, the renderer window around the start point,
    // and the stronger base wind of the wind farm.
    EXPECT_EQ(w.air.rng, rng_start::kAir);
    EXPECT_EQ(w.air.window_origin, (glm::vec2{-96.25f, -62.5f}));
    EXPECT_EQ(w.air.base_speed, m == Map::Wind ? 12.1f : 5.5f);
    const glm::vec2 wind = air::wind_at(w.air, 10.0f, -40.0f);
    EXPECT_FLOAT_EQ(std::hypot(wind.x, wind.y), m == Map::Wind ? 12.1f : 5.5f);
    if (m != Map::Wind) {
      EXPECT_EQ(wind, (glm::vec2{4.5161009f, -3.1392407f}));
    }
    EXPECT_EQ(w.air.front_on, 0u);
    EXPECT_EQ(w.air.reset, 1);
    EXPECT_TRUE(w.air.gusts.empty() && w.air.eddies.empty() && w.air.frames.empty() && !w.air.grid);
    EXPECT_EQ(w.fx.snowy, m == Map::Lake);
    EXPECT_EQ(w.part_templates[1].size(), mech::parts_for_kind(BotKind::Brawler).size());
    EXPECT_EQ(w.cars.list.empty(), m != Map::City);
    // Every boulder, trunk and parked car has a collider, besides the ground.
    std::size_t trunks = 0;
    for (const TreeRecord& t : w.trees.trees) trunks += t.collider ? 1 : 0;
    // The wind farm adds two colliders for each turbine and one more. Trees without a collider and
    // city boxes with a negative building index are left out, so the sum counts only what is
    // really in the physics.
    const std::size_t farm_colliders = w.farm ? 2 * w.farm->turbines.size() + 1 : 0;
    std::size_t building_boxes = 0;
    if (w.terrain.city)
      for (const CityBox& b : w.terrain.city->boxes) building_boxes += b.building >= 0 ? 1 : 0;
    const std::size_t canyon_colliders = w.canyon ? 4 : 0;  // the hideout roof and three bridges
    EXPECT_EQ(w.physics.colliders().size(), 1 + w.boulders.size() + trunks + farm_colliders + building_boxes +
                                                w.cars.list.size() + canyon_colliders);
    if (w.terrain.city) {
      for (std::size_t i = 1; i < 5; ++i)
        EXPECT_FALSE(city::building_within(*w.terrain.city, w.mechs[i].pos.x, w.mechs[i].pos.z, 5.0f, -INFINITY));
    }
  }
}

TEST(WorldStep, EqualWorldsStayEqual) {
  World a = built(Map::Valley);
  // The boxes go in before the copy, so both worlds hold the same bodies under the same handles.
  drop_boxes(a, 4);
  World b = a;
  for (int t = 0; t < 600; ++t) {
    replay::apply_and_step(scripted(t), a);
    replay::apply_and_step(scripted(t), b);
    // Comparing after each tick stops the test at the first tick that diverges, which says far
    // more than a mismatch after 600.
    ASSERT_EQ(world::state_hash(a), world::state_hash(b)) << "tick " << t;
  }
  EXPECT_EQ(test::first_difference(a, b), "");
  // The wind field steps once a tick, alike in both.
  EXPECT_NEAR(a.air.time, a.time, 1e-6);
  EXPECT_EQ(a.air.frames.size(), air::kMaxFrames);
  EXPECT_EQ(a.air.frames, b.air.frames);
  EXPECT_EQ(a.air.rng, b.air.rng);
  double time = 0.0;
  // The expected time is summed step by step, because 600 rounded additions of 1/60 need not give
  // exactly 10.
  for (int t = 0; t < 600; ++t) time += 1.0 / 60.0;
  EXPECT_EQ(a.time, time);
  EXPECT_TRUE(a.physics.has_engine());
  // The boxes have come to rest on the ground.
  const Body& lowest = a.physics.body(BodyHandle{1, 0});
  const Vec3 p = lowest.pose.translation;
  EXPECT_LT(length(lowest.linvel), 0.05f);
  EXPECT_LT(p.y - a.terrain.height(p.x, p.z), 1.0f);
  EXPECT_GT(p.y - a.terrain.height(p.x, p.z), 0.2f);
}

TEST(WorldStep, ClearedCopyKeepsPaceWithItsSource) {
  World a = built(Map::Desert);
  drop_boxes(a, 3);
  run(a, 0, 40);
  // Cleared in the source before cloning, so source and copies all resume without a built engine.
  // The copy can then keep pace only if the state it carries is enough to rebuild the engine
  // alike.
  a.physics.clear_pipeline_cache();
  World b = a.clone();
  World never = a.clone();
  // Holds on to the layer that the unstepped clone has at this moment. The stepped worlds write to
  // their height later, and the comparison at the end shows that their writes do not reach this
  // one.
  const auto shared_height = never.terrain.layers[0];
  EXPECT_EQ(test::first_difference(a, b), "");
  run(a, 40, 200);
  run(b, 40, 200);
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
  EXPECT_NE(world::state_hash(a), world::state_hash(never));
  EXPECT_FALSE(never.physics.has_engine());
  // Walkers print the sand into their own copy of the height layer; the copy
  // that never stepped keeps the one it was made with.
  EXPECT_EQ(never.terrain.layers[0], shared_height);
}

TEST(WorldStep, CopiesCarryShotsWiresFallsAndRunRecords) {
  // Fills each optional or nested record at least once: vectors within structs, optionals within
  // optionals. A clone that shared or skipped one of them would show up in the comparisons below.
  World a = built(Map::Valley);
  a.projectiles.push_back(Projectile{.pos = Vec3{1.0f}, .shooter = 1, .life = 1.6f, .serial = 3});
  a.lobs.push_back(Lob{.id = 0x80000000u | 13362u, .shooter = 101, .flight_time = 1.814f});
  a.tether_wires.push_back(TetherWire{9, 105, 103, Vec3{0.0f, -1.3f, 0.0f}, 3.0f, 0.0f, 0.6f});
  Fall f;
  f.mech_id = 101;
  f.joints.push_back(FallJoint{.part_a = 3, .part_b = 0, .axes = {3, 5}, .limits = {{-0.4f, 0.75f}, {-0.25f, 0.25f}}});
  a.falls.push_back(f);
  contract::begin(a, 0);
  a.contract->stage_ids[0] = std::vector<std::int32_t>{201, 202};
  a.tutorial = TutorialProgress{};
  a.tutorial->kill_list = std::vector<std::int32_t>{7};
  a.shot_log = std::vector<ShotRecord>{ShotRecord{.hits = {102}, .shot = 1}};

  World b = a.clone();
  EXPECT_EQ(test::first_difference(a, b), "");
  // Changes one limit deep inside the copy. The source must keep 0.25, which proves that the
  // nested lists are separate.
  b.falls[0].joints[0].limits[1].second = 0.3f;
  EXPECT_EQ(test::first_difference(a, b), "falls");
  EXPECT_EQ(a.falls[0].joints[0].limits[1].second, 0.25f);
  // A new clone before each change keeps the copies equal in all but one place, so the name
  // returned can only mean that place.
  b = a.clone();
  (*b.contract->stage_ids[0])[1] = 203;
  EXPECT_EQ(test::first_difference(a, b), "contract");
  b = a.clone();
  b.tutorial->kill_list->push_back(8);
  EXPECT_EQ(test::first_difference(a, b), "tutorial");
  b = a.clone();
  (*b.shot_log)[0].hits.clear();
  EXPECT_EQ(test::first_difference(a, b), "shot_log");

  // Stepped alike, the copy keeps pace.
  b = a.clone();
  // The worlds are stepped with a shot, a lob, a wire, a fall and a contract in progress, so
  // fields that only matter while these advance are tried as well.
  run(a, 0, 30);
  run(b, 0, 30);
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
}

TEST(WorldStep, CopiesShareLayersUntilOneIsWritten) {
  const World& a = built(Map::Valley);
  World b = a.clone();
  // Comparing layers here asks whether both worlds hold the same storage. A fresh clone shares all
  // of them.
  for (int l = 0; l < terrain::kLayerCount; ++l) EXPECT_EQ(a.terrain.layers[l], b.terrain.layers[l]) << l;
  // The crater writes height and blast, so those two layers must split off in the copy while the
  // forest layer stays shared. The source is a const reference and has to keep its height, which
  // the last check confirms.
  b.terrain.crater(30.0f, 30.0f, 4.0f, 1.0f, 0.3f, -10.0f, 1, [](float, float) { return 1.0f; }, true);
  EXPECT_NE(a.terrain.layers[terrain::kHeight], b.terrain.layers[terrain::kHeight]);
  EXPECT_NE(a.terrain.layers[terrain::kBlast], b.terrain.layers[terrain::kBlast]);
  EXPECT_EQ(a.terrain.layers[terrain::kForest], b.terrain.layers[terrain::kForest]);
  EXPECT_TRUE(b.terrain.heightfield_dirty);
  EXPECT_NE(a.terrain.height(30.0f, 30.0f), b.terrain.height(30.0f, 30.0f));
}

TEST(WorldStep, CopiesShareWindSnapshots) {
  World a = built(Map::Valley).clone();
  auto snap = std::make_shared<const air::WindSnapshot>();
  a.air.set_snapshots(snap, snap, 0.0f);
  const World b = a.clone();
  EXPECT_EQ(b.air.snapshot_a, snap);
  // One count for snap itself, two for the pair in a and two for the pair in b. A deep copy of the
  // snapshots would leave the count at 3.
  EXPECT_EQ(snap.use_count(), 5);
}

TEST(WorldStep, GoldenHashes) {
  // Each value pins the state after 120 scripted ticks with three boxes, including the win at tick
  // 50. A change that alters simulation results alters these hashes; on a mismatch the message
  // prints the value that was computed.
  const std::map<Map, std::uint64_t> golden = {
      {Map::Valley, 0xea8d845ca8eea4d3ull},
      {Map::Desert, 0x77c37f12b7763fa5ull},
      {Map::City, 0x05b8df6b585116c9ull},
      {Map::Port, 0x2e8e33d761746647ull},
      {Map::Lake, 0xdc1049b73a86d292ull},
      {Map::Wind, 0x549395f618f363e1ull},
      {Map::Volcano, 0x76415635847a5b07ull},
      {Map::Canyon, 0x8bcbacecea33b18aull},
  };
  for (Map m : kBuilt) {
    World w = built(m);
    drop_boxes(w, 3);
    run(w, 0, 120);
    EXPECT_EQ(world::state_hash(w), golden.at(m)) << map_key(m) << fmt::format(" 0x{:x}", world::state_hash(w));
  }
}

TEST(WorldStep, PrologueSpeedsAndJets) {
  World w = built(Map::Valley);
  w.player().apply_legs(Legs::Stompers);
  // The heavy becomes the last mech, behind the four standard bots, so it has a base speed of its
  // own to scale.
  w.spawn_mech(BotKind::Heavy, 0.0f, 0.0f, 0.0f, true, 1.0f, 260.0f);
  const float before = w.mechs[1].speed;
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(w.mechs[1].speed, before);  // no override
  TickInput in;
  in.speeds = Speeds{1.5f, 2.0f};
  replay::apply_and_step(in, w);
  // The two override values work differently. The first replaces the player's base speed and is
  // then scaled by the legs: 1.5 * 0.75 gives 1.125. The second multiplies each bot's base speed:
  // 2.7 * 2 gives 5.4 for the heavy.
  EXPECT_EQ(w.player().speed, 1.5f * 0.75f);
  EXPECT_EQ(w.mechs.back().speed, 2.7f * 2.0f);
  EXPECT_TRUE(w.player().jets);
  for (std::size_t i = 1; i < w.mechs.size(); ++i) EXPECT_FALSE(w.mechs[i].jets);
  EXPECT_EQ(w.player().model, 1);
}

TEST(WorldStep, EventsAndInputCopies) {
  World w = built(Map::Valley);
  w.player().heat = 0.7f;
  // The scripted input of tick 50 already carries the win event, so this single tick tests the
  // event together with the heat reset and the copied detail and camera values.
  TickInput in = scripted(50);
  in.clear_heat = 1;
  in.detail = 4;
  replay::apply_and_step(in, w);
  EXPECT_EQ(w.run_phase, RunPhase::Won);
  ASSERT_EQ(w.events.size(), 1u);
  EXPECT_EQ(w.events[0], WorldEvent::notice(notice::kRunWon));
  EXPECT_EQ(w.player().heat, 0.0f);
  EXPECT_EQ(w.detail, 4);
  EXPECT_EQ(w.camera_pos, in.cam_pos);
  // A lose event takes effect even though the run is already won. The events pile up from tick to
  // tick here, so the win, the loss and no third entry make two at the end.
  in.event.kind = tick_event::kLose;
  replay::apply_and_step(in, w);
  EXPECT_EQ(w.run_phase, RunPhase::Lost);
  EXPECT_EQ(w.events.back(), WorldEvent::notice(notice::kRunLost));
  in.event.kind = tick_event::kCarBoom;  // no cars on the valley: nothing happens
  replay::apply_and_step(in, w);
  EXPECT_EQ(w.events.size(), 2u);
}

TEST(WorldStep, StageTimesWhileSwitchedOn) {
  World w = built(Map::Valley);
  // Reading the times also resets them, so this call discards what earlier steps may have left.
  // The switch is not part of the world, so it has to be turned off again before other tests step
  // theirs.
  world::take_stage_times();
  w.step(TickInput{}, 0.0f);
  EXPECT_EQ(world::take_stage_times().physics, 0.0f);
  world::set_stage_timing(true);
  w.step(TickInput{}, 0.0f);
  world::set_stage_timing(false);
  const world::StageTimes t = world::take_stage_times();
  EXPECT_GT(t.physics, 0.0f);
  EXPECT_GE(t.pre, 0.0f);
  EXPECT_EQ(world::take_stage_times().physics, 0.0f);
}

// Invalidating the ground marks everything drawn from the world for a full refresh: the whole
// ground and its marks, and on the maps that have them the city's meshes, the pit grid and the
// sand window, with the revision and the refresh flag the renderer is keyed on.
TEST(WorldViews, InvalidateGroundMarksEverythingForARefresh) {
  struct Case {
    Map map;
    bool city, pits, sand;
  };
  for (const Case c : {Case{Map::Valley, false, false, false}, Case{Map::City, true, true, false},
                       Case{Map::Desert, false, false, true}, Case{Map::Lake, false, true, true}}) {
    SCOPED_TRACE(map_key(c.map));
    World w = built(c.map);
    // Checks that the table agrees with the maps before the flags steer the steps below, which
    // dereference these optionals without another test.
    ASSERT_EQ(w.terrain.city.has_value(), c.city);
    ASSERT_EQ(w.terrain.pits.has_value(), c.pits);
    ASSERT_EQ(w.sand.has_value(), c.sand);
    // As the renderer leaves them after taking everything.
    w.terrain.dirty_rect.reset();
    w.terrain.marks_dirty = false;
    if (c.city) w.terrain.city->walls.refresh_all = false;
    if (c.pits) w.terrain.pits->dirty = false;
    if (c.sand) w.sand->dirty.reset();
    w.view_refresh = false;
    w.invalidate_ground(41);
    EXPECT_EQ(w.revision, 41u);
    EXPECT_TRUE(w.view_refresh);
    EXPECT_EQ(w.terrain.dirty_rect, (terrain::Rect{0, 0, 416, 416}));
    EXPECT_TRUE(w.terrain.marks_dirty);
    // Each line reads as "if the map has it, it is marked". The short circuit keeps an absent
    // city, pit grid or sand window from being dereferenced.
    EXPECT_TRUE(!c.city || w.terrain.city->walls.refresh_all);
    EXPECT_TRUE(!c.pits || w.terrain.pits->dirty);
    EXPECT_TRUE(!c.sand || w.sand->dirty == (Sand::Rect{0, 0, 639, 639}));
  }
}

TEST(WorldRoster, SpawnDrawsAndIds) {
  World w = built(Map::Valley);
  struct Case {
    BotKind kind;
    int draws;
  };
  // The number of draws for each kind is fixed by these cases, because one draw more or less would
  // shift all later random results of a run and break its replay.
  for (const Case c : {Case{BotKind::Standard, 4}, Case{BotKind::Heavy, 4}, Case{BotKind::Brawler, 8},
                       Case{BotKind::Artillery, 8}, Case{BotKind::Spotter, 11}, Case{BotKind::Tether, 12}}) {
    Pcg32 expect = w.rng;
    for (int i = 0; i < c.draws; ++i) expect.next_u32();
    // next_id is read anew in each round, since the spawn below advances it.
    const std::uint32_t id = w.next_id + 1;
    EXPECT_EQ(w.spawn_mech(c.kind, 10.0f, 20.0f, 0.5f, true, 2.0f, 99.0f), static_cast<std::int32_t>(id));
    EXPECT_EQ(w.rng, expect) << static_cast<int>(c.kind);
    EXPECT_EQ(w.mechs.back().role->tempo, 2.0f);
    EXPECT_TRUE(w.mechs.back().role->wanders);
    EXPECT_EQ(w.mechs.back().role->seen_time, -1000000.0f);
    EXPECT_EQ(w.mechs.back().hull, 99.0f);
  }
  // The role values of a tether from known draws.
  World t = built(Map::Valley);
  Pcg32 g = t.rng;
  float u[12];
  // The index in u is the position of the draw. Positions not checked below, such as 3 and 4,
  // still have to be taken, or the later values would slip.
  for (float& v : u) v = g.next_f32();
  t.spawn_mech(BotKind::Tether, 0.0f, 0.0f, 0.0f, false, 1.5f, 24.0f);
  const BotRole& r = *t.mechs.back().role;
  EXPECT_EQ(r.stomp_cooldown, 0.5f + u[0]);
  // The tempo of 1.5 stretches the reload and the rocket cooldown but not the stomp or wire
  // cooldown. A draw of 0.5 gives a reload of 1.5 * 3.5 = 5.25 s and a wire cooldown of 2.75 s.
  EXPECT_EQ(r.reload, 1.5f * (2.5f + 2.0f * u[1]));
  EXPECT_EQ(r.side, u[2] < 0.5f ? -1.0f : 1.0f);
  EXPECT_EQ(r.orbit_radius, 10.0f + 6.0f * u[5]);
  EXPECT_EQ(r.wire_cooldown, 1.5f + 2.5f * u[7]);
  EXPECT_EQ(r.pause, 1.0f + 2.0f * u[8]);
  EXPECT_EQ(r.rocket_cooldown, 1.5f * (4.0f + 5.0f * u[9]));
  EXPECT_EQ(r.roam_strafe_timer, 2.0f + 3.0f * u[11]);

  World e = built(Map::Valley);
  e.spawn_enemy(BotKind::Spotter, 5.0f, 5.0f);
  // spawn_enemy chooses the hull by kind and starts the bot at alert 1, whereas the backdrop bots
  // of a new world stand at 0.
  EXPECT_EQ(e.mechs.back().role->alert, 1);
  EXPECT_EQ(e.mechs.back().hull, 32.0f);
}

// The draws of one spawned tether after its placement draws: heading, then its role.
void skip_tether_spawn(Pcg32& g) {
  // One draw for the heading, which the group makes, plus the twelve that spawning a tether takes.
  for (int k = 0; k < 13; ++k) g.next_u32();
}

TEST(WorldRoster, TetherGroupsStandInPairs) {
  struct Case {
    std::uint32_t count;
    std::vector<float> rows;
  };
  // Pairs share a row and the rows are centred on the given point: four members make rows -0.5 and
  // 0.5, five make -1, 0 and 1, with the last member alone.
  for (const Case& c : {Case{4, {-0.5f, -0.5f, 0.5f, 0.5f}}, Case{5, {-1.0f, -1.0f, 0.0f, 0.0f, 1.0f}}}) {
    World w = built(Map::Valley);
    const float cx = -100.0f, cz = -180.0f;  // clear ground 30 m around
    const float fx = 3.0f / 5.0f, fz = 4.0f / 5.0f;
    Pcg32 g = w.rng;
    std::vector<std::array<float, 2>> expect;
    for (std::uint32_t i = 0; i < c.count; ++i) {
      // u and v are drawn in separate statements to fix their order. One pair per member is enough
      // only because the ground is clear and the first try succeeds.
      const float u = g.next_f32();
      const float v = g.next_f32();
      const auto behind = static_cast<float>(i & 1u);
      // Rows lie 6.5 m apart across the facing and odd members stand 5 m behind, with up to 4 m of
      // scatter on each axis. For member 1 of four, facing (0.6, 0.8), the offset before scatter
      // is x 2.6 - 3 = -0.4 and z -1.95 - 4 = -5.95.
      expect.push_back({cx + c.rows[i] * 6.5f * -fz - behind * 5.0f * fx + (8.0f * u - 4.0f),
                        cz + c.rows[i] * 6.5f * fx - behind * 5.0f * fz + (8.0f * v - 4.0f)});
      skip_tether_spawn(g);
    }
    const std::uint32_t first = w.next_id + 1;
    const std::vector<std::int32_t> ids = w.spawn_group(c.count, cx, cz, 3.0f, 4.0f, 1.5f, 2.0f);
    ASSERT_EQ(ids.size(), c.count);
    EXPECT_EQ(w.rng, g);
    EXPECT_EQ(w.group_counter, 1);
    for (std::uint32_t i = 0; i < c.count; ++i) {
      const Mech& m = w.mechs[w.mechs.size() - c.count + i];
      EXPECT_EQ(ids[i], static_cast<std::int32_t>(first + i));
      EXPECT_EQ(m.id, ids[i]);
      EXPECT_EQ(m.kind, BotKind::Tether);
      EXPECT_EQ(m.pos.x, expect[i][0]) << i;
      EXPECT_EQ(m.pos.z, expect[i][1]) << i;
      EXPECT_EQ(m.hull, 48.0f);
      EXPECT_EQ(m.role->tempo, 1.5f);
      EXPECT_EQ(m.role->group, 1u);
      // Neighbours in a pair circle in opposite directions, and the radius repeats 10, 13 and 16 m
      // by index. Both come from the member's place in the group and overwrite what the random
      // draws gave.
      EXPECT_EQ(m.role->orbit_sign, i % 2 == 0 ? 1.0f : -1.0f);
      EXPECT_EQ(m.role->orbit_radius, 10.0f + 3.0f * static_cast<float>(i % 3));
    }
  }
}

TEST(WorldRoster, TetherGroupPlacementFallbacks) {
  const float cx = -100.0f, cz = -180.0f;
  {
    // The group number skips 0; a facing that cannot be normalised faces +z.
    World w = built(Map::Valley);
    // At 255 the next number would wrap to 0, so the counter has to go on to 1.
    w.group_counter = 255;
    w.spawn_group(2, cx, cz, 0.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(w.group_counter, 1);
    EXPECT_EQ(w.mechs.back().role->group, 1u);
    const Mech& second = w.mechs.back();
    EXPECT_NEAR(second.pos.z, cz - 5.0f, 4.0f);  // the pair's second stands 5 m behind
    EXPECT_NEAR(second.pos.x, cx, 4.0f);
  }
  {
    // A blocked centre moves to the first clear point of the rings: 6 m out along +x.
    World w = built(Map::Valley);
    w.terrain.towers = {Circle{cx, cz, 4.0f}};
    ASSERT_FALSE(world::is_clear_ground(w, cx, cz));
    const float x0 = cx + 6.0f, z0 = cz;
    ASSERT_TRUE(world::is_clear_ground(w, x0, z0));
    Pcg32 g = w.rng;
    std::array<float, 2> at{x0, z0};
    // Repeats the search for a member's place: 40 tries within 4 m on each axis, then 20 within 6
    // m, each using two draws whether or not it succeeds. If none is clear, the moved centre
    // stays.
    for (int t = 0; t < 60; ++t) {
      const float u = g.next_f32();
      const float v = g.next_f32();
      const std::array<float, 2> p = t < 40 ? std::array<float, 2>{x0 + (8.0f * u - 4.0f), z0 + (8.0f * v - 4.0f)}
                                            : std::array<float, 2>{x0 + (12.0f * u - 6.0f), z0 + (12.0f * v - 6.0f)};
      if (world::is_clear_ground(w, p[0], p[1])) {
        at = p;
        break;
      }
    }
    w.spawn_group(1, cx, cz, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(w.mechs.back().pos.x, at[0]);
    EXPECT_EQ(w.mechs.back().pos.z, at[1]);
  }
  {
    // Nothing clear anywhere near: every member takes the given centre after 60 tries.
    World w = built(Map::Valley);
    w.terrain.towers = {Circle{cx, cz, 200.0f}};
    Pcg32 g = w.rng;
    // Each member uses up 60 tries of two draws and then the 13 of its spawn, 133 in all, so three
    // members advance the generator by 399.
    for (int k = 0; k < 3 * (120 + 13); ++k) g.next_u32();
    w.spawn_group(3, cx, cz, 1.0f, 0.0f, 1.0f, 1.0f);
    EXPECT_EQ(w.rng, g);
    for (std::size_t k = w.mechs.size() - 3; k < w.mechs.size(); ++k) {
      EXPECT_EQ(w.mechs[k].pos.x, cx);
      EXPECT_EQ(w.mechs[k].pos.z, cz);
    }
  }
}

TEST(WorldRoster, ClearListsAndPlace) {
  World w = built(Map::Valley);
  w.wave_ids = {101, 103, 999};
  w.mechs[3].alive = false;
  // Of the three listed ids, 103 belongs to the mech just marked dead and 999 to no mech at all,
  // which leaves 101.
  EXPECT_EQ(w.count_alive_listed(), 1u);
  w.spawn_mech(BotKind::Tether, 0.0f, 0.0f, 0.0f, true, 1.0f, 24.0f);
  const std::int32_t tether = w.mechs.back().id;
  w.wave_ids.push_back(tether);
  // Having its id in the list is not enough: is_listed_tether goes by a flag on the mech, which
  // flag_listed_mechs sets. After changing wave_ids the flags must be renewed before this query is
  // used, while mech_in_id_set needs no such step.
  EXPECT_FALSE(world::is_listed_tether(w.wave_ids, w.mechs.back()));
  World::flag_listed_mechs(w.mechs, w.wave_ids);
  EXPECT_TRUE(world::is_listed_tether(w.wave_ids, w.mechs.back()));
  EXPECT_FALSE(world::is_listed_tether(w.wave_ids, w.mechs[1]));  // not a tether
  EXPECT_TRUE(world::mech_in_id_set(w.wave_ids, w.mechs[1]));
  EXPECT_FALSE(world::mech_in_id_list(w.wave_ids, w.mechs[2]));

  w.mech_links = {{101, 500}, {1, 501}};
  w.run_kills = 7;
  w.robots_destroyed = 9;
  w.death_cause = "fall";
  w.clear_enemies();
  ASSERT_EQ(w.mechs.size(), 1u);
  // Only links of removed mechs go; the player's stays. Likewise the kills of the run are reset
  // while robots_destroyed keeps its count.
  EXPECT_EQ(w.mech_links, (std::vector<MechLink>{{1, 501}}));
  EXPECT_EQ(w.run_phase, RunPhase::Countdown);
  EXPECT_EQ(w.wave_countdown, 4.0f);
  EXPECT_EQ(w.run_kills, 0u);
  EXPECT_EQ(w.robots_destroyed, 9u);
  EXPECT_FALSE(w.death_cause);
  EXPECT_TRUE(w.wave_ids.empty());
  w.clear_enemies();  // only the player: unchanged, state still reset
  EXPECT_EQ(w.mechs.size(), 1u);
  EXPECT_EQ(w.next_id, static_cast<std::uint32_t>(tether));  // ids are never reused

  w.place_player(-40.0f, 12.0f, 0.5f);
  const float g = w.terrain.height(-40.0f, 12.0f);
  EXPECT_EQ(w.player().pos, (Vec3{-40.0f, g, 12.0f}));
  // The player is set on the ground with its body 4.3 m above it, and the aim goes 20 m ahead,
  // where a heading of 0 points along +z.
  EXPECT_EQ(w.player().body_height, g + 4.3f);
  EXPECT_FLOAT_EQ(w.player().aim.x, -40.0f + 20.0f * std::sin(0.5f));
  EXPECT_EQ(w.player().heading, 0.5f);
}

TEST(WorldRunLog, ApplySetup) {
  World w = built(Map::Valley);
  RunSetup s;
  s.seed = 0;
  s.sim_time = 12.5;
  s.player = glm::vec3(-10.0f, 7.0f, 30.0f);
  s.fly = 0;
  s.run = 2;
  s.robots = 1;
  s.legs = 1;
  s.gun = 2;
  s.paint = 3;
  RunLog::apply_setup(s, w);
  EXPECT_EQ(w.rng.state, 0x4643d02bbf7ba16dULL);
  EXPECT_EQ(w.rng.peek(), 0x69c87837u);
  EXPECT_EQ(w.time, 12.5);
  EXPECT_EQ(w.mechs.size(), 1u);
  const Mech& p = w.player();
  EXPECT_EQ(p.pos.x, -10.0f);
  EXPECT_EQ(p.pos.z, 30.0f);
  // The setup gives the player's place as x, y, z. The aim point lies 3 m above it and 30 m
  // further along -z: 7 + 3 = 10 and 30 - 30 = 0.
  EXPECT_EQ(w.aim_point, (Vec3{-10.0f, 10.0f, 0.0f}));
  EXPECT_EQ(p.speed, 6.4f * 1.25f);
  EXPECT_EQ(p.hull, 520.0f * 0.8f);
  // Part health follows the hull after the legs have scaled it: 0.38 of 416 is 158.08, not 0.38 of
  // 520.
  EXPECT_EQ(p.part_health[2], 0.38f * 520.0f * 0.8f);
  EXPECT_EQ(p.gun, Gun::Mortar);
  EXPECT_EQ(p.colors[0], paint::colors(3)[0]);
  EXPECT_EQ(p.colors[2], world::kPlayerColors[2]);
  EXPECT_EQ(w.player_control, 1);
  EXPECT_EQ(w.jet_option, 0);
  EXPECT_EQ(w.handling_option, 2);
  EXPECT_EQ(w.tether_aim_option, 1);
  EXPECT_EQ(w.run_phase, RunPhase::Countdown);
}

TEST(WorldRunLog, CheckpointsAndHash) {
  World w = built(Map::Valley);
  RunLog log = RunLog::create(RunSetup{});
  for (int t = 0; t < 61; ++t) {
    // Sampling comes before the step, so check 0 describes the untouched world and can be compared
    // with a fresh one. The 61 rounds cover steps 0 to 60, which gives checks at 0 and 60.
    log.sample(scripted(t), w);
    replay::apply_and_step(scripted(t), w);
  }
  ASSERT_EQ(log.checks.size(), 2u);
  EXPECT_EQ(log.checks[1].step, 60u);
  EXPECT_EQ(log.checks[1].mechs, 5u);
  EXPECT_EQ(log.checks[0].dice, built(Map::Valley).rng.peek());
  EXPECT_EQ(log.checks[0].state, world::state_hash(built(Map::Valley)));

  World turned = built(Map::Valley);
  turned.mechs[2].legs_yaw += 0.001f;
  EXPECT_NE(world::state_hash(turned), world::state_hash(built(Map::Valley)));
  // Puts the first angle back, so that the next comparison depends on the heading alone.
  turned.mechs[2].legs_yaw = built(Map::Valley).mechs[2].legs_yaw;
  turned.mechs[2].heading += 0.001f;
  EXPECT_NE(world::state_hash(turned), world::state_hash(built(Map::Valley)));
}

TEST(WorldRunLog, SetupStartsTheTutorialAContractOrWaves) {
  struct Case {
    std::uint8_t tutorial, contract;
    RunPhase phase;
  };
  // The first row sets both tutorial and contract, and the tutorial wins. With neither, the setup
  // starts the countdown to the waves.
  for (const Case c : {Case{1, 3, RunPhase::Tutorial}, Case{0, 3, RunPhase::Wave},
                       Case{0, kNoContract, RunPhase::Countdown}}) {
    World w = built(Map::Valley);
    RunSetup s;
    s.tutorial = c.tutorial;
    s.contract = c.contract;
    RunLog::apply_setup(s, w);
    EXPECT_EQ(w.run_phase, c.phase) << int(c.tutorial) << " " << int(c.contract);
    EXPECT_EQ(w.tutorial.has_value(), c.tutorial == 1);
    // 255 stands in for "no contract" on both sides, so a contract that exists where none is
    // expected fails as well.
    EXPECT_EQ(w.contract ? w.contract->index : 255, c.phase == RunPhase::Wave ? 3 : 255);
    EXPECT_EQ(w.mechs.size(), 1u);
  }
}

TEST(WorldRunLog, HashFeedsTetherWiresLast) {
  // With no mechs and no bodies only the wires are hashed: id, bot id, length and
  // age of each wire in list order, as little-endian words.
  World w = built(Map::Valley);
  w.mechs.clear();
  for (std::size_t i = 0; i < w.physics.bodies().slot_count(); ++i) {
    const auto& slot = w.physics.bodies().slot(i);
    // A handle needs the slot's generation besides its index, so it is rebuilt from both. Empty
    // slots are skipped.
    if (slot.value) w.physics.remove_body(BodyHandle{static_cast<std::uint32_t>(i), slot.generation});
  }
  const TetherWire a{9, 105, 103, Vec3{0.0f, -1.3f, 0.0f}, 3.0f, 0.5f, 0.6f};
  const TetherWire b{12, 106, 104, Vec3{0.0f, -1.3f, 0.0f}, 7.25f, 0.0f, 0.6f};
  // With nothing fed in, the hash is just its starting value, which makes the two hashes below
  // depend on the wires alone.
  EXPECT_EQ(world::state_hash(w), 0xcbf29ce484222325ULL);
  w.tether_wires = {a, b};
  EXPECT_EQ(world::state_hash(w), 0x3b634ec8397a3078ULL);
  w.tether_wires = {b, a};
  EXPECT_EQ(world::state_hash(w), 0x21230e5f0205744cULL);
  // Bone, offset and strain timer stay out of it.
  w.tether_wires[0].bone = 0;
  w.tether_wires[0].offset = Vec3{1.0f};
  w.tether_wires[0].strain_timer = 0.1f;
  // Equality of the hash therefore does not prove two worlds equal in these fields;
  // first_difference is the stricter check.
  EXPECT_EQ(world::state_hash(w), 0x21230e5f0205744cULL);

  World full = built(Map::Valley);
  full.tether_wires = {a};
  EXPECT_NE(world::state_hash(full), world::state_hash(built(Map::Valley)));
}

TEST(WorldRunLog, Stats) {
  World w = built(Map::Desert);
  w.mechs[4].alive = false;
  drop_boxes(w, 2);
  w.fx.billow.particles.resize(2);
  w.fx.billow.particles[0].size = 100.0f;
  w.fx.billow.particles[1].size = 200.0f;
  w.detail = 9;
  const WorldStats s = w.stats();
  EXPECT_EQ(s.mechs, 5u);
  EXPECT_EQ(s.mechs_alive, 4u);
  EXPECT_EQ(s.rigid, 3u);  // the anchor and two boxes
  // The boxes have not been stepped and are awake, while the anchor counts as a body but not as an
  // awake one.
  EXPECT_EQ(s.awake, 2u);
  EXPECT_EQ(s.colliders, static_cast<std::uint32_t>(w.physics.colliders().size()));
  EXPECT_EQ(s.billow, 2u);
  // Dust use adds the squares of the particle sizes: 100 * 100 + 200 * 200 = 50000, measured
  // against 140000.
  EXPECT_FLOAT_EQ(s.dust_use, 50000.0f / 140000.0f);
  EXPECT_EQ(s.storm, 0);
  EXPECT_EQ(s.projectiles, 0u);
  w.projectiles.resize(2);
  w.lobs.resize(3);
  EXPECT_EQ(w.stats().projectiles, 2u);
  EXPECT_EQ(w.stats().lobs, 3u);
  w.desert->storm.flags = 1;
  EXPECT_EQ(w.stats().storm, 1);
}

// ---- Queries.

// Two mechs on one line across the front's travel, so the density along it is even.
struct FrontScene {
  World w = built(Map::Desert);
  Mech& a() { return w.mechs[1]; }
  Mech& b() { return w.mechs[2]; }
  // Sets up both mechs and the front anew: b stands d metres from a along a unit vector, at the
  // same height. An offset of 28 m means density 1, so the offset is 28 times the density wanted,
  // and the very wide band keeps both mechs inside. A since_shot of 1000 s means b has not fired
  // lately.
  void at(float d, float density) {
    a().pos = Vec3{0.0f, 5.0f, 0.0f};
    b().pos = Vec3{0.57077104f * d, 5.0f, 0.82110924f * d};
    b().since_shot = 1000.0f;
    w.time = 0.0;
    StormFront& f = w.desert->storm;
    f.flags = density > 0.0f ? 1 : 0;
    f.start_time = 0.0f;
    f.offset = 28.0f * density;
    f.band_width = 1000.0f;
  }
};

TEST(WorldQuery, SightThroughFronts) {
  FrontScene s;
  // Without an active front 500 m is no obstacle, so the shorter limits in the cases below come
  // from the front's density.
  s.at(500.0f, 0.0f);
  EXPECT_TRUE(s.w.can_see(s.a(), s.b(), false));
  const World& valley = built(Map::Valley);
  EXPECT_TRUE(valley.can_see(valley.mechs[1], valley.mechs[2], false));
  struct Case {
    float d;
    bool long_range;
    float since_shot;
    bool seen;
  };
  // At density 0.2 the plain sight limit lies between 62 and 62.6 m. Long range carries it to just
  // past 80 m, and a target that fired half a second ago is seen to 160 m even without long range.
  for (const Case c : {Case{62.0f, false, 1000.0f, true}, Case{62.6f, false, 1000.0f, false},
                       Case{80.0f, true, 1000.0f, true}, Case{80.4f, true, 1000.0f, false},
                       Case{160.0f, false, 0.5f, true}, Case{160.5f, false, 0.5f, false}}) {
    s.at(c.d, 0.2f);
    s.b().since_shot = c.since_shot;
    EXPECT_EQ(s.w.can_see(s.a(), s.b(), c.long_range), c.seen) << c.d;
  }
  s.at(10.0f, 0.2f);
  EXPECT_NEAR(s.w.front_density_at(s.a().pos, 0.0f), 0.2f, 1e-6f);
  // One second later the band has moved 9 m further.
  EXPECT_NEAR(s.w.front_density_at(s.a().pos, 1.0f), (5.6f + 9.0f) / 28.0f, 1e-6f);
  s.w.desert->storm.flags = 0;
  EXPECT_EQ(s.w.front_density_at(s.a().pos, 1.0f), 0.0f);
}

TEST(WorldQuery, GroundHeightPlatformsAndObjects) {
  Terrain t = Terrain::make(Map::Valley);
  t.platforms.push_back(Platform{.cx = 10.0f, .half_length = 4.0f, .half_width = 2.0f, .top = 3.0f, .active = 1});
  EXPECT_EQ(world::ground_height_at(t, 10.0f, 0.0f, 5.0f), 3.0f);   // below the walker
  EXPECT_EQ(world::ground_height_at(t, 10.0f, 0.0f, 1.4f), 3.0f);   // a step up of 1.6
  EXPECT_EQ(world::ground_height_at(t, 10.0f, 0.0f, 1.3f), 0.0f);   // too high to step onto
  EXPECT_EQ(world::ground_height_at(t, 10.0f, 2.5f, 5.0f), 0.0f);   // beside it
  t.platforms[0].active = 0;
  EXPECT_EQ(world::ground_height_at(t, 10.0f, 0.0f, 5.0f), 0.0f);

  const std::vector<Block> objects{Block{.top = 2.0f, .half_length = 5.0f, .half_width = 5.0f}};
  // The block reaches 5 m from its centre and keeps walkers another 1.5 m away, so 6.4 is blocked
  // and 6.5 is free. From on top, only the strip near the edge blocks, and a walkable block lifts
  // that too.
  EXPECT_TRUE(world::blocked_by_object(objects, 6.4f, 0.0f, 0.0f));
  EXPECT_FALSE(world::blocked_by_object(objects, 6.5f, 0.0f, 0.0f));
  EXPECT_FALSE(world::blocked_by_object(objects, 0.0f, 0.0f, 2.3f));  // on top, well inside
  EXPECT_TRUE(world::blocked_by_object(objects, 4.0f, 0.0f, 2.3f));   // on top near the edge
  std::vector<Block> walkable = objects;
  walkable[0].walkable = 1;
  EXPECT_FALSE(world::blocked_by_object(walkable, 4.0f, 0.0f, 2.3f));
}

TEST(WorldQuery, AimRayPicksAMech) {
  World w = built(Map::Valley);
  Mech& bot = w.mechs[1];
  const Vec3 eye = bot.body_point() + Vec3{0.0f, 0.0f, -40.0f};
  const Vec3 ahead = normalize_or(bot.body_point() - eye, Vec3{0.0f, 0.0f, 1.0f});
  const AimPick pick = w.aim_ray_hit(eye, ahead);
  EXPECT_EQ(pick.mech_id, bot.id);
  EXPECT_NE(pick.tag, part_tag::kNone);
  const AimPick sky = w.aim_ray_hit(eye, Vec3{0.0f, 1.0f, 0.0f});
  EXPECT_EQ(sky.tag, part_tag::kNone);
  // A ray that meets nothing ends 300 m from the eye, so callers get a usable point even without a
  // hit.
  EXPECT_EQ(sky.point, (eye + Vec3{0.0f, 300.0f, 0.0f}));
  bot.alive = false;
  EXPECT_EQ(w.aim_ray_hit(eye, ahead).tag, part_tag::kNone);

  HitSphereList spheres;
  spheres.push(Vec3{0.0f, 0.0f, 10.0f}, 1.0f, 3);
  spheres.push(Vec3{0.5f, 0.0f, 20.0f}, 0.1f, 4);  // radius counts as 0.3
  spheres.push(Vec3{0.2f, 0.0f, 5.0f}, 1.0f, 2);
  // The sphere at z 5 is nearer along the ray but 0.2 m off it. The one at z 10 lies right on the
  // ray and wins with score 0, so the offset decides and not the depth.
  const ClosestSphere c = world::closest_to_ray(spheres, spheres[0], Vec3{0.0f}, Vec3{0.0f, 0.0f, 1.0f});
  EXPECT_EQ(c.tag, 3);
  EXPECT_EQ(c.score, 0.0f);

  w.mechs[2].pos = Vec3{101.0f, 0.0f, 100.0f};
  w.mechs[3].pos = Vec3{100.0f, 0.0f, 104.0f};
  // The result is an index into mechs, not an id. Mech 2 is 1 m away and mech 3 is 4 m; a point
  // 100 m further off finds none.
  EXPECT_EQ(w.aim_assist_target(Vec3{100.0f, 0.0f, 100.0f}), std::optional<std::size_t>(2));
  EXPECT_EQ(w.aim_assist_target(Vec3{100.0f, 0.0f, 200.0f}), std::nullopt);
}

TEST(WorldQuery, BuildingsStopAimAndHoldRoofs) {
  World w = built(Map::City);
  const City& c = *w.terrain.city;
  // Looks for a standing building taller than the eye line and wide enough in x, so a level ray at
  // 6 m has to strike its west face.
  const auto box = std::find_if(c.boxes.begin(), c.boxes.end(), [](const CityBox& b) {
    return b.building >= 0 && b.standing() && b.max.y > 12.0f && b.max.x - b.min.x > 6.0f;
  });
  ASSERT_NE(box, c.boxes.end());
  const Vec3 centre = (box->min + box->max) * 0.5f;
  const Vec3 eye{box->min.x - 30.0f, 6.0f, centre.z};
  const Vec3 east{1.0f, 0.0f, 0.0f};
  Mech& bot = w.mechs[1];
  // The bot stands first 4 m behind the far wall, where the ray must stop at the near face, and
  // later 10 m in front of it, where the same ray must reach it.
  bot.pos = Vec3{box->max.x + 4.0f, 2.0f, centre.z};
  const AimPick hidden = w.aim_ray_hit(eye, east);
  EXPECT_EQ(hidden.tag, part_tag::kNone);
  EXPECT_NEAR(hidden.point.x, box->min.x, 0.01f);
  const std::optional<Vec3> wall = World::segment_building_hit(w.terrain, eye, east);
  ASSERT_TRUE(wall);
  EXPECT_EQ(hidden.point, *wall);
  bot.pos = Vec3{box->min.x - 10.0f, 2.0f, centre.z};
  EXPECT_EQ(w.aim_ray_hit(eye, east).mech_id, bot.id);

  EXPECT_EQ(w.ground_softness(centre.x, centre.z, 2.0f), 0.0f);
  // Roofs hold a walker only while jets make them walkable.
  const float roof_y = box->max.y;
  // Before any step no roof data exists, so even a walker at roof height gets the terrain. A step
  // with jets allowed fills roof_ground; a step with jet_option at 0 removes it again.
  EXPECT_EQ(world::ground_height_at(w.terrain, centre.x, centre.z, roof_y), w.terrain.height(centre.x, centre.z));
  w.step(TickInput{}, 0.0f);
  ASSERT_TRUE(w.terrain.roof_ground);
  EXPECT_GE(world::ground_height_at(w.terrain, centre.x, centre.z, roof_y), roof_y);
  w.jet_option = 0;
  w.step(TickInput{}, 0.0f);
  EXPECT_FALSE(w.terrain.roof_ground);
}

TEST(WorldQuery, InterpolatedPose) {
  Mech m = built(Map::Valley).player();
  // A gap of 2 m between ticks is blended, giving the midpoint at 0.5. A gap of 5 m is treated as
  // a jump, and the current position is used unblended, so the figure is not drawn sliding across.
  m.prev_bones[1].pos = m.bones[1].pos - Vec3{2.0f, 0.0f, 0.0f};
  InterpolatedPose half = World::interpolated_pose(m, 0.5f);
  EXPECT_EQ(half.position, (m.bones[1].pos - Vec3{1.0f, 0.0f, 0.0f}));
  m.prev_bones[1].pos = m.bones[1].pos - Vec3{5.0f, 0.0f, 0.0f};
  half = World::interpolated_pose(m, 0.5f);
  EXPECT_EQ(half.position, m.bones[1].pos);
  const Vec3 shoulder = World::yaw_offset_point(half);
  m.aim = shoulder + Vec3{0.0f, -50.0f, 0.0f};
  // The aim points straight down and then straight up, far beyond what the torso can do, so the
  // pitch shows its limits of -0.6 and 0.7 rad. Yaw is measured from +z toward +x, which makes an
  // aim along +x a quarter turn.
  EXPECT_EQ(World::interpolated_pose(m, 1.0f).aim_pitch, -0.6f);
  m.aim = shoulder + Vec3{0.0f, 50.0f, 0.0f};
  EXPECT_EQ(World::interpolated_pose(m, 1.0f).aim_pitch, 0.7f);
  m.aim = shoulder + Vec3{10.0f, 0.0f, 0.0f};
  EXPECT_FLOAT_EQ(World::interpolated_pose(m, 1.0f).aim_yaw, kPi / 2.0f);
}

TEST(WorldQuery, GroundSoftness) {
  const World& valley = built(Map::Valley);
  const float x = 40.0f, z = 40.0f, g = valley.terrain.height(x, z);
  const float track = terrain::height_at(valley.terrain.layer(terrain::kTrack), x, z);
  const float rock = std::clamp(terrain::height_at(valley.terrain.layer(terrain::kRock), x, z), 0.0f, 1.0f);
  // Track and rock each harden the ground, and their effects multiply. With both at 1 the softness
  // would be 0.6 * 0.2 = 0.12. Rock is clamped to 0 to 1 first, as the layer is not relied on to
  // stay within it.
  EXPECT_EQ(valley.ground_softness(x, z, g), (1.0f - 0.4f * track) * (1.0f - 0.8f * rock));
  const World& lake = built(Map::Lake);
  EXPECT_EQ(lake.ground_softness(0.0f, -20.0f, 0.0f), 0.0f);  // open ice
  const float cx = -30.0f, cz = 6.0f;
  const float crock = std::clamp(terrain::height_at(lake.terrain.layer(terrain::kRock), cx, cz), 0.0f, 1.0f);
  EXPECT_EQ(lake.ground_softness(cx, cz, lake.terrain.height(cx, cz)), 0.8f * (1.0f - 0.8f * crock));
  EXPECT_EQ(built(Map::Volcano).ground_softness(0.0f, 0.0f, 100.0f) <= 0.45f, true);
}

TEST(WorldQuery, RecordShot) {
  World w = built(Map::Valley);
  w.shot_hits = {101};
  // Shot number 0 means the shot is not counted, and then even the list of mechs hit is left
  // alone. A counted shot empties the list in any of the phases tried here, so hits cannot carry
  // over to the next one.
  world::record_shot(w, 0, 0, SegmentHit{}, Vec3{0.0f});  // uncounted: nothing
  EXPECT_EQ(w.shot_hits.size(), 1u);
  world::record_shot(w, 3, 1, SegmentHit{}, Vec3{0.0f});  // idle phase: not counted, list emptied
  EXPECT_EQ(w.shot_hit_counts[1], 0u);
  EXPECT_TRUE(w.shot_hits.empty());
  w.run_phase = RunPhase::Wave;
  w.shot_hits = {101, 102};
  world::record_shot(w, 4, 1, SegmentHit{}, Vec3{0.0f});
  // The shot struck two mechs but counts once: the counters hold shots that hit, not mechs hit.
  // The third argument picks the counter.
  EXPECT_EQ(w.shot_hit_counts, (std::array<std::uint32_t, 2>{0, 1}));

  // The tutorial counts in its own phase and logs every counted shot.
  w.run_phase = RunPhase::Tutorial;
  w.tutorial = TutorialProgress{};
  w.shot_log.emplace();
  SegmentHit hit;
  hit.kind = static_cast<std::uint8_t>(HitKind::Mech);
  hit.part = 3;
  hit.info1 = 2;
  hit.info3 = 77;
  hit.point = Vec3{1.0f};
  w.shot_hits = {102};
  world::record_shot(w, 5, 0, hit, Vec3{4.0f, 5.0f, 6.0f});
  // This shot finds the list already emptied by the one before. It is logged all the same, with no
  // hits, and does not raise its counter, so the totals stay at one each.
  world::record_shot(w, 6, 1, SegmentHit{}, Vec3{7.0f});
  EXPECT_EQ(w.shot_hit_counts, (std::array<std::uint32_t, 2>{1, 1}));
  ASSERT_EQ(w.shot_log->size(), 2u);
  const ShotRecord& r = (*w.shot_log)[0];
  EXPECT_EQ(r.hits, (std::vector<std::int32_t>{102}));
  EXPECT_EQ(r.hit, (TraceInfo{0, 3, 0, 2, 0, 77}));
  EXPECT_EQ(r.shot, 5u);
  EXPECT_EQ(r.end, (Vec3{4.0f, 5.0f, 6.0f}));
  EXPECT_EQ(r.guided, 0);
  EXPECT_TRUE((*w.shot_log)[1].hits.empty());
  EXPECT_EQ((*w.shot_log)[1].hit.kind, SegmentHit::kNothing);
}

}  // namespace
}  // namespace kor
