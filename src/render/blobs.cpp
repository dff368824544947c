#include "render/blobs.h"

#define KOR_EXTERN_BLOB(id, file) \
  extern "C" const std::uint8_t kor_blob_##id##_start[]; \
  extern "C" const std::uint8_t kor_blob_##id##_end[];
KOR_SHADER_BLOBS(KOR_EXTERN_BLOB)
#undef KOR_EXTERN_BLOB

namespace kor::blobs {

#define KOR_DEFINE_BLOB(id, file) \
  std::span<const std::uint8_t> id() { return {kor_blob_##id##_start, kor_blob_##id##_end}; }
KOR_SHADER_BLOBS(KOR_DEFINE_BLOB)
#undef KOR_DEFINE_BLOB

}  // namespace kor::blobs
