#pragma once
// Helpers of the radio tests: a fresh queue and what it holds.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>

#include "app/comms/comms.h"

namespace kor::comms::test {

inline Comms fresh(Heard h = {}, std::uint64_t seed = 9) {
  Comms c(std::move(h));
  c.reset(seed);
  return c;
}

// The line of a cue playing or waiting, or null.
inline const QueuedLine* line_of(const Comms& c, std::string_view cue) {
  if (c.current && c.current->cue == cue) return &*c.current;
  for (const PendingLine& p : c.pending)
    if (p.line.cue == cue) return &p.line;
  return nullptr;
}
inline bool waiting(const Comms& c, std::string_view cue) { return line_of(c, cue) != nullptr; }

}  // namespace kor::comms::test
