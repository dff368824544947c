#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "sim/city/city.h"
#include "sim/common/num.h"
#include "sim/common/rng.h"
#include "sim/fixtures/world_cache.h"

namespace kor {
namespace {

constexpr std::uint64_t kUnlimited = std::numeric_limits<std::uint64_t>::max();

City open_ground(std::vector<glm::vec2> pads, std::vector<CityBox> boxes = {}) {
  City c;
  c.pads = std::move(pads);
  c.boxes = std::move(boxes);
  city::rebuild_grid(c);
  return c;
}

CityBox standing(float x0, float z0, float x1, float z1) { return {{x0, 1.5f, z0}, {x1, 20.0f, z1}, -1}; }

NavGraph solved(const City& c, float clearance, int* calls = nullptr) {
  NavBuild b = city::build_nav_graph(c, clearance);
  int n = 1;
  while (!city::nav_solve_step(b, c, kUnlimited)) ++n;
  if (calls) *calls = n;
  return b.graph;
}

TEST(CityNav, NodesOfStreetsPlotsAndPads) {
  City c;
  c.streets_x = {-235.0f, 234.9f, 235.0f};
  c.streets_z = {0.0f, 234.9f};
  c.blocks = {{0, 0, 40, 40, 0}};
  c.plots = {{0, 15, 40, 25, 0}, {15, 0, 18, 15, 1}};  // a lane across the block, an alley off it
  c.pads = {{100, 100}, {-100, 100}};
  c.boxes = {standing(-105, 95, -101.2f, 105)};  // 1.2 m from the second pad
  city::rebuild_grid(c);
  const std::vector<glm::vec2> coarse = {{234.9f, 0}, {234.9f, 234.9f}, {20, 20}, {-10, 20}, {50, 20}, {100, 100}};
  EXPECT_EQ(city::build_nav_graph(c, 3.6f).graph.nodes, coarse);
  const std::vector<glm::vec2> fine = {{234.9f, 0}, {234.9f, 234.9f}, {20, 20}, {16.5f, 15}, {-10, 20}, {50, 20},
                                       {16.5f, 7.5f}, {16.5f, -10}, {100, 100}, {-100, 100}};
  const NavBuild f = city::build_nav_graph(c, 1.1f);
  EXPECT_EQ(f.graph.nodes, fine);
  EXPECT_EQ(f.graph.dist.size(), fine.size() * fine.size());
  EXPECT_EQ(f.graph.next.size(), fine.size() * fine.size());
  EXPECT_EQ(f.clearance, 1.1f);
  EXPECT_EQ(city::build_nav_graph(c, 3.59f).graph.size(), 9u);  // alleys below 3.6, but not the pad near the box
}

TEST(CityNav, SolveCallsAndEdgeLength) {
  int calls = 0;
  EXPECT_EQ(solved(open_ground({}), 3.6f, &calls).size(), 0u);
  EXPECT_EQ(calls, 1);
  // 81 m apart: no direct edge, but a path through the middle.
  const NavGraph far = solved(open_ground({{0, 0}, {81, 0}}), 3.6f, &calls);
  EXPECT_EQ(calls, 2);
  EXPECT_TRUE(std::isinf(far.dist[1]));
  EXPECT_EQ(far.next[1], kNoNode);
  EXPECT_EQ(far.dist[0], 0.0f);
  EXPECT_EQ(far.next[3], 1);
  const NavGraph via = solved(open_ground({{0, 0}, {81, 0}, {40.5f, 0}}), 3.6f);
  EXPECT_EQ(via.dist[0 * 3 + 1], 81.0f);
  EXPECT_EQ(via.next[0 * 3 + 1], 2);
  EXPECT_EQ(via.next[1 * 3 + 0], 2);
}

TEST(CityNav, EqualPathsKeepTheFirstFound) {
  // A square around a pillar: both ways round are 20 m; pivot 1 is met before pivot 2.
  const City c = open_ground({{0, 0}, {10, 0}, {0, 10}, {10, 10}}, {standing(4, 4, 6, 6)});
  const NavGraph g = solved(c, 0.5f);
  ASSERT_EQ(g.size(), 4u);
  EXPECT_EQ(g.dist[0 * 4 + 3], 20.0f);
  EXPECT_EQ(g.next[0 * 4 + 3], 1);
  EXPECT_EQ(g.next[3 * 4 + 0], 1);
  EXPECT_EQ(g.next[1 * 4 + 2], 0);
  EXPECT_EQ(g.next[2 * 4 + 1], 0);
}

TEST(CityNav, BudgetedSolveMatchesTheWholeSolve) {
  std::vector<glm::vec2> pads;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 15; ++j) pads.push_back({-200.0f + 20.0f * i, -140.0f + 20.0f * j});
  // Two walls between the grid lines, 9 m from the nearest nodes.
  const City c = open_ground(pads, {standing(-51, -100, -49, 100), standing(69, -150, 71, 60)});
  NavBuild b = city::build_nav_graph(c, 3.6f);
  ASSERT_EQ(b.graph.size(), 300u);
  EXPECT_FALSE(city::nav_solve_step(b, c, 0));
  EXPECT_EQ(b.edge_row, 0u);
  // An allowance of 400 pair units: row 0 costs 300, row 1 (299) is begun and finished.
  EXPECT_FALSE(city::nav_solve_step(b, c, 1));
  EXPECT_EQ(b.edge_row, 2u);
  EXPECT_FALSE(city::nav_solve_step(b, c, 1));
  EXPECT_EQ(b.edge_row, 4u);
  while (b.edge_row < b.graph.size()) EXPECT_FALSE(city::nav_solve_step(b, c, 24));
  int pivot_calls = 1;
  while (!city::nav_solve_step(b, c, 24)) ++pivot_calls;
  EXPECT_EQ(pivot_calls, 13);  // 300 pivots, 24 a call
  const NavGraph whole = solved(c, 3.6f);
  EXPECT_EQ(b.graph.dist, whole.dist);
  EXPECT_EQ(b.graph.next, whole.next);
}

// The pivots relaxed one entry at a time over the whole table, as the solve must: strictly
// shorter only, and the hop towards the pivot with it. Rows of 300, 301, 303, 304 and 305 (eights,
// then a four or not and none to three more one at a time) and many paths of equal length; and a
// yard cut in two by a wall from edge to edge, whose halves never reach each other. Eight lanes
// at a time where the processor has them, and four.
TEST(CityNav, SolveMatchesThePlainRelaxation) {
  for (const auto& [extra, split] :
       {std::pair{0, false}, {1, false}, {3, false}, {4, false}, {5, false}, {1, true}, {4, true}}) {
    std::vector<glm::vec2> pads;
    for (int i = 0; i < 20; ++i)
      for (int j = 0; j < 15; ++j) pads.push_back({-200.0f + 20.0f * i, -140.0f + 20.0f * j});
    for (int k = 0; k < extra; ++k) pads.push_back({-190.0f + 20.0f * k, -130.0f});
    const City c = open_ground(pads, {standing(-51, -100, -49, 100), standing(69, split ? -240 : -150, 71, split ? 240 : 60)});
    NavBuild b = city::build_nav_graph(c, 3.6f);
    EXPECT_FALSE(city::nav_solve_step(b, c, kUnlimited));  // the direct edges only
    ASSERT_EQ(b.edge_row, b.graph.size());
    ASSERT_EQ(b.graph.size(), 300u + static_cast<std::size_t>(extra));
    NavGraph plain = b.graph;
    const std::size_t n = plain.size();
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t r = 0; r < n; ++r) {
        const float d = plain.dist[r * n + k];
        if (std::isinf(d)) continue;
        const std::uint16_t first = plain.next[r * n + k];
        for (std::size_t col = 0; col < n; ++col) {
          const float alt = plain.dist[k * n + col] + d;
          if (plain.dist[r * n + col] > alt) {
            plain.dist[r * n + col] = alt;
            plain.next[r * n + col] = first;
          }
        }
      }
    for (const bool eight : {true, false}) {
      SCOPED_TRACE(city::relax_eight_lanes(eight) ? "eight lanes" : "four lanes");
      NavBuild solve = b;
      while (!city::nav_solve_step(solve, c, 24)) {
      }
      EXPECT_EQ(solve.graph.dist, plain.dist) << extra << split;
      EXPECT_EQ(solve.graph.next, plain.next) << extra << split;
    }
    city::relax_eight_lanes(true);
    if (split) {
      EXPECT_TRUE(std::isinf(plain.dist[299]));  // from the first pad to the last
    }
  }
}

