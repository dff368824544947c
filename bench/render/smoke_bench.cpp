// The volumetric smoke's frame on whatever adapter the machine has: one 320 x 180 frame with the
// smoke off, on over a coarse grid and on over its own grid, fed by 200 dark puffs, each waited
// for. On the software rasteriser the difference is the smoke's GPU cost.
#include <benchmark/benchmark.h>

#include "bench_gpu.h"
#include "render/looking_at.h"
#include "render/readable_target.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace {

using namespace kor;

// range(0): 0 smoke off, 1 a 4 m / 8 m grid, 2 the 1 m / 2 m grid.
void BM_SmokeFrame(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const Terrain terrain = Terrain::make(Map::Valley);
  render::Renderer r = render::Renderer::create(gpu, gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, {});
  if (state.range(0) == 1) r.smoke_grid = {4.0f, 8.0f};
  render::Look look = render::Look::for_quality(render::Look{}, 3);
  look.gpu_smoke = state.range(0) > 0;
  const render::test::ReadableTarget output = render::test::readable_target(gpu, 320, 180);
  std::vector<ParticleInstance> puffs(200);
  for (std::size_t k = 0; k < puffs.size(); ++k) {
    ParticleInstance& p = puffs[k];
    p.color[0] = p.color[1] = p.color[2] = 0.12f;
    p.alpha = 0.8f;
    p.heat = 0.2f;
    p.seed = static_cast<float>(k) + 0.5f;
    p.position[0] = static_cast<float>(k % 20) - 10.0f;
    p.position[1] = 2.0f + static_cast<float>(k / 20);
    p.position[2] = static_cast<float>(k % 7) - 3.0f;
    p.size = 3.0f;
  }
  render::Camera cam = render::test::looking_at({0, 12, 40}, {0, 6, 0}, 16.0f / 9.0f);
  render::FrameScene scene;
  scene.billows = puffs;
  int n = 0;
  for (auto _ : state) {
    cam.time = 1.0f + static_cast<float>(n++) / 60.0f;
    gpu::CommandEncoder enc = gpu.encoder("bench frame");
    r.render(enc.get(), output.view.get(), 320, 180, cam, look, scene);
    gpu.submit(std::move(enc));
    auto image = gpu.read_texture(output.texture.get(), 320, 180);  // waits for the frame
    benchmark::DoNotOptimize(image);
  }
}
BENCHMARK(BM_SmokeFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(6);

// The input step's CPU side: taking, feeding and binning n dark puffs a frame.
void BM_SmokeInput(benchmark::State& state) {
  std::vector<ParticleInstance> puffs(static_cast<std::size_t>(state.range(0)));
  for (std::size_t k = 0; k < puffs.size(); ++k) {
    ParticleInstance& p = puffs[k];
    p.color[0] = p.color[1] = p.color[2] = 0.15f;
    p.alpha = 0.6f;
    p.seed = static_cast<float>(k) + 0.5f;
    p.position[0] = static_cast<float>((k * 37) % 100) - 50.0f;
    p.position[1] = static_cast<float>((k * 13) % 30);
    p.position[2] = static_cast<float>((k * 71) % 100) - 70.0f;
    p.size = 2.0f + static_cast<float>(k % 5);
  }
  render::smoke::Input in;
  float t = 1.0f;
  for (auto _ : state) {
    t += 1.0f / 60.0f;
    in.update(puffs, t, 0.0f, {0, 10, 0}, {0, 12, 0}, {0, 0, -1}, {});
    benchmark::DoNotOptimize(in.refs.data());
  }
  state.counters["splats"] = static_cast<double>(in.splats.size());
}
BENCHMARK(BM_SmokeInput)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

}  // namespace
