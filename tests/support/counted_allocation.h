#pragma once
// The global allocation functions replaced by ones that count while `g_counting` is set, and that
// always keep the bytes in use and their peak. Include this in one file of a test binary only:
// the replacements become that binary's. Every plain and array form is replaced with its
// deallocation, so that none pairs with the runtime's own (a sanitizer's allocator calls that a
// mismatch); the aligned forms stay the runtime's.
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free themselves; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kor::test {
inline std::atomic<bool> g_counting{false};
inline std::atomic<int> g_allocations{0};
inline std::atomic<std::size_t> g_live_bytes{0}, g_peak_bytes{0};

inline void* counted_allocate(std::size_t n) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p) {
    const std::size_t size = malloc_usable_size(p);
    const std::size_t live = g_live_bytes.fetch_add(size, std::memory_order_relaxed) + size;
    std::size_t peak = g_peak_bytes.load(std::memory_order_relaxed);
    while (live > peak && !g_peak_bytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
  }
  return p;
}
inline void counted_free(void* p) noexcept {
  if (p) g_live_bytes.fetch_sub(malloc_usable_size(p), std::memory_order_relaxed);
  std::free(p);
}
// The peak from now on starts at what is in use now.
inline std::size_t reset_peak() {
  const std::size_t live = g_live_bytes.load();
  g_peak_bytes = live;
  return live;
}
}  // namespace kor::test

void* operator new(std::size_t n) {
  if (void* p = kor::test::counted_allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kor::test::counted_allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kor::test::counted_allocate(n); }
void operator delete(void* p) noexcept { kor::test::counted_free(p); }
void operator delete[](void* p) noexcept { kor::test::counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { kor::test::counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { kor::test::counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { kor::test::counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { kor::test::counted_free(p); }
