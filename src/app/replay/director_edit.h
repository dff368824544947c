#pragma once
// The saved progress of the director's edit between calls.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kor::replay {

// The tables of one pass (one framing) and where the pass stopped.
struct EditState {
  std::size_t side = 0;
  std::size_t n = 0;   // samples
  std::size_t cc = 0;  // candidates
  std::vector<float> sums;           // per candidate, n + 1 prefix sums of score and bias
  std::vector<std::uint32_t> flags;  // per candidate, 3 × (n + 1) prefix counts: spoiled, too wide, off centre
  std::vector<std::uint32_t> reach;  // per tier and candidate, n ends
  std::vector<std::size_t> grid;     // the cut points
  std::vector<float> best;           // per grid position and candidate
  std::vector<std::int32_t> back;    // grid position × candidate count + candidate, or -1
  std::vector<std::uint8_t> tier;
  std::vector<float> row_max;  // the largest best of each finished grid position
  std::vector<float> extra;    // per (next, previous) candidate: the shot and side parts of the cut cost
  std::size_t min_len = 0;
  std::size_t key_sample = 0;
  std::size_t j = 1, c = 0;  // the cursor
};

}  // namespace kor::replay
