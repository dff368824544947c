#pragma once
// The software adapter and a renderer over an empty map, shared by the renderer's GPU suites.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "blob_cache.h"
#include "gpu/gpu_env.h"
#include "looking_at.h"
#include "platform/png.h"
#include "readable_target.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace kor::render::test {

using gpu::test::KeptLog;

// The software adapter of the renderer's suites, with the blob cache; kept for the life of the
// process. Every test but the seeding one starts from the seed's shaders when it is there.
inline gpu::Gpu& shared_gpu() {
  static gpu::Gpu* gpu = [] {
    const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
    if (running == nullptr || std::string_view(running->test_suite_name()) != "RenderSeed")
      (void)app::pipecache::load(blob_cache(), blob_seed(), kBlobSeedKey, std::nullopt);
    gpu::Options options;
    options.device_next = blob_cache().chain();
    auto opened = gpu::test::open_headless(options);
    if (!opened) {
      ADD_FAILURE() << opened.error().message;
      std::abort();
    }
    return new gpu::Gpu(std::move(*opened));
  }();
  return *gpu;
}

inline Renderer make_renderer(Map map, std::uint32_t samples = 1) {
  const Terrain terrain = Terrain::make(map);
  return Renderer::create(shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, samples, false, {}, Caps{});
}

// An offscreen output the post step can write and the test can read.
struct Output {
  gpu::Texture texture;
  gpu::TextureView view;
  std::uint32_t width = 0, height = 0;
};

inline Output make_output(std::uint32_t w, std::uint32_t h) {
  ReadableTarget t = readable_target(shared_gpu(), w, h);
  return {std::move(t.texture), std::move(t.view), w, h};
}

// Draws one frame and reads the output back; the PNG goes to KOR_TEST_PNG_DIR when set.
inline gpu::Image draw(Renderer& r, const Output& out, const Look& look, const std::string& name,
                       const Camera& camera = {}, const FrameScene& scene = {}) {
  const gpu::Gpu& gpu = shared_gpu();
  gpu::CommandEncoder enc = gpu.encoder("frame");
  r.render(enc.get(), out.view.get(), out.width, out.height, camera, look, scene);
  gpu.submit(std::move(enc));
  auto image = gpu.read_texture(out.texture.get(), out.width, out.height);
  if (!image) {
    ADD_FAILURE() << image.error().message;
    return {};
  }
  if (const char* dir = std::getenv("KOR_TEST_PNG_DIR"))
    (void)platform::write_png(std::string(dir) + "/" + name + ".png", image->width, image->height, image->rgba);
  return *image;
}

// The pixels whose colour differs by more than 8 in a channel between two images of one size.
inline std::size_t changed(const gpu::Image& a, const gpu::Image& b) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c])) > 8) {
        ++n;
        break;
      }
  return n;
}

// Share of the pixels that differ from the top left corner's (the fog).
inline double covered(const gpu::Image& image) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4)
    for (int c = 0; c < 3; ++c)
      if (std::abs(int(image.rgba[i + c]) - int(image.rgba[c])) > 6) {
        ++n;
        break;
      }
  return static_cast<double>(n) / static_cast<double>(image.rgba.size() / 4);
}

using Quarters = std::array<std::array<float, 3>, 4>;  // top left, top right, bottom left, bottom right

inline Camera looking(glm::vec3 eye, glm::vec3 target, std::uint32_t w, std::uint32_t h, float time = 0.0f) {
  Camera cam = looking_at(eye, target, static_cast<float>(w) / static_cast<float>(h));
  cam.time = time;
  return cam;
}

// A renderer over the terrain with its world uploaded and the film off, as the ground's
// pictures are drawn.
inline Renderer ground_renderer(Terrain& terrain) {
  Renderer r = Renderer::create(shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, Caps{});
  r.film = false;
  r.upload_world(terrain);
  return r;
}

// Each quarter's mean colour within 4 of the one taken from the software rasteriser.
inline void expect_quarters(const Quarters& got, const Quarters& want, std::string_view what = "quarter") {
  for (std::size_t k = 0; k < 4; ++k)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[k][c], want[k][c], 4.0) << what << " " << k << " channel " << c;
}

// A renderer over the terrain drawing 160 x 90 frames without fog or film, and a camera looking
// straight down on (x, z) from `above` metres over the ground there (at height y), at `time`.
struct DownView {
  Renderer r;
  Output out;
  Look look;
  Camera down;
  float y;
};

inline DownView down_view(Terrain& terrain, float x, float z, float above, float time) {
  Renderer r = ground_renderer(terrain);
  Look look = Look::for_quality(Look{}, 3);
  look.fog_density = 0.0f;
  const float y = terrain.height(x, z);
  const Camera down = looking(glm::vec3(x, y + above, z + 0.1f), glm::vec3(x, y, z), 160, 90, time);
  return {std::move(r), make_output(160, 90), look, down, y};
}

// Mean colour of each quarter of the image.
inline Quarters quarters(const gpu::Image& img) {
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

}  // namespace kor::render::test
