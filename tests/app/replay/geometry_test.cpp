// The replay cameras' geometry and visibility queries over small fixture worlds (the city map's
// flat ground with only the buildings, bodies, trees and mechs a case puts there), the tree grid
// against a scan of every tree on real maps, the lift points and the rig's clearance.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "app/replay/lift_points.h"
#include "app/replay/rig.h"
#include "app/replay/shot_geometry.h"
#include "app/replay/visibility.h"
#include "sim/core/world.h"
#include "sim/fixtures/bot_control.h"
#include "sim/fixtures/city_world.h"
#include "sim/fixtures/world_cache.h"

namespace kor::replay {
namespace {

using replay_director::HiddenBy;
using replay_director::TreeGrid;

SmokePuff puff(Vec3 c, float radius, float density = 1.0f, float threshold = 0.0f) {
  return SmokePuff{c.x, c.y, c.z, radius, density, threshold};
}

// Nothing on the ground but what a case adds: no trees, no bodies, the player far away.
void clear_out(World& w) {
  w.trees.trees.clear();
  w.trees.falling.clear();
  w.physics = Physics(w.terrain);
  w.mechs.resize(1);
  w.mechs[0].pos = Vec3{-240.0f, 2.0f, -240.0f};
}

World bare() {
  World w = built(Map::City);
  w.terrain.city.reset();
  clear_out(w);
  return w;
}

// Building 0: three storeys over (100..113.6, 100..113.6); 1: one storey over (130..136.8, 100..106.8).
World town() {
  World w = test::city_world({test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3), test::storeys(130.0f, 100.0f, 6.8f, 6.8f, 1)});
  clear_out(w);
  return w;
}

float ground(const World& w, float x, float z) { return w.terrain.height(x, z); }

void add_box(World& w, Vec3 centre, float half, std::uint32_t kind) {
  w.physics.add_static_collider(physics::cuboid(Vec3{half}), kor::Pose{centre}, kind, 0, false);
}

void add_body(World& w, Vec3 centre, float half, bool sleeping) {
  const BodyHandle b = w.physics.insert_body(BodyDesc{.pose = kor::Pose{centre}, .sleeping = sleeping});
  Collider c;
  c.shape = physics::cuboid(Vec3{half});
  c.parent = b;
  c.user.kind = 8;
  w.physics.insert_collider(std::move(c));
  if (sleeping) w.physics.body_mut(b)->sleeping = true;  // a new collider wakes its body
}

std::size_t add_tree(World& w, float x, float z, float height, float crown) {
  TreeRecord t;
  t.x = x;
  t.z = z;
  t.y = ground(w, x, z) - 0.2f;
  t.height = height;
  t.crown = crown;
  w.trees.trees.push_back(t);
  return w.trees.trees.size() - 1;
}

TEST(ShotGeometry, SmokeOnTheLineAttenuatesPuffByPuffAndSkipsTheTargetsOwn) {
  const Vec3 eye{0.0f, 10.0f, 0.0f}, target{40.0f, 10.0f, 0.0f};
  const SmokePuff a = puff({20, 10, 0}, 3), b = puff({25, 10, 0}, 3), c = puff({30, 10, 0}, 3);
  struct Case {
    const char* what;
    std::vector<SmokePuff> smoke;
    float target_radius;
    float opacity;
  };
  const std::vector<Case> cases{
      {"one dense puff leaves 0.02", {a}, 2.0f, 0.98f},
      {"two leave 0.0004", {a, b}, 2.0f, 0.9996f},
      {"a third is never reached", {a, b, c}, 2.0f, 0.9996f},
      {"empty", {}, 2.0f, 0.0f},
      {"centred on the target", {puff({40, 10, 0}, 3)}, 2.0f, 0.0f},
      {"in the last 2 m", {puff({38.5f, 10, 0}, 1)}, 0.0f, 0.0f},
      {"around the eye", {puff({1, 10, 0}, 3)}, 2.0f, 0.98f},
      {"beside the target, small radius", {puff({34, 10, 0}, 3)}, 2.0f, 0.98f},
      {"beside the target, its radius", {puff({34, 10, 0}, 3)}, 7.0f, 0.0f},
      {"a NaN radius is the puff's", {puff({34, 10, 0}, 3)}, NAN, 0.98f},
      {"off the line", {puff({20, 14, 0}, 3)}, 2.0f, 0.0f},
      {"thin smoke under its threshold", {puff({20, 10, 0}, 3, 1.0f, 0.95f)}, 2.0f, 0.0f},
  };
  for (const Case& k : cases) EXPECT_NEAR(smoke_on_line(k.smoke, eye, target, k.target_radius), k.opacity, 2e-6f) << k.what;
  EXPECT_EQ(smoke_on_line(std::vector{a}, eye, eye, 2.0f), 0.0f);
}

TEST(ShotGeometry, TheNearFanSeesSmokeBesideTheLineWithinReach) {
  const Vec3 eye{0.0f, 10.0f, 0.0f}, target{40.0f, 10.0f, 0.0f};
  const std::vector<SmokePuff> beside{puff({6, 10, 2.2f}, 1.2f)};
  EXPECT_EQ(smoke_on_line(beside, eye, target, 2.0f), 0.0f);
  const float fan = smoke_near_eye(beside, eye, target);
  EXPECT_GT(fan, 0.0f);
  EXPECT_LT(fan, 1.0f / 9.0f + 1e-6f) << "one ray of nine";
  EXPECT_EQ(smoke_opacity(beside, eye, target), fan);
  EXPECT_EQ(smoke_near_eye(std::vector{puff({30, 10, 2.2f}, 1.2f)}, eye, target), 0.0f) << "past reach + radius";
  EXPECT_EQ(smoke_near_eye({}, eye, target), 0.0f);
  EXPECT_EQ(smoke_opacity({}, eye, target), 0.0f);
  // Over 0.95 on the line the fan is not asked.
  const std::vector<SmokePuff> thick{puff({20, 10, 0}, 3), puff({25, 10, 0}, 3)};
  EXPECT_NEAR(smoke_opacity(thick, eye, target), 0.9996f, 2e-6f);
}

TEST(ShotGeometry, SightLinesStopAtGroundBuildingsAndRestingThings) {
  World w = town();
  const float g = ground(w, 95.0f, 107.0f);
  const Vec3 eye{90.0f, g + 5.0f, 107.0f}, behind{125.0f, g + 5.0f, 107.0f};
  EXPECT_FALSE(sight_clear(w, eye, behind, std::nullopt, 0.0f)) << "building 0 stands between";
  EXPECT_TRUE(sight_clear(w, eye, behind, 0u, 0.0f)) << "looking through the ignored building";
  EXPECT_FALSE(sight_clear(w, eye, behind, 1u, 0.0f)) << "another building ignored";
  EXPECT_TRUE(sight_clear(w, eye, behind, std::nullopt, 34.6f)) << "stopping short of the tested half metre";
  EXPECT_FALSE(sight_clear(w, Vec3{60, g - 1.0f, 60}, Vec3{80, g - 1.0f, 60}, std::nullopt, 0.0f)) << "underground";

  // Collapse debris hides a view unless a building is ignored; a fixed thing always does.
  const Vec3 a{60.0f, g + 5.0f, 60.0f}, b{90.0f, g + 5.0f, 60.0f};
  add_box(w, Vec3{75.0f, g + 5.0f, 60.0f}, 1.0f, 7);
  EXPECT_FALSE(sight_clear(w, a, b, std::nullopt, 0.0f));
  EXPECT_TRUE(sight_clear(w, a, b, 0u, 0.0f));
  add_box(w, Vec3{75.0f, g + 5.0f, 70.0f}, 1.0f, 1);
  EXPECT_FALSE(sight_clear(w, Vec3{60, g + 5, 70}, Vec3{90, g + 5, 70}, 0u, 0.0f));
}

TEST(ShotGeometry, SideBlockageCountsEighthsOfTheFan) {
  World w = town();
  const float g = ground(w, 100.0f, 95.0f);
  EXPECT_EQ(side_blockage(w, Vec3{60, g + 5, 60}, Vec3{80, g + 5, 60}, std::nullopt, 10.0f), 0.0f);
  EXPECT_EQ(side_blockage(w, Vec3{60, g + 5, 60}, Vec3{60.5f, g + 5, 60}, std::nullopt, 10.0f), 0.0f) << "under 1 m";
  // Along building 0's south wall, 1.5 m from it: the wall side is boxed in.
  const Vec3 eye{95.0f, g + 4.0f, 98.5f}, target{125.0f, g + 4.0f, 98.5f};
  const float near = side_blockage(w, eye, target, std::nullopt, 10.0f);
  EXPECT_GE(near, 0.125f);
  EXPECT_LT(near, 1.0f);
  EXPECT_EQ(std::fmod(near, 0.125f), 0.0f);
  EXPECT_EQ(side_blockage(w, eye, target, 0u, 10.0f), 0.0f) << "the ignored building";
  EXPECT_EQ(side_blockage_near(w, eye, target, std::nullopt), side_blockage(w, eye, target, std::nullopt, 10.5f));
}

TEST(ShotGeometry, MechsInTheLine) {
  World w = bare();
  const float g = ground(w, 50.0f, 50.0f);
  test::add_bot(w, BotKind::Standard, 7, 50.0f, 50.0f);
  const Mech& m = w.mechs.back();
  EXPECT_TRUE(mech_in_line(m, Vec3{40, g + 4, 50}, Vec3{60, g + 4, 50}));
  EXPECT_FALSE(mech_in_line(m, Vec3{40, g + 14, 50}, Vec3{60, g + 14, 50})) << "above its head";
  EXPECT_FALSE(mech_in_line(m, Vec3{40, g + 4, 56}, Vec3{60, g + 4, 56})) << "beside it";
  EXPECT_FALSE(mech_in_line(m, Vec3{49.5f, g + 4, 50}, Vec3{50, g + 4, 50})) << "two samples, both by the target";
}

TEST(ShotGeometry, AnEyeNeedsRoomSightAndNoRoofMechOrCrownAroundIt) {
  World w = town();
  const float g = ground(w, 60.0f, 60.0f);
  const TreeGrid none = replay_director::tree_grid(w);
  const Vec3 far{30.0f, g + 8.0f, 60.0f};
  EXPECT_TRUE(eye_clear(w, none, Vec3{60, g + 8, 60}, far, std::nullopt, 2.5f, std::nullopt));
  EXPECT_FALSE(eye_clear(w, none, Vec3{60, g + 0.5f, 60}, far, std::nullopt, 2.5f, std::nullopt)) << "too low";
  EXPECT_FALSE(eye_clear(w, none, Vec3{106, 20, 106}, Vec3{106, 20, 70}, std::nullopt, 2.5f, std::nullopt))
      << "over a roof";
  EXPECT_FALSE(eye_clear(w, none, Vec3{95, g + 5, 107}, Vec3{125, g + 5, 107}, std::nullopt, 2.5f, std::nullopt))
      << "no sight";

  // A crown forbids the eye below the tree's top, not above it.
  add_tree(w, 60.0f, 40.0f, 12.0f, 3.0f);
  const TreeGrid trees = replay_director::tree_grid(w);
  EXPECT_FALSE(eye_clear(w, trees, Vec3{61, g + 6, 40}, Vec3{30, g + 6, 40}, std::nullopt, 2.5f, std::nullopt));
  EXPECT_TRUE(eye_clear(w, trees, Vec3{61, g + 13, 40}, Vec3{30, g + 13, 40}, std::nullopt, 2.5f, std::nullopt));

  // Mechs on the line: a spotter and the excluded one never block, a body still falling does,
  // a wreck at rest does not.
  test::add_bot(w, BotKind::Standard, 7, 45.0f, 60.0f);
  const Vec3 eye{60.0f, g + 4.0f, 60.0f};
  const auto clear = [&](std::optional<std::int32_t> excluded) {
    return eye_clear(w, trees, eye, Vec3{30, g + 4, 60}, std::nullopt, 2.5f, excluded);
  };
  EXPECT_FALSE(clear(std::nullopt));
  EXPECT_TRUE(clear(7));
  w.mechs.back().kind = BotKind::Spotter;
  EXPECT_TRUE(clear(std::nullopt));
  w.mechs.back().kind = BotKind::Standard;
  w.mechs.back().alive = false;
  w.mechs.back().dying = true;
  EXPECT_FALSE(clear(std::nullopt));
  w.mechs.back().dying = false;
  EXPECT_TRUE(clear(std::nullopt));
}

TEST(ShotGeometry, ClearSpotWalksRefineTowardTheOriginAndFallBackToStraightUp) {
  World w = town();
  const float g = ground(w, 60.0f, 60.0f);
  EXPECT_TRUE(spot_clear(w, Vec3{60, g + 1, 60}, 0.9f));
  EXPECT_FALSE(spot_clear(w, Vec3{60, g + 0.5f, 60}, 0.9f));
  EXPECT_FALSE(spot_clear(w, Vec3{106, g + 4, 106}, 0.5f)) << "inside building 0";

  EXPECT_FALSE(first_clear_along(w, Vec3{60, g + 5, 60}, Vec3{1, 0, 0}, 0.39f, 0.9f)) << "no step within 0.4 m";
  const Vec3 origin{60.0f, g + 0.65f, 60.0f};
  const std::optional<Vec3> up = first_clear_along(w, origin, Vec3{0, 1, 0}, 3.0f, 0.9f);
  ASSERT_TRUE(up);
  EXPECT_TRUE(spot_clear(w, *up, 0.9f));
  EXPECT_GT(up->y - origin.y, 0.24f) << "never past the blocked origin";
  EXPECT_LE(up->y - origin.y, 0.27f) << "bisected back from 0.4 m";

  // Deep in building 0 with the other point 2 m off: straight up past its roof.
  const Vec3 inside{106.0f, g + 5.0f, 106.0f};
  const std::optional<Vec3> lifted = nearest_clear_spot(w, inside, Vec3{108, g + 5, 106}, 0.5f);
  ASSERT_TRUE(lifted);
  EXPECT_EQ(lifted->x, inside.x);
  EXPECT_EQ(lifted->z, inside.z);
  EXPECT_GT(lifted->y, 11.6f);
  // With the other point 20 m off, toward it out of the walls.
  const std::optional<Vec3> out = nearest_clear_spot(w, inside, Vec3{86, g + 5, 106}, 0.5f);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->y, inside.y);
  EXPECT_LT(out->x, 100.0f);
  EXPECT_EQ(nearest_clear_spot(w, Vec3{60, g + 5, 60}, Vec3{0, 0, 0}, 0.5f), (Vec3{60, g + 5, 60}));
}

