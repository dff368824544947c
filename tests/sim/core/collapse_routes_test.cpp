#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "sim/combat/weapons.h"
#include "sim/fixtures/city_world.h"

namespace kor {
namespace {

bool stands(const City& c, std::int32_t building) {
  return std::any_of(c.boxes.begin(), c.boxes.end(), [&](const CityBox& b) { return b.building == building; });
}

// A one-bay house between two streets' pads: the way east goes round it until a
// blast brings it down, then straight through, and the waypoint graph is solved
// again over the following ticks.
TEST(CollapseRoutes, ABlastHouseOpensTheWayThroughIt) {
  World w = test::city_world({test::storeys(130.0f, 100.0f, 6.8f, 6.8f, 1)},
                             {{133.4f, 88.0f}, {133.4f, 119.0f}, {118.0f, 103.4f}, {149.0f, 103.4f}});
  const City& c = *w.terrain.city;
  const glm::vec2 from{122.0f, 103.4f}, goal{145.0f, 103.4f};
  const glm::vec2 round = city::route_target_coarse(c, from, goal, 3.6f);
  EXPECT_NE(round, goal);
  EXPECT_GT(std::abs(round.y - from.y), 4.0f) << "steers past the house";
  const std::shared_ptr<const NavGraph> before = c.nav;

  weapons::explode(w, {133.4f, 2.5f, 103.4f}, 3.0f, {});
  for (int t = 0; t < 60 && stands(c, 0); ++t) w.step(TickInput{}, 0.0f);
  ASSERT_FALSE(stands(c, 0));
  EXPECT_EQ(city::route_target_coarse(c, from, goal, 3.6f), goal);

  int ticks = 0;
  while (c.nav == before && ticks < 600) {
    w.step(TickInput{}, 0.0f);
    ++ticks;
  }
  EXPECT_NE(c.nav, before) << "solved again within " << ticks << " ticks";
  EXPECT_EQ(c.nav->next, city::solve_nav(c, 3.6f)->next);
}

}  // namespace
}  // namespace kor
