// The port's lamps as render lights: lit ones only, nearest first, at most the count asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/maps/port_lights.h"

namespace kor {
namespace {

Lamp lamp(Vec3 pos, float level) {
  Lamp l;
  l.pos = pos;
  l.colour = {1.0f, 0.5f, 0.25f};
  l.level = level;
  return l;
}

TEST(PortLights, SortedRenderEntries) {
  const Vec3 eye{0.0f, 0.8f, 0.0f};
  struct Case {
    std::string name;
    std::vector<Lamp> lamps;
    std::size_t count;
    std::vector<float> xs;  // the x of each entry, in order
  };
  const std::vector<Case> cases = {
      {"nearest first", {lamp({9, 0.8f, 0}, 1), lamp({-3, 0.8f, 0}, 1), lamp({0, 0.8f, 5}, 1)}, 16, {-3, 0, 9}},
      {"output 0.01 is dark", {lamp({1, 0.8f, 0}, 0.01f), lamp({2, 0.8f, 0}, 0.011f)}, 16, {2}},
      {"equal distances keep the lamps' order", {lamp({4, 0.8f, 0}, 1), lamp({-4, 0.8f, 0}, 1), lamp({0, 4.8f, 0}, 1)},
       16, {4, -4, 0}},
      {"at most the count", {lamp({3, 0.8f, 0}, 1), lamp({1, 0.8f, 0}, 1), lamp({2, 0.8f, 0}, 1)}, 2, {1, 2}},
      {"no lamps", {}, 16, {}},
  };
  for (const Case& c : cases) {
    const std::vector<world::RenderLight> out = world::sorted_render_entries(c.lamps, eye, c.count);
    ASSERT_EQ(out.size(), c.xs.size()) << c.name;
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_EQ(out[i][0], c.xs[i]) << c.name << " " << i;
  }
  // The lamp hangs 0.8 m lower and its colour is scaled by its output.
  const std::vector<world::RenderLight> one = world::sorted_render_entries(std::vector{lamp({1, 2, 3}, 0.5f)}, eye, 1);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0], (world::RenderLight{1, 2.0f - 0.8f, 3, 0.5f, 0.25f, 0.125f}));
  // The unsorted entries, in lamp order: the squared distance from the stored point, the lamp
  // 0.8 m lower, the colour times the output; a lamp at 0.01 is left out.
  const std::vector<world::LightEntry> entries = world::event_light_entries(
      std::vector{lamp({1, 2, 3}, 0.5f), lamp({0, 0, 0}, 0.01f), lamp({-2, 0.8f, 0}, 1)}, eye);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0], (world::LightEntry{1.0f + (2.0f - 0.8f) * (2.0f - 0.8f) + 9.0f, 1, 2.0f - 0.8f, 3, 0.5f,
                                           0.25f, 0.125f}));
  EXPECT_EQ(entries[1], (world::LightEntry{4.0f, -2, 0.8f - 0.8f, 0, 1.0f, 0.5f, 0.25f}));
}

}  // namespace
}  // namespace kor
