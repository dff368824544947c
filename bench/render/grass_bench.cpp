// The grass modes' cost in a whole frame on the valley, drawn and read back on whatever adapter
// the machine has (headless): 3 no grass, 2 the shells, 0 the tufts. The rows the shells draw are
// found on the CPU each frame.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "bench_gpu.h"
#include "render/ground/footprint.h"
#include "render/looking_at.h"
#include "render/readable_target.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace {

using namespace kor;
namespace abi = gpu::abi;

void BM_GrassFrame320(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  auto terrain = Terrain::generate(Map::Valley);
  if (!terrain) {
    state.SkipWithError(terrain.error().message.c_str());
    return;
  }
  render::Renderer r = render::Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, *terrain, 1, false, {}, {});
  r.film = false;
  r.upload_world(*terrain);
  constexpr std::uint32_t kW = 320, kH = 180;
  const render::test::ReadableTarget output = render::test::readable_target(gpu, kW, kH);
  // A walker's eye over the meadow south of the middle, looking north.
  const float y = terrain->height(0.0f, 120.0f);
  const render::Camera cam = render::test::looking_at(
      {0.0f, y + 6.0f, 120.0f}, {0.0f, terrain->height(0.0f, 60.0f) + 2.0f, 60.0f}, static_cast<float>(kW) / kH);
  render::Look look = render::Look::for_quality(render::Look{}, 3);
  look.grass_mode = static_cast<std::uint32_t>(state.range(0));
  const auto frame = [&] {
    gpu::CommandEncoder enc = gpu.encoder("frame");
    r.render(enc.get(), output.view.get(), kW, kH, cam, look, render::FrameScene{});
    gpu.submit(std::move(enc));
    auto image = gpu.read_texture(output.texture.get(), kW, kH);
    if (!image) state.SkipWithError(image.error().message.c_str());
    benchmark::DoNotOptimize(image);
  };
  frame();
  for (auto _ : state) frame();
}
BENCHMARK(BM_GrassFrame320)->Arg(3)->Arg(2)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShellRows(benchmark::State& state) {
  const glm::mat4 view = glm::lookAt(glm::vec3(0, 8, 120), glm::vec3(0, 2, 60), glm::vec3(0, 1, 0));
  glm::mat4 proj(0.0f);
  proj[0][0] = 1.0f;
  proj[1][1] = 1.7f;
  proj[2][3] = -1.0f;
  proj[3][2] = 0.1f;
  const glm::mat4 m = proj * view;
  render::Mat4 vp{};
  std::copy_n(glm::value_ptr(m), 16, vp.begin());
  for (auto _ : state) benchmark::DoNotOptimize(render::frame::shell_rows(vp, 2.0f));
}
BENCHMARK(BM_ShellRows);

}  // namespace
