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

using test::Quarters;

using test::looking;

Camera overview(std::uint32_t w, std::uint32_t h) { return looking({0, 160, 300}, {0, 0, 0}, w, h); }

// A walker's cockpit 6 m over the ground south of the middle, looking north along the ground.
Camera mech_height(const Terrain& t, std::uint32_t w, std::uint32_t h) {
  return looking({0.0f, t.height(0.0f, 120.0f) + 6.0f, 120.0f}, {0.0f, t.height(0.0f, 60.0f) + 2.0f, 60.0f}, w, h);
}

struct Shot {
  Map map;
  Quarters want;
};

// Taken from the software rasteriser; the upper quarters are mostly haze, the port thermal.
const Shot kShots[] = {
    Shot{Map::Valley, {{{{196.8, 191.4, 180.8}}, {{196.3, 191.0, 180.2}}, {{124.8, 121.2, 103.9}}, {{130.6, 128.0, 105.1}}}}},
    Shot{Map::Desert, {{{{214.6, 206.7, 191.2}}, {{215.2, 207.1, 191.4}}, {{195.6, 175.0, 140.9}}, {{203.3, 185.8, 151.8}}}}},
    Shot{Map::City, {{{{206.4, 205.3, 202.8}}, {{206.4, 205.3, 202.8}}, {{158.9, 159.7, 159.2}}, {{157.4, 158.4, 158.4}}}}},
    Shot{Map::Port, {{{{3.2, 40.2, 86.9}}, {{3.2, 40.2, 86.9}}, {{10.8, 50.8, 123.4}}, {{10.9, 50.8, 123.5}}}}},
    Shot{Map::Lake, {{{{203.7, 206.6, 208.6}}, {{203.8, 206.7, 208.6}}, {{195.8, 199.4, 202.7}}, {{188.8, 193.3, 197.4}}}}},
    Shot{Map::Wind, {{{{181.8, 185.8, 189.5}}, {{181.7, 185.7, 189.4}}, {{131.6, 139.6, 141.3}}, {{132.5, 139.8, 141.9}}}}},
    Shot{Map::Volcano, {{{{104.9, 80.8, 76.5}}, {{106.3, 81.6, 77.1}}, {{49.5, 45.0, 48.5}}, {{51.2, 46.2, 49.2}}}}},
    Shot{Map::Canyon, {{{{200.0, 182.7, 162.5}}, {{196.0, 181.5, 163.5}}, {{169.4, 127.9, 93.2}}, {{153.9, 128.9, 103.2}}}}},
};

// Every map in one process, a fresh renderer for each: the device and the shared textures are made once.
TEST(GroundShots, MeanColoursPerQuarterOnEachMap) {
  for (const Shot& s : kShots) {
    SCOPED_TRACE(std::string(map_key(s.map)));
    auto terrain = Terrain::generate(s.map);
    ASSERT_TRUE(terrain) << terrain.error().message;
    Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, Caps{});
    r.film = false;
    const test::Output out = test::make_output(160, 90);
    const Look look = Look::for_quality(Look{}, 3);
    const gpu::Image img = test::draw(r, out, look, std::string("ground_") + std::string(map_key(s.map)), overview(160, 90));
    const Quarters got = test::quarters(img);
    test::expect_quarters(got, s.want);
  }
}

// Both cameras at 320 x 180: the overview and the grazing view along the ground, which must draw
// in seconds on the software rasteriser. The port's picture is its thermal camera's.
struct Pair {
  Map map;
  Quarters overview, mech;
};

