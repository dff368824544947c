#pragma once
// The largest single allocation while watch_largest is on; kept by the allocation functions
// replaced in realtime_test.cpp.
#include <atomic>
#include <cstddef>

namespace kor::audio::test {
extern std::atomic<bool> watch_largest;
extern std::atomic<std::size_t> largest_allocation;
}  // namespace kor::audio::test
