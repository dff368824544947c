// Whole frames of a map as the game draws them, on whatever adapter the machine has (headless):
// the map's World handed to the renderer, its instances, trees and lights, one 640 x 360 frame
// drawn and read back each iteration. On the software rasteriser this is the frame's GPU cost.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench_gpu.h"
#include "render/looking_at.h"
#include "render/readable_target.h"
#include "render/renderer.h"
#include "sim/core/collect_instances.h"
#include "sim/core/world.h"

namespace {

using namespace kor;
namespace abi = gpu::abi;

// range(0): the map; range(1): 0 the game's opening view, 1 a walker's view low along the ground.
void BM_MapFrame(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const Map map = static_cast<Map>(state.range(0));
  auto world = World::create(map, false);
  if (!world) {
    state.SkipWithError(world.error().message.c_str());
    return;
  }
  render::Renderer r = render::Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, world->terrain, 1, false, {}, {});
  r.film = false;
  constexpr std::uint32_t kW = 640, kH = 360;
  const render::test::ReadableTarget output = render::test::readable_target(gpu, kW, kH);
  glm::vec3 eye{world->camera_pos.x, world->camera_pos.y, world->camera_pos.z};
  glm::vec3 at{world->camera_target.x, world->camera_target.y, world->camera_target.z};
  if (state.range(1) == 1) {
    eye = {at.x, world->terrain.height(at.x, at.z + 60.0f) + 4.0f, at.z + 60.0f};
    at.y = world->terrain.height(at.x, at.z) + 2.0f;
  }
  render::Camera cam = render::test::looking_at(eye, at, static_cast<float>(kW) / kH);
  std::vector<DrawInstance> instances;
  world::collect_instances(*world, instances);
  r.upload_world(world->terrain);
  r.upload_vegetation(world->trees, 1.0f);
  r.upload_sand(world->sand ? &*world->sand : nullptr);
  r.set_floodlights(world->port ? &*world->port : nullptr, cam.pos);
  r.set_events(world->fx, world->air, 1.0f);
  render::FrameScene scene;
  scene.instances = instances;
  const render::Look look = render::Look::for_quality(render::Look{}, 3);
  int n = 0;
  const auto frame = [&] {
    cam.time = 1.0f + static_cast<float>(n++) / 60.0f;
    gpu::CommandEncoder enc = gpu.encoder("bench frame");
    r.render(enc.get(), output.view.get(), kW, kH, cam, look, scene);
    gpu.submit(std::move(enc));
    auto image = gpu.read_texture(output.texture.get(), kW, kH);  // waits for the frame
    if (!image) state.SkipWithError(image.error().message.c_str());
    benchmark::DoNotOptimize(image);
  };
  frame();
  for (auto _ : state) frame();
  state.counters["instances"] = static_cast<double>(instances.size());
}
BENCHMARK(BM_MapFrame)
    ->Args({static_cast<int>(Map::Valley), 0})
    ->Args({static_cast<int>(Map::City), 0})
    ->Args({static_cast<int>(Map::Canyon), 0})
    ->Args({static_cast<int>(Map::Canyon), 1})
    ->Args({static_cast<int>(Map::Desert), 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(4);

}  // namespace
