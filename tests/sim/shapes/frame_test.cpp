#include <gtest/gtest.h>

#include <vector>

#include "sim/common/transform.h"
#include "sim/shapes/frame.h"

namespace kor::frame {
namespace {

// A footprint at (10, 1.5, 20) of the given width, depth and floors, 3.2 m a floor.
Frame building(float w, float d, std::uint8_t floors) {
  return from_shape({10.0f, 1.5f, 20.0f}, {10.0f + w, 3.2f * floors + 3.0f, 20.0f + d}, floors);
}

std::uint32_t pending_count(const Frame& f, std::uint8_t kind) {
  std::uint32_t n = 0;
  for (const PendingFailure& p : f.pending) n += p.kind == kind;
  return n;
}

TEST(FrameLayout, ColumnLinesAndStoreys) {
  struct Case {
    float w;
    std::vector<float> xs;  // offsets from the footprint's edge
  };
  const std::vector<Case> cases = {
      {10.2f, {0.0f, 6.8f, 10.2f}},                  // three cells: two bays, the last one cell wide
      {2.0f, {0.0f, 2.0f}},                          // narrower than a cell: one bay
      {17.0f, {0.0f, 6.8f, 13.6f, 17.0f}},           // five cells
      {20.0f, {0.0f, 20.0f / 3.0f, 40.0f / 3.0f, 20.0f}},  // six cells of 3.33 m: three full bays
  };
  for (const Case& c : cases) {
    const Frame f = building(c.w, 2.0f, 3);
    ASSERT_EQ(f.nx, c.xs.size() - 1) << c.w;
    for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(f.xs[i] - 10.0f, c.xs[i], 2e-6f) << c.w;
    EXPECT_EQ(f.zs, (std::vector<float>{20.0f, 22.0f}));
  }

  const Frame f = building(10.2f, 10.2f, 3);
  const float x1 = f.xs[1], z1 = f.zs[1];
  EXPECT_EQ(f.levels, 3u);
  EXPECT_EQ(cell_box(f, {0, 0, 0}), (Box{{10.0f, 1.5f, 20.0f}, {x1, 5.2f, z1}}));
  EXPECT_EQ(cell_box(f, {1, 1, 1}).min.y, 5.2f);
  EXPECT_EQ(cell_box(f, {1, 1, 1}).max, glm::vec3(20.2f, 2.0f + 3.2f * 2.0f, 30.2f));
  EXPECT_EQ(cell_box(f, {1, 1, 2}).max.y, f.top);
  EXPECT_EQ(cell_at(f, {12.0f, 5.1f, 29.0f}), (Cell{0, 1, 0}));
  EXPECT_EQ(cell_at(f, {17.0f, 5.3f, 20.5f}), (Cell{1, 0, 1}));
  EXPECT_EQ(cell_at(f, {99.0f, 99.0f, -99.0f}), (Cell{1, 0, 2}));
  EXPECT_EQ(building(4.0f, 4.0f, 0).levels, 1u);
  EXPECT_DEATH(cell_box(f, {2, 0, 0}), "index out of bounds");
}

// base + (the value at q, else 2 i step) for i in a..b, both ends included.
TEST(FrameLayout, MemberHeights) {
  struct Case {
    const char* name;
    std::int32_t q, a, b;
    std::vector<float> want;
  };
  const Case cases[] = {
      {"the last takes the value", 3, 0, 3, {2.0f, 5.0f, 8.0f, 12.0f}},
      {"the first takes it", 1, 1, 2, {12.0f, 8.0f}},
      {"q outside the range", 9, 0, 2, {2.0f, 5.0f, 8.0f}},
      {"one index", 2, 2, 2, {12.0f}},
      {"an empty range", 0, 3, 2, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(member_heights(2.0f, 1.5f, c.q, 10.0f, c.a, c.b), c.want) << c.name;
}

// Corner i takes max x for bit 0, max y for bit 1, max z for bit 2, in index order.
TEST(FrameLayout, BoxCorners) {
  const glm::vec3 lo{-1.0f, 2.0f, 3.0f}, hi{4.0f, 5.0f, 6.0f};
  const std::vector<glm::vec3> all = box_corners(lo, hi, 0, 8);
  const std::vector<glm::vec3> want = {{-1, 2, 3}, {4, 2, 3}, {-1, 5, 3}, {4, 5, 3},
                                       {-1, 2, 6}, {4, 2, 6}, {-1, 5, 6}, {4, 5, 6}};
  EXPECT_EQ(all, want);
  EXPECT_EQ(box_corners(lo, hi, 3, 5), (std::vector<glm::vec3>{{4, 5, 3}, {-1, 2, 6}}));
  EXPECT_TRUE(box_corners(lo, hi, 4, 4).empty());
  for (int i = 0; i < 8; ++i) EXPECT_EQ(box_corner(lo, hi, i), want[static_cast<std::size_t>(i)]) << i;
}

TEST(FrameSolve, NewFrameSitsAtItsDesignLoad) {
  Frame f = building(17.0f, 10.2f, 4);
  const FrameLoads loads = build(f);
  for (std::size_t i = 0; i < f.column_util.size(); ++i) {
    EXPECT_EQ(loads.state[i], NodeState::Grounded);
    EXPECT_NEAR(f.column_util[i], 1.0f / 1.76f, 1e-6f);
  }
  for (float u : f.slab_util) EXPECT_EQ(u, 0.0f);
  // The corner column of the top storey carries a quarter of its corner bay and its segment.
  EXPECT_NEAR(loads.load[f.node_index(0, 0, 3)], 6.8f * 6.8f / 46.0f / 4.0f + 0.08f, 1e-6f);
  EXPECT_TRUE(f.intact);
  const Frame quiet = f;
  EXPECT_EQ(settle(f, 0.5f), FrameBreak{});
  EXPECT_EQ(f, quiet);
}

TEST(FrameSolve, MissingColumnsHangFromBridgingSlabs) {
  // One interior ground column gone: the one above it is carried, its load spread over
  // four bridging slabs with two supports each.
  Frame f = building(10.2f, 10.2f, 2);
  const FrameLoads before = build(f);
  f.column_health[f.node_index(1, 1, 0)] = 0.0f;
  FrameLoads after = build(f);
  EXPECT_EQ(after.state[f.node_index(1, 1, 0)], NodeState::Missing);
  EXPECT_EQ(after.state[f.node_index(1, 1, 1)], NodeState::Carried);
  const float t = before.load[f.node_index(1, 1, 0)];  // its own load, now handed on
  for (std::uint32_t s = 0; s < 4; ++s) EXPECT_NEAR(after.slab_util[s], t / 4.0f / 0.45f, 1e-6f);
  EXPECT_NEAR(after.load[f.node_index(1, 0, 0)], before.load[f.node_index(1, 0, 0)] + t / 4.0f, 1e-6f);
  EXPECT_EQ(after.load[f.node_index(1, 1, 0)], 0.0f);

  // Two ground columns in a row gone: each remaining slab corner along the row has a
  // single support, so the slab carries half as much again.
  Frame g = building(10.2f, 2.0f, 1);
  g.column_health[g.node_index(1, 0, 0)] = 0.0f;
  g.column_health[g.node_index(1, 1, 0)] = 0.0f;
  after = build(g);
  const float own = 6.8f * 2.0f / 46.0f / 4.0f + 3.4f * 2.0f / 46.0f / 4.0f + 0.08f;
  EXPECT_NEAR(after.slab_util[g.slab_index(0, 0, 0)], 1.5f * own / 0.45f, 1e-6f);
  EXPECT_NEAR(after.load[g.node_index(0, 0, 0)], (6.8f * 2.0f / 46.0f / 4.0f + 0.08f) + own / 2.0f, 1e-6f);
  EXPECT_EQ(settle(g, 0.0f), FrameBreak{});  // damaged but quiet: nothing is dirty yet
}

TEST(FrameHits, WearMembersInReach) {
  Frame f = building(10.2f, 10.2f, 2);
  std::vector<Cell> asked;
  const auto weight = [&](std::uint32_t x, std::uint32_t z, std::uint32_t level) {
    asked.push_back({x, z, level});
    return x == 1 ? 0.0f : 1.0f;
  };
  // One column in reach; the second storey lies 2.2 m above the point.
  EXPECT_TRUE(hit_members(f, {10.0f, 3.0f, 21.0f}, 2.0f, 1.0f, 0.5f, weight));
  EXPECT_TRUE(f.dirty);
  EXPECT_NEAR(f.column_health[f.node_index(0, 0, 0)], 0.5f, 1e-6f);
  EXPECT_EQ(f.column_health[f.node_index(0, 0, 1)], 1.0f);
  EXPECT_NEAR(f.slab_health[f.slab_index(0, 0, 0)], 1.6f - 0.5f, 1e-6f);
  EXPECT_EQ(f.slab_health[f.slab_index(0, 0, 1)], 1.6f);
  // A weight of 0 spares the column; with no slab damage nothing was hit.
  f.dirty = false;
  EXPECT_FALSE(hit_members(f, {16.8f, 3.0f, 20.0f}, 1.0f, 1.0f, 0.0f, weight));
  EXPECT_FALSE(f.dirty);
  EXPECT_EQ(asked, (std::vector<Cell>{{0, 0, 0}, {1, 0, 0}}));
  EXPECT_EQ(f.column_health[f.node_index(1, 0, 0)], 1.0f);

  // Unsupported members go in the same settle: three of the four columns of a small
  // house broken, its slab keeps one held corner and falls.
  Frame h = building(2.0f, 2.0f, 1);
  EXPECT_TRUE(hit_members(h, {10.5f, 3.0f, 20.5f}, 2.0f, 5.0f, 0.0f,
                          [](std::uint32_t x, std::uint32_t z, std::uint32_t) { return x + z < 2 ? 1.0f : 0.0f; }));
  EXPECT_EQ(h.slab_health[0], 1.6f);
  const FrameBreak br = settle(h, 0.0f);
  EXPECT_EQ(br.columns, (std::vector<Cell>{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}));
  EXPECT_EQ(br.slabs, (std::vector<Cell>{{0, 0, 0}}));
  EXPECT_FALSE(h.intact);
  EXPECT_EQ(h.calm_time, 0.0f);
  EXPECT_EQ(h.unrest, 1.8f);
  EXPECT_FALSE(h.dirty);
}

TEST(FrameSettle, LostGroundFloorBringsTheStoreysAboveDown) {
  Frame f = building(2.0f, 2.0f, 2);
  for (std::uint32_t z = 0; z < 2; ++z) {
    for (std::uint32_t x = 0; x < 2; ++x) f.column_health[f.node_index(x, z, 0)] = 0.0f;
  }
  f.dirty = true;
  const FrameBreak br = settle(f, 0.0f);
  EXPECT_EQ(br.columns.size(), 8u);
  EXPECT_EQ(br.slabs, (std::vector<Cell>{{0, 0, 0}, {0, 0, 1}}));
  EXPECT_TRUE(boxes(f).empty());
}

TEST(FrameSettle, OverloadedMembersFailAfterTheirDelay) {
  Frame f = building(10.2f, 2.0f, 1);
  f.column_health[f.node_index(0, 0, 0)] = 0.01f;  // overloaded: 1 / 0.968
  f.column_health[f.node_index(1, 0, 0)] = 0.4f;   // holds until its neighbour goes
  f.dirty = true;
  EXPECT_EQ(settle(f, 0.0f), FrameBreak{});
  ASSERT_EQ(f.pending.size(), 1u);
  const float u = 1.0f / (0.01f * 0.8f + 0.96f);
  EXPECT_NEAR(f.pending[0].util, u, 1e-6f);
  const float delay = f.pending[0].delay;
  EXPECT_NEAR(delay, 0.4f / (u - 1.0f + 0.3f) + 0.15f, 1e-6f);

  int tick = 0, first = -1, second = -1;
  while (tick < 200 && second < 0) {
    ++tick;
    const FrameBreak br = settle(f, 1.0f / 60.0f);
    for (const Cell& c : br.columns) {
      if (c == Cell{0, 0, 0}) first = tick;
      if (c == Cell{1, 0, 0}) second = tick;
    }
    if (first == tick) {
      // Right after a failure the next overloaded member waits 0.16 s at most.
      ASSERT_EQ(pending_count(f, 0), 1u);
      EXPECT_LE(f.pending[0].delay, 0.16f);
      EXPECT_EQ(f.pending[0].index, f.node_index(1, 0, 0));
    }
  }
  EXPECT_NEAR(first, delay * 60.0f, 1.0f);
  EXPECT_GT(second, first);
  EXPECT_LE(second - first, 10);
}

TEST(FrameSettle, MembersBackBelowTheLimitAreForgiven) {
  // Two columns of a small house gone: the slab hangs from the other two, overloaded
  // only while the unrest lasts; the two columns left stay overloaded.
  Frame f = building(2.0f, 2.0f, 1);
  f.column_health[f.node_index(0, 0, 0)] = 0.0f;
  f.column_health[f.node_index(1, 0, 0)] = 0.0f;
  f.dirty = true;
  const FrameBreak br = settle(f, 0.0f);
  EXPECT_EQ(br.columns.size(), 2u);
  EXPECT_TRUE(br.slabs.empty());
  EXPECT_EQ(f.unrest, 0.5f);
  ASSERT_EQ(f.pending.size(), 3u);
  ASSERT_EQ(f.pending[2].kind, 1);
  EXPECT_GE(f.pending[2].delay, 1.1f);
  EXPECT_LE(f.pending[2].delay, 2.6f);
  for (int i = 0; i < 30; ++i) EXPECT_EQ(settle(f, 1.0f / 60.0f), FrameBreak{});
  EXPECT_EQ(pending_count(f, 0), 2u);
  EXPECT_EQ(pending_count(f, 1), 0u);
  EXPECT_EQ(f.slab_present[0], 1);
}

TEST(FrameShape, BoxesAndExposedColumns) {
  Frame f = building(10.2f, 10.2f, 2);
  const float x1 = f.xs[1], z1 = f.zs[1];
  EXPECT_EQ(boxes(f), (std::vector<Box>{{{10.0f, 1.5f, 20.0f}, {20.2f, f.top, 30.2f}}}));
  EXPECT_TRUE(exposed_columns(f).empty());

  f.slab_present[f.slab_index(1, 1, 0)] = 0;
  f.intact = false;
  const float mid = 2.0f + 3.2f;
  EXPECT_EQ(boxes(f), (std::vector<Box>{{{10.0f, 1.5f, 20.0f}, {20.2f, f.top, z1}},
                                        {{10.0f, 1.5f, z1}, {x1, f.top, 30.2f}},
                                        {{x1, mid, z1}, {20.2f, f.top, 30.2f}}}));
  // The four columns round the lost bay show in the lower storey only.
  std::vector<glm::vec4> cols = exposed_columns(f);
  ASSERT_EQ(cols.size(), 4u);
  EXPECT_EQ(cols[0], glm::vec4(x1, (1.5f + (mid - 0.04f)) / 2.0f, z1, mid - 0.04f - 1.5f));
  EXPECT_EQ(cols[3], glm::vec4(20.2f - 0.29f, (1.5f + (mid - 0.04f)) / 2.0f, 30.2f - 0.29f, mid - 0.04f - 1.5f));

  // With the bay above gone too, the lower segment runs up to the storey line.
  f.slab_present[f.slab_index(1, 1, 1)] = 0;
  cols = exposed_columns(f);
  ASSERT_EQ(cols.size(), 8u);
  EXPECT_EQ(cols[0], glm::vec4(x1, (1.5f + mid) / 2.0f, z1, mid - 1.5f));
  EXPECT_EQ(cols[4], glm::vec4(x1, (mid + (f.top - 0.04f)) / 2.0f, z1, f.top - 0.04f - mid));
}

TEST(FrameShape, CellPanelsAndNeighbours) {
  const Frame f = building(10.2f, 10.2f, 2);
  const float x1 = f.xs[1], z1 = f.zs[1];
  // Hit near the low x, low z corner of the first storey.
  const std::vector<Panel> corner = cell_panels(f, {0, 0, 0}, {10.1f, 2.0f, 20.5f}, 1);
  ASSERT_EQ(corner.size(), 3u);
  EXPECT_EQ(corner[0], (Panel{{10.3f, 5.2f - 0.26f, 20.3f}, {x1, 5.2f, z1}, 1, 1, PanelRole::Floor}));
  EXPECT_EQ(corner[1], (Panel{{10.0f, 1.5f, 20.0f}, {10.3f, 5.2f, z1}, 0, 1, PanelRole::WallXMin}));
  EXPECT_EQ(corner[2], (Panel{{10.3f, 1.5f, 20.0f}, {x1, 5.2f, 20.3f}, 2, 1, PanelRole::WallZMin}));
  EXPECT_EQ(corner[2].piece().piece, fracture::kWholePiece);
  // Hit high on the far corner of the top storey: the dense corner moves with it.
  const std::vector<Panel> far = cell_panels(f, {1, 1, 1}, {20.0f, 8.0f, 30.0f}, 0);
  ASSERT_EQ(far.size(), 3u);
  EXPECT_EQ(far[0].kind, 6);  // floor: (x, z) both high
  EXPECT_EQ(far[1].role, PanelRole::WallXMax);
  EXPECT_EQ(far[1].kind, 6);  // (z, y)
  EXPECT_EQ(far[2].role, PanelRole::WallZMax);
  EXPECT_EQ(far[2].kind, 6);  // (x, y)
  EXPECT_EQ(far[0].max.y, 2.0f + 3.2f * 2.0f);  // the roof slab sits on the storey line
  EXPECT_EQ(far[1].max.y, f.top);
  EXPECT_EQ(cell_panels(f, {1, 0, 1}, {19.0f, 6.0f, 21.0f}, 0).size(), 3u);

  EXPECT_EQ(panel_neighbours(f, {0, 0, 0}, 1),
            (std::vector<Neighbour>{{0, 1, 1, f.slab_index(1, 0, 0)}, {2, 1, 1, f.slab_index(0, 1, 0)}}));
  EXPECT_EQ(panel_neighbours(f, {0, 0, 0}, 0),
            (std::vector<Neighbour>{{2, 1, 1, f.slab_index(0, 1, 0)}, {1, 0, 0, kGround},
                                    {1, 1, 1, f.slab_index(0, 0, 1)}}));
  EXPECT_EQ(panel_neighbours(f, {1, 0, 1}, 2),
            (std::vector<Neighbour>{{0, 0, 1, f.slab_index(0, 0, 1)}, {1, 0, 1, f.slab_index(1, 0, 0)}}));
}

TEST(FrameShape, NearTop) {
  const Frame tall = building(2.0f, 2.0f, 6);
  EXPECT_TRUE(near_top(tall, {}, {0, 0, 4}));  // a column rising above level 4
  EXPECT_FALSE(near_top(tall, {}, {0, 0, 3}));
  Frame five = building(2.0f, 2.0f, 5);
  EXPECT_FALSE(near_top(five, {}, {0, 0, 3}));
  five.slab_present[five.slab_index(0, 0, 4)] = 0;
  EXPECT_TRUE(near_top(five, {}, {0, 0, 3}));
  EXPECT_FALSE(near_top(five, {{0, 0, 4}}, {0, 0, 3}));  // a slab just removed still counts
}

}  // namespace
}  // namespace kor::frame