// A restart whose yard leaves every direct edge as it was publishes the graph a fresh solve
// makes, in as many ticks, without running the pivots again; one that changes an edge, or a
// fine graph never published, is solved anew.
TEST(CityNav, ARestartOverTheSameEdgesPublishesTheSameGraphInTheSameTick) {
  std::vector<glm::vec2> pads;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 15; ++j) pads.push_back({-200.0f + 20.0f * i, -140.0f + 20.0f * j});
  City c = open_ground(pads, {standing(-51, -100, -49, 100), standing(69, -150, 71, 60)});
  struct Run {
    int ticks = 0;
    bool known = false;  // the pivots' answer was known
  };
  const auto publish = [](City& c) {
    Run run;
    while (c.nav_pending) {
      run.known = run.known || c.nav_pending->answer != nullptr;
      city::nav_tick(c);
      ++run.ticks;
    }
    return run;
  };
  const auto expect_fresh = [](const City& c) {
    const NavGraph fresh = solved(c, 3.6f);
    EXPECT_EQ(c.nav->nodes, fresh.nodes);
    EXPECT_EQ(c.nav->dist, fresh.dist);
    EXPECT_EQ(c.nav->next, fresh.next);
  };
  city::restart_nav(c);
  const Run first = publish(c);
  EXPECT_FALSE(first.known);
  expect_fresh(c);
  const std::shared_ptr<const NavGraph> before = c.nav;

  // A box too high to stand in anyone's way.
  c.boxes.push_back({{0, 9, 0}, {4, 12, 4}, -1});
  city::rebuild_grid(c);
  city::restart_nav(c);
  const Run same = publish(c);
  EXPECT_TRUE(same.known);
  EXPECT_EQ(same.ticks, first.ticks);
  EXPECT_NE(c.nav, before);
  expect_fresh(c);

  // Dropped half way through its pivots, then begun again: still the same answer.
  city::restart_nav(c);
  for (int t = 0; t < first.ticks - 3; ++t) city::nav_tick(c);
  ASSERT_TRUE(c.nav_pending);
  EXPECT_EQ(c.nav_pending->answer, c.nav_solved.graph);
  city::restart_nav(c);
  EXPECT_TRUE(publish(c).known);
  expect_fresh(c);

  // A wall across the lines between two pads.
  c.boxes.push_back(standing(-171, -100, -169, 100));
  city::rebuild_grid(c);
  city::restart_nav(c);
  const Run changed = publish(c);
  EXPECT_FALSE(changed.known);
  EXPECT_EQ(changed.ticks, first.ticks);
  expect_fresh(c);

  // The fine graph keeps its own record.
  city::ensure_fine_nav(c);
  ASSERT_TRUE(c.fine_pending);
  while (c.fine_pending) {
    EXPECT_EQ(c.fine_pending->answer, nullptr);
    city::nav_tick(c);
  }
  const NavGraph fine = solved(c, 1.1f);
  EXPECT_EQ(c.fine_nav->dist, fine.dist);
  EXPECT_EQ(c.fine_nav->next, fine.next);
}

