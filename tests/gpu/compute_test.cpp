/*
 * Runs one compute shader from upload to read-back and compares the result with the same formula
 * on the CPU. A dispatch fills the output buffer, and a copy moves it into a staging buffer. That
 * buffer is then read in three ways: blocking, polled through a slot, and through a shared slot
 * with and without cancelling. It must be unmapped before it is mapped again, and the count of
 * uncaptured errors must end where it began.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "gpu_env.h"

namespace kor::gpu {
namespace {

constexpr const char* kShader = R"(
struct Params { scale: u32, offset: u32 }
@group(0) @binding(0) var<uniform> params: Params;
@group(0) @binding(1) var<storage, read> input: array<u32>;
@group(0) @binding(2) var<storage, read_write> output: array<u32>;

@compute @workgroup_size(64)
fn main(@builtin(global_invocation_id) id: vec3u) {
  let i = id.x;
  if (i >= arrayLength(&output)) { return; }
  output[i] = input[i] * input[i] * params.scale + params.offset + i;
}
)";

TEST(Compute, ShaderResultsReadBack) {
  const Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  constexpr std::uint32_t kCount = 1000;  // not a multiple of the workgroup size
  std::vector<std::uint32_t> input(kCount);
  // The largest input is 999 * 7 + 3 = 6996. Its square times 3 is 146,832,048, so no result wraps
  // around in 32 bits.
  for (std::uint32_t i = 0; i < kCount; ++i) input[i] = i * 7 + 3;
  const std::uint32_t params[2] = {3, 11};
  const std::uint64_t size = kCount * sizeof(std::uint32_t);

  auto module = gpu.shader("square.wgsl", kShader);
  ASSERT_TRUE(module) << module.error().message;
  const abi::BindGroupLayoutEntry entries[] = {
      layout::uniform(0, abi::shader_stage::kCompute),
      layout::storage(1, abi::shader_stage::kCompute, true),
      layout::storage(2, abi::shader_stage::kCompute, false),
  };
  auto built = gpu.checked([&] {
    BindGroupLayout group_layout = gpu.bind_group_layout("square", entries);
    const abi::BindGroupLayout groups[] = {group_layout.get()};
    PipelineLayout pipeline_layout = gpu.pipeline_layout("square", groups);
    ComputePipeline pipeline =
        gpu.compute_pipeline("square", pipeline_layout.get(), module->get(), "main");
    // The group layout is handed out because the bind group still needs it; the pipeline layout
    // may go, as the pipeline keeps what it uses.
    return std::pair(std::move(group_layout), std::move(pipeline));
  });
  ASSERT_TRUE(built) << built.error().message;
  auto& [group_layout, pipeline] = *built;

  using namespace abi::buffer_usage;
  Buffer uniforms = gpu.buffer("params", kUniform | kCopyDst, sizeof params);
  Buffer in = gpu.buffer("input", kStorage | kCopyDst, size);
  Buffer out = gpu.buffer("output", kStorage | kCopySrc, size);
  // WebGPU lets a map-read buffer have copy-destination as its only other usage, so the shader
  // cannot write here directly.
  Buffer staging = gpu.buffer("staging", kMapRead | kCopyDst, size);
  gpu.write_buffer(uniforms.get(), 0, std::as_bytes(std::span(params)));
  gpu.write_buffer(in.get(), 0, std::as_bytes(std::span(input)));
  const abi::BindGroupEntry bindings[] = {
      bind::buffer(0, uniforms.get()), bind::buffer(1, in.get()), bind::buffer(2, out.get())};
  BindGroup group = gpu.bind_group("square", group_layout.get(), bindings);

  CommandEncoder enc = gpu.encoder("square");
  {
    ComputePass pass = begin_compute_pass(enc.get(), "square");
    api().compute_pass_set_pipeline(pass.get(), pipeline.get());
    api().compute_pass_set_bind_group(pass.get(), 0, group.get(), 0, nullptr);
    // Rounds up: (1000 + 63) / 64 gives 16 groups, or 1024 invocations. The last 24 leave at the
    // shader's `arrayLength` check.
    api().compute_pass_dispatch_workgroups(pass.get(), (kCount + 63) / 64, 1, 1);
    api().compute_pass_end(pass.get());
  }
  api().command_encoder_copy_buffer_to_buffer(enc.get(), out.get(), 0, staging.get(), 0, size);
  gpu.submit(std::move(enc));

  auto bytes = gpu.read_buffer(staging.get(), 0, size);
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::vector<std::uint32_t> result(kCount);
  std::memcpy(result.data(), bytes->data(), size);
  for (std::uint32_t i = 0; i < kCount; ++i)
    ASSERT_EQ(result[i], input[i] * input[i] * 3 + 11 + i) << "at " << i;

  // The same read-back without blocking: the slot turns ready in a later poll.
  MapSlot slot{MapState::Idle};
  gpu.map_read_async(staging.get(), 0, 256, slot);
  EXPECT_EQ(slot.load(), MapState::Pending);
  ASSERT_TRUE(gpu.wait([&] { return slot != MapState::Pending; }, "map"));
  ASSERT_EQ(slot.load(), MapState::Ready);
  std::uint32_t first = 0;
  // Copied out before the unmap, which ends the pointer's validity.
  std::memcpy(&first, api().buffer_get_const_mapped_range(staging.get(), 0, 256), sizeof first);
  api().buffer_unmap(staging.get());
  EXPECT_EQ(first, 3u * 3u * 3u + 11u);

  // A shared slot: the completion holds its share until it answers, a cancelled map's too.
  for (const bool cancel : {false, true}) {
    auto shared = std::make_shared<MapSlot>(MapState::Idle);
    gpu.map_read_async(staging.get(), 0, 256, shared);
    EXPECT_EQ(shared.use_count(), 2) << cancel;
    // Unmapping a buffer whose map is still pending aborts the map, which arrives as Failed.
    if (cancel) api().buffer_unmap(staging.get());
    ASSERT_TRUE(gpu.wait([&] { return *shared != MapState::Pending; }, "map"));
    EXPECT_EQ(shared->load(), cancel ? MapState::Failed : MapState::Ready);
    EXPECT_EQ(shared.use_count(), 1) << "the completion kept its share (cancelled: " << cancel << ")";
    // Only a completed map is still open here; it must be closed before the next round maps the
    // buffer again.
    if (!cancel) api().buffer_unmap(staging.get());
  }
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::gpu
