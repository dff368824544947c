// The particles' CPU side (conversion, culling, sorting, the reach grid) and the GPU air's frame on
// whatever adapter the machine has; on the software rasteriser the air's figure is its cost.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench_gpu.h"
#include "gpu/gpu.h"
#include "platform/headless.h"
#include "render/air/gpu_air.h"
#include "render/air/particles.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace {

using namespace kor;


std::vector<ParticleInstance> cloud(int n) {
  std::vector<ParticleInstance> list(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) {
    ParticleInstance& p = list[static_cast<std::size_t>(k)];
    p.position[0] = static_cast<float>((k * 37) % 200) - 100.0f;
    p.position[1] = static_cast<float>((k * 13) % 30);
    p.position[2] = -static_cast<float>((k * 71) % 300) - 2.0f;
    p.size = 1.0f + static_cast<float>(k % 7);
    p.alpha = 0.7f;
    p.seed = static_cast<float>(k % 64) * 0.37f;
    p.motion[0] = 1.0f;
  }
  return list;
}

void BM_BillowUpload(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  render::ParticleBatch batch(gpu);
  const std::vector<ParticleInstance> list = cloud(static_cast<int>(state.range(0)));
  const render::Mat4 view = render::kIdentity;
  const std::vector<std::array<float, 4>> planes = {{0.7f, 0, -0.7f, 0}, {-0.7f, 0, -0.7f, 0}};
  render::BillowGrid grid;
  for (auto _ : state) {
    batch.upload(gpu, list, 0.008f, view, planes, true, false, false);
    grid.spheres = batch.grid.spheres;
    render::particles::build_grid(grid);
    benchmark::DoNotOptimize(render::particles::screen_fill(batch, {0, 0, 0}, 1.0f, 1.7f, 0.0f, false));
  }
  state.counters["kept"] = static_cast<double>(batch.count);
}
BENCHMARK(BM_BillowUpload)->Arg(2000)->Arg(8000)->Unit(benchmark::kMicrosecond);

// One frame of the GPU air: one world step with a blast, advanced, packed and read back.
void BM_AirFrame(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const Terrain terrain = Terrain::make(Map::Valley);
  render::Renderer r = render::Renderer::create(gpu, gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, {});
  air::Air a = air::Air::create({0.0f, 0.0f});
  int n = 0;
  for (auto _ : state) {
    if (n % 30 == 0) air::add_blast_source(a, 5.0f, 5.0f, 1.0f);
    air::update(a, 1.0f / 60.0f);
    r.step_air(a, 1.0f / 60.0f);
    gpu.poll();
    ++n;
  }
  state.counters["readbacks"] = static_cast<double>(r.gpu_air() ? r.gpu_air()->readbacks() : 0);
}
BENCHMARK(BM_AirFrame)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
