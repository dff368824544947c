#include "content/blobs.h"

extern "C" {
extern const std::uint8_t kor_blob_grain_bank[];
extern const std::uint64_t kor_blob_grain_bank_size;
}

namespace kor::content {

std::span<const std::uint8_t> grain_bank() {
  return {kor_blob_grain_bank, static_cast<std::size_t>(kor_blob_grain_bank_size)};
}

}  // namespace kor::content
