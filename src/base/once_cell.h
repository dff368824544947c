#pragma once
// A value computed on first use, once even when several threads ask together, and forgotten on
// reset (for tests that read a switch afresh).
#include <memory>
#include <mutex>

namespace kor {

template <class T>
class OnceCell {
 public:
  template <class Init>
  const T& get(Init&& init) {
    std::call_once(*once_, [&] { value_ = init(); });
    return value_;
  }
  void reset() {
    once_ = std::make_unique<std::once_flag>();
    value_ = T{};
  }

 private:
  std::unique_ptr<std::once_flag> once_ = std::make_unique<std::once_flag>();
  T value_{};
};

}  // namespace kor
