#pragma once
// Waiting in tests: for the event itself, never for a time. The ceiling is there only so that a
// hang ends the test; a slow or busy machine never reaches it.
#include <chrono>
#include <thread>

namespace kor::test {

inline constexpr std::chrono::seconds kHang{180};

// Polls `done` every `step` until it holds; false only at the ceiling.
template <class Done>
bool eventually(Done&& done, std::chrono::milliseconds ceiling = kHang,
                std::chrono::milliseconds step = std::chrono::milliseconds(10)) {
  const auto end = std::chrono::steady_clock::now() + ceiling;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

}  // namespace kor::test
