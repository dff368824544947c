// One small reference shot per map, kept as the mean colour of each quarter of the picture: a
// broken ground shader moves these far beyond what the software rasteriser varies by.
#include <gtest/gtest.h>

#include <array>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "render_env.h"

namespace kor::render {
namespace {

using Quarters = std::array<std::array<float, 3>, 4>;  // top left, top right, bottom left, bottom right

Camera overview(std::uint32_t w, std::uint32_t h) {
  const glm::vec3 eye(0, 160, 300), target(0, 0, 0);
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

}  // namespace
}  // namespace kor::render