TEST(ShotGeometry, APlacementPassesRoomSightSidesThenSmoke) {
  World w = town();
  const float g = ground(w, 60.0f, 60.0f);
  const Vec3 eye{60.0f, g + 6.0f, 60.0f}, target{40.0f, g + 4.0f, 60.0f};
  int asked = 0;
  const auto smoke = [&](float v) {
    return [&asked, v] {
      ++asked;
      return v;
    };
  };
  EXPECT_TRUE(placement_ok(w, eye, target, std::nullopt, smoke(0.2f)));
  EXPECT_FALSE(placement_ok(w, eye, target, std::nullopt, smoke(0.45f)));
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(placement_ok(w, Vec3{95, g + 5, 107}, Vec3{125, g + 5, 107}, std::nullopt, smoke(0.0f)));
  EXPECT_EQ(asked, 2) << "smoke is asked only of an otherwise good placement";
}

TEST(Visibility, WhatHidesASubjectAndWhatNever) {
  World w = town();
  const float g = ground(w, 60.0f, 60.0f);
  const TreeGrid grid = replay_director::tree_grid(w);
  const auto hidden = [&](Vec3 eye, Vec3 subject, IgnoredBuilding ignored = std::nullopt) {
    return replay_director::occluder(w, grid, {}, eye, subject, ignored);
  };
  EXPECT_EQ(hidden(Vec3{60, g + 5, 60}, Vec3{30, g + 5, 60}), std::nullopt);
  EXPECT_EQ(hidden(Vec3{90, g + 5, 107}, Vec3{125, g + 5, 107}), HiddenBy::Building);
  EXPECT_EQ(hidden(Vec3{90, g + 5, 107}, Vec3{125, g + 5, 107}, 0u), std::nullopt) << "the collapsing building";
  EXPECT_EQ(hidden(Vec3{60, g + 4, 60}, Vec3{30, g - 5, 60}), std::nullopt) << "lifted to a metre above the ground";
  EXPECT_EQ(hidden(Vec3{60, g + 0.05f, 50}, Vec3{30, g + 0.5f, 50}), HiddenBy::Ground);

  // Debris counts as still unless its building is ignored; a body in flight never counts.
  add_box(w, Vec3{45.0f, g + 5.0f, 60.0f}, 1.0f, 7);
  EXPECT_EQ(hidden(Vec3{60, g + 5, 60}, Vec3{30, g + 5, 60}), HiddenBy::Still);
  EXPECT_EQ(hidden(Vec3{60, g + 5, 60}, Vec3{30, g + 5, 60}, 0u), std::nullopt);
  EXPECT_EQ(hidden(Vec3{46.4f, g + 5, 60}, Vec3{44, g + 5, 60}), std::nullopt) << "2.4 m away: never hidden";
  add_body(w, Vec3{45.0f, g + 5.0f, 70.0f}, 1.0f, false);
  EXPECT_EQ(hidden(Vec3{60, g + 5, 70}, Vec3{30, g + 5, 70}), std::nullopt);
  add_body(w, Vec3{45.0f, g + 5.0f, 75.0f}, 1.0f, true);
  EXPECT_EQ(hidden(Vec3{60, g + 5, 75}, Vec3{30, g + 5, 75}), HiddenBy::Still);

  // A mech at the subject is part of the picture; one on the way hides it; a spotter only
  // within 3 m of the line.
  test::add_bot(w, BotKind::Standard, 7, 32.0f, 80.0f);
  EXPECT_EQ(hidden(Vec3{60, g + 4, 80}, Vec3{30, g + 4, 80}), std::nullopt);
  test::add_bot(w, BotKind::Standard, 8, 45.0f, 85.0f);
  EXPECT_EQ(hidden(Vec3{60, g + 4, 85}, Vec3{30, g + 4, 85}), HiddenBy::Mech);
  test::add_bot(w, BotKind::Spotter, 9, 45.0f, 90.0f);
  w.mechs.back().pos.y = g + 4.0f;
  EXPECT_EQ(hidden(Vec3{60, g + 4, 92.5f}, Vec3{30, g + 4, 92.5f}), HiddenBy::Mech);
  EXPECT_EQ(hidden(Vec3{60, g + 4, 93.5f}, Vec3{30, g + 4, 93.5f}), std::nullopt);

  const std::vector<SmokePuff> smoke{puff({45, g + 5, 40}, 4)};
  EXPECT_EQ(replay_director::occluder(w, grid, smoke, Vec3{60, g + 5, 40}, Vec3{30, g + 5, 40}, std::nullopt),
            HiddenBy::Smoke);
}

