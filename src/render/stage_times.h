#pragma once
// A CPU stage timer: labelled durations, each the time since the previous mark, so a slow
// frame or build can be traced to one stage from the log.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

namespace kor::render {

class StageTimes {
 public:
  using Clock = std::chrono::steady_clock;
  struct Entry {
    std::string label;
    float ms = 0.0f;
  };

  StageTimes() : last_(Clock::now()) {}
  explicit StageTimes(Clock::time_point start) : last_(start) {}

  void mark(std::string_view label) { mark_at(label, Clock::now()); }
  // A clock that went backwards gives a stage of 0 ms.
  void mark_at(std::string_view label, Clock::time_point now);
  float total() const;
  // "12 ms: b 8, a 2, c 2": the total, then the stages longest first.
  std::string summary() const;
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  std::vector<Entry> entries_;
  Clock::time_point last_;
};

}  // namespace kor::render
