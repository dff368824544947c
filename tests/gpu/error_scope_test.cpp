/*
 * Checks that errors come back to the code that caused them and that the reported capabilities
 * agree with what the device accepts. Deliberately bad calls run inside checked() or between a
 * push and a pop, and the caught error is examined. The tests share one process-wide Gpu, so those
 * that watch the uncaptured-error counter read it first and compare against that value, not
 * against zero.
 */
#include <gtest/gtest.h>

#include "gpu_env.h"

namespace kor::gpu {
namespace {

TEST(ErrorScope, BrokenShaderComesBackWithTheCompilersMessage) {
  const Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  auto module = gpu.shader("broken.wgsl", R"(
@compute @workgroup_size(1)
fn main() {
  let x = no_such_value + 1;
}
)");
  ASSERT_FALSE(module);
  const std::string& message = module.error().message;
  // With a start position of 0, rfind can match at the front alone, so this is a starts-with test.
  EXPECT_EQ(message.rfind("broken.wgsl: gpu: validation error: ", 0), 0u) << message;
  EXPECT_NE(message.find("unresolved value 'no_such_value'"), std::string::npos) << message;
  EXPECT_NE(message.find(":4:"), std::string::npos) << message;  // the line of the fault

  auto syntax = gpu.shader("syntax.wgsl", "fn main( {");
  ASSERT_FALSE(syntax);
  EXPECT_NE(syntax.error().message.find("syntax.wgsl"), std::string::npos);

  auto good = gpu.shader("good.wgsl", "@compute @workgroup_size(1) fn main() {}");
  EXPECT_TRUE(good) << good.error().message;
  // Two failed compilations must leave the counter where it was: their errors were returned to the
  // caller and not also reported as uncaptured.
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

TEST(ErrorScope, CompilerWarningsReachTheLogUnderTheTranslatorsTarget) {
  const Gpu& gpu = test::shared_gpu();
  auto module = gpu.shader("warned.wgsl", R"(
diagnostic(warning, derivative_uniformity);
@group(0) @binding(0) var t: texture_2d<f32>;
@group(0) @binding(1) var s: sampler;
@fragment fn fs_main(@location(0) uv: vec2f) -> @location(0) vec4f {
  if (uv.x > 0.5) { return textureSample(t, s, uv); }
  return vec4f(0.0);
}
)");
  ASSERT_TRUE(module) << module.error().message;  // a warning is no error
  gpu.poll();
  bool seen = false;
  // The log holds records from the whole process, so one line has to match on target, level, file
  // label and text together.
  for (const auto& line : test::KeptLog::get().lines())
    seen |= line.target == "kor_gpu::tint" && line.level == log::Level::Warn &&
            line.message.find("warned.wgsl") != std::string::npos &&
            line.message.find("uniform control flow") != std::string::npos;
  EXPECT_TRUE(seen);
}

TEST(ErrorScope, EachScopeCatchesOnlyItsKind) {
  const Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  using namespace abi::buffer_usage;
  // WebGPU allows map-read to be combined with copy-dst alone, so adding storage makes this a sure
  // validation error.
  auto bad_buffer = [&] { return gpu.buffer("bad", kMapRead | kStorage, 16); };

  auto caught = gpu.checked(bad_buffer);
  ASSERT_FALSE(caught);
  EXPECT_EQ(caught.error().message.rfind("gpu: validation error: ", 0), 0u) << caught.error().message;
  EXPECT_NE(caught.error().message.find("\"bad\""), std::string::npos) << caught.error().message;

  // An out-of-memory scope lets a validation error through to the scope outside it.
  gpu.push_error_scope(abi::ErrorFilter::Validation);
  gpu.push_error_scope(abi::ErrorFilter::OutOfMemory);
  Buffer b = bad_buffer();
  EXPECT_TRUE(gpu.pop_error_scope());
  EXPECT_FALSE(gpu.pop_error_scope());

  gpu.push_error_scope(abi::ErrorFilter::Internal);
  Buffer c = bad_buffer();
  EXPECT_TRUE(gpu.pop_error_scope());
  // Nothing left to catch it: it reaches the uncaptured-error callback.
  ASSERT_TRUE(gpu.wait([&] { return gpu.uncaptured_errors() > uncaptured; }, "uncaptured error"));
  // The wait ends at any increase; this line then requires exactly one, so neither of the errors
  // caught earlier may have been counted as well.
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured + 1);

  auto fine = gpu.checked([&] { return gpu.buffer("fine", kUniform, 16); });
  EXPECT_TRUE(fine);
}

TEST(Caps, HdrSamplesMatchWhatTheDeviceAccepts) {
  const Gpu& gpu = test::shared_gpu();
  EXPECT_FALSE(gpu.caps().core);
  EXPECT_FALSE(gpu.caps().timestamp_query);
  EXPECT_EQ(gpu.caps().hdr_samples, 1u);
  // Tries to create a 4-sample render target in the given format and returns the error, if there
  // is one, as a value.
  auto target = [&](abi::TextureFormat format) {
    return gpu.checked([&] {
      return gpu.texture({.label = "msaa", .size = {64, 64, 1}, .format = format,
                          .usage = abi::texture_usage::kRenderAttachment, .samples = 4});
    });
  };
  // Compares two answers instead of assuming success: with hdr_samples at 1, as expected above,
  // creating the 4-sample float target has to fail.
  EXPECT_EQ(target(abi::TextureFormat::RGBA16Float).has_value(), gpu.caps().hdr_samples == 4);
  EXPECT_TRUE(target(abi::TextureFormat::RGBA8Unorm));
  EXPECT_TRUE(target(abi::TextureFormat::Depth32Float));

  auto timestamps = gpu.checked([&] { return gpu.query_set("pass times", abi::QueryType::Timestamp, 16); });
  // The same two-way check: while the capability is reported as false, making a timestamp query
  // set must give an error.
  EXPECT_EQ(timestamps.has_value(), gpu.caps().timestamp_query);
}

// The device takes the adapter's limits, not the compatibility level's low defaults.
TEST(Caps, VertexShadersMayReadStorageBuffers) {
  const Gpu& gpu = test::shared_gpu();
  ASSERT_GT(gpu.stage_storage_limits().max_storage_buffers_in_vertex_stage, 0u);
  EXPECT_EQ(gpu.limits().max_inter_stage_shader_variables, 16u);
  auto module = gpu.shader("tufts.wgsl", R"(
@group(0) @binding(0) var<storage, read> tufts: array<vec4f>;
@vertex fn vs_main(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f { return tufts[i]; }
@fragment fn fs_main() -> @location(0) vec4f { return vec4f(1.0); }
)");
  ASSERT_TRUE(module) << module.error().message;
  RenderPipelineDesc desc;
  desc.label = "tufts";
  desc.module = module->get();
  desc.targets.push_back({.format = abi::TextureFormat::RGBA8Unorm});
  // Compiling the module does not test the vertex stage's storage-buffer limit; building a
  // pipeline from it does.
  auto made = gpu.checked([&] { return gpu.render_pipeline(desc); });
  EXPECT_TRUE(made) << made.error().message;
}

}  // namespace
}  // namespace kor::gpu