TEST(Visibility, TreeCrownsBlockWhileStandingAndForbidSpotsEvenFelled) {
  World w = bare();
  const float g = ground(w, 60.0f, 60.0f);
  const std::size_t tall = add_tree(w, 60.0f, 60.0f, 12.0f, 3.0f);
  add_tree(w, 60.0f, 80.0f, 1.5f, 3.0f);
  TreeGrid grid = replay_director::tree_grid(w);
  const float crown = g - 0.2f + 0.64f * 12.0f;
  const auto between = [&](float z, float y) {
    return replay_director::trees_between(grid, w, Vec3{40, y, z}, Vec3{80, y, z});
  };
  EXPECT_TRUE(between(60.0f, crown));
  EXPECT_FALSE(between(60.0f, crown + 6.0f)) << "over the crown";
  EXPECT_FALSE(between(80.0f, g + 1.0f)) << "under 2 m tall";
  EXPECT_FALSE(replay_director::trees_between(grid, w, Vec3{60, crown, 58.5f}, Vec3{60, crown, 60})) << "under 2 m";
  EXPECT_TRUE(replay_director::camera_spot_clear(w, grid, Vec3{60, g + 20, 60}));
  EXPECT_FALSE(replay_director::camera_spot_clear(w, grid, Vec3{64, crown, 60}));

  w.trees.trees[tall].fallen = 1;
  w.trees.trees[tall].standing = 0.2f;
  EXPECT_FALSE(between(60.0f, crown)) << "felled";
  EXPECT_FALSE(replay_director::camera_spot_clear(w, grid, Vec3{64, crown, 60})) << "its old crown box";

  // The felled part, lying along +x from the stump, still hides what lies behind its crown.
  TreePiece piece;
  piece.tree = static_cast<std::uint32_t>(tall);
  piece.lo = 0.2f;
  piece.hi = 1.0f;
  piece.position = Vec3{60.0f, g, 60.0f};
  piece.rotation = glm::angleAxis(-1.5707964f, Vec3{0, 0, 1});
  w.trees.falling.push_back(piece);
  EXPECT_TRUE(replay_director::trees_between(grid, w, Vec3{67.7f, g + 10, 60}, Vec3{67.7f, g - 5, 60}));
  EXPECT_FALSE(replay_director::trees_between(grid, w, Vec3{60, g + 10, 60}, Vec3{60, g - 5, 60}));
}

