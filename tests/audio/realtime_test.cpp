// What the audio thread does must not allocate: commands, voice starts and mixing run on the
// output device's callback. Counted by replacing the global allocation functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

#include "audio/channel.h"
#include "audio/output.h"
#include "alloc_watch.h"

// The replacements pair malloc with free themselves; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
thread_local bool g_counting = false;
std::atomic<int> g_allocations{0};
}  // namespace

std::atomic<bool> kor::audio::test::watch_largest{false};
std::atomic<std::size_t> kor::audio::test::largest_allocation{0};

namespace {
void* counted_malloc(std::size_t n) noexcept {
  if (g_counting) g_allocations.fetch_add(1);
  if (kor::audio::test::watch_largest.load(std::memory_order_relaxed)) {
    std::size_t m = kor::audio::test::largest_allocation.load();
    while (n > m && !kor::audio::test::largest_allocation.compare_exchange_weak(m, n)) {
    }
  }
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace

// Every form of plain and array allocation with its deallocation, so that none pairs with the
// runtime's own (a sanitizer's allocator calls that a mismatch). The aligned forms stay the
// runtime's, in pairs of their own.
void* operator new(std::size_t n) {
  if (void* p = counted_malloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace kor::audio {
namespace {

Play play_of(std::uint8_t kind, float x, float z, std::uint8_t flag) {
  Play p;
  p.kind = kind;
  p.flag = flag;
  p.position = {x, 0.0f, z};
  p.intensity = 1.0f;
  p.size = 0.5f;
  p.count = 7;
  p.velocity = {0.0f, 10.0f, -50.0f};
  p.gravity = 9.8f;
  p.flight_time = 1.0f;
  return p;
}

TEST(AudioThread, CallbackNeverAllocates) {
  CommandChannel channel;
  DeviceCallback cb{std::make_unique<Engine>(48000), &channel, 2, platform::SampleFormat::I16};
  std::vector<std::uint8_t> device(1024 * 2 * 2);
  g_counting = true;
  for (int call = 0; call < 200; ++call) {
    const std::uint8_t kind = static_cast<std::uint8_t>(call % 46);
    (void)channel.try_send(cmd::Play{play_of(kind, 3.0f * static_cast<float>(call % 7), 20.0f, static_cast<std::uint8_t>(call % 4))});
    (void)channel.try_send(cmd::Motion{0.5f, static_cast<float>(call % 10), (call / 10) % 2 == 0 ? 2.0f : 0.0f});
    (void)channel.try_send(cmd::Pose{static_cast<float>(call % 3), 0.0f, 0.0f, 0.0f});
    (void)channel.try_send(cmd::Charge{(call / 20) % 2 == 0 ? 1.0f : 0.0f});
    (void)channel.try_send(cmd::Town{call % 50 < 25});
    (void)channel.try_send(cmd::OpenGround{call % 70 < 35});
    if (call % 30 == 0) (void)channel.try_send(cmd::Cue{});
    cb.fill(device.data(), device.size());
  }
  g_counting = false;
  EXPECT_EQ(g_allocations.load(), 0);
}

TEST(AudioThread, SameCommandsSameSamples) {
  auto run = [] {
    auto e = std::make_unique<Engine>(48000);
    std::vector<float> out(2 * 48000);
    for (std::size_t at = 0, n = 0; at < out.size(); at += 512, ++n) {
      if (n % 6 == 0) e->apply(cmd::Play{play_of(static_cast<std::uint8_t>(n % 46), 5.0f, 15.0f, 0)});
      e->mix(std::span<float>(out.data() + at, std::min<std::size_t>(512, out.size() - at)));
    }
    return out;
  };
  EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace kor::audio
