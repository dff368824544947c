/*
 * Creates the tufts' buffers, bind groups and pipelines, and records their two passes. Each frame
 * needs reset_args, then cull, then draw: the reset zeroes the instance count, the cull shader
 * fills the tuft buffer and the count, and the indirect draw reads both. The tuft buffer is shared
 * by the cull group, which writes it, and the draw group, which reads it in the vertex stage. The
 * shells use none of these buffers; only their pipeline and layer count come from here.
 */
#include "render/grass/grass.h"

#include <algorithm>
#include <span>

#include "render/look.h"
#include "render/resources.h"

namespace kor::render {
namespace {

namespace abi = gpu::abi;
namespace buf = abi::buffer_usage;

// The library's module with every include expanded, compiled under its own name.
Result<gpu::ShaderModule> compiled(const gpu::Gpu& gpu, const ShaderLibrary& library, std::string_view name,
                                   bool lite) {
  auto text = shaders::module(library, name, lite, -1, false);
  if (!text) return std::unexpected(text.error());
  return gpu.shader(name, *text);
}

}  // namespace

namespace grass {

// Clamping before the multiplication keeps the result between 10,000 and 600,000, so it cannot
// overflow.
std::uint32_t wanted_count(const Look& look) {
  if (look.lite) return 10'000;
  return std::clamp(look.grass_k, 10u, 600u) * 1000u;
}

// Even vertices climb one edge of a blade, odd ones the other, and vertex 8 is the tip. Triangles
// pair up into three quads, such as 0 1 2 with 1 3 2, and the seventh closes the tip.
std::array<std::uint32_t, kTuftIndexCount> tuft_indices() {
  constexpr std::uint32_t kTriangles[7][3] = {{0, 1, 2}, {1, 3, 2}, {2, 3, 4}, {3, 5, 4},
                                              {4, 5, 6}, {5, 7, 6}, {6, 7, 8}};
  std::array<std::uint32_t, kTuftIndexCount> out{};
  std::size_t k = 0;
  // Each blade's indices are offset by nine, so the third blade's last triangle is 24, 25, 26.
  // Three blades of seven triangles fill the 63 entries exactly.
  for (std::uint32_t blade = 0; blade < 3; ++blade)
    for (const auto& tri : kTriangles)
      for (std::uint32_t v : tri) out[k++] = v + 9 * blade;
  return out;
}

std::uint32_t shell_layers(const Look& look) { return std::clamp(look.meadow_steps, 2u, 48u); }

}  // namespace grass

// Binding numbers here must match the entries create() puts in the groups: tufts 0, arguments 1
// and parameters 2 for the cull, and tufts 0 alone for the draw.
GrassLayouts Grass::layouts(const gpu::Gpu& gpu) {
  constexpr abi::Flags compute = abi::shader_stage::kCompute;
  const abi::BindGroupLayoutEntry cull[] = {gpu::layout::storage(0, compute, false),
                                            gpu::layout::storage(1, compute, false),
                                            gpu::layout::uniform(2, compute)};
  const abi::BindGroupLayoutEntry draw[] = {gpu::layout::storage(0, abi::shader_stage::kVertex, true)};
  return {gpu.bind_group_layout("grass cull", cull), gpu.bind_group_layout("grass draw", draw)};
}

Grass Grass::create(const gpu::Gpu& gpu, abi::BindGroupLayout cull, abi::BindGroupLayout draw, std::uint32_t count,
                    bool indirect) {
  Grass g;
  // A count of zero still gets one slot, since an empty buffer cannot be bound.
  g.count_ = std::max(count, 1u);
  g.indirect_ = indirect;
  // The size is worked out in 64 bits; in 32 it would wrap above 89,478,485 tufts.
  g.tufts_ = gpu.buffer("tufts", buf::kStorage | buf::kCopySrc, std::uint64_t{g.count_} * kTuftBytes);
  // reset_args needs the copy-destination use to write the counts. The indirect use is added only
  // on request, and draw() depends on it.
  g.args_ = gpu.buffer("grass args", buf::kStorage | buf::kCopyDst | buf::kCopySrc | (indirect ? buf::kIndirect : 0), kGrassArgsBytes);
  // The capacity is fixed in this uniform at creation, so a different count needs a new Grass.
  const std::array<std::uint32_t, 4> params{g.count_, 4, 0, 0};
  g.params_ = buffer_with_data(gpu, "grass params", std::as_bytes(std::span(params)), buf::kUniform);
  const auto indices = grass::tuft_indices();
  g.index_ = buffer_with_data(gpu, "tuft index", std::as_bytes(std::span(indices)), buf::kIndex);
  const abi::BindGroupEntry c[] = {gpu::bind::buffer(0, g.tufts_.get()), gpu::bind::buffer(1, g.args_.get()),
                                   gpu::bind::buffer(2, g.params_.get())};
  g.cull_group_ = gpu.bind_group("grass cull", cull, c);
  const abi::BindGroupEntry d[] = {gpu::bind::buffer(0, g.tufts_.get())};
  g.draw_group_ = gpu.bind_group("grass draw", draw, d);
  g.reset_args(gpu);
  return g;
}

// Builds just what is asked for and leaves the other optionals empty; the first shader that fails
// ends the call with its error. `samples` must equal the sample count of the pass the pipelines
// are used in.
Result<GrassPipelines> Grass::pipelines(const gpu::Gpu& gpu, const ShaderLibrary& library, abi::BindGroupLayout scene,
                                        abi::BindGroupLayout shadow, abi::BindGroupLayout cull,
                                        abi::BindGroupLayout draw, std::uint32_t samples, bool lite, bool tufts,
                                        bool shells) {
  GrassPipelines out;
  abi::DepthStencilState depth{};
  depth.format = abi::TextureFormat::Depth32Float;
  depth.depth_write_enabled = abi::OptionalBool::True;
  // Depth is reversed, with the near plane at 1, so the closer fragment has the greater value.
  depth.depth_compare = abi::CompareFunction::Greater;
  depth.stencil_read_mask = 0;
  depth.stencil_write_mask = 0;
  const auto render = [&](const char* label, abi::PipelineLayout layout, abi::ShaderModule module, bool a2c) {
    gpu::RenderPipelineDesc d;
    d.label = label;
    d.layout = layout;
    d.module = module;
    d.vertex_entry = "vs";
    d.fragment_entry = "fs";
    d.primitive.topology = abi::PrimitiveTopology::TriangleList;
    // Blades are flat and seen from both sides, so neither face is culled.
    d.primitive.cull_mode = abi::CullMode::None;
    d.depth_stencil = depth;
    d.samples = samples;
    d.alpha_to_coverage = a2c;
    d.targets = {{abi::TextureFormat::RGBA16Float, std::nullopt, abi::color_write::kAll}};
    return gpu.render_pipeline(d);
  };
  if (tufts) {
    auto cull_module = compiled(gpu, library, "grass_cull.wgsl", lite);
    if (!cull_module) return std::unexpected(cull_module.error());
    auto draw_module = compiled(gpu, library, "grass.wgsl", lite);
    if (!draw_module) return std::unexpected(draw_module.error());

    // A layout's position in these arrays is its group number: cull() binds its own group at 1,
    // and draw() binds the tufts at 2 after scene and shadow.
    const abi::BindGroupLayout cull_groups[] = {scene, cull};
    const gpu::PipelineLayout cull_layout = gpu.pipeline_layout("", cull_groups);
    out.cull = gpu.compute_pipeline("grass cull", cull_layout.get(), cull_module->get(), "cull");
    const abi::BindGroupLayout draw_groups[] = {scene, shadow, draw};
    const gpu::PipelineLayout draw_layout = gpu.pipeline_layout("", draw_groups);
    out.draw = render("grass", draw_layout.get(), draw_module->get(), false);
  }
  // Shells need just the scene and shadow groups. Alpha to coverage is set from two samples up,
  // because WebGPU refuses it on a single-sampled pipeline.
  if (shells) {
    auto module = compiled(gpu, library, "grass_shell.wgsl", lite);
    if (!module) return std::unexpected(module.error());
    const abi::BindGroupLayout groups[] = {scene, shadow};
    const gpu::PipelineLayout layout = gpu.pipeline_layout("", groups);
    // Each layer keeps the blades that reach it; under multisampling their alpha thins the coverage.
    out.shells = render("grass shells", layout.get(), module->get(), samples >= 2);
  }
  return out;
}

void Grass::reset_args(const gpu::Gpu& gpu) const {
  // Indexed indirect arguments in order: index count, instance count, first index, base vertex,
  // first instance. The five words make up kGrassArgsBytes. Without the reset the last frame's
  // instance count would still be there when the cull starts.
  const std::array<std::uint32_t, 5> args{kTuftIndexCount, 0, 0, 0, 0};
  gpu.write_buffer(args_.get(), 0, std::as_bytes(std::span(args)));
}

// Opens its own compute pass, so it must be recorded while no other pass is open on the encoder.
void Grass::cull(abi::CommandEncoder encoder, abi::ComputePipeline pipeline, abi::BindGroup scene) const {
  gpu::ComputePass pass = gpu::begin_compute_pass(encoder, "grass cull");
  gpu::api().compute_pass_set_pipeline(pass.get(), pipeline);
  gpu::api().compute_pass_set_bind_group(pass.get(), 0, scene, 0, nullptr);
  gpu::api().compute_pass_set_bind_group(pass.get(), 1, cull_group_.get(), 0, nullptr);
  // Rounded up so that a partly filled last workgroup still runs: 100 tufts take 2 groups, 160,000
  // take 2500.
  gpu::api().compute_pass_dispatch_workgroups(pass.get(), (count_ + kGrassWorkgroup - 1) / kGrassWorkgroup, 1, 1);
  gpu::api().compute_pass_end(pass.get());
}

// Needs a Grass created with `indirect`, and a cull recorded earlier, or the instance count is
// still zero and nothing is drawn.
void Grass::draw(abi::RenderPassEncoder pass, abi::RenderPipeline pipeline) const {
  gpu::api().render_pass_set_pipeline(pass, pipeline);
  gpu::api().render_pass_set_bind_group(pass, 2, draw_group_.get(), 0, nullptr);
  // The bound range is 63 indices of four bytes, 252 in all.
  gpu::api().render_pass_set_index_buffer(pass, index_.get(), abi::IndexFormat::Uint32, 0,
                                          std::uint64_t{kTuftIndexCount} * 4);
  gpu::api().render_pass_draw_indexed_indirect(pass, args_.get(), 0);
}

}  // namespace kor::render
