/*
 * Turns a series of marks into stage lengths: each mark closes the stage that began at the mark
 * before it, and the summary sorts pointers so the entries keep their order.
 */
#include "render/stage_times.h"

#include <algorithm>

#include <fmt/format.h>

namespace kor::render {

void StageTimes::mark_at(std::string_view label, Clock::time_point now) {
  float ms = 0.0f;
  if (now >= last_) {
    const auto elapsed = now - last_;
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
    // Whole seconds and the rest are converted apart: 1.5 s gives 0.5 + 1, then 1500 ms.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed - secs);
    ms = (static_cast<float>(nanos.count()) / 1e9f + static_cast<float>(secs.count())) * 1000.0f;
  }
  entries_.push_back({std::string(label), ms});
  // Moves even when the clock went back, so the next stage counts from here.
  last_ = now;
}

float StageTimes::total() const {
  float sum = 0.0f;
  for (const Entry& e : entries_) sum += e.ms;
  return sum;
}

std::string StageTimes::summary() const {
  std::vector<const Entry*> sorted;
  sorted.reserve(entries_.size());
  for (const Entry& e : entries_) sorted.push_back(&e);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Entry* a, const Entry* b) { return a->ms > b->ms; });
  std::string items;
  for (const Entry* e : sorted) {
    if (!items.empty()) items += ", ";
    items += fmt::format("{} {:.0f}", e->label, e->ms);
  }
  return fmt::format("{:.0f} ms: {}", total(), items);
}

}  // namespace kor::render
