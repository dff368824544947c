/*
 * Destroys a device on purpose and checks that its loss is reported once through two paths, the
 * handle's own state and the on_lost callback. The callback writes into a Seen that lives on the
 * test's stack, so it is declared before the Gpu and destroyed after it. A second test closes a
 * Gpu normally and expects no report.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>

#include "gpu_env.h"

namespace kor::gpu {
namespace {

struct Seen {
  std::atomic<int> calls{0};
  std::mutex mutex;
  abi::DeviceLostReason reason{};
  std::string message;
};

Options watching(Seen& seen) {
  Options options;
  options.label = "watched";
  options.on_lost = [&seen](abi::DeviceLostReason reason, std::string_view message) {
    std::lock_guard lock(seen.mutex);
    seen.reason = reason;
    seen.message = std::string(message);
    // Counted last, so a test that sees calls above zero finds the reason and message already
    // written.
    ++seen.calls;
  };
  return options;
}

TEST(DeviceLost, DestroyReportsOnceWithTheReason) {
  Seen seen;
  auto gpu = test::open_headless(watching(seen));
  ASSERT_TRUE(gpu) << gpu.error().message;
  EXPECT_FALSE(gpu->lost());

  api().device_destroy(gpu->device());
  ASSERT_TRUE(gpu->wait([&] { return gpu->lost(); }, "device loss"));
  EXPECT_EQ(gpu->lost_reason(), abi::DeviceLostReason::Destroyed);
  EXPECT_FALSE(gpu->lost_message().empty());
  // Waited for separately, because lost() turning true does not show that the callback has
  // finished.
  ASSERT_TRUE(gpu->wait([&] { return seen.calls > 0; }, "lost callback"));
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.reason, abi::DeviceLostReason::Destroyed);
    EXPECT_EQ(seen.message, gpu->lost_message());
  }

  // A lost device still takes calls; they do nothing.
  Buffer after = gpu->buffer("after", abi::buffer_usage::kUniform, 16);
  Gpu moved = std::move(*gpu);  // the state the callbacks point at moves along
  moved.poll();
  EXPECT_TRUE(moved.lost());
  EXPECT_EQ(seen.calls, 1);
}

TEST(DeviceLost, ClosingIsNoLoss) {
  Seen seen;
  {
    auto gpu = test::open_headless(watching(seen));
    ASSERT_TRUE(gpu) << gpu.error().message;
  }
  EXPECT_EQ(seen.calls, 0);
}

}  // namespace
}  // namespace kor::gpu
