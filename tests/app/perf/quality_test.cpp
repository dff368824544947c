// The quality levels' picks, ranks, labels and looks.
#include <gtest/gtest.h>

#include <vector>

#include "app/perf/quality.h"

namespace kor::quality {
namespace {

// A level fits when its cost is within the budget, 15 ms at 60 fps. Otherwise the factor is the
// square root of budget over cost, rounded down, since cost goes with the square of the scale. At
// 500 ms that gives 0.17, below the floor, so the pick falls to level 0 at the floor.
TEST(QualityPick, FitsTheBudgetOrStepsDown) {
  // Entry i is level i's cost in milliseconds at full scale.
  const std::vector<float> flat(8, 12.0f), heavy(8, 20.0f), huge(8, 500.0f), free(8, 0.0f);
  struct Case {
    std::vector<float> costs;
    double fps;
    Order order;
    Pick want;
  } cases[] = {
      {flat, 60, Order::Standard, {7, 1.0f}},
      {flat, 60, Order::Dense, {7, 1.0f}},
      {flat, 60, Order::Fine, {6, 1.0f}},
      {heavy, 60, Order::Standard, {7, 0.85f}},  // sqrt(15/20) = 0.866
      {huge, 60, Order::Standard, {0, scale_floor()}},
      {free, 60, Order::Standard, {7, 1.0f}},
      {{}, 60, Order::Dense, {0, scale_floor()}},  // missing entries cost 1000 ms
      // 0.84 at level 7 is passed over for level 5 at full scale.
      {{12, 12, 12, 12, 12, 12, 12, 15.0f / (0.84f * 0.84f)}, 60, Order::Standard, {5, 1.0f}},
  };
  for (const Case& c : cases) {
    const Pick got = pick_level(c.costs, c.fps, c.order);
    EXPECT_EQ(got.level, c.want.level) << c.costs.size() << " " << static_cast<int>(c.order);
    EXPECT_FLOAT_EQ(got.factor, c.want.factor);
  }
  // A factor multiplies the level's own render scale: level 0 has 0.6, so the floor brings it to
  // 0.4.
  EXPECT_FLOAT_EQ(scale_floor(), 0.4f / 0.6f);
}

// The level number alone does not say which pick is safer: level 6 ranks below 3 in the standard
// order and above it in the dense one.
TEST(QualityPick, SaferOfRanksByTheOrder) {
  EXPECT_EQ(safer_of({6, 1.0f}, {3, 1.0f}, Order::Standard), (Pick{6, 1.0f}));
  EXPECT_EQ(safer_of({6, 1.0f}, {3, 1.0f}, Order::Dense), (Pick{3, 1.0f}));
  EXPECT_EQ(safer_of({5, 1.0f}, {4, 0.9f}, Order::Fine), (Pick{4, 0.9f}));
  EXPECT_EQ(safer_of({2, 0.9f}, {2, 0.9f}, Order::Fine), (Pick{2, 0.9f}));
}

TEST(QualityPick, StoredPicksOrCostsForAnotherDisplay) {
  tune::Calib c;
  c.rev = 3;
  // Costs of 40 ms keep the two sources apart: at 60 fps they would give sqrt(15/40) = 0.61, so
  // level 0 at the floor, not the stored level 2.
  c.costs = std::vector<float>(8, 40.0f);
  c.at30 = {5, 1.0f};
  c.at60 = {2, 0.9f};
  // The record's own order: its stored picks, the safer one on battery below 45 fps.
  EXPECT_EQ(pick_for_fps(c, 60, false, Order::Standard), (Pick{2, 0.9f}));
  EXPECT_EQ(pick_for_fps(c, 30, false, Order::Standard), (Pick{5, 1.0f}));
  EXPECT_EQ(pick_for_fps(c, 30, true, Order::Standard), (Pick{2, 0.9f}));
  // Another display: computed from the costs.
  EXPECT_EQ(pick_for_fps(c, 30, false, Order::Fine), pick_level(c.costs, 30, Order::Fine));
  EXPECT_EQ(pick_for_fps(c, 72, false, Order::Dense), pick_level(c.costs, 72, Order::Dense));
}

TEST(QualityNames, LabelsAndLooks) {
  EXPECT_EQ(label(4, Order::Standard), "HIGH · NO AA");
  EXPECT_EQ(label(5, Order::Standard), "HIGH");
  EXPECT_EQ(label(1, Order::Dense), "LOW");
  EXPECT_EQ(label(4, Order::Fine), "HIGH");
  EXPECT_EQ(level_label(4, 0.85f, Order::Standard), "HIGH · NO AA · 85 %");
  // 99.95 % rounds to 100, and a full scale gets no suffix.
  EXPECT_EQ(level_label(4, 0.9995f, Order::Standard), "HIGH · NO AA");
  // An index past the last level, 7, still gets a name.
  EXPECT_EQ(name(9), "ULTRA");

  const Look medium = look_for_level(Look{}, 3, 0.9f);
  EXPECT_EQ(Look::quality(medium), 2u);
  EXPECT_EQ(medium.msaa, 4u);
  EXPECT_FLOAT_EQ(medium.render_scale, 0.9f);
  const Look lowest = look_for_level(Look{}, 0, 1.0f);
  EXPECT_EQ(lowest.msaa, 1u);
  EXPECT_FLOAT_EQ(lowest.render_scale, 0.6f);
  EXPECT_TRUE(lowest.lite);
}

}  // namespace
}  // namespace kor::quality