// A solve after a yard change asks again only the edges the boxes added or removed could change:
// its tables match those of a twin city solving every edge plainly, through walls put up, taken
// down and moved, boxes standing in nobody's way, a waypoint lost by the nodes' shift, the pads
// listed the other way round, more changed boxes than are worth it, and boxes that change while
// the edges are being found (whose edges are then no record for the next solve).
TEST(CityNav, ARestartReusesTheEdgesItCanAndFindsThePlainTables) {
  std::vector<glm::vec2> pads;
  for (int i = 0; i < 20; ++i)
    for (int j = 0; j < 15; ++j) pads.push_back({-200.0f + 20.0f * i, -140.0f + 20.0f * j});
  City c = open_ground(pads, {standing(-51, -100, -49, 100), standing(69, -150, 71, 60)});
  City plain = c;
  enum class Reuse { None, Some };
  // Both cities through the same change; the first reuses what it can, the twin nothing.
  using Change = std::function<void(City&)>;
  const auto step = [&](const Change& change, Reuse want, int change_after_ticks = -1, const Change& late = {}) {
    for (City* x : {&c, &plain}) {
      change(*x);
      city::rebuild_grid(*x);
      city::restart_nav(*x);
    }
    plain.nav_pending->reuse.prior = nullptr;
    int ticks = 0;
    while (c.nav_pending || plain.nav_pending) {
      if (ticks == change_after_ticks)
        for (City* x : {&c, &plain}) {
          late(*x);
          city::rebuild_grid(*x);
        }
      city::nav_tick(c);
      city::nav_tick(plain);
      ++ticks;
      if (ticks == 1) {
        ASSERT_TRUE(c.nav_pending);
        EXPECT_EQ(c.nav_pending->reuse.usable, want == Reuse::Some);
        EXPECT_FALSE(plain.nav_pending->reuse.usable);
      }
      ASSERT_EQ(c.nav_pending.has_value(), plain.nav_pending.has_value()) << ticks;
    }
    EXPECT_EQ(c.nav->nodes, plain.nav->nodes);
    EXPECT_EQ(c.nav->dist, plain.nav->dist);
    EXPECT_EQ(c.nav->next, plain.nav->next);
    ASSERT_TRUE(c.nav_solved.edges && plain.nav_solved.edges);
    EXPECT_EQ(c.nav_solved.edges->dist, plain.nav_solved.edges->dist);
  };
  const auto none = [](City&) {};
  step(none, Reuse::None);  // nothing found before
  step([](City& x) { x.boxes.push_back(standing(-171, -100, -169, 100)); }, Reuse::Some);
  step([](City& x) { x.boxes.erase(x.boxes.begin()); }, Reuse::Some);
  step([](City& x) {
    x.boxes.pop_back();
    x.boxes.push_back(standing(-131, -60, -129, 140));
    x.boxes.push_back({{0, 9, 0}, {4, 12, 4}, -1});  // too high to be in the way
  }, Reuse::Some);
  step([](City& x) { x.boxes.push_back(standing(-21, -1, -19, 1)); }, Reuse::Some);  // on a pad: the nodes shift
  const std::shared_ptr<const NavEdgeMemo> before_reversal = c.nav_edges;
  step([](City& x) { std::reverse(x.pads.begin(), x.pads.end()); }, Reuse::Some);
  EXPECT_NE(c.nav_edges, before_reversal);
  step([](City& x) {
    for (int k = 0; k < 60; ++k) x.boxes.push_back(standing(-195.0f + 6.0f * k, 3, -194.5f + 6.0f * k, 4));
  }, Reuse::None);
  // A wall put up while the rows are entered: the solve goes on plainly, and leaves the record
  // as it was.
  const std::shared_ptr<const NavEdgeMemo> before_late = c.nav_edges;
  step([](City& x) { x.boxes.pop_back(); }, Reuse::Some, 2,
       [](City& x) { x.boxes.push_back(standing(-11, -140, -9, 140)); });
  EXPECT_EQ(c.nav_edges, before_late);
  step(none, Reuse::Some);
}