TEST(Visibility, FrameRaysSeeSkyGroundAndBuildings) {
  World w = town();
  const float g = ground(w, 60.0f, 60.0f);
  EXPECT_EQ(replay_director::open_rays(w, Vec3{60, g + 3, 60}, Vec3{64, g - 2, 60}, 0.8f, 16.0f / 9.0f, 300.0f), 0);
  EXPECT_EQ(replay_director::open_rays(w, Vec3{60, g + 3, 60}, Vec3{40, g + 23, 40}, 0.8f, 16.0f / 9.0f, 300.0f), 9);
  EXPECT_EQ(replay_director::open_rays(w, Vec3{60, g + 3, 60}, Vec3{60.5f, g + 3, 60}, 0.8f, 1.0f, 300.0f), 0);

  const replay_director::ForegroundHits wall =
      replay_director::foreground_hits(w, Vec3{90, g + 5, 107}, Vec3{100, g + 5, 107}, 0.8f, 16.0f / 9.0f, 30.0f);
  int building = 0;
  for (const replay_director::ForegroundHit& h : wall) {
    EXPECT_TRUE(h.id == 0 || h.id == replay_director::kHitGround) << h.id;
    building += h.id == 0 ? 1 : 0;
  }
  EXPECT_GE(building, 2);
  add_box(w, Vec3{50.0f, g + 5.0f, 60.0f}, 4.0f, 1);
  const replay_director::ForegroundHits body =
      replay_director::foreground_hits(w, Vec3{60, g + 5, 60}, Vec3{50, g + 5, 60}, 0.5f, 1.0f, 30.0f);
  ASSERT_EQ(body.size(), 9u);
  for (const replay_director::ForegroundHit& h : body) {
    EXPECT_EQ(h.id, replay_director::kHitBody);
    EXPECT_NEAR(h.distance, 6.0f, 0.5f);
  }
  EXPECT_TRUE(replay_director::foreground_hits(w, Vec3{60, g + 5, 60}, Vec3{60.5f, g + 5, 60}, 0.5f, 1.0f, 30.0f).empty());
}

