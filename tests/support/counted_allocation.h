#pragma once
// The global allocation functions replaced by ones that count while `g_counting` is set. Include
// this in one file of a test binary only: the replacements become that binary's. Every plain and
// array form is replaced with its deallocation, so that none pairs with the runtime's own (a
// sanitizer's allocator calls that a mismatch); the aligned forms stay the runtime's.
#include <atomic>
#include <cstdlib>
#include <new>

// The replacements pair malloc with free themselves; GCC cannot see that through inlining.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace kor::test {
inline std::atomic<bool> g_counting{false};
inline std::atomic<int> g_allocations{0};

inline void* counted_allocate(std::size_t n) noexcept {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n == 0 ? 1 : n);
}
}  // namespace kor::test

void* operator new(std::size_t n) {
  if (void* p = kor::test::counted_allocate(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return kor::test::counted_allocate(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return kor::test::counted_allocate(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