TEST(CityNav, ReachableWaypointsAreNearTheWalkerClearFromTheStartAndMeasuredToTheGoal) {
  const City c = open_ground({}, {standing(0, 0, 10, 10)});
  const glm::vec2 walker{0, -20}, start{-20, 5}, goal{40, 5};
  const std::vector<glm::vec2> nodes = {
      {30, 5},    // behind the box from the start
      {-20, 30},  // clear
      {0, 65},    // exactly 85 m from the walker
      {0, 64},    // 84 m
      {5, 20},    // the box lies between it and the walker, not the start
  };
  const std::vector<city::Reachable> got = city::reachable_waypoints(nodes, walker, start, goal, c, 1.0f);
  const std::vector<std::pair<std::uint64_t, float>> want = {
      {1, 65.0f}, {3, std::sqrt(5081.0f)}, {4, std::sqrt(1450.0f)}};
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].node, want[i].first) << i;
    EXPECT_FLOAT_EQ(got[i].distance, want[i].second) << i;
  }
  EXPECT_TRUE(city::reachable_waypoints({}, walker, start, goal, c, 1.0f).empty());
  // The list proved as asked: every node in reach is a candidate, measured to the goal, and
  // only those asked are tested.
  city::ReachableWaypoints lazy;
  city::reachable_waypoints(nodes, walker, start, goal, c, 1.0f, lazy);
  const std::vector<std::pair<std::uint64_t, bool>> in_reach = {{0, false}, {1, true}, {3, true}, {4, true}};
  ASSERT_EQ(lazy.candidates().size(), in_reach.size());
  for (std::size_t k = 0; k < in_reach.size(); ++k) {
    EXPECT_EQ(lazy.candidates()[k].node, in_reach[k].first);
    EXPECT_FLOAT_EQ(lazy.candidates()[k].distance, glm::length(nodes[in_reach[k].first] - goal));
    EXPECT_FALSE(lazy.blocked(k) || lazy.known_clear(k)) << k;
  }
  EXPECT_FALSE(lazy.clear(0));
  EXPECT_TRUE(lazy.blocked(0));
  EXPECT_FALSE(lazy.blocked(2) || lazy.known_clear(2));
  EXPECT_EQ(lazy.list().size(), want.size());
  EXPECT_TRUE(lazy.known_clear(2));
  // Far from the start the box grows square by the clearance: 4.5 m takes the node whose line
  // passes 6 m from the box's corner.
  const std::vector<city::Reachable> wide = city::reachable_waypoints(nodes, walker, start, goal, c, 4.5f);
  ASSERT_EQ(wide.size(), 2u);
  EXPECT_EQ(wide[0].node, 1u);
  EXPECT_EQ(wide[1].node, 3u);
}

// The first node near the anchor with a clear line from the start, measured to a third point.
TEST(CityNav, TheFirstReachableWaypoint) {
  const City c = open_ground({}, {standing(0, 0, 10, 10)});
  const glm::vec2 anchor{0, -20}, start{-20, 5}, measure{40, 5};
  struct Case {
    const char* name;
    std::vector<glm::vec2> nodes;
    float margin;
    std::optional<std::pair<std::uint64_t, float>> want;
  };
  const Case cases[] = {
      {"the box hides the first, the second is taken", {{30, 5}, {-20, 30}, {0, 64}}, 1.0f, {{1, 65.0f}}},
      {"exactly 85 m from the anchor is not near", {{0, 65}, {0, 64}}, 1.0f, {{1, std::sqrt(5081.0f)}}},
      {"near the anchor, the box lies only between it and the node", {{5, 20}}, 1.0f, {{0, std::sqrt(1450.0f)}}},
      {"a wider margin closes that line", {{30, 5}, {5, 20}}, 4.5f, std::nullopt},
      {"nothing reachable", {{30, 5}, {0, 90}}, 1.0f, std::nullopt},
      {"no nodes", {}, 1.0f, std::nullopt},
  };
  for (const Case& k : cases) {
    const std::optional<city::Reachable> got = city::first_reachable(k.nodes, anchor, start, measure, c, k.margin);
    ASSERT_EQ(got.has_value(), k.want.has_value()) << k.name;
    if (!got) continue;
    EXPECT_EQ(got->node, k.want->first) << k.name;
    EXPECT_FLOAT_EQ(got->distance, k.want->second) << k.name;
    // The first of the full list of reachable waypoints.
    const std::vector<city::Reachable> all = city::reachable_waypoints(k.nodes, anchor, start, measure, c, k.margin);
    ASSERT_FALSE(all.empty()) << k.name;
    EXPECT_EQ(all.front().node, got->node) << k.name;
  }
}

