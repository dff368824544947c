// The GPU pass timer: off on an adapter without timestamp queries, its frame-by-frame slot
// bookkeeping, and the conversion of a read slot's timestamps into accepted durations.
#include <gtest/gtest.h>

#include "render/profile.h"
#include "render_env.h"
#include "sim/combat/weapons.h"
#include "sim/core/collect_instances.h"
#include "sim/core/replay.h"
#include "sim/core/world.h"
#include "sim/fixtures/world_cache.h"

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

// A frame as the renderer runs it: poll, the timed groups, resolve, read back.
struct ClockFrame {
  std::vector<std::uint32_t> groups;
  bool measured;                    // the poll chose a slot
  std::optional<std::size_t> slot;  // the slot copied and mapping after the frame
};

TEST(PassClock, FramesCycleThroughThreeSlotsAndWaitWhenAllAreInFlight) {
  PassClock c;
  EXPECT_FALSE(c.begin_poll()) << "off: nothing runs";
  EXPECT_FALSE(c.stamp(0));
  EXPECT_FALSE(c.resolve());
  EXPECT_FALSE(c.read_back());
  EXPECT_EQ(c.state, PassClock::State::Off);

  c.state = PassClock::State::Idle;
  const ClockFrame frames[] = {
      {{0, 1, 3}, true, 0},
      {{3}, true, 1},
      {{}, true, std::nullopt},  // nothing timed: its slot stays free
      {{5, 7}, true, 2},
      {{1}, false, std::nullopt},  // all three mapping: unmeasured
  };
  for (std::size_t f = 0; f < std::size(frames); ++f) {
    const ClockFrame& fr = frames[f];
    ASSERT_TRUE(c.begin_poll()) << f;
    EXPECT_FALSE(c.begin_poll()) << "a second poll of the frame does nothing";
    c.choose();
    EXPECT_EQ(c.state == PassClock::State::Measuring, fr.measured) << f;
    std::uint8_t mask = 0;
    for (std::uint32_t k : fr.groups) {
      const auto q = c.stamp(k);
      EXPECT_EQ(q.has_value(), fr.measured) << f;
      if (q) {
        EXPECT_EQ(*q, (std::array<std::uint32_t, 2>{2 * k, 2 * k + 1}));
        mask = static_cast<std::uint8_t>(mask | (1u << k));
      }
    }
    EXPECT_FALSE(c.stamp(8)) << "eight groups";
    const auto copied = c.resolve();
    EXPECT_FALSE(c.polled);
    EXPECT_EQ(copied, fr.slot) << f;
    if (copied) {
      EXPECT_EQ(c.slot_mask[*copied], mask) << f;
    }
    EXPECT_EQ(c.read_back(), fr.slot) << f;
    EXPECT_EQ(c.state, PassClock::State::Idle);
    if (fr.slot) {
      EXPECT_EQ(c.slot_state[*fr.slot], PassClock::kMapping);
    }
  }
  // Slot 1's mapping completes; the next poll reads and frees it, and that frame measures it.
  c.slot_state[1] = PassClock::kMapped;
  ASSERT_TRUE(c.begin_poll());
  c.slot_state[1] = PassClock::kFree;
  c.choose();
  EXPECT_EQ(c.state, PassClock::State::Measuring);
  EXPECT_EQ(c.slot, 1u);
  EXPECT_EQ(c.mask, 0u) << "the poll clears the frame's mask";
}

// Frames of a world with a blast, its air stepped on the GPU and its smoke drawn, with the
// renderer's pass timer: off here, so no pass writes timestamps and no validation error is raised.
TEST(GpuProfile, AFrameWithAirAndSmokeRaisesNoValidationErrorWithTheTimer) {
  const gpu::Gpu& gpu = test::shared_gpu();
  World world = built(Map::Valley);
  Renderer r = test::make_renderer(Map::Valley);
  const test::Output out = test::make_output(160, 90);
  Look look = Look::for_quality(Look{}, 3);
  look.gpu_smoke = true;
  TickInput input;
  input.cam_target = Vec3{0.0f, 0.0f, 60.0f};
  Camera cam;
  cam.pos = {0.0f, world.terrain.height(0.0f, 120.0f) + 6.0f, 120.0f};
  cam.focus = {0.0f, world.terrain.height(0.0f, 60.0f) + 2.0f, 60.0f};
  weapons::explode(world, {0.0f, world.terrain.height(0.0f, 60.0f) + 1.0f, 60.0f}, 1.0f, {});
  std::vector<DrawInstance> instances;
  std::vector<ParticleInstance> billows, glows;
  gpu.push_error_scope(gpu::abi::ErrorFilter::Validation);
  for (int f = 0; f < 4; ++f) {
    replay::apply_and_step(input, world);
    r.step_air(world.air, 1.0f / 60.0f);
    instances.clear();
    billows.clear();
    glows.clear();
    world::collect_instances(world, instances);
    fx::write_instances(world.fx.billow, billows, 0.0f);
    fx::write_instances(world.fx.glow, glows, 0.0f);
    FrameScene scene;
    scene.instances = instances;
    scene.billows = billows;
    scene.glows = glows;
    cam.time = static_cast<float>(world.time);
    (void)test::draw(r, out, look, "profile_air_smoke", cam, scene);
    r.profile().read_back();
  }
  const auto scope = gpu.pop_error_scope();
  EXPECT_TRUE(scope) << (scope ? "" : scope.error().message);
  ASSERT_NE(r.gpu_air(), nullptr);
  EXPECT_GT(r.gpu_air()->air_time(), 0.0) << "the air pass ran";
  EXPECT_TRUE(std::any_of(r.passes().begin(), r.passes().end(),
                          [](const PassRecord& p) { return p.label == "scene, smoke"; }))
      << "the smoke was marched";
  EXPECT_EQ(r.profile().state(), GpuProfile::State::Off);
  EXPECT_EQ(r.profile().reads, 0u);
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
