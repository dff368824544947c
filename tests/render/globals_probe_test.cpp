// The block's layout on the GPU equals the C++ record's: a compute shader copies every member,
// by name, into a storage buffer, which must read back as the record's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "render/globals.h"
#include "render/shaders.h"
#include "probe.h"
#include "render_env.h"

namespace kor::render {
namespace {

// One row per member: its byte offset in the C++ record and its length in 16-byte vectors, so a 4
// x 4 matrix counts as 4.
struct Member {
  const char* name;
  std::size_t offset;
  int vec4s;
  bool matrix;
};

// The field's name is also used as text in the shader, so it must be spelt the same in the record
// and in the WGSL block.
#define KOR_M(field, count, mat) {#field, offsetof(Globals, field), count, mat}
// Rows must follow the record's order with no gaps, because slots are counted from the top. A new
// member needs a row in its place, or the offsets or the final count stop matching.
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

// Writes one assignment per vector, numbered in table order. The first four rows are matrices and
// fill slots 0 to 15, so cam_pos becomes copied[16].
std::string probe_source(const ShaderLibrary& lib) {
  std::string s = *shaders::preprocess(lib, "globals.wgsl");
  s += "@group(0) @binding(1) var<storage, read_write> copied: array<vec4f>;\n";
  s += "@compute @workgroup_size(1) fn main() {\n";
  int slot = 0;
  for (const Member& m : kMembers) {
    for (int k = 0; k < m.vec4s; ++k) {
      // A lone vector is copied without an index, since indexing it would give one float instead
      // of a vec4f.
      const bool single = !m.matrix && m.vec4s == 1;
      s += "  copied[" + std::to_string(slot++) + "] = G." + m.name + (single ? "" : "[" + std::to_string(k) + "]") +
           ";\n";
    }
  }
  s += "}\n";
  return s;
}

// Two things are checked for each member: its C++ offset equals the running slot count, and the
// GPU reads the floats stored at that offset.
TEST(GlobalsProbe, EveryMemberSitsAtTheRecordsOffset) {
  const gpu::Gpu& gpu = test::shared_gpu();
  // The GPU is shared, so its error count is compared with this starting value and not with zero.
  const std::uint32_t uncaptured = gpu.uncaptured_errors();
  // Otherwise the division below would round down and drop the record's tail.
  ASSERT_EQ(sizeof(Globals) % 16, 0u);
  constexpr std::size_t kSlots = sizeof(Globals) / 16;

  // Each float holds its own index: a member read from the wrong place shows whose it is.
  std::vector<float> values(sizeof(Globals) / 4);
  // Such small values are exact in a float, so they can be compared for equality; cam_pos.x, float
  // 64, holds 64.25.
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i) + 0.25f;

  test::Probe probe;
  probe.label = "globals probe";
  probe.source = probe_source(ShaderLibrary::make());
  probe.uniform_input = true;
  probe.workgroups = 1;
  const std::vector<float> got = test::run_probe(probe, values, kSlots);
  ASSERT_EQ(got.size(), values.size());

  std::size_t slot = 0;
  for (const Member& m : kMembers) {
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.offset, slot * 16);
    for (int k = 0; k < m.vec4s * 4; ++k) ASSERT_EQ(got[slot * 4 + k], values[m.offset / 4 + k]) << "float " << k;
    slot += m.vec4s;
  }
  // Reaching the record's end shows that no member is left out of the table.
  EXPECT_EQ(slot, kSlots);
  EXPECT_EQ(gpu.uncaptured_errors(), uncaptured);
}

}  // namespace
}  // namespace kor::render
