// The block's layout on the GPU equals the C++ record's: a compute shader copies every member,
// by name, into a storage buffer, which must read back as the record's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/globals.h"
#include "render/shaders.h"
#include "render_env.h"

namespace kor::render {
namespace {

struct Member {
  const char* name;
  std::size_t offset;
  int vec4s;
  bool matrix;
};

#define KOR_M(field, count, mat) {#field, offsetof(Globals, field), count, mat}
const Member kMembers[] = {
    KOR_M(view_proj, 4, true),  KOR_M(inv_view_proj, 4, true), KOR_M(shadow_mat, 4, true),
    KOR_M(view, 4, true),       KOR_M(cam_pos, 1, false),      KOR_M(sun_dir, 1, false),
    KOR_M(sun_col, 1, false),   KOR_M(amb_col, 1, false),      KOR_M(fog_col, 1, false),
    KOR_M(wind, 1, false),      KOR_M(res, 1, false),          KOR_M(cam_right, 1, false),
    KOR_M(cam_up, 1, false),    KOR_M(params, 1, false),       KOR_M(params2, 1, false),
    KOR_M(meadow, 1, false),    KOR_M(air, 1, false),          KOR_M(drift, 1, false),
    KOR_M(sand, 1, false),      KOR_M(sh, 9, false),           KOR_M(lights, 12, false),
    KOR_M(shadow_far, 4, true), KOR_M(quality, 1, false),      KOR_M(subject, 1, false),
    KOR_M(floods, 32, false),   KOR_M(tops, 17, false),        KOR_M(storm, 1, false),
    KOR_M(storm2, 1, false),    KOR_M(storm_col, 1, false),    KOR_M(quick, 4, false),
    KOR_M(film, 1, false),      KOR_M(clouds, 3, false),       KOR_M(vents, 5, false),
    KOR_M(volc, 1, false),      KOR_M(ash, 4, false),          KOR_M(ash_d, 1, false),
    KOR_M(puffs, 1, false),
};
#undef KOR_M

std::string probe_source(const ShaderLibrary& lib) {
  std::string s = *shaders::preprocess(lib, "globals.wgsl");
  s += "@group(0) @binding(1) var<storage, read_write> copied: array<vec4f>;\n";
  s += "@compute @workgroup_size(1) fn main() {\n";
  int slot = 0;
  for (const Member& m : kMembers) {
    for (int k = 0; k < m.vec4s; ++k) {
      const bool single = !m.matrix && m.vec4s == 1;
      s += "  copied[" + std::to_string(slot++) + "] = G." + m.name + (single ? "" : "[" + std::to_string(k) + "]") +
           ";\n";
    }
  }
  s += "}\n";
  return s;
}

TEST(GlobalsProbe, EveryMemberSitsAtTheRecordsOffset) {
  const gpu::Gpu& gpu = test::shared_gpu();
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  ASSERT_EQ(sizeof(Globals) % 16, 0u);
  constexpr std::size_t kSlots = sizeof(Globals) / 16;

  // Each float holds its own index: a member read from the wrong place shows whose it is.
  std::vector<float> values(sizeof(Globals) / 4);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) + 0.25f;

  namespace abi = gpu::abi;
  namespace buf = abi::buffer_usage;
  auto module = gpu.shader("globals probe", probe_source(ShaderLibrary::make()));
  ASSERT_TRUE(module) << module.error().message;
  const abi::BindGroupLayoutEntry entries[] = {gpu::layout::uniform(0, abi::shader_stage::kCompute),
                                               gpu::layout::storage(1, abi::shader_stage::kCompute, false)};
  gpu::BindGroupLayout group_layout = gpu.bind_group_layout("globals probe", entries);
  const abi::BindGroupLayout groups[] = {group_layout.get()};
  gpu::PipelineLayout pipeline_layout = gpu.pipeline_layout("globals probe", groups);
  auto pipeline = gpu.checked(
      [&] { return gpu.compute_pipeline("globals probe", pipeline_layout.get(), module->get(), "main"); });
  ASSERT_TRUE(pipeline) << pipeline.error().message;

  gpu::Buffer uniform = gpu.buffer("globals", buf::kUniform | buf::kCopyDst, sizeof(Globals));
  gpu::Buffer out = gpu.buffer("copied", buf::kStorage | buf::kCopySrc, sizeof(Globals));
  gpu::Buffer staging = gpu.buffer("staging", buf::kMapRead | buf::kCopyDst, sizeof(Globals));
  gpu.write_buffer(uniform.get(), 0, std::as_bytes(std::span(values)));
  const abi::BindGroupEntry bindings[] = {gpu::bind::buffer(0, uniform.get()), gpu::bind::buffer(1, out.get())};
  gpu::BindGroup group = gpu.bind_group("globals probe", group_layout.get(), bindings);
  gpu::CommandEncoder enc = gpu.encoder("globals probe");
  {
    gpu::ComputePass pass = gpu::begin_compute_pass(enc.get(), "globals probe");
    gpu::api().compute_pass_set_pipeline(pass.get(), pipeline->get());
    gpu::api().compute_pass_set_bind_group(pass.get(), 0, group.get(), 0, nullptr);
    gpu::api().compute_pass_dispatch_workgroups(pass.get(), 1, 1, 1);
    gpu::api().compute_pass_end(pass.get());
  }
  gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), out.get(), 0, staging.get(), 0, sizeof(Globals));
  gpu.submit(std::move(enc));
  auto bytes = gpu.read_buffer(staging.get(), 0, sizeof(Globals));
  ASSERT_TRUE(bytes) << bytes.error().message;
  std::vector<float> got(values.size());
  std::memcpy(got.data(), bytes->data(), sizeof(Globals));

  std::size_t slot = 0;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.offset, slot * 16);
    for (int k = 0; k < m.vec4s * 4; ++k) ASSERT_EQ(got[slot * 4 + k], values[m.offset / 4 + k]) << "float " << k;
    slot += m.vec4s;
  }
  EXPECT_EQ(slot, kSlots);
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
