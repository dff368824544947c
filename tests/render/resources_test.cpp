/*
 * Checks the renderer's resource helpers against fixed values, then the renderer built from them.
 * The first tests need no GPU: index grids, environment parsing and stage timing. The later ones
 * use the shared software adapter to check buffer padding, the height range and what lazy
 * construction leaves unbuilt.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/env.h"
#include "render/renderer.h"
#include "render/resources.h"
#include "render/stage_times.h"
#include "render_env.h"

namespace kor::render {
namespace {

TEST(Resources, TerrainGridEnds) {
  const std::vector<std::uint32_t> grid = terrain_grid();
  // The grid has 417 vertices a side, so 416 x 416 cells of two triangles give 416 * 416 * 6 =
  // 1038336 indices.
  ASSERT_EQ(grid.size(), 1038336u);
  EXPECT_EQ(std::vector<std::uint32_t>(grid.begin(), grid.begin() + 6),
            (std::vector<std::uint32_t>{0, 417, 1, 1, 417, 418}));
  // The last index is 417 * 417 - 1 = 173888, the far corner vertex, so no index runs past the
  // vertices.
  EXPECT_EQ(std::vector<std::uint32_t>(grid.end() - 6, grid.end()),
            (std::vector<std::uint32_t>{173470, 173887, 173471, 173471, 173887, 173888}));
  // The coarse grid indexes the same vertices with a step of two: one cell spans 2 columns and 2
  // rows (2 * 417 = 834), leaving 208 * 208 * 6 = 259584 indices.
  const std::vector<std::uint32_t> coarse = terrain_grid_coarse();
  ASSERT_EQ(coarse.size(), 259584u);
  EXPECT_EQ(std::vector<std::uint32_t>(coarse.begin(), coarse.begin() + 6),
            (std::vector<std::uint32_t>{0, 834, 2, 2, 834, 836}));
}

TEST(Resources, EnvironmentSwitches) {
  struct Count {
    const char* text;
    std::optional<std::uint64_t> want;
  };
  // One leading plus is accepted, but a sign alone, a minus, trailing space or a number too large
  // for 64 bits gives no value.
  const Count counts[] = {{"3", 3},       {"+3", 3},          {"-3", std::nullopt}, {"3 ", std::nullopt},
                          {"", std::nullopt}, {"x", std::nullopt}, {"+", std::nullopt},
                          {"99999999999999999999999", std::nullopt}};
  for (const Count& c : counts) EXPECT_EQ(platform::parse_count(c.text), c.want) << c.text;
  // Only an unset variable or exactly "0" turns lazy off; "00" and "no" both turn it on.
  EXPECT_FALSE(lazy_from(nullptr));
  EXPECT_FALSE(lazy_from("0"));
  for (const char* v : {"1", "00", "no", ""}) EXPECT_TRUE(lazy_from(v)) << v;
}

TEST(Resources, StageSummary) {
  using namespace std::chrono;
  const StageTimes::Clock::time_point t0{};
  StageTimes t(t0);
  // A stage lasts from the previous mark to its own, so b takes 10.0 - 2.4 = 7.6 ms and prints as
  // 8. The summary lists the longest first and keeps mark order for the equal a and c. A mark
  // earlier than its predecessor counts as 0 and does not shrink the total.
  t.mark_at("a", t0 + microseconds(2400));
  t.mark_at("b", t0 + microseconds(10000));
  t.mark_at("c", t0 + microseconds(12400));
  t.mark_at("backwards", t0 + microseconds(1000));
  EXPECT_EQ(t.summary(), "12 ms: b 8, a 2, c 2, backwards 0");
  // The total is rounded from the exact time, not summed from the rounded stages: 1.4 and 1.3 ms
  // each print as 1, yet 2.7 ms prints as 3.
  StageTimes rounding(t0);
  rounding.mark_at("x", t0 + microseconds(1400));
  rounding.mark_at("y", t0 + microseconds(2700));
  EXPECT_EQ(rounding.summary(), "3 ms: x 1, y 1");
  EXPECT_EQ(StageTimes(t0).summary(), "0 ms: ");
}

TEST(Resources, BuffersFromBytesAndTheEventsBlock) {
  const gpu::Gpu& gpu = test::shared_gpu();
  namespace buf = gpu::abi::buffer_usage;
  struct Case {
    std::size_t bytes;
    std::uint64_t size;
  };
  // Sizes round up to a multiple of 4 with a minimum of 4, since WebGPU copies need sizes in
  // multiples of 4. The 6 byte case also reads back its two padding bytes, which must be zero.
  for (const Case& c : {Case{0, 4}, Case{3, 4}, Case{4, 4}, Case{6, 8}}) {
    std::vector<std::byte> data(c.bytes, std::byte{0xab});
    gpu::Buffer b = buffer_with_data(gpu, "bytes", data, buf::kCopySrc);
    EXPECT_EQ(gpu::api().buffer_get_size(b.get()), c.size) << c.bytes;
    if (c.bytes == 6) {
      gpu::Buffer staging = gpu.buffer("staging", buf::kMapRead | buf::kCopyDst, 8);
      gpu::CommandEncoder enc = gpu.encoder("copy");
      gpu::api().command_encoder_copy_buffer_to_buffer(enc.get(), b.get(), 0, staging.get(), 0, 8);
      gpu.submit(std::move(enc));
      auto back = gpu.read_buffer(staging.get(), 0, 8);
      ASSERT_TRUE(back);
      EXPECT_EQ((*back)[5], std::byte{0xab});
      EXPECT_EQ((*back)[6], std::byte{0});
      EXPECT_EQ((*back)[7], std::byte{0});
    }
  }
  const auto events = initial_events();
  for (std::size_t i = 0; i < events.size(); i += 4) {
    float v;
    std::memcpy(&v, events.data() + i, 4);
    // Ten floats, one every 16 bytes from offset 520 up to 680, start at -100; the rest of the
    // block is zero.
    const bool ripple_start = i >= 520 && i < 680 && (i - 520) % 16 == 0;
    EXPECT_EQ(v, ripple_start ? -100.0f : 0.0f) << i;
  }
}

TEST(Resources, AllNanHeightsLeaveAnEmptyRange) {
  Terrain terrain = Terrain::make(Map::Valley);
  terrain.write_layer(terrain::kHeight).fill(std::numeric_limits<float>::quiet_NaN());
  const Renderer r = Renderer::create(test::shared_gpu(), gpu::abi::TextureFormat::RGBA8Unorm, terrain, 1, true, {}, Caps{});
  // With no usable height the range stays inverted, the minimum at the largest float and the
  // maximum at its negative, so code using it must expect min > max.
  EXPECT_EQ(r.height_min(), 3.4028235e38f);
  EXPECT_EQ(r.height_max(), -3.4028235e38f);
}

}  // namespace
}  // namespace kor::render

namespace kor::render {
namespace {

TEST(Construction, SummaryLineAndLazySets) {
  // The log is shared by the whole process, so the search below starts after the lines already
  // there and cannot match an earlier renderer's summary.
  const std::size_t before = test::KeptLog::get().lines().size();
  setenv("KOR_LAZY_PIPELINES", "1", 1);
  const Renderer lazy = test::make_renderer(Map::Lake);
  // Cleared straight after construction, so that the second renderer below is made with the
  // default, eager setting.
  unsetenv("KOR_LAZY_PIPELINES");
  EXPECT_TRUE(lazy.lazy());
  EXPECT_TRUE(lazy.set().ground_list.empty());
  const auto lines = test::KeptLog::get().lines();
  const std::string prefix =
      "renderer made (msaa 1, lite false, lazy true, Caps { indirect: true, compare: true, base_instance: true }): ";
  const bool found = std::any_of(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [&](const auto& l) {
    return l.target == "kor_render" && l.message.starts_with(prefix) && l.message.find("textures ") != std::string::npos;
  });
  EXPECT_TRUE(found);
  const Renderer eager = test::make_renderer(Map::Lake);
  EXPECT_FALSE(eager.lazy());
  EXPECT_EQ(eager.set().ground_list.size(), 2u);
}

}  // namespace
}  // namespace kor::render
