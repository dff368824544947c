// The frame's mark uploads: the effects' warm marks and furrows copied from the Fx, binned round
// the focus, widened into the lookup rows and written to the texture.
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "bench_gpu.h"
#include "render/renderer.h"
#include "sim/fx/fx.h"
#include "sim/terrain/terrain.h"
#include "sim/weather/air.h"

namespace {

using namespace kor;

// Full lists: 96 warm marks and 160 furrow pieces scattered over 100 m round the origin.
fx::Fx full_fx() {
  fx::Fx fx;
  fx.warm_on = 1;
  Pcg32 rng = Pcg32::from_seed(11);
  for (std::size_t k = 0; k < fx::kMaxWarmMarks; ++k) {
    fx::WarmMark m;
    m.position = {rng.next_f32() * 100.0f - 50.0f, 0.0f, rng.next_f32() * 100.0f - 50.0f};
    m.radius = 0.5f + 3.0f * rng.next_f32();
    m.strength = rng.next_f32();
    fx.warm.push_back(m);
  }
  std::uint32_t h = 0;
  for (std::size_t k = 0; k < fx::kMaxGouges; ++k) {
    const float x = rng.next_f32() * 100.0f - 50.0f, z = rng.next_f32() * 100.0f - 50.0f;
    h = fx::extend_trail(fx, k % 4 == 0 ? 0 : h, x, z, x + 3.0f, z + 1.0f, 1.2f, 0.2f, 1.0f, 0);
  }
  return fx;
}

// Arg 0: the focus stays, so the furrow rows are written once; arg 1: it moves a grid cell a
// frame and they are written every frame.
void BM_UploadMarks(benchmark::State& state) {
  const bool moving = state.range(0) != 0;
  const Terrain t = Terrain::make(Map::Port);
  render::Renderer r =
      render::Renderer::create(bench::headless_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, t, 1, false, {}, {});
  const fx::Fx fx = full_fx();
  const air::Air air;
  render::Camera cam;
  float x = 0.0f;
  for (auto _ : state) {
    if (moving) x = x > 40.0f ? 0.0f : x + 4.0f;
    cam.focus = {x, 0.0f, 0.0f};
    r.set_events(fx, air, 1.0f);
    r.upload_marks(cam);
  }
  bench::headless_gpu().poll();
}
BENCHMARK(BM_UploadMarks)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
