#pragma once
// This program's operator new fills every new block with a byte while a FillNewBlocks lives, as a
// sanitizer's allocator does: what a fast path reads of memory it never wrote then shows.
#include <cstdint>

namespace kor::test {

class FillNewBlocks {
 public:
  explicit FillNewBlocks(std::uint8_t byte);
  ~FillNewBlocks();
  FillNewBlocks(const FillNewBlocks&) = delete;
  FillNewBlocks& operator=(const FillNewBlocks&) = delete;

  // New blocks filled so far, while one lived.
  static std::uint64_t filled();
};

}  // namespace kor::test