TEST(CityNav, GroundTests) {
  const City c = open_ground({}, {standing(0, 0, 10, 10), {{20, 8.0f, 0}, {30, 20, 10}, -1}});
  EXPECT_FALSE(city::segment_open(c, {-5, 11}, {15, 11}, 1.0f));  // touching the grown edge counts
  EXPECT_TRUE(city::segment_open(c, {-5, 11.01f}, {15, 11.01f}, 1.0f));
  EXPECT_TRUE(city::segment_open(c, {15, 5}, {35, 5}, 1.0f));  // a raised box is no obstacle
  EXPECT_FALSE(city::segment_open(c, {-5, 5}, {-5, 5}, 5.0f));
  // Near a corner the exact distance counts, not the square grown footprint.
  EXPECT_FALSE(city::segment_open(c, {10.8f, 10.8f}, {20, 10.8f}, 1.0f));
  EXPECT_TRUE(city::segment_clear(c, {10.8f, 10.8f}, {20, 10.8f}, 1.0f));
  EXPECT_FALSE(city::segment_clear(c, {10.8f, 10.8f}, {20, 10.8f}, 1.2f));
  EXPECT_FALSE(city::segment_clear(c, {10.5f, 5}, {10.5f, 5}, 1.0f));
  EXPECT_FALSE(city::segment_clear(c, {-5, 20}, {5, -20}, 1.0f));  // a far start: the grown box is crossed
  EXPECT_EQ(city::free_radius(c, {13, 5}, 5.0f), 3.0f);
  EXPECT_EQ(city::free_radius(c, {13, 5}, 2.0f), 2.0f);
  EXPECT_EQ(city::free_radius(c, {5, 5}, 2.0f), 0.0f);
}

