// One small reference shot per map, kept as the mean colour of each quarter of the picture: a
// broken ground shader moves these far beyond what the software rasteriser varies by.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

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
                         // Taken from the software rasteriser; the upper quarters are mostly haze, the port thermal.
                         ::testing::Values(
    Shot{Map::Valley, {{{{196.8, 191.4, 180.8}}, {{196.3, 191.0, 180.2}}, {{124.9, 121.3, 103.9}}, {{130.7, 128.1, 105.1}}}}},
    Shot{Map::Desert, {{{{214.6, 206.7, 191.3}}, {{215.3, 207.2, 191.5}}, {{195.1, 174.8, 141.0}}, {{203.0, 185.8, 152.0}}}}},
    Shot{Map::City, {{{{206.4, 205.3, 202.8}}, {{206.5, 205.3, 202.8}}, {{158.9, 159.7, 159.2}}, {{157.6, 158.6, 158.5}}}}},
    Shot{Map::Port, {{{{3.2, 40.2, 86.9}}, {{3.2, 40.2, 86.9}}, {{10.8, 50.8, 123.4}}, {{10.9, 50.9, 123.5}}}}},
    Shot{Map::Lake, {{{{203.7, 206.7, 208.6}}, {{203.8, 206.8, 208.6}}, {{195.8, 199.5, 202.7}}, {{189.4, 193.7, 197.7}}}}},
    Shot{Map::Wind, {{{{181.8, 185.8, 189.5}}, {{181.7, 185.7, 189.4}}, {{131.6, 139.6, 141.3}}, {{132.5, 139.8, 141.9}}}}},
    Shot{Map::Volcano, {{{{105.0, 80.8, 76.6}}, {{106.4, 81.7, 77.1}}, {{49.6, 45.1, 48.5}}, {{51.9, 46.5, 49.3}}}}},
    Shot{Map::Canyon, {{{{199.2, 182.3, 162.4}}, {{195.8, 181.7, 164.1}}, {{161.5, 122.1, 90.2}}, {{155.1, 129.6, 103.8}}}}}),
                         [](const auto& info) { return std::string(map_key(info.param.map)); });

// Both cameras at 320 x 180: the overview and the grazing view along the ground, which must draw
// in seconds on the software rasteriser. The port's picture is its thermal camera's; the lake and
// the wind farm still draw too slowly from a walker's height here.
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
    Pair{Map::Valley, {{{{196.8, 191.4, 180.8}}, {{196.3, 191.0, 180.2}}, {{124.9, 121.3, 103.9}}, {{130.7, 128.1, 105.1}}}}, {{{{185.2, 180.2, 166.5}}, {{181.9, 177.4, 164.6}}, {{124.2, 120.2, 74.4}}, {{79.1, 84.6, 48.4}}}}},
    Pair{Map::Desert, {{{{214.7, 206.7, 191.3}}, {{215.3, 207.2, 191.5}}, {{195.0, 174.5, 140.6}}, {{203.0, 185.7, 151.7}}}}, {{{{201.7, 192.2, 174.8}}, {{211.7, 202.2, 183.0}}, {{200.1, 179.7, 133.7}}, {{203.2, 183.9, 138.4}}}}},
    Pair{Map::City, {{{{206.2, 205.1, 202.6}}, {{206.2, 205.1, 202.6}}, {{159.3, 159.9, 159.4}}, {{158.1, 158.9, 158.8}}}}, {{{{204.0, 202.8, 200.2}}, {{204.0, 202.9, 200.0}}, {{86.5, 92.0, 91.8}}, {{85.2, 92.7, 93.4}}}}},
    Pair{Map::Port, {{{{3.2, 40.1, 86.8}}, {{3.1, 40.1, 86.8}}, {{10.7, 50.7, 123.4}}, {{10.8, 50.8, 123.4}}}}, {{{{2.2, 38.8, 82.3}}, {{2.1, 38.8, 82.3}}, {{4.4, 49.6, 120.3}}, {{4.9, 49.8, 120.7}}}}},
    Pair{Map::Volcano, {{{{105.0, 80.8, 76.5}}, {{106.4, 81.6, 77.0}}, {{49.6, 45.0, 48.5}}, {{51.9, 46.5, 49.3}}}}, {{{{76.1, 65.5, 65.2}}, {{79.8, 67.8, 67.1}}, {{40.3, 41.1, 45.8}}, {{38.2, 39.8, 45.0}}}}},
    Pair{Map::Canyon, {{{{199.6, 182.5, 162.6}}, {{196.0, 181.9, 164.2}}, {{161.7, 122.0, 90.0}}, {{155.3, 129.5, 103.6}}}}, {{{{172.6, 130.3, 91.6}}, {{135.0, 122.1, 112.7}}, {{146.0, 89.1, 60.4}}, {{52.7, 50.3, 49.9}}}}}),
                         [](const auto& info) { return std::string(map_key(info.param.map)); });


