#pragma once
// The software adapter and a renderer over an empty map, shared by the renderer's GPU suites.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gpu/gpu_env.h"
#include "platform/png.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace kor::render::test {

using gpu::test::KeptLog;
using gpu::test::shared_gpu;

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
  namespace tex = gpu::abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "output";
  d.size = {w, h, 1};
  d.format = gpu::abi::TextureFormat::RGBA8Unorm;
  d.usage = tex::kRenderAttachment | tex::kCopySrc;
  Output o{shared_gpu().texture(d), {}, w, h};
  o.view = shared_gpu().view(o.texture.get());
  return o;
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

// A camera at `eye` looking at `target` with a 60 degree vertical view, reverse-Z infinite; a
// view straight down keeps north up.
inline Camera looking_at(glm::vec3 eye, glm::vec3 target, float aspect) {
  Camera cam;
  const glm::vec3 fwd = glm::normalize(target - eye);
  const glm::vec3 up = std::abs(fwd.y) > 0.999f ? glm::vec3(0, 0, -1) : glm::vec3(0, 1, 0);
  const glm::mat4 view = glm::lookAt(eye, target, up);
  const float f = 1.0f / std::tan(glm::radians(60.0f) * 0.5f);
  glm::mat4 proj(0.0f);
  proj[0][0] = f / aspect;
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

}  // namespace kor::render::test