// Every tree test through the grid answers as a scan over all trees does, on maps with woods
// and with a city.
TEST(Visibility, TheTreeGridAnswersAsAScanOfEveryTree) {
  for (const Map map : {Map::Valley, Map::City}) {
    const World& w = built(map);
    const std::vector<TreeRecord>& trees = w.trees.trees;
    ASSERT_GT(trees.size(), 20u);
    const TreeGrid grid = replay_director::tree_grid(w);
    std::mt19937 rng(17);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0;
    for (int q = 0; q < 4000; ++q) {
      const TreeRecord& near = trees[rng() % trees.size()];
      const float reach = near.crown + 5.0f;
      const Vec3 p = q % 4 == 0 ? Vec3{unit(rng) * 520 - 260, unit(rng) * 40, unit(rng) * 520 - 260}
                                : Vec3{near.x + (unit(rng) * 2 - 1) * reach, near.y + unit(rng) * (near.height + 6) - 3,
                                       near.z + (unit(rng) * 2 - 1) * reach};
      const float margin = unit(rng) * 4.0f;
      const auto within = [&](const TreeRecord& t) {
        return std::hypot(p.x - t.x, p.z - t.z) < t.crown + margin && p.y < t.y + t.height;
      };
      bool scan = false;
      for (const TreeRecord& t : trees) scan = scan || within(t);
      const bool found = replay_director::any_tree_near(grid, w, p.x, p.z, margin,
                                                        [&](std::uint32_t, const TreeRecord& t) { return within(t); });
      ASSERT_EQ(found, scan) << "map " << static_cast<int>(map) << " at " << p.x << ", " << p.y << ", " << p.z;

      bool box = false;
      for (const TreeRecord& t : trees)
        box = box || (std::hypot(p.x - t.x, p.z - t.z) < t.crown + 2.0f && p.y > t.y + 0.3f * t.height - 2.0f &&
                      p.y < t.y + t.height + 2.0f);
      ASSERT_EQ(replay_director::in_tree_crown_box(grid, w, p), box);
      hits += scan ? 1 : 0;
    }
    EXPECT_GT(hits, 200) << "the queries met trees";
  }
}