const Pair kAcceptance[] = {
    Pair{Map::Valley, {{{{196.8, 191.4, 180.8}}, {{196.3, 191.0, 180.2}}, {{124.8, 121.2, 103.9}}, {{130.5, 127.9, 105.1}}}}, {{{{185.2, 180.2, 166.5}}, {{181.8, 177.3, 164.5}}, {{124.3, 120.2, 74.4}}, {{79.1, 84.6, 48.4}}}}},
    Pair{Map::Desert, {{{{214.7, 206.7, 191.3}}, {{215.3, 207.1, 191.4}}, {{195.6, 174.9, 140.7}}, {{203.2, 185.6, 151.5}}}}, {{{{202.4, 192.5, 174.9}}, {{211.7, 202.1, 182.9}}, {{196.7, 176.1, 130.6}}, {{200.3, 180.8, 135.7}}}}},
    Pair{Map::City, {{{{206.2, 205.1, 202.6}}, {{206.2, 205.1, 202.6}}, {{159.2, 159.9, 159.4}}, {{157.9, 158.7, 158.6}}}}, {{{{204.0, 202.8, 200.2}}, {{203.9, 202.8, 199.9}}, {{86.1, 91.7, 91.5}}, {{84.8, 92.4, 93.2}}}}},
    Pair{Map::Port, {{{{3.2, 40.1, 86.8}}, {{3.1, 40.1, 86.8}}, {{10.7, 50.7, 123.4}}, {{10.8, 50.8, 123.4}}}}, {{{{2.2, 38.8, 82.3}}, {{2.1, 38.8, 82.3}}, {{4.4, 49.6, 120.3}}, {{4.9, 49.8, 120.7}}}}},
    Pair{Map::Lake, {{{{203.7, 206.7, 208.6}}, {{203.8, 206.8, 208.6}}, {{195.7, 199.3, 202.6}}, {{188.6, 193.1, 197.3}}}}, {{{{198.8, 202.5, 205.4}}, {{199.6, 203.1, 205.8}}, {{177.6, 184.2, 192.0}}, {{180.8, 186.6, 193.5}}}}},
    Pair{Map::Wind, {{{{181.8, 185.8, 189.5}}, {{181.7, 185.7, 189.4}}, {{131.6, 139.6, 141.2}}, {{132.5, 139.8, 141.9}}}}, {{{{161.0, 166.3, 166.5}}, {{161.1, 166.2, 166.4}}, {{59.1, 71.5, 58.0}}, {{64.1, 77.5, 61.5}}}}},
    Pair{Map::Volcano, {{{{104.9, 80.8, 76.5}}, {{106.2, 81.6, 77.0}}, {{49.5, 45.0, 48.4}}, {{51.3, 46.2, 49.2}}}}, {{{{75.4, 65.3, 65.1}}, {{79.1, 67.5, 67.0}}, {{34.9, 39.3, 45.0}}, {{32.8, 38.1, 44.3}}}}},
    Pair{Map::Canyon, {{{{200.3, 182.9, 162.7}}, {{196.2, 181.6, 163.7}}, {{169.6, 127.8, 93.0}}, {{154.0, 128.8, 102.9}}}}, {{{{168.9, 125.8, 88.1}}, {{127.7, 114.0, 105.9}}, {{140.6, 85.0, 58.4}}, {{48.3, 45.0, 44.9}}}}},
};

TEST(GroundAcceptance, OverviewAndMechHeightOnEachMap) {
  for (const Pair& s : kAcceptance) {
    SCOPED_TRACE(std::string(map_key(s.map)));
    auto terrain = Terrain::generate(s.map);
    ASSERT_TRUE(terrain) << terrain.error().message;
    Renderer r = test::ground_renderer(*terrain);
    const test::Output out = test::make_output(320, 180);
    const Look look = Look::for_quality(Look{}, 3);
    const std::string key(map_key(s.map));
    const gpu::Gpu& gpu = test::shared_gpu();
    gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
    const Quarters high = test::quarters(test::draw(r, out, look, "accept_" + key + "_overview", overview(320, 180)));
    const Quarters low = test::quarters(test::draw(r, out, look, "accept_" + key + "_mech", mech_height(*terrain, 320, 180)));
    const auto scope = gpu.pop_error_scope();
    EXPECT_TRUE(scope) << scope.error().message;
    // The grazing view draws the full grid from the rows nearest the eye's (z 120 m: row 304) outwards.
    ASSERT_FALSE(r.scene_ranges().empty());
    const auto away = [](const grid::IndexRange& g) {
      const std::uint32_t r0 = g.first / grid::kRowIndices, r1 = (g.end - 1) / grid::kRowIndices;
      return r0 > 304 ? r0 - 304 : r1 < 304 ? 304 - r1 : 0u;
    };
    for (const grid::IndexRange& g : r.scene_ranges()) EXPECT_LE(away(r.scene_ranges().front()), away(g) + 1);
    test::expect_quarters(high, s.overview, "overview quarter");
    test::expect_quarters(low, s.mech, "mech quarter");
  }
}


// Close views of each map's own surface, where fog cannot hide a broken shader: the city's
// crossing, the lake's ice, the crater's lava, a canyon wall, the port's apron and quay.
struct Close {
  Map map;
  glm::vec3 eye, target;
  Quarters want;
};

const Close kSurfaces[] = {
    Close{Map::City, {24, 18, 84}, {24, 2, 60}, {{{{125.1, 124.2, 120.6}}, {{88.8, 95.7, 95.3}}, {{80.4, 87.6, 90.0}}, {{81.4, 88.4, 90.8}}}}},
    Close{Map::Lake, {0, 12, 40}, {0, 0, -20}, {{{{189.0, 194.1, 198.8}}, {{192.5, 197.1, 201.2}}, {{87.8, 107.9, 123.5}}, {{85.8, 105.4, 120.9}}}}},
    Close{Map::Volcano, {-20, 130, -185}, {-20, 40, -206}, {{{{109.2, 83.2, 69.5}}, {{92.4, 74.3, 64.6}}, {{69.2, 55.5, 48.9}}, {{52.2, 48.7, 46.0}}}}},
    Close{Map::Canyon, {-5, 20, 120}, {10, 10, 60}, {{{{187.2, 166.0, 143.3}}, {{143.6, 128.2, 114.4}}, {{176.5, 139.3, 96.0}}, {{64.4, 51.8, 47.5}}}}},
    Close{Map::Port, {0, 12, -125}, {0, 2, -150}, {{{{1.6, 38.4, 80.3}}, {{1.6, 38.4, 80.3}}, {{1.5, 47.2, 112.0}}, {{1.6, 47.3, 112.3}}}}},
    Close{Map::Desert, {0, 6, 30}, {0, 2, 0}, {{{{189.5, 174.8, 146.4}}, {{205.2, 190.9, 161.6}}, {{176.1, 156.3, 115.8}}, {{181.1, 160.2, 116.6}}}}},
};