// Close views of each map's own surface, where fog cannot hide a broken shader: the city's
// crossing, the lake's ice, the crater's lava, a canyon wall, the port's apron and quay.
struct Close {
  Map map;
  glm::vec3 eye, target;
  Quarters want;
};

class SurfaceShots : public ::testing::TestWithParam<Close> {};

TEST_P(SurfaceShots, MeanColoursPerQuarter) {
  const Close& s = GetParam();
  auto terrain = Terrain::generate(s.map);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(*terrain);
  const test::Output out = test::make_output(160, 90);
  const Look look = Look::for_quality(Look{}, 3);
  const gpu::Gpu& gpu = test::shared_gpu();
  gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
  const Quarters got = quarters(test::draw(r, out, look, std::string("surface_") + std::string(map_key(s.map)),
                                           looking(s.eye, s.target, 160, 90)));
  const auto scope = gpu.pop_error_scope();
  EXPECT_TRUE(scope) << scope.error().message;
  for (std::size_t k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], s.want[k][c], 4.0) << "quarter " << k << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(Maps, SurfaceShots,
                         ::testing::Values(
    Close{Map::City, {24, 18, 84}, {24, 2, 60}, {{{{122.4, 121.6, 118.5}}, {{102.1, 107.1, 96.4}}, {{80.9, 87.9, 90.2}}, {{82.0, 88.7, 91.1}}}}},
    Close{Map::Lake, {0, 12, 40}, {0, 0, -20}, {{{{189.1, 194.2, 198.9}}, {{192.8, 197.3, 201.4}}, {{89.1, 109.0, 124.5}}, {{88.2, 107.3, 122.5}}}}},
    Close{Map::Volcano, {-20, 130, -185}, {-20, 40, -206}, {{{{110.0, 83.7, 69.8}}, {{92.5, 74.4, 64.7}}, {{70.3, 56.0, 49.1}}, {{52.2, 48.7, 46.0}}}}},
    Close{Map::Canyon, {-5, 20, 120}, {10, 10, 60}, {{{{181.0, 163.4, 143.5}}, {{155.2, 143.2, 128.4}}, {{180.9, 143.2, 98.7}}, {{67.3, 57.3, 52.3}}}}},
    Close{Map::Port, {0, 12, -125}, {0, 2, -150}, {{{{1.6, 38.4, 80.3}}, {{1.6, 38.4, 80.3}}, {{1.5, 47.2, 112.0}}, {{1.6, 47.3, 112.3}}}}},
    Close{Map::Desert, {0, 6, 30}, {0, 2, 0}, {{{{193.4, 178.4, 149.1}}, {{206.7, 192.4, 162.7}}, {{181.7, 161.7, 119.6}}, {{186.6, 165.5, 120.5}}}}}),
                         [](const auto& info) { return std::string(map_key(info.param.map)); });


// The field mode marches the meadow above the valley's soil: from a walker's height its blades
// change the ground's colour against the same ground with no grass drawn.
TEST(MeadowShot, FieldModeDrawsBladesOverTheSoil) {
  auto terrain = Terrain::generate(Map::Valley);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(*terrain);
  const test::Output out = test::make_output(160, 90);
  Look field = Look::for_quality(Look{}, 3);
  field.grass_mode = 1;
  Look bare = field;
  bare.grass_mode = 3;
  const Camera cam = mech_height(*terrain, 160, 90);
  const Quarters with = quarters(test::draw(r, out, field, "meadow_field", cam));
  const Quarters without = quarters(test::draw(r, out, bare, "meadow_bare", cam));
  float moved = 0.0f;
  for (std::size_t k = 2; k < 4; ++k)
    for (int c = 0; c < 3; ++c) moved += std::abs(with[k][c] - without[k][c]);
  EXPECT_GT(moved, 12.0f);
}

}  // namespace
}  // namespace kor::render
