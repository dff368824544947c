#pragma once
// Content built into the executable by the tools under tools/ (see blobs.S).
#include <cstdint>
#include <span>

namespace kor::content {

// The grain bank ("KORGRN02"), synthesised by tools/grainsynth at build time.
std::span<const std::uint8_t> grain_bank();

}  // namespace kor::content