TEST(LiftPoints, StructuralMomentsAtTheHeightTheyStand) {
  const World w = town();
  const auto moment = [](std::uint64_t tick, HighlightKind kind, Vec3 at) {
    HighlightMoment m;
    m.tick = tick;
    m.kind = kind;
    m.position = at;
    return m;
  };
  const std::vector<HighlightMoment> moments{
      moment(10, HighlightKind::Kill, {1, 2, 3}),          moment(20, HighlightKind::Topple, {5, 2, 5}),
      moment(30, HighlightKind::Topple, {6, 3, 6}),        moment(40, HighlightKind::CraneDrop, {7, 1, 7}),
      moment(50, HighlightKind::Felled, {8, 2, 8}),        moment(60, HighlightKind::Collapse, {104, 2, 115}),
      moment(70, HighlightKind::Collapse, {60, 2, 60}),
  };
  const std::vector<replay_director::LiftPoint> expected{
      {20, 5, 11, 5}, {30, 6, 12, 6},  {40, 7, 10, 7},
      {50, 8, 32, 8}, {60, 104, test::storeys(100.0f, 100.0f, 13.6f, 13.6f, 3).max.y, 115}, {70, 60, 16, 60}};
  EXPECT_EQ(replay_director::lift_points(moments, w), expected);
  EXPECT_TRUE(replay_director::lift_points(std::vector{moments[0]}, w).empty());
  EXPECT_EQ(replay_director::lift_points(std::vector{moments[5]}, bare()),
            (std::vector<replay_director::LiftPoint>{{60, 104, 16, 115}}))
      << "no city";

  EXPECT_EQ(nearest_building(w, Vec3{104, 0, 115}).index, 0u);
  EXPECT_TRUE(nearest_building(w, Vec3{104, 0, 115}).near);
  EXPECT_FALSE(nearest_building(w, Vec3{104, 0, 121}).near);
  EXPECT_EQ(nearest_building(w, Vec3{140, 0, 103}).index, 1u);
  EXPECT_FALSE(nearest_building(bare(), Vec3{104, 0, 115}).index);
}

