// The sun's cascades sampled through one function taking the map as a parameter: the GL path
// compiles it and a box darkens the floor it shades.
#include <gtest/gtest.h>

#include "render_env.h"
#include "sim/draw/scenery.h"

namespace kor::render {
namespace {

using scenery::mesh;

double mean_centre(const gpu::Image& image) {
  double s = 0.0;
  int n = 0;
  for (std::uint32_t y = image.height / 2 - 5; y < image.height / 2 + 5; ++y)
    for (std::uint32_t x = image.width / 2 - 5; x < image.width / 2 + 5; ++x) {
      const std::size_t i = (std::size_t{y} * image.width + x) * 4;
      s += image.rgba[i] + image.rgba[i + 1] + image.rgba[i + 2];
      ++n;
    }
  return s / n;
}

TEST(ShadowCast, ABoxShadesTheFloorInBothTapCounts) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  Renderer r = test::make_renderer(Map::Valley);
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  const Camera cam = test::looking_at({0, 6, 10}, {0, 0, 0}, 160.0f / 90.0f);
  const DrawInstance floor = scenery::instance(Quat{1, 0, 0, 0}, {0, -0.1f, 0}, {1, 1, 1}, {0.5f, 0.5f, 0.5f},
                                               mesh(MeshTag::RoundedBox, 0, 40000, 200, 40000, 20), 0);
  // The valley's sun stands low in the north-west: a box 3 m up shades the floor's middle.
  const DrawInstance box = scenery::instance(Quat{1, 0, 0, 0}, {-3.5f, 3.0f, -5.2f}, {1, 1, 1}, {0.5f, 0.5f, 0.5f},
                                             mesh(MeshTag::RoundedBox, 0, 2500, 2500, 2500, 100), 0);
  for (std::uint32_t taps : {1u, 12u}) {
    SCOPED_TRACE(taps);
    Look look;
    look.shadow_taps = taps;
    look.debug_skip = 4 | 128;  // no ground
    const std::vector<DrawInstance> lit = {floor};
    const std::vector<DrawInstance> shaded = {floor, box};
    FrameScene a, b;
    a.instances = lit;
    b.instances = shaded;
    const double bright = mean_centre(test::draw(r, out, look, "shadow_floor_lit", cam, a));
    const double dark = mean_centre(test::draw(r, out, look, "shadow_floor_shaded", cam, b));
    EXPECT_LT(dark, 0.8 * bright) << bright << " " << dark;
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