// The segment tests as plain loops over every box, one float operation at a time.
namespace plain {

struct Slab {
  float enter, exit;
};

Slab slab(float a, float b, float lo, float hi) {
  const float d = b - a;
  if (d == 0.0f) {
    if (lo <= a && a <= hi) return {-INFINITY, INFINITY};
    return {INFINITY, -INFINITY};
  }
  const float t1 = (lo - a) / d, t2 = (hi - a) / d;
  return {std::min(t1, t2), std::max(t1, t2)};
}

bool crosses(const CityBox& b, glm::vec2 a, glm::vec2 e, float g) {
  const Slab sx = slab(a.x, e.x, b.min.x - g, b.max.x + g);
  const Slab sz = slab(a.y, e.y, b.min.z - g, b.max.z + g);
  return std::max(0.0f, std::max(sx.enter, sz.enter)) <= std::min(1.0f, std::min(sx.exit, sz.exit));
}

float point_distance(const CityBox& b, glm::vec2 p) {
  const float dx = p.x - std::min(std::max(p.x, b.min.x), b.max.x);
  const float dz = p.y - std::min(std::max(p.y, b.min.z), b.max.z);
  return std::sqrt(dx * dx + dz * dz);
}

float segment_distance(const CityBox& b, glm::vec2 a, glm::vec2 e) {
  if (crosses(b, a, e, 0.0f)) return 0.0f;
  const glm::vec2 d = e - a;
  const float len2 = d.x * d.x + d.y * d.y;
  float best = point_distance(b, a);
  if (len2 < 1e-8f) return best;
  best = std::min(best, point_distance(b, e));
  const glm::vec2 corners[4] = {{b.min.x, b.min.z}, {b.max.x, b.min.z}, {b.min.x, b.max.z}, {b.max.x, b.max.z}};
  for (glm::vec2 k : corners) {
    const float t = std::clamp(((k.x - a.x) * d.x + (k.y - a.y) * d.y) / len2, 0.0f, 1.0f);
    const glm::vec2 q = a + d * t;
    best = std::min(best, std::sqrt((k.x - q.x) * (k.x - q.x) + (k.y - q.y) * (k.y - q.y)));
  }
  return best;
}

bool open(const City& c, glm::vec2 a, glm::vec2 b, float g) {
  return std::none_of(c.boxes.begin(), c.boxes.end(),
                      [&](const CityBox& box) { return box.standing() && crosses(box, a, b, g); });
}

bool clear(const City& c, glm::vec2 a, glm::vec2 b, float g) {
  return std::none_of(c.boxes.begin(), c.boxes.end(), [&](const CityBox& box) {
    if (!box.standing()) return false;
    const bool near_a = box.min.x - g < a.x && a.x < box.max.x + g && box.min.z - g < a.y && a.y < box.max.z + g;
    return near_a ? segment_distance(box, a, b) < g : crosses(box, a, b, g);
  });
}

using city::Reachable;

// route_target with every waypoint scanned one by one, those in reach tested, and every pair of
// them weighed.
// `boxed_in` counts the ends with no waypoint in clear sight.
glm::vec2 route(const City& c, const NavGraph& g, glm::vec2 from, glm::vec2 goal, float clearance, int& boxed_in) {
  if (city::segment_open(c, from, goal, clearance)) return goal;
  auto margin_at = [&](glm::vec2 p) {
    const float free = city::free_radius(c, p, clearance) - 0.05f;
    return std::max(0.3f, free < clearance ? free : clearance);
  };
  auto length_of = [](glm::vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); };
  auto candidates = [&](glm::vec2 p, float m) {
    // The waypoints less than 85 m away, in node order, that a segment reaches clear.
    std::vector<Reachable> out;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
      const glm::vec2 d = g.nodes[i] - p;
      const float d2 = d.x * d.x + d.y * d.y;
      if (d2 < 85.0f * 85.0f && city::segment_clear(c, p, g.nodes[i], m)) out.push_back({i, std::sqrt(d2)});
    }
    if (!out.empty()) return out;
    ++boxed_in;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) out.push_back({i, length_of(g.nodes[i] - p)});
    std::stable_sort(out.begin(), out.end(), [](const Reachable& a, const Reachable& b) {
      return total_less(a.distance, b.distance);
    });
    if (out.size() > 3) out.resize(3);
    return out;
  };
  const float m_from = margin_at(from), m_goal = margin_at(goal);
  const std::vector<Reachable> entries = candidates(from, m_from), exits = candidates(goal, m_goal);
  const std::size_t n = g.size();
  const Reachable* best_entry = nullptr;
  const Reachable* best_exit = nullptr;
  float best = 0.0f;
  for (const Reachable& en : entries)
    for (const Reachable& ex : exits) {
      const float total = (g.dist[en.node * n + ex.node] + en.distance) + ex.distance;
      if (std::isinf(total) || std::isnan(total)) continue;
      if (!best_entry || total < best) {
        best_entry = &en;
        best_exit = &ex;
        best = total;
      }
    }
  if (!best_entry) return goal;
  const std::size_t s = best_entry->node, e = best_exit->node;
  const glm::vec2 sp = g.nodes[s];
  const glm::vec2 t = s != e ? g.nodes[g.next[s * n + e]] : goal;
  const glm::vec2 leg = t - sp;
  const float leg_len = length_of(leg);
  if (leg_len > 0.001f) {
    const glm::vec2 fs = from - sp;
    const float u = std::clamp((fs.x * leg.x + fs.y * leg.y) / (leg_len * leg_len), 0.0f, 1.0f);
    if (length_of(from - (sp + leg * u)) < 3.0f) {
      if (length_of(t - from) < 85.0f && city::segment_clear(c, from, t, m_from)) return t;
      const glm::vec2 ahead = sp + leg / leg_len * std::min(u * leg_len + 8.0f, leg_len);
      if (city::segment_clear(c, from, ahead, std::min(0.6f * clearance, m_from))) return ahead;
    }
  }
  return sp;
}

}  // namespace plain

// The grid walk with four slab ends a division must answer as every box asked plainly does:
// random and axis-parallel segments, ends on grown edges and corners, points, raised boxes.
TEST(CityNav, SegmentTestsMatchThePlainLoopOverEveryBox) {
  Pcg32 rng = Pcg32::from_seed(5);
  auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
  std::vector<CityBox> boxes;
  for (int i = 0; i < 160; ++i) {
    const float x = in(-250, 240), z = in(-250, 240), y = i % 9 == 0 ? 9.0f : 1.5f;
    boxes.push_back({{x, y, z}, {x + in(0.5f, 14), 20.0f, z + in(0.5f, 14)}, -1});
  }
  const City c = open_ground({}, boxes);
  int blocked = 0, total = 0;
  for (int i = 0; i < 6000; ++i) {
    const float g = i % 5 == 0 ? 0.3f : in(0.3f, 3.6f);
    glm::vec2 a{in(-255, 255), in(-255, 255)};
    glm::vec2 b = a + glm::vec2{in(-90, 90), in(-90, 90)};
    const CityBox& near = boxes[static_cast<std::size_t>(i) % boxes.size()];
    switch (i % 6) {
      case 1: b.x = a.x; break;                                        // along z
      case 2: b.y = a.y; break;                                        // along x
      case 3: b = a; break;                                            // a point
      case 4: a = {near.max.x + g, in(near.min.z - g, near.max.z + g)}; break;  // on a grown edge
      case 5: b = {near.min.x - g, near.min.z - g}; break;             // to a grown corner
      default: break;
    }
    const bool open = city::segment_open(c, a, b, g), clear = city::segment_clear(c, a, b, g);
    ASSERT_EQ(open, plain::open(c, a, b, g)) << i;
    ASSERT_EQ(clear, plain::clear(c, a, b, g)) << i;
    blocked += open ? 0 : 1;
    ++total;
  }
  EXPECT_GT(blocked, total / 5);  // both answers well represented
  EXPECT_LT(blocked, total - total / 5);
  // Segments with one end a few steps of the float either side of a grown face, or a little
  // inside it, going away from the box or along it, either way round: a start strictly inside
  // is asked only of boxes the segment crosses.
  for (int i = 0; i < 8000; ++i) {
    const CityBox& near = boxes[static_cast<std::size_t>(i) % boxes.size()];
    const float g = i % 3 == 0 ? 0.3f : in(0.3f, 3.6f);
    const bool along_x = i % 2 == 0, high = i / 2 % 2 == 0;
    const float lo = along_x ? near.min.x : near.min.z, hi = along_x ? near.max.x : near.max.z;
    const float face = high ? hi + g : lo - g, out = high ? 1.0f : -1.0f;
    float at = i / 4 % 2 == 0 ? face : face - out * in(0.0f, 0.01f);
    for (int k = (i / 8) % 7 - 3; k != 0; k += k < 0 ? 1 : -1) at = std::nextafter(at, k < 0 ? -INFINITY : INFINITY);
    const float far = at + out * (i % 5 == 0 ? in(0.0f, 0.01f) : in(0.0f, 80.0f));
    const float side_lo = (along_x ? near.min.z : near.min.x) - g - 2.0f;
    const float side_hi = (along_x ? near.max.z : near.max.x) + g + 2.0f;
    const float s0 = in(side_lo, side_hi), s1 = i % 7 == 0 ? s0 : in(side_lo - 20.0f, side_hi + 20.0f);
    glm::vec2 a = along_x ? glm::vec2{at, s0} : glm::vec2{s0, at};
    glm::vec2 b = along_x ? glm::vec2{far, s1} : glm::vec2{s1, far};
    if (i / 16 % 2 == 1) std::swap(a, b);
    ASSERT_EQ(city::segment_open(c, a, b, g), plain::open(c, a, b, g)) << i;
    ASSERT_EQ(city::segment_clear(c, a, b, g), plain::clear(c, a, b, g)) << i;
  }
}

