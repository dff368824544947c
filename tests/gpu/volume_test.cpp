// Volumes as the smoke and the air field use them: written by one compute pass as write-only
// storage, then filtered by another.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "gpu_env.h"

namespace kor::gpu {
namespace {

// The format is spliced into the source because WGSL makes it part of the storage texture's type.
// Both entry points sit in one module and reuse binding 0 for different variables, which works
// because each pipeline has a layout of its own. Dividing the id by 3 maps coordinates 0 to 3 onto
// 0 to 1, so texel (3, 2, 1) holds (1, 2/3, 1/3, 1).
std::string shader(const char* format) {
  return std::string("@group(0) @binding(0) var vol_out: texture_storage_3d<") + format + R"(, write>;
@compute @workgroup_size(4, 4, 4)
fn fill(@builtin(global_invocation_id) id: vec3u) {
  textureStore(vol_out, id, vec4f(vec3f(id) / 3.0, 1.0));
}

@group(0) @binding(0) var vol: texture_3d<f32>;
@group(0) @binding(1) var lin: sampler;
@group(0) @binding(2) var<storage, read_write> probes: array<vec4f, 2>;
@compute @workgroup_size(1)
fn probe() {
  // Halfway between the texel centres 1 and 2 along x, on centres along y and z.
  probes[0] = textureSampleLevel(vol, lin, vec3f(0.5, 2.5 / 4.0, 1.5 / 4.0), 0.0);
  probes[1] = textureLoad(vol, vec3u(3u, 2u, 1u), 0);
}
)";
}

TEST(Volume, StorageWritesAreFilteredOnRead) {
  const Gpu& gpu = test::shared_gpu();
  struct Case {
    abi::TextureFormat format;
    const char* wgsl;
    float tolerance;
  };
  // The tolerance follows the format's precision: an 8-bit channel moves in steps of 1/255, about
  // 0.0039, while a half float is much finer in this range.
  for (const Case& c : {Case{abi::TextureFormat::RGBA16Float, "rgba16float", 2e-3f},
                        Case{abi::TextureFormat::RGBA8Unorm, "rgba8unorm", 6e-3f}}) {
    SCOPED_TRACE(c.wgsl);
    auto module = gpu.shader("volume.wgsl", shader(c.wgsl));
    ASSERT_TRUE(module) << module.error().message;
    namespace tu = abi::texture_usage;
    using namespace abi::buffer_usage;
    auto built = gpu.checked([&] {
      Texture volume = gpu.texture({.label = "volume", .size = {4, 4, 4}, .format = c.format,
                                    .usage = tu::kStorageBinding | tu::kTextureBinding,
                                    .dimension = abi::TextureDimension::D3,
                                    .binding_view = abi::TextureViewDimension::D3});
      TextureView view = gpu.view(volume.get());
      // No layout is passed, so it is derived from what the entry point uses. That is why the bind
      // groups below ask the pipelines for their layouts.
      ComputePipeline fill = gpu.compute_pipeline("fill", nullptr, module->get(), "fill");
      ComputePipeline probe = gpu.compute_pipeline("probe", nullptr, module->get(), "probe");
      Sampler linear = gpu.sampler({.label = sv("linear"), .mag_filter = abi::FilterMode::Linear,
                                    .min_filter = abi::FilterMode::Linear});
      Buffer probes = gpu.buffer("probes", kStorage | kCopySrc, 32);
      // A mappable buffer cannot also be storage, so the results are copied here before being
      // read.
      Buffer staging = gpu.buffer("probes read", kMapRead | kCopyDst, 32);

      const abi::BindGroupEntry write_entries[] = {bind::texture(0, view.get())};
      BindGroupLayout write_layout(api().compute_pipeline_get_bind_group_layout(fill.get(), 0));
      BindGroup write_group = gpu.bind_group("fill", write_layout.get(), write_entries);
      const abi::BindGroupEntry read_entries[] = {bind::texture(0, view.get()),
                                                  bind::sampler(1, linear.get()),
                                                  bind::buffer(2, probes.get())};
      BindGroupLayout read_layout(api().compute_pipeline_get_bind_group_layout(probe.get(), 0));
      BindGroup read_group = gpu.bind_group("probe", read_layout.get(), read_entries);

      CommandEncoder enc = gpu.encoder("volume");
      // The fill has to come first, as the probe reads what it wrote. The same view is writable
      // storage in one pass and a sampled texture in the other, uses that cannot be combined in a
      // single dispatch.
      for (auto [pipeline, group] : {std::pair(fill.get(), write_group.get()),
                                     std::pair(probe.get(), read_group.get())}) {
        ComputePass pass = begin_compute_pass(enc.get(), "volume");
        api().compute_pass_set_pipeline(pass.get(), pipeline);
        api().compute_pass_set_bind_group(pass.get(), 0, group, 0, nullptr);
        // One workgroup is enough for both: 4x4x4 invocations cover the 64 texels, and the probe
        // needs a single invocation.
        api().compute_pass_dispatch_workgroups(pass.get(), 1, 1, 1);
        api().compute_pass_end(pass.get());
      }
      api().command_encoder_copy_buffer_to_buffer(enc.get(), probes.get(), 0, staging.get(), 0, 32);
      gpu.submit(std::move(enc));
      return staging;
    });
    ASSERT_TRUE(built) << built.error().message;
    auto bytes = gpu.read_buffer(built->get(), 0, 32);
    ASSERT_TRUE(bytes) << bytes.error().message;
    float v[8];
    std::memcpy(v, bytes->data(), sizeof v);
    // At x = 0.5 the sample sits at 2.0 in texel units, midway between centres 1.5 and 2.5, so it
    // averages 1/3 and 2/3 to 0.5. Without linear filtering it would be one of those two. In y and
    // z it hits centres 2.5 and 1.5, which give 2/3 and 1/3 unblended.
    const float sampled[4] = {0.5f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    const float loaded[4] = {1.0f, 2.0f / 3.0f, 1.0f / 3.0f, 1.0f};
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(v[i], sampled[i], c.tolerance) << "sampled " << i;
      EXPECT_NEAR(v[4 + i], loaded[i], c.tolerance) << "loaded " << i;
    }
  }
}

}  // namespace
}  // namespace kor::gpu