TEST(SurfaceShots, MeanColoursPerQuarterOnEachMap) {
  for (const Close& s : kSurfaces) {
    SCOPED_TRACE(std::string(map_key(s.map)));
    auto terrain = Terrain::generate(s.map);
    ASSERT_TRUE(terrain) << terrain.error().message;
    Renderer r = test::ground_renderer(*terrain);
    const test::Output out = test::make_output(160, 90);
    const Look look = Look::for_quality(Look{}, 3);
    const gpu::Gpu& gpu = test::shared_gpu();
    gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
    const Quarters got = test::quarters(test::draw(r, out, look, std::string("surface_") + std::string(map_key(s.map)),
                                             looking(s.eye, s.target, 160, 90)));
    const auto scope = gpu.pop_error_scope();
    EXPECT_TRUE(scope) << scope.error().message;
    test::expect_quarters(got, s.want);
  }
}


// Pixels where the scene's clear shows through the ground: pixels that keep the colour of the
// same frame drawn without ground and are walled in by ground, not joined to the sky at the top
// of the picture. Fog and the map's edge fade into the clear from the sky down.
std::size_t crack_pixels(const gpu::Image& ground, const gpu::Image& bare) {
  const std::size_t w = ground.width, h = ground.height;
  std::vector<std::uint8_t> state(w * h, 0);  // 1 clear, 2 clear and joined to the sky
  for (std::size_t i = 0; i < w * h; ++i) {
    bool same = true;
    for (int c = 0; c < 3; ++c) same = same && std::abs(int(ground.rgba[i * 4 + c]) - int(bare.rgba[i * 4 + c])) <= 3;
    state[i] = same ? 1 : 0;
  }
  std::vector<std::size_t> open;
  for (std::size_t x = 0; x < w; ++x)
    if (state[x] == 1) {
      state[x] = 2;
      open.push_back(x);
    }
  while (!open.empty()) {
    const std::size_t i = open.back();
    open.pop_back();
    const std::size_t x = i % w, y = i / w;
    for (const std::size_t j : {x > 0 ? i - 1 : i, x + 1 < w ? i + 1 : i, y > 0 ? i - w : i, y + 1 < h ? i + w : i})
      if (state[j] == 1) {
        state[j] = 2;
        open.push_back(j);
      }
  }
  return static_cast<std::size_t>(std::count(state.begin(), state.end(), std::uint8_t{1}));
}

// Grazing views over rough ground, the canyon's walls and the desert's dunes, drawn with the
// ground and without: not one pixel of the clear shows between the ground's triangles.
TEST(GroundCracks, GrazingViewsShowNoClearThroughTheGround) {
  for (const Map map : {Map::Canyon, Map::Desert}) {
    const std::string key(map_key(map));
    SCOPED_TRACE(key);
    auto terrain = Terrain::generate(map);
    ASSERT_TRUE(terrain) << terrain.error().message;
    Renderer r = test::ground_renderer(*terrain);
    const test::Output out = test::make_output(320, 180);
    Look look = Look::for_quality(Look{}, 3);
    look.fog_density = 0.0f;  // far ground keeps its own colour
    look.debug_skip = 2 | 16 | 32 | 64;
    Look bare = look;
    bare.debug_skip |= 4;
    const Camera cam = mech_height(*terrain, 320, 180);
    const gpu::Image with = test::draw(r, out, look, "cracks_" + key, cam);
    const gpu::Image without = test::draw(r, out, bare, "cracks_" + key + "_bare", cam);
    EXPECT_GT(test::changed(with, without), std::size_t{320 * 180 / 3}) << "the ground covers the lower part";
    EXPECT_EQ(crack_pixels(with, without), 0u);
  }
}

// The field mode marches the meadow above the valley's soil: from a walker's height its blades
// change the ground's colour against the same ground with no grass drawn.
TEST(MeadowShot, FieldModeDrawsBladesOverTheSoil) {
  auto terrain = Terrain::generate(Map::Valley);
  ASSERT_TRUE(terrain) << terrain.error().message;
  Renderer r = test::ground_renderer(*terrain);
  const test::Output out = test::make_output(160, 90);
  Look field = Look::for_quality(Look{}, 3);
  field.grass_mode = 1;
  Look bare = field;
  bare.grass_mode = 3;
  const Camera cam = mech_height(*terrain, 160, 90);
  const Quarters with = test::quarters(test::draw(r, out, field, "meadow_field", cam));
  const Quarters without = test::quarters(test::draw(r, out, bare, "meadow_bare", cam));
  float moved = 0.0f;
  for (std::size_t k = 2; k < 4; ++k)
    for (int c = 0; c < 3; ++c) moved += std::abs(with[k][c] - without[k][c]);
  EXPECT_GT(moved, 12.0f);
}

}  // namespace
}  // namespace kor::render
