// The cameras' view queries allocate nothing once warm: counted with this binary's own
// allocation functions over every query on the city map, smoke, trees and all.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/replay/shot_geometry.h"
#include "app/replay/visibility.h"
#include "sim/core/world.h"
#include "support/counted_allocation.h"

using kor::test::g_allocations;
using kor::test::g_counting;

namespace kor::replay {
namespace {

// The same queries run twice on the same inputs. The first pass lets reused storage grow to the
// size it needs, so whatever the second pass allocates is a cost of each call.
TEST(ShotGeometryAllocations, NoQueryAllocatesOnceWarm) {
  auto made = World::create(Map::City, false);
  ASSERT_TRUE(made.has_value());
  World stepped = std::move(*made);
  stepped.step(TickInput{}, 0.0f);  // as a replay world has: its physics queries go through the engine
  const World& w = stepped;
  // Built before counting starts, so the grid's own storage is not part of the result.
  const replay_director::TreeGrid grid = replay_director::tree_grid(w);
  const City& c = *w.terrain.city;
  const Vec3 subject{c.streets_x[c.streets_x.size() / 2], 4.0f, c.streets_z[c.streets_z.size() / 2]};
  std::vector<SmokePuff> smoke;
  for (int i = 0; i < 8; ++i)
    smoke.push_back({subject.x + static_cast<float>(i), 5.0f, subject.z, 2.5f, 0.4f, 0.1f});
  ASSERT_FALSE(w.trees.trees.empty());
  const TreeRecord& tree = w.trees.trees.front();

  // The answers are summed so that the calls have a used result and the test can tell that some
  // query found something.
  const auto every_query = [&] {
    int n = 0;
    for (int i = 0; i < 60; ++i) {
      // Sixty eyes circle the subject in steps of 0.7 radians, 8 to 44 away and 2 to 17 above it.
      // For i = 7 the distance is 8 + 2 * 9 = 26 and the height 2 + 3 * 5 = 17.
      const float b = static_cast<float>(i) * 0.7f, d = 8.0f + static_cast<float>(i % 5) * 9.0f;
      const Vec3 eye = subject + Vec3{d * std::cos(b), 2.0f + static_cast<float>(i % 4) * 5.0f, d * std::sin(b)};
      n += smoke_opacity(smoke, eye, subject) > 0.5f;
      n += sight_clear(w, eye, subject, std::nullopt, 2.5f);
      n += side_blockage_near(w, eye, subject, 0u) > 0.2f;
      n += mech_in_line(w.player(), eye, subject);
      n += eye_clear(w, grid, eye, subject, std::nullopt, 3.0f, 0);
      n += nearest_clear_spot(w, eye, subject, 0.5f).has_value();
      n += placement_ok(w, eye, subject, std::nullopt, [] { return 0.0f; });
      n += nearest_building(w, eye).near;
      n += replay_director::occluder(w, grid, smoke, eye, subject, std::nullopt).has_value();
      n += replay_director::camera_spot_clear(w, grid, eye);
      n += replay_director::open_rays(w, eye, subject, 0.7f, 16.0f / 9.0f, 300.0f);
      n += static_cast<int>(replay_director::foreground_hits(w, eye, subject, 0.7f, 0.5625f, 20.0f).size());
      n += replay_director::mechs_between(w.mechs, eye, subject);
      // This line does not move with the eye: it passes over the first tree's position, so a tree
      // is near it in each round.
      n += replay_director::trees_between(grid, w, Vec3{tree.x - 20, tree.y + 5, tree.z}, Vec3{tree.x + 20, tree.y + 5, tree.z});
    }
    return n;
  };
  every_query();  // builds the physics engine and sizes the city's reused lists
  g_allocations = 0;
  g_counting = true;
  const int answers = every_query();
  // Switched off before the expectations, whose own allocations must not be counted.
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
  EXPECT_GT(answers, 0);
}

}  // namespace
}  // namespace kor::replay
