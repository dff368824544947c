/*
 * Builds a compute pipeline around a caller's shader, dispatches it once and hands its storage
 * output back as floats. Input and output buffers sit at bindings 0 and 1 of one bind group, with
 * the caller's extra entries after them. The results go from the output buffer to a staging buffer
 * and from there to the CPU. A failed module, pipeline or read records a test failure and returns
 * an empty vector.
 */
#include "probe.h"

#include <gtest/gtest.h>

#include <cstring>

#include "render_env.h"
#include "render/resources.h"

namespace kor::render::test {

std::vector<float> run_probe(const Probe& probe, std::span<const float> input, std::size_t out_vec4s) {
  namespace abi = gpu::abi;
  namespace buf = abi::buffer_usage;
  const gpu::Gpu& gpu = shared_gpu();
  auto module = gpu.shader(probe.label, probe.source);
  EXPECT_TRUE(module) << module.error().message;
  if (!module) return {};
  constexpr abi::Flags cs = abi::shader_stage::kCompute;
  std::vector<abi::BindGroupLayoutEntry> entries = {
      probe.uniform_input ? gpu::layout::uniform(0, cs) : gpu::layout::storage(0, cs, true),
      gpu::layout::storage(1, cs, false)};
  // These entries and the bindings appended below go into the same group, so `layout_extra` and
  // `bind_extra` must describe the same binding numbers.
  entries.insert(entries.end(), probe.layout_extra.begin(), probe.layout_extra.end());
  gpu::BindGroupLayout group_layout = gpu.bind_group_layout(probe.label, entries);
  // The position in this list is the group index the shader sees: the probe's own group is 1
  // behind an outer layout, otherwise 0.
  std::vector<abi::BindGroupLayout> groups;
  if (probe.outer_layout) groups.push_back(probe.outer_layout);
  groups.push_back(group_layout.get());
  gpu::PipelineLayout pipeline_layout = gpu.pipeline_layout(probe.label, groups);
  auto pipeline =
      gpu.checked([&] { return gpu.compute_pipeline(probe.label, pipeline_layout.get(), module->get(), "main"); });
  EXPECT_TRUE(pipeline) << pipeline.error().message;
  if (!pipeline) return {};
  const std::uint64_t bytes = out_vec4s * 16;
  gpu::Buffer in_buf = buffer_with_data(gpu, "probe in", std::as_bytes(input),
                                        probe.uniform_input ? buf::kUniform : buf::kStorage);
  gpu::Buffer out_buf = gpu.buffer("probe out", buf::kStorage | buf::kCopySrc, bytes);
  // WebGPU lets a buffer with map-read usage also be only a copy destination, so the shader cannot
  // write here directly.
  gpu::Buffer staging = gpu.buffer("probe staging", buf::kMapRead | buf::kCopyDst, bytes);
  std::vector<abi::BindGroupEntry> bindings = {gpu::bind::buffer(0, in_buf.get()), gpu::bind::buffer(1, out_buf.get())};
  bindings.insert(bindings.end(), probe.bind_extra.begin(), probe.bind_extra.end());
  gpu::BindGroup group = gpu.bind_group(probe.label, group_layout.get(), bindings);
  // Rounds up so that a partial group still runs: 64 results take one workgroup, 65 take two.
  const std::uint32_t workgroups =
      probe.workgroups ? probe.workgroups : static_cast<std::uint32_t>((out_vec4s + 63) / 64);
  gpu::CommandEncoder enc = gpu.encoder(probe.label);
  {
    gpu::ComputePass pass = gpu::begin_compute_pass(enc.get(), probe.label);
    gpu::api().compute_pass_set_pipeline(pass.get(), pipeline->get());
    // Mirrors the layout order above, so `outer_layout` and `outer_group` have to be set together.
    std::uint32_t at = 0;
    if (probe.outer_group) gpu::api().compute_pass_set_bind_group(pass.get(), at++, probe.outer_group, 0, nullptr);
    gpu::api().compute_pass_set_bind_group(pass.get(), at, group.get(), 0, nullptr);
    gpu::api().compute_pass_dispatch_workgroups(pass.get(), workgroups, 1, 1);
    gpu::api().compute_pass_end(pass.get());
  }
  gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), out_buf.get(), 0, staging.get(), 0, bytes);
  gpu.submit(std::move(enc));
  auto read = gpu.read_buffer(staging.get(), 0, bytes);
  EXPECT_TRUE(read) << read.error().message;
  if (!read) return {};
  std::vector<float> out(out_vec4s * 4);
  std::memcpy(out.data(), read->data(), bytes);
  return out;
}

}  // namespace kor::render::test
