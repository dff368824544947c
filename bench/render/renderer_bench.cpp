// The renderer's construction, its pipeline sets and the CPU cost of encoding one frame, on
// whatever adapter the machine has (headless).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "bench_gpu.h"
#include "gpu/gpu.h"
#include "platform/headless.h"
#include "render/renderer.h"
#include "sim/terrain/terrain.h"

namespace {

using namespace kor;
namespace abi = gpu::abi;


// The renderer is a local of the loop body, so each round times its destruction as well as its
// creation. The terrain is made once and reused. Three fixed iterations bound the run time of so
// slow a step.
void BM_RendererNew(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const Terrain terrain = Terrain::make(Map::Valley);
  for (auto _ : state) {
    render::Renderer r = render::Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, {});
    benchmark::DoNotOptimize(&r);
  }
}
BENCHMARK(BM_RendererNew)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both shadow maps made and cleared once, waited for: the placeholders of side 4 a renderer
// starts with, and the sides a first frame asks for.
void BM_ShadowMapsMade(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const render::Layouts layouts = render::make_layouts(gpu, {});
  abi::SamplerDescriptor sd{};
  sd.label = gpu::sv("shadow");
  // A comparison sampler returns the result of a depth test instead of the stored depth; with
  // less-or-equal, a map cleared to 1 passes every reference depth up to 1.
  sd.compare = abi::CompareFunction::LessEqual;
  const gpu::Sampler sampler = gpu.sampler(sd);
  const auto side = static_cast<std::uint32_t>(state.range(0));
  // A copy into the probe after the clears: mapping it waits for them.
  const gpu::Buffer from = gpu.buffer("probe source", abi::buffer_usage::kCopySrc, 4);
  // WebGPU lets a mappable read buffer be combined only with copy-destination use, so a separate
  // source buffer is needed. Four bytes is the smallest size a buffer copy accepts, as copy sizes
  // must be multiples of 4.
  const gpu::Buffer probe = gpu.buffer("probe", abi::buffer_usage::kCopyDst | abi::buffer_usage::kMapRead, 4);
  for (auto _ : state) {
    render::ShadowMaps maps = render::ShadowMaps::create(gpu, layouts.shadow.get(), sampler.get(), side, false);
    gpu::CommandEncoder enc = gpu.encoder("clear");
    // Each map gets a pass with depth only and no draws: the load operation does the clearing and
    // the store operation keeps the result.
    for (abi::TextureView view : {maps.map_view.get(), maps.far_view.get()}) {
      abi::RenderPassDepthStencilAttachment depth{};
      depth.view = view;
      depth.depth_load_op = abi::LoadOp::Clear;
      depth.depth_store_op = abi::StoreOp::Store;
      depth.depth_clear_value = 1.0f;
      abi::RenderPassDescriptor desc{};
      desc.depth_stencil_attachment = &depth;
      const gpu::RenderPass pass = gpu::begin_render_pass(enc.get(), desc);
      // The pass has to be ended before the encoder can record anything else, whether the next
      // map's pass or the copy after the loop.
      gpu::api().render_pass_end(pass.get());
    }
    // The copy sits in the same command buffer behind both clears, so one submission carries all
    // the work that the read below waits for.
    gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), from.get(), 0, probe.get(), 0, 4);
    gpu.submit(std::move(enc));
    if (auto waited = gpu.read_buffer(probe.get(), 0, 4); !waited) state.SkipWithError(waited.error().message.c_str());
    benchmark::DoNotOptimize(&maps);
  }
}
// The argument is the side in texels; going from 1024 to 2048 clears four times as many.
BENCHMARK(BM_ShadowMapsMade)->Arg(4)->Arg(1024)->Arg(2048)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_NoiseLatticeBake(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(render::bake_lattice());
}
BENCHMARK(BM_NoiseLatticeBake)->Unit(benchmark::kMillisecond);

void BM_PipelineSet(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  // Layouts and shader library are shared by all rounds, so the figure covers only the building
  // and release of the pipeline set itself. The argument picks the full set (0) or the lite one
  // (1).
  const render::Layouts layouts = render::make_layouts(gpu, {});
  const render::ShaderLibrary library = render::ShaderLibrary::make();
  const bool lite = state.range(0) != 0;
  for (auto _ : state) {
    auto set = render::build_set_scoped(gpu, layouts, library, {abi::TextureFormat::RGBA8Unorm, 1, lite, false, true});
    if (!set) state.SkipWithError(set.error().message.c_str());
    benchmark::DoNotOptimize(&set);
  }
}
BENCHMARK(BM_PipelineSet)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Recording only: the encoder is finished but never submitted, so the software rasteriser's
// time stays out of the figure.
void BM_EncodeFrame720p(benchmark::State& state) {
  const gpu::Gpu& gpu = bench::headless_gpu();
  const Terrain terrain = Terrain::make(Map::Valley);
  render::Renderer r = render::Renderer::create(gpu, abi::TextureFormat::RGBA8Unorm, terrain, 1, false, {}, {});
  r.film = false;
  namespace tex = abi::texture_usage;
  gpu::TextureDesc d;
  d.label = "output";
  d.size = {1280, 720, 1};
  d.format = abi::TextureFormat::RGBA8Unorm;
  // The output is only drawn into, never sampled or read back, so this is the one usage it needs.
  d.usage = tex::kRenderAttachment;
  gpu::Texture out = gpu.texture(d);
  gpu::TextureView view = gpu.view(out.get());
  const render::Look look = render::Look::for_quality(render::Look{}, 3);
  {
    // One frame is rendered and submitted before timing, so that resources first asked for by a
    // frame, such as shadow maps at their real sides, already exist and the loop shows the steady
    // cost.
    gpu::CommandEncoder warm = gpu.encoder("frame");
    r.render(warm.get(), view.get(), 1280, 720, render::Camera{}, look, render::FrameScene{});
    gpu.submit(std::move(warm));
  }
  for (auto _ : state) {
    gpu::CommandEncoder enc = gpu.encoder("frame");
    r.render(enc.get(), view.get(), 1280, 720, render::Camera{}, look, render::FrameScene{});
    abi::CommandBufferDescriptor desc{};
    // The wrapper takes the finished handle and drops it at the end of the round, so finishing and
    // releasing the commands are both timed.
    gpu::CommandBuffer commands(gpu::api().command_encoder_finish(enc.get(), &desc));
    benchmark::DoNotOptimize(commands.get());
  }
}
BENCHMARK(BM_EncodeFrame720p)->Unit(benchmark::kMicrosecond);

}  // namespace
