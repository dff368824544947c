// The lake's water under the ice: a hole broken into the ice shows the dark water below it, not
// the fog the scene is cleared to.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render_env.h"
#include "sim/terrain/pits.h"

namespace kor::render {
namespace {

constexpr std::uint32_t kW = 160, kH = 90;

// The mean colour of a square of pixels around (cx, cy).
std::array<double, 3> mean_colour(const gpu::Image& image, int cx, int cy, int half) {
  std::array<double, 3> sum{};
  int n = 0;
  for (int y = cy - half; y <= cy + half; ++y)
    for (int x = cx - half; x <= cx + half; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * kW + static_cast<std::size_t>(x)) * 4;
      for (int c = 0; c < 3; ++c) sum[c] += image.rgba[i + static_cast<std::size_t>(c)];
      ++n;
    }
  for (double& s : sum) s /= n;
  return sum;
}

TEST(LakeWater, AHoleInTheIceShowsTheWaterBelow) {
  auto terrain = Terrain::generate(Map::Lake);
  ASSERT_TRUE(terrain) << terrain.error().message;
  if (!terrain->pits) terrain->pits = pits::PitGrid::zeroed();
  // A round hole of 6 m at the view's centre, well inside the lake.
  const float hx = 0.0f, hz = -20.0f;
  pits::PitGrid& grid = *terrain->pits;
  for (int row = 0; row < pits::kGrid; ++row)
    for (int col = 0; col < pits::kGrid; ++col) {
      const float x = static_cast<float>(col) * 0.3125f - 260.0f, z = static_cast<float>(row) * 0.3125f - 260.0f;
      if (std::hypot(x - hx, z - hz) < 6.0f) grid.cells[static_cast<std::size_t>(row * pits::kGrid + col)] = 255;
    }
  grid.dirty = true;
  Renderer r = test::ground_renderer(*terrain);
  const test::Output out = test::make_output(kW, kH);
  Look look = Look::for_quality(Look{}, 3);
  const Camera cam = test::looking_at({hx, 14.0f, hz + 10.0f}, {hx, 0.0f, hz}, static_cast<float>(kW) / kH);
  const gpu::Image hole = test::draw(r, out, look, "lake_hole", cam);
  const std::array<double, 3> water = mean_colour(hole, kW / 2, kH / 2, 3);
  // The fog the scene is cleared to, which a hole showed before its water was drawn: the same
  // view without the ground, away from the hole.
  look.debug_skip |= 4;
  const std::array<double, 3> fog = mean_colour(test::draw(r, out, look, "lake_hole_fog", cam), 8, 8, 4);
  double apart = 0.0;
  for (int c = 0; c < 3; ++c) apart += std::abs(water[c] - fog[c]);
  EXPECT_GT(apart, 60.0) << "water " << water[0] << " " << water[1] << " " << water[2];
  // Deep, calm water: dark, bluer than it is red.
  EXPECT_LT(water[0] + water[1] + water[2], fog[0] + fog[1] + fog[2]);
  EXPECT_GT(water[2], water[0]);
}

}  // namespace
}  // namespace kor::render
