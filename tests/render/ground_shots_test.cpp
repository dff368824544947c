// One small reference shot per map, kept as the mean colour of each quarter of the picture: a
// broken ground shader moves these far beyond what the software rasteriser varies by.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render_env.h"

namespace kor::render {
namespace {

using Quarters = std::array<std::array<float, 3>, 4>;  // top left, top right, bottom left, bottom right

Camera looking(glm::vec3 eye, glm::vec3 target, std::uint32_t w, std::uint32_t h) {
  Camera cam;
  const glm::mat4 view = glm::lookAt(eye, target, glm::vec3(0, 1, 0));
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  glm::mat4 proj(0.0f);
  proj[0][0] = f * static_cast<float>(h) / static_cast<float>(w);
  proj[1][1] = f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  std::copy_n(glm::value_ptr(view), 16, cam.view.begin());
  std::copy_n(glm::value_ptr(proj), 16, cam.proj.begin());
  const glm::quat rot = glm::quat_cast(glm::mat3(glm::inverse(view)));
  cam.rot = {rot.x, rot.y, rot.z, rot.w};
  cam.pos = {eye.x, eye.y, eye.z};
  cam.focus = {target.x, target.y, target.z};
  return cam;
}

Camera overview(std::uint32_t w, std::uint32_t h) { return looking({0, 160, 300}, {0, 0, 0}, w, h); }

// A walker's cockpit 6 m over the ground south of the middle, looking north along the ground.
Camera mech_height(const Terrain& t, std::uint32_t w, std::uint32_t h) {
  return looking({0.0f, t.height(0.0f, 120.0f) + 6.0f, 120.0f}, {0.0f, t.height(0.0f, 60.0f) + 2.0f, 60.0f}, w, h);
}

Quarters quarters(const gpu::Image& img) {
  Quarters q{};
  std::array<int, 4> n{};
  for (std::uint32_t y = 0; y < img.height; ++y)
    for (std::uint32_t x = 0; x < img.width; ++x) {
      const std::size_t k = (y * 2 / img.height) * 2 + x * 2 / img.width;
      for (int c = 0; c < 3; ++c) q[k][c] += img.rgba[(std::size_t{y} * img.width + x) * 4 + c];
      ++n[k];
    }
  for (std::size_t k = 0; k < 4; ++k)
    for (float& c : q[k]) c /= static_cast<float>(n[k]);
  return q;
}

struct Shot {
  Map map;
  Quarters want;
};

class GroundShots : public ::testing::TestWithParam<Shot> {};

TEST_P(GroundShots, MeanColoursPerQuarter) {
  const Shot& s = GetParam();
  auto terrain = Terrain::generate(s.map);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.film = false;
  const test::Output out = test::make_output(160, 90);
  const Look look = Look::for_quality(Look{}, 3);
  const gpu::Image img = test::draw(r, out, look, std::string("ground_") + std::string(map_key(s.map)), overview(160, 90));
  const Quarters got = quarters(img);
  for (std::size_t k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], s.want[k][c], 4.0) << "quarter " << k << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Maps, GroundShots,
                         // Taken from the software rasteriser; the upper quarters are mostly haze.
                         ::testing::Values(
    Shot{Map::Valley, {{{{197.0, 191.6, 180.9}}, {{197.2, 191.8, 180.6}}, {{129.2, 126.0, 105.2}}, {{146.6, 143.7, 110.8}}}}},
    Shot{Map::Desert, {{{{215.1, 207.1, 191.5}}, {{215.8, 207.6, 191.6}}, {{196.1, 175.7, 142.0}}, {{208.4, 190.8, 155.8}}}}},
    Shot{Map::City, {{{{205.7, 204.6, 202.2}}, {{205.7, 204.7, 202.2}}, {{149.9, 151.3, 151.4}}, {{148.4, 150.0, 150.5}}}}},
    Shot{Map::Lake, {{{{203.5, 206.5, 208.4}}, {{203.6, 206.6, 208.5}}, {{194.7, 198.5, 201.9}}, {{188.5, 193.0, 197.0}}}}},
    Shot{Map::Wind, {{{{181.9, 185.9, 189.5}}, {{181.8, 185.8, 189.4}}, {{136.7, 145.4, 144.2}}, {{137.6, 145.0, 144.8}}}}},
    Shot{Map::Volcano, {{{{104.9, 80.8, 76.5}}, {{106.5, 81.7, 77.1}}, {{48.5, 44.7, 48.3}}, {{51.8, 46.6, 49.4}}}}}),
                         [](const auto& info) { return std::string(map_key(info.param.map)); });

// Both cameras at 320 x 180: the overview and the grazing view along the ground, which must draw
// in seconds on the software rasteriser. The port waits for its yard's surface; the lake and the
// wind farm still draw too slowly here.
struct Pair {
  Map map;
  Quarters overview, mech;
};

class GroundAcceptance : public ::testing::TestWithParam<Pair> {};

TEST_P(GroundAcceptance, OverviewAndMechHeight) {
  const Pair& s = GetParam();
  auto terrain = Terrain::generate(s.map);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(*terrain);
  const test::Output out = test::make_output(320, 180);
  const Look look = Look::for_quality(Look{}, 3);
  const std::string key(map_key(s.map));
  const gpu::Gpu& gpu = test::shared_gpu();
  gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
  const Quarters high = quarters(test::draw(r, out, look, "accept_" + key + "_overview", overview(320, 180)));
  const Quarters low = quarters(test::draw(r, out, look, "accept_" + key + "_mech", mech_height(*terrain, 320, 180)));
  const auto scope = gpu.pop_error_scope();
  EXPECT_TRUE(scope) << scope.error().message;
  // The grazing view reaches the far tiles on coarser grids.
  EXPECT_TRUE(std::any_of(r.scene_draws().begin(), r.scene_draws().end(), [](const frame::GroundDraw& d) { return d.level > 0; }));
  for (std::size_t k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(high[k][c], s.overview[k][c], 4.0) << "overview quarter " << k << " channel " << c;
      EXPECT_NEAR(low[k][c], s.mech[k][c], 4.0) << "mech quarter " << k << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Maps, GroundAcceptance,
                         ::testing::Values(
    Pair{Map::Valley, {{{{197.0, 191.6, 180.9}}, {{197.1, 191.8, 180.6}}, {{129.2, 126.0, 105.2}}, {{146.3, 143.3, 110.6}}}}, {{{{180.0, 175.7, 163.2}}, {{181.0, 176.7, 164.3}}, {{96.0, 98.1, 54.0}}, {{88.3, 94.4, 52.1}}}}},
    Pair{Map::Desert, {{{{215.0, 207.0, 191.5}}, {{215.5, 207.4, 191.7}}, {{196.4, 176.0, 141.9}}, {{204.6, 187.5, 153.5}}}}, {{{{202.2, 192.7, 175.2}}, {{212.2, 202.7, 183.5}}, {{202.2, 182.3, 136.4}}, {{205.8, 186.9, 141.7}}}}},
    Pair{Map::City, {{{{205.7, 204.7, 202.2}}, {{205.7, 204.7, 202.2}}, {{150.2, 151.5, 151.5}}, {{148.4, 150.0, 150.5}}}}, {{{{202.7, 201.6, 199.0}}, {{202.8, 201.8, 198.8}}, {{50.4, 60.0, 62.3}}, {{39.5, 52.3, 56.5}}}}},
    Pair{Map::Volcano, {{{{105.0, 80.8, 76.5}}, {{106.4, 81.7, 77.1}}, {{49.1, 44.9, 48.4}}, {{51.8, 46.5, 49.4}}}}, {{{{75.2, 65.2, 65.0}}, {{79.2, 67.6, 67.0}}, {{34.2, 38.8, 44.7}}, {{32.8, 38.1, 44.3}}}}}),
                         [](const auto& info) { return std::string(map_key(info.param.map)); });

}  // namespace
}  // namespace kor::render