// Waypoints on a 20 m lattice with walls across it: many straight ways, whose lengths lie close to
// the straight-line bound the pair choice skips rows by, and many ways of equal length.
City lattice() {
  std::vector<glm::vec2> pads;
  for (int x = -5; x <= 5; ++x)
    for (int z = -5; z <= 5; ++z) pads.push_back({20.0f * static_cast<float>(x), 20.0f * static_cast<float>(z)});
  const ObstacleRect walls[] = {{-61, -100, -59, 40, 10}, {19, -40, 21, 100, 10}, {-40, 59, 10, 61, 10},
                                {-30, -30, -10, -10, 10}, {50, -75, 90, -65, 10}};
  return city::from_blocks({}, {}, {}, pads, walls);
}

// Waypoints are tested best pair first, most never: the choice must be the one that tests them
// all, in the yard among the container stacks (many ends boxed in, with no waypoint in clear
// sight), in the streets and over the lattice, the waypoints near each end found eight at a
// time and four.
TEST(CityNav, RouteChoiceMatchesThePlainChoice) {
  const City grid = lattice();
  struct Case {
    const City& city;
    float reach;
    int routed, boxed_in;
  };
  const Case cases[] = {{*built(Map::Port).terrain.city, 230.0f, 1000, 50},
                        {*built(Map::City).terrain.city, 230.0f, 1000, 50},
                        {grid, 110.0f, 1000, 20}};
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const Case& t = cases[k];
    const City& c = t.city;
    // Enough waypoints for the scan's eight-lane blocks, and a tail after them.
    ASSERT_TRUE(c.nav && c.nav->size() > 24);
    Pcg32 rng = Pcg32::from_seed(k + 3);
    auto in = [&](float lo, float hi) { return lo + (hi - lo) * rng.next_f32(); };
    int routed = 0, boxed_in = 0;
    for (int i = 0; i < 1500; ++i) {
      glm::vec2 from{in(-t.reach, t.reach), in(-t.reach, t.reach)};
      const glm::vec2 node = c.nav->nodes[static_cast<std::size_t>(i) % c.nav->size()];
      if (i % 4 == 1) from = node;                                               // on a waypoint
      if (i % 8 == 3) from = node + glm::vec2{85, 0};                            // just out of its reach
      if (i % 8 == 7) from = node + glm::vec2{0, std::nextafter(85.0f, 0.0f)};  // just in it
      const glm::vec2 goal = i % 3 == 0 ? glm::vec2{in(-t.reach, t.reach), in(-t.reach, t.reach)}
                                        : from + glm::vec2{in(-120, 120), in(-120, 120)};
      for (const float clearance : {3.6f, 1.1f}) {
        const glm::vec2 want = plain::route(c, *c.nav, from, goal, clearance, boxed_in);
        for (const bool eight : {true, false}) {
          city::relax_eight_lanes(eight);
          const glm::vec2 got = city::route_target(c, *c.nav, from, goal, clearance);
          ASSERT_EQ(got, want) << k << " " << i << (eight ? " eight lanes" : " four lanes");
        }
        city::relax_eight_lanes(true);
        routed += want != goal ? 1 : 0;
      }
    }
    EXPECT_GT(routed, t.routed) << k;
    EXPECT_GT(boxed_in, t.boxed_in) << k;
    // Ends that are no place at all.
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    for (const glm::vec2 odd : {glm::vec2{nan, 10}, glm::vec2{-nan, -nan}, glm::vec2{inf, 0}, glm::vec2{-inf, inf}})
      for (const auto& [from, goal] : {std::pair{odd, glm::vec2{10, 10}}, std::pair{glm::vec2{10, 10}, odd}})
        ASSERT_EQ(std::bit_cast<std::uint64_t>(city::route_target(c, *c.nav, from, goal, 3.6f)),
                  std::bit_cast<std::uint64_t>(plain::route(c, *c.nav, from, goal, 3.6f, boxed_in)))
            << k << " " << from.x << " " << goal.x;
  }
}

