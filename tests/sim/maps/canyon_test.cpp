/*
 * Tests the canyon map from its built structures up to whole simulated runs. Most tests start from
 * one shared build and copy it before changing anything, so a broken bridge or a moved lift stays
 * within its test. The helpers on plain data (reach, shrinking, route choice) are checked on small
 * hand-made inputs with results that can be worked out on paper. The rest drive a world through
 * steps, blasts or canyon::update and read bridges, lifts, mechs and route graph afterwards.
 * Platform numbers tie these together: a slab's index is also its bit in the masks of crossed and
 * closed slabs.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "sim/core/collect_instances.h"
#include "sim/core/world.h"
#include "sim/fixtures/events.h"
#include "sim/fixtures/world_cache.h"
#include "sim/fixtures/world_compare.h"
#include "sim/maps/canyon_live.h"

namespace kor {
namespace {

using test::count_kind;

// Returned by reference and shared between tests, so a test that changes the world has to take its
// own copy first.
const World& canyon_world() { return built(Map::Canyon); }

// A quiet canyon world: only the player, who stands at (x, z).
World quiet_at(float x, float z) {
  World w = canyon_world();
  // Keeps mechs[0], which is the player. A mech spawned later in such a world therefore lands at
  // index 1.
  w.mechs.resize(1);
  w.place_player(x, z, 0.0f);
  return w;
}

// Steps with empty input. The lift test counts 60 ticks to the second.
void idle(World& w, int ticks) {
  for (int i = 0; i < ticks; ++i) w.step(TickInput{}, 0.0f);
}

TEST(Canyon, StructuresOfTheBuild) {
  const Terrain& t = canyon_world().terrain;
  ASSERT_EQ(t.platforms.size(), 8u);
  ASSERT_EQ(t.blocks.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    // Lift i stands on platform i, and the bridges follow as platforms 4 to 6. Later tests use
    // these numbers directly.
    EXPECT_EQ(t.blocks[i].slab, i);
    // As built, every lift waits at its lower stop, with 10 m to climb.
    EXPECT_EQ(t.blocks[i].top, t.blocks[i].low);
    EXPECT_EQ(t.blocks[i].high, t.blocks[i].low + 10.0f);
    EXPECT_EQ(t.blocks[i].walkable, 1);
  }
  // The niche floor of lift 0 is flat at 16 and clear.
  const Platform& floor = t.platforms[0];
  EXPECT_EQ(t.height(floor.cx, floor.cz), 16.0f);
  EXPECT_EQ(terrain::height_at(t.layer(terrain::kRock), floor.cx, floor.cz), 0.0f);
  const Platform& roof = t.platforms[canyon::kRoofSlab];
  EXPECT_EQ(roof.top, 36.0f);
  EXPECT_EQ(roof.full_height, 9.0f);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(t.platforms[4 + k].cz, static_cast<float>(canyon::kBridgeZ[k]));
  // The hideout slot is cut to the floor under the land bridge, which stands near 36.
  EXPECT_NEAR(t.height(0.0f, -134.0f), 16.0f, 0.3f);
  EXPECT_NEAR(t.height(30.0f, -134.0f), 36.0f, 1.5f);
  // No other map has lifts or slabs.
  EXPECT_TRUE(built(Map::Valley).terrain.platforms.empty() && built(Map::Valley).terrain.blocks.empty());
}

TEST(Canyon, FeaturesOfTheWorld) {
  const World& w = canyon_world();
  ASSERT_TRUE(w.canyon);
  const canyon::Canyon& c = *w.canyon;
  ASSERT_EQ(c.bridges.size(), 3u);
  ASSERT_EQ(c.lift_states.size(), 4u);
  const canyon::CanyonGraph& g = *c.graph;
  EXPECT_GE(g.nodes.size(), 249u);
  EXPECT_LE(g.nodes.size(), 825u);
  ASSERT_EQ(g.lift_links.size(), 4u);
  std::size_t rides = 0;
  // Kind 2 is a lift ride, the kind the route choice skips when rides are left out. Eight rides
  // over four lifts make two for each lift.
  for (const canyon::CanyonEdge& e : g.edges) rides += e.kind == 2;
  EXPECT_EQ(rides, 8u);
  // A mask with one bit for each closed slab, so zero means that every bridge is open.
  EXPECT_EQ(g.closed, 0u);
  // The roof, then the bridges, each a fixed box over its slab.
  for (std::size_t k = 0; k < 3; ++k) {
    ASSERT_TRUE(c.bridges[k].collider);
    EXPECT_EQ(c.bridges[k].slab, 4 + k);
    EXPECT_EQ(c.bridges[k].health, 240.0f);
    const Pose p = w.physics.collider_pose(*c.bridges[k].collider);
    EXPECT_NEAR(p.translation.y, 16.35f - 1.2f, 1e-4f);
  }
  EXPECT_LT(c.bridges[0].collider->index, c.bridges[2].collider->index);
  // The ride edges join the stops found among the nodes.
  for (const auto& [a, b] : g.lift_links) {
    // The difference is signed: the first node of a link has to be the lower stop and the second
    // the upper one.
    EXPECT_NEAR(g.nodes[b].y - g.nodes[a].y, 10.0f, 1.0f);
  }
  // The bridges' colliders come from one routine: an empty range inserts nothing, and a slab's
  // index is its place plus the base given.
  World copy = w;
  const std::size_t colliders = copy.physics.colliders().size();
  EXPECT_TRUE(canyon::rock_colliders(copy.terrain.platforms, 5, 5, 0, copy.physics).empty());
  EXPECT_EQ(copy.physics.colliders().size(), colliders);
  // The range is half open, so 5 to 6 takes platform 5 alone, and the base of 10 makes its slab
  // index 5 + 10 = 15.
  const std::vector<canyon::CanyonBridge> one = canyon::rock_colliders(copy.terrain.platforms, 5, 6, 10, copy.physics);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].slab, 15u);
  EXPECT_EQ(one[0].health, 240.0f);
  EXPECT_EQ(one[0].broken, 0u);
  ASSERT_TRUE(one[0].collider);
  EXPECT_EQ(copy.physics.colliders().size(), colliders + 1);
  // Platform 5 is the slab of bridge 1, so the new collider has to sit exactly where the build put
  // that bridge's own.
  EXPECT_EQ(copy.physics.collider_pose(*one[0].collider), w.physics.collider_pose(*c.bridges[1].collider));
}

TEST(Canyon, PointTests) {
  struct Case {
    Vec3 p;
    bool hidden;
  };
  // The points bracket the slot: its side lies between 7.0 and 7.2 m from the middle and its
  // ceiling between 20 and 27 m. A NaN coordinate counts as outside.
  for (const Case& c : {Case{{0.0f, 20.0f, -134.0f}, true}, Case{{0.0f, 27.0f, -134.0f}, false},
                        Case{{7.2f, 20.0f, -134.0f}, false}, Case{{7.0f, 20.0f, -134.0f}, true},
                        Case{{0.0f, 20.0f, -152.0f}, false}, Case{{NAN, 20.0f, -134.0f}, false}})
    EXPECT_EQ(canyon::in_hideout(c.p), c.hidden) << c.p.x << " " << c.p.y << " " << c.p.z;
  for (const auto& [y, level] : std::vector<std::pair<float, int>>{{21.0f, 1}, {10.0f, 0}, {60.0f, 3}, {36.0f, 2}})
    EXPECT_EQ(canyon::level_of_height(y), level) << y;
  const Terrain& t = canyon_world().terrain;
  EXPECT_FALSE(canyon::spawn_ok(t, 24.0f, 80.0f));
  // The centre line alone is not enough: at z = -100 there is no river even on it, while at z = 0
  // the river is there but ends within 8.6 m of it.
  EXPECT_FALSE(canyon::on_river(static_cast<float>(canyon::river_x(-100.0)), -100.0f));
  EXPECT_TRUE(canyon::on_river(static_cast<float>(canyon::river_x(0.0)), 0.0f));
  EXPECT_FALSE(canyon::on_river(static_cast<float>(canyon::river_x(0.0)) + 8.6f, 0.0f));
  EXPECT_FALSE(canyon::spot_clear(t, 225.5f, 0.0f));
  const Platform& lift = t.platforms[0];
  // A lift's own middle is never a clear spot, although one can stand there.
  EXPECT_FALSE(canyon::spot_clear(t, lift.cx, lift.cz));
}

TEST(Canyon, SegmentDrops) {
  // A flat valley ground with a step down of `depth` at x = 5.
  struct Case {
    float depth;
    bool allow;
    bool ok;
    float drop;
  };
  // Samples fall a metre apart: a 3 m step shows as 0.6 m (a walk) and a 2.4 m drop.
  for (const Case& c : {Case{2.0f, false, true, 0.0f}, Case{3.0f, false, false, 0.0f},
                        Case{3.0f, true, true, 2.4f}, Case{13.0f, true, false, 0.0f}}) {
    Terrain t = Terrain::make(Map::Valley);
    terrain::Layer& h = t.write_layer(terrain::kHeight);
    // Columns lie 1.25 m apart from x = -260, so the step slopes from column 211 at 3.75 m to
    // column 212 at 5 m. The sample at x = 4 is down a fifth of the depth, the one at x = 5 all of
    // it. A 2 m step splits into 0.4 and 1.6 m and passes as a walk; a 13 m step leaves 10.4 m for
    // the second sample and is refused even when drops are allowed.
    for (int j = 0; j < terrain::kGrid; ++j)
      for (int i = 0; i < terrain::kGrid; ++i) h[terrain::cell_index(i, j)] = i * 1.25f - 260.0f < 5.0f ? 20.0f : 20.0f - c.depth;
    const canyon::SegmentCheck s = canyon::segment_walkable(t, 0.0f, 0.3f, 20.0f, 12.0f, 0.3f, c.allow);
    EXPECT_EQ(s.ok, c.ok) << c.depth;
    if (s.ok) {
      EXPECT_NEAR(s.drop, c.drop, 0.01f) << c.depth;
    }
    // Up the same step is a climb, never walkable past 0.7 m a metre.
    if (c.depth > 2.0f) {
      EXPECT_FALSE(canyon::segment_walkable(t, 12.0f, 0.3f, 20.0f - c.depth, 0.0f, 0.3f, true).ok);
    }
  }
}

TEST(Canyon, BridgeCarriesWalkersUntilItShatters) {
  World w = quiet_at(0.0f, 0.0f);
  // A copy, so the place and top of the slab stay as built once the break has changed the
  // platform.
  const Platform s = w.terrain.platforms[4];
  // Both ends lie 3 m beyond the slab along its heading, so the segment has to step onto the
  // bridge and off it again.
  const float k = s.half_length + 3.0f;
  const float ax = s.cx + s.cos_heading * k, az = s.cz + s.sin_heading * k;
  const float bx = s.cx - s.cos_heading * k, bz = s.cz - s.sin_heading * k;
  const float ay = world::ground_height_at(w.terrain, ax, az, w.terrain.height(ax, az));
  const canyon::SegmentCheck across = canyon::segment_walkable(w.terrain, ax, az, ay, bx, bz, true);
  ASSERT_TRUE(across.ok);
  // The check reports the slabs it crossed as bits. Only bit 4 is looked at, so other bits would
  // not fail the test.
  EXPECT_EQ(across.slabs & canyon::slab_bit(4), canyon::slab_bit(4));
  // The height given is just above the deck, and the answer has to be the slab's top, not the
  // ground under the bridge.
  EXPECT_EQ(world::ground_height_at(w.terrain, s.cx, s.cz, 16.5f), s.top);

  // Three blasts wear it down and crack it; the fourth breaks it.
  const Vec3 above{s.cx, s.top + 1.0f, s.cz};
  // Three hits of 60 against a health of 240 leave the bridge standing. Each logs one event of
  // kind 22.
  for (int i = 0; i < 3; ++i) canyon::shatter_rock(w, 0, above, 60.0f);
  EXPECT_EQ(count_kind(w, 22), 3u);
  EXPECT_FALSE(w.canyon->bridges[0].broken);
  canyon::blast_rocks(w, above, 1.0f);
  // Held by reference through the steps below, so the last check reads the pieces as update left
  // them.
  const canyon::CanyonBridge& b = w.canyon->bridges[0];
  ASSERT_TRUE(b.broken);
  // Still three: the breaking blast logs a highlight in place of another event of kind 22.
  EXPECT_EQ(count_kind(w, 22), 3u);
  EXPECT_EQ(count_kind(w, event_kind::kHighlight, highlight::kRockShatters), 1u);
  EXPECT_FALSE(b.collider);
  EXPECT_EQ(w.terrain.platforms[4].active, 0);
  EXPECT_FALSE(b.pieces.empty());
  std::size_t falling = 0;
  for (const canyon::RockPiece& p : b.pieces) falling += p.has_body;
  EXPECT_GT(falling, 0u);  // over the river the middle falls
  // Copies of a world share the graph through a pointer. A break must give this world a graph of
  // its own with the slab's bit closed; writing into the shared one would close the bridge in
  // every other copy.
  EXPECT_NE(w.canyon->graph, canyon_world().canyon->graph);
  EXPECT_EQ(w.canyon->graph->closed, canyon::slab_bit(4));
  EXPECT_EQ(canyon_world().canyon->graph->closed, 0u);  // the copy the build keeps is untouched
  // The same segment that was walkable above fails now, because the inactive platform no longer
  // carries anyone.
  EXPECT_FALSE(canyon::segment_walkable(w.terrain, ax, az, ay, bx, bz, true).ok);
  // The pieces follow their bodies.
  idle(w, 30);
  // Run once more after the last step, so that the pieces hold the bodies' present positions and
  // the comparison can be exact.
  canyon::update(w);
  const canyon::RockPiece& first_body =
      *std::find_if(b.pieces.begin(), b.pieces.end(), [](const canyon::RockPiece& p) { return p.has_body; });
  EXPECT_EQ(first_body.pos, w.physics.body(first_body.body).pose.translation);
}

// Axis-aligned boxes: 4 m long along x, 2 m across, standing from 5 m up to 10 m.
TEST(Canyon, RocksInReach) {
  const auto slab = [](float x, float z) {
    Platform p;
    p.cx = x;
    p.cz = z;
    p.half_length = 2.0f;
    p.half_width = 1.0f;
    p.top = 10.0f;
    p.full_height = 5.0f;
    return p;
  };
  const std::vector<Platform> boxes{slab(0.0f, 0.0f), slab(20.0f, 0.0f), slab(23.0f, 0.0f)};
  std::vector<canyon::CanyonBridge> rocks(3);
  // Each rock finds its box through this index, so rock i stands for box i in the cases.
  for (std::size_t i = 0; i < 3; ++i) rocks[i].slab = i;
  struct Case {
    const char* name;
    Vec3 p;
    float reach;
    std::uint32_t broken;  // bit i: rock i
    std::optional<std::size_t> rock;
    float distance;
  };
  // The distance runs to the nearest point of the box. Off the corner, (4, 12, 2) is 2 m past the
  // end, 2 m above the top and 1 m past the side: sqrt(4 + 4 + 1) = 3. At x = 22.2 the point is
  // 0.2 m off rock 1, which ends at 22, and inside rock 2, which starts at 21; rock 1 still wins
  // because it comes first in the list.
  const Case cases[] = {
      {"inside the first", {0.5f, 7.0f, 0.2f}, 1.0f, 0, 0, 0.0f},
      {"a broken rock is passed over even around the point", {0.5f, 7.0f, 0.2f}, 1.0f, 1, std::nullopt, 0.0f},
      {"off its end", {5.0f, 7.0f, 0.0f}, 3.5f, 0, 0, 3.0f},
      {"at the reach is out", {5.0f, 7.0f, 0.0f}, 3.0f, 0, std::nullopt, 0.0f},
      {"off a corner and above", {4.0f, 12.0f, 2.0f}, 4.0f, 0, 0, 3.0f},
      {"below the foot", {0.0f, 1.0f, 0.0f}, 4.5f, 0, 0, 4.0f},
      {"the first in reach, not the nearest", {22.2f, 7.0f, 0.0f}, 2.0f, 0, 1, 0.2f},
      {"past a broken one", {22.2f, 7.0f, 0.0f}, 2.0f, 2, 2, 0.0f},
  };
  for (const Case& c : cases) {
    for (std::size_t i = 0; i < 3; ++i) rocks[i].broken = (c.broken >> i) & 1u;
    const auto hit = canyon::rocks_in_reach(rocks, boxes, c.p, c.reach);
    ASSERT_EQ(hit.has_value(), c.rock.has_value()) << c.name;
    if (!hit) continue;
    EXPECT_EQ(hit->first, *c.rock) << c.name;
    EXPECT_NEAR(hit->second, c.distance, 1e-5f) << c.name;
  }
}

// Vertices scaled, taken about the centre and pulled 0.05 m in, never below 60 % of their distance.
TEST(Canyon, ShrinkVertices) {
  const Vec3 scale{2.0f, 1.0f, 4.0f}, centre{1.0f, 0.0f, 0.0f};
  // Each vertex is scaled, then measured from the centre, and the result stays relative to it. The
  // first becomes 0.55 * 2 - 1 = 0.1; a full pull would leave 0.05, so the floor of 0.06 holds.
  // The fourth becomes (0, 0, 2) and ends at 1.95.
  const std::vector<Vec3> got =
      canyon::shrink_vertices(std::vector<Vec3>{{0.55f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.5f, 0.0f, 0.0f},
                                                {0.5f, 0.0f, 0.5f}, {1.0f, 1.0f, 0.0f}},
                              scale, centre);
  ASSERT_EQ(got.size(), 5u);
  EXPECT_NEAR(got[0].x, 0.06f, 1e-6f);  // 0.1 m out: the 60 % floor
  EXPECT_NEAR(got[1].x, 0.95f, 1e-6f);  // 1 m out, 0.05 m in
  EXPECT_EQ(got[2], Vec3(0.0f));        // at the centre it stays
  EXPECT_NEAR(got[3].z, 1.95f, 1e-6f);  // the scale applies before the pull
  // The pull runs along the line to the centre, not on each axis: 0.95 on both axes would give a
  // length of 1.344, not 1.364.
  EXPECT_NEAR(length(got[4]), std::sqrt(2.0f) - 0.05f, 1e-6f);
  EXPECT_NEAR(got[4].x, got[4].y, 1e-7f);
  EXPECT_TRUE(canyon::shrink_vertices({}, scale, centre).empty());
}

// Edges 0 to 4 out of one node; a node's cost is its distance to the goal.
TEST(Canyon, RouteNodeChoice) {
  const float inf = std::numeric_limits<float>::infinity();
  const auto edge = [](std::uint64_t kind, std::uint64_t to, float cost, std::uint32_t slabs) {
    return canyon::CanyonEdge{.kind = kind, .to = to, .cost = cost, .slabs = slabs};
  };
  const std::vector<float> cost{0.0f, 10.0f, 4.0f, inf, 1.0f, 7.0f};
  // An edge's total is its own cost plus the cost of the node it leads to: 12 for edge 0, 2 for
  // the ride (edge 1), infinite for edge 2, 7 for edge 3, and 12 for both edge 4 and edge 5. The
  // three equal totals serve the tie cases.
  const std::vector<canyon::CanyonEdge> edges{edge(0, 1, 2.0f, 0), edge(2, 4, 1.0f, 0), edge(0, 3, 0.5f, 0),
                                              edge(1, 2, 3.0f, 4), edge(0, 5, 5.0f, 0), edge(0, 2, 8.0f, 0)};
  struct Case {
    const char* name;
    std::vector<std::uint64_t> from;
    std::uint32_t closed;
    bool no_rides;
    std::optional<std::uint64_t> best, first;
  };
  // Both the lists and the answers are edge numbers, not node numbers. The closed mask 4 is bit 2,
  // which only edge 3 carries. The best choice compares totals, while the first choice takes the
  // earliest usable edge in the list, whatever it costs.
  const Case cases[] = {
      {"the ride is cheapest", {0, 1, 2, 3}, 0, false, 1, 0},
      {"rides left out", {0, 1, 2, 3}, 0, true, 3, 0},
      {"its slab closed too", {0, 1, 2, 3}, 4, true, 0, 0},
      {"an unreachable end is no way", {2}, 0, false, std::nullopt, std::nullopt},
      {"the first usable after one that is not", {2, 4, 1}, 0, false, 1, 4},
      {"equal totals keep the first", {4, 0}, 0, false, 4, 4},
      {"equal totals the other way round", {0, 5, 4}, 0, false, 0, 0},
      {"none at all", {}, 0, false, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(canyon::best_route_node(c.from, edges, cost, c.closed, c.no_rides), c.best) << c.name;
    EXPECT_EQ(canyon::first_route_node(c.from, edges, cost, c.closed, c.no_rides), c.first) << c.name;
  }
}

TEST(Canyon, MechRidesALift) {
  const Block lift = canyon_world().terrain.blocks[0];
  World w = quiet_at(lift.cx, lift.cz);
  ASSERT_NEAR(w.player().pos.y, lift.low, 0.01f);
  // 60 ticks are 1 s, short of the 1.5 s it takes to board, so the lift must not have moved.
  idle(w, 60);  // aboard, not yet off
  EXPECT_EQ(w.terrain.blocks[0].top, lift.low);
  // That makes 6 s in all, past the 5.4 s needed for boarding and climb.
  idle(w, 60 + 4 * 60);  // 1.5 s to board, about 3.9 s to climb
  EXPECT_EQ(w.terrain.blocks[0].top, lift.high);
  // The lift's block and its platform each hold a top, and the two have to move together.
  EXPECT_EQ(w.terrain.platforms[0].top, lift.high);
  EXPECT_NEAR(w.player().pos.y, lift.high, 0.05f);
  EXPECT_EQ(w.canyon->lift_rides[0], 1u);
  EXPECT_EQ(w.terrain.blocks[0].walkable, 1);
}

TEST(Canyon, HardLandings) {
  struct Case {
    float speed;
    std::uint32_t falls;
    bool damage;
  };
  for (const Case& c : {Case{4.9f, 0, false}, Case{5.0f, 1, false}, Case{7.5f, 1, false}, Case{12.0f, 1, true}}) {
    // A fresh world for each case, so no earlier fall is in the count.
    World w = quiet_at(40.0f, 58.0f);
    w.player().landing_speed = c.speed;
    const float hull = w.player().hull;
    // Landings are counted from 5.0 up, but 7.5 still costs no hull. The update also clears the
    // landing speed, so one landing cannot count again on the next tick.
    canyon::update(w);
    EXPECT_EQ(w.canyon->falls[0], c.falls) << c.speed;
    EXPECT_EQ(w.player().landing_speed, 0.0f);
    EXPECT_EQ(w.player().hull < hull, c.damage) << c.speed;
    EXPECT_EQ(w.canyon->fall_damage, hull - w.player().hull);
  }
}

TEST(Canyon, HideoutHidesFromOutside) {
  World w = quiet_at(0.0f, -134.0f);
  w.spawn_mech(BotKind::Standard, 3.0f, -140.0f, 0.0f, false, 1.0f, 210.0f);
  // mech_visible takes a mech's id, not its place in the list.
  const std::int32_t bot = w.mechs[1].id;
  ASSERT_TRUE(canyon::in_hideout(w.mechs[1].pos));
  EXPECT_TRUE(canyon::player_in_hideout(w));
  EXPECT_TRUE(canyon::mech_visible(w, bot));
  // The bot stays where it is; only the player leaves. Visibility therefore depends on both being
  // in the hideout, not on the bot alone.
  w.place_player(40.0f, 58.0f, 0.0f);
  EXPECT_FALSE(canyon::mech_visible(w, bot));
  // An id that no mech has counts as visible.
  EXPECT_TRUE(canyon::mech_visible(w, 99999));
}

TEST(Canyon, RoutesKeepOutOfTheRiver) {
  const World& w = canyon_world();
  const canyon::CanyonGraph& g = *w.canyon->graph;
  // From the east terrace at 26 m to the west one: the way leads down a ramp or a
  // lift and over a bridge, never straight into the river channel.
  const double z = 40.0;
  // The last field picks the side of the canyon, 1 for east and 0 for west. 6 m beyond the rim
  // puts each point on its terrace.
  const float ex = static_cast<float>(canyon::centre_x(z) + canyon::rim_at({1, z, 1}) + 6.0);
  const float wx = static_cast<float>(canyon::centre_x(z) - canyon::rim_at({1, z, 0}) - 6.0);
  const float ey = world::ground_height_at(w.terrain, ex, static_cast<float>(z), 40.0f);
  const float wy = world::ground_height_at(w.terrain, wx, static_cast<float>(z), 40.0f);
  // The search starts from the goal, so a node's cost is what remains from there to the west
  // point, and one search serves every step of the walk below.
  const std::vector<float> cost = canyon::route_search(g, w.terrain, wx, static_cast<float>(z), wy, false);
  std::size_t reachable = 0;
  for (float c : cost) reachable += std::isfinite(c);
  EXPECT_GT(reachable, g.nodes.size() / 2);
  float x = ex, zz = static_cast<float>(z), y = ey;
  std::optional<std::uint64_t> prev;
  for (int step = 0; step < 40; ++step) {
    const canyon::CanyonWaypoint wp = canyon::route_waypoints(w.terrain, g, cost, x, zz, y, wx, wx, prev, false);
    ASSERT_TRUE(wp.has_node || !std::isfinite(wp.x) || std::hypot(wp.x - x, wp.z - zz) < 60.0f);
    // Being over the river is allowed when something higher carries the way: a bridge deck near 16
    // m passes, while a waypoint with ground under 12 m lies in the channel.
    EXPECT_FALSE(canyon::on_river(wp.x, wp.z) && world::ground_height_at(w.terrain, wp.x, wp.z, 40.0f) < 12.0f)
        << wp.x << " " << wp.z;
    // A waypoint without a node ends the walk, as there is no node left to go on from.
    if (!wp.has_node) break;
    prev = wp.node;
    x = wp.x;
    zz = wp.z;
    y = g.nodes[wp.node].y;
  }
}

TEST(Canyon, LedgeGuardTurnsAwayFromDrops) {
  World w = quiet_at(0.0f, 0.0f);
  // On the 26 m terrace, facing the canyon (a 10 m drop to the floor).
  const double z = -120.0 + 200.0;
  // 1.5 m back from the east rim, so a move towards negative x leads straight to the edge.
  const float x = static_cast<float>(canyon::centre_x(z) + canyon::rim_at({1, z, 1}) + 1.5);
  w.place_player(x, static_cast<float>(z), 0.0f);
  MechControl c;
  c.move = XzPoint{-1.0f, 0.0f};
  const MechControl out = canyon::mech_effect(w, 0, c);
  EXPECT_FALSE(out.move.x == -1.0f && out.move.z == 0.0f);
  // The guard turns the move and keeps its length, so the mech walks on at full speed in another
  // direction.
  EXPECT_NEAR(std::hypot(out.move.x, out.move.z), 1.0f, 1e-4f);
  c.move = XzPoint{0.01f, 0.0f};
  // A move this small comes back as it was, not stretched to full length.
  EXPECT_EQ(canyon::mech_effect(w, 0, c).move.x, 0.01f);
}

TEST(Canyon, DrawList) {
  World w = canyon_world();
  std::vector<DrawInstance> out;
  canyon::emit_instances(w, out);
  // 124 instances while no bridge is worn; the last check needs wear to add to this number.
  EXPECT_EQ(out.size(), 3u + 9u + 4u * 28u);
  // Lift 0 at its floor stop: the floor lamp green, the rim lamp red.
  const auto lamp = [&](std::int32_t id) {
    return *std::find_if(out.begin(), out.end(), [&](const DrawInstance& d) { return d.id == id; });
  };
  // Only the red part of the colour is compared: 0.15 on the green lamp and 1.0 on the red one.
  EXPECT_EQ(lamp(draw_id::kCanyonBridgeBase + 16).color[0], 0.15f);
  EXPECT_EQ(lamp(draw_id::kCanyonBridgeBase + 17).color[0], 1.0f);
  canyon::shatter_rock(w, 1, {0.0f, 0.0f, 0.0f}, 100.0f);  // worn, not broken
  out.clear();
  canyon::emit_instances(w, out);
  EXPECT_GT(out.size(), 3u + 9u + 4u * 28u);
}

TEST(Canyon, SameInputsGiveTheSameWorld) {
  World a = canyon_world();
  while (a.mechs.size() < 9) a.spawn_backdrop_bot(false);
  // Cloned after the bots are spawned, so both worlds begin with the same mechs.
  World b = a.clone();
  const Block lift = a.terrain.blocks[0];
  a.place_player(lift.cx, lift.cz, 0.0f);
  b.place_player(lift.cx, lift.cz, 0.0f);
  // 240 ticks are 4 s. By the times of the lift test, boarding ends at tick 90 and the climb would
  // take until about tick 324, so the run ends with the lift still under way.
  for (int t = 0; t < 240; ++t) {
    TickInput in;
    in.fire = (t / 30) % 2 == 0;
    in.aim = Vec3{30.0f, 18.0f, 6.0f};
    for (World* w : {&a, &b}) {
      // Falls between the start and the end of boarding, so broken pieces, the changed graph and
      // the moving lift all have to agree in both worlds.
      if (t == 40) canyon::blast_rocks(*w, Vec3{w->terrain.platforms[4].cx, 17.0f, w->terrain.platforms[4].cz}, 3.0f);
      w->step(in, 0.0f);
    }
  }
  // Without the break the comparison below would miss the shattering altogether.
  EXPECT_TRUE(a.canyon->bridges[0].broken);
  EXPECT_EQ(test::first_difference(a, b), "");
  EXPECT_EQ(world::state_hash(a), world::state_hash(b));
}

}  // namespace
}  // namespace kor
