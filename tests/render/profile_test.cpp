// The GPU pass timer: off on an adapter without timestamp queries, and the conversion of a read
// slot's timestamps into accepted durations.
#include <gtest/gtest.h>

#include "render/profile.h"
#include "render_env.h"

namespace kor::render {
namespace {

TEST(GpuProfile, WithoutTimestampQueriesItIsOffAndTheFrameWritesNone) {
  const gpu::Gpu& gpu = test::shared_gpu();
  ASSERT_FALSE(gpu.caps().timestamp_query) << "this adapter has timestamp queries; the off path is not reached";
  GpuProfile p = GpuProfile::create(gpu);
  EXPECT_EQ(p.state(), GpuProfile::State::Off);
  p.poll();
  EXPECT_FALSE(p.pass_writes(3).has_value());
  gpu::CommandEncoder enc = gpu.encoder("profile");
  p.resolve(enc.get());
  gpu.submit(std::move(enc));
  p.read_back();
  EXPECT_EQ(p.state(), GpuProfile::State::Off);
  EXPECT_EQ(p.reads, 0u);

  // Through the frame: drawn and read back with the timer off, nothing measured.
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(64, 36);
  for (int f = 0; f < 2; ++f) {
    test::draw(r, out, Look::for_quality(Look{}, 3), "profile_off");
    r.profile().read_back();
  }
  EXPECT_EQ(r.profile().state(), GpuProfile::State::Off);
  EXPECT_EQ(r.profile().reads, 0u);
  EXPECT_EQ(r.profile().frame_total, 0.0f);
}

TEST(GpuProfile, TakenDurationsFollowTheMask) {
  GpuProfile p = GpuProfile::create(test::shared_gpu());
  std::array<std::uint64_t, 16> t{};
  const auto pair = [&](int k, std::uint64_t begin, std::uint64_t end) {
    t[2 * static_cast<std::size_t>(k)] = begin;
    t[2 * static_cast<std::size_t>(k) + 1] = end;
  };
  pair(0, 0, 5'000'000);
  pair(1, 100, 2'000'100);       // 2 ms
  pair(3, 1000, 4'001'000);      // 4 ms
  p.take(t, 0b1010);
  EXPECT_FLOAT_EQ(p.last[1], 2.0f);
  EXPECT_FLOAT_EQ(p.last[3], 4.0f);
  EXPECT_EQ(p.last[0], 0.0f) << "not in the mask";
  EXPECT_FLOAT_EQ(p.frame_total, 6.0f);
  EXPECT_FLOAT_EQ(p.average[1], 2.0f) << "the first read sets the average";
  p.reads = 1;

  struct Case {
    std::uint64_t begin, end;
    bool accepted;
    float ms;
  };
  const Case cases[] = {
      {0, 1'000'000'000, false, 0.0f},  // exactly 1000 ms
      {0, 999'900'000, true, 999.9f},
      {500, 100, true, 0.0f},            // end before the beginning
      {0, 3'000'000, true, 3.0f},
  };
  for (const Case& c : cases) {
    const float before = p.last[1], avg = p.average[1];
    pair(1, c.begin, c.end);
    p.take(t, 0b10);
    EXPECT_FLOAT_EQ(p.last[1], c.accepted ? c.ms : before) << c.end;
    EXPECT_FLOAT_EQ(p.average[1], c.accepted ? 0.95f * avg + 0.05f * c.ms : avg) << c.end;
    EXPECT_FLOAT_EQ(p.frame_total, c.accepted ? c.ms : 0.0f) << c.end;
  }
  // A group first measured after the first read starts its average from zero.
  pair(6, 0, 10'000'000);
  p.take(t, 0b100'0000);
  EXPECT_FLOAT_EQ(p.average[6], 0.5f);
}

}  // namespace
}  // namespace kor::render