// A wall between two streets of nodes, open at both ends.
City walled(bool north_first) {
  const glm::vec2 a{-10, 60}, b{-10, -60}, cc{10, 60}, d{10, -60};
  std::vector<glm::vec2> pads = north_first ? std::vector{a, b, cc, d} : std::vector{b, a, d, cc};
  const ObstacleRect wall{-1, -50, 1, 50, 10};
  return city::from_blocks({}, {}, {}, pads, std::span(&wall, 1));
}

TEST(CityNav, RouteAroundAWall) {
  const City c = walled(true);
  ASSERT_EQ(c.nav->size(), 4u);
  EXPECT_EQ(c.nav->dist[0 * 4 + 2], 20.0f);
  EXPECT_TRUE(std::isinf(c.nav->dist[0 * 4 + 1]));  // 120 m apart
  // A clear line goes straight to the goal.
  EXPECT_EQ(city::route_target_coarse(c, {-10, 0}, {-10, 40}, 3.6f), glm::vec2(-10, 40));
  // Both ways round are equally long: the pair met first wins.
  EXPECT_EQ(city::route_target_coarse(c, {-10, 0}, {10, 0}, 3.6f), glm::vec2(-10, 60));
  EXPECT_EQ(city::route_target_coarse(walled(false), {-10, 0}, {10, 0}, 3.6f), glm::vec2(-10, -60));
  // Hard by the wall nothing is in clear sight: the three nearest nodes serve, walls or not.
  EXPECT_EQ(city::route_target_coarse(c, {-1.2f, 0}, {10, 0}, 3.6f), glm::vec2(10, 60));
  // No graph: straight for the goal.
  EXPECT_EQ(city::route_target(c, NavGraph{}, {-10, 0}, {10, 0}, 3.6f), glm::vec2(10, 0));
  EXPECT_EQ(city::route_target_fine(c, {-10, 0}, {10, 0}), glm::vec2(-10, 60));  // the coarse graph stands in
}

TEST(CityNav, RebuildsSolveOverTicks) {
  City c = city::generate();
  const std::shared_ptr<const NavGraph> first = c.nav;
  City copy = c;
  EXPECT_EQ(copy.nav, first);  // copies share the solved table

  city::ensure_fine_nav(c);
  ASSERT_TRUE(c.fine_pending);
  city::nav_tick(c);
  const std::uint64_t progress = c.fine_pending->edge_row;
  EXPECT_GT(progress, 0u);
  city::ensure_fine_nav(c);  // already pending: unchanged
  EXPECT_EQ(c.fine_pending->edge_row, progress);
  int ticks = 1;
  while (c.fine_pending) {
    city::nav_tick(c);
    ++ticks;
  }
  ASSERT_TRUE(c.fine_nav);
  EXPECT_GT(ticks, 2);
  EXPECT_GT(c.fine_nav->size(), c.nav->size());  // alleys and narrow gaps
  city::ensure_fine_nav(c);
  EXPECT_FALSE(c.fine_pending);

  // Demolition restarts both graphs; routes use the old ones until the new are solved.
  const std::uint32_t revision = c.revision;
  city::remove_building_boxes(c, 3);
  city::remove_building_boxes(c, 3);
  EXPECT_EQ(c.revision, revision + 2);
  EXPECT_EQ(c.demolished, (std::vector<std::int32_t>{3}));
  for (const CityBox& b : c.boxes) EXPECT_NE(b.building, 3);
  ASSERT_TRUE(c.nav_pending);
  ASSERT_TRUE(c.fine_pending);
  city::nav_tick(c);
  EXPECT_EQ(c.nav, first);
  city::restart_nav(c);  // a second restart drops the first pending build
  EXPECT_EQ(c.nav_pending->edge_row, 0u);
  while (c.nav_pending) city::nav_tick(c);
  EXPECT_NE(c.nav, first);
  EXPECT_EQ(copy.nav, first);
  EXPECT_FALSE(copy.nav_pending);
  const NavGraph whole = solved(c, 3.6f);
  EXPECT_EQ(c.nav->next, whole.next);
}

}  // namespace
}  // namespace kor