TEST(ReelCamera, TheRigLiftsItsEyeOutOfBuildingsOrWalksItOut) {
  World w = town();
  const float g = ground(w, 133.0f, 103.0f);
  // In the one-storey building: the first half-metre lift that clears it.
  CameraRig low;
  low.eye = Vec3{133.4f, g + 2.5f, 103.4f};
  low.target = Vec3{133.4f, g + 2.5f, 140.0f};
  low.keep_clear(w);
  EXPECT_EQ(low.eye.x, 133.4f);
  EXPECT_TRUE(spot_clear(w, low.eye, 0.5f));
  EXPECT_FALSE(spot_clear(w, low.eye - Vec3{0, 0.5f, 0}, 0.5f));
  const float lift = low.eye.y - (g + 2.5f);
  EXPECT_GT(lift, 0.0f);
  EXPECT_NEAR(std::remainder(lift, 0.5f), 0.0f, 1e-5f);

  // In the three-storey one, 6 m does not clear it: toward the target through the wall.
  DroneCamera drone;
  w.camera_pos = Vec3{106.0f, g + 3.0f, 106.0f};
  w.camera_target = Vec3{106.0f, g + 3.0f, 80.0f};
  ShotFrame f;
  drone.update(w, ShotContext{}, f);
  EXPECT_TRUE(spot_clear(w, drone.eye(), 0.5f));
  EXPECT_EQ(drone.eye().x, 106.0f);
  EXPECT_LT(drone.eye().z, 100.0f);
}

}  // namespace
}  // namespace kor::replay
